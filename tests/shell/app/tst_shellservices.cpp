/*
 * Checks the client's log writer, stored user values and layouts, and error dialog by what ends up
 * in the tables and on the controls. Tests that need a database build their own ClientFixture, so
 * rows of one test are not seen by another. Writer tests add a SignedIn session, call the writer
 * and read the tables back with count or GetSQLValue. Tests that go through the main window queue
 * their answers in f.answerer before the call that opens a dialog, because the dialog is answered
 * inside that call. The plain error dialog tests hand the form an exception and need no fixture.
 */
#include "clientfixture.h"

#include "shell/dialogs/bladaplikacjiform.h"
#include "shell/core/helpers/passwords.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/services/uservalues.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
// A session signed in as a fresh user, for the writers.
struct SignedIn {
    // Signs in without the dialog: the row has to exist first because its id is what the session
    // opens, and the user is opened before the id is made current. Declare it after the fixture
    // whose connection it uses, so that it is destroyed before it.
    explicit SignedIn(ClientFixture &f) : session(f.db())
    {
        userId = f.addUser("anna", "Haslo#123");
        session.setConnected(true);
        session.openUserById(userId);
        session.setUserID(userId);
    }
    UserSession session;
    int userId = 0;
};

// Accepts any range whose elements have a text, such as the slice that mid() returns, and keeps
// the order in which the boxes were shown.
template <typename Boxes>
QStringList boxTexts(const Boxes &boxes)
{
    QStringList texts;
    for (const auto &box : boxes)
        texts << box.text;
    return texts;
}

// Reads back one number over the fixture's own connection; the values fill the question marks of
// the statement in order.
int count(ClientFixture &f, const QString &sql, const QVariantList &values = {})
{
    return GetSQLValue({sql, values}, varInteger, false, f.db()).toInt();
}
} // namespace

