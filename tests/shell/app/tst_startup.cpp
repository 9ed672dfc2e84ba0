/*
 * Drives the client's start, from reading its configuration to an open database connection. Most
 * tests prepare a configuration or a changed schema version, queue an answer for the retry dialog
 * and then call DBConnect, comparing what the dialog showed with the state left behind. The answer
 * has to be queued first, because the dialog is answered while DBConnect is still running. The
 * remaining tests cover the server text built from settings, the splash delay, reading the
 * configuration and the names of user rights in another language.
 */
#include "clientfixture.h"

#include "platform/widgets/ribbon.h"
#include "shell/dialogs/splashform.h"
#include "shell/dialogs/ustawieniaserweraform.h"
#include "shell/core/services/dbconnect.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
// What the retry dialog showed, and the answer given.
struct RetryDialog {
    QString error;
    QString server;
    QString password;
    // Stays false if the dialog never opened, so a test that expects true also proves the dialog
    // was reached.
    bool compact = false;
};

// Only queues the handler; it runs when the client opens the dialog. seen is held by reference and
// must outlive that moment, while result and before are copied into the handler.
void answerRetry(ClientFixture &f, RetryDialog &seen, int result, std::function<void()> before = {})
{
    f.answerer.answerWindow([&seen, result, before](QObject *w) {
        auto *form = qobject_cast<TUstawieniaSerweraForm *>(w);
        seen.error = form->ErrorMemo->toPlainText();
        seen.server = form->ServerEdit->text();
        seen.password = form->PasswordEdit->text();
        // isHidden reports an explicit hide, whether or not the dialog itself is on screen.
        // isVisible would also be false for a panel whose dialog is not shown.
        seen.compact = form->SettingsPanel->isHidden();
        if (before)
            before();
        // Returned after before has run, so whatever it changed is in place when DBConnect acts on
        // the answer.
        return result;
    });
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void connectsAndShowsServer()
    {
        ClientFixture f;
        TMainForm &m = f.connected();
        QVERIFY(m._connected);
        QVERIFY(f.answerer.windows().isEmpty());
        QVERIFY(!m.StatusPanel[3]->isHidden()); // ConfigEncrypted = 0 shows the server
        QCOMPARE(m.StatusPanel[3]->text(), m.computerName() + "\\SQLEXPRESS");
    }

    void missingDatabaseOpensRetryDialog()
    {
        ClientFixture f;
        f.writeConfig({}, "nie_ma_takiej_bazy");
        RetryDialog seen;
        answerRetry(f, seen, QDialog::Rejected);
        // The test calls DBConnect itself, so that the answer is queued before the attempt that
        // fails.
        TMainForm &m = f.client();
        m.DBConnect();
        QVERIFY(!m._connected);
        QCOMPARE(f.answerer.windows(), QStringList({"UstawieniaSerweraForm"}));
        QCOMPARE(seen.error, QString("Brak bazy danych \"nie_ma_takiej_bazy\" na wyspecyfikowanym serwerze SQL."));
        // Given up: the client runs on signed out and the sign-in does nothing.
        m.FormActivate();
        m.LoginBtnClick();
        // The list has not grown: neither the activation nor the click opened a sign-in window or
        // a second retry dialog.
        QCOMPARE(f.answerer.windows(), QStringList({"UstawieniaSerweraForm"}));
        QVERIFY(m.Ribbon->isButtonShown("LoginBtn"));
        QVERIFY(!m.Ribbon->isHidden()); // the signed-out ribbon, not an empty window
    }

    void retryReadsTheSettingsAgain()
    {
        ClientFixture f;
        f.writeConfig({}, "nie_ma_takiej_bazy");
        RetryDialog seen;
        // The file is corrected while the dialog is open. Accepted can therefore lead to a
        // connection only if the settings are read again; a retry with the old ones would miss the
        // database once more.
        answerRetry(f, seen, QDialog::Accepted, [&f] { f.writeConfig({}); });
        TMainForm &m = f.client();
        m.DBConnect();
        QVERIFY(m._connected);
        QCOMPARE(f.answerer.windows().size(), 1);
    }

    void schemaVersionMismatch_data()
    {
        QTest::addColumn<QString>("wersja");
        QTest::addColumn<bool>("hosted");
        // %1 and %2 are filled in by the test, as the client's version is known only once the
        // client exists.
        QTest::addColumn<QString>("message");
        QTest::newRow("older database") << "update wersja set db_version = db_version - 1" << false
                                        << "Nieaktualna wersja programu (S%1/C%2)";
        // Without a row the database version counts as 0, already written as S0, which leaves only
        // %2 to fill.
        QTest::newRow("no version row") << "delete from wersja" << false << "Nieaktualna wersja programu (S0/C%2)";
        QTest::newRow("hosted edition") << "update wersja set db_version = db_version + 1" << true
                                        << "Nieaktualna wersja programu. Uruchom program ponownie w celu instalacji "
                                           "aktualizacji.";
    }
    void schemaVersionMismatch()
    {
        QFETCH(QString, wersja);
        QFETCH(bool, hosted);
        QFETCH(QString, message);
        ClientFixture f;
        QVERIFY(f.exec(wersja));
        f.state.hostedMode = hosted;
        RetryDialog seen;
        answerRetry(f, seen, QDialog::Rejected);
        TMainForm &m = f.client();
        m.DBConnect();
        QVERIFY(!m._connected);
        const int app = m.AppDBVersion;
        // With an AppDBVersion of 57, say, the older database gives (S56/C57). In the text without
        // a row, arg() fills the lowest marker present, so the single argument reaches %2. The
        // hosted text has no marker and is compared as it stands.
        if (message.contains("%1"))
            message = message.arg(app - 1).arg(app);
        else if (message.contains("%2"))
            message = message.arg(app);
        QCOMPARE(seen.error, message);
        // Reading the version needs an open database, so the refusal has to close it again and not
        // merely leave _connected false.
        QVERIFY(!m.MainDB.isOpen());
    }

    void retryDialogMasksPasswordAndShowsServerText()
    {
        ClientFixture f;
        // The attempt is expected to fail on port 1 of the local machine, which brings up the
        // dialog with a password among its settings.
        f.writeConfig({"Database|WinAuth|0", "Database|DirectMode|0", "Database|Server|127.0.0.1", "Database|Port|1",
                       "Database|User|arvena", "Database|Password|Tajne#haslo1"});
        RetryDialog seen;
        answerRetry(f, seen, QDialog::Rejected);
        f.client().DBConnect();
        QCOMPARE(seen.server, QString("tcp:127.0.0.1,1"));
        // Twelve asterisks, one for each character of the configured password.
        QCOMPARE(seen.password, QString(12, '*'));
        QVERIFY(!seen.error.isEmpty());
        QVERIFY(!seen.error.contains("Tajne#haslo1"));
        QVERIFY(!seen.compact);
    }

    void encryptedConfigHidesServerAndCompactsDialog()
    {
        ClientFixture f;
        // The missing database is what brings up the dialog; without it seen.compact could not
        // become true.
        f.writeConfig({"System|ConfigEncrypted|1"}, "nie_ma_takiej_bazy");
        RetryDialog seen;
        answerRetry(f, seen, QDialog::Rejected);
        TMainForm &m = f.client();
        m.DBConnect();
        QVERIFY(seen.compact);
        QVERIFY(m.StatusPanel[3]->isHidden());
        // The plain file was taken up and encrypted by the first reading.
        QVERIFY(!QFile::exists(f.configFile()));
        QVERIFY(QFile::exists(f.appPath() + "config.dat"));
    }

    void serverTextFromSettings_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("server");
        // PC01 is the computer name the test passes in; it stands in for the empty server.
        QTest::newRow("empty server, Windows authentication") << QStringList() << "PC01\\SQLEXPRESS";
        QTest::newRow("server and port with SQL authentication")
            << QStringList({"Database|WinAuth|0", "Database|Server|srv", "Database|Port|1500"}) << "tcp:srv,1500";
        // The missing port falls back to 1433, and the empty server leaves nothing between the
        // colon and the comma.
        QTest::newRow("empty server with SQL authentication") << QStringList({"Database|WinAuth|0"}) << "tcp:,1433";
        // Neither the tcp: prefix nor a port is added here, although WinAuth is 0 as in the rows
        // above.
        QTest::newRow("direct mode keeps the text")
            << QStringList({"Database|WinAuth|0", "Database|DirectMode|1", "Database|Server|srv\\inst"}) << "srv\\inst";
    }
    void serverTextFromSettings()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, server);
        // No client or database takes part: readDatabaseConfig gets the settings and the computer
        // name as arguments.
        TMemIniFile ini;
        for (const QString &k : keys) {
            // Each key is section|name|value, so a value must not contain the separator itself.
            const QStringList p = k.split('|');
            ini.WriteString(p[0], p[1], p[2]);
        }
        QCOMPARE(readDatabaseConfig(ini, "PC01").settings.server, server);
    }

    void splashLinesWaitOnlyInFirstInstance_data()
    {
        QTest::addColumn<bool>("first");
        QTest::newRow("first instance") << true;
        QTest::newRow("second copy") << false;
    }
    void splashLinesWaitOnlyInFirstInstance()
    {
        QFETCH(bool, first);
        ClientFixture f;
        f.state.firstInstance = first;
        TMainForm &m = f.client();
        m.showSplash();
        QElapsedTimer timer;
        timer.start();
        m.setSplashInfo("Łączenie się z bazą danych...");
        const qint64 elapsed = timer.elapsed();
        if (first) {
            // The lower bound shows that setSplashInfo itself blocks for the wait. In the second
            // copy the upper bound shows that it returns without one, and the splash text stays
            // empty.
            QVERIFY(elapsed >= 390);
            QCOMPARE(m.SplashInfo(), QString("Łączenie się z bazą danych..."));
        } else {
            QVERIFY(elapsed < 100);
            QCOMPARE(m.SplashInfo(), QString());
        }
    }

    void unreadableConfigEndsTheProgram()
    {
        ClientFixture f;
        QFile::remove(f.configFile());
        // A folder cannot be read as a file even by root, whom permission bits would not stop. The
        // file has to be removed first, or mkpath could not create the folder.
        QVERIFY(QDir().mkpath(f.configFile())); // a folder where the file should be
        QVERIFY(!f.client().readConfig());
        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().first().caption, QString("Arvena24"));
        QCOMPARE(f.answerer.boxes().first().text,
                 QString("Błąd przy odczycie pliku konfiguracyjnego. Skontaktuj się z producentem programu lub "
                         "administratorem."));
    }

    void hostedModeFromCloudLogin()
    {
        ClientFixture f;
        f.writeConfig({"Cloud|Login|firma@example.com"});
        QVERIFY(f.client().readConfig());
        QVERIFY(f.state.hostedMode);
    }

    void rightNamesAreFilledForOtherLanguages()
    {
        ClientFixture f;
        // Set before the client connects, so that it runs in English from the start.
        f.state.languageCode = "en";
        TMainForm &m = f.connected();
        m.TranslateUserRights();
        QCOMPARE(GetSQLValue("select count(*) from uprawnienia where group_name_en is null or right_name_en is null",
                             varInteger, false, f.db())
                     .toInt(),
                 0);
        // The two counts agree only if every right has nazwa_uprawnienia copied as its English
        // name; a null or differing name would make the first count smaller.
        QCOMPARE(GetSQLValue("select count(*) from uprawnienia where right_name_en = nazwa_uprawnienia", varInteger,
                             false, f.db())
                     .toInt(),
                 GetSQLValue("select count(*) from uprawnienia", varInteger, false, f.db()).toInt());
    }
};

// The client is built of widgets, so the tests need the QApplication this macro creates.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
