#include "platform/db/connection.h"

#include "buildconfig.h"

#include <QAtomicInteger>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QSysInfo>

#ifdef ARVENA_HAVE_LIBPQ
#include <libpq-fe.h>
#endif

namespace arvena::db {

namespace {

QString uniqueConnectionName(const QString &prefix)
{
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
    QStringList options{QStringLiteral("connect_timeout=60")};
    if (!address.localSocket)
        options << (encrypted ? QStringLiteral("sslmode=verify-full") : QStringLiteral("sslmode=prefer"));
    return options.join(QLatin1Char(';'));
}

bool runAll(QSqlDatabase &db, const QStringList &statements, QString &errorDesc)
{
    QSqlQuery q(db);
    for (const QString &s : statements) {
        if (!q.exec(s)) {
            errorDesc = errorText(q.lastError());
            return false;
        }
    }
    return true;
}

} // namespace

ScopedConnection::ScopedConnection(const QString &namePrefix) : m_name(uniqueConnectionName(namePrefix))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

ScopedConnection::~ScopedConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase ScopedConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool connectToDatabase(QSqlDatabase &db, const ConnectionSettings &settings, const QString &database,
                       QString &errorDesc, const QString &computerName)
{
    errorDesc.clear();
    if (db.isOpen())
        db.close();
    const auto address =
        parseServerText(settings.server, computerName.isEmpty() ? defaultComputerName() : computerName, &errorDesc);
    if (!address)
        return false;
    db.setDatabaseName(database);
    db.setHostName(address->host);
    db.setPort(address->port > 0 ? address->port : -1);
    if (settings.winAuth) {
        db.setUserName(desktopUserLogin());
        db.setPassword(QString());
    } else {
        db.setUserName(settings.user);
        db.setPassword(settings.password);
    }
    db.setConnectOptions(connectOptions(*address, settings.encrypted));
    // Money and quantities must not pass through double.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open()) {
        errorDesc = errorText(db.lastError());
        return false;
    }
    if (!applySessionSettings(db, errorDesc)) {
        db.close();
        return false;
    }
    return true;
}

bool applySessionSettings(QSqlDatabase &db, QString &errorDesc)
{
    // SET TRANSACTION outside a transaction does nothing: set the session defaults.
    // standard_conforming_strings keeps backslashes literal in the escaped string
    // literals that the helpers build.
    return runAll(db,
                  {QStringLiteral("set default_transaction_isolation = 'repeatable read'"),
                   QStringLiteral("set lock_timeout = '30s'"), QStringLiteral("set datestyle = 'ISO, YMD'"),
                   QStringLiteral("set standard_conforming_strings = on"), QStringLiteral("set search_path = dbo")},
                  errorDesc);
}

std::optional<bool> databaseExists(const QSqlDatabase &db, const QString &name, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(*) from pg_database where datname = ?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = errorText(q.lastError());
        return std::nullopt;
    }
    return q.value(0).toInt() > 0;
}

std::optional<int> readSchemaVersion(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select db_version from dbo.wersja limit 1"))) {
        if (error)
            *error = errorText(q.lastError());
        return std::nullopt;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

int requiredSchemaVersion()
{
    return ARVENA_VERSION_PATCH;
}

bool isSafeIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,63}$"));
    return re.match(name).hasMatch();
}

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

bool isInTransaction(const QSqlDatabase &db)
{
#ifdef ARVENA_HAVE_LIBPQ
    if (!db.isOpen())
        return false;
    const QVariant h = db.driver()->handle();
    // The driver registers the handle under the struct's name.
    if (h.isValid() && (qstrcmp(h.typeName(), "pg_conn*") == 0 || qstrcmp(h.typeName(), "PGconn*") == 0)) {
        PGconn *conn = *static_cast<PGconn *const *>(h.constData());
        return conn && PQtransactionStatus(conn) == PQTRANS_INTRANS;
    }
#else
    Q_UNUSED(db);
#endif
    return false;
}

QString errorText(const QSqlError &e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    return text;
}

} // namespace arvena::db
