/*
 * Tests opening and describing database connections, then applying the schema from numbered SQL
 * scripts. TestConnection gets a fresh prepared database from init for each test and data row, and
 * checks session settings, value conversion and how connection options are passed on.
 * TestSchemaApply has no init: its tests build their own database, mostly an empty one, and work
 * through adminDatabase(). main sets the time zone that the time tests depend on before it runs
 * both classes, so the zone has to be in place before the first connection is opened.
 */
#include "db/apply/schema.h"
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

using namespace arvena;

namespace {

// A failed statement and an empty result both give an invalid QVariant, which converts to 0, false
// or an empty string. The error text is lost, so a failure shows up as a wrong value in the
// caller's comparison.
QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

// QVERIFY returns from this helper only: a failure is recorded, but the calling test goes on. The
// file is flushed and closed when f goes out of scope, so its text is on disk before the caller
// reads the folder.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class TestConnection : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabase> m_db;

    // Opens a second connection with `settings` to `database`.
    bool connectWith(const db::ConnectionSettings &settings, const QString &database, QString &error)
    {
        // The connection lasts for this call alone; callers learn just whether it opened and why
        // not. The handle d is declared after conn and so is gone before conn is destroyed.
        db::ScopedConnection conn;
        QSqlDatabase d = conn.database();
        return test::openDatabase(d, settings, database, error);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    }
    void cleanup() { m_db.reset(); }

