// execute(): the one statement runner of the layer, and what it does when the
// connection under it is lost.
#include "platform/db/connection.h"
#include "platform/db/guardedrun.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>

#include <libpq-fe.h>
#include <poll.h>

#include <functional>

namespace arvena::db {

namespace {

using Binder = std::function<void(QSqlQuery &)>;

constexpr int ReconnectTimeoutSeconds = 5;

bool isBroken(const QSqlDatabase &db)
{
    const PGconn *conn = pgConnection(db);
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

// A server that closed an idle connection (restart, terminated backend) has
// sent its farewell and the end of the stream; libpq notices only when it
// reads them. Reading what is waiting, without blocking, shows the loss before
// a statement is sent, when it is still certain that the statement never ran.
void readWhatTheServerSent(PGconn *conn)
{
    pollfd fd{PQsocket(conn), POLLIN, 0};
    for (int reads = 0; reads < 4 && PQstatus(conn) == CONNECTION_OK; ++reads) {
        if (fd.fd < 0 || poll(&fd, 1, 0) <= 0)
            return;
        PQconsumeInput(conn);
    }
}

enum class Link {
    Ready,        // open and alive
    NotOpen,      // never opened, or closed by its owner
    LostIdle,     // lost outside a transaction (or reopening failed before): reopen and go on
    LostUnsafely, // lost inside a transaction, or it is not known whether one was open
};

struct Probe {
    Link link = Link::Ready;
    bool inTransaction = false;
};

Probe probe(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return {db.isOpenError() || isUnrestored(db.connectionName()) ? Link::LostIdle : Link::NotOpen, false};
    PGconn *conn = pgConnection(db);
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return {Link::LostUnsafely, false};
    // Asked before reading: a lost connection no longer knows.
    const bool inTransaction = PQtransactionStatus(conn) != PQTRANS_IDLE;
    readWhatTheServerSent(conn);
    if (PQstatus(conn) == CONNECTION_BAD)
        return {inTransaction ? Link::LostUnsafely : Link::LostIdle, inTransaction};
    return {Link::Ready, inTransaction};
}

// Opens the connection again with the settings it was opened with; the
// reason when that fails.
// The connect options with a short connect timeout: a server that stays away
// must not hold every action for the first connection's full minute.
QString withShortTimeout(const QString &options)
{
    QStringList kept{QStringLiteral("connect_timeout=%1").arg(ReconnectTimeoutSeconds)};
    for (const QString &option : options.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!option.trimmed().startsWith(QLatin1String("connect_timeout")))
            kept << option;
    return kept.join(QLatin1Char(';'));
}

QString reopen(const QSqlDatabase &lost)
{
    QSqlDatabase db = lost;
    if (isRestoring()) {
        db.close();
        return QStringLiteral("Połączenie zostało zerwane w czasie jego przywracania.");
    }
    db.close();
    const QString options = db.connectOptions();
    db.setConnectOptions(withShortTimeout(options));
    const bool opened = db.open();
    db.setConnectOptions(options);
    if (!opened)
        return errorText(db.lastError());
    try {
        applySessionSettings(db);
        runRestoreHooks(db);
    } catch (const std::exception &e) {
        // Closed but still to be reopened: the next statement tries again.
        db.close();
        markUnrestored(db.connectionName(), true);
        return QString::fromUtf8(e.what());
    }
    markUnrestored(db.connectionName(), false);
    return QString();
}

[[noreturn]] void lost(const QSqlDatabase &db, const QString &cause, const QString &sql)
{
    const QString failure = reopen(db);
    throw ConnectionLost(failure.isEmpty(), failure.isEmpty() ? cause : failure, sql);
}

// Reopens a connection lost while nothing depended on it; throws when the
// server is still away.
void restore(const QSqlDatabase &db, const QString &sql)
{
    const QString failure = reopen(db);
    if (!failure.isEmpty())
        throw ConnectionLost(false, failure, sql);
}

bool tryRun(QSqlQuery &q, const QString &sql, const Binder &bind)
{
    if (!bind)
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    bind(q);
    return q.exec();
}

} // namespace

PGconn *pgConnection(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver registers the handle under the struct's name.
    if (h.isValid() && (qstrcmp(h.typeName(), "pg_conn*") == 0 || qstrcmp(h.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn *const *>(h.constData());
    return nullptr;
}

void runGuarded(const QSqlDatabase &db, const QString &sql, Access access, const Attempt &tryOnce)
{
    const Probe before = probe(db);
    switch (before.link) {
    case Link::NotOpen:
        throw DatabaseError(QStringLiteral("Brak połączenia z bazą danych."), sql);
    case Link::LostUnsafely:
        lost(db, QStringLiteral("Połączenie zostało zerwane w czasie transakcji."), sql);
    case Link::LostIdle:
        restore(db, sql);
        break;
    case Link::Ready:
        break;
    }
    for (int round = 0;; ++round) {
        Failure failure;
        if (tryOnce(failure))
            return;
        if (!isBroken(db)) {
            if (failure.sqlState == QLatin1String(NoRightState))
                throw NoRight(sql);
            if (failure.sqlState == QLatin1String(InsufficientPrivilegeState))
                throw WriteRefused(failure.cause, sql);
            throw DatabaseError(failure.cause, sql);
        }
        // Cut off mid-way: the server rolled back what it had not committed.
        if (before.inTransaction || access == Access::Write || round > 0)
            lost(db, failure.cause, sql);
        restore(db, sql);
    }
}

namespace {

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const Binder &bind, Access access)
{
    QSqlQuery q;
    runGuarded(db, sql, access, [&](Failure &failure) {
        q = QSqlQuery(db);
        if (tryRun(q, sql, bind))
            return true;
        failure.cause = errorText(q.lastError());
        failure.sqlState = q.lastError().nativeErrorCode();
        return false;
    });
    return q;
}

} // namespace

QSqlQuery execute(const QSqlDatabase &db, const QString &sql, const QVariantList &values, Access access)
{
    Binder bind;
    if (!values.isEmpty())
        bind = [&values](QSqlQuery &q) {
            for (const QVariant &v : values)
                q.addBindValue(v);
        };
    return run(db, sql, bind, access);
}

QSqlQuery execute(const QSqlDatabase &db, const QString &sql, NamedValues values, Access access)
{
    Binder bind;
    if (values.size() > 0)
        bind = [&values](QSqlQuery &q) {
            for (const auto &[name, value] : values)
                q.bindValue(name, value);
        };
    return run(db, sql, bind, access);
}

bool isInTransaction(const QSqlDatabase &db)
{
    const PGconn *conn = pgConnection(db);
    return conn && PQtransactionStatus(conn) == PQTRANS_INTRANS;
}

} // namespace arvena::db
