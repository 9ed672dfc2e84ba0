/*
 * Carries out the monitor's database work through functions on the server that act for the user
 * bound to the session. The order is WatchedIdentity for the token, then open, which connects and
 * binds, and only then the queries, since they use the open connection and mostly pass no user.
 * Calls that only read are marked with db::Access::Read; binding, events, snoozing and completing
 * are not.
 */
#include "monitor/core/monitordatabase.h"

#include <QSqlQuery>

namespace arvena::monitor {

namespace {

QDateTime timestamp(const QSqlQuery &q, int column)
{
    // A null column becomes an invalid QDateTime, which stands for no date.
    return q.value(column).isNull() ? QDateTime() : q.value(column).toDateTime();
}

} // namespace

MonitorIdentity WatchedIdentity(const QString &identityFolder)
{
    MonitorIdentity identity = readMonitorIdentity(identityFolder);
    // Both parts are required: the token binds the session and the number names the user.
    if (identity.lastUser == 0 || identity.token.isEmpty())
        throw db::DatabaseError(QStringLiteral("Nikt nie zalogował się w programie na tym komputerze."));
    return identity;
}

int OpenMonitorConnection(QSqlDatabase &db, const DatabaseConfig &config, const QString &token,
                          const QString &computerNameUpper)
{
    db::openDatabase(db, config.settings, config.settings.database, computerNameUpper);
    QSqlQuery q = db::execute(db, QStringLiteral("select dbo.app_bind(?)"), {token});
    // No row or a null answer gives 0 as the user.
    return q.next() ? q.value(0).toInt() : 0;
}

PgMonitorDatabase::PgMonitorDatabase(QString computerNameUpper) : m_computerName(std::move(computerNameUpper)) {}

PgMonitorDatabase::~PgMonitorDatabase()
{
    close();
}

int PgMonitorDatabase::open(const DatabaseConfig &config, const QString &token)
{
    // The old connection and its hook go first, because the new connection uses the same name. If
    // a later step throws, the object simply stays closed.
    close();
    auto connection = std::make_unique<db::ScopedConnection>(QStringLiteral("monitor"));
    // Declared after the owner, so that on an exception this handle is destroyed before the
    // connection it refers to.
    QSqlDatabase conn = connection->database();
    const int user = OpenMonitorConnection(conn, config, token, m_computerName);
    // A reconnection after a network drop binds the new session again.
    m_restoreHook = db::addRestoreHook(conn, [token](const QSqlDatabase &restored) {
        // The lambda keeps its own copy of the token, as it may run long after open has returned.
        db::execute(restored, QStringLiteral("select dbo.app_bind(?)"), {token});
    });
    // Stored only after opening and binding have succeeded, so isOpen never reports a
    // half-prepared connection.
    m_connection = std::move(connection);
    return user;
}

void PgMonitorDatabase::close()
{
    // The value -1 means that no hook is registered, which lets open and the destructor call this
    // at any time, even twice.
    if (m_restoreHook >= 0)
        db::removeRestoreHook(m_restoreHook);
    m_restoreHook = -1;
    m_connection.reset();
}

bool PgMonitorDatabase::isOpen() const
{
    return m_connection && m_connection->database().isOpen();
}

QSqlDatabase PgMonitorDatabase::database() const
{
    return m_connection ? m_connection->database() : QSqlDatabase();
}

QString PgMonitorDatabase::login(int user)
{
    QSqlQuery q = db::execute(database(), QStringLiteral("select dbo.unquottext(login) from dbo.uzytkownicy where id = ?"),
                              {user}, db::Access::Read);
    return q.next() ? q.value(0).toString() : QString();
}

void PgMonitorDatabase::recordEvent(QChar kind, const QString &computerNameUpper)
{
    db::execute(database(), QStringLiteral("select dbo.monitor_event(?, ?)"), {QString(kind), computerNameUpper});
}

CheckCounts PgMonitorDatabase::check()
{
    QSqlQuery q = db::execute(database(), QStringLiteral("select liczba_postepowan, liczba_zadan from dbo.monitor_check()"),
                              {}, db::Access::Read);
    // No row counts as nothing waiting, that is 0 and 0.
    if (!q.next())
        return {};
    return {q.value(0).toInt(), q.value(1).toInt()};
}

QList<ProceedingRow> PgMonitorDatabase::proceedings()
{
    QSqlQuery q = db::execute(database(),
                              QStringLiteral("select id, data_etapu, nazwa, opis, procent_postepu, nastepne_przypomnienie, "
                                             "etap_status, etap_nazwa, ikona from dbo.monitor_proceedings()"),
                              {}, db::Access::Read);
    QList<ProceedingRow> rows;
    // Values are taken by position, so the select list and the fields of ProceedingRow must keep
    // the same order. Column 4 stays a QVariant to tell a progress never set from 0.
    while (q.next())
        rows.append({q.value(0).toInt(), timestamp(q, 1), q.value(2).toString(), q.value(3).toString(), q.value(4),
                     timestamp(q, 5), q.value(6).toString(), q.value(7).toString(), q.value(8).toString()});
    return rows;
}

QList<TaskRow> PgMonitorDatabase::tasks()
{
    QSqlQuery q = db::execute(database(),
                              QStringLiteral("select id, data_sygnalizacji, termin_wykonania, opis, dodane_przez, "
                                             "nastepne_przypomnienie from dbo.monitor_tasks()"),
                              {}, db::Access::Read);
    QList<TaskRow> rows;
    // The order of the select list matters here as well, and it differs from the one for
    // proceedings.
    while (q.next())
        rows.append({q.value(0).toInt(), timestamp(q, 1), timestamp(q, 2), q.value(3).toString(), q.value(4).toString(),
                     timestamp(q, 5)});
    return rows;
}

void PgMonitorDatabase::snooze(double days)
{
    // Fractions work: 0.5 means twelve hours. The server adds them to its own time, so this
    // computer's clock plays no part.
    db::execute(database(), QStringLiteral("select dbo.monitor_snooze(localtimestamp + ? * interval '1 day')"), {days});
}

bool PgMonitorDatabase::completeTask(int id)
{
    QSqlQuery q = db::execute(database(), QStringLiteral("select dbo.monitor_complete_task(?)"), {id});
    // No row and a null answer both count as not completed.
    return q.next() && q.value(0).toBool();
}

} // namespace arvena::monitor
