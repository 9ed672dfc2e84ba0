/*
 * Drives sign-in, password change, rights and sign-out through the real windows. Most tests add
 * users, take the main window from f.connected(), queue an answer for each expected dialog and
 * call LoginUser, then compare the user id, ribbon, boxes and recorded events. Answers must be
 * queued beforehand and in the order the dialogs open, because the dialogs run inside the call. An
 * event reads as user id and letter: "3:I" for a sign-in, F for a failure, O for a sign-out.
 * LoginUser(true) may sign in silently beside another running copy, LoginUser(false) asks.
 * Password window tests skip the main window and use PasswordWindow.
 */
#include "clientfixture.h"

#include "framework/core/editlock.h"
#include "platform/widgets/ribbon.h"
#include "shell/dialogs/zmienhasloform.h"
#include "shell/core/helpers/passwords.h"
#include "shell/core/services/keyprofiles.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
const QString kPassword = QStringLiteral("Haslo#123");

// A module window that may refuse to close, as a register with unsaved work does.
class ModuleWindow : public QWidget {
public:
    explicit ModuleWindow(QWidget *parent, bool refuse = false) : QWidget(parent), m_refuse(refuse) {}

protected:
    // An ignored close event makes QWidget::close return false, which is how the owner of the
    // window learns that it has to stay.
    void closeEvent(QCloseEvent *event) override { m_refuse ? event->ignore() : event->accept(); }

private:
    bool m_refuse;
};

// The password window of a user, opened as the sign-in dialog opens it.
struct PasswordWindow {
    // The window works on the user's own session.
    PasswordWindow(ClientFixture &f, int userId)
        : session(f.db()), ctx(f.db(), session, records), form(ctx, userId)
    {
        // The connection is bound to the user once the members exist and before a test calls
        // SetId, which reads and locks that user's row.
        f.database.bindSession(f.db(), userId);
    }
    // Keep this order: members are built from top to bottom, ctx takes session and records, and
    // form takes ctx. Destruction runs the other way, so the form goes while what it refers to
    // still exists.
    UserSession session;
    fw::OpenRecords records;
    fw::FrameworkContext ctx;
    TZmienHasloForm form;
};

QStringList boxTexts(const arvena::test::DialogAnswerer &answerer)
{
    QStringList out;
    for (const auto &b : answerer.boxes())
        out << b.text;
    return out;
}
} // namespace

class TestSignIn : public QObject {
    Q_OBJECT
private slots:
    void successfulSignInWritesEventAndLastUser()
    {
        ClientFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        const int id = f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        QVERIFY(m._connected);
        // Typed with a capital although the user was added as "anna": the letter case of a login
        // does not matter.
        f.answerSignIn("Anna", kPassword);
        m.LoginUser(false);
        QCOMPARE(m.UserID(), id);
        QVERIFY(m.IsUserLogged());
        QCOMPARE(f.events(), QStringList({QString("%1:I").arg(id)}));
        QCOMPARE(f.lastUser(), id);
        // The marker lets a second copy of the client recognise the signed-in user.
        QVERIFY(f.locks->markerExists(id));
        QCOMPARE(m.StatusPanel[4]->text(), QString("Jan anna"));
        QCOMPARE(f.answerer.windows(), QStringList({"LogowanieForm"}));
        QVERIFY(f.answerer.boxes().isEmpty());
    }

    // The workstation's data key against the digest the database keeps of
    // the key that first used it: a mismatch is only a warning.
    void signInChecksDataKey_data()
    {
        QTest::addColumn<QStringList>("config");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("storedAfter");
        // The expected digest is computed from the same text that is configured as the key below.
        const QString ours = SHA1Hex("klucz");
        // Configuration entries are written as section, name and value, separated by bars.
        const QStringList key = {"Database|BinaryDataPassword|klucz"};
        // With nothing stored there is nothing to compare with, so the digest of the present key
        // is saved without a warning.
        QTest::newRow("first sign-in stores the digest") << key << "" << false << ours;
        QTest::newRow("same key") << key << ours << false << ours;
        // On a mismatch the stored digest is kept. Overwriting it would silence the warning on
        // this workstation and raise it on those that have the original key.
        QTest::newRow("another key") << key << SHA1Hex("inny") << true << SHA1Hex("inny");
        // The key differs here as well, but with certificates configured it is neither compared
        // nor stored.
        QTest::newRow("certificates: no check")
            << (key + QStringList{"Certificates|Count|2"}) << SHA1Hex("inny") << false << SHA1Hex("inny");
    }
    void signInChecksDataKey()
    {
        QFETCH(QStringList, config);
        QFETCH(QString, stored);
        QFETCH(bool, warned);
        QFETCH(QString, storedAfter);
        ClientFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.writeConfig(config);
        QSqlQuery q(f.db());
        QVERIFY(q.exec(QString("update ustawienia set binary_data_password_hash = '%1'").arg(stored)));
        f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        f.answerSignIn("Anna", kPassword);
        m.LoginUser(false);
        // Checked in each row, also in the one with the warning: a differing key does not stop the
        // sign-in.
        QVERIFY(m.IsUserLogged());
        QCOMPARE(boxTexts(f.answerer), warned ? QStringList{dataKeyMismatchMessage()} : QStringList());
        if (warned) {
            // The warning carries the title of the main window as its caption.
            QCOMPARE(f.answerer.boxes().first().caption, m.windowTitle());
            QCOMPARE(f.answerer.boxes().first().icon, DialogService::Warning);
        }
        QVERIFY(q.exec("select binary_data_password_hash from ustawienia") && q.next());
        QCOMPARE(q.value(0).toString(), storedAfter);
    }

