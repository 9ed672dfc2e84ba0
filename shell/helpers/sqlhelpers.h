#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace arvena {

// The shared connection of the helpers (`MainDB` of the main window). The
// client sets it once connected; tests set and reset it.
QSqlDatabase MainDB();
void SetMainDB(const QSqlDatabase &db);
void ResetMainDB();

// SQL text with its values. Without values the text may hold several
// statements, run one after another; with values it is one statement whose
// "?" placeholders take them in order.
struct SqlCommand {
    SqlCommand(const QString &text) : sql(text) {}
    SqlCommand(const char *text) : sql(QString::fromUtf8(text)) {}
    SqlCommand(QString text, QVariantList values) : sql(std::move(text)), params(std::move(values)) {}
    QString sql;
    QVariantList params;
};

// Type codes of GetSQLValue.
enum SqlValueType {
    varInteger = 3,
    varDouble = 5,
    varDate = 7,
    varBoolean = 11,
    varVariant = 12, // the column's own type, unconverted
    varString = 256,
};

// The first column of the first row converted to `type`. A failing query or no
// row gives the default: 0 for varInteger, empty text for varString, NULL
// otherwise (always NULL with keepNull). A value that cannot be converted
// throws arvena::Exception, the only error that leaves it.
QVariant GetSQLValue(const SqlCommand &sql, int type, bool keepNull = false, const QSqlDatabase &db = MainDB());

// Appends every column of the first row as text (NULL as ""); returns the count.
int GetSQLRowValues(const SqlCommand &sql, QStringList &list, const QSqlDatabase &db = MainDB());
// Appends the first column of every row as text; returns the count.
int SQLColumnToStrings(const SqlCommand &sql, QStringList &list, const QSqlDatabase &db = MainDB());
// For a query of exactly two columns appends column 1 to list1 and 2 to list2;
// returns list1's count.
int SQLPairsToStrings(const SqlCommand &sql, QStringList &list1, QStringList &list2, const QSqlDatabase &db = MainDB());
// Every row as a list of its values (NULL stays NULL); NULL when there is no
// row and the query failed before any.
QVariant SQLToVarArray(const SqlCommand &sql, const QSqlDatabase &db = MainDB());

// The last value a sequence gave on this connection (the identity of the last
// insert); 0 when none.
int GetLastIdentity(const QSqlDatabase &db = MainDB());
// Runs an "insert … returning id" and gives that id; 0 on failure.
int InsertReturningId(const SqlCommand &sql, const QSqlDatabase &db = MainDB());
// The server's date (time cut off); 30 December 1899 on error.
QDate GetServerDate(const QSqlDatabase &db = MainDB());

// True when every statement ran; false on the first error, its text dropped.
bool ExecSQLText(const SqlCommand &sql, const QSqlDatabase &db = MainDB());
// The same with the error's message in `error` (emptied first).
bool SQLExecErr(const SqlCommand &sql, QString &error, const QSqlDatabase &db = MainDB());

// True when a live row other than `excludedId` has `value` in `field`. Text and
// integers compare by value, any other value as "is null".
bool RecordExists(const QString &table, const QString &field, const QVariant &value, int excludedId,
                  const QSqlDatabase &db = MainDB());

// Rewrites the SQL lines carrying the marker "--<identifier>"; returns how many.
// With raiseIfMissing an absent marker throws "SQL Error: Identifier '<id>' not found.".
int ReplaceSQLLine(QStringList &sqlLines, const QString &identifier, const QString &value, bool raiseIfMissing,
                   bool replaceWhole);

// Ordering among the live rows of a group. `condition` is empty or SQL text
// ending in "and ", placed before "sys_deleted"/"ordering".
int GetMinOrdering(const QString &table, const QString &condition, const QSqlDatabase &db = MainDB());
int GetMaxOrdering(const QString &table, const QString &condition, const QSqlDatabase &db = MainDB());
int GetPrevOrdering(const QString &table, const QString &condition, int ordering, const QSqlDatabase &db = MainDB());
int GetNextOrdering(const QString &table, const QString &condition, int ordering, const QSqlDatabase &db = MainDB());
// Moves a row one place up (lower ordering; the first wraps to the end) or down
// (the last wraps to the front). No transaction, as the callers expect.
void MoveRecordUp(const QString &table, const QString &condition, int id, const QSqlDatabase &db = MainDB());
void MoveRecordDown(const QString &table, const QString &condition, int id, const QSqlDatabase &db = MainDB());

// True for a table or column name of [A-Za-z0-9_], optionally "schema.name".
bool IsSafeSqlName(const QString &name);

} // namespace arvena
