#pragma once
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <functional>
#include <thread>

namespace arvena::test {

// Runs `work` on a thread with a connection of its own to the test database,
// as another client would.
inline std::thread asOtherClient(const TestDatabase &database, std::function<void(QSqlDatabase)> work)
{
    return std::thread([work = std::move(work), settings = database.settings(), name = database.name()] {
        db::ScopedConnection connection(QStringLiteral("otherclient"));
        QSqlDatabase db = connection.database();
        db::openDatabase(db, settings, name);
        work(db);
    });
}

// Sessions of this database waiting for a lock.
inline int waitingSessions(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // The activity view is read once per transaction unless told otherwise.
    q.exec(QStringLiteral("select pg_stat_clear_snapshot()"));
    q.exec(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() and "
                          "wait_event_type = 'Lock'"));
    return q.next() ? q.value(0).toInt() : -1;
}

// Waits up to thirty seconds (a loaded machine connects slowly) until `count` sessions wait for a lock; the number
// waiting at the end.
inline int waitForWaitingSessions(const QSqlDatabase &db, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (waitingSessions(db) < count && timer.elapsed() < 30000)
        QThread::msleep(20);
    return waitingSessions(db);
}

} // namespace arvena::test
