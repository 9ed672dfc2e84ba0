#pragma once
#include "platform/db/connectionsettings.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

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
// first) and opens it once. On success runs the session settings; on failure
// returns false with the reason in `errorDesc`.
bool connectToDatabase(QSqlDatabase &db, const ConnectionSettings &settings, const QString &database,
                       QString &errorDesc, const QString &computerName = QString());

// The settings every session needs right after connecting.
bool applySessionSettings(QSqlDatabase &db, QString &errorDesc);

// Name of the server's maintenance database ("master" of the original).
inline QString maintenanceDatabase()
{
    return QStringLiteral("postgres");
}

// Whether a database of that name exists; nullopt when the query failed.
std::optional<bool> databaseExists(const QSqlDatabase &db, const QString &name, QString *error = nullptr);

// `wersja`.`db_version` (0 when the table has no row); nullopt when it cannot
// be read (no such table, no connection).
std::optional<int> readSchemaVersion(const QSqlDatabase &db, QString *error = nullptr);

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
