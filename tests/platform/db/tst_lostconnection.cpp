/*
 * Cuts database connections on purpose and checks what db::execute does next. A connection lost
 * between statements is replaced silently, a read cut off midway is run again, and a cut write or
 * transaction ends in ConnectionLost with nothing saved. Tests cut an idle connection with
 * test::terminateBackend and a busy one with MidStatementTerminator, which watches from its own
 * thread for the statement to enter pg_sleep. Backend process ids taken before and after the cut
 * show whether the connection is a new one.
 */
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using namespace arvena;

namespace {

// PostgreSQL serves each session from a process of its own, so a changed id means a new
// connection. 0 stands for no answer.
int backendPid(const QSqlDatabase &d)
{
    QSqlQuery q = db::execute(d, QStringLiteral("select pg_backend_pid()"));
    return q.next() ? q.value(0).toInt() : 0;
}

// The session settings as the server reports them.
QString sessionSettings(const QSqlDatabase &d)
{
    // Takes just the settings made within the session, leaving out server defaults. The fixed
    // order lets strings from two sessions be compared directly.
    QSqlQuery q = db::execute(d, QStringLiteral("select string_agg(name || '=' || setting, ';' order by name) "
                                                "from pg_settings where source = 'session'"));
    return q.next() ? q.value(0).toString() : QString();
}

// Terminates the backend `pid` from a connection of its own as soon as that
// backend is inside pg_sleep, i.e. in the middle of a statement.
class MidStatementTerminator {
public:
    // The lambda copies settings and pid, because the thread may still be running after the
    // caller's arguments are gone. Construct the object before the statement to be cut: the thread
    // starts looking at once, while the caller goes on to block in its statement.
    MidStatementTerminator(const db::ConnectionSettings &settings, int pid)
        : m_thread([this, settings, pid] { run(settings, pid); })
    {}
    ~MidStatementTerminator() { finish(); }
    // Waits for the thread, so call it after the statement has returned. Called earlier, it would
    // block until the attempts run out, as nothing would be sleeping yet.
    bool terminated()
    {
        finish();
        return m_terminated;
    }

private:
    void finish()
    {
        // After the first join the thread is no longer joinable, so the destructor can follow
        // terminated() without joining twice, which would throw.
        if (m_thread.joinable())
            m_thread.join();
    }
    void run(const db::ConnectionSettings &settings, int pid)
    {
        // A separate connection, since the one under test is busy in another thread and is about
        // to be cut.
        db::ScopedConnection conn(QStringLiteral("terminator"));
        QSqlDatabase d = conn.database();
        QString error;
        if (!test::openDatabase(d, settings, settings.database, error))
            return;
        // Until the backend sleeps the query has no row, q.next() is false and the loop tries
        // again: 500 attempts 10 ms apart, so at least 5 seconds. pg_terminate_backend waits up to
        // 10000 ms for the process to end and gives true once it has gone.
        for (int attempt = 0; attempt < 500 && !m_terminated; ++attempt) {
            QSqlQuery q = db::execute(d,
                                      QStringLiteral("select pg_terminate_backend(pid, 10000) from pg_stat_activity "
                                                     "where pid = ? and wait_event = 'PgSleep'"),
                                      {pid});
            m_terminated = q.next() && q.value(0).toBool();
            QThread::msleep(10);
        }
    }

    std::atomic<bool> m_terminated{false};
    // Must stay declared after m_terminated: members are initialised in order of declaration, and
    // the new thread reads the flag straight away.
    std::thread m_thread;
};

} // namespace

class TestLostConnection : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabase> m_db;

    QSqlDatabase client() const { return m_db->database(); }
    int rows()
    {
        QSqlQuery q = db::execute(client(), QStringLiteral("select count(*) from lost_rows"));
        // -1 keeps a missing answer apart from an empty table.
        return q.next() ? q.value(0).toInt() : -1;
    }
    void allowConnections(bool allow)
    {
        QString error;
        // This goes through execOnServer because the client's own connection may be down. A
        // database name cannot be a bound value, hence quoteIdentifier. The setting turns away new
        // connections but leaves open ones alone, so the test also has to terminate the backend.
        QVERIFY2(test::execOnServer(QStringLiteral("alter database %1 allow_connections %2")
                                        .arg(db::quoteIdentifier(m_db->name()), allow ? "true" : "false"),
                                    &error),
                 qPrintable(error));
    }

