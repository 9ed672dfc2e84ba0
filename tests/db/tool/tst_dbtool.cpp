/*
 * Starts the database command-line program as a child process and judges it by its exit code, its
 * two output streams and what the PostgreSQL server holds afterwards. Most tests get a database of
 * their own, from uniqueName or the TestDatabase fixture, pass it to runTool and then look at the
 * result over a separate connection. The test of a failing create calls the tool class in this
 * process instead, to hand it a folder of prepared scripts. Guard objects drop databases and roles
 * even when an assertion ends a test early, and leftoverTemporaryDatabases looks for half-built
 * databases.
 */
#include "db/apply/schema.h"
#include "db/tool/dbtool.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/passwords.h"
#include "tests/support/dbfixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;

namespace {

// Has to pass the strength check that "abcdefgh" fails in createRefuses. One test also searches
// the tool's output for it, so it must not be a text the tool would print for another reason.
const QString AdminPassword = QStringLiteral("Tajne#haslo1");

struct Run {
    // A crashed run is reported as -1, so it can't be mistaken for an error the tool reported
    // itself; clearErrors relies on this by asking for a code above 0.
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool runs as the administrative role unless the arguments name a user.
Run runTool(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    // Only a separate "-U" element counts as naming a user. {"check", "-d", "x"} becomes check -d
    // x -U followed by the administrative role, and an empty list becomes just the -U pair.
    p.start(QStringLiteral(ARVENA_DB_TOOL), args.contains("-U") ? args : args + QStringList{"-U", test::AdminRole});
    p.write(input);
    // Sends end of input even when nothing was written. A run that asks for its password on
    // standard input then gets an empty answer instead of waiting for the timeout.
    p.closeWriteChannel();
    // The limit is two minutes, because a create runs the whole set of schema scripts.
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns the first column of the first row. A failed query and an empty result both give an
// invalid QVariant, which toInt reads as 0, toBool as false and toString as empty text. Values are
// bound in the order of the question marks.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : params)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

// Asks from the maintenance database, since pg_database, pg_roles and pg_locks show the whole
// server from any database. The database under test needn't exist and gets no extra session. A
// failed connection looks like a failed query: an invalid QVariant.
QVariant onServer(const QString &sql, const QVariantList &params = {})
{
    db::ScopedConnection conn;
    QSqlDatabase d = conn.database();
    QString error;
    if (!test::openDatabase(d, test::testServerSettings(), db::maintenanceDatabase(), error))
        return QVariant();
    return scalar(d, sql, params);
}

bool databaseExists(const QString &name)
{
    return onServer(QStringLiteral("select count(*) from pg_database where datname = ?"), {name}).toInt() > 0;
}

// Temporary databases nobody works on: a create or check running elsewhere
// on the server holds the lock of its own.
// Another create finishing at the same moment can show its renamed or
// dropped database under its old name after its lock is gone: callers look
// again for a moment (QTRY_COMPARE) before calling a database left over.
int leftoverTemporaryDatabases()
{
    // The escaped underscores match literally; a bare one would match any character in LIKE. A
    // lock taken with two integer keys shows them in pg_locks as classid and objid. hashtext gives
    // a signed integer while objid is an unsigned oid, hence the cast: -1 becomes 4294967295.
    return onServer(QStringLiteral("select count(*) from pg_database d where datname like 'arvena\\_new\\_%' "
                                   "and not exists (select from pg_locks l where l.locktype = 'advisory' "
                                   "and l.classid = 7341009 and l.objid = hashtext(d.datname)::oid)"))
        .toInt();
}

// Process id and milliseconds keep parallel and repeated runs apart; the time part wraps after 100
// seconds. Process 4321 may get arvena_tool_create_4321_56789. Some tests put the name into SQL
// without quotes, so `what` must be lower-case letters, digits or underscores.
QString uniqueName(const char *what)
{
    return QStringLiteral("arvena_tool_%1_%2_%3")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
}

// Drops its database when it goes.
struct DropLater {
    QString name;
    // Declare the guard before any connection to its database. Locals are destroyed in reverse
    // order, so the connection goes first; PostgreSQL normally refuses to drop a database that
    // still has sessions.
    ~DropLater() { test::dropDatabase(name); }
};

struct DropRoleLater {
    QString name;
    // The name is quoted because the test's login contains a dot and a hyphen. PostgreSQL won't
    // drop a role that owns objects or holds direct privileges, so a test should give it
    // memberships only.
    ~DropRoleLater() { test::execOnServer(QStringLiteral("drop role if exists %1").arg(db::quoteIdentifier(name))); }
};

// A connection as `login` with a password over TCP, the way a workstation
// without peer authentication reaches the server: empty when it could read
// the schema, else why not.
QString connectOverTcp(const QString &login, const QString &password, const QString &database)
{
    db::ConnectionSettings s;
    // The test cluster's port: PGPORT when the scripts found it elsewhere.
    s.server = QStringLiteral("tcp:127.0.0.1,%1")
                   .arg(qEnvironmentVariableIntValue("PGPORT") > 0 ? qEnvironmentVariableIntValue("PGPORT") : 5432);
    s.winAuth = false;
    s.user = login;
    s.password = password;
    s.encrypted = false;
    db::ScopedConnection conn(QStringLiteral("arvena-test-tcp"));
    QSqlDatabase d = conn.database();
    QString error;
    if (!test::openDatabase(d, s, database, error))
        return error;
    // Being connected is not enough: the login must also read a table that create has filled. A
    // select refused for missing rights ends as "no rows" too, because scalar then yields 0.
    return scalar(d, "select count(*) from dbo.uprawnienia").toInt() > 0 ? QString() : QStringLiteral("no rows");
}

// Tells upgradeRefuses where its database comes from: the fixture for Empty, a create database
// statement for Latin2. The encoding has to be named at creation, as PostgreSQL can't change it
// later.
enum class Kind {
    Empty,
    Latin2
};

} // namespace

// Holds no state, so a slot can run alone. A slot ending in _data fills the table of rows that the
// slot of the same name is run with, once per row.
class TestDbTool : public QObject {
    Q_OBJECT

private slots:
    // Follows one database through create, check, an upgrade that finds it already at the required
    // version, and a second check showing that this upgrade spoiled nothing.
    void createCheckUpgrade()
    {
        const DropLater db{uniqueName("create")};
        Run r = runTool({"create", "-d", db.name, "--admin-login", "szef", "--admin-password", AdminPassword});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(db.name));

