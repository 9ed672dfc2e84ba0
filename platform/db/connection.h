#pragma once
// The database layer (namespace arvena::db): QPSQL connections opened from the
// [Database] settings, their session settings, and the one way to run a
// statement with bound values on an explicit connection (`execute`).
//
// Errors: a failure throws, never returns. Every function that talks to the
// server, or meets settings it cannot use, throws `DatabaseError` (errors.h,
// an arvena::Exception) with the server's or driver's message and the SQL;
// `ConnectionLost`, a `DatabaseError`, when the connection went away under a
// statement. Return values carry answers only (whether a database exists, a
// version, a query's rows). This is also how the client learns of a lost
// connection: catch `ConnectionLost`; `restored()` says whether the user may
// simply repeat what he did.
//
// A lost connection (server restart, terminated backend, network drop):
// `execute` notices it before sending a statement or when the statement fails,
// opens the connection again with the same settings and re-applies the session
// settings. A statement inside an open transaction then fails as a whole with
// `ConnectionLost` (the server rolled the transaction back: nothing is half
// saved). Outside a transaction a connection found closed while idle is
// reopened and the statement runs as if nothing happened; a `Read` cut off
// mid-way is run once more; a `Write` cut off mid-way throws `ConnectionLost`,
// as it is not known whether it took effect. While the server stays down every
// statement tries to reopen once and throws `ConnectionLost` with
// `restored() == false` at once. Windows show `message()` (Polish) as is.
// A caller that opens a transaction itself must treat `ConnectionLost` as the
// end of it: the connection it continues on is a new one, outside it.
// Session state other than the session settings (temporary tables, advisory
// locks, SET by hand) does not survive a reconnection: what a session must
// have again (its bound user, its edit locks) is put back by restore hooks,
// which run on the reopened connection before anything else does.
#include "platform/db/connectionsettings.h"
#include "platform/db/errors.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <initializer_list>
#include <utility>

namespace arvena::db {

// A named QPSQL connection that is closed and removed from Qt's registry when
// this object goes; the connection belongs to the thread that opened it.
class ScopedConnection {
public:
    // Adds a connection under a fresh unique name (with the given prefix).
    explicit ScopedConnection(const QString &namePrefix = QStringLiteral("arvena"));
    ~ScopedConnection();
    ScopedConnection(const ScopedConnection &) = delete;
    ScopedConnection &operator=(const ScopedConnection &) = delete;

    QSqlDatabase database() const;
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

// Configures `db` from the settings (the database named by `database`, not by
// settings.database, so that the server's "postgres" database can be reached
// first), opens it and applies the session settings. Throws DatabaseError with
// the driver's reason when it cannot.
void openDatabase(QSqlDatabase &db, const ConnectionSettings &settings, const QString &database,
                  const QString &computerName = QString());

// The settings every session needs right after connecting: REPEATABLE READ,
// lock_timeout 30 s, DateStyle ISO, YMD, search_path dbo, hex bytea and the
// workstation's time zone (a bound QDateTime and a `timestamp` read back agree
// only then).
void applySessionSettings(const QSqlDatabase &db);

// How a statement may be treated after a lost connection: a Read has no effect
// on the data and is run again once; a Write is not.
enum class Access {
    Write,
    Read
};

// Values of ":name" placeholders: {{":user", id}, {":kind", 1}}.
using NamedValues = std::initializer_list<std::pair<QString, QVariant>>;

// Runs one statement on `db`: without values as it is, with values prepared
// and the values bound to its "?" placeholders in order (never formatted into
// the text). Returns the active query; throws DatabaseError / ConnectionLost.
QSqlQuery execute(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
                  Access access = Access::Write);
// The same with ":name" placeholders.
QSqlQuery execute(const QSqlDatabase &db, const QString &sql, NamedValues values, Access access = Access::Write);

// Work that must run on a reopened connection before any other statement:
// binding the session to its user again, taking its edit locks again. Hooks
// of a connection (by its name) run in the order they were added; one that
// throws makes the reconnection fail as a server still away would (the
// connection is closed and the statement throws ConnectionLost). A connection
// lost again inside a hook is not reopened there. Any thread may add and
// remove hooks; they run on the connection's own thread.
using RestoreHook = std::function<void(const QSqlDatabase &db)>;
// Returns the id that removes the hook again.
int addRestoreHook(const QSqlDatabase &db, RestoreHook hook);
void removeRestoreHook(int id) noexcept;
// Runs the hooks of `db`; throws what a hook throws.
void runRestoreHooks(const QSqlDatabase &db);

// Name of the server's maintenance database ("master" of the original).
inline QString maintenanceDatabase()
{
    return QStringLiteral("postgres");
}

// Whether a database of that name exists on the server.
bool databaseExists(const QSqlDatabase &db, const QString &name);

// `wersja`.`db_version` (0 when the table has no row); throws when it cannot
// be read (no such table, no connection).
int readSchemaVersion(const QSqlDatabase &db);

// The schema version this program requires: the third number of its version.
int requiredSchemaVersion();

// True for names made only of [A-Za-z0-9_] (at most 63 characters), the only
// identifiers that may come from data into SQL.
bool isSafeIdentifier(const QString &name);
// The identifier double-quoted; callers check it with isSafeIdentifier first.
QString quoteIdentifier(const QString &name);

// True while the connection is inside an open transaction block.
bool isInTransaction(const QSqlDatabase &db);

// The message of the last error of a query or connection, without driver noise.
QString errorText(const class QSqlError &e);

} // namespace arvena::db