    void wrongPasswordWritesFailureAndStaysInDialog()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        // Two attempts with the same wrong password, so two events and two boxes are expected
        // below.
        f.answerSignIn("anna", "zle-haslo", 2);
        m.LoginUser(false);
        QCOMPARE(m.UserID(), 0);
        QCOMPARE(f.events(), QStringList({QString("%1:F").arg(id), QString("%1:F").arg(id)}));
        QCOMPARE(boxTexts(f.answerer),
                 QStringList({"Nieprawidłowy login lub hasło.", "Nieprawidłowy login lub hasło."}));
        // A failed attempt must not change what the next sign-in proposes; -1 stands for no last
        // user recorded.
        QCOMPARE(f.lastUser(), -1);
        QVERIFY(!f.locks->markerExists(id));
    }

    void unknownOrInactiveLoginFails_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("inactiveUser");
        QTest::newRow("unknown login") << "nikt" << false;
        QTest::newRow("inactive user") << "ewa" << true;
        // The quote has to reach the database as part of the value; it is then just another
        // unknown login.
        QTest::newRow("quote in login") << "o'hara" << false;
    }
    void unknownOrInactiveLoginFails()
    {
        QFETCH(QString, login);
        QFETCH(bool, inactiveUser);
        ClientFixture f;
        // The three words after the password set administrator, required password change and
        // active, so this user exists but is not active.
        const int ewa = f.addUser("ewa", kPassword, "no", "no", "no");
        TMainForm &m = f.connected();
        f.answerSignIn(login, kPassword);
        m.LoginUser(false);
        QCOMPARE(m.UserID(), 0);
        // The failure is recorded under the user's id if the login exists and under 0 if it does
        // not, giving "0:F" for "nikt". The message shown is the same in both cases.
        QCOMPARE(f.events(), QStringList({QString("%1:F").arg(inactiveUser ? ewa : 0)}));
        QCOMPARE(boxTexts(f.answerer), QStringList({"Nieprawidłowy login lub hasło."}));
    }

    void emptyLoginAsksForIt()
    {
        ClientFixture f;
        TMainForm &m = f.connected();
        // An empty login is caught before any attempt is made, so no failure event is written.
        f.answerSignIn("", "x");
        m.LoginUser(false);
        QCOMPARE(boxTexts(f.answerer), QStringList({"Wprowadź login użytkownika."}));
        QVERIFY(f.events().isEmpty());
    }

    // A user without a password can be stored in three ways. Null and an empty text accept
    // whatever was typed, while the digest of an empty text is compared like any other digest and
    // matches only an empty entry.
    void userWithoutPassword_data()
    {
        QTest::addColumn<QString>("stored"); // "null", "empty" or "digest of empty"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("null, anything typed") << "null"
                                              << "cokolwiek" << true;
        QTest::newRow("empty, anything typed") << "empty"
                                               << "abc" << true;
        QTest::newRow("digest of empty, nothing typed") << "digest"
                                                        << "" << true;
        QTest::newRow("digest of empty, something typed") << "digest"
                                                          << "abc" << false;
    }
    void userWithoutPassword()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, signsIn);
        ClientFixture f;
        // A null QString leaves the password column null; the two updates below turn it into the
        // other cases.
        const int id = f.addUser("bez", QString());
        if (stored == "empty")
            f.exec("update uzytkownicy set pass = '' where id = ?", {id});
        if (stored == "digest")
            f.exec("update uzytkownicy set pass = ? where id = ?", {signin::passwordDigest(id, ""), id});
        TMainForm &m = f.connected();
        bool passwordEnabled = true;
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<QDialog *>(w);
            form->show();
            form->findChild<QLineEdit *>("login")->setText("bez");
            // Read right after the login is set: the field reacts to the text itself, without the
            // focus having to move.
            passwordEnabled = form->findChild<QLineEdit *>("password")->isEnabled();
            // setText also works on a disabled field, so the test can enter what a user could not
            // type.
            form->findChild<QLineEdit *>("password")->setText(typed);
            form->findChild<QPushButton *>("OkButton")->click();
            // A successful sign-in has closed the dialog by now. After a refusal it is still open
            // and has to be rejected, or it would have no result to return.
            if (form->isVisible())
                form->reject();
            return form->result();
        });
        m.LoginUser(false);
        QVERIFY(!passwordEnabled);
        QCOMPARE(m.UserID(), signsIn ? id : 0);
    }

    // The Return key could reach both the field and the default button of the dialog. The number
    // of recorded events tells whether one key press made one attempt or two.
    void enterInPasswordSignsInOnce()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<QDialog *>(w);
            form->show();
            auto *password = form->findChild<QLineEdit *>("password");
            form->findChild<QLineEdit *>("login")->setText("anna");
            // A wrong password is used on purpose: each failed attempt leaves an event that can be
            // counted, and the dialog stays open for a second one to happen.
            password->setText("zle");
            password->setFocus();
            QTest::keyClick(password, Qt::Key_Return);
            form->reject();
            return form->result();
        });
        m.LoginUser(false);
        QCOMPARE(f.events(), QStringList({QString("%1:F").arg(id)}));
    }

    void withoutLastUserTheFirstUserIsProposed()
    {
        ClientFixture f;
        // The first user added gets id 1, the one whose login is proposed when no last user is
        // configured.
        QCOMPARE(f.addUser("admin", kPassword, "yes"), 1);
        TMainForm &m = f.connected();
        QString proposed;
        bool passwordFocused = false;
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<QDialog *>(w);
            form->show();
            proposed = form->findChild<QLineEdit *>("login")->text();
            // The form's own focusWidget answers even when the window is not active, so there is
            // no need to wait for activation.
            passwordFocused = form->focusWidget() == form->findChild<QLineEdit *>("password");
            form->reject();
            return form->result();
        });
        m.LoginUser(false);
        QCOMPARE(proposed, QString("admin"));
        QVERIFY(passwordFocused);
    }

    void lastUserLoginIsProposed()
    {
        ClientFixture f;
        const int anna = f.addUser("anna", kPassword);
        const int piotr = f.addUser("piotr", kPassword);
        // The user is marked as deleted and the row stays, so the id in the configuration below
        // still points to an existing row.
        f.exec("update uzytkownicy set sys_deleted = 'yes' where id = ?", {piotr});
        TMainForm &m = f.connected();
        QString proposed;
        // Used for both sign-ins: it notes the proposed login, then closes the dialog without
        // signing in.
        auto capture = [&](QObject *w) {
            auto *form = qobject_cast<QDialog *>(w);
            form->show();
            proposed = form->findChild<QLineEdit *>("login")->text();
            form->reject();
            return form->result();
        };
        f.writeConfig({QString("System|LastUser|%1").arg(anna)});
        f.answerer.answerWindow(capture);
        m.LoginUser(false);
        QCOMPARE(proposed, QString("anna"));
        // The same window gets a new last user between two sign-ins, which shows that the value is
        // read at each sign-in and not once at the start.
        f.writeConfig({QString("System|LastUser|%1").arg(piotr)});
        f.answerer.answerWindow(capture);
        m.LoginUser(false);
        // A deleted last user leaves the login empty; the first user is not proposed instead.
        QCOMPARE(proposed, QString());
    }

    // Each row breaks one rule and meets those checked before it, so the message identifies the
    // rule. The last column names the field that must have the focus afterwards.
    void passwordChangeRefusals_data()
    {
        QTest::addColumn<QString>("oldPass");
        QTest::addColumn<QString>("newPass");
        QTest::addColumn<QString>("newPass2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("wrong old") << "Zle#12345"
                                   << "Nowe#12345"
                                   << "Nowe#12345"
                                   << "Podane hasło nie jest prawidłowe."
                                   << "OldPass";
        // Spaces alone count as empty, because the new password is trimmed before it is checked.
        QTest::newRow("empty new") << kPassword << "   "
                                   << "   "
                                   << "Podaj nowe hasło."
                                   << "NewPass";
        // Seven characters with letters, digits and a special character, so length is the one
        // thing wrong with it.
        QTest::newRow("too short") << kPassword << "Ab#1234"
                                   << "Ab#1234"
                                   << "Podane hasło jest zbyt krótkie."
                                   << "NewPass";
        // Long enough with nine characters, but without a special character.
        QTest::newRow("weak") << kPassword << "abcdefgh1"
                              << "abcdefgh1"
                              << "Podane hasło nie jest wystarczająco silne (musi zawierać litery, cyfry i znaki "
                                 "specjalne)."
                              << "NewPass";
        QTest::newRow("not equal") << kPassword << "Nowe#12345"
                                   << "Nowe#12346"
                                   << "Podane hasła nie są zgodne."
                                   << "NewPass";
        // Differs from the old password "Haslo#123" in letter case alone, which is not enough to
        // count as a new one.
        QTest::newRow("same as old") << kPassword << "HASLO#123"
                                     << "HASLO#123"
                                     << "Hasło nie może być takie samo jak poprzednio."
                                     << "NewPass";
        // The login itself has letters, digits and a special character, so a password equal to it
        // passes the strength check and reaches this rule. Here too the letter case is ignored.
        QTest::newRow("same as login") << kPassword << "Login#2024"
                                       << "Login#2024"
                                       << "Hasło nie może być takie samo jak login."
                                       << "NewPass";
    }
    void passwordChangeRefusals()
    {
        QFETCH(QString, oldPass);
        QFETCH(QString, newPass);
        QFETCH(QString, newPass2);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        ClientFixture f;
        const int id = f.addUser("login#2024", kPassword);
        PasswordWindow window(f, id);
        TZmienHasloForm &form = window.form;
        // SetId comes first, as it finds and locks the row; SetFields then fills the controls
        // before the window is shown.
        QVERIFY(form.SetId(id, 0, "uzytkownicy"));
        form.SetFields();
        form.show();
        // QApplication::focusWidget is null while no window of the program is active, so the focus
        // check below would fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.OldPass->setText(oldPass);
        form.NewPass->setText(newPass);
        form.NewPass2->setText(newPass2);
        form.OkButton->click();
        QCOMPARE(boxTexts(f.answerer), QStringList({message}));
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(form.isVisible());
        // Signing in with the old password proves that the refused change did not reach the
        // database.
        QCOMPARE(f.database.signInAnew("login#2024", kPassword), id);
    }

    void passwordChangeSavesTrimmedDigestAndUnlocks()
    {
        ClientFixture f;
        // The second "yes" or "no" sets the required password change, which the save must clear.
        const int id = f.addUser("anna", kPassword, "no", "yes");
        PasswordWindow window(f, id);
        TZmienHasloForm &form = window.form;
        QVERIFY(form.SetId(id, 0, "uzytkownicy"));
        // SetId has taken the edit lock: the row names the user who is editing it. It must be back
        // to 0 once the window has saved.
        QCOMPARE(GetSQLValue({"select sys_edit_user from uzytkownicy where id = ?", {id}}, varInteger, false, f.db())
                     .toInt(),
                 id);
        form.SetFields();
        form.show();
        form.OldPass->setText(kPassword);
        // Entered with spaces around it, while the sign-in below uses the bare text, so the digest
        // must have been made from the trimmed password.
        form.NewPass->setText("  Nowe#12345 ");
        form.NewPass2->setText("  Nowe#12345 ");
        form.OkButton->click();
        QVERIFY(f.answerer.boxes().isEmpty());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(f.database.signInAnew("anna", "Nowe#12345"), id);
        QCOMPARE(GetSQLValue({"select change_password_required from uzytkownicy where id = ?", {id}}, varString, false,
                             f.db())
                     .toString(),
                 QString("no"));
        QCOMPARE(GetSQLValue({"select sys_edit_user from uzytkownicy where id = ?", {id}}, varInteger, false, f.db())
                     .toInt(),
                 0);
    }

    void userWithoutPasswordGetsOnlyNewRows()
    {
        ClientFixture f;
        const int id = f.addUser("anna", QString());
        PasswordWindow window(f, id);
        TZmienHasloForm &form = window.form;
        QVERIFY(form.SetId(id, 0, "uzytkownicy"));
        form.SetFields();
        form.show();
        QCOMPARE(form.windowTitle(), QString("Nadaj hasło"));
        // With no password stored there is no old one to ask for, so its field is left out and the
        // save succeeds without it.
        QVERIFY(!form.OldPass->isVisible());
        form.NewPass->setText("Nowe#12345");
        form.NewPass2->setText("Nowe#12345");
        form.OkButton->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void passwordWindowRefusesRowLockedByAnother()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        const int other = f.addUser("piotr", kPassword);
        // Held by a live client: the window opens read-only with the warning.
        db::ScopedConnection otherClient(QStringLiteral("other"));
        // A connection of its own is needed: the lock must belong to another live session to count
        // as held by someone else.
        QSqlDatabase otherDb = otherClient.database();
        QString error;
        QVERIFY2(test::openDatabase(otherDb, f.database.settings(), f.database.name(), error), qPrintable(error));
        // bindSession returns an empty text on failure, and the reason is then in error.
        QVERIFY2(!f.database.bindSession(otherDb, other, &error).isEmpty(), qPrintable(error));
        // Declared before the password window, so the other user's lock is held for as long as
        // that window exists.
        fw::EditLock theirs;
        int holder = 0;
        QCOMPARE(theirs.acquire(otherDb, "uzytkownicy", id, "no", other, &holder), fw::EditLock::Outcome::Taken);
        PasswordWindow window(f, id);
        TZmienHasloForm &form = window.form;
        // Still true: a locked row can be opened, just not edited. A row that cannot be found
        // gives false instead.
        QVERIFY(form.SetId(id, 0, "uzytkownicy"));
        QCOMPARE(boxTexts(f.answerer),
                 QStringList({"Ten rekord jest teraz edytowany przez użytkownika \"Jan piotr\"."}));
        QVERIFY(!form.FormEditable());
        // isHidden tells that the button itself was hidden. The form is not shown in this test, so
        // isVisible would be false for any button.
        QVERIFY(form.OkButton->isHidden());
        QVERIFY(!form.NewPass->isEnabled());
    }

    void passwordWindowOfADeletedUserDoesNotOpen()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        f.exec("update uzytkownicy set sys_deleted = 'yes' where id = ?", {id});
        PasswordWindow window(f, id);
        // False means that the window must not be shown; the user has already been told why.
        QVERIFY(!window.form.SetId(id, 0, "uzytkownicy"));
        QCOMPARE(boxTexts(f.answerer), QStringList({"Nie odnaleziono rekordu."}));
    }

    void requiredPasswordChange_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("cancelled") << false;
        QTest::newRow("changed") << true;
    }
    void requiredPasswordChange()
    {
        QFETCH(bool, changed);
        ClientFixture f;
        // The "yes" marks the password as due for change, so a right password alone does not
        // complete the sign-in.
        const int id = f.addUser("anna", kPassword, "no", "yes");
        TMainForm &m = f.connected();
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<QDialog *>(w);
            form->show();
            form->findChild<QLineEdit *>("login")->setText("anna");
            form->findChild<QLineEdit *>("password")->setText(kPassword);
            form->findChild<QPushButton *>("OkButton")->click();
            const bool stayed = form->isVisible();
            if (stayed)
                form->reject();
            return form->result();
        });
        // The password window comes second, after the sign-in dialog has accepted the login and
        // password.
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<TZmienHasloForm *>(w);
            form->show();
            // Closing the password window gives up the whole sign-in, although the password typed
            // before was right.
            if (!changed) {
                form->reject();
                return form->result();
            }
            form->OldPass->setText(kPassword);
            form->NewPass->setText("Nowe#12345");
            form->NewPass2->setText("Nowe#12345");
            form->OkButton->click();
            return form->result();
        });
        m.LoginUser(false);
        QCOMPARE(f.answerer.windows(), QStringList({"LogowanieForm", "ZmienHasloForm"}));
        QCOMPARE(m.UserID(), changed ? id : 0);
        // The sign-in is recorded once the password has been changed. Cancelling leaves no event
        // at all, not even a failure.
        QCOMPARE(f.events(), changed ? QStringList({QString("%1:I").arg(id)}) : QStringList());
    }

    void rightsDecideTheRibbon()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        f.grant(id, "moduly_dokumenty");
        f.grant(id, "ustawienia_dane_firmy");
        // The right is given but marked as not available, which is enough to hide its button.
        f.grant(id, "moduly_zadania", "no");
        TMainForm &m = f.connected();
        TRibbon *r = m.Ribbon;
        // Signed out: only the system and help tabs, and the sign-in button.
        QVERIFY(!r->isTabShown("StartTab"));
        QVERIFY(!r->isTabShown("UstawieniaTab"));
        QVERIFY(r->isTabShown("SystemTab"));
        QVERIFY(r->isButtonShown("LoginBtn"));
        QVERIFY(!r->isButtonShown("LogoutBtn"));
        // The start tab is hidden while nobody is signed in, so the system tab is the active one;
        // signing in moves to the start tab.
        QCOMPARE(r->activeTabName(), QString("SystemTab"));

        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        QVERIFY(r->isButtonShown("DokumentyBtn"));
        QVERIFY(!r->isButtonShown("ZadaniaBtn")); // right granted but not available
        QVERIFY(!r->isButtonShown("PostepowaniaBtn"));
        QVERIFY(r->isButtonShown("DaneFirmyBtn"));
        QVERIFY(!r->isButtonShown("DzialyFirmyBtn"));
        QVERIFY(!r->isButtonShown("UzytkownicyBtn"));
        QVERIFY(r->isGroupShown("UzytkownicyBar")); // password change and the others of a signed-in user
        QVERIFY(!r->isGroupShown("RodoBar"));
        QVERIFY(!r->isButtonShown("WyczyscCacheBtn"));
        QVERIFY(!r->isButtonShown("LoginBtn"));
        QVERIFY(r->isButtonShown("LogoutBtn"));
        QVERIFY(r->isTabShown("StartTab"));
        QVERIFY(r->isTabShown("UstawieniaTab"));
        QCOMPARE(r->activeTabName(), QString("StartTab"));
        // The finer rights are asked separately from what the ribbon shows: adding is allowed for
        // moduly_zadania though its button is hidden, and deleting is refused for moduly_dokumenty
        // though its button is shown.
        QVERIFY(m.session().CheckPrivAdd("moduly_zadania"));
        QVERIFY(!m.session().CheckPrivDelete("moduly_dokumenty"));
    }

    void windowFollowsTheSession()
    {
        // The session is changed directly, not through the window.
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        QVERIFY(m.session().openUserById(id) == 1);
        // Making the user current is what updates the window: the ribbon and the status panel are
        // right when the call returns. Setting 0 below signs out in the same way.
        m.session().setUserID(id);
        QVERIFY(m.Ribbon->isButtonShown("LogoutBtn"));
        QVERIFY(!m.Ribbon->isButtonShown("LoginBtn"));
        QCOMPARE(m.StatusPanel[4]->text(), QString("Jan anna"));
        m.session().setUserID(0);
        QVERIFY(m.Ribbon->isButtonShown("LoginBtn"));
        QVERIFY(!m.Ribbon->isButtonShown("LogoutBtn"));
        QCOMPARE(m.StatusPanel[4]->text(), QString("Niezalogowany"));
    }

    void rightsThatFailToLoadLeaveTheWindowSignedOut()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        QVERIFY(m.session().openUserById(id) == 1);
        // The first sign-in succeeds, so the failure that follows has a signed-in window to bring
        // back.
        m.SetUserID(id);
        QVERIFY(m.Ribbon->isButtonShown("LogoutBtn"));
        QVERIFY(f.database.execAsOwner("alter table uzytkownicy_uprawnienia rename to uzytkownicy_uprawnienia_x"));
        // The error reaches the caller, but the user id, ribbon and status panel must already be
        // those of nobody by then. Otherwise the window would look signed in without any rights
        // loaded.
        QVERIFY_THROWS_EXCEPTION(std::exception, m.SetUserID(id));
        QCOMPARE(m.UserID(), 0);
        QVERIFY(m.Ribbon->isButtonShown("LoginBtn"));
        QVERIFY(!m.Ribbon->isButtonShown("LogoutBtn"));
        QCOMPARE(m.StatusPanel[4]->text(), QString("Niezalogowany"));
    }

    void ribbonOpensPasswordWindowOfSignedInUser()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        QString shownName;
        // The name is read from the form without showing it, and 0 closes it as rejected.
        f.answerer.answerWindow([&](QObject *w) {
            shownName = qobject_cast<TZmienHasloForm *>(w)->DBImie_Nazwisko->text();
            return 0;
        });
        m.Ribbon->button("ZmienHasloBtn")->click();
        QCOMPARE(f.answerer.windows(), QStringList({"LogowanieForm", "ZmienHasloForm"}));
        QCOMPARE(shownName, QString("Jan anna"));
        // The row's lock went with the window.
        QCOMPARE(GetSQLValue({"select sys_edit_user from uzytkownicy where id = ?", {id}}, varInteger, false, f.db())
                     .toInt(),
                 0);
    }

    void administratorLacksUnavailableRight()
    {
        ClientFixture f;
        f.addUser("admin", kPassword, "yes");
        // Switches the right off for the whole installation, which even an administrator does not
        // get past.
        f.exec("update uprawnienia set dostepne = 'no' where nazwa_systemowa = 'moduly_kontrahenci'");
        TMainForm &m = f.connected();
        // "*" is granted with nobody signed in, while a named right needs a user.
        QVERIFY(m.CheckPriv("*"));
        QVERIFY(!m.CheckPriv("moduly_dokumenty"));
        f.answerSignIn("admin", kPassword);
        m.LoginUser(false);
        QVERIFY(m.IsAdmin());
        QVERIFY(m.CheckPriv("moduly_dokumenty"));
        QVERIFY(!m.CheckPriv("moduly_kontrahenci", true));
        QVERIFY(m.Ribbon->isButtonShown("WyczyscCacheBtn"));
        QVERIFY(!m.Ribbon->isButtonShown("UprawnieniaBtn")); // only with DEBUG
        // CheckPriv refuses silently and CheckPrivMsg also tells the user, so the several checks
        // above leave one box in total.
        QVERIFY(!m.CheckPrivMsg("moduly_kontrahenci"));
        QCOMPARE(boxTexts(f.answerer), QStringList({"Nie masz uprawnień do tego modułu."}));
    }

    void debugModeNeedsExactArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("debug");
        QTest::newRow("DEBUG") << "DEBUG" << true;
        QTest::newRow("debug") << "debug" << false;
    }
    void debugModeNeedsExactArgument()
    {
        QFETCH(QString, argument);
        QFETCH(bool, debug);
        ClientFixture f;
        f.addUser("admin", kPassword, "yes");
        // The argument is the one thing that differs between the rows; both sign in as
        // administrator.
        f.state.arguments = {argument};
        TMainForm &m = f.connected();
        f.answerSignIn("admin", kPassword);
        m.LoginUser(false);
        QCOMPARE(m.DebugMode(), debug);
        QCOMPARE(m.Ribbon->isButtonShown("UprawnieniaBtn"), debug);
    }

    void signOutWritesEventAndClosesModules()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        f.grant(id, "moduly_dokumenty");
        TMainForm &m = f.connected();
        // A QPointer becomes null when its object is destroyed, so it can tell a closed module
        // from one that is merely hidden.
        QPointer<QWidget> module;
        // Registered before the sign-in, because the sign-in itself opens the first module. The
        // page passed in becomes the parent of the module.
        m.registerModule("moduly_dokumenty", [&](QWidget *page) { return module = new ModuleWindow(page); });
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        QVERIFY(module); // the first module the user may see opens at sign-in
        QCOMPARE(m.MainWindows.count(), 1);
        QVERIFY(m.GetPCTab("moduly_dokumenty"));

        // With false the sign-out is not followed by a new sign-in dialog. Modules, pages and user
        // are gone when the call returns.
        m.LogoutBtnClick(false);
        QVERIFY(!module);
        QCOMPARE(m.MainWindows.count(), 0);
        QCOMPARE(m.PC->count(), 0);
        QCOMPARE(m.UserID(), 0);
        QCOMPARE(f.events(), QStringList({QString("%1:I").arg(id), QString("%1:O").arg(id)}));
        QVERIFY(m.Ribbon->isButtonShown("LoginBtn"));
        QCOMPARE(m.StatusPanel[4]->text(), QString("Niezalogowany"));
        QVERIFY(f.locks->markerExists(id)); // signing out does not remove the marker
    }

    // At sign-in the first module of the ribbon's order opens that the user
    // may see and whose register is part of the program.
    void firstModuleIsTheFirstShownThatExists_data()
    {
        QTest::addColumn<QStringList>("granted");
        // The keys that get a working factory; a granted key that is missing here is registered
        // with an empty one.
        QTest::addColumn<QStringList>("built");
        QTest::addColumn<QString>("opened");
        // moduly_postepowania comes earlier in the ribbon but has no register, so the search goes
        // on to the next module.
        QTest::newRow("first shown is not built") << QStringList{"moduly_postepowania", "moduly_dokumenty"}
                                                  << QStringList{"moduly_dokumenty"} << "moduly_dokumenty";
        QTest::newRow("first built is not shown")
            << QStringList{"moduly_kontrahenci"} << QStringList{"moduly_postepowania", "moduly_kontrahenci"}
            << "moduly_kontrahenci";
        // Both lists begin with moduly_kontrahenci, yet moduly_zadania opens: the ribbon decides,
        // not the order of granting or registering.
        QTest::newRow("ribbon order") << QStringList{"moduly_kontrahenci", "moduly_zadania"}
                                      << QStringList{"moduly_kontrahenci", "moduly_zadania"} << "moduly_zadania";
        // An empty name means that no module opens, which is no error and shows no box.
        QTest::newRow("nothing shown is built")
            << QStringList{"moduly_postepowania"} << QStringList{"moduly_dokumenty"} << "";
    }
    void firstModuleIsTheFirstShownThatExists()
    {
        QFETCH(QStringList, granted);
        QFETCH(QStringList, built);
        QFETCH(QString, opened);
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        for (const QString &right : granted)
            f.grant(id, right);
        TMainForm &m = f.connected();
        // Every module of the ribbon's order is part of the program: the
        // others here stand for one that is not (no register behind it).
        for (const QString &key : granted + built)
            m.registerModule(key, built.contains(key) ? TMainForm::ModuleFactory([](QWidget *page) {
                return new ModuleWindow(page);
            })
                                                      : TMainForm::ModuleFactory());
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        QCOMPARE(m.MainWindows.count(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QVERIFY(m.MainWindows.FindForm(opened));
        QVERIFY(f.answerer.boxes().isEmpty()); // no refusal shown for a module the user cannot see
        // Painting must be on again after the sign-in, also in the row where no module was found
        // to open.
        QVERIFY(m.updatesEnabled());
    }

    void moduleRefusingToCloseKeepsUserSignedIn()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        f.grant(id, "moduly_dokumenty");
        TMainForm &m = f.connected();
        // The true makes this module ignore its close event.
        m.registerModule("moduly_dokumenty", [](QWidget *page) { return new ModuleWindow(page, true); });
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        m.LogoutBtnClick(false);
        // One refusal stops the whole sign-out: user, module and page stay, and no O event is
        // written. Signing out first and closing afterwards would leave unsaved work without its
        // user.
        QCOMPARE(m.UserID(), id);
        QCOMPARE(m.MainWindows.count(), 1);
        QCOMPARE(m.PC->count(), 1);
        QCOMPARE(f.events(), QStringList({QString("%1:I").arg(id)}));
    }

    void signOutButtonShowsSignInAgain()
    {
        ClientFixture f;
        const int anna = f.addUser("anna", kPassword);
        const int piotr = f.addUser("piotr", kPassword);
        TMainForm &m = f.connected();
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        // Queued before the event is sent, since the sign-in dialog opens while the event is being
        // handled.
        f.answerSignIn("piotr", kPassword);
        // The event needs to be on the heap, as postEvent takes it over. The next line delivers it
        // at once, so no event loop has to run.
        QCoreApplication::postEvent(&m, new QEvent(TMainForm::ForceLogoutEvent));
        QCoreApplication::sendPostedEvents(&m, TMainForm::ForceLogoutEvent);
        QCOMPARE(m.UserID(), piotr);
        // The order counts: the first user is signed out before the second one signs in.
        QCOMPARE(f.events(),
                 QStringList({QString("%1:I").arg(anna), QString("%1:O").arg(anna), QString("%1:I").arg(piotr)}));
        QCOMPARE(f.lastUser(), piotr);
    }

    void secondInstanceSignsInSilentlyWhileMarkerHeld()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        // The configured last user tells which marker to look for; the silent sign-in needs both.
        f.writeConfig({QString("System|LastUser|%1").arg(id)});
        TMainForm &m = f.connected();
        {
            // The first copy of the client holds the marker of its signed-in
            // user, with its client token beside it.
            InstanceLocks firstCopy(f.lockFolder());
            firstCopy.createMarker(id, f.database.issueToken(id));
            m.LoginUser(true);
            QCOMPARE(m.UserID(), id);
            QVERIFY(f.answerer.windows().isEmpty());
            QCOMPARE(f.events(), QStringList({QString("%1:I").arg(id)})); // recorded like any other sign-in
            // Signed out again inside the block, so the second LoginUser starts with nobody signed
            // in.
            m.LogoutBtnClick(false);
        }
        // The first copy has ended: the dialog is shown.
        m.LoginUser(true);
        // The block has destroyed firstCopy and its marker with it. No answer was queued for this
        // dialog, so it ends without a sign-in.
        QCOMPARE(f.answerer.windows(), QStringList({"LogowanieForm"}));
        QCOMPARE(m.UserID(), 0);
    }

    void markerOfAUserGoneSinceAsks()
    {
        ClientFixture f;
        // The last "no" makes the user inactive: the marker names someone who may no longer sign
        // in, so the dialog is shown instead.
        const int id = f.addUser("anna", kPassword, "no", "no", "no");
        f.writeConfig({QString("System|LastUser|%1").arg(id)});
        TMainForm &m = f.connected();
        NamedLock firstCopy(signin::markerName(id), f.lockFolder());
        QVERIFY(firstCopy.create());
        m.LoginUser(true);
        QCOMPARE(f.answerer.windows(), QStringList({"LogowanieForm"}));
        QCOMPARE(m.UserID(), 0);
    }

    void firstInstanceAlwaysAsks()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        f.writeConfig({QString("System|LastUser|%1").arg(id)});
        // The first copy asks even when the last user and a marker are both in place, since it has
        // no earlier copy to take a sign-in from.
        f.state.firstInstance = true;
        TMainForm &m = f.connected();
        NamedLock other(signin::markerName(id), f.lockFolder());
        QVERIFY(other.create());
        m.LoginUser(true);
        QCOMPARE(f.answerer.windows(), QStringList({"LogowanieForm"}));
    }

    void privacyLinkOpensOnlyWebLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/rodo" << true;
        QTest::newRow("mailto") << "mailto:iod@example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // A leading backslash stands for the program folder: "\rodo.pdf" becomes that folder
        // followed by "rodo.pdf" in the hint. It is a local file then and is not opened.
        QTest::newRow("program folder") << "\\rodo.pdf" << false;
    }
    void privacyLinkOpensOnlyWebLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        ClientFixture f;
        // Label and address are stored per language, hence the _pl at the end of both names.
        f.writeConfig({"gdpr|label_pl|Informacja RODO", "gdpr|url_pl|" + url});
        TMainForm &m = f.connected();
        QString hint;
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<QDialog *>(w);
            form->show();
            auto *label = form->findChild<QLabel *>("GdprLabel");
            hint = label->toolTip();
            QTest::mouseClick(label, Qt::LeftButton);
            form->reject();
            return form->result();
        });
        m.LoginUser(false);
        if (url.startsWith('\\'))
            QCOMPARE(hint, f.appPath() + "rodo.pdf");
        // The answerer collects the addresses that would be opened, so the test starts no browser
        // or mail program.
        QCOMPARE(f.answerer.openedUrls().size(), opened ? 1 : 0);
    }

    void databaseErrorDuringSignInReachesErrorDialog()
    {
        ClientFixture f;
        f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        // Taking away a database function that the sign-in calls makes it fail although login and
        // password are right.
        QVERIFY(f.database.execAsOwner("drop function dbo.loginlogout(integer, text, text)"));
        QString shown;
        f.answerSignIn("anna", kPassword);
        f.answerer.answerWindow([&](QObject *w) {
            shown = w->findChild<QLabel *>("ErrorLabel")->text();
            return 1;
        });
        m.LoginUser(false);
        // The label shows the general sentence for the user, not the text of the database error.
        QCOMPARE(shown, QString("Wystąpił błąd podczas logowania."));
        QCOMPARE(f.answerer.windows(), QStringList({"LogowanieForm", "BladAplikacjiForm"}));
        QCOMPARE(m.UserID(), 0);
    }

    void startRequestFromCommandLine_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("recordId");
        QTest::addColumn<QString>("module");
        QTest::newRow("proceeding") << "arvena:U125"
                                    << "U" << 125 << "moduly_postepowania";
        // The prefix is matched in any letter case and the letter is turned into a capital, so
        // "ARVENA:s7" gives S and 7.
        QTest::newRow("case of prefix") << "ARVENA:s7"
                                        << "S" << 7 << "moduly_postepowania";
        // A letter without a number is no request and is noted as "-" with id 0. The module that
        // opens is also the first one in the ribbon's order.
        QTest::newRow("prefix and letter only") << "arvena:U"
                                                << "-" << 0 << "moduly_postepowania";
        // An unknown letter gives "x" and opens no module, not even the one that a plain start
        // would open.
        QTest::newRow("other letter") << "arvena:Q7"
                                      << "x" << 0 << "";
        // The letter is kept and the id becomes 0, so the module opens without a particular
        // record.
        QTest::newRow("id not a number") << "arvena:Uabc"
                                         << "U" << 0 << "moduly_postepowania";
    }
    void startRequestFromCommandLine()
    {
        QFETCH(QString, argument);
        QFETCH(QString, letter);
        QFETCH(int, recordId);
        QFETCH(QString, module);
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        f.grant(id, "moduly_dokumenty");
        f.grant(id, "moduly_postepowania");
        f.state.arguments = {argument};
        TMainForm &m = f.connected();
        m.registerModule("moduly_dokumenty", [](QWidget *page) { return new QWidget(page); });
        m.registerModule("moduly_postepowania", [](QWidget *page) { return new QWidget(page); });
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        QCOMPARE(QString(m.startup().start.letter), letter);
        QCOMPARE(m.startup().start.recordId, recordId);
        // A start request opens its module in place of the usual first one, so the count is 1 and
        // not 2, although the user has rights to both.
        QCOMPARE(m.MainWindows.count(), module.isEmpty() ? 0 : 1);
        if (!module.isEmpty())
            QVERIFY(m.MainWindows.FindForm(module));
    }

    void refusedStartRequestLeavesTheWindowPainting()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        f.grant(id, "moduly_dokumenty");
        // The letter S leads to moduly_postepowania, a module this user has no right to.
        f.state.arguments = {"arvena:S5"};
        TMainForm &m = f.connected();
        // Registered on purpose, so that the missing right is the reason for the refusal and not a
        // missing module.
        m.registerModule("moduly_postepowania", [](QWidget *page) { return new QWidget(page); });
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        // The refusal concerns the request alone; the sign-in stands.
        QCOMPARE(m.UserID(), id);
        QCOMPARE(f.answerer.boxes().last().text, QString("Nie masz uprawnień do tego modułu."));
        QCOMPARE(m.MainWindows.count(), 0);
        // A refusal in the middle of opening must still switch painting back on, or the window
        // would stay frozen on the screen.
        QVERIFY(m.updatesEnabled());
    }

    void positionSubstitutesNeedTwoPositions()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        f.exec("insert into stanowiska_uzytkownicy (uzytkownik_id, sys_user) values (?, 0)", {id});
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        // One position is not enough: the button needs a second one to choose from.
        QVERIFY(!m.Ribbon->isButtonShown("UstawZastepstwaDlaStanowiskBtn"));
        m.LogoutBtnClick(false);
        // The same insert again gives the user two rows. Signing out and in follows because the
        // button is checked again after a new sign-in.
        f.exec("insert into stanowiska_uzytkownicy (uzytkownik_id, sys_user) values (?, 0)", {id});
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        QVERIFY(m.Ribbon->isButtonShown("UstawZastepstwaDlaStanowiskBtn"));
    }
};

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