        db::ScopedConnection conn;
        QSqlDatabase d = conn.database();
        db::ConnectionSettings s = test::testServerSettings();
        QString error;
        QVERIFY2(test::openDatabase(d, s, db.name, error), qPrintable(error));
        QCOMPARE(db::readSchemaVersion(d), std::optional<int>(db::requiredSchemaVersion()));
        QCOMPARE(scalar(d, "select pg_encoding_to_char(encoding) from pg_database where datname = current_database()")
                     .toString(),
                 QStringLiteral("UTF8"));
        // The provider is "i" for ICU and "c" for libc. Joining with || gives null as soon as one
        // side is null, so a database without an ICU locale fails the comparison as well.
        QCOMPARE(scalar(d, "select datlocprovider::text || ' ' || daticulocale from pg_database "
                           "where datname = current_database()")
                     .toString(),
                 QStringLiteral("i pl-PL"));
        QCOMPARE(scalar(d, "select login from uzytkownicy where id = 1 and administrator = 'yes'").toString(),
                 QStringLiteral("szef"));
        QSqlQuery signIn(d);
        QVERIFY(signIn.prepare("select user_id from dbo.app_sign_in('szef', ?, 'test')"));
        // The hash is built from the user id as text together with the password. "1" is the id the
        // query above has just confirmed for the administrator.
        signIn.addBindValue(PasswordHash(QStringLiteral("1"), AdminPassword));
        QVERIFY(signIn.exec() && signIn.next());
        QCOMPARE(signIn.value(0).toInt(), 1);
        d.close();

        r = runTool({"check", "-d", db.name});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = runTool({"upgrade", "-d", db.name});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = runTool({"check", "-d", db.name});
        QCOMPARE(r.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(leftoverTemporaryDatabases(), 0, 3000);
    }

