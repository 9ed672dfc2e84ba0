/*
 * Opens and configures PostgreSQL connections through the QPSQL driver and keeps a register of
 * restore hooks and unrestored connections for the whole process. The register goes by connection
 * name, is shared by all threads and is guarded by one mutex, while the flag for running hooks
 * belongs to each thread. A ScopedConnection reserves a unique name, openDatabase opens the
 * connection and applies the session settings, and the destructor removes the connection with
 * everything registered under its name. The error classes pair a message for the user with the
 * statement that failed.
 */
#include "platform/db/connection.h"
#include "platform/db/guardedrun.h"

#include "buildconfig.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QSysInfo>
#include <QTimeZone>

#include <libpq-fe.h>

namespace arvena::db {

namespace {

QString uniqueConnectionName(const QString &prefix)
{
    // Qt finds connections by name, so two alike would replace each other. The counter is atomic
    // and shared by all prefixes: "scan" and then "main" give "scan-1" and "main-2".
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("%1-%2").arg(prefix).arg(++counter);
}

QString defaultComputerName()
{
    return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
}

// Only fixed texts go into the connect options: QPSQL appends them to its
// connection string as they are. Every value from the settings goes through
// the setters, which quote it.
QString connectOptions(const ServerAddress &address, bool encrypted)
{
    // A local socket carries no TLS, so it gets no sslmode. "verify-full" refuses a server whose
    // certificate or host name does not check out; "prefer" falls back to a plain connection.
    QStringList options{QStringLiteral("connect_timeout=60")};
    if (!address.localSocket)
        options << (encrypted ? QStringLiteral("sslmode=verify-full") : QStringLiteral("sslmode=prefer"));
    return options.join(QLatin1Char(';'));
}

struct HookEntry {
    int id = 0;
    QString connection;
    RestoreHook hook;
};

// The hooks of every connection, by connection name.
struct HookRegistry {
    // Guards all the fields below; it is not recursive, so no hook may run while it is held.
    QMutex mutex;
    QList<HookEntry> entries;
    QSet<QString> unrestored;
    int lastId = 0;
};

HookRegistry &hookRegistry()
{
    static HookRegistry registry;
    return registry;
}

// Set while the hooks of a reconnection run on this thread.
thread_local bool t_restoring = false;

} // namespace

int addRestoreHook(const QSqlDatabase &db, RestoreHook hook)
{
    HookRegistry &r = hookRegistry();
    QMutexLocker lock(&r.mutex);
    // The hook is tied to the connection's name, not to this handle. Ids start at 1, so 0 can
    // stand for no hook.
    r.entries.append({++r.lastId, db.connectionName(), std::move(hook)});
    return r.lastId;
}

void removeRestoreHook(int id) noexcept
{
    HookRegistry &r = hookRegistry();
    QMutexLocker lock(&r.mutex);
    r.entries.removeIf([id](const HookEntry &e) { return e.id == id; });
}

void runRestoreHooks(const QSqlDatabase &db)
{
    // The hooks are copied under the lock and run after its release, because a hook that adds or
    // removes hooks would otherwise deadlock on the mutex. A hook removed by another thread in the
    // meantime can still run once more.
    QList<RestoreHook> hooks;
    {
        HookRegistry &r = hookRegistry();
        QMutexLocker lock(&r.mutex);
        for (const HookEntry &e : std::as_const(r.entries))
            if (e.connection == db.connectionName())
                hooks << e.hook;
    }
    // Only the outermost call clears the flag: there `outer` is true and the flag ends false,
    // while a nested call leaves it true for the run around it. The same holds when a hook throws,
    // which also skips the hooks after it.
    const bool outer = !t_restoring;
    t_restoring = true;
    try {
        for (const RestoreHook &hook : std::as_const(hooks))
            hook(db);
    } catch (...) {
        t_restoring = !outer;
        throw;
    }
    t_restoring = !outer;
}

bool isRestoring()
{
    return t_restoring;
}

void forgetRestoreHooks(const QString &connectionName) noexcept
{
    HookRegistry &r = hookRegistry();
    QMutexLocker lock(&r.mutex);
    r.entries.removeIf([&connectionName](const HookEntry &e) { return e.connection == connectionName; });
    r.unrestored.remove(connectionName);
}

void markUnrestored(const QString &connectionName, bool unrestored)
{
    HookRegistry &r = hookRegistry();
    QMutexLocker lock(&r.mutex);
    if (unrestored)
        r.unrestored.insert(connectionName);
    else
        r.unrestored.remove(connectionName);
}

bool isUnrestored(const QString &connectionName)
{
    HookRegistry &r = hookRegistry();
    QMutexLocker lock(&r.mutex);
    return r.unrestored.contains(connectionName);
}

DatabaseError::DatabaseError(QString message, QString sql, SourcePlace where)
    : Exception(std::move(message), where), m_sql(std::move(sql))
{}

NoRight::NoRight(QString sql, SourcePlace where)
    : DatabaseError(QStringLiteral("Nie masz uprawnień do tego modułu."), std::move(sql), where)
{}

NoRight::NoRight(QString message, QString sql, SourcePlace where)
    : DatabaseError(std::move(message), std::move(sql), where)
{}

// Being a NoRight, it is caught by handlers of that class; the reason is kept apart from the
// message shown to the user.
WriteRefused::WriteRefused(QString reason, QString sql, SourcePlace where)
    : NoRight(QStringLiteral("Nie masz uprawnień do tego zapisu."), std::move(sql), where), m_reason(std::move(reason))
{}

ConnectionLost::ConnectionLost(bool restored, QString reason, QString sql, SourcePlace where)
    : DatabaseError(restored ? QStringLiteral("Utracono połączenie z bazą danych. Połączenie zostało przywrócone; "
                                              "powtórz operację.")
                             : QStringLiteral("Utracono połączenie z bazą danych. Nie udało się go przywrócić."),
                    std::move(sql), where),
      m_restored(restored),
      m_reason(std::move(reason))
{}

ScopedConnection::ScopedConnection(const QString &namePrefix) : m_name(uniqueConnectionName(namePrefix))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

ScopedConnection::~ScopedConnection()
{
    {
        // The inner scope ends this handle before removeDatabase, which needs all handles of the
        // connection gone; that includes copies handed out by database(). The `false` keeps the
        // lookup from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    forgetRestoreHooks(m_name);
}

QSqlDatabase ScopedConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void openDatabase(QSqlDatabase &db, const ConnectionSettings &settings, const QString &database,
                  const QString &computerName)
{
    // Address, login and options take effect only when a connection opens, so an open one is
    // closed first.
    if (db.isOpen())
        db.close();
    const ServerAddress address =
        parseServerText(settings.server, computerName.isEmpty() ? defaultComputerName() : computerName);
    db.setDatabaseName(database);
    db.setHostName(address.host);
    // -1 leaves the choice of port to the driver.
    db.setPort(address.port > 0 ? address.port : -1);
    if (settings.winAuth) {
        // The desktop login goes without a password, so the server has to accept that user by
        // other means.
        db.setUserName(desktopUserLogin());
        db.setPassword(QString());
    } else {
        db.setUserName(settings.user);
        db.setPassword(settings.password);
    }
    db.setConnectOptions(connectOptions(address, settings.encrypted));
    // Money and quantities must not pass through double.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open())
        throw DatabaseError(errorText(db.lastError()));
    try {
        applySessionSettings(db);
    } catch (const DatabaseError &) {
        // A connection without its session settings would run under the server's defaults, such as
        // another isolation level, so it is not left open.
        db.close();
        throw;
    }
}

void applySessionSettings(const QSqlDatabase &db)
{
    // SET TRANSACTION outside a transaction does nothing: set the session defaults.
    // standard_conforming_strings keeps backslashes literal in the escaped string
    // literals that the helpers build.
    for (const char *statement : {"set default_transaction_isolation = 'repeatable read'", "set lock_timeout = '30s'",
                                  "set datestyle = 'ISO, YMD'", "set standard_conforming_strings = on",
                                  "set bytea_output = 'hex'", "set search_path = dbo",
                                  // The server stops the work of a client that is gone.
                                  "set client_connection_check_interval = '10s'",
                                  // The row policies make the registers' plans look costly:
                                  // compiling them would take longer than running them.
                                  "set jit = off"}) {
        // The first statement that fails ends the loop; the settings made before it stay in force
        // on the session.
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(statement)))
            throw DatabaseError(errorText(q.lastError()), QString::fromLatin1(statement));
    }
    // A zone the server does not know (a POSIX TZ text) leaves the server's.
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    QSqlQuery q(db);
    // SET takes no bound parameters, so the zone goes through set_config; its `false` makes the
    // setting last for the session, not just the transaction. A failure here is only logged.
    q.prepare(QStringLiteral("select set_config('TimeZone', ?, false)"));
    q.addBindValue(zone);
    if (!zone.isEmpty() && !q.exec())
        qWarning("The server does not know the time zone %s: %s", qPrintable(zone),
                 qPrintable(errorText(q.lastError())));
}

