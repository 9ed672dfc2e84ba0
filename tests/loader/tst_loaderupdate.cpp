// The version check's helpers and the update: a correctly signed installer
// from a loopback server is written into a private folder and run; every
// fault of the transfer or the signature starts nothing and leaves no file;
// the wait for the tray monitor.
#include "loader/core/accountclient.h"
#include "loader/core/loadersettings.h"
#include "loader/core/platformservices.h"
#include "loader/core/updateclient.h"
#include "platform/system/namedlock.h"
#include "tests/loader/loaderfixture.h"
#include "tests/loader/updatesigning.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/loopbackhttpserver.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace arvena;
using namespace arvena::loader;
using Server = arvena::test::LoopbackHttpServer;

namespace {

// Writes its arguments to installer-ran one level above its own folder. As the installer lies in a
// private subfolder, the marker lands in the test's temporary directory.
const QByteArray Installer = "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/../installer-ran\"\n";

// Lists folders and hidden entries too, so an empty private folder left behind is noticed as well
// as a file.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// Turns the asynchronous transfer into a blocking call. The result is copied out before client and
// transfer are destroyed; when nothing finishes within ten seconds, a default-made result is
// returned.
HttpResult download(Server &server, int release, const test::FakeClock &clock)
{
    UpdateClient client(server.baseUrl(), clock, 5000);
    UpdateDownload transfer;
    // Must be connected before start(), or a transfer that finishes at once would go unseen.
    QSignalSpy finished(&transfer, &UpdateDownload::finished);
    transfer.start(client.downloadRequest(release));
    if (!finished.wait(10000))
        return {};
    return finished.at(0).at(0).value<HttpResult>();
}

} // namespace

class TestLoaderUpdate : public QObject {
    Q_OBJECT
private slots:
    // QSignalSpy keeps signal arguments as QVariant, and download() takes the result out of one,
    // so the type has to be known to the meta-object system first.
    void initTestCase() { qRegisterMetaType<arvena::net::HttpResult>(); }

