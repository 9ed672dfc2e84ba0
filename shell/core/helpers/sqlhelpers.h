#pragma once
// The SQL helpers run SQL text on the connection they are given and hide its
// failures: a failing query gives the helper's default (0, empty text, NULL),
// a failing statement false, and the caller checks results instead of
// catching. Two errors do leave them: a value GetSQLValue cannot convert
// (arvena::Exception) and a lost connection (db::ConnectionLost), which no
// default may hide: the action that met it must tell the user.
#include "platform/db/connection.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace arvena {

// The main window's connection, for the windows. Nothing below the windows
// reaches for it: services and helpers take their connection as an argument.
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
    varCurrency = 6, // exact decimal text with four places, never through a double
    varDate = 7,
    varBoolean = 11,
    varVariant = 12, // the column's own type, unconverted
    varString = 256,
};

// The first column of the first row converted to `type`. A failing query or no
// row gives the default: 0 for the number types, empty text for varString,
// NULL otherwise (always NULL with keepNull). A value that cannot be converted
// throws arvena::Exception.
QVariant GetSQLValue(const SqlCommand &sql, int type, bool keepNull, const QSqlDatabase &db);

// Appends every column of the first row as text (NULL as ""); returns the count.
int GetSQLRowValues(const SqlCommand &sql, QStringList &list, const QSqlDatabase &db);
// Appends the first column of every row as text; returns the count.
int SQLColumnToStrings(const SqlCommand &sql, QStringList &list, const QSqlDatabase &db);
// For a query of exactly two columns appends column 1 to list1 and 2 to list2;
// returns list1's count.
int SQLPairsToStrings(const SqlCommand &sql, QStringList &list1, QStringList &list2, const QSqlDatabase &db);
// Every row as a list of its values (NULL stays NULL); NULL when there is no
// row and the query failed before any.
QVariant SQLToVarArray(const SqlCommand &sql, const QSqlDatabase &db);

// The last value a sequence gave on this connection (the identity of the last
// insert); 0 when none.
int GetLastIdentity(const QSqlDatabase &db);
// Runs an "insert … returning id" and gives that id; 0 on failure.
int InsertReturningId(const SqlCommand &sql, const QSqlDatabase &db);
// The server's date (time cut off); 30 December 1899 on error.
QDate GetServerDate(const QSqlDatabase &db);

// True when every statement ran; false on the first error, its text dropped.
bool ExecSQLText(const SqlCommand &sql, const QSqlDatabase &db);
// The same with the error's message in `error` (emptied first).
bool SQLExecErr(const SqlCommand &sql, QString &error, const QSqlDatabase &db);

// True when a live row other than `excludedId` has `value` in `field`. Text and
// integers compare by value, any other value as "is null".
bool RecordExists(const QString &table, const QString &field, const QVariant &value, int excludedId,
                  const QSqlDatabase &db);

// Rewrites the SQL lines carrying the marker "--<identifier>"; returns how many.
// With raiseIfMissing an absent marker throws "SQL Error: Identifier '<id>' not found.".
int ReplaceSQLLine(QStringList &sqlLines, const QString &identifier, const QString &value, bool raiseIfMissing,
                   bool replaceWhole);

// Ordering among the live rows of a group. `condition` is empty or SQL text
// ending in "and ", placed before "sys_deleted"/"ordering".
int GetMinOrdering(const QString &table, const QString &condition, const QSqlDatabase &db);
int GetMaxOrdering(const QString &table, const QString &condition, const QSqlDatabase &db);
int GetPrevOrdering(const QString &table, const QString &condition, int ordering, const QSqlDatabase &db);
int GetNextOrdering(const QString &table, const QString &condition, int ordering, const QSqlDatabase &db);
// Moves a row one place up (lower ordering; the first wraps to the end) or down
// (the last wraps to the front). No transaction, as the callers expect.
void MoveRecordUp(const QString &table, const QString &condition, int id, const QSqlDatabase &db);
void MoveRecordDown(const QString &table, const QString &condition, int id, const QSqlDatabase &db);

// True for a table or column name of [A-Za-z0-9_], optionally "schema.name".
bool IsSafeSqlName(const QString &name);

} // namespace arvena