private slots:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        QString error;
        QVERIFY2(m_db->execAsOwner(QStringLiteral("create table lost_rows (n integer)"), &error), qPrintable(error));
    }
    void cleanup() { m_db.reset(); }

    // The server went away while the client waited for the user: the next
    // statement, a read or a write, finds a new connection in the same state.
    void lossWhileIdleGoesUnnoticed_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<db::Access>("access");
        QTest::addColumn<int>("expected");
        QTest::newRow("read") << "select count(*) from lost_rows" << db::Access::Read << 0;
        QTest::newRow("write") << "insert into lost_rows values (1) returning n" << db::Access::Write << 1;
    }
    void lossWhileIdleGoesUnnoticed()
    {
        QFETCH(QString, sql);
        QFETCH(db::Access, access);
        QFETCH(int, expected);
        // Settings and process id have to be read before the cut, while the old session still
        // exists.
        const QString settings = sessionSettings(client());
        const int pid = backendPid(client());
        QVERIFY(test::terminateBackend(client()));
        QSqlQuery q = db::execute(client(), sql, {}, access);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), expected);
        QVERIFY(backendPid(client()) != pid);
        QCOMPARE(sessionSettings(client()), settings);
        // expected serves as both the value returned and the number of rows left. The write
        // returns n = 1 and leaves 1 row; had it run twice there would be 2.
        QCOMPARE(rows(), expected);
    }

    void readCutOffIsRunAgain_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::newRow("plain") << "select 42 from pg_sleep(1)" << QVariantList();
        // Shows that the bound values are sent again with the repeated statement.
        QTest::newRow("bound") << "select ?::int from pg_sleep(1)" << QVariantList{42};
    }
    void readCutOffIsRunAgain()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        const int pid = backendPid(client());
        // Looks for the old process id only, so the repeated read, served by a new backend, is
        // left to finish. The one-second sleep gives the 10 ms polling time to find it.
        MidStatementTerminator terminator(m_db->settings(), pid);
        QSqlQuery q = db::execute(client(), sql, values, db::Access::Read);
        // Without this check the test could pass although nothing had been cut.
        QVERIFY(terminator.terminated());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
        QVERIFY(backendPid(client()) != pid);
    }

    // A write cut off, or any statement of a transaction whose connection went
    // away: nothing is saved, the caller learns it, and the connection is back.
    void cutOffFailsAsAWhole_data()
    {
        QTest::addColumn<bool>("transaction");
        QTest::addColumn<bool>("midStatement");
        // The fourth combination, no transaction and an idle cut, is not a failure and is covered
        // by lossWhileIdleGoesUnnoticed.
        QTest::newRow("write") << false << true;
        QTest::newRow("transaction, mid-statement") << true << true;
        QTest::newRow("transaction, while idle") << true << false;
    }
    void cutOffFailsAsAWhole()
    {
        QFETCH(bool, transaction);
        QFETCH(bool, midStatement);
        QSqlDatabase d = client();
        if (transaction) {
            QVERIFY(d.transaction());
            // This insert succeeds before the cut, so a count of 0 at the end shows that the
            // transaction's earlier work is gone too.
            db::execute(d, QStringLiteral("insert into lost_rows values (1)"));
        }
        std::unique_ptr<MidStatementTerminator> terminator;
        if (midStatement)
            terminator = std::make_unique<MidStatementTerminator>(m_db->settings(), backendPid(d));
        else
            QVERIFY(test::terminateBackend(d));
        // Starts as the opposite of what is expected, so the test also fails when no exception
        // comes.
        bool restored = false;
        QString message;
        try {
            db::execute(d,
                        QStringLiteral("insert into lost_rows select 2 from pg_sleep(%1)").arg(midStatement ? 1 : 0));
        } catch (const db::ConnectionLost &e) {
            restored = e.restored();
            message = e.message();
        }
        if (terminator)
            QVERIFY(terminator->terminated());
        QCOMPARE(message, QStringLiteral("Utracono połączenie z bazą danych. Połączenie zostało przywrócone; "
                                         "powtórz operację."));
        QVERIFY(restored);
        QVERIFY(!db::isInTransaction(d));
        QCOMPARE(rows(), 0);
        // Sent outside a transaction, this row is saved at once: the restored connection is usable
        // and carries nothing over from the old transaction.
        db::execute(d, QStringLiteral("insert into lost_rows values (3)"));
        QCOMPARE(rows(), 1);
    }

    // While the server stays away every statement says so at once; once it
    // is back the next statement works.
    void serverAwayFailsFastUntilItIsBack()
    {
        QVERIFY(test::terminateBackend(client()));
        allowConnections(false);
        QElapsedTimer t;
        t.start();
        for (db::Access access : {db::Access::Read, db::Access::Write}) {
            QString message;
            // Starts as true, so that a missing exception fails the check for false below.
            bool restored = true;
            try {
                db::execute(client(), QStringLiteral("select count(*) from lost_rows"), {}, access);
            } catch (const db::ConnectionLost &e) {
                restored = e.restored();
                message = e.message();
                QVERIFY2(e.reason().contains("not currently accepting connections"), qPrintable(e.reason()));
            }
            QCOMPARE(message, QStringLiteral("Utracono połączenie z bazą danych. Nie udało się go przywrócić."));
            QVERIFY(!restored);
        }
        // The limit covers both attempts together, so neither may sit through a long connection
        // timeout.
        QVERIFY(t.elapsed() < 5000);
        allowConnections(true);
        QCOMPARE(rows(), 0);
    }

    void notOpenIsNotALoss_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("closed by its owner") << true;
        QTest::newRow("never opened") << false;
    }
    void notOpenIsNotALoss()
    {
        QFETCH(bool, opened);
        // A QSqlDatabase copy shares its connection with the original, so close() below also
        // closes the one held by m_db. The default-constructed handle has no connection at all.
        QSqlDatabase d = opened ? client() : QSqlDatabase();
        d.close();
        try {
            db::execute(d, QStringLiteral("select 1"));
            QFAIL("no error");
        } catch (const db::ConnectionLost &) {
            // ConnectionLost is named ahead of DatabaseError so that it fails the test and cannot
            // be taken for the plain error expected here.
            QFAIL("a connection that is not open was not lost");
        } catch (const db::DatabaseError &e) {
            QVERIFY(!e.message().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestLostConnection)
#include "tst_lostconnection.moc"
