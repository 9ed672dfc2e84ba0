// The configurator window offscreen: its pages, the sign-in with its empty
// fields and the login mask, connecting this workstation, the password
// recovery and the update page.
#include "loader/configurator/loadermainform.h"
#include "loader/core/accountclient.h"
#include "loader/core/updateclient.h"
#include "platform/system/deployment.h"
#include "platform/system/namedlock.h"
#include "storage/ini/encryptedinifile.h"
#include "tests/loader/loaderfixture.h"
#include "tests/loader/updatesigning.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/loopbackhttpserver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using namespace arvena::loader;
using Server = arvena::test::LoopbackHttpServer;

namespace {

// The order of the members matters. The clients take the server's address and the clock in their
// initialisers, so both must be declared earlier, and the form stands last so that it is destroyed
// before the services it was given.
struct Window {
    QTemporaryDir dir;
    Server server;
    test::FakeLauncher launcher;
    test::FakeClock clock;
    test::DialogAnswerer dialogs;
    test::TestPublisher publisher{'p'};
    LoaderMain state;
    AccountClient account{server.baseUrl(), 5000};
    UpdateClient updates{server.baseUrl(), clock, 5000};
    std::unique_ptr<TLoaderMainForm> form;

    // The state is filled in before show(), because showing the form chooses the first page from
    // StartupState. The form goes on reading the same state object, so tests may change it after
    // construction and see the effect on the next action.
    explicit Window(int startupState = -1)
    {
        state.AppDir = dir.path() + '/';
        state.OwnPath = dir.filePath("Loader");
        state.StartupState = startupState;
        state.StoredDataKey = "KLUCZ";
        // Locks live in the temporary folder, so a test can't meet the lock of an installed
        // program or of another test.
        state.LockFolder = dir.path();
        state.ApplicationTitle = ConfiguratorTitle();
        // Both service addresses lead to the same loopback server, so every request of the form
        // can be found in one list. The public key belongs to the publisher that signs the
        // installers in the update tests.
        LoaderEndpoints endpoints{server.baseUrl(), server.baseUrl(), publisher.publicKey(),
                                  QUrl("https://www.vantorel.example")};
        form = std::make_unique<TLoaderMainForm>(
            state, ConfiguratorServices{account, updates, launcher, clock, endpoints, dir.path()});
        form->show();
    }
    // Widgets are found by object name, and findChild gives null when the name or the type doesn't
    // match. Renaming a widget in the form therefore means changing the names here as well.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return form->findChild<T *>(name);
    }
    QString page() const { return form->activePage()->objectName(); }
    // The click is delivered directly, so the form's handler has finished when this returns, boxes
    // included. Tests can compare at once, except where the handler only starts a download.
    void click(const QString &name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    // The page is opened first because opening it fills in the stored login and clears the
    // password. Texts entered before that would be lost.
    void signIn(const QString &login, const QString &password)
    {
        form->InfoZalogujSieBtnClick();
        find<QLineEdit>("Login")->setText(login);
        find<QLineEdit>("Password")->setText(password);
        click("LoginBtn");
    }
};

} // namespace

