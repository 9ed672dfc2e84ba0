/*
 * Keeps each user's named settings and grid layouts in two tables, one row per user and name.
 * Saving follows the same path for both: rowId looks for the row, then it is updated by id or
 * inserted. The column choice is an ordinary named value under a key derived from the layout name.
 * Reading differs: loadLayout falls back to user 1, while GetUserVar looks at the given user's row
 * only.
 */
#include "shell/core/services/uservalues.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/sqlhelpers.h"

namespace arvena {

namespace {
// Both statements take the user first and the name second. A result of 0 means there is no row
// yet, which the callers answer with an insert.
int rowId(const QSqlDatabase &db, const char *sql, int userId, const QString &name)
{
    return GetSQLValue({QString::fromLatin1(sql), {userId, name}}, varInteger, false, db).toInt();
}
constexpr char kValueRow[] = "select id from uzytkownicy_ustawienia where uzytkownik_id = ? and parametr = ?";
constexpr char kLayoutRow[] = "select id from uzytkownicy_uklady where uzytkownik_id = ? and nazwa_ukladu = ?";
} // namespace

QString UserValues::GetUserVar(int userId, const QString &name, const QString &defaultValue) const
{
    if (userId == 0)
        return defaultValue;
    QStringList row;
    if (GetSQLRowValues({QStringLiteral("select wartosc from uzytkownicy_ustawienia "
                                        "where uzytkownik_id = ? and parametr = ?"),
                         {userId, name}},
                        row, m_db)
        == 0)
        return defaultValue;
    // A row that exists decides, even with an empty text; the default is for a missing row.
    return row.value(0);
}

void UserValues::SetUserVar(int userId, const QString &name, const QString &value) const
{
    if (userId == 0)
        return;
    const int id = rowId(m_db, kValueRow, userId, name);
    if (id == 0)
        ExecSQLText({QStringLiteral("insert into uzytkownicy_ustawienia (uzytkownik_id, parametr, wartosc) "
                                    "values (?, ?, ?)"),
                     {userId, name, value}},
                    m_db);
    else
        ExecSQLText({QStringLiteral("update uzytkownicy_ustawienia set wartosc = ? where id = ?"), {value, id}}, m_db);
}

void UserValues::saveColumnsFixed(int userId, const QString &layoutName, bool fixed) const
{
    // For a layout named "grid1" the key is "grid1_columns_fixed". loadColumnsFixed must build the
    // same key, or the stored choice is lost.
    SetUserVar(userId, layoutName + QStringLiteral("_columns_fixed"),
               fixed ? QStringLiteral("yes") : QStringLiteral("no"));
}

bool UserValues::loadColumnsFixed(int userId, const QString &layoutName) const
{
    // Without a stored row the default "yes" makes the columns fixed; a stored text other than
    // "yes" means not fixed.
    return GetUserVar(userId, layoutName + QStringLiteral("_columns_fixed"), QStringLiteral("yes"))
           == QLatin1String("yes");
}

void UserValues::saveLayout(int userId, const QString &layoutName, const QString &layout) const
{
    if (userId == 0 || layoutName.isEmpty())
        return;
    const int id = rowId(m_db, kLayoutRow, userId, layoutName);
    // Uses db::execute rather than the ExecSQLText of SetUserVar, so that a failed save reaches
    // the caller.
    if (id == 0)
        db::execute(m_db,
                    QStringLiteral("insert into uzytkownicy_uklady (uzytkownik_id, nazwa_ukladu, uklad) "
                                   "values (:user, :name, :layout)"),
                    {{":user", userId}, {":name", layoutName}, {":layout", layout}});
    else
        db::execute(m_db, QStringLiteral("update uzytkownicy_uklady set uklad = :layout where id = :id"),
                    {{":layout", layout}, {":id", id}});
}

std::optional<QString> UserValues::loadLayout(int userId, const QString &layoutName, int *usedUser) const
{
    if (userId == 0 || layoutName.isEmpty())
        return std::nullopt;
    // For user 7 the loop asks for 7 and then for 1; for user 1 it asks once. A null layout is
    // passed over like a missing one. usedUser is written only on success, so the caller's
    // variable keeps its value when nothing is found.
    for (int user = userId;; user = 1) {
        const QVariant v = GetSQLValue({QStringLiteral("select uklad from uzytkownicy_uklady "
                                                       "where uzytkownik_id = ? and nazwa_ukladu = ?"),
                                        {user, layoutName}},
                                       varVariant, true, m_db);
        if (!v.isNull()) {
            if (usedUser)
                *usedUser = user;
            return v.toString();
        }
        if (user <= 1)
            return std::nullopt;
    }
}

void UserValues::deleteAll(int userId) const
{
    // There is no exception for user 1: deleting those rows also takes away the layouts that other
    // users fall back to.
    ExecSQLText({QStringLiteral("delete from uzytkownicy_uklady where uzytkownik_id = ?"), {userId}}, m_db);
    ExecSQLText({QStringLiteral("delete from uzytkownicy_ustawienia where uzytkownik_id = ?"), {userId}}, m_db);
}

} // namespace arvena
