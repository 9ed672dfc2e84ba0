#pragma once
#include "platform/db/connectionsettings.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace arvena {

class TMemIniFile;

// What one pass of the start-up connection reads from config.ini.
struct DatabaseConfig {
    db::ConnectionSettings settings; // settings.server holds the server text as used
    int port = 1433;
    bool configEncrypted = true; // hides the server name in the status bar
};

// Reads the [Database] keys and [System] ConfigEncrypted. Without Windows
// authentication and direct mode the server text becomes "tcp:<Server>,<Port>";
// a text that is empty after that means "<COMPUTER>\SQLEXPRESS".
DatabaseConfig readDatabaseConfig(const TMemIniFile &config, const QString &computerNameUpper);

// Why the driver refused the start-up connection, for the sentence above its
// message in "Błąd połączenia". A missing database found by the check and
// another schema version have sentences of their own (see connectAndCheck).
enum class ConnectFailure {
    ServerUnreachable, // not running, not reachable, refused or timed out
    BadLogin,          // login or password refused, no such role, no access
    NoDatabase,        // the database is not on the server
    Other
};
// Classifies a driver's connection error message (libpq's wording).
ConnectFailure classifyConnectError(const QString &driverMessage);
// The Polish sentence for a cause, translated.
QString connectFailureSentence(ConnectFailure failure);
// The text of the retry dialog for a driver's error: the sentence for its
// cause, an empty line and the driver's message with every line trimmed.
QString describeConnectError(const QString &driverMessage);

// One pass of the start-up connection: connect to the server's maintenance
// database, check that the database exists, reconnect to it and compare its
// schema version. `progress` gets the splash lines (Polish, untranslated).
struct ConnectOutcome {
    bool connected = false;
    QString errorDesc;
};
ConnectOutcome connectAndCheck(QSqlDatabase &db, const DatabaseConfig &config, int appDbVersion, bool hostedMode,
                               const QString &computerNameUpper, const std::function<void(const QString &)> &progress);

// Fills the translated right names (group_name_<code>, right_name_<code> of
// uprawnienia) from the loaded language file when any is missing; nothing for
// Polish or a code that is not an identifier. Row by row in one transaction,
// each row under a savepoint: a row that the server refuses ends the loop,
// and the rows translated before it are committed. Returns the number of rows
// written; database errors are not thrown (the names are filled again at the
// next start).
int translateRightNames(QSqlDatabase db, const QString &languageCode);

} // namespace arvena