bool databaseExists(const QSqlDatabase &db, const QString &name)
{
    // The name is compared exactly, including case.
    QSqlQuery q =
        execute(db, QStringLiteral("select count(*) from pg_database where datname = ?"), {name}, Access::Read);
    return q.next() && q.value(0).toInt() > 0;
}

int readSchemaVersion(const QSqlDatabase &db)
{
    // An empty table gives 0.
    QSqlQuery q = execute(db, QStringLiteral("select db_version from dbo.wersja limit 1"), {}, Access::Read);
    return q.next() ? q.value(0).toInt() : 0;
}

int requiredSchemaVersion()
{
    // The patch number of the program's version doubles as the schema version, so raising it also
    // raises the version asked of the database.
    return ARVENA_VERSION_PATCH;
}

bool isSafeIdentifier(const QString &name)
{
    // \z is used because $ would also accept a line break at the end. 63 is PostgreSQL's usual
    // limit for a name in bytes, and these characters take one byte each. A name such as 1abc
    // passes, though SQL accepts it only in quotes.
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z0-9_]{1,63}\\z"));
    return re.match(name).hasMatch();
}

QString quoteIdentifier(const QString &name)
{
    // Doubling keeps a quote inside the name: a"b becomes "a""b". A quoted name also keeps its
    // case, where PostgreSQL would fold an unquoted one to lower case.
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString errorText(const QSqlError &e)
{
    // The database's own text comes first; the driver's text serves when there is none, and the
    // result is empty if both are.
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    return text;
}

} // namespace arvena::db