    void sessionSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::newRow("isolation") << "default_transaction_isolation"
                                   << "repeatable read";
        QTest::newRow("lock timeout") << "lock_timeout"
                                      << "30s";
        QTest::newRow("date style") << "DateStyle"
                                    << "ISO, YMD";
        QTest::newRow("search path") << "search_path"
                                     << "dbo";
        QTest::newRow("literal backslashes") << "standard_conforming_strings"
                                             << "on";
        // This value comes from the TZ variable set in main, not from the server's own
        // configuration.
        QTest::newRow("workstation's time zone") << "TimeZone"
                                                 << "Europe/Warsaw";
        QTest::newRow("hex bytea") << "bytea_output"
                                   << "hex";
    }
    void sessionSettings()
    {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        // "show" gives the display form of a setting, hence "30s" and not a number of
        // milliseconds.
        QCOMPARE(scalar(m_db->database(), "show " + setting).toString(), value);
    }

    // A `timestamp` holds the wall clock: what is written comes back, whether
    // as SQL text or as a bound QDateTime (which the driver sends as UTC).
    void timestampKeepsItsWallClock_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::newRow("summer time") << QDateTime(QDate(2024, 7, 1), QTime(8, 30));
        QTest::newRow("winter time") << QDateTime(QDate(2024, 1, 15), QTime(23, 45, 10));
        // At 01:05 Warsaw is two hours ahead of UTC, so the bound value travels as 23:05 of the
        // day before. Unless the server converts it back in the same zone, the date changes as
        // well as the hour.
        QTest::newRow("last day of summer time") << QDateTime(QDate(2024, 10, 26), QTime(1, 5));
    }
    void timestampKeepsItsWallClock()
    {
        QFETCH(QDateTime, at);
        const QSqlDatabase d = m_db->database();
        const QString text = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A temporary table exists only in the session that made it, so the statements below have
        // to use the same connection.
        db::execute(d, QStringLiteral("create temp table stamps (how text, at timestamp)"));
        db::execute(d, QStringLiteral("insert into stamps values ('text', '%1')").arg(text));
        db::execute(d, QStringLiteral("insert into stamps values ('bound', ?)"), {at});
        // Sorting by how puts "bound" before "text", the order the loop expects. The column is
        // read both through the driver and as at::text, so two conversion errors that cancel out
        // in the driver would still show.
        QSqlQuery q = db::execute(d, QStringLiteral("select how, at, at::text from stamps order by how"));
        for (const char *how : {"bound", "text"}) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QString::fromLatin1(how));
            QCOMPARE(q.value(1).toDateTime(), at);
            QCOMPARE(q.value(2).toString(), text);
        }
        // Compares the server's wall clock with the client's. A wrong session zone would be off by
        // far more than the 60 seconds allowed for delay.
        const QDateTime now = scalar(d, "select localtimestamp").toDateTime();
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) < 60);
    }

    void searchPathFindsUnqualifiedTables()
    {
        // Without dbo in search_path the unqualified name would not resolve, and scalar would give
        // 0 in place of 1.
        QCOMPARE(scalar(m_db->database(), "select count(*) from wersja").toInt(), 1);
    }

    void numericKeepsEveryDigit()
    {
        // The value has 19 significant digits, more than a double can hold, so a driver that went
        // through floating point would change the last ones. The sum below shows that the scale is
        // kept too: "0.30", not "0.3".
        const QVariant v = scalar(m_db->database(), "select 12345678901234567.89::numeric(20,2)");
        QCOMPARE(v.toString(), QStringLiteral("12345678901234567.89"));
        QCOMPARE(scalar(m_db->database(), "select 0.1::numeric(10,2) + 0.2::numeric(10,2)").toString(),
                 QStringLiteral("0.30"));
    }

    void databaseExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("maintenance") << "postgres" << true;
        QTest::newRow("missing") << "arvena_no_such_db" << false;
        // Pasted into a quoted SQL literal, this text would make the condition true for any
        // database. Sent as a value it is just a name that no database has.
        QTest::newRow("quote injection") << "x' or '1'='1" << false;
        // Pasted in, the quote would end the literal after postgres and the dashes would hide the
        // rest, so the answer would be true.
        QTest::newRow("comment") << "postgres'--" << false;
    }
    void databaseExists()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QCOMPARE(db::databaseExists(m_db->database(), name), exists);
        // The test's own database is looked up in each row as well, so that a lookup that just
        // says false cannot pass.
        QCOMPARE(db::databaseExists(m_db->database(), m_db->name()), true);
    }

    void schemaVersion()
    {
        // Walks through three states of wersja: filled it gives the latest version, empty it gives
        // 0, and once dropped readSchemaVersion throws while schema::currentSchemaVersion gives 0.
        // Applying a schema needs the last one, as an empty database has no such table yet.
        const int latest = schema::SchemaSource::fromFolder(test::sourceDbFolder()).latestVersion();
        QCOMPARE(db::readSchemaVersion(m_db->database()), latest);
        QVERIFY(m_db->execAsOwner("delete from wersja"));
        QCOMPARE(db::readSchemaVersion(m_db->database()), 0);
        QVERIFY(m_db->execAsOwner("drop table wersja"));
        // Stays empty when nothing is thrown, so the check after the handler also fails on a
        // missing exception.
        QString error;
        try {
            db::readSchemaVersion(m_db->database());
        } catch (const db::DatabaseError &e) {
            error = e.message();
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(schema::currentSchemaVersion(m_db->database()), 0);
    }

    void unreachableServerFailsQuickly()
    {
        db::ConnectionSettings s = m_db->settings();
        // Relies on nothing listening on port 1 of the loopback address, so that the system
        // refuses the connection at once and no timeout has to run out.
        s.server = QStringLiteral("tcp:127.0.0.1,1");
        s.winAuth = false;
        s.user = QStringLiteral("nobody");
        QElapsedTimer t;
        t.start();
        QString error;
        QVERIFY(!connectWith(s, s.database, error));
        QVERIFY2(error.contains("refused", Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(t.elapsed() < 10000);
    }

    void encryptionDemandsTls_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("message");
        // Without TLS on the test cluster, or without a trusted root certificate for
        // its own, verification fails before the password is checked.
        QTest::newRow("encrypted") << true << "ssl";
        QTest::newRow("plain") << false << "password authentication failed";
    }
    void encryptionDemandsTls()
    {
        QFETCH(bool, encrypted);
        QFETCH(QString, message);
        db::ConnectionSettings s = m_db->settings();
        // A TCP address is needed here, because libpq does not use TLS over a Unix socket and the
        // encrypted row would then prove nothing.
        s.server = QStringLiteral("127.0.0.1");
        s.winAuth = false;
        s.user = QStringLiteral("arvena_nobody");
        s.password = QStringLiteral("x");
        // The plain row has to get as far as the password check and the encrypted row has to stop
        // before it; the two messages tell these stages apart.
        s.encrypted = encrypted;
        QString error;
        QVERIFY(!connectWith(s, s.database, error));
        QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
    }

    void missingDatabaseIsReported()
    {
        QString error;
        QVERIFY(!connectWith(m_db->settings(), QStringLiteral("arvena_no_such_db"), error));
        QVERIFY2(error.contains("does not exist"), qPrintable(error));
    }

    void hostileNamesStayValues_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        // Pasted between quotes, this name would close the value and add host=/nonexistent, and
        // the failure would be about the host. "does not exist" shows that the server was reached
        // and got the whole text as a name.
        QTest::newRow("database with conninfo text") << "x' host=/nonexistent dbname='postgres"
                                                     << "";
        // The name is x\' followed by an option. Escaping the quote alone would give x\\', where
        // the pair stands for one backslash and the quote ends the value, so backslashes need
        // escaping too.
        QTest::newRow("database with backslash") << "x\\' dbname=postgres"
                                                 << "";
    }
    void hostileNamesStayValues()
    {
        QFETCH(QString, database);
        QString error;
        QVERIFY(!connectWith(m_db->settings(), database, error));
        QVERIFY2(error.contains("does not exist"), qPrintable(error));
    }

    void hostilePasswordDoesNotBreakOptions()
    {
        // Peer authentication ignores the password; it must reach libpq as a value.
        db::ConnectionSettings s = m_db->settings();
        s.winAuth = false;
        s.user = db::desktopUserLogin();
        // Holds a quote, blanks and a semicolon, the characters that could end a value in an
        // option string. If host=/nonexistent were taken as an option the connection would fail,
        // so success is the proof.
        s.password = QStringLiteral("a' sslmode=disable x='; host=/nonexistent");
        QString error;
        QVERIFY2(connectWith(s, m_db->name(), error), qPrintable(error));
    }

    void transactionState()
    {
        QSqlDatabase d = m_db->database();
        // The same handle is asked before, during and after the transaction, so a state remembered
        // from an earlier call would show.
        QVERIFY(!db::isInTransaction(d));
        QVERIFY(d.transaction());
        QVERIFY(db::isInTransaction(d));
        QVERIFY(d.commit());
        QVERIFY(!db::isInTransaction(d));
    }
};

