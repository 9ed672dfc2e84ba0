/*
 * Checks the steps between starting the program and signing in: what a failed connection tells the
 * user, how the names of rights are translated in the database, and which privacy file a link may
 * open. The connection tests go from fixed driver messages to real refused attempts through
 * connectAndCheck. The rights tests use a fresh TestDatabase and read the table back with
 * rightNames(). The link test builds a small folder tree and compares resolved paths.
 */
#include "platform/db/connection.h"
#include "shell/core/services/dbconnect.h"
#include "shell/core/services/signin.h"
#include "shell/core/translation/translation.h"
#include "tests/support/dbfixture.h"
#include "tests/support/testdata.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using arvena::test::TestDatabase;

// Lets the enum travel in a QVariant, which addColumn and QFETCH need. It has to stand outside any
// namespace and before the first use in a test.
Q_DECLARE_METATYPE(arvena::ConnectFailure)

namespace {
// These are the exact first words of the error shown to the user; a change of wording in the
// program must be made here as well.
const QString kUnreachable = QStringLiteral("Serwer bazy danych nie odpowiada.");
const QString kBadLogin = QStringLiteral("Serwer bazy danych odrzucił login lub hasło.");

// The translated names of one right, "-" for NULL.
QString rightNames(const QSqlDatabase &db, const QString &systemName)
{
    // A missing row or a failed query gives a null string, which differs from "-|-", the result
    // for a row whose two names are NULL. The tests can therefore tell an untranslated right from
    // one that cannot be read.
    QSqlQuery q(db);
    q.prepare("select coalesce(group_name_en, '-') || '|' || coalesce(right_name_en, '-') from uprawnienia "
              "where nazwa_systemowa = ?");
    q.addBindValue(systemName);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}
} // namespace