    void createReadsThePasswordFromStandardInput()
    {
        const DropLater db{uniqueName("stdin")};
        // No --admin-password is given, so the line on standard input is the sole source of the
        // password. Success shows it was read, and the last check that neither stream echoes it.
        const Run r = runTool({"create", "-d", db.name}, AdminPassword.toUtf8() + "\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(!r.out.contains(AdminPassword) && !r.err.contains(AdminPassword));
    }

    // The args of a row follow create -d NAME. The input is empty in all three rows, so "no
    // password" runs into end of input at once.
    void createRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("weak password") << QStringList{"--admin-password", "abcdefgh"} << QByteArray()
                                       << "nie jest wystarczająco silne";
        QTest::newRow("no password") << QStringList{} << QByteArray() << "Nie podano hasła";
        QTest::newRow("bad login") << QStringList{"--admin-login", "a'b", "--admin-password", AdminPassword}
                                   << QByteArray() << "login administratora";
    }
    void createRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        // Matters when create succeeds against expectation: the test then fails, and the database
        // it made is still removed.
        const DropLater db{uniqueName("refused")};
        const Run r = runTool(QStringList{"create", "-d", db.name} + args, input);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!databaseExists(db.name));
    }

    void createRefusesUnsafeName()
    {
        // The quote would close a quoted identifier and the rest would run as a second statement
        // if the name reached SQL as it stands. QProcess uses no shell, so the tool receives these
        // characters unchanged.
        const QString name = QStringLiteral("x\"; drop database postgres; --");
        const Run r = runTool({"create", "-d", name, "--admin-password", AdminPassword});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("Nieprawidłowa nazwa bazy danych"), qPrintable(r.err));
        QVERIFY(databaseExists("postgres"));
    }

    void createRefusesAnExistingDatabase()
    {
        test::TestDatabase existing;
        QVERIFY2(existing.isValid(), qPrintable(existing.error()));
        const Run r = runTool({"create", "-d", existing.name(), "--admin-password", AdminPassword});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("już istnieje"), qPrintable(r.err));
        // Read over the fixture's own connection: the refused create has neither replaced nor
        // emptied the database.
        QCOMPARE(db::readSchemaVersion(existing.database()), std::optional<int>(db::requiredSchemaVersion()));
    }

    // Lets the last script fail after all earlier ones have succeeded, the point where create has
    // the most to undo.
    void failedCreateLeavesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("schema"));
        // Script names begin with the version padded to four digits. With a required version of 12
        // the folder holds 0001_ok.sql to 0011_ok.sql and 0012_broken.sql.
        QFile f(dir.filePath(
            QStringLiteral("schema/%1_broken.sql").arg(db::requiredSchemaVersion(), 4, 10, QLatin1Char('0'))));
        for (int v = 1; v < db::requiredSchemaVersion(); ++v) {
            QFile ok(dir.filePath(QStringLiteral("schema/%1_ok.sql").arg(v, 4, 10, QLatin1Char('0'))));
            QVERIFY(ok.open(QIODevice::WriteOnly));
            // "if not exists" lets the same text run once per version without an error.
            ok.write("create table if not exists dbo.wersja (db_version integer);");
        }
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The first statement is valid and the second fails, so the script breaks off with work
        // already done.
        f.write("create table dbo.t (id int); select * from no_such_table;");
        // Unlike the files of the loop, f lives until the end of the test. Without the close its
        // text could still sit in the buffer when the tool reads the folder.
        f.close();

        const DropLater db{uniqueName("broken")};
        db::ConnectionSettings s = test::testServerSettings();
        s.database = db.name;
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // Built directly because the constructor accepts a schema source, here the prepared
        // folder. The two streams write into strings in place of the process output.
        dbtool::DbTool tool(s, out, err, schema::SchemaSource::fromFolder(dir.path()));
        QVERIFY(tool.create({QStringLiteral("admin"), AdminPassword, QString()}) != 0);
        // A QTextStream may hold text back, so it is flushed before errText is read.
        err.flush();
        QVERIFY2(errText.contains("no_such_table"), qPrintable(errText));
        QVERIFY(!databaseExists(db.name));
        QTRY_COMPARE_WITH_TIMEOUT(leftoverTemporaryDatabases(), 0, 3000);
    }

    void upgradeFromThePreviousVersion()
    {
        test::TestDatabase t(test::TestDatabase::Empty);
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        QSqlDatabase d = t.adminDatabase();
        const schema::SchemaSource source = schema::SchemaSource::fromFolder(test::sourceDbFolder());
        QString error;
        // The last argument stops the scripts one version short of what the program requires.
        QVERIFY2(schema::applySchema(d, source, error, db::requiredSchemaVersion() - 1), qPrintable(error));

        Run r = runTool({"check", "-d", t.name()});
        // Exit code 3 means an outdated version, as distinct from 4 for altered rules in
        // checkReportsAlteredRules.
        QCOMPARE(r.exitCode, 3);
        // S carries the database's version and C the program's: with 12 required the text ends in
        // (S11/C12).
        QCOMPARE(r.err.trimmed(), QStringLiteral("Nieaktualna wersja programu (S%1/C%2)")
                                      .arg(db::requiredSchemaVersion() - 1)
                                      .arg(db::requiredSchemaVersion()));
        r = runTool({"upgrade", "-d", t.name()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The fixture's database must not draw the advice about Polish sorting that
        // upgradeOfANonIcuDatabaseSaysHowToMoveIt expects.
        QVERIFY2(!r.err.contains("po polsku"), qPrintable(r.err));
        QCOMPARE(db::readSchemaVersion(d), std::optional<int>(db::requiredSchemaVersion()));
        // to_regproc gives null for an unknown function where a cast to regproc would raise an
        // error, so a missing function shows up as false.
        QVERIFY(scalar(d, "select to_regproc('dbo.create_first_administrator') is not null").toBool());
        r = runTool({"check", "-d", t.name()});
        QCOMPARE(r.exitCode, 0);
    }

    // A rule changed behind the programs' back is named; the data sets and
    // rows the programs make are no change of rules.
    void checkReportsAlteredRules_data()
    {
        // `change` is SQL run as the owner; `report` is the one line check must print, without its
        // indent, or empty when nothing may be reported. Lines start with "brak" for something
        // missing, "zmieniono" for changed and "nadmiarowe" for extra.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("report");
        QTest::newRow("data rows and a data set") << QStringLiteral(
            "insert into dbo.roles (name) values ('Kierownik'); select dbo.create_dataset_table('Umowy')")
                                                  << QString();
        // Functions are reported with argument names and types, which tells overloads apart.
        QTest::newRow("definer turned invoker")
            << QStringLiteral("alter function dbo.add_field(text, text, text, integer) security invoker")
            << QStringLiteral("zmieniono: funkcja dbo.add_field(table_name text, field_name text, field_type text, "
                              "field_size integer)");
        QTest::newRow("trigger dropped") << QStringLiteral("drop trigger kontrahenci_names on dbo.kontrahenci")
                                         << QStringLiteral("brak: wyzwalacz kontrahenci_names tabeli dbo.kontrahenci");
        // A disabled trigger still exists, so it counts as changed and not as missing like the
        // dropped one above.
        QTest::newRow("trigger disabled")
            << QStringLiteral("alter table dbo.kontrahenci disable trigger kontrahenci_names")
            << QStringLiteral("zmieniono: wyzwalacz kontrahenci_names tabeli dbo.kontrahenci");
        QTest::newRow("privilege granted to everybody")
            << QStringLiteral("grant select on dbo.uzytkownicy to public")
            << QStringLiteral("zmieniono: tabela dbo.uzytkownicy");
        // Creating the table is allowed, as the first row shows; the grant on it is what gets
        // reported. The data set Umowy has its table under the lower-case name datasets_ext_umowy.
        QTest::newRow("data-set table opened")
            << QStringLiteral("select dbo.create_dataset_table('Umowy'); grant all on dbo.datasets_ext_umowy to public")
            << QStringLiteral("zmieniono: tabela dbo.datasets_ext_umowy");
        QTest::newRow("policy added") << QStringLiteral("create policy wszyscy on dbo.uzytkownicy using (true)")
                                      << QStringLiteral("nadmiarowe: polityka wszyscy tabeli dbo.uzytkownicy");
        QTest::newRow("row security switched off")
            << QStringLiteral("alter table dbo.dokumenty disable row level security")
            << QStringLiteral("zmieniono: ochrona wierszy tabeli dbo.dokumenty");
        QTest::newRow("policy altered")
            << QStringLiteral("alter policy dokumenty_visible on dbo.dokumenty using (true)")
            << QStringLiteral("zmieniono: polityka dokumenty_visible tabeli dbo.dokumenty");
        QTest::newRow("policy dropped") << QStringLiteral("drop policy pliki_visible on dbo.pliki")
                                        << QStringLiteral("brak: polityka pliki_visible tabeli dbo.pliki");
        QTest::newRow("function added")
            << QStringLiteral("create function dbo.furtka() returns void language sql security definer as 'select'")
            << QStringLiteral("nadmiarowe: funkcja dbo.furtka()");
        // Default privileges affect tables created later, so no existing table differs. The final
        // r is PostgreSQL's letter for tables in its list of default privileges.
        QTest::newRow("default privileges widened")
            << QStringLiteral("alter default privileges for role arvena_owner in schema dbo grant truncate on tables "
                              "to arvena_users")
            << QStringLiteral("zmieniono: uprawnienia domyślne arvena_owner w dbo r");
    }

    void checkReportsAlteredRules()
    {
        QFETCH(QString, change);
        QFETCH(QString, report);
        test::TestDatabase t;
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        QString error;
        // Runs as the owner, since altering or dropping tables, policies and functions takes
        // ownership.
        QVERIFY2(t.execAsOwner(change, &error), qPrintable(error));
        const Run r = runTool({"check", "-d", t.name()});
        if (report.isEmpty()) {
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        } else {
            QCOMPARE(r.exitCode, 4);
            // The line breaks on both sides demand a whole line, so a longer line that merely
            // contains the expected text doesn't pass.
            QVERIFY2(r.err.contains(QStringLiteral("\n  ") + report + QLatin1Char('\n')), qPrintable(r.err));
            // Differences are indented by two spaces, one per line. Exactly one shows that a
            // single change doesn't drag unrelated objects into the report.
            QCOMPARE(r.err.count(QStringLiteral("\n  ")), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(leftoverTemporaryDatabases(), 0, 3000);
    }

    // Puts the database one version ahead of the program. check answers with the same text as for
    // an older database; upgrade is the command that says the database is newer.
    void checkRefusesANewerDatabase()
    {
        test::TestDatabase t;
        QVERIFY2(t.isValid(), qPrintable(t.error()));
        QSqlQuery q(t.database());
        QVERIFY(q.exec("update wersja set db_version = db_version + 1"));
        Run r = runTool({"check", "-d", t.name()});
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.err.contains("Nieaktualna wersja programu"));
        r = runTool({"upgrade", "-d", t.name()});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("nowszą niż wersja programu"), qPrintable(r.err));
    }

    // Only a database of this program in UTF-8 is upgraded; anything else is
    // left as it was.
    void upgradeRefuses_data()
    {
        // `setup` is a list of statements separated by semicolons, run before the upgrade; empty
        // means the database stays as created.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty database") << Kind::Empty << ""
                                        << "nie jest bazą programu";
        QTest::newRow("unrelated database") << Kind::Empty << "create table public.faktury (id int)"
                                            << "nie jest bazą programu";
        // Has the table that holds the version but no version in it, so the table's mere presence
        // must not count as proof.
        QTest::newRow("version table without its row")
            << Kind::Empty << "create schema dbo; create table dbo.wersja (db_version int)"
            << "nie jest bazą programu";
        QTest::newRow("LATIN2") << Kind::Latin2 << ""
                                << "ma kodowanie LATIN2, a program wymaga UTF-8";
    }
    void upgradeRefuses()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        std::unique_ptr<test::TestDatabase> empty;
        std::unique_ptr<DropLater> latin2;
        QString name;
        QString error;
        if (kind == Kind::Empty) {
            empty = std::make_unique<test::TestDatabase>(test::TestDatabase::Empty);
            QVERIFY2(empty->isValid(), qPrintable(empty->error()));
            name = empty->name();
        } else {
            // make_unique copies a temporary DropLater, whose destructor drops the name at the end
            // of this statement. The guard must therefore come before create database; placed
            // after it, it would remove the fresh database at once.
            latin2 = std::make_unique<DropLater>(DropLater{uniqueName("latin2")});
            name = latin2->name;
            // PostgreSQL accepts an encoding other than the template's only with template0, and
            // the locale C fits any encoding.
            QVERIFY2(test::execOnServer(
                         QStringLiteral("create database %1 template template0 encoding 'LATIN2' locale 'C'").arg(name),
                         &error),
                     qPrintable(error));
        }
        db::ScopedConnection conn(QStringLiteral("arvena-test-setup"));
        QSqlDatabase d = conn.database();
        QVERIFY2(test::openDatabase(d, test::testServerSettings(), name, error), qPrintable(error));
        // Splitting at each semicolon works because no setup text has one inside a literal. Empty
        // parts are skipped, so an empty setup runs nothing.
        for (const QString &sql : setup.split(';', Qt::SkipEmptyParts))
            QVERIFY(QSqlQuery(d).exec(sql));
        // The count includes the system catalogs, so its size says nothing; what matters is that
        // it is the same after the refused upgrade.
        const int tablesBefore = scalar(d, "select count(*) from pg_class where relkind = 'r'").toInt();

        const Run r = runTool({"upgrade", "-d", name});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(r.err.contains(name), qPrintable(r.err));
        QCOMPARE(scalar(d, "select count(*) from pg_class where relkind = 'r'").toInt(), tablesBefore);
    }

    // A database of an older program (libc collation) is upgraded, and the
    // administrator is told how to move it to the Polish collation.
    void upgradeOfANonIcuDatabaseSaysHowToMoveIt()
    {
        const DropLater db{uniqueName("libc")};
        QString error;
        QVERIFY2(
            test::execOnServer(
                QStringLiteral("create database %1 template template0 encoding 'UTF8' locale 'C.UTF-8'").arg(db.name),
                &error),
            qPrintable(error));
        {
            // The block lets the setup connection go before the tool starts on the database.
            db::ScopedConnection conn(QStringLiteral("arvena-test-setup"));
            QSqlDatabase d = conn.database();
            QVERIFY2(test::openDatabase(d, test::testServerSettings(), db.name, error), qPrintable(error));
            QVERIFY2(schema::applySchema(d, schema::SchemaSource::fromFolder(test::sourceDbFolder()), error,
                                         db::requiredSchemaVersion() - 1),
                     qPrintable(error));
        }
        const Run r = runTool({"upgrade", "-d", db.name});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The advice goes to the error stream although the upgrade succeeds with 0. The commands
        // it names create NAME_pl with the Polish locale and copy the data over.
        QVERIFY2(r.err.contains("nie sortuje tekstów po polsku"), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("--icu-locale=pl-PL %1_pl").arg(db.name)), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("pg_dump -d %1 | psql -d %1_pl").arg(db.name)), qPrintable(r.err));
        // Sorting by libc is no reason for check to fail.
        QCOMPARE(runTool({"check", "-d", db.name}).exitCode, 0);
    }

    // A create killed half-way leaves its temporary database; the next create
    // drops it, but not the one a create running elsewhere is building.
    void createDropsWhatAnInterruptedCreateLeft()
    {
        // The process id fills eight hexadecimal digits: 4660 gives arvena_new_00001234, and eight
        // letters follow. Both names have the prefix that leftoverTemporaryDatabases searches for.
        const QString stem =
            QStringLiteral("arvena_new_%1").arg(QCoreApplication::applicationPid(), 8, 16, QLatin1Char('0'));
        const DropLater abandoned{stem + QStringLiteral("aaaaaaaa")};
        const DropLater running{stem + QStringLiteral("bbbbbbbb")};
        QString error;
        for (const QString &name : {abandoned.name, running.name})
            QVERIFY2(test::execOnServer(schema::createDatabaseSql(name), &error), qPrintable(error));
        db::ScopedConnection other(QStringLiteral("arvena-test-running-create"));
        QSqlDatabase d = other.database();
        QVERIFY2(test::openDatabase(d, test::testServerSettings(), db::maintenanceDatabase(), error),
                 qPrintable(error));
        // Plays the running create. The lock belongs to the session and lasts until it ends, so
        // `other` must stay open while the tool runs. Advisory locks are also local to a database,
        // and this one is taken in the maintenance database.
        QVERIFY(
            QSqlQuery(d).exec(QStringLiteral("select pg_advisory_lock(7341009, hashtext('%1'))").arg(running.name)));

        const DropLater db{uniqueName("after")};
        const Run r = runTool({"create", "-d", db.name, "--admin-password", AdminPassword});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The dropped database is named in the output, so its removal is not silent.
        QVERIFY2(r.out.contains(abandoned.name), qPrintable(r.out));
        QVERIFY(!databaseExists(abandoned.name));
        QVERIFY(databaseExists(running.name));
        QVERIFY(databaseExists(db.name));
    }

    // A login gets in through membership of arvena_users and is kept out again
    // by revoke; the login itself stays.
    void grantAndRevokeALogin()
    {
        const DropLater db{uniqueName("grant")};
        Run r = runTool({"create", "-d", db.name, "--admin-password", AdminPassword});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Roles belong to the whole server, not to a database, so the process id keeps parallel
        // runs apart. The dot and hyphen make a name that is valid only when quoted.
        const DropRoleLater login{QStringLiteral("jan.kowalski-%1").arg(QCoreApplication::applicationPid())};
        // Random, because the role can sign in over TCP while the test runs. It holds no quote
        // character, so it fits into the SQL literal below as it is.
        const QString password = QStringLiteral("Haslo#%1").arg(QRandomGenerator::global()->generate());

        r = runTool({"grant", login.name});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(login.name), qPrintable(r.out));
        // grant was given no password, so one is set here for the TCP sign-in.
        QVERIFY(test::execOnServer(
            QStringLiteral("alter role %1 password '%2'").arg(db::quoteIdentifier(login.name), password)));
        QCOMPARE(connectOverTcp(login.name, password, db.name), QString());
        // Granted again: the same answer, without the server's notice.
        r = runTool({"grant", login.name});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

        r = runTool({"revoke", login.name});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString refused = connectOverTcp(login.name, password, db.name);
        // PostgreSQL checks the right to connect after authentication, so this text means the
        // password was still accepted and just the access to the database is gone.
        QVERIFY2(refused.contains("permission denied for database"), qPrintable(refused));
        QCOMPARE(onServer("select count(*) from pg_roles where rolname = ?", {login.name}).toInt(), 1);
    }

    void clearErrors_data()
    {
        // Args are the whole command line, to which runTool adds the administrative role. The
        // "refused credentials" row names its own user and so goes without it.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unreachable server")
            << QStringList{"check", "-s", "tcp:127.0.0.1,1"} << "Nie można połączyć się z serwerem";
        QTest::newRow("port option") << QStringList{"upgrade", "-s", "127.0.0.1", "-p", "1"}
                                     << "Nie można połączyć się z serwerem";
        QTest::newRow("refused credentials")
            << QStringList{"check", "-s", "127.0.0.1", "--no-encryption", "-U", "arvena_nobody", "-W", "zle"}
            << "odrzucił dane logowania";
        QTest::newRow("missing database on check")
            << QStringList{"check", "-d", "arvena_no_such_db"} << "Brak bazy danych \"arvena_no_such_db\"";
        QTest::newRow("missing database on upgrade")
            << QStringList{"upgrade", "-d", "arvena_no_such_db"} << "Brak bazy danych \"arvena_no_such_db\"";
        QTest::newRow("no command") << QStringList{} << "create, upgrade albo check";
        QTest::newRow("bad server text") << QStringList{"check", "-s", "srv,abc"} << "Nieprawidłowy port";
        QTest::newRow("quote in a login") << QStringList{"grant", "a\"b"} << "Nieprawidłowy login";
        QTest::newRow("statement in a login")
            << QStringList{"grant", "x; drop role arvena_users"} << "Nieprawidłowy login";
        // PostgreSQL reserves role names that begin with pg_.
        QTest::newRow("the server's own role") << QStringList{"grant", "pg_monitor"} << "zastrzeżony";
        QTest::newRow("the owner role") << QStringList{"grant", "arvena_owner"} << "zastrzeżony";
        QTest::newRow("unknown login on revoke") << QStringList{"revoke", "arvena_no_such_login"} << "Brak loginu";
        QTest::newRow("grant without a login") << QStringList{"grant"} << "grant LOGIN";
    }
    void clearErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = runTool(args);
        // Above 0 and not merely different from it: a crash gives -1 and must not pass as a clear
        // error.
        QVERIFY(r.exitCode > 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};

// A QCoreApplication is enough for processes and SQL. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDbTool)
#include "tst_dbtool.moc"
