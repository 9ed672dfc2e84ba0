#pragma once
// Small statement helpers for the tests of the schema and the server functions.
#include "tests/support/dbfixture.h"

#include <QCryptographicHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtTest>

#include <memory>

namespace arvena::test {

// Runs one statement with its values bound in order (statements without values run
// unprepared, since the server does not prepare DDL).
inline bool runQuery(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (values.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// True when the statement ran; a failure is printed with its SQL.
inline bool run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    if (runQuery(q, sql, values))
        return true;
    qWarning().noquote() << sql << "->" << q.lastError().text();
    return false;
}

// First column of the first row; an invalid value when there is no row or the statement fails.
inline QVariant value(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    if (!runQuery(q, sql, values)) {
        qWarning().noquote() << sql << "->" << q.lastError().text();
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

// The first column of every row.
inline QVariantList column(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    QVariantList out;
    if (!runQuery(q, sql, values))
        qWarning().noquote() << sql << "->" << q.lastError().text();
    while (q.next())
        out << q.value(0);
    return out;
}

// The server's message for a statement that must fail; empty when it succeeded.
inline QString failure(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    return runQuery(q, sql, values) ? QString() : q.lastError().databaseText();
}

// The SQLSTATE of "no right", raised by the server's checks.
inline const QString NoRight = QStringLiteral("AR001");

// The SQLSTATE of a statement that must fail; empty when it ran.
inline QString failureState(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    return runQuery(q, sql, values) ? QString() : q.lastError().nativeErrorCode();
}

// The password digest the client computes for a user (SHA-1 of password, "@" and id).
inline QString digestOf(int userId, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((password + QLatin1Char('@') + QString::number(userId)).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex());
}

// Inserts through "... returning id"; 0 when the insert fails.
inline int insertId(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    return value(db, sql + QStringLiteral(" returning id"), values).toInt();
}

inline int addUser(const QSqlDatabase &db, const QString &login, const QVariant &substitute = {},
                   const QString &active = QStringLiteral("yes"))
{
    return insertId(db,
                    QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, email, aktywny, zastepca_id) "
                                   "values (?, ?, ?, ?, ?)"),
                    {login, QStringLiteral("Pan ") + login, login + QStringLiteral("@example.pl"), active,
                     substitute.isValid() ? substitute : QVariant(QMetaType(QMetaType::Int))});
}

inline int addRole(const QSqlDatabase &db, const QString &name, int parent = 0, int icon = 0)
{
    return insertId(db, QStringLiteral("insert into roles (name, parent_id, icon) values (?, ?, ?)"),
                    {name, parent, icon});
}

inline int assign(const QSqlDatabase &db, int role, int user, const QVariant &superiorRole = {},
                  const QVariant &deputy = {})
{
    const QVariant none(QMetaType(QMetaType::Int));
    return insertId(db,
                    QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id, "
                                   "stanowisko_przelozonego_id, zastepca_id) values (?, ?, ?, ?)"),
                    {role, user, superiorRole.isValid() ? superiorRole : none, deputy.isValid() ? deputy : none});
}

// The tables whose ordering the database gives to rows inserted without one, each with the
// column that groups its rows: the rows of a `_data()` function with columns table, group.
inline void addOrderedTableRows()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("group");
    QTest::newRow("proceeding path") << "postepowania_osoby"
                                     << "dokument_id";
    QTest::newRow("stage history") << "postepowania_etapy"
                                   << "dokument_id";
    QTest::newRow("template path") << "szablony_postepowan_osoby"
                                   << "szablon_id";
    QTest::newRow("default path") << "uzytkownicy_domyslni_uczestnicy_postepowania"
                                  << "uzytkownik_id";
    QTest::newRow("user data sets") << "users_datasets"
                                    << "user_id";
    QTest::newRow("type fields") << "typy_dokumentow_pola_dodatkowe"
                                 << "typ_id";
    QTest::newRow("type data sets") << "document_types_datasets"
                                    << "document_type_id";
}

// Two parents (ids 1 and 2) of every kind those tables group by.
inline bool addOrderingParents(const QSqlDatabase &db)
{
    for (int i = 0; i < 2; ++i) {
        if (!run(db, QStringLiteral("insert into dokumenty (nazwa) values ('D')"))
            || !run(db, QStringLiteral("insert into szablony_postepowan (nazwa) values ('S')"))
            || addUser(db, QStringLiteral("u%1").arg(i)) <= 0
            || !run(db, QStringLiteral("insert into typy_dokumentow (nazwa) values (?)"),
                    {QStringLiteral("T%1").arg(i)}))
            return false;
    }
    return true;
}

// Base of the test classes: a fresh database with the schema for each test function.
class DbTestCase : public QObject {
    Q_OBJECT
protected:
    QSqlDatabase db() const { return m_db->database(); }
    TestDatabase *database() const { return m_db.get(); }
    // The same database as the administrative role (for applying the schema).
    QSqlDatabase adminDb() const { return m_db->adminDatabase(); }
    // Binds a connection to an application user as the client's sign-in does.
    QString bindSession(const QSqlDatabase &conn, int userId) { return m_db->bindSession(conn, userId); }
    // A test's own setup, run as the schema's owner.
    bool execAsOwner(const QString &sql, QString *error = nullptr) { return m_db->execAsOwner(sql, error); }
    // Another session on the same database, with the same settings and binding (opened on first use).
    QSqlDatabase otherSession()
    {
        if (!m_other) {
            m_other = std::make_unique<db::ScopedConnection>(QStringLiteral("arvena-test-other"));
            QSqlDatabase d = m_other->database();
            try {
                db::openDatabase(d, m_db->settings(), m_db->name());
                m_db->bindSession(d, 0);
            } catch (const db::DatabaseError &e) {
                qWarning().noquote() << "second session:" << e.message();
            }
        }
        return m_other->database();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    }
    void cleanup()
    {
        m_other.reset();
        m_db.reset();
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<db::ScopedConnection> m_other;
};

} // namespace arvena::test
