/*
 * Turns a server text into a local socket or TCP address, and finds the login of the process's
 * effective user. The parser peels the text in a fixed order: the tcp: prefix, the port after the
 * last comma, the instance after the first backslash; what is left must pass as a host. Unusable
 * text throws DatabaseError.
 */
#include "platform/db/connectionsettings.h"

#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

namespace arvena::db {

namespace {

// Host names and IP literals only; anything else is refused before it can
// reach the client library.
bool isValidHost(const QString &host)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._:\\-\\[\\]]{1,253}$"));
    return re.match(host).hasMatch();
}

bool parsePort(const QString &text, int *port)
{
    bool ok = false;
    // An empty or non-numeric text clears ok, so "host," is refused just like port 0 or 65536.
    const int p = text.trimmed().toInt(&ok);
    if (!ok || p < 1 || p > 65535)
        return false;
    *port = p;
    return true;
}

} // namespace

ServerAddress parseServerText(const QString &text, const QString &computerName)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return ServerAddress{};
    const bool tcpPrefix = t.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive);
    if (tcpPrefix)
        t = t.mid(4).trimmed();

    ServerAddress a;
    a.localSocket = false;
    QString hostPart = t;
    const int comma = t.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        hostPart = t.left(comma).trimmed();
        if (!parsePort(t.mid(comma + 1), &a.port))
            throw DatabaseError(QStringLiteral("Nieprawidłowy port serwera: %1").arg(t.mid(comma + 1).trimmed()));
    }
    // With computer name PC, "PC\SQLEXPRESS" gives the local socket, but "PC\SQLEXPRESS,1433" goes
    // to host PC over TCP, because an explicit port rules out the shortcut.
    const int backslash = hostPart.indexOf(QLatin1Char('\\'));
    if (backslash >= 0) {
        const QString instance = hostPart.mid(backslash + 1).trimmed();
        hostPart = hostPart.left(backslash).trimmed();
        // The default "<COMPUTER>\SQLEXPRESS" means the local default server.
        if (comma < 0 && !computerName.isEmpty() && hostPart.compare(computerName, Qt::CaseInsensitive) == 0
            && instance.compare(QLatin1String("SQLEXPRESS"), Qt::CaseInsensitive) == 0)
            return ServerAddress{};
    }
    // "tcp:,1433" is used unchanged: no host means this machine.
    if (hostPart.isEmpty() && comma >= 0) {
        a.localSocket = true;
        return a;
    }
    if (!isValidHost(hostPart))
        throw DatabaseError(QStringLiteral("Nieprawidłowa nazwa serwera: %1").arg(text));
    // Brackets only wrap an IPv6 literal in the text: "[::1]" is stored as "::1".
    if (hostPart.startsWith(QLatin1Char('[')) && hostPart.endsWith(QLatin1Char(']')))
        hostPart = hostPart.mid(1, hostPart.size() - 2);
    a.host = hostPart;
    // Zero here means no comma was given, since parsePort refuses 0.
    if (a.port == 0)
        a.port = DefaultPort;
    return a;
}

QString desktopUserLogin()
{
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

} // namespace arvena::db
