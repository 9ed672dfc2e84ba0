/*
 * Checks that schema::applySchema waits for an advisory lock held by another session, even when
 * its own session has a short lock_timeout. The main thread takes lock 7341008 and starts the
 * upgrade in a second thread, then watches pg_locks until that thread is queued. It holds the lock
 * well past the timeout before releasing it, joins the thread and reads the results it left
 * behind.
 */
#include "db/apply/schema.h"
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>

#include <thread>

using namespace arvena;

namespace {

QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

} // namespace

class TestDbApply : public QObject {
    Q_OBJECT

private slots:
    // A second upgrade waits for the first however long it takes: a wait cut
    // short by the session's lock_timeout would let the two run together.
    void upgradesWaitForEachOtherPastTheLockTimeout()
    {
        test::TestDatabase t;
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        const QSqlDatabase first = t.adminDatabase();
        QVERIFY(QSqlQuery(first).exec("select pg_advisory_lock(7341008)"));

        QString error;
        bool applied = false;
        QString timeoutAfter;
        std::thread second([&] {
            // A Qt SQL connection may be used only in the thread that created it, so the upgrade
            // opens its own here.
            db::ScopedConnection conn(QStringLiteral("arvena-test-second-upgrade"));
            QSqlDatabase d = conn.database();
            if (!test::openDatabase(d, test::testServerSettings(), t.name(), error))
                return;
            QSqlQuery(d).exec("set lock_timeout = '200ms'");
            applied = schema::applySchema(d, schema::SchemaSource::fromFolder(test::sourceDbFolder()), error);
            // Read after the upgrade to show that the session gets its own timeout back.
            timeoutAfter = scalar(d, "show lock_timeout").toString();
        });
        QElapsedTimer waiting;
        waiting.start();
        // PostgreSQL lists a lock taken with a single bigint key under objsubid 1, with the key's
        // low 32 bits in objid.
        const QString waiter = QStringLiteral(
            "select count(*) from pg_locks where locktype = 'advisory' and objid = 7341008 and objsubid = 1 "
            "and not granted and database = (select oid from pg_database where datname = current_database())");
        while (scalar(first, waiter).toInt() == 0 && waiting.elapsed() < 10000)
            QTest::qSleep(20);
        // Five times the 200 ms timeout, so a wait still subject to it would have failed by now.
        QTest::qSleep(1000);
        QVERIFY(QSqlQuery(first).exec("select pg_advisory_unlock(7341008)"));
        second.join();
        QVERIFY2(applied, qPrintable(error));
        QCOMPARE(timeoutAfter, QStringLiteral("200ms"));
    }
};

QTEST_GUILESS_MAIN(TestDbApply)
#include "tst_dbapply.moc"
