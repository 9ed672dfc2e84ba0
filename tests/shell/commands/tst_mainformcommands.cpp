/*
 * Presses the commands of the main window's ribbon and status bar and checks what follows in the
 * database, the program folder, the panels, the message boxes and the opened windows. Most tests
 * sign Anna in through signedInAnna, queue answers in f.answerer and then click. The answers must
 * be queued before the click, because the windows and questions are answered while the click is
 * still being handled. Files such as local.ini and the help pages have to be in place before the
 * sign-in that is meant to notice them.
 */
#include "framework/windows/formlistingform.h"
#include "platform/widgets/ribbon.h"
#include "shell/help/helpform.h"
#include "shell/core/services/localsettings.h"
#include "shell/core/services/storedfiles.h"
#include "storage/ini/encryptedinifile.h"
#include "tests/shell/app/clientfixture.h"
#include "tests/support/testdata.h"

#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
const char kPassword[] = "Haslo#123";

// A register window that counts how often it is asked to read its rows again.
class CountingRegister : public fw::TFormListingForm {
    Q_OBJECT
public:
    using fw::TFormListingForm::TFormListingForm;
    // Does not call the base method, so a refresh is counted without reading any rows.
    void RefreshAll() override { ++refreshed; }
    int refreshed = 0;
};

// A window whose help page the test data hold (TDokumenty.html).
class TDokumentyForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Holds the fixture's main window by reference, so it must not outlive the ClientFixture it came
// from. The two numbers are user ids in the database.
struct Signed {
    TMainForm &main;
    int anna;
    int bogdan;
};

// Anna signed in; Bogdan and Celina may become her substitute.
Signed signedInAnna(ClientFixture &f)
{
    // All three users exist before the sign-in, and the sign-in's answer is queued before
    // LoginUser asks for it. Celina's id is not returned because no test uses it; she only appears
    // in the picker.
    const int anna = f.addUser("anna", kPassword);
    const int bogdan = f.addUser("bogdan", kPassword);
    f.addUser("celina", kPassword);
    TMainForm &m = f.connected();
    f.answerSignIn("anna", kPassword);
    m.LoginUser(false);
    return {m, anna, bogdan};
}

// Answers the substitute picker by choosing the user of that login ("" cancels).
void answerPicker(ClientFixture &f, const QString &login)
{
    // login is copied into the handler, which runs only after this function has returned.
    f.answerer.answerWindow([login](QObject *w) {
        auto *picker = qobject_cast<QDialog *>(w);
        picker->show();
        auto *users = picker->findChild<QTreeWidget *>("Users");
        // Column 1 holds the logins. The exact match keeps a login from being found inside a
        // longer one.
        const auto found = users->findItems(login, Qt::MatchExactly, 1);
        // A login missing from the list also presses Cancel, so a mistyped name shows up as a
        // substitute that was not set.
        if (login.isEmpty() || found.isEmpty()) {
            picker->findChild<QPushButton *>("CancelButton")->click();
        } else {
            users->setCurrentItem(found.first());
            picker->findChild<QPushButton *>("OkButton")->click();
        }
        // The button's click has already set the result; it is handed on as the outcome of the
        // modal run.
        return picker->result();
    });
}

// Lists the logins the picker offers, in the order shown, without choosing one. The handler
// returns 0, which is QDialog::Rejected, so the picker ends as cancelled.
QStringList pickerLogins(ClientFixture &f)
{
    QStringList logins;
    f.answerer.answerWindow([&logins](QObject *w) {
        auto *users = w->findChild<QTreeWidget *>("Users");
        for (int i = 0; i < users->topLevelItemCount(); ++i)
            logins << users->topLevelItem(i)->text(1);
        return 0;
    });
    // The picker opens and is answered within this click, so logins is filled when it returns.
    // That is also why the handler can hold it by reference.
    f.client().Ribbon->button("UstawZastepstwoBtn")->click();
    return logins;
}

// Reads the stored value and not what the window displays. It stays a QVariant so that a null,
// meaning no substitute, can be told from an id.
QVariant substituteOf(ClientFixture &f, int user)
{
    return GetSQLValue({"select zastepca_id from uzytkownicy where id = ?", {user}}, varVariant, true, f.db());
}

