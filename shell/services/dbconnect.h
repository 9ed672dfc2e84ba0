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

// One pass of the start-up connection: connect to the server's maintenance
// database, check that the database exists, reconnect to it and compare its
// schema version. `progress` gets the splash lines (Polish, untranslated).
struct ConnectOutcome {
    bool connected = false;
    QString errorDesc;
};
ConnectOutcome connectAndCheck(QSqlDatabase &db, const DatabaseConfig &config, int appDbVersion, bool hostedMode,
                               const QString &computerNameUpper, const std::function<void(const QString &)> &progress);

} // namespace arvena
