#pragma once
#include "platform/db/errors.h"

#include <QString>

namespace arvena::db {

// The [Database] settings of config.ini, shared by the client (which reads
// the file) and arvena-db (which takes command-line options).
struct ConnectionSettings {
    QString server; // server text: "", "tcp:host,port", "host,port", "host\instance", "host"
    QString database = QStringLiteral("vantorel_arvena");
    QString user;
    QString password;
    bool winAuth = true;     // peer authentication as the desktop user, no password
    bool encrypted = true;   // TLS with the server certificate verified
    bool directMode = false; // one client library here: kept for the callers
    bool disconnectMode = false;
};

// Where a server text leads.
struct ServerAddress {
    bool localSocket = true; // the local default server over its Unix socket
    QString host;            // empty with localSocket
    int port = 0;            // 0: the client library's default
};

inline constexpr int DefaultPort = 5432;

// Reads a server text as DESIGN maps it. An empty text, "<this computer>\SQLEXPRESS"
// and "tcp:,port" stay on this machine; every other form names a TCP host (an
// instance part is ignored). A text that names no usable host or port throws
// DatabaseError saying why.
ServerAddress parseServerText(const QString &text, const QString &computerName);

// The desktop user's login, used for peer authentication.
QString desktopUserLogin();

} // namespace arvena::db