class TestConfigurator : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots, so the static setting holds for every
    // encrypted file that the tests open.
    void initTestCase() { TEncryptedIniFile::setFirstInProcess(false); }

    // Of the states tried here only 3 leads to the update page. A rejected sign-in starts on the
    // same page as no sign-in at all.
    void firstPage_data()
    {
        QTest::addColumn<int>("startupState");
        QTest::addColumn<QString>("page");
        QTest::newRow("no sign-in") << -1 << "Info";
        QTest::newRow("sign-in rejected") << 1 << "Info";
        QTest::newRow("update required") << 3 << "Update";
    }
    void firstPage()
    {
        QFETCH(int, startupState);
        QFETCH(QString, page);
        Window w(startupState);
        w.state.InstalledVersionText = "1.0.6.57";
        w.state.RequiredVersionText = "1.0.6.58";
        // The constructor has already shown the form, before the version texts were set. Hiding
        // and showing it again makes it build the first page from the changed state.
        w.form->hide();
        w.form->show();
        QCOMPARE(w.page(), page);
        QCOMPARE(w.form->windowTitle(), QString("Vantorel Arvena - Konfigurator usługi"));
        if (startupState == 3) {
            QCOMPARE(w.find<QLabel>("YourVersion")->text(), QString("Zainstalowana wersja: 1.0.6.57"));
            QCOMPARE(w.find<QLabel>("NewVersion")->text(), QString("Wymagana wersja: 1.0.6.58"));
        }
    }

    void signInPageTakesTheStoredLogin()
    {
        Window w;
        w.state.StoredLogin = "jan";
        // An old password is left in the field on purpose, so that the empty text found later
        // proves that opening the page clears it.
        w.find<QLineEdit>("Password")->setText("stare");
        w.click("InfoZalogujSieBtn");
        QCOMPARE(w.page(), QString("Logowanie"));
        QCOMPARE(w.find<QLineEdit>("Login")->text(), QString("jan"));
        QCOMPARE(w.find<QLineEdit>("Password")->text(), QString());
        // With a stored login only the password is missing, so the focus goes there. Without one
        // it goes to Login, as the next test shows.
        QCOMPARE(w.form->focusWidget(), w.find("Password"));
        w.click("LogowaniePowrotBtn");
        QCOMPARE(w.page(), QString("Info"));
    }

    void loginMaskRefusesOtherCharacters()
    {
        Window w;
        w.click("InfoZalogujSieBtn");
        QCOMPARE(w.form->focusWidget(), w.find("Login"));
        // The text is typed key by key so that each character meets the mask. The blank, the
        // exclamation mark and the percent sign are dropped, while letters, digits, underscore and
        // hyphen stay. A refused key doesn't stop the ones after it.
        QTest::keyClicks(w.find<QLineEdit>("Login"), "ja n!_k-1%");
        QCOMPARE(w.find<QLineEdit>("Login")->text(), QString("jan_k-1"));
    }

    void emptyFields_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no login") << ""
                                  << "h"
                                  << "Proszę wprowadzić identyfikator."
                                  << "Login";
        QTest::newRow("no password") << "jan"
                                     << ""
                                     << "Proszę wprowadzić hasło."
                                     << "Password";
    }
    void emptyFields()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        // The button and the Return key in the password field must run the same check. Each round
        // gets a new window, so the count of boxes and the focus start afresh.
        for (bool enter : {false, true}) {
            Window w;
            w.form->InfoZalogujSieBtnClick();
            w.find<QLineEdit>("Login")->setText(login);
            w.find<QLineEdit>("Password")->setText(password);
            if (enter)
                QTest::keyClick(w.find("Password"), Qt::Key_Return);
            else
                w.click("LoginBtn");
            QCOMPARE(w.dialogs.boxes().size(), 1);
            QCOMPARE(w.dialogs.boxes()[0].text, text);
            QCOMPARE(w.dialogs.boxes()[0].caption, QString("Logowanie do usługi"));
            // The focus must land on the field that is still empty, ready for typing.
            QCOMPARE(w.form->focusWidget(), w.find(focus));
            // The check happens before anything is sent: an empty field costs no request.
            QVERIFY(w.server.requests().isEmpty());
        }
    }

    // Three blanks are not an empty field. The check for emptiness sees them as typed and lets
    // them pass, and only then is the password trimmed, so the service receives an empty one and
    // its own refusal is shown.
    void passwordOfBlanksIsSentTrimmed()
    {
        Window w;
        w.server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(202)));
        w.form->InfoZalogujSieBtnClick();
        w.find<QLineEdit>("Login")->setText("jan");
        w.find<QLineEdit>("Password")->setText("   ");
        QTest::keyClick(w.find("Password"), Qt::Key_Return);
        QCOMPARE(w.server.requests().size(), 1);
        QCOMPARE(w.server.requests()[0].field("password"), QString());
        QCOMPARE(w.dialogs.boxes().value(0).text, QString("Nieprawidłowe hasło do usługi."));
        // A rejected sign-in leaves the user on the same page to correct the entry.
        QCOMPARE(w.page(), QString("Logowanie"));
    }

    // The button is hidden only if both login and password equal the stored ones. With jan and h
    // typed, a stored jan with another password is enough to offer it again.
    void connectButtonOnlyForAnotherSignIn_data()
    {
        QTest::addColumn<QString>("storedLogin");
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<bool>("offered");
        QTest::newRow("the stored sign-in") << "jan"
                                            << "h" << false;
        QTest::newRow("another password") << "jan"
                                          << "stare" << true;
        QTest::newRow("nothing stored") << ""
                                        << "" << true;
    }
    void connectButtonOnlyForAnotherSignIn()
    {
        QFETCH(QString, storedLogin);
        QFETCH(QString, storedPassword);
        QFETCH(bool, offered);
        Window w;
        w.state.StoredLogin = storedLogin;
        w.state.StoredPassword = storedPassword;
        w.server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(0, "58")));
        w.signIn("jan", "h");
        QCOMPARE(w.page(), QString("AktualneParametry"));
        // isVisible() is true only when the page holding the button is shown too, so the page is
        // compared first. Otherwise a wrong page would look like a hidden button.
        QCOMPARE(w.find("AktywujStanowiskoBtn")->isVisible(), offered);
        QVERIFY(w.dialogs.boxes().isEmpty());
    }

    // This walks the whole way: sign-in, the page with the current parameters, the key page, the
    // confirmation, the written settings and the new start of the program. Each step depends on
    // the page that the one before has opened.
    void connectingThisWorkstation()
    {
        Window w;
        w.server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(0, "58")));
        w.state.Arguments = QStringList{"arvena:U9"};
        // The test holds the launcher's lock through the state, as a running launcher would.
        // Creating it here gives the later check its meaning: the lock can be gone only because
        // the form let it go.
        w.state.LauncherMutex = std::make_shared<NamedLock>(LauncherMutexName, w.state.LockFolder);
        QVERIFY(w.state.LauncherMutex->create());
        w.signIn("jan", "h");
        w.click("AktywujStanowiskoBtn");
        QCOMPARE(w.page(), QString("Klucz"));
        QCOMPARE(w.find<QPushButton>("KluczDalejBtn")->text(), QString("Aktywuj stanowisko"));
        QCOMPARE(w.form->focusWidget(), w.find("EncryptionKey"));
        QVERIFY(!w.find<QLabel>("KluczOpis1")->text().isEmpty());
        // Going back and forward again must leave the key page usable, so the rest of the test
        // runs on its second opening.
        w.click("KluczPowrotBtn");
        QCOMPARE(w.page(), QString("AktualneParametry"));
        w.click("AktywujStanowiskoBtn");

        // No: nothing happens.
        w.dialogs.answer(DialogService::No);
        w.click("KluczDalejBtn");
        QVERIFY(w.launcher.started.isEmpty());
        QCOMPARE(w.page(), QString("Klucz"));

        w.find<QLineEdit>("EncryptionKey")->setText("Tajny#Klucz");
        // The answer has to be set before the click, because the question is asked and answered
        // while the click is still being handled.
        w.dialogs.answer(DialogService::Yes);
        w.click("KluczDalejBtn");
        // last() is needed since the box answered with No is still in the list.
        QCOMPARE(w.dialogs.boxes().last().caption, QString("Aktywacja stanowiska"));
        QCOMPARE(w.launcher.started.size(), 1);
        // The program started is the one named by OwnPath, with the arguments this run was given,
        // so arvena:U9 reaches the new process unchanged.
        QCOMPARE(w.launcher.started[0].first, w.state.OwnPath);
        QCOMPARE(w.launcher.started[0].second, QStringList{"arvena:U9"});
        QVERIFY(!NamedLock::exists(LauncherMutexName, w.state.LockFolder));
        QVERIFY(!w.form->isVisible());
        // A new object reads the settings back from disk, which proves that they were saved and
        // not merely kept in memory by the form.
        TEncryptedIniFile config(w.dir.filePath("config.ini"));
        QCOMPARE(config.ReadString("Cloud", "Login", ""), QString("jan"));
        QCOMPARE(config.ReadString("Cloud", "Password", ""), QString("h"));
        QCOMPARE(config.ReadString("Database", "BinaryDataPassword", ""), QString("Tajny#Klucz"));
        QCOMPARE(config.ReadString("Database", "Server", ""), QString("db7.example"));
        QCOMPARE(config.ReadString("System", "LastUser", ""), QString("0"));
    }

    void connectingWithAnEmptyKeyStoresTheDefaultKey()
    {
        Window w;
        w.server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(0, "58")));
        w.dialogs.answer(DialogService::Yes);
        // The pages are skipped by a direct call, yet the question still comes, hence the Yes
        // above. An empty key must be replaced by DefaultDataKey(), not by the StoredDataKey that
        // Window puts into the state.
        w.form->ActivateComputer("jan", "h", "");
        TEncryptedIniFile config(w.dir.filePath("config.ini"));
        QCOMPARE(config.ReadString("Database", "BinaryDataPassword", ""), DefaultDataKey());
    }

    void connectingRejected()
    {
        Window w;
        w.server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(201)));
        w.dialogs.answer(DialogService::Yes);
        w.form->ActivateComputer("jan", "h", "k");
        // The confirmation box comes first and the refusal of the service second, so the last one
        // is compared. After a refusal nothing may be started.
        QCOMPARE(w.dialogs.boxes().last().text, QString("Nieprawidłowy identyfikator konta."));
        QVERIFY(w.launcher.started.isEmpty());
        QVERIFY(!QFile::exists(w.dir.filePath("config.dat")));
    }

    // The captions column lists the boxes in the order in which they appear, so it checks their
    // number too. The columns sent and closed are separate because an unknown login sends a
    // request but leaves the window open.
    void passwordRecovery_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("closed");
        const QByteArray accepted = R"({"code": "200", "message": "Reset Password", "apiCode": 0})";
        const QByteArray unknown = R"({"code": "200", "message": "Reset Password", "apiCode": 205})";
        // A single blank counts as no login here, unlike a password of blanks at sign-in. The mask
        // would refuse it from the keyboard, but setText puts it into the field all the same.
        QTest::newRow("no login") << " " << int(DialogService::Yes) << accepted << QStringList{"Odzyskiwanie hasła"}
                                  << false << false;
        QTest::newRow("not confirmed") << "jan" << int(DialogService::No) << accepted
                                       << QStringList{"Odzyskiwanie hasła"} << false << false;
        // Success adds no second box: the only one is the question before sending, and the window
        // then closes.
        QTest::newRow("accepted") << "jan" << int(DialogService::Yes) << accepted << QStringList{"Odzyskiwanie hasła"}
                                  << true << true;
        QTest::newRow("unknown login") << "jan" << int(DialogService::Yes) << unknown
                                       << QStringList{"Odzyskiwanie hasła", "Odzyskiwanie hasła"} << true << false;
    }
    void passwordRecovery()
    {
        QFETCH(QString, login);
        QFETCH(int, answer);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, captions);
        QFETCH(bool, sent);
        QFETCH(bool, closed);
        Window w;
        w.server.setReply("/api/resetPassword", Server::Reply::text(reply));
        w.form->InfoZalogujSieBtnClick();
        w.find<QLineEdit>("Login")->setText(login);
        w.dialogs.answer(DialogService::Button(answer));
        w.click("OdzyskajHasloBtn");
        QStringList shown;
        for (const auto &box : w.dialogs.boxes())
            shown.append(box.caption);
        // The whole list is compared before the first box is read, so the index below can't run
        // past its end.
        QCOMPARE(shown, captions);
        if (login.trimmed().isEmpty()) {
            QCOMPARE(w.dialogs.boxes()[0].text, QString("Proszę wprowadzić identyfikator."));
        } else {
            QVERIFY(w.dialogs.boxes()[0].text.endsWith("\r\n\r\nCzy chcesz kontynuować?"));
            QCOMPARE(w.dialogs.boxes()[0].buttons, DialogService::Yes | DialogService::No);
        }
        // The request may leave only after a Yes, so it must be missing both without a login and
        // after a No.
        QCOMPARE(!w.server.requestsTo("/api/resetPassword").isEmpty(), sent);
        QCOMPARE(!w.form->isVisible(), closed);
    }

    void updatePageDownloadsAndRunsTheInstaller()
    {
        Window w(3);
        w.state.RequiredRelease = 58;
        w.state.RequiredVersionText = "1.0.6.58";
        const QByteArray installer = "#!/bin/sh\nexit 0\n";
        Server::Reply reply = Server::Reply::text(installer);
        // The signature covers the release number together with the bytes of the installer. The 58
        // must therefore match RequiredRelease above, and the bytes signed must be the ones
        // served.
        reply.headers.append({SignatureHeader, w.publisher.sign(58, installer).toBase64()});
        w.server.setReply("/CloudUpdateDownload.php", reply);
        w.click("PobierzInstaluj");
        // The button is disabled as soon as the download starts, so a second click can't begin
        // another one. The download itself runs on in the event loop, which is why the next line
        // waits instead of comparing at once.
        QVERIFY(!w.find("PobierzInstaluj")->isEnabled());
        QTRY_COMPARE(w.launcher.started.size(), 1);
        QCOMPARE(w.launcher.started[0].second, QStringList{"/silent"});
        // The file name is put together from a fixed start and RequiredVersionText, here 1.0.6.58.
        QCOMPARE(QFileInfo(w.launcher.started[0].first).fileName(), QString("update_arvena_1.0.6.58"));
        // The bar counts bytes: the script has 17, ten in its first line and seven in its second,
        // and the bar must end at that number.
        QCOMPARE(w.find<QProgressBar>("_pb")->value(), installer.size());
        QVERIFY(!w.form->isVisible());
    }

    void failedDownloadMayBeTriedAgain()
    {
        Window w(3);
        w.state.RequiredRelease = 58;
        w.server.setReply("/CloudUpdateDownload.php", Server::Reply::truncated("#!/bin/sh\n", 1000));
        w.click("PobierzInstaluj");
        // The failure arrives through the event loop after the click has returned, so the test
        // waits for the box. The checks below describe the state the form must be in by then.
        QTRY_COMPARE(w.dialogs.boxes().size(), 1);
        QCOMPARE(w.dialogs.boxes()[0].text, QString("Wystąpił błąd podczas pobierania aktualizacji."));
        QCOMPARE(w.dialogs.boxes()[0].caption, ConfiguratorTitle());
        QCOMPARE(w.dialogs.boxes()[0].icon, DialogService::Error);
        QVERIFY(w.find("PobierzInstaluj")->isEnabled());
        // The bar goes back to 0 and the button is enabled, so another try starts from the same
        // state as the first. Nothing is launched from a download that was cut short, and the
        // window stays open.
        QCOMPARE(w.find<QProgressBar>("_pb")->value(), 0);
        QVERIFY(w.launcher.started.isEmpty());
        QVERIFY(w.form->isVisible());
        w.click("UpdateZamknij");
        QVERIFY(!w.form->isVisible());
    }

    void pictureOpensTheWebSite()
    {
        Window w;
        // The address comes from the last of the endpoints that Window passes in. DialogAnswerer
        // records it, so the test can compare it.
        QTest::mouseClick(w.find("Image1"), Qt::LeftButton);
        QCOMPARE(w.dialogs.openedUrls(), QList<QUrl>{QUrl("https://www.vantorel.example")});
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates here, while the guiless form would provide
// only a QCoreApplication.
QTEST_MAIN(TestConfigurator)
#include "tst_configurator.moc"