class TestShellServices : public QObject {
    Q_OBJECT
private slots:
    void sysLogOnlyForLoggedModules_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("logged");
        QTest::newRow("contractors") << "moduly_kontrahenci" << true;
        QTest::newRow("users") << "ustawienia_uzytkownicy" << true;
        QTest::newRow("documents") << "moduly_dokumenty" << false;
        // The module name is compared with its letter case, so this spelling counts as a module
        // that is not logged.
        QTest::newRow("letter case differs") << "Moduly_Kontrahenci" << false;
    }
    void sysLogOnlyForLoggedModules()
    {
        QFETCH(QString, module);
        QFETCH(bool, logged);
        ClientFixture f;
        SignedIn user(f);
        SysLogWriter writer(user.session);
        const int id = writer.AddSysLog(module, "view", 7, "Firma \"X\"");
        // The returned id and the row count are both checked: an unlogged module must give no
        // positive id and also leave the table empty.
        QCOMPARE(id > 0, logged);
        QCOMPARE(count(f, "select count(*) from sys_logs"), logged ? 1 : 0);
        // The caller passes neither login nor user id, so this also proves that the writer takes
        // them from the session; user_id and sys_user hold the same number.
        if (logged)
            QCOMPARE(count(f,
                           "select count(*) from sys_logs where user_id = ? and user_login = 'anna' and sys_user = ? "
                           "and record_id = 7 and operation_type = 'view'",
                           {user.userId, user.userId}),
                     1);
    }

    void titleIsCutAt1000_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("tail");
        QTest::newRow("1000 kept whole") << 1000 << "x";
        // The dots count towards the limit: 1001 characters are stored as the first 997 and "...",
        // which makes 1000 again.
        QTest::newRow("1001 cut") << 1001 << "...";
    }
    void titleIsCutAt1000()
    {
        QFETCH(int, length);
        QFETCH(QString, tail);
        ClientFixture f;
        SignedIn user(f);
        const int id = SysLogWriter(user.session).AddSysLog("moduly_kontrahenci", "edit", 1, QString(length, 'x'));
        const QString stored =
            GetSQLValue({"select record_title from sys_logs where id = ?", {id}}, varString, false, f.db()).toString();
        QCOMPARE(stored.size(), 1000);
        QVERIFY(stored.endsWith(tail));
    }

    void logFieldsAndDeletion()
    {
        ClientFixture f;
        SignedIn user(f);
        SysLogWriter writer(user.session);
        // A field needs a log row to belong to; with the log id 0 nothing is written and 0 comes
        // back.
        QCOMPARE(writer.AddSysLogField(0, "Nazwa", "Nazwa", "b", "b", "a", "a", 1), 0);
        const int log = writer.AddSysLog("moduly_kontrahenci", "edit", 3, "Firma");
        // New values are passed before old ones: "2" lands in sys_new_value and "1" in sys_value.
        // The field name is stored in lower case, so "NIP" is looked for as 'nip'.
        QVERIFY(writer.AddSysLogField(log, "NIP", "Numer NIP", "2", "2", "1", "1", 4) > 0);
        QCOMPARE(count(f,
                       "select count(*) from sys_logs_fields where sys_log_id = ? and sys_field = 'nip' "
                       "and sys_value = '1' and sys_new_value = '2' and ordering = 4",
                       {log}),
                 1);
        // Deleting the log row must take its field rows along, or they would stay without a
        // parent.
        writer.DeleteSysLog(log);
        QCOMPARE(count(f, "select count(*) from sys_logs"), 0);
        QCOMPARE(count(f, "select count(*) from sys_logs_fields"), 0);
    }

    void writerErrorBecomesAppError()
    {
        ClientFixture f;
        SignedIn user(f);
        // With the table gone the writer's insert has to fail, which is the simplest way to reach
        // its error path.
        QVERIFY(f.database.execAsOwner("drop table sys_logs cascade"));
        // A try block is used because the contents of the exception are checked, not just its
        // type. QFAIL returns from the test, so a missing exception cannot pass unnoticed.
        try {
            SysLogWriter(user.session).AddSysLog("moduly_kontrahenci", "view", 1, "x");
            QFAIL("no error");
        } catch (const AppError &e) {
            // The error carries three separate parts: a sentence for the user, the statement that
            // failed and the database's own message.
            QCOMPARE(e.InfoMessage(), QString("Wystąpił błąd podczas dodawania logów systemowych."));
            QVERIFY(e.SQL().startsWith("insert into sys_logs"));
            QVERIFY(!e.message().isEmpty());
        }
    }

    // Follows one field through its life: a waiting value is replaced by a newer one, an approved
    // value is kept, and clearing the field drops what was still waiting.
    void dataAuditKeepsOneWaitingValue()
    {
        ClientFixture f;
        SignedIn user(f);
        SysLogWriter writer(user.session);
        const QString m = "moduly_kontrahenci";
        QCOMPARE(writer.AddDataAudit("moduly_dokumenty", "dokumenty", 5, "nazwa", "A", "Nazwa", "T"), 0);
        const int first = writer.AddDataAudit(m, "kontrahenci", 5, "email", "a@x.pl", "E-mail", "Firma");
        QVERIFY(first > 0);
        // Entering the value that is already waiting adds no row and returns the id of the
        // existing one.
        QCOMPARE(writer.AddDataAudit(m, "kontrahenci", 5, "email", "a@x.pl", "E-mail", "Firma"), first);
        const int second = writer.AddDataAudit(m, "kontrahenci", 5, "email", "b@x.pl", "E-mail", "Firma");
        QVERIFY(second > first);
        // Two different values were entered, yet one undeleted row is left: the second took the
        // place of the first.
        QCOMPARE(count(f, "select count(*) from sys_data_audits where sys_deleted = 'no'"), 1);
        // An approved value stays and entering it again records nothing.
        f.exec("update sys_data_audits set approved = 'yes' where id = ?", {second});
        QCOMPARE(writer.AddDataAudit(m, "kontrahenci", 5, "email", "b@x.pl", "E-mail", "Firma"), second);
        const int third = writer.AddDataAudit(m, "kontrahenci", 5, "email", "c@x.pl", "E-mail", "Firma");
        // An empty value returns 0 and removes the waiting third row outright, while the approved
        // second row below survives with the hash of its value.
        QCOMPARE(writer.AddDataAudit(m, "kontrahenci", 5, "email", "", "E-mail", "Firma"), 0);
        QCOMPARE(count(f, "select count(*) from sys_data_audits where id = ?", {third}), 0);
        QCOMPARE(count(f, "select count(*) from sys_data_audits where id = ? and field_hash = ?",
                       {second, ValueHash("b@x.pl")}),
                 1);
    }

    void userValues()
    {
        ClientFixture f;
        UserValues values(f.db());
        // User id 0 means nobody: reading gives the default and writing is skipped without an
        // error.
        QCOMPARE(values.GetUserVar(0, "x", "domyślna"), QString("domyślna"));
        values.SetUserVar(0, "x", "y");
        QCOMPARE(count(f, "select count(*) from uzytkownicy_ustawienia"), 0);
        QCOMPARE(values.GetUserVar(7, "widok_columns_fixed", "yes"), QString("yes"));
        values.SetUserVar(7, "widok_columns_fixed", "no");
        // Saving the same name twice updates the row, so the count below is 1 and not 2.
        values.SetUserVar(7, "widok_columns_fixed", "no");
        QCOMPARE(values.GetUserVar(7, "widok_columns_fixed", "yes"), QString("no"));
        QCOMPARE(count(f, "select count(*) from uzytkownicy_ustawienia"), 1);
        // Too long for the column: not stored, no error.
        values.SetUserVar(7, "dlugi", QString(101, 'a'));
        QCOMPARE(values.GetUserVar(7, "dlugi", "brak"), QString("brak"));
    }

    // A layout is looked for under the user's own id, then under user 1, and the result is empty
    // when neither has one. The third argument reports whose layout was used.
    void layoutFallsBackToUserOne()
    {
        ClientFixture f;
        UserValues values(f.db());
        QVERIFY(!values.loadLayout(1, "moduly_dokumenty"));
        values.saveLayout(1, "moduly_dokumenty", "uklad-1");
        int used = 0;
        QCOMPARE(values.loadLayout(7, "moduly_dokumenty", &used).value_or(""), QString("uklad-1"));
        QCOMPARE(used, 1);
        values.saveLayout(7, "moduly_dokumenty", "uklad-7");
        // The second save overwrites the user's first, so two rows remain at the end: one of user
        // 1 and one of user 7.
        values.saveLayout(7, "moduly_dokumenty", "uklad-7b");
        QCOMPARE(values.loadLayout(7, "moduly_dokumenty", &used).value_or(""), QString("uklad-7b"));
        QCOMPARE(used, 7);
        QCOMPARE(count(f, "select count(*) from uzytkownicy_uklady"), 2);
    }

    void gridLayoutRoundTripWithOptions()
    {
        ClientFixture f;
        const int id = f.addUser("anna", "Haslo#123");
        TMainForm &m = f.connected();
        QStandardItemModel model(2, 3);
        QTableView grid;
        grid.setModel(&model);
        // An odd width, so that the same width in the second grid can come from the stored layout
        // and not from a default.
        grid.horizontalHeader()->resizeSection(1, 177);
        QAction autoSize;
        autoSize.setCheckable(true);
        autoSize.setChecked(false);
        m.SaveLayout(1, "moduly_dokumenty", grid.horizontalHeader(), &autoSize, nullptr);

        QTableView other;
        other.setModel(&model);
        QAction otherAutoSize;
        otherAutoSize.setCheckable(true);
        // Starts opposite to the saved state, so loading has to change it for the check to pass.
        otherAutoSize.setChecked(true);
        int triggered = 0;
        // Qt emits triggered when an action is activated, not when setChecked is called, so a
        // count of 1 shows that loading also runs what is connected to the action.
        connect(&otherAutoSize, &QAction::triggered, [&] { ++triggered; });
        // User without an own layout: user 1's layout and value.
        QVERIFY(m.LoadLayout(id, "moduly_dokumenty", other.horizontalHeader(), &otherAutoSize, nullptr));
        QCOMPARE(other.horizontalHeader()->sectionSize(1), 177);
        QVERIFY(!otherAutoSize.isChecked());
        QCOMPARE(triggered, 1);
        // Even user 1 gets false for a view that was never saved, and both actions may be null.
        QVERIFY(!m.LoadLayout(1, "inny_widok", other.horizontalHeader(), nullptr, nullptr));
    }

    void restoringDefaultsRemovesOnlyOwnRows_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("ownRowsLeft");
        QTest::newRow("yes") << int(DialogService::Yes) << 0;
        // The two rows are one layout and one setting, which are added up in the check below.
        QTest::newRow("no") << int(DialogService::No) << 2;
    }
    void restoringDefaultsRemovesOnlyOwnRows()
    {
        QFETCH(int, answer);
        QFETCH(int, ownRowsLeft);
        ClientFixture f;
        // User 1 has to exist under exactly this id, because its layout is the one that the others
        // fall back to.
        QCOMPARE(f.addUser("admin", "Haslo#123", "yes"), 1);
        const int id = f.addUser("anna", "Haslo#123");
        TMainForm &m = f.connected();
        f.answerSignIn("anna", "Haslo#123");
        m.LoginUser(false);
        UserValues values(f.db());
        values.saveLayout(1, "widok", "a");
        values.SetUserVar(1, "widok_columns_fixed", "no");
        values.saveLayout(id, "widok", "b");
        values.SetUserVar(id, "widok_columns_fixed", "yes");
        f.answerer.answer(DialogService::Button(answer));
        // Boxes shown up to here are skipped by position, so the sign-in cannot shift the indexes
        // used below.
        const qsizetype before = f.answerer.boxes().size();
        m.DomyslneUstawieniaOkienBtnClick();
        QCOMPARE(f.answerer.boxes().at(before).text,
                 QString("Czy chcesz przywrócić domyślne ustawienia okien dla Twojego konta? Kontynuacja spowoduje "
                         "konieczność zamknięcia wszystkich otwartych modułów programu."));
        QCOMPARE(f.answerer.boxes().at(before).caption, QString("Potwierdź"));
        // What was done is confirmed; nothing when the user said no.
        const QStringList after = boxTexts(f.answerer.boxes().mid(before + 1));
        QCOMPARE(after, answer == DialogService::Yes
                            ? QStringList({"Przywrócono domyślne ustawienia okien dla Twojego konta."})
                            : QStringList());
        QCOMPARE(count(f, "select count(*) from uzytkownicy_uklady where uzytkownik_id = ?", {id})
                     + count(f, "select count(*) from uzytkownicy_ustawienia where uzytkownik_id = ?", {id}),
                 ownRowsLeft);
        // The layout of user 1 stays whichever answer was given, since other users depend on it.
        QCOMPARE(count(f, "select count(*) from uzytkownicy_uklady where uzytkownik_id = 1"), 1);
    }

    void errorDialogShowsPlainError()
    {
        TBladAplikacjiForm form;
        // An exception that is no AppError has no details to unfold, so its trimmed text is the
        // whole message and the form stays small.
        form.SetException(std::runtime_error("  Dzielenie przez zero  "));
        // isVisible is false for a child of a window that is not shown, so the checks on the
        // buttons mean something only after this.
        form.show();
        QCOMPARE(form.windowTitle(), QString("Błąd aplikacji"));
        QCOMPARE(form.ErrorLabel->text(), QString("Dzielenie przez zero"));
        QVERIFY(!form.MoreBtn->isVisible());
        QVERIFY(!form.CancelButton->isVisible());
        QCOMPARE(form.OkButton->text(), QString("Zamknij"));
        QCOMPARE(form.height(), int(TBladAplikacjiForm::SmallHeight));
    }

    void errorDialogDetails_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("details");
        QTest::newRow("without SQL") << ""
                                     << "relation \"x\" does not exist";
        // Message and statement are trimmed separately and joined by two line ends; without a
        // statement the separator is left out too.
        QTest::newRow("with SQL") << " select * from x "
                                  << "relation \"x\" does not exist\r\rselect * from x";
    }
    void errorDialogDetails()
    {
        QFETCH(QString, sql);
        QFETCH(QString, details);
        TBladAplikacjiForm form;
        form.SetException(AppError(" relation \"x\" does not exist ", "Wystąpił błąd podczas logowania.", sql));
        form.show();
        QCOMPARE(form.ErrorLabel->text(), QString("Wystąpił błąd podczas logowania."));
        // The text edit returns its line ends as \n, so they are turned into \r to match the
        // expected text.
        QCOMPARE(form.ErrorDesc->toPlainText().replace('\n', '\r'), details);
        QVERIFY(form.MoreBtn->isVisible());
        QVERIFY(!form.ErrorDesc->isVisible());
        // The button works as a switch: label, height and details change together, and a second
        // click brings the first state back.
        form.MoreBtn->click();
        QCOMPARE(form.MoreBtn->text(), QString("Mniej"));
        QCOMPARE(form.height(), int(TBladAplikacjiForm::LargeHeight));
        QVERIFY(form.ErrorDesc->isVisible());
        form.MoreBtn->click();
        QCOMPARE(form.MoreBtn->text(), QString("Więcej"));
        QCOMPARE(form.height(), int(TBladAplikacjiForm::SmallHeight));
        QVERIFY(!form.ErrorDesc->isVisible());
    }

    void rightsLoadFailureSignsNobodyIn()
    {
        ClientFixture f;
        f.addUser("anna", "Haslo#123");
        TMainForm &m = f.connected();
        // The table is dropped after the window is connected but before the sign-in, so the
        // failure falls on loading the rights of a user whose password was right.
        QVERIFY(f.database.execAsOwner("drop table uzytkownicy_uprawnienia cascade"));
        QString shown;
        f.answerSignIn("anna", "Haslo#123");
        // Second in the queue, for the error dialog that follows the sign-in dialog.
        f.answerer.answerWindow([&](QObject *w) {
            shown = w->findChild<QLabel *>("ErrorLabel")->text();
            return 1;
        });
        m.LoginUser(false);
        QCOMPARE(shown, QString("Wystąpił błąd podczas wczytywania listy uprawnień."));
        QCOMPARE(m.UserID(), 0);
    }
};

QTEST_MAIN(TestShellServices)
#include "tst_shellservices.moc"