    // The build is the fourth number. Text in another form gives 0, including a leading blank, so
    // callers have to trim a server's reply first.
    void buildNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("build");
        QTest::newRow("four numbers") << "1.0.6.57" << 57;
        QTest::newRow("three numbers") << "1.0.6" << 0;
        QTest::newRow("letters") << "1.0.6.5a" << 0;
        QTest::newRow("blanks") << " 1.0.6.57" << 0;
    }
    void buildNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, build);
        QCOMPARE(GetBuildNumber(text), build);
    }

    void antiCacheTail()
    {
        test::FakeClock clock;
        clock.date = QDate(2027, 1, 2);
        const QString tail = GetAntiCacheParams(clock);
        QVERIFY2(tail.startsWith("date=02012027&rid="), qPrintable(tail));
        // Skips the 18 characters of the prefix checked above: 5 for date=, 8 digits and 5 for
        // &rid=. What is left must be the number alone for toInt() to read it.
        const int rid = tail.mid(18).toInt();
        QVERIFY(rid >= 0 && rid <= 99998);
    }

    void downloadRequest()
    {
        test::FakeClock clock;
        UpdateClient client(QUrl("https://aktualizacje.example/sciezka/"), clock);
        const QNetworkRequest request = client.downloadRequest(58);
        QCOMPARE(request.url().path(), QString("/sciezka/CloudUpdateDownload.php"));
        // The query begins with an ampersand, and the date and rid tail follows the release; the
        // base address keeps its own folder in the path.
        QVERIFY(request.url().query().startsWith("&app=arvena&lang=PL&release=58&date=07032026&rid="));
        QCOMPARE(request.rawHeader("Pragma"), QByteArray("no-cache"));
    }

    void signedInstallerRuns()
    {
        QTemporaryDir temp;
        test::TestPublisher publisher('p');
        Server server;
        Server::Reply reply = Server::Reply::text(Installer);
        // The signature covers the release number together with the bytes, and travels in a header
        // as Base64.
        reply.headers.append({SignatureHeader, publisher.sign(58, Installer).toBase64()});
        server.setReply("/CloudUpdateDownload.php", reply);
        test::FakeClock clock;
        const HttpResult result = download(server, 58, clock);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(server.requests()[0].header("Pragma"), QByteArray("no-cache"));

        DetachedProcessLauncher launcher;
        std::unique_ptr<NamedLock> updateMutex;
        // Both paths are the test's own directory, so a monitor running on the machine is not seen
        // and the installer's folder can be found below.
        QVERIFY(RunDownloadedUpdate(result, {58, "1.0.6.58", publisher.publicKey(), temp.path(), temp.path()}, clock,
                                    launcher, updateMutex));
        QVERIFY(!updateMutex); // no monitor ran
        QVERIFY(clock.sleeps.isEmpty());
        const QStringList folders = QDir(temp.path()).entryList({"arvena-update-*"}, QDir::Dirs);
        QCOMPARE(folders.size(), 1);
        const QString folder = temp.filePath(folders[0]);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // Only the owner may enter the folder, so another user cannot exchange the installer
        // between writing and running. The mask removes the file type bits that st_mode also
        // holds.
        QCOMPARE(st.st_mode & 0777, 0700u);
        QFile installed(folder + "/update_arvena_1.0.6.58");
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), Installer);
        // The installer runs detached, so it may still be working when the call returns. The size
        // is polled and not mere existence, because the shell creates the file before echo fills
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(temp.filePath("installer-ran")).size() > 0, 10000);
        QFile marker(temp.filePath("installer-ran"));
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll().trimmed(), QByteArray("/silent"));
    }

    // Faults 0, 1 and 6 break the transfer, 2 to 5 the signature, and 7 takes away the key to
    // verify with. The numbers are used as conditions in the test below.
    void faultyUpdateStartsNothing_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("truncated body") << 0;
        QTest::newRow("no Content-Length") << 1;
        QTest::newRow("bad signature") << 2;
        QTest::newRow("valid signature for another release") << 3;
        QTest::newRow("another publisher") << 4;
        QTest::newRow("no signature") << 5;
        QTest::newRow("server error") << 6;
        QTest::newRow("no publisher key configured") << 7;
    }
    void faultyUpdateStartsNothing()
    {
        QFETCH(int, fault);
        QTemporaryDir temp;
        test::TestPublisher publisher('p');
        test::TestPublisher stranger('s');
        QByteArray signature = publisher.sign(58, Installer);
        // Flipping one bit keeps length and encoding valid, so it is the verification that has to
        // reject it.
        if (fault == 2)
            signature[5] = char(signature[5] ^ 1);
        // A genuine signature over the same bytes, but made for release 57: an older release's
        // signature must not pass for 58.
        if (fault == 3)
            signature = publisher.sign(57, Installer);
        if (fault == 4)
            signature = stranger.sign(58, Installer);
        // The truncated reply announces one byte more than it sends. The transfer faults keep the
        // correct signature, so nothing but the transfer can be the reason for refusal.
        Server::Reply reply = fault == 0   ? Server::Reply::truncated(Installer, Installer.size() + 1)
                              : fault == 1 ? Server::Reply::withoutLength(Installer)
                              : fault == 6 ? Server::Reply::text(Installer, 500)
                                           : Server::Reply::text(Installer);
        if (fault != 5)
            reply.headers.append({SignatureHeader, signature.toBase64()});
        Server server;
        server.setReply("/CloudUpdateDownload.php", reply);
        test::FakeClock clock;
        const HttpResult result = download(server, 58, clock);
        // True for 2, 3, 4, 5 and 7: those transfers succeed and the refusal has to come from
        // RunDownloadedUpdate().
        QCOMPARE(result.ok, fault >= 2 && fault != 6);

        test::FakeLauncher launcher;
        std::unique_ptr<NamedLock> updateMutex;
        // A missing key must refuse the update, not switch the check off.
        const QByteArray key = fault == 7 ? QByteArray() : publisher.publicKey();
        QVERIFY(!RunDownloadedUpdate(result, {58, "1.0.6.58", key, temp.path(), temp.path()}, clock, launcher,
                                     updateMutex));
        QVERIFY(launcher.started.isEmpty());
        QCOMPARE(filesBelow(temp.path()), QStringList());
    }

    void failedStartLeavesNoFile()
    {
        QTemporaryDir temp;
        test::TestPublisher publisher('p');
        // Built by hand, without a server, with a valid signature. The one thing that can fail is
        // the start.
        HttpResult result;
        result.ok = true;
        result.body = Installer;
        result.headers.append({SignatureHeader, publisher.sign(58, Installer).toBase64()});
        test::FakeLauncher launcher;
        launcher.error = "Brak uprawnień";
        test::FakeClock clock;
        std::unique_ptr<NamedLock> updateMutex;
        QVERIFY(!RunDownloadedUpdate(result, {58, "", publisher.publicKey(), temp.path(), temp.path()}, clock, launcher,
                                     updateMutex));
        // The fake launcher records the attempt even when it reports an error, so the installer
        // had been written and was then removed with its folder.
        QCOMPARE(launcher.started.size(), 1);
        QCOMPARE(filesBelow(temp.path()), QStringList());
    }

    // Text with other characters than digits and dots is dropped as a whole, not cleaned: 1.0 beta
    // gives no version at all, not 1.0. A path from the server thus cannot lead out of the folder.
    void serverVersionTextInTheFileName_data()
    {
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("digits and dots") << "1.0.6.58"
                                         << "update_arvena_1.0.6.58";
        QTest::newRow("empty") << ""
                               << "update_arvena_";
        QTest::newRow("a path") << "../../bin/x"
                                << "update_arvena_";
        QTest::newRow("letters") << "1.0 beta"
                                 << "update_arvena_";
    }
    void serverVersionTextInTheFileName()
    {
        QFETCH(QString, versionText);
        QFETCH(QString, fileName);
        QTemporaryDir temp;
        const QString path = WriteInstaller(Installer, versionText, temp.path());
        QCOMPARE(QFileInfo(path).fileName(), fileName);
        // Fourteen characters are the fixed part of the folder name; what follows differs from
        // call to call.
        QCOMPARE(QFileInfo(path).dir().dirName().left(14), QString("arvena-update-"));
        // The two entries are the private folder and the installer in it.
        QCOMPARE(filesBelow(temp.path()).size(), 2);
    }

    void versionRequestFailureShowsTheConnectionBox()
    {
        test::DialogAnswerer dialogs;
        test::FakeClock clock;
        UpdateClient client(QUrl("http://127.0.0.1:1"), clock, 5000);
        QCOMPARE(client.GetFullVersion(58, true), QString());
        QCOMPARE(dialogs.boxes().size(), 1);
        QVERIFY(dialogs.boxes()[0].text.startsWith("GetFullVersion: Błąd połączenia z serwerem."));
    }

    void monitorWait_data()
    {
        QTest::addColumn<bool>("monitorRuns");
        QTest::addColumn<bool>("monitorQuits");
        QTest::addColumn<int>("sleeps");
        QTest::newRow("no monitor: no update mutex, no wait") << false << false << 0;
        QTest::newRow("monitor quits on the update mutex") << true << true << 1;
        QTest::newRow("monitor does not quit: five waits") << true << false << 5;
    }
    void monitorWait()
    {
        QFETCH(bool, monitorRuns);
        QFETCH(bool, monitorQuits);
        QFETCH(int, sleeps);
        QTemporaryDir locks;
        // Held by pointer so that onSleep can release it in mid-wait, as a monitor that quits
        // would.
        auto monitor = std::make_unique<NamedLock>(MonitorMutexName, locks.path());
        if (monitorRuns)
            QVERIFY(monitor->create());
        test::FakeClock clock;
        // Runs in place of real waiting. The update mutex must already exist at the first sleep,
        // because it is the sign on which the monitor quits.
        clock.onSleep = [&] {
            QVERIFY(NamedLock::exists(UpdateMutexName, locks.path()));
            if (monitorQuits)
                monitor.reset();
        };
        const std::unique_ptr<NamedLock> updateMutex = WaitForMonitor(clock, locks.path());
        // One entry per wait: a monitor that quits during the first sleep leaves a single 2000,
        // one that stays leaves five.
        QCOMPARE(clock.sleeps, QList<int>(sleeps, 2000));
        // After the fifth wait the mutex is still handed back, so a stubborn monitor delays the
        // update but does not cancel it. The caller keeps the mutex for as long as it holds the
        // pointer.
        QCOMPARE(bool(updateMutex), monitorRuns);
        QCOMPARE(NamedLock::exists(UpdateMutexName, locks.path()), monitorRuns);
    }
};

QTEST_GUILESS_MAIN(TestLoaderUpdate)
#include "tst_loaderupdate.moc"
