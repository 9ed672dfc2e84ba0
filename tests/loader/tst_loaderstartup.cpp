// The loader's start-up as one table of cases: a loopback server plays the
// account service and the update server, a fake launcher records what would
// be started, config.ini and the client's file are made per case.
#include "loader/core/accountclient.h"
#include "loader/core/loadermain.h"
#include "loader/core/updateclient.h"
#include "platform/system/deployment.h"
#include "platform/system/namedlock.h"
#include "storage/ini/encryptedinifile.h"
#include "tests/loader/loaderfixture.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/loopbackhttpserver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using namespace arvena::loader;
using Server = arvena::test::LoopbackHttpServer;

namespace {

// Stands for a reachable service in the probeReply column. Rows that need a failing probe pass an
// empty array, which startup() turns into status 503.
const QByteArray Up = R"({"code": "200"})";

// Members are destroyed in reverse order, so the loader's state and whatever lock it still holds
// go before the directory that holds config.ini and, where a test sets it so, the lock folder.
struct Workplace {
    QTemporaryDir dir;
    Server server;
    test::FakeLauncher launcher;
    test::FakeClock clock;
    test::DialogAnswerer dialogs;
    LoaderMain state;

    QString path(const QString &name) const { return dir.filePath(name); }

    // Server=stary marks an untouched [Database] section: a test that reads it back knows the
    // loader neither reduced nor replaced the section. DisconnectMode is left out on purpose of
    // the reduction test. A failed QVERIFY in here leaves this helper, not the calling test.
    void writeConfig(const QString &login, const QString &password)
    {
        // Closed when the function returns, which flushes the text before a run reads it.
        QFile file(path("config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[Cloud]\r\nLogin=" + login + "\r\nPassword=" + password
                    + "\r\n[Database]\r\nServer=stary\r\nName=stara\r\nUser=ktos\r\nPassword=x\r\n"
                      "DirectMode=1\r\nConnectionEncrypted=0\r\n[System]\r\nLastUser=4\r\n")
                       .toUtf8());
    }
    // Builds a new reader at each call, so assertions see what the run stored on disk and not an
    // object the loader worked with. The plain name is passed even after the run has removed
    // config.ini in favour of the encrypted copy.
    std::unique_ptr<TEncryptedIniFile> config() const
    {
        return std::make_unique<TEncryptedIniFile>(path("config.ini"));
    }
    // The account address comes separately, so a case can cut off the account service while the
    // update server still answers. Both clients end with this call; state and launcher belong to
    // the Workplace and can be examined afterwards.
    StartupDecision run(const QString &fileName, const QStringList &arguments, const QUrl &accountUrl)
    {
        AccountClient account(accountUrl, 5000);
        UpdateClient updates(server.baseUrl(), clock, 5000);
        return RunStartup(state, path(fileName), arguments, {account, updates, launcher});
    }
};

} // namespace

class TestLoaderStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TEncryptedIniFile::setFirstInProcess(false); }

    // Values are matched to columns by position. StartupState is -1 where no whole sign-in was
    // stored, 1 where the account was refused, 3 where the builds differ and 0 in the remaining
    // rows.
    void startup_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("accountReply"); // empty: nobody answers
        QTest::addColumn<QByteArray>("probeReply");   // empty: the service cannot be reached
        QTest::addColumn<bool>("anotherLoader");
        QTest::addColumn<int>("decision");
        QTest::addColumn<int>("startupState");
        QTest::addColumn<QString>("started"); // "<file> <arguments>", empty: nothing started
        QTest::addColumn<QString>("captions");
        QTest::addColumn<QString>("server"); // [Database] Server afterwards

        // The enum travels as int because the column is declared int; startup() casts the result
        // in the same way.
        const int started = int(StartupDecision::TargetStarted), configurator = int(StartupDecision::OpenConfigurator),
                  ended = int(StartupDecision::Ended), another = int(StartupDecision::AnotherLoader);
        const QStringList none;
        // The empty last column matters: Server is already gone from [Database] although the
        // service was not asked, so the reduction comes before the sign-in is judged.
        QTest::newRow("no sign-in stored")
            << "Loader" << none << ""
            << "" << test::checkAccountReply(0) << Up << false << configurator << -1 << ""
            << ""
            << "";
        QTest::newRow("login without password")
            << "Loader" << none << "jan"
            << "" << test::checkAccountReply(0) << Up << false << configurator << -1 << ""
            << ""
            << "";
        // Three blanks end like an empty password: the configurator opens, state stays -1 and no
        // request is sent.
        QTest::newRow("password of blanks")
            << "Loader" << none << "jan"
            << "   " << test::checkAccountReply(0) << Up << false << configurator << -1 << ""
            << ""
            << "";
        // Codes 201 and 202 are handled alike: one box, then the configurator, so the user can
        // correct the sign-in.
        QTest::newRow("reply 201") << "Loader" << none << "jan"
                                   << "h" << test::checkAccountReply(201) << Up << false << configurator << 1 << ""
                                   << "Konto nierozpoznane"
                                   << "";
        QTest::newRow("reply 202") << "Loader" << none << "jan"
                                   << "h" << test::checkAccountReply(202) << Up << false << configurator << 1 << ""
                                   << "Konto nierozpoznane"
                                   << "";
        QTest::newRow("accepted, matching build")
            << "Loader" << QStringList{"arvena:U15"} << "jan"
            << "h" << test::checkAccountReply(0) << Up << false << started << 0 << "Arvena arvena:U15"
            << ""
            << "db7.example";
        QTest::newRow("accepted, no argument")
            << "Loader" << none << "jan"
            << "h" << test::checkAccountReply(0) << Up << false << started << 0 << "Arvena"
            << ""
            << "db7.example";
        // 58 against the installed 57 opens the configurator with state 3. The connection data
        // from the reply is stored all the same, hence db7.example.
        QTest::newRow("accepted, another build")
            << "Loader" << none << "jan"
            << "h" << test::checkAccountReply(0, "58") << Up << false << configurator << 3 << ""
            << ""
            << "db7.example";
        // Depends on the default reply containing "57" in quotes; without a match the row would
        // repeat the accepted case. A release that is no number counts as a differing build.
        QTest::newRow("accepted, release not a number")
            << "Loader" << none << "jan"
            << "h" << test::checkAccountReply(0).replace("\"57\"", "\"abc\"") << Up << false << configurator << 3 << ""
            << ""
            << "db7.example";
        // An empty reply makes startup() use an address where nobody answers. The old Server value
        // is lost even so, because the section is reduced before the request.
        QTest::newRow("transport error") << "Loader" << none << "jan"
                                         << "h" << QByteArray() << Up << false << ended << 0 << ""
                                         << "Błąd połączenia"
                                         << "";
        // Code 200 without the other fields is not accepted; it gets the same caption as a broken
        // connection.
        QTest::newRow("malformed reply") << "Loader" << none << "jan"
                                         << "h" << QByteArray("{\"code\": \"200\"}") << Up << false << ended << 0 << ""
                                         << "Błąd połączenia"
                                         << "";
        QTest::newRow("service not started yet")
            << "Loader" << none << "jan"
            << "h" << test::checkAccountReply(208) << Up << false << ended << 0 << ""
            << "Usługa w trakcie zakładania"
            << "";
        QTest::newRow("other code") << "Loader" << none << "jan"
                                    << "h" << test::checkAccountReply(300) << Up << false << ended << 0 << ""
                                    << "Sprawdzanie usługi"
                                    << "";
        // Under this name a failing probe leads straight to the start, with no account check.
        // [Database] keeps its old server, since the reduction is skipped too.
        QTest::newRow("second name, service unreachable")
            << "LoaderMonitor" << QStringList{"cokolwiek"} << "jan"
            << "h" << test::checkAccountReply(0) << QByteArray() << false << started << 0 << "ArvenaMonitor cokolwiek"
            << ""
            << "stary";
        // The exact argument RUN skips the check although the service is up. The next row passes
        // run in small letters and is checked, so the comparison is case-sensitive.
        QTest::newRow("second name, RUN")
            << "LoaderMonitor" << QStringList{"RUN"} << "jan"
            << "h" << test::checkAccountReply(0) << Up << false << started << 0 << "ArvenaMonitor RUN"
            << ""
            << "stary";
        QTest::newRow("second name, run in other case is checked")
            << "LoaderMonitor" << QStringList{"run"} << "jan"
            << "h" << test::checkAccountReply(0) << Up << false << started << 0 << "ArvenaMonitor run"
            << ""
            << "db7.example";
        // The leading loader is replaced whatever its case, and the rest of the name is kept
        // letter for letter: loaderMONITORx gives ArvenaMONITORx.
        QTest::newRow("second name in any case, checked")
            << "loaderMONITORx" << none << "jan"
            << "h" << test::checkAccountReply(0) << Up << false << started << 0 << "ArvenaMONITORx"
            << ""
            << "db7.example";
        // No file ArvenaTest exists in the directory. The row still passes the build check, so the
        // compared version is read from Arvena and not from the program to be started.
        QTest::newRow("other letters after Loader")
            << "LoaderTest" << none << "jan"
            << "h" << test::checkAccountReply(0) << Up << false << started << 0 << "ArvenaTest"
            << ""
            << "db7.example";
        // stary shows that the mutex is tested before the configuration is changed: a second
        // loader leaves the first one's settings alone.
        QTest::newRow("a second loader") << "Loader" << none << "jan"
                                         << "h" << test::checkAccountReply(0) << Up << true << another << 0 << ""
                                         << ""
                                         << "stary";
        QTest::newRow("second name, a second loader")
            << "LoaderMonitor" << none << "jan"
            << "h" << test::checkAccountReply(0) << Up << true << another << 0 << ""
            << ""
            << "stary";
    }
    void startup()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, arguments);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QByteArray, accountReply);
        QFETCH(QByteArray, probeReply);
        QFETCH(bool, anotherLoader);
        QFETCH(int, decision);
        QFETCH(int, startupState);
        QFETCH(QString, started);
        QFETCH(QString, captions);
        QFETCH(QString, server);

        Workplace w;
        QVERIFY(QDir().mkdir(w.path("locks")));
        // A private lock folder keeps a loader running on the same machine, or another row, from
        // being taken for the second loader. It has to be set before the run and before the
        // competing lock below is made.
        w.state.LockFolder = w.path("locks");
        w.writeConfig(login, password);
        QVERIFY(test::writeProgram(w.path("Arvena"), test::clientRecord57()));
        w.server.setReply("/api/checkAccount", Server::Reply::text(accountReply));
        // The server itself stays up and the status address alone fails. An empty account reply is
        // different: there the connection is refused.
        w.server.setReply("/api/status", Server::Reply::text(probeReply, probeReply.isEmpty() ? 503 : 200));
        w.server.setReply("/CloudGetVersion.php", Server::Reply::text("1.0.6.58\r\n"));
        // Merely constructing the lock takes nothing; create() does, and in flagged rows it is
        // then held until the function returns, so throughout the run.
        NamedLock other(LauncherMutexName, w.state.LockFolder);
        if (anotherLoader)
            QVERIFY(other.create());

        const QUrl accountUrl = accountReply.isEmpty() ? QUrl("http://127.0.0.1:1") : w.server.baseUrl();
        QCOMPARE(int(w.run(fileName, arguments, accountUrl)), decision);
        QCOMPARE(w.state.StartupState, startupState);
        // Bare file names keep the temporary path out of the table. Joining the starts with a bar
        // also exposes an unexpected second one, since no row contains a bar.
        QStringList starts;
        for (const auto &s : w.launcher.started)
            starts.append((QStringList{QFileInfo(s.first).fileName()} + s.second).join(' '));
        QCOMPARE(starts.join('|'), started);
        // The program must be started from the loader's own folder. The name x is a mere
        // placeholder for taking the parent directory.
        if (!started.isEmpty())
            QCOMPARE(QFileInfo(w.launcher.started[0].first).absolutePath(), QFileInfo(w.path("x")).absolutePath());
        QStringList shown;
        for (const auto &box : w.dialogs.boxes())
            shown.append(box.caption);
        QCOMPARE(shown.join('|'), captions);
        QCOMPARE(w.config()->ReadString("Database", "Server", ""), server);
        // The service is asked only with a whole sign-in stored.
        const bool asked = !w.server.requestsTo("/api/checkAccount").isEmpty();
        // Three signs show that a request went out: the server was replaced, the account was
        // refused, or the loader ended after a reply. With an empty reply the request went to
        // another port, so this server saw none. For RUN: server stary, state 0, started, hence
        // asked must be false.
        QCOMPARE(asked, server == "db7.example" || startupState == 1
                            || (decision == int(StartupDecision::Ended) && !accountReply.isEmpty()));
    }

    // Before asking the service, [Database] keeps only the key and the three
    // flags; an empty key becomes the default data key.
    void databaseSectionReducedBeforeAsking()
    {
        Workplace w;
        w.writeConfig("jan", "");
        QCOMPARE(w.run("Loader", {}, w.server.baseUrl()), StartupDecision::OpenConfigurator);
        const auto config = w.config();
        // Compares names, number and order of the keys, so Server, Name, User and Password from
        // the written file must be gone.
        QCOMPARE(config->ReadSection("Database"),
                 (QStringList{"BinaryDataPassword", "DirectMode", "DisconnectMode", "ConnectionEncrypted"}));
        QCOMPARE(config->ReadString("Database", "BinaryDataPassword", ""), DefaultDataKey());
        QCOMPARE(config->ReadBool("Database", "DirectMode", false), true);
        // writeConfig() stores no DisconnectMode, so true is what the loader puts in for a missing
        // flag. The defaults passed to these three ReadBool calls are the opposite of the expected
        // values, so an absent key fails.
        QCOMPARE(config->ReadBool("Database", "DisconnectMode", false), true);
        QCOMPARE(config->ReadBool("Database", "ConnectionEncrypted", true), false);
        QCOMPARE(config->ReadString("Cloud", "Login", ""), QString("jan"));
        QCOMPARE(w.state.StoredDataKey, DefaultDataKey());
        QVERIFY(!QFile::exists(w.path("config.ini"))); // kept encrypted only
    }

    void acceptedAccountSendsTheStoredSignInAndAsksTheRequiredVersion()
    {
        Workplace w;
        w.writeConfig("jan", "tajne haslo");
        QVERIFY(test::writeProgram(w.path("Arvena"), test::clientRecord57()));
        w.server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(0, "58")));
        // The blanks in front and the line end must be stripped before the text reaches
        // RequiredVersionText.
        w.server.setReply("/CloudGetVersion.php", Server::Reply::text("  1.0.6.58\r\n"));
        QCOMPARE(w.run("Loader", {}, w.server.baseUrl()), StartupDecision::OpenConfigurator);
        // value(0) gives an empty request if none arrived, so the comparison fails instead of
        // indexing an empty list.
        const Server::Request check = w.server.requestsTo("/api/checkAccount").value(0);
        // A list of pairs fixes order and number of the fields as well. The blank in the password
        // must survive the form encoding, and bdp carries the default key because the
        // configuration had none.
        const QList<QPair<QString, QString>> form{
            {"login", "jan"}, {"password", "tajne haslo"}, {"bdp", DefaultDataKey()}};
        QCOMPARE(check.form, form);
        const Server::Request version = w.server.requestsTo("/CloudGetVersion.php").value(0);
        QCOMPARE(version.query.queryItemValue("app"), QString("arvena"));
        QCOMPARE(version.query.queryItemValue("lang"), QString("PL"));
        QCOMPARE(version.query.queryItemValue("release"), QString("58"));
        QCOMPARE(version.query.queryItemValue("date"), QString("07032026"));
        const int rid = version.query.queryItemValue("rid").toInt();
        QVERIFY(rid >= 0 && rid <= 99998);
        // Three sources meet here: the number from the account reply, the text from the update
        // server, and the installed version from the client's record.
        QCOMPARE(w.state.RequiredRelease, 58);
        QCOMPARE(w.state.RequiredVersionText, QString("1.0.6.58"));
        QCOMPARE(w.state.InstalledVersionText, QString("1.0.6.57"));
        const auto config = w.config();
        // The file had another Name and User and no Port, so this covers both overwriting and
        // adding keys.
        QCOMPARE(config->ReadString("Database", "Port", ""), QString("5433"));
        QCOMPARE(config->ReadString("Database", "Name", ""), QString("firma"));
        QCOMPARE(config->ReadString("Database", "User", ""), QString("u7"));
    }

    // A failed version request leaves the required text empty; the build
    // number still decides.
    void failedVersionRequest()
    {
        Workplace w;
        w.writeConfig("jan", "h");
        QVERIFY(test::writeProgram(w.path("Arvena"), test::clientRecord57()));
        w.server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(0, "57")));
        w.server.setReply("/CloudGetVersion.php", Server::Reply::text("", 500));
        QCOMPARE(w.run("Loader", {}, w.server.baseUrl()), StartupDecision::TargetStarted);
        QCOMPARE(w.state.RequiredVersionText, QString());
        // The failed request is reported in one box, yet it does not stop the client from
        // starting.
        QCOMPARE(w.dialogs.boxes().size(), 1);
        QCOMPARE(w.dialogs.boxes()[0].caption, QString("Błąd połączenia"));
    }

    void clientWithoutVersionEndsTheLoader()
    {
        // No Arvena file is written here, so reading its version fails. That ends the loader
        // instead of opening the configurator, although the account was accepted.
        Workplace w;
        w.writeConfig("jan", "h");
        w.server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(0)));
        w.server.setReply("/CloudGetVersion.php", Server::Reply::text("1.0.6.57"));
        QCOMPARE(w.run("Loader", {}, w.server.baseUrl()), StartupDecision::Ended);
        QVERIFY(w.launcher.started.isEmpty());
        QCOMPARE(w.dialogs.boxes().size(), 1);
        QVERIFY(w.dialogs.boxes()[0].text.startsWith("Błąd ładowania informacji o wersji.\r\nPlik: "));
    }

    void failedStartShowsTheSystemsMessage()
    {
        Workplace w;
        w.writeConfig("", "");
        w.launcher.error = "Brak pliku";
        // An empty body with a successful status does not count as a working service. The monitor
        // is therefore started unchecked, which is why the empty sign-in does no harm.
        w.server.setReply("/api/status", Server::Reply::text(""));
        // TargetStarted means the start was tried; a launcher error changes the box and not the
        // decision.
        QCOMPARE(w.run("LoaderMonitor", {}, w.server.baseUrl()), StartupDecision::TargetStarted);
        QCOMPARE(w.dialogs.boxes().size(), 1);
        QCOMPARE(w.dialogs.boxes()[0].text, "Brak pliku.\r\r" + w.path("ArvenaMonitor"));
        QCOMPARE(w.dialogs.boxes()[0].caption, QString("Loader"));
    }

    // The launcher mutex is held until the loader ends, and a successor
    // started by connecting the workstation does not find it taken.
    void successorFindsTheLauncherMutexFree()
    {
        Workplace w;
        QVERIFY(QDir().mkdir(w.path("locks")));
        w.state.LockFolder = w.path("locks");
        w.writeConfig("", "");
        // Without a sign-in the run stops at the configurator, the point from which a successor is
        // started later.
        QCOMPARE(w.run("Loader", {"arvena:U3"}, w.server.baseUrl()), StartupDecision::OpenConfigurator);
        QVERIFY(NamedLock::exists(LauncherMutexName, w.state.LockFolder));
        bool freeAtStart = false;
        // Looks at the mutex during the start itself. A check after StartSuccessor() would also
        // pass if the mutex were released too late for the new process.
        w.launcher.onStart = [&] { freeAtStart = !NamedLock::exists(LauncherMutexName, w.state.LockFolder); };
        QVERIFY(StartSuccessor(w.state, w.launcher));
        QVERIFY(freeAtStart);
        // The successor is the loader's own file with its original arguments, not the client.
        QCOMPARE(w.launcher.started.value(0).first, w.path("Loader"));
        QCOMPARE(w.launcher.started.value(0).second, QStringList{"arvena:U3"});
    }
};

QTEST_GUILESS_MAIN(TestLoaderStartup)
#include "tst_loaderstartup.moc"
