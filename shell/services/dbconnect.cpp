/*
 * Reads the connection settings and opens the database in two steps, reporting database errors in
 * the outcome instead of throwing them. The handle is first opened on the maintenance database to
 * ask whether the configured one exists, then closed and opened on that one for the version check.
 * Only a full pass sets connected; the early exits leave it false with the reason in errorDesc.
 */
#include "shell/services/dbconnect.h"

#include "platform/db/connection.h"
#include "shell/translation/translation.h"
#include "storage/ini/meminifile.h"

namespace arvena {

DatabaseConfig readDatabaseConfig(const TMemIniFile &ini, const QString &computerNameUpper)
{
    const QString section = QStringLiteral("Database");
    DatabaseConfig c;
    auto &s = c.settings;
    s.user = ini.ReadString(section, QStringLiteral("User"), QString());
    s.password = ini.ReadString(section, QStringLiteral("Password"), QString());
    s.database = ini.ReadString(section, QStringLiteral("Name"), QStringLiteral("vantorel_arvena"));
    s.server = ini.ReadString(section, QStringLiteral("Server"), QString());
    c.port = ini.ReadInteger(section, QStringLiteral("Port"), 1433);
    s.winAuth = ini.ReadBool(section, QStringLiteral("WinAuth"), true);
    s.directMode = ini.ReadBool(section, QStringLiteral("DirectMode"), false);
    s.disconnectMode = ini.ReadBool(section, QStringLiteral("DisconnectMode"), false);
    s.encrypted = ini.ReadBool(section, QStringLiteral("ConnectionEncrypted"), true);
    c.configEncrypted = ini.ReadBool(QStringLiteral("System"), QStringLiteral("ConfigEncrypted"), true);
    // Server db1 with port 1433 becomes "tcp:db1,1433". This runs before the empty check, so the
    // default instance below applies only to a text left as it was read.
    if (!s.winAuth && !s.directMode)
        s.server = QStringLiteral("tcp:%1,%2").arg(s.server).arg(c.port);
    if (s.server.trimmed().isEmpty())
        s.server = (computerNameUpper + QStringLiteral("\\SQLEXPRESS")).toUpper();
    return c;
}

namespace {
QString missingDatabase(const QString &name)
{
    // The name is placed between two separately translated pieces, so it never goes through
    // translation itself.
    return TranslateText(QStringLiteral("Brak bazy danych")) + QStringLiteral(" \"") + name + QStringLiteral("\" ")
           + TranslateText(QStringLiteral("na wyspecyfikowanym serwerze SQL."));
}

QString versionMismatch(int dbVersion, int appDbVersion, bool hostedMode)
{
    const QString outdated = TranslateText(QStringLiteral("Nieaktualna wersja programu"));
    if (hostedMode)
        return outdated + QStringLiteral(". ")
               + TranslateText(QStringLiteral("Uruchom program ponownie w celu instalacji aktualizacji."));
    // Database version 41 and program version 42 give "(S41/C42)".
    return outdated + QStringLiteral(" (S%1/C%2)").arg(dbVersion).arg(appDbVersion);
}
// Opens the database; false with the driver's reason in `errorDesc`.
bool openOrDescribe(QSqlDatabase &db, const db::ConnectionSettings &s, const QString &database,
                    const QString &computerNameUpper, QString &errorDesc)
{
    // Only DatabaseError is turned into a text; other exceptions pass on to the caller.
    try {
        db::openDatabase(db, s, database, computerNameUpper);
        return true;
    } catch (const db::DatabaseError &e) {
        errorDesc = e.message();
        return false;
    }
}
} // namespace

ConnectOutcome connectAndCheck(QSqlDatabase &db, const DatabaseConfig &config, int appDbVersion, bool hostedMode,
                               const QString &computerNameUpper, const std::function<void(const QString &)> &progress)
{
    ConnectOutcome out;
    const auto &s = config.settings;
    // progress is called without a test, so it must hold a function.
    progress(QStringLiteral("Łączenie się z bazą danych..."));
    if (!openOrDescribe(db, s, db::maintenanceDatabase(), computerNameUpper, out.errorDesc)) {
        progress(QStringLiteral("Wystąpił problem z serwerem SQL"));
        return out;
    }
    progress(QStringLiteral("Połączenie uzyskane..."));
    progress(QStringLiteral("Sprawdzanie bazy danych..."));
    bool exists = false;
    // If the check itself fails, exists stays false and the database is reported as missing.
    try {
        exists = db::databaseExists(db, s.database);
    } catch (const db::DatabaseError &) {
    }
    // The same handle is used for the configured database next, so the maintenance connection has
    // to end first.
    db.close();
    if (!exists) {
        out.errorDesc = missingDatabase(s.database);
        return out;
    }
    if (!openOrDescribe(db, s, s.database, computerNameUpper, out.errorDesc)) {
        progress(QStringLiteral("Wystąpił problem z serwerem SQL"));
        return out;
    }
    // An unreadable or empty wersja counts as version 0 and fails the check.
    int dbVersion = 0;
    try {
        dbVersion = db::readSchemaVersion(db);
    } catch (const db::DatabaseError &) {
    }
    // Any difference counts: a program that expects 42 refuses a database at 43 just as it does
    // one at 41.
    if (dbVersion != appDbVersion) {
        progress(QStringLiteral("Nieaktualna wersja programu"));
        out.errorDesc = versionMismatch(dbVersion, appDbVersion, hostedMode);
        db.close();
        return out;
    }
    // The handle stays open on the configured database for the caller to use.
    out.connected = true;
    return out;
}

} // namespace arvena