// Applying the schema: on databases of their own, without the template.
class TestSchemaApply : public QObject {
    Q_OBJECT

private:
    static int tableCount(const QSqlDatabase &d)
    {
        return scalar(d, "select count(*) from pg_tables where schemaname = 'dbo'").toInt();
    }
    static int functionCount(const QSqlDatabase &d)
    {
        // Overloads have a row each in pg_proc and are counted separately.
        return scalar(d, "select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                         "where n.nspname = 'dbo'")
            .toInt();
    }

private slots:
    void createTwiceIsIdempotent()
    {
        test::TestDatabase t(test::TestDatabase::Empty);
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        QSqlDatabase d = t.adminDatabase();
        const schema::SchemaSource source = schema::SchemaSource::fromFolder(test::sourceDbFolder());
        QString error;
        QVERIFY2(schema::applySchema(d, source, error), qPrintable(error));
        const int tables = tableCount(d);
        const int functions = functionCount(d);
        QVERIFY(tables > 0);
        QCOMPARE(schema::currentSchemaVersion(d), source.latestVersion());
        // The second run finds the schema up to date: it must succeed, add no table or function
        // and leave a single row in wersja.
        QVERIFY2(schema::applySchema(d, source, error), qPrintable(error));
        QCOMPARE(tableCount(d), tables);
        QCOMPARE(functionCount(d), functions);
        QCOMPARE(scalar(d, "select count(*) from wersja").toInt(), 1);
    }

    void upgradeFromPreviousVersion()
    {
        test::TestDatabase t(test::TestDatabase::Empty);
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        QSqlDatabase d = t.adminDatabase();
        const schema::SchemaSource source = schema::SchemaSource::fromFolder(test::sourceDbFolder());
        const int latest = source.latestVersion();
        QString error;
        // The last argument stops the first run one version short, so the second run has exactly
        // one migration left to apply.
        QVERIFY2(schema::applySchema(d, source, error, latest - 1), qPrintable(error));
        QCOMPARE(schema::currentSchemaVersion(d), latest - 1);
        QVERIFY2(schema::applySchema(d, source, error), qPrintable(error));
        QCOMPARE(schema::currentSchemaVersion(d), latest);
        // A lower bound, so that functions in dbo beyond those listed by the source do not fail
        // the test.
        QVERIFY(functionCount(d) >= source.functions().size());
    }

    void concurrentUpgradesBothSucceed()
    {
        test::TestDatabase t(test::TestDatabase::Empty);
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        const schema::SchemaSource source = schema::SchemaSource::fromFolder(test::sourceDbFolder());
        QString errors[2];
        bool results[2] = {false, false};
        auto upgrade = [&](int i) {
            // Qt allows a connection to be used only in the thread that created it, so each thread
            // opens its own. Each also writes just its own slot of results and errors, which are
            // read after the joins, so no lock is needed.
            db::ScopedConnection conn;
            QSqlDatabase d = conn.database();
            results[i] = test::openDatabase(d, test::testServerSettings(), t.name(), errors[i])
                         && schema::applySchema(d, source, errors[i]);
        };
        std::thread first(upgrade, 0), second(upgrade, 1);
        // Both threads must be joined before the first check: a failing QVERIFY2 returns from the
        // test, and destroying a std::thread that is still joinable ends the program.
        first.join();
        second.join();
        QVERIFY2(results[0], qPrintable(errors[0]));
        QVERIFY2(results[1], qPrintable(errors[1]));
        QCOMPARE(schema::currentSchemaVersion(t.adminDatabase()), source.latestVersion());
    }

    void failedMigrationLeavesThePreviousVersion()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("schema") && QDir(dir.path()).mkpath("functions"));
        writeFile(dir.filePath("schema/0001_base.sql"),
                  "create table dbo.wersja (db_version integer); insert into dbo.wersja values (1);");
        // Creates a table first and then fails on an unknown column, so there is something to roll
        // back inside the migration.
        writeFile(dir.filePath("schema/0002_broken.sql"),
                  "create table dbo.half_done (id int); select no_such_column from dbo.wersja;");
        writeFile(dir.filePath("functions/010_f.sql"),
                  "create or replace function dbo.f() returns int language sql as $$ select 1; $$;");
        test::TestDatabase t(test::TestDatabase::Empty);
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        QSqlDatabase d = t.adminDatabase();
        QString error;
        QVERIFY(!schema::applySchema(d, schema::SchemaSource::fromFolder(dir.path()), error));
        QVERIFY2(error.contains("0002_broken.sql"), qPrintable(error));
        // Version 1 stays, since it was complete before 0002 began. half_done is rolled back, and
        // dbo.f is absent because the functions are not created after a failed migration.
        QCOMPARE(schema::currentSchemaVersion(d), 1);
        // to_regclass and to_regproc give NULL for an unknown name and raise no error. A query
        // that failed would make scalar convert to false and so fail the check.
        QCOMPARE(scalar(d, "select to_regclass('dbo.half_done') is null").toBool(), true);
        QCOMPARE(scalar(d, "select to_regproc('dbo.f') is null").toBool(), true);
    }

    void gapInMigrationsIsRefused()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("schema"));
        writeFile(dir.filePath("schema/0001_base.sql"), "select 1;");
        writeFile(dir.filePath("schema/0003_later.sql"), "select 1;");
        const schema::SchemaSource source = schema::SchemaSource::fromFolder(dir.path());
        // Versions 1 and 3 leave out 2, which the source already reports when it is loaded;
        // applySchema must then refuse to run.
        QVERIFY(source.problem().contains("2"));
        test::TestDatabase t(test::TestDatabase::Empty);
        QSqlDatabase d = t.adminDatabase();
        QString error;
        QVERIFY(!schema::applySchema(d, source, error));
        QCOMPARE(schema::currentSchemaVersion(d), 0);
    }

    void newerDatabaseIsRefused()
    {
        // Built without Empty, so wersja is already there to be updated. 999 stands for a database
        // ahead of these scripts, and the error has to name that version.
        test::TestDatabase t;
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        QSqlDatabase d = t.adminDatabase();
        QVERIFY(t.execAsOwner("update wersja set db_version = 999"));
        QString error;
        QVERIFY(!schema::applySchema(d, schema::SchemaSource::fromFolder(test::sourceDbFolder()), error));
        QVERIFY2(error.contains("999"), qPrintable(error));
    }
};

int main(int argc, char *argv[])
{
    // A workstation in a zone with summer time that is not the server's.
    qputenv("TZ", "Europe/Warsaw");
    QCoreApplication app(argc, argv);
    TestConnection connection;
    TestSchemaApply schema;
    // The single | runs both classes even if one fails; || would skip the second after a failure
    // in the first. The result is 0 only when both give 0. The language does not fix which of the
    // two runs first.
    return QTest::qExec(&connection, argc, argv) | QTest::qExec(&schema, argc, argv);
}

#include "tst_connection.moc"