class TestStartupServices : public QObject {
    Q_OBJECT
private slots:
    void connectErrorsAreClassified_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<ConnectFailure>("failure");
        // The messages are those of libpq. "No such file or directory" means here that no server
        // has opened the socket, so it counts as unreachable.
        QTest::newRow("socket missing")
            << "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: No such file or "
               "directory\n\tIs the server running locally and accepting connections on that socket?"
            << ConnectFailure::ServerUnreachable;
        QTest::newRow("refused") << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused"
                                 << ConnectFailure::ServerUnreachable;
        QTest::newRow("unknown host") << "could not translate host name \"srv\" to address: Name or service not known"
                                      << ConnectFailure::ServerUnreachable;
        // The server does answer, with FATAL even, but it cannot take a session yet, so this
        // belongs with the unreachable cases and not with a bad login.
        QTest::newRow("starting up") << "connection to server at \"db\" (10.0.0.2), port 5432 failed: FATAL:  the "
                                        "database system is starting up"
                                     << ConnectFailure::ServerUnreachable;
        QTest::newRow("wrong password") << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  "
                                           "password authentication failed for user \"anna\""
                                        << ConnectFailure::BadLogin;
        QTest::newRow("peer") << "FATAL:  Peer authentication failed for user \"anna\"" << ConnectFailure::BadLogin;
        // This and the "no database" row both end in "does not exist"; what is missing, a role or
        // a database, decides the class.
        QTest::newRow("no role") << "FATAL:  role \"anna\" does not exist" << ConnectFailure::BadLogin;
        QTest::newRow("no password given") << "fe_sendauth: no password supplied" << ConnectFailure::BadLogin;
        QTest::newRow("no database") << "FATAL:  database \"vantorel_arvena\" does not exist"
                                     << ConnectFailure::NoDatabase;
        // The text names a database, but the database exists and this user may not enter it, so
        // the fault lies with the login.
        QTest::newRow("no access to the database")
            << "FATAL:  permission denied for database \"vantorel_arvena\"\nDETAIL:  User does not have CONNECT "
               "privilege."
            << ConnectFailure::BadLogin;
        // Again "does not exist", now about a local file. Matching on those words alone would
        // misfile it.
        QTest::newRow("certificate") << "root certificate file \"/root/.postgresql/root.crt\" does not exist"
                                     << ConnectFailure::Other;
        QTest::newRow("empty") << "" << ConnectFailure::Other;
    }
    void connectErrorsAreClassified()
    {
        QFETCH(QString, message);
        QFETCH(ConnectFailure, failure);
        QCOMPARE(classifyConnectError(message), failure);
        // The longer description must open with the sentence of the same class, so the two
        // functions cannot disagree. The row with the empty message checks that there is a
        // sentence even when the driver says nothing.
        const QString text = describeConnectError(message);
        QVERIFY(text.startsWith(connectFailureSentence(failure)));
    }

    void driverMessageIsTrimmedBelowTheSentence()
    {
        // The input has leading blanks, a tab at line starts, an empty line and a final line
        // break. Expected are the sentence, one empty line, and then the driver's lines, each
        // trimmed and with the empty ones dropped.
        const QString text =
            describeConnectError("  connection to server on socket \"/run/x\" failed: No such file or directory\n"
                                 "\tIs the server running locally and accepting\n\n\t  connections on that socket?\n");
        QCOMPARE(text, connectFailureSentence(ConnectFailure::ServerUnreachable)
                           + "\n\nconnection to server on socket \"/run/x\" failed: No such file or directory\n"
                             "Is the server running locally and accepting\nconnections on that socket?");
    }

    void refusalsOfTheServerAreExplained_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("sentence");
        // Nothing is expected to listen on port 1. The next row needs a PostgreSQL server running
        // on this machine at port 5432, which must refuse a login it does not know.
        QTest::newRow("nothing listens") << "tcp:127.0.0.1,1" << kUnreachable;
        QTest::newRow("unknown login") << "tcp:127.0.0.1,5432" << kBadLogin;
    }
    void refusalsOfTheServerAreExplained()
    {
        QFETCH(QString, server);
        QFETCH(QString, sentence);
        DatabaseConfig config;
        config.settings.server = server;
        config.settings.winAuth = false;
        config.settings.encrypted = false;
        config.settings.user = "nie_ma_takiego_loginu";
        config.settings.password = "Zle#haslo1";
        // The handle is declared after its owner, so it is destroyed first when the test ends,
        // also when a check returns early.
        db::ScopedConnection connection;
        QSqlDatabase db = connection.database();
        // The last argument is a callback that takes a text; the test has no use for it and
        // ignores what it gets.
        const ConnectOutcome out = connectAndCheck(db, config, 1, false, "PC01", [](const QString &) {});
        QVERIFY(!out.connected);
        QVERIFY2(out.errorDesc.startsWith(sentence), qPrintable(out.errorDesc));
        const QStringList lines = out.errorDesc.split('\n');
        QVERIFY(lines.size() >= 3); // the sentence, an empty line, the driver's words
        for (const QString &line : lines)
            QCOMPARE(line, line.trimmed());
        // The description repeats the driver's words to the user, so the password of the attempt
        // must not appear among them.
        QVERIFY(!out.errorDesc.contains("Zle#haslo1"));
    }

    void rightNamesKeepTheRowsBeforeAnError()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        // The third right's English name is longer than its column.
        LoadLanguageFile(test::testDataPath("shell/services/en.lni"));
        // The language file must be loaded before this call, since the names come from it.
        const int written = translateRightNames(db, "en");
        // Loaded translations are shared by the whole process. They are freed before the checks,
        // because a failing QCOMPARE returns at once and would leave them to the next test.
        FreeLanguageFile();
        // The first two rights are written, the third is refused by the server, and the fourth is
        // not written either.
        QCOMPARE(written, 2);
        // PostgreSQL rejects further statements in a transaction after an error until it is rolled
        // back, so the connection must not be left inside one.
        QVERIFY(!db::isInTransaction(db));
        QCOMPARE(rightNames(db, "moduly_dokumenty"), QString("1: Modules|Documents"));
        QCOMPARE(rightNames(db, "moduly_kontrahenci"), QString("1: Modules|Contractors"));
        QCOMPARE(rightNames(db, "moduly_postepowania"), QString("-|-"));
        // This right comes after the failing one, so its empty names show that the work stops at
        // the error.
        QCOMPARE(rightNames(db, "moduly_zadania"), QString("-|-"));
    }

    void rightNamesOnlyForOtherLanguages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("Polish") << "pl";
        QTest::newRow("not an identifier") << "en; drop table uprawnienia";
    }
    void rightNamesOnlyForOtherLanguages()
    {
        QFETCH(QString, code);
        TestDatabase database;
        // Polish needs no translated columns. The second code would be part of a column name such
        // as group_name_en, so anything but an identifier has to be refused before SQL is built.
        QCOMPARE(translateRightNames(database.database(), code), 0);
        // "-|-" also proves that the table is still there: had it been dropped, rightNames() would
        // return an empty string.
        QCOMPARE(rightNames(database.database(), "moduly_dokumenty"), QString("-|-"));
    }

    void privacyLinkOpensOnlyFilesInTheProgramFolder_data()
    {
        QTest::addColumn<QString>("link"); // "@" stands for the program folder, "^" for the folder above
        QTest::addColumn<QString>("file"); // expected, relative to the program folder; empty: refused
        QTest::newRow("file in the folder") << "@/rodo.pdf"
                                            << "rodo.pdf";
        // Links may be written in the Windows manner; the backslash must count as a separator on
        // every platform.
        QTest::newRow("backslashes") << "@/docs\\rodo.pdf"
                                     << "docs/rodo.pdf";
        QTest::newRow("file URL") << "file://@/rodo.pdf"
                                  << "rodo.pdf";
        QTest::newRow("missing file") << "@/brak.pdf"
                                      << "";
        QTest::newRow("a folder") << "@/docs"
                                  << "";
        // From docs, two steps up lead past the program folder to secret.txt, which exists. The
        // refusal therefore comes from the place and not from a missing file.
        QTest::newRow("climbing out") << "@/docs\\..\\..\\secret.txt"
                                      << "";
        QTest::newRow("file outside") << "^/secret.txt"
                                      << "";
        // The path of the link lies inside the folder and only its target is outside, so comparing
        // the text of the path is not enough.
        QTest::newRow("symlink leading out") << "@/link.txt"
                                             << "";
        QTest::newRow("relative path") << "rodo.pdf"
                                       << "";
        QTest::newRow("web link") << "https://example.com/rodo"
                                  << "";
    }
    void privacyLinkOpensOnlyFilesInTheProgramFolder()
    {
        QFETCH(QString, link);
        QFETCH(QString, file);
        // The layout is app/ with rodo.pdf and docs/rodo.pdf, and secret.txt beside app/.
        // Everything goes when the temporary folder is destroyed.
        QTemporaryDir root;
        const QString app = root.filePath("app");
        QVERIFY(QDir().mkpath(app + "/docs"));
        for (const QString &name : {app + "/rodo.pdf", app + "/docs/rodo.pdf", root.filePath("secret.txt")}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(root.filePath("secret.txt"), app + "/link.txt"));
        link.replace("@", app).replace("^", root.path());
        // The temporary folder may itself be reached through a symlink, so the expected path
        // starts from the canonical folder. A refused link gives an empty string.
        const QString expected = file.isEmpty() ? QString() : QDir(app).canonicalPath() + "/" + file;
        QCOMPARE(signin::privacyLinkFile(link, app + "/"), expected);
    }
};

QTEST_GUILESS_MAIN(TestStartupServices)
#include "tst_startupservices.moc"