// Opening with WriteOnly replaces an earlier file. The content is flushed when the QFile goes out
// of scope, so it can be read as soon as this returns.
void writeLocalIni(ClientFixture &f, const QByteArray &content)
{
    QFile file(f.appPath() + "local.ini");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Puts the Polish help pages of the test data into the program folder. QFile::copy refuses to
// overwrite, so this works once per fixture.
void copyHelpFolder(ClientFixture &f)
{
    const QString from = test::testDataPath("shell/help/help/pl/");
    QVERIFY(QDir().mkpath(f.appPath() + "help/pl"));
    for (const QString &name : QDir(from).entryList(QDir::Files))
        QVERIFY(QFile::copy(from + name, f.appPath() + "help/pl/" + name));
}
} // namespace

class TestMainFormCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
private slots:
    // The user's own state (what's new shown) in a folder of the tests.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path())); }
    // Forgets which version's page was shown, so that each test starts as a user who has not seen
    // it.
    void init() { QFile::remove(LocalSettings::userFileName()); }

    void substituteIsChosenAmongTheOtherActiveUsers()
    {
        ClientFixture f;
        f.addUser("daria", kPassword, "no", "no", "no"); // inactive
        signedInAnna(f);
        // Anna is left out as the user herself and daria as inactive.
        QCOMPARE(pickerLogins(f), QStringList({"bogdan", "celina"}));
    }

    void settingAndCancellingShowInTheStatusBar()
    {
        ClientFixture f;
        Signed s = signedInAnna(f);
        TMainForm &m = s.main;
        QVERIFY(!m.Ribbon->isButtonShown("AnulujZastepstwoBtn"));

        answerPicker(f, "bogdan");
        m.Ribbon->button("UstawZastepstwoBtn")->click();
        QCOMPARE(substituteOf(f, s.anna).toInt(), s.bogdan);
        QCOMPARE(m.StatusPanel[5]->text(), QString("bogdan"));
        QVERIFY(m.Ribbon->isButtonShown("AnulujZastepstwoBtn"));
        // Setting a substitute asks nothing, so the first box recorded below comes from the click
        // on the panel.
        QVERIFY(f.answerer.boxes().isEmpty());

        // Refused in the question: nothing changes.
        f.answerer.answer(DialogService::No);
        QTest::mouseClick(m.StatusPanel[5], Qt::LeftButton);
        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().last().text, QString("Czy chcesz anulować zastępstwo?"));
        QCOMPARE(f.answerer.boxes().last().caption, QString("Potwierdź"));
        // Anna's row still names Bogdan after the refusal, which the panel's text alone would not
        // prove.
        QCOMPARE(substituteOf(f, s.anna).toInt(), s.bogdan);

        f.answerer.answer(DialogService::Yes);
        QTest::mouseClick(m.StatusPanel[5], Qt::LeftButton);
        QVERIFY(substituteOf(f, s.anna).isNull());
        QCOMPARE(m.StatusPanel[5]->text(), QString());
        QVERIFY(!m.Ribbon->isButtonShown("AnulujZastepstwoBtn"));

        // Without a substitute a click on the panel asks nothing.
        QTest::mouseClick(m.StatusPanel[5], Qt::LeftButton);
        // Still the two questions answered above, one with No and one with Yes.
        QCOMPARE(f.answerer.boxes().size(), 2);
    }

    void openRegistersOfTasksAndProceedingsAreRefreshed()
    {
        ClientFixture f;
        Signed s = signedInAnna(f);
        f.grant(s.anna, "moduly_zadania");
        f.grant(s.anna, "moduly_postepowania");
        // The modules were granted after the sign-in, so the session has to load Anna's rights
        // again before they can be opened.
        s.main.session().setUserID(s.anna); // the rights anew
        // The page passed to the factory owns each register. A QPointer turns null if the page
        // deletes its register, where a plain pointer would dangle.
        QList<QPointer<CountingRegister>> registers;
        for (const char *key : {"moduly_zadania", "moduly_postepowania"}) {
            // The factory runs when the module is opened. It holds registers and s by reference,
            // so both must still exist then.
            s.main.registerModule(key, [&registers, &s](QWidget *page) {
                registers << new CountingRegister(s.main.frameworkContext(), page);
                return registers.last().data();
            });
        }
        s.main.OpenModule("moduly_zadania", "zadania");
        s.main.OpenModule("moduly_postepowania", "dokumenty");
        // Each module has called its factory exactly once, so the refreshes below are counted on
        // the registers that are open.
        QCOMPARE(registers.size(), 2);
        answerPicker(f, "bogdan");
        s.main.Ribbon->button("UstawZastepstwoBtn")->click();
        f.answerer.answer(DialogService::Yes);
        s.main.Ribbon->button("AnulujZastepstwoBtn")->click();
        // One refresh for setting the substitute and one for cancelling it, in both registers.
        for (const auto &r : registers)
            QCOMPARE(r->refreshed, 2);
    }

    void cycleIsRefusedWithItsWarning()
    {
        ClientFixture f;
        Signed s = signedInAnna(f);
        // Bogdan already has Anna as his substitute. Choosing him for her would close the circle
        // Anna, Bogdan, Anna.
        f.exec("update uzytkownicy set zastepca_id = ? where id = ?", {s.anna, s.bogdan});
        answerPicker(f, "bogdan");
        s.main.Ribbon->button("UstawZastepstwoBtn")->click();
        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().first().text,
                 QString("To zastępstwo nie może zostać ustawione z powodu wystąpienia zamkniętego cyklu."));
        QCOMPARE(f.answerer.boxes().first().caption, s.main.windowTitle());
        QVERIFY(substituteOf(f, s.anna).isNull());
        // The panel must not show a substitute that was refused and never stored.
        QCOMPARE(s.main.StatusPanel[5]->text(), QString());
    }

    void cancelledPickerChangesNothing()
    {
        ClientFixture f;
        Signed s = signedInAnna(f);
        answerPicker(f, "");
        s.main.Ribbon->button("UstawZastepstwoBtn")->click();
        // Anna had no substitute before, so a null shows that cancelling wrote nothing.
        QVERIFY(substituteOf(f, s.anna).isNull());
        QVERIFY(f.answerer.boxes().isEmpty());
    }

    void languageSwitchThroughTheStatusBar_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The text the panel shows after the first click. It names the new language in Polish,
        // whichever language the client started in.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("pl to en") << "pl"
                                  << "en"
                                  << "Język angielski" << false;
        QTest::newRow("en to pl") << "en"
                                  << "pl"
                                  << "Język polski" << false;
        QTest::newRow("de to pl") << "de"
                                  << "pl"
                                  << "Język polski" << false;
        QTest::newRow("lang.ini unreadable") << "pl"
                                             << "en"
                                             << "Język angielski" << true;
    }
    void languageSwitchThroughTheStatusBar()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, name);
        QFETCH(bool, unreadable);
        ClientFixture f;
        if (unreadable)
            QVERIFY(QDir().mkpath(f.appPath() + "lang.ini")); // a folder in the file's place
        // Set before the client is created, because this is the language it counts as running in.
        f.state.languageCode = from;
        TMainForm &m = f.client();
        QTest::mouseClick(m.StatusPanel[6], Qt::LeftButton);
        // Holds in the unreadable row too: the choice is kept in the startup state even when
        // lang.ini cannot take it.
        QCOMPARE(m.startup().languageCode, to);
        QCOMPARE(m.StatusPanel[6]->text(), name);
        QVERIFY(m.StatusPanel[6]->styleSheet().contains("rgb(206, 0, 0)"));
        // The number of boxes is left open here; what counts is that the restart notice comes
        // last.
        QVERIFY(!f.answerer.boxes().isEmpty());
        QCOMPARE(f.answerer.boxes().last().text, QString("Uruchom program ponownie w celu zmiany języka interfejsu."));
        QCOMPARE(f.answerer.boxes().last().caption, m.windowTitle());
        if (!unreadable) {
            TEncryptedIniFile lang(f.appPath() + "lang.ini");
            QCOMPARE(lang.ReadString("Languages", "Default", QString()), to);
        }
        // Switched back to the language it runs in: nothing waits for a restart.
        const qsizetype boxes = f.answerer.boxes().size();
        QTest::mouseClick(m.StatusPanel[6], Qt::LeftButton);
        // Started in pl, the two clicks go to en and back to pl, the running language, so the red
        // mark goes and no box is added. Started in de, they go to pl and then en; de is not
        // reached again, so the mark stays and a second notice follows.
        QCOMPARE(m.startup().languageCode, from == "de" ? QString("en") : from);
        QCOMPARE(m.StatusPanel[6]->styleSheet().contains("rgb(206, 0, 0)"), from == "de");
        QCOMPARE(f.answerer.boxes().size(), from == "de" ? boxes + 1 : boxes);
    }

    void whatsNewIsShownOnceAfterSignIn()
    {
        ClientFixture f;
        // The pages and local.ini must be there before the sign-in, which starts the timer.
        copyHelpFolder(f);
        writeLocalIni(f, "[whatsnew]\r\nshow=1\r\n");
        Signed s = signedInAnna(f);
        QVERIFY(s.main.ShowHelpTimer->isActive());
        QCOMPARE(s.main.ShowHelpTimer->interval(), 2000);
        QVERIFY(!s.main.helpForm()->isVisible());
        // The sign-in only starts the timer, so the page appears about two seconds later; the
        // limit allows twice that interval.
        QTRY_VERIFY_WITH_TIMEOUT(s.main.helpForm()->isVisible(), 4000);
        QCOMPARE(s.main.helpForm()->windowTitle(), QString("Co nowego?"));
        QCOMPARE(QFileInfo(s.main.helpForm()->InfoIE->source().toLocalFile()).fileName(), QString("whatsnew.html"));
        // The program's own file still asks for the page. That it was shown is remembered in the
        // user's file.
        QVERIFY(TMemIniFile(f.appPath() + "local.ini").ReadBool("whatsnew", "show", false));

        s.main.helpForm()->close();
        // Calling the timer's slot directly spares the wait. The page stays closed because this
        // version is now remembered as shown.
        s.main.ShowHelpTimerTimer(); // the next sign-in
        QVERIFY(!s.main.helpForm()->isVisible());
    }

    // Help pages missing from the program folder are reported, in Polish.
    void contextHelpNeedsTheHelpFolder()
    {
        ClientFixture f;
        TMainForm &m = f.client();
        m.ShowContextHelp("TDokumentyForm", "Dokumenty", &m);
        // The missing folder leads to the warning alone, with no empty help window behind it.
        QVERIFY(!m.helpForm()->isVisible());
        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().first().text,
                 "Nie znaleziono stron pomocy w folderze:\n" + f.appPath() + "help/pl/");
        QCOMPARE(f.answerer.boxes().first().icon, DialogService::Warning);
        copyHelpFolder(f);
        // The pages now exist, so it is the empty class name that keeps the window closed.
        m.ShowContextHelp("", "Dokumenty", &m);
        QVERIFY(!m.helpForm()->isVisible());
        m.ShowContextHelp("TDokumentyForm", "Dokumenty", &m);
        QVERIFY(m.helpForm()->isVisible());
        QCOMPARE(m.helpForm()->windowTitle(), QString("Pomoc - Dokumenty"));
    }

    // F1 in a window opens the help page of the window's class under its
    // caption.
    void f1OpensTheHelpOfItsWindow()
    {
        ClientFixture f;
        copyHelpFolder(f);
        TMainForm &m = f.client();
        // The page is found by class name, so TDokumentyForm leads to TDokumenty.html. This relies
        // on Q_OBJECT in the class; without it the meta-object would report QWidget. The window is
        // no child of the main window, so F1 has to work outside the main window's own widgets.
        TDokumentyForm window;
        window.setWindowTitle("Dokumenty");
        auto *edit = new QLineEdit(&window);
        window.show();
        QTest::keyClick(edit, Qt::Key_F1);
        QVERIFY(m.helpForm()->isVisible());
        QCOMPARE(m.helpForm()->windowTitle(), QString("Pomoc - Dokumenty"));
        QCOMPARE(QFileInfo(m.helpForm()->InfoIE->source().toLocalFile()).fileName(), QString("TDokumenty.html"));
        QVERIFY(f.answerer.boxes().isEmpty());
    }

    void aboutWindowShowsTheVersion()
    {
        ClientFixture f;
        writeLocalIni(f, "[support]\r\nPhone=+48 12 345 67 89\r\n");
        Signed s = signedInAnna(f);
        QString version;
        QString phone;
        // The texts are copied while the window is open, as its labels need not exist once the
        // click has returned.
        f.answerer.answerWindow([&](QObject *w) {
            version = w->findChild<QLabel *>("VersionLabel")->text();
            phone = w->findChild<QLabel *>("_vantorel_phone")->text();
            return 0;
        });
        QVERIFY(s.main.Ribbon->button("OProgramieBtn")->isEnabled());
        s.main.Ribbon->button("OProgramieBtn")->click();
        // The sign-in window is recorded in the same list, so only the last entry is compared.
        QCOMPARE(f.answerer.windows().last(), QString("AboutForm"));
        QCOMPARE(version, s.main.VersionStr);
        QCOMPARE(phone, QString("+48 12 345 67 89"));
    }

    void offlineDataAfterTheQuestion_data()
    {
        // The answer travels as an int and is turned back into a DialogService::Button in the
        // test.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("yes") << int(DialogService::Yes) << false;
        QTest::newRow("no") << int(DialogService::No) << true;
    }
    // The administrator's command empties the offline cache only when the
    // question is answered yes, and then says it did.
    void offlineDataAfterTheQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, kept);
        QTemporaryDir data;
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        // Has to happen before offlineCachePath is called, so that the path leads into the
        // temporary folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        // A failed QVERIFY returns from the middle of the test; the guard puts the variable back
        // on that way out too.
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previous); });
        const QString cached = offlineCachePath() + "12_1.cache";
        // Checked before anything is created or deleted. If the path did not follow the variable,
        // the command would empty the real cache of whoever runs the tests.
        QVERIFY(cached.startsWith(data.path()));
        QFile file(cached);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An empty file is enough, since the test only asks whether it still exists.
        file.close();

        ClientFixture f;
        const int id = f.addUser("admin", kPassword, "yes");
        TMainForm &m = f.connected();
        // Signs the administrator in without the sign-in window, so no answer for one has to be
        // queued. The session and the main window are each told the user.
        m.session().openUserById(id);
        m.SetUserID(id);
        QVERIFY(m.Ribbon->isButtonShown("WyczyscCacheBtn"));
        QCOMPARE(m.Ribbon->button("WyczyscCacheBtn")->text(), QString("Usuń dane offline"));
        f.answerer.answer(DialogService::Button(answer));
        // Remembers how many boxes came earlier, so that mid(before) leaves just those of this
        // click.
        const qsizetype before = f.answerer.boxes().size();
        m.Ribbon->button("WyczyscCacheBtn")->click();
        QStringList texts;
        for (const auto &box : f.answerer.boxes().mid(before))
            texts << box.text;
        // Answered yes, the question is followed by the confirmation, two texts in all; answered
        // no, the question stands alone.
        QStringList expected{"Czy chcesz usunąć całą zawartość offline?"};
        if (!kept)
            expected << "Usunięto dane offline.";
        QCOMPARE(texts, expected);
        QCOMPARE(QFile::exists(cached), kept);
    }

    void supportCommandsOnlyWhereTheyLead()
    {
        ClientFixture f;
        Signed s = signedInAnna(f);
        TRibbon *ribbon = s.main.Ribbon;
        // With no help pages, manual or local.ini yet, none of these commands has anywhere to
        // lead. QVERIFY2 prints the button's name, as the line alone would not tell which one
        // failed.
        for (const char *b : {"WhatsNewBtn", "PodrecznikBtn", "RemoteSupportBtn", "StronaWWWBtn", "KontaktHandlowyBtn",
                              "KontaktTechnicznyBtn"})
            QVERIFY2(!ribbon->isButtonShown(b), b);
        // Shows that the ribbon itself is filled and that the buttons above are hidden one by one.
        QVERIFY(ribbon->isButtonShown("ZamknijBtn"));

        copyHelpFolder(f);
        writeLocalIni(f, "[support]\r\nWebSite=www.example.com\r\nSalesEmail=handel@example.com\r\n"
                         "SupportEmail=pomoc@example.com\r\n");
        // A remote-support program in a folder the user can write to is never offered.
        QFile program(f.appPath() + "RemoteSupport");
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        // The program can be run and has no write bit, so what rules it out is that the user owns
        // it and its folder.
        program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QFile manual(f.appPath() + "help_pl.pdf");
        QVERIFY(manual.open(QIODevice::WriteOnly));
        manual.close();
        // LogoutBtnClick brings up the sign-in again, so its answer is queued first. Signing in
        // anew is what makes the ribbon take up the files written above.
        f.answerSignIn("anna", kPassword);
        s.main.LogoutBtnClick(true);

        for (const char *b :
             {"WhatsNewBtn", "PodrecznikBtn", "StronaWWWBtn", "KontaktHandlowyBtn", "KontaktTechnicznyBtn"}) {
            QVERIFY2(ribbon->isButtonShown(b), b);
            QVERIFY2(ribbon->button(b)->isEnabled(), b);
            ribbon->button(b)->click();
        }
        QVERIFY(!ribbon->isButtonShown("RemoteSupportBtn"));
        // The order is that of the clicks in the loop. WhatsNewBtn adds nothing here, since it
        // opens the help window checked below. The web site was configured without a scheme and
        // gets http in front; the two mail addresses get mailto.
        QCOMPARE(f.answerer.openedUrls(),
                 QList<QUrl>({QUrl::fromLocalFile(f.appPath() + "help_pl.pdf"), QUrl("http://www.example.com"),
                              QUrl("mailto:handel@example.com"), QUrl("mailto:pomoc@example.com")}));
        QVERIFY(s.main.helpForm()->isVisible());
    }
};

// The .moc file included next holds the meta-objects of the test class and of the two window
// classes declared above; the program would not link without it.
QTEST_MAIN(TestMainFormCommands)
#include "tst_mainformcommands.moc"
