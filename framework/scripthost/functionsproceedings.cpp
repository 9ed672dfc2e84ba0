// Proceeding functions of scripts: the stage path, actions and controls of
// the running window (forwarded to its ExternalScriptAction), and look-ups
// of users, positions and contractors.
#include "framework/scripthost/functions.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"

#include <QSqlQuery>

namespace arvena::scripthost {

namespace {

using script::Value;

// The command of the function's own name, with its arguments; Null where the
// window has nothing to say.
Value forward(HostCall &c)
{
    // With no running window there is nothing to forward to, and the test keeps the call below
    // from going through a null pointer.
    if (!c.host.window)
        return Value::null();
    // scriptAction takes exactly three arguments, while the functions forwarded here declare from
    // none to three. The missing ones are padded with a null variant: GetInitiator passes three of
    // them, SetExtStatus two and ChangeAction none.
    const auto param = [&c](std::size_t i) {
        return i < c.params.size() ? c.variant(i) : QVariant::fromValue(nullptr);
    };
    // The declared name itself is the command, so one handler serves all the forwarded rows of the
    // table below.
    const QVariant result = c.host.window->scriptAction(c.name, param(0), param(1), param(2));
    return result.isValid() ? Value::fromQVariant(result) : Value::null();
}

// Names are stored with their quotes coded; scripts give them plain.
QVariant stored(const QString &plain)
{
    return QuotText(plain);
}

// Positions carry negative ids in scripts and positive ones in the tables. Dropping the sign here
// lets a script pass either form: -12 and 12 both mean row 12.
int roleOf(const HostCall &c)
{
    return int(qAbs(c.integer(0)));
}

// Runs a read query and returns its first column as texts, one entry per row and in the query's
// order. No rows give an empty list, which callers take as "nothing found".
QStringList column(const HostCall &c, const QString &sql, const QVariantList &values)
{
    QStringList out;
    QSqlQuery q = db::execute(c.host.db(), sql, values, db::Access::Read);
    // A NULL becomes "0" rather than an empty text, so that the list keeps an entry for the row
    // and the entry reads as the id 0.
    while (q.next())
        out << (q.value(0).isNull() ? QStringLiteral("0") : q.value(0).toString());
    return out;
}

// An invalid variant counts as null as well, so a look-up without a result and a NULL in the
// column both end as 0.
Value intOrZero(const QVariant &v)
{
    return Value(v.isNull() ? 0 : v.toInt());
}

// The query negates the id, so the position in row 12 comes back as -12, the form that roleOf
// turns back. A blank name gives Null, while a name that is not found gives 0.
Value getRoleId(HostCall &c)
{
    const QString name = c.trimmed(0);
    if (name.isEmpty())
        return Value::null();
    // When several live positions share the name, the order and the limit make the lowest id win,
    // so that repeated calls agree.
    return intOrZero(
        queryValue(c.host.db(),
                   QStringLiteral("select -id from roles where sys_deleted = 'no' and icon = 0 and name = ? "
                                  "order by id limit 1"),
                   {stored(name)}));
}

// Unlike userBy, this filters neither deleted nor inactive users, so a script can still show the
// name behind an old id.
Value getNameOfUser(HostCall &c)
{
    return Value(UnQuotText(
        queryValue(c.host.db(), QStringLiteral("select imie_nazwisko from uzytkownicy where id = ?"), {c.integer(0)})
            .toString()));
}

Value getLoginOfUser(HostCall &c)
{
    return Value(
        UnQuotText(queryValue(c.host.db(), QStringLiteral("select login from uzytkownicy where id = ?"), {c.integer(0)})
                       .toString()));
}

// Shared by the look-ups by name and by login. The column name becomes part of the SQL text, so
// pass only fixed names from the code; the value the script gives is bound as a parameter. Only
// live, active users are found.
Value userBy(HostCall &c, const char *columnName)
{
    const QString name = c.trimmed(0);
    if (name.isEmpty())
        return Value::null();
    // The searched text is coded like the stored one before the comparison; a plain name with
    // quotes would otherwise not match. Among duplicates the lowest id wins.
    return intOrZero(
        queryValue(c.host.db(),
                   QStringLiteral("select id from uzytkownicy where sys_deleted = 'no' and aktywny = 'yes' "
                                  "and %1 = ? order by id limit 1")
                       .arg(QLatin1String(columnName)),
                   {stored(name)}));
}
Value getUserFromName(HostCall &c)
{
    return userBy(c, "imie_nazwisko");
}
Value getUserFromLogin(HostCall &c)
{
    return userBy(c, "login");
}

// A user without a substitute and an unknown user both give 0.
Value getUserSubstitute(HostCall &c)
{
    return intOrZero(
        queryValue(c.host.db(), QStringLiteral("select zastepca_id from uzytkownicy where id = ?"), {c.integer(0)}));
}

// The distinct users of a position's live assignments (no user counts as 0).
const QString kRoleUsers =
    QStringLiteral("select distinct coalesce(uzytkownik_id, 0) as uid from stanowiska_uzytkownicy "
                   "where sys_deleted = 'no' and stanowisko_id = ?");

// Counts distinct users, not assignments. Rows for users 5, 5 and 7 plus two rows without a user
// make the set 0, 5, 7, so the result is 3: all the unfilled rows together count once.
Value getNumberOfUsersFromRole(HostCall &c)
{
    return intOrZero(queryValue(
        c.host.db(), QStringLiteral("select count(*) from (") + kRoleUsers + QStringLiteral(") u"), {roleOf(c)}));
}

// Ids come in ascending order, joined by semicolons, with 0 for unfilled assignments, as in
// "0;5;7".
Value getUsersFromRole(HostCall &c)
{
    return Value(column(c, kRoleUsers + QStringLiteral(" order by uid"), {roleOf(c)}).join(QLatin1Char(';')));
}

// Looks up the users of the position and sorts by the requested column, not by id, so the entries
// do not line up with those of getUsersFromRole. The list can also be shorter, because the 0 of an
// unfilled assignment names no user unless a row with that id exists.
Value usersFromRoleBy(HostCall &c, const char *columnName)
{
    // The inner query brings the single placeholder of the whole statement, which is why one bound
    // value, the position, is enough. The column name is pasted in and must be a fixed one.
    const QString sql = QStringLiteral("select U.%1 from uzytkownicy U where U.id in (%2) order by U.%1")
                            .arg(QLatin1String(columnName), kRoleUsers);
    const QStringList names = column(c, sql, {roleOf(c)});
    QStringList plain;
    // Decoding happens after the database has sorted, so the order follows the stored, coded form
    // of the names.
    for (const QString &n : names)
        plain << UnQuotText(n);
    return Value(plain.join(QLatin1Char(';')));
}
Value getNamesOfUsersFromRole(HostCall &c)
{
    return usersFromRoleBy(c, "imie_nazwisko");
}
Value getLoginsOfUsersFromRole(HostCall &c)
{
    return usersFromRoleBy(c, "login");
}

// Resolves a position to one person where that is unambiguous. Position 12 with only user 5 gives
// 5; with users 5 and 7 it gives -12, the position itself; with no assignment it gives 0. An
// unfilled assignment beside user 5 counts as a second entry and gives -12 too.
Value getUserFromRole(HostCall &c)
{
    const QStringList users = column(c, kRoleUsers + QStringLiteral(" order by uid"), {roleOf(c)});
    if (users.size() > 1)
        return Value(-roleOf(c));
    return Value(users.isEmpty() ? 0 : users.first().toInt());
}

// A mask of "*" wildcards as a LIKE pattern that matches nothing else.
QString likePattern(const QString &mask)
{
    QString p;
    for (const QChar ch : mask) {
        // One pass over the mask keeps the added backslashes from being escaped again: "a_b*"
        // becomes "a\_b%". This relies on the database taking the backslash as the escape
        // character of LIKE, since the query names no other.
        if (ch == QLatin1Char('*'))
            p += QLatin1Char('%');
        else if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\'))
            p += QLatin1Char('\\') + ch;
        else
            p += ch;
    }
    return p;
}

// Finds the first position, by lowest id, whose name fits the mask and to which the user has a
// live assignment; the id comes back negated, or 0 if there is none. The mask is the script's
// second argument but is bound first, because its placeholder comes first in the statement.
Value getUserRole(HostCall &c)
{
    return intOrZero(queryValue(
        c.host.db(),
        QStringLiteral("select -R.id from roles R where R.sys_deleted = 'no' and R.icon = 0 and R.name like ? "
                       "and exists (select 1 from stanowiska_uzytkownicy S where S.sys_deleted = 'no' "
                       "and S.stanowisko_id = R.id and S.uzytkownik_id = ?) order by R.id limit 1"),
        {likePattern(QuotText(c.trimmed(1))), c.integer(0)}));
}

// Gives the superior position only when the live assignments agree on it. Repeated values collapse
// through "distinct" and empty ones are left out, so 4, 4 and NULL give -4, while 4 and 9 give 0.
Value getManagerRoleFromRole(HostCall &c)
{
    const QStringList managers = column(
        c,
        QStringLiteral("select distinct stanowisko_przelozonego_id from stanowiska_uzytkownicy "
                       "where sys_deleted = 'no' and stanowisko_id = ? and stanowisko_przelozonego_id is not null"),
        {roleOf(c)});
    return Value(managers.size() == 1 ? -managers.first().toInt() : 0);
}

// Gives a substitute only when the position has exactly one live assignment. Two rows are enough
// to tell one from many, hence the limit of 2. Rows are counted, not values, so two assignments
// with the same substitute give 0.
Value getSubstituteFromRole(HostCall &c)
{
    QSqlQuery q = db::execute(c.host.db(),
                              QStringLiteral("select zastepca_id from stanowiska_uzytkownicy where sys_deleted = 'no' "
                                             "and stanowisko_id = ? limit 2"),
                              {roleOf(c)}, db::Access::Read);
    if (!q.next())
        return Value(0);
    // Must be read before the next call of next(), which moves the query off this row.
    const int substitute = q.value(0).toInt();
    return Value(q.next() ? 0 : substitute);
}

Value getCustomerName(HostCall &c)
{
    return Value(UnQuotText(queryValue(c.host.db(),
                                       QStringLiteral("select nazwa from kontrahenci where sys_deleted = 'no' and "
                                                      "numer = ? order by id limit 1"),
                                       {stored(c.trimmed(0))})
                                .toString()));
}

// The handlers read their arguments by index, so the parameter order in a declaration must match
// them. A forwarded row may declare at most three parameters, and its name must be one the window
// knows as a command.
const HostFunction kFunctions[] = {
    {"procedure EnableStages(AStage: String)", forward},
    {"procedure DisableStages(AStage: String)", forward},
    {"procedure DisableAction(AActionId: Integer)", forward},
    {"procedure ChangeAction(AActionId: Integer; ACaption: String; AUserOrRoleOrStage: Integer)", forward},
    {"procedure SetExtStatus(AStatusName: String)", forward},
    {"function GetExtStatus: String", forward},
    {"function GetRoleId(ARoleName: String): Integer", getRoleId},
    {"function GetStageId(AStage: String): Integer", forward},
    {"function GetInitiator: Integer", forward},
    {"function GetNameOfUser(AUserId: Integer): String", getNameOfUser},
    {"function GetLoginOfUser(AUserId: Integer): String", getLoginOfUser},
    {"function GetUserFromName(AUserName: String): Integer", getUserFromName},
    {"function GetUserFromLogin(AUserLogin: String): Integer", getUserFromLogin},
    {"function GetUserSubstitute(AUserId: Integer): Integer", getUserSubstitute},
    {"function GetNumberOfUsersFromRole(ARoleId: Integer): Integer", getNumberOfUsersFromRole},
    {"function GetUsersFromRole(ARoleId: Integer): String", getUsersFromRole},
    {"function GetNamesOfUsersFromRole(ARoleId: Integer): String", getNamesOfUsersFromRole},
    {"function GetLoginsOfUsersFromRole(ARoleId: Integer): String", getLoginsOfUsersFromRole},
    {"function GetUserFromRole(ARoleId: Integer): Integer", getUserFromRole},
    {"function GetUserRole(AUserId: Integer; ARoleNameMask: String): Integer", getUserRole},
    {"function GetManagerRoleFromRole(ARoleId: Integer): Integer", getManagerRoleFromRole},
    {"function GetSubstituteFromRole(ARoleId: Integer): Integer", getSubstituteFromRole},
    {"function GetStageUserOrRole(AStageName: String): Integer", forward},
    {"procedure SetStageUserOrRole(AStageName: String; AUserOrRoleId: Integer)", forward},
    {"procedure DeleteDisabledStages", forward},
    {"procedure DeleteStage(AStageName: String)", forward},
    {"function GetUserOrRoleFromHistory(AStageName: String): Integer", forward},
    {"procedure DisableWindowControl(AControl: String)", forward},
    {"procedure SetControlAction(AControl: String; AAction: Integer)", forward},
    {"procedure SetControlCaption(AControl, ACaption: String)", forward},
    {"procedure RefreshFileList", forward},
    {"procedure RefreshDocumentCategories", forward},
    {"procedure AddCustomerToDocument(ACustomerNumber: String)", forward},
    {"procedure DeleteCustomerFromDocument(ACustomerNumber: String)", forward},
    {"procedure DeleteCustomersFromDocument", forward},
    {"function GetCustomerName(ACustomerNumber: String): String", getCustomerName},
};

} // namespace

bool registerProceedingFunctions(script::Engine &engine, ScriptHostContext &host)
{
    return addHostFunctions(engine, host, kFunctions);
}

} // namespace arvena::scripthost
