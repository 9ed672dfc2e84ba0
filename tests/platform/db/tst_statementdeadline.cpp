/*
 * Runs sleeping statements under a time limit and judges each from three sides: whether execute
 * threw, whether the watch reports that it fired, and how long the row took. Every data row gets
 * its own TestDatabase, since init and cleanup surround each row. A last query on the same
 * connection shows that it can still be used.
 */
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/statementdeadline.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace arvena;

// A statement still running when the deadline passes is cancelled; one that
// ends in time, or a watch without a limit, is left alone; the connection
// serves the next statement either way.
class TestStatementDeadline : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    }
    void cleanup() { m_db.reset(); }

    void statementUnderDeadline_data()
    {
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("slow statement") << 300 << "select pg_sleep(20)" << true;
        QTest::newRow("in time") << 5000 << "select pg_sleep(0.1)" << false;
        QTest::newRow("no limit") << 0 << "select pg_sleep(0.5)" << false;
    }
    void statementUnderDeadline()
    {
        QFETCH(int, limitMs);
        QFETCH(QString, sql);
        QFETCH(bool, cancelled);
        const QSqlDatabase d = m_db->database();
        QElapsedTimer clock;
        clock.start();
        bool failed = false;
        bool fired = false;
        {
            const db::StatementDeadline deadline(d, limitMs);
            try {
                db::execute(d, sql, {}, db::Access::Read);
            } catch (const db::DatabaseError &) {
                failed = true;
            }
            // Read before the block ends, while the watch still exists; its destruction then comes
            // before the follow-up query runs.
            fired = deadline.fired();
        }
        QCOMPARE(failed, cancelled);
        QCOMPARE(fired, cancelled);
        // The slow row would sleep for 20 s, so staying under 5000 ms shows that the 300 ms limit
        // cut it short.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QSqlQuery q = db::execute(d, QStringLiteral("select 7"), {}, db::Access::Read);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 7);
    }

private:
    std::unique_ptr<test::TestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestStatementDeadline)
#include "tst_statementdeadline.moc"
