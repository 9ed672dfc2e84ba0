#pragma once
#include "tests/support/dbfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

namespace arvena::test {

// A test database with the rows a proceeding needs written by the schema's
// owner: users, rights, and anything else through `insert`.
struct ProceedingDb {
    // Runs `sql` (ending in "returning ...") and gives the first column.
    int insert(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(database.database());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            qWarning() << sql << q.lastError().text();
        return q.value(0).toInt();
    }
    int user(const QString &login) const
    {
        return insert(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) values "
                                     "(?, ?, 'no', 0) returning id"),
                      {login, login});
    }
    // Every flag of `right` for `userId`.
    void grant(int userId, const QString &right) const
    {
        insert(QStringLiteral("update uprawnienia set dostepne = 'yes' where nazwa_systemowa = ? returning id"),
               {right});
        insert(QStringLiteral("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, "
                              "usuwanie, sys_user) select ?, id, 'yes', 'yes', 'yes', 0 from uprawnienia where "
                              "nazwa_systemowa = ? returning id"),
               {userId, right});
    }

    TestDatabase database;
};

} // namespace arvena::test
