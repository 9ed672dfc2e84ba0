/*
 * Exercises the window that edits one row of uzytkownicy and the register that lists those rows,
 * checking the results in the database. Two specs hand creation, filling and seeding to shared
 * contract tests; the tests written out below work on a FrameworkFixture of their own. The usual
 * path is to sign somebody in, prepare rows with SQL, open the window with openUser, drive its
 * widgets, then compare the stored row, the message boxes kept by the answerer and the fixture's
 * error list. The order counts: rows must exist before the window opens, and an answer is queued
 * before the click that may ask for it.
 */
#include "framework/core/userfieldddl.h"
#include "framework/datasets/datasetform.h"
#include "framework/datasets/datasettabs.h"
#include "framework/widgets/addfieldsgrid.h"
#include "shell/core/services/signin.h"
#include "shell/core/services/uservalues.h"
#include "shell/users/core/userlists.h"
#include "shell/users/linkpanel.h"
#include "shell/users/uzytkownicyform.h"
#include "shell/users/uzytkownicynowyform.h"
#include "tests/support/recordwindowcontract.h"
#include "tests/support/registercontract.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace arvena;
using namespace arvena::users;
using namespace arvena::test;

namespace {
// What the record window contract needs to know about this window: its table and module, how to
// build it, how to fill it so that a save can pass, and how to seed a row for the editing cases.
contract::RecordWindowSpec userSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("uzytkownicy");
    spec.module = QStringLiteral("ustawienia_uzytkownicy");
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TUzytkownicyNowyForm>(ctx, nullptr); };
    spec.fill = [](fw::TFormClassForm *form) {
        // The cast is unchecked. It holds because create above builds exactly this type, so the
        // two lambdas have to change together.
        auto *w = static_cast<TUzytkownicyNowyForm *>(form);
        w->DBimie_nazwisko->setText(QStringLiteral("Ewa Nowak"));
        // A new row needs a login and a password typed twice. When a stored row is edited just the
        // name changes, and the seeded login "ewa" stays.
        if (form->_append) {
            w->DBlogin->setText(QStringLiteral("ewa"));
            w->Password1->setText(QStringLiteral("Start#2024"));
            w->Password2->setText(QStringLiteral("Start#2024"));
        }
    };
    spec.existingRow = [](FrameworkFixture &f) { return f.addUser(QStringLiteral("ewa"), QStringLiteral("no")); };
    return spec;
}

// Opens the window on a row without showing it; the caller owns it. Id 0 starts a new user, whose
// row is in the table at once and whose id form->id() then gives. When SetId refuses, the result
// is null, so callers check it with QVERIFY before touching a widget.
std::unique_ptr<TUzytkownicyNowyForm> openUser(FrameworkFixture &f, int id)
{
    auto form = std::make_unique<TUzytkownicyNowyForm>(f.ctx, nullptr);
    form->_ModuleName = QStringLiteral("ustawienia_uzytkownicy");
    if (!form->SetId(id, 0, QStringLiteral("uzytkownicy")))
        return nullptr;
    form->SetFields();
    return form;
}

// The columns the privilege tests watch, joined as administrator:level:has password:name. The
// password enters as whether there is one, not as its value, so setting a first password changes
// the text while replacing one would not.
QString rowText(const FrameworkFixture &f, int id)
{
    // A null operand makes the whole || expression null, so a user without a level is written as
    // "-" to keep the other parts readable.
    return f
        .value("select administrator || ':' || coalesce(poziom_id::text, '-') || ':' || dbo.app_has_password(id) "
               "|| ':' || imie_nazwisko from uzytkownicy where id = ?",
               {id})
        .toString();
}

// Adds up a user's rows in three tables: rights, document types and document categories. The
// placeholders are positional, hence the same id bound three times.
int grantedRows(const FrameworkFixture &f, int id)
{
    return f.count("select (select count(*) from uzytkownicy_uprawnienia where uzytkownik_id = ?) + (select count(*) "
                   "from uzytkownicy_uprawnienia_typy_dok where uzytkownik_id = ?) + (select count(*) from "
                   "uzytkownicy_uprawnienia_kategorie_dok where uzytkownik_id = ?)",
                   {id, id, id});
}

// Leaves one row in each table that grantedRows counts, so a user who had none gives 1 + 1 + 1 =
// 3. The type and the category are created first because the link rows need their ids.
void giveRights(FrameworkFixture &f, int id)
{
    f.grant(id, QStringLiteral("moduly_dokumenty"));
    const int type = f.insert("insert into typy_dokumentow (nazwa, sys_user) values ('Faktura', 0) returning id");
    const int category =
        f.insert("insert into kategorie_dokumentow (nazwa, sys_user) values ('Kadry', 0) returning id");
    f.exec("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)", {id, type});
    f.exec("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) values (?, ?)",
           {id, category});
}

// The administrator signed in, and a user with one right row.
int userWithOneRight(FrameworkFixture &f)
{
    f.signIn(f.adminId);
    const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
    // The right's id is looked up by its system name. If no such right existed, the select would
    // be empty and the insert would quietly add nothing.
    f.exec("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id) select ?, id from uprawnienia "
           "where nazwa_systemowa = 'moduly_dokumenty'",
           {id});
    return id;
}

// The counterpart of userSpec for the register contract: building the register, the record window
// it opens, and adding a named row either through that window or directly in SQL.
registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("uzytkownicy");
    spec.module = QStringLiteral("ustawienia_uzytkownicy");
    spec.create = [](fw::FrameworkContext &ctx) {
        auto form = std::make_unique<TUzytkownicyForm>(ctx, nullptr);
        // The fixture's own users stay out of the contract's counts.
        form->GlobalSearchCondition = QStringLiteral("K.login not in ('anna', 'szef')");
        return form;
    };
    // The new window gets the register as its second argument, where the other creators pass null
    // and keep the window in a unique_ptr.
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TUzytkownicyNowyForm(owner->frameworkContext(), owner);
    };
    // The login is the name in lower case, "Adam" giving "adam", the same rule addRow follows, so
    // a row looks alike whichever way it was added.
    spec.fill = [](fw::TFormClassForm *form, const QString &name) {
        auto *w = static_cast<TUzytkownicyNowyForm *>(form);
        w->DBimie_nazwisko->setText(name);
        if (form->_append) {
            w->DBlogin->setText(name.toLower());
            w->Password1->setText(QStringLiteral("Start#2024"));
            w->Password2->setText(QStringLiteral("Start#2024"));
        }
    };
    // Goes past the window and its checks: the insert names no password, level or flags, so those
    // columns keep the table's defaults.
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        return f.insert("insert into uzytkownicy (login, imie_nazwisko, sys_user) values (?, ?, 0) returning id",
                        {name.toLower(), name});
    };
    return spec;
}

// A data set linked to users, marked for the user window with the given
// rights ("A", "E", "D"); `ordering` > 0 puts it on the signed-in user's list.
int userDataset(FrameworkFixture &f, const QString &name, bool marked, int ordering, const QString &rights = {})
{
    // Makes the table for the set's rows, named datasets_ext_ plus the set's name; datasetRows
    // below inserts into it.
    f.exec("select dbo.create_dataset_table(?)", {name});
    const auto flag = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    // The set's own ordering is 1 for each set made here, so the order of tabs can come only from
    // users_datasets. Rights "AD" store add yes, edit no, delete yes; the default empty rights
    // store no three times.
    const int id = f.insert("insert into datasets (name, system_name, ordering, sys_user, link_to_user, "
                            "show_in_user_window, user_window_add, user_window_edit, user_window_delete) values "
                            "(?, ?, 1, 0, 'yes', ?, ?, ?, ?) returning id",
                            {name, name, flag(marked), flag(rights.contains(u'A')), flag(rights.contains(u'E')),
                             flag(rights.contains(u'D'))});
    // The list row belongs to the fixture's administrator, so callers sign him in. With ordering 0
    // the set exists but is on nobody's list.
    if (ordering > 0)
        f.exec("insert into users_datasets (user_id, dataset_id, ordering) values (?, ?, ?)",
               {f.adminId, id, ordering});
    return id;
}

// Texts in tab order, so comparing them with a list checks the order as well as the names. A
// hidden tab would be counted too.
QStringList tabTexts(const QTabBar *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Shows the window, turns to the data set page and waits for the register there to activate. False
// means the window was not exposed or the register did not start within the default wait.
bool shownUntilActive(TUzytkownicyNowyForm &form)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    // A register starts when its page is seen.
    form.PC->setCurrentWidget(form.findChild<QWidget *>(QStringLiteral("DatasetRowsPage")));
    fw::TDatasetForm *rows = form.datasetRegister();
    // Without data sets there is no register and nothing to wait for, which counts as success.
    return !rows || QTest::qWaitFor([rows] { return rows->FormActivated; });
}
} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the test of the same name, which then runs once per row. The first five tests only pass a
// freshly built spec to the shared contracts.
class TestUserWindow : public QObject {
    Q_OBJECT
private slots:
    void closingPaths_data() { contract::closingPathRows(); }
    void closingPaths() { contract::closingPath(userSpec()); }
    void liveLock_data() { contract::liveLockRows(); }
    void liveLock() { contract::liveLock(userSpec()); }
    void staleLockAndSecondWindow() { contract::staleLockAndSecondWindow(userSpec()); }
    void registerAddAndEdit() { registers::addAndEdit(registerSpec()); }
    void registerPicking() { registers::picking(registerSpec()); }

    // Who edits, on whose row, what he changes: saved or refused, with the
    // save called directly as well as the widgets allow.
    void privileges_data()
    {
        // Values are streamed into the rows in the order the columns are added here, and QFETCH
        // finds them by these names.
        QTest::addColumn<bool>("asAdmin");
        QTest::addColumn<bool>("ownRow");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal"); // empty: saved
        // These texts are compared in full with the box that appears, so a change of wording in
        // the program has to be repeated here.
        const QString flag = QStringLiteral("Tylko administrator może nadać lub odebrać status administratora.");
        const QString ownRights = QStringLiteral("Nie możesz zmienić własnych uprawnień ani poziomu uprawnień.");
        const QString othersPassword = QStringLiteral("Tylko administrator może zmienić hasło innego użytkownika.");
        const QString lastAdmin = QStringLiteral("Ostatniego aktywnego administratora nie można usunąć, "
                                                 "dezaktywować ani odebrać mu statusu administratora.");
        // A user may not touch the administrator flag at all, on his own row or another's. The
        // level is closed to him on his own row only, the password on others' rows only.
        QTest::newRow("user, own row, administrator") << false << true << "administrator" << flag;
        QTest::newRow("user, own row, level") << false << true << "level" << ownRights;
        QTest::newRow("user, own row, password") << false << true << "password" << QString();
        QTest::newRow("user, own row, name") << false << true << "name" << QString();
        QTest::newRow("user, other's row, administrator") << false << false << "administrator" << flag;
        QTest::newRow("user, other's row, level") << false << false << "level" << QString();
        QTest::newRow("user, other's row, password") << false << false << "password" << othersPassword;
        QTest::newRow("user, other's row, name") << false << false << "name" << QString();
        // The fixture's administrator is the only one.
        QTest::newRow("administrator, own row, administrator") << true << true << "administrator" << lastAdmin;
        QTest::newRow("administrator, own row, password") << true << true << "password" << QString();
        QTest::newRow("administrator, own row, name") << true << true << "name" << QString();
        // On another user's row an administrator may change all four things, so these rows share
        // an empty refusal.
        for (const char *change : {"administrator", "level", "password", "name"})
            QTest::addRow("administrator, other's row, %s", change)
                << true << false << QString::fromLatin1(change) << QString();
    }
    void privileges()
    {
        QFETCH(bool, asAdmin);
        QFETCH(bool, ownRow);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        const bool saved = refusal.isEmpty();
        FrameworkFixture f(QStringLiteral("ustawienia_uzytkownicy"));
        // The level must be stored before the window opens for its list to offer it. Were it
        // missing, findData would give -1 and the choice would be cleared instead of set.
        const int level =
            f.insert("insert into poziomy (nazwa, ordering, sys_user) values ('Kadry', 1, 0) returning id");
        const int editor = asAdmin ? f.adminId : f.userId;
        f.signIn(editor);
        // On his own row the editor and the target are one id; otherwise the target is a fresh
        // user who is no administrator.
        const int target = ownRow ? editor : f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        const QString before = rowText(f, target);
        // The server checks the save as the editor's own.
        QVERIFY(!f.database.bindSession(f.db(), editor).isEmpty());
        auto form = openUser(f, target);
        QVERIFY(form);
        QCOMPARE(form->DBadministrator->isEnabled(), asAdmin);
        QCOMPARE(form->Password1->isEnabled(), asAdmin || ownRow);
        // Nobody picks his own level (an administrator has none).
        QCOMPARE(form->DBpoziom_id->isEnabled(), !ownRow);
        // setChecked, setCurrentIndex and setText work on disabled widgets too. A change therefore
        // reaches the save even where the checks above found the field disabled, and the save
        // itself has to refuse it.
        if (change == QLatin1String("administrator"))
            form->DBadministrator->setChecked(!form->DBadministrator->isChecked());
        else if (change == QLatin1String("level"))
            form->DBpoziom_id->setCurrentIndex(form->DBpoziom_id->findData(level));
        else if (change == QLatin1String("password"))
            for (QLineEdit *edit : {form->Password1, form->Password2})
                edit->setText(QStringLiteral("Nowe#2024x"));
        else
            form->DBimie_nazwisko->setText(QStringLiteral("Zmieniony"));
        // The spy must exist before OK is clicked, since it records only signals sent after its
        // creation.
        QSignalSpy signOut(&f.ctx.events, &fw::RecordEvents::signOutRequested);
        form->OkButtonClick();
        // Lets queued events run, so that a sign-out request posted during the save is counted
        // too.
        QCoreApplication::processEvents();
        // Saving one's own row signs one out, to sign in with what was saved.
        QCOMPARE(signOut.count(), saved && ownRow ? 1 : 0);
        const QString after = rowText(f, target);
        // Both directions are checked: a saved change must show in the row, and a refused one must
        // leave it exactly as it was. The next line asks the same of the boxes, which appear only
        // on refusal.
        QCOMPARE(after != before, saved);
        QCOMPARE(f.answerer.boxes().isEmpty(), saved);
        if (!saved)
            QCOMPARE(f.answerer.boxes().first().text, refusal);
        // The row shows only that a password exists. Signing in anew with the typed one must give
        // back the target's id, which proves that this very password was stored.
        if (saved && change == QLatin1String("password"))
            QCOMPARE(f.database.signInAnew(f.value("select login from uzytkownicy where id = ?", {target}).toString(),
                                           "Nowe#2024x"),
                     target);
    }

    // A login names one live user, whatever the case of its letters.
    void loginIsUnique_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("saved");
        // "SZEF" meets the fixture administrator's "szef". The deleted user's login is free again,
        // and "EWA" differs only in case from the edited row's own login, which must not count as
        // a duplicate of itself.
        QTest::newRow("another user's login in capitals") << "SZEF" << false;
        QTest::newRow("a deleted user's login") << "stary" << true;
        QTest::newRow("his own login in capitals") << "EWA" << true;
    }
    void loginIsUnique()
    {
        QFETCH(QString, login);
        QFETCH(bool, saved);
        FrameworkFixture f(QStringLiteral("ustawienia_uzytkownicy"));
        f.signIn(f.adminId);
        const int gone = f.addUser(QStringLiteral("stary"), QStringLiteral("no"));
        // The row stays in the table and is merely marked deleted, so the check for duplicates has
        // to leave such rows out.
        f.exec("update uzytkownicy set sys_deleted = 'yes' where id = ?", {gone});
        const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        auto form = openUser(f, id);
        QVERIFY(form);
        form->DBlogin->setText(login);
        form->OkButtonClick();
        QCOMPARE(registers::boxTexts(f.answerer),
                 saved ? QStringList() : QStringList{"Użytkownik o podanym loginie już istnieje."});
        // A saved login keeps the letters as typed, "EWA" rather than "ewa"; a refused one leaves
        // the old login.
        QCOMPARE(f.value("select login from uzytkownicy where id = ?", {id}).toString(),
                 saved ? login : QStringLiteral("ewa"));
    }

    // Administrators are changed only by administrators, and the last active
    // one keeps his flag and activity: in the window and in the register.
    void administratorsAreKept_data()
    {
        QTest::addColumn<bool>("asAdmin");
        QTest::addColumn<bool>("lastAdmin");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        const QString onlyAdmins =
            QStringLiteral("Tylko administrator może dezaktywować, usunąć lub zmienić login administratora.");
        const QString last = QStringLiteral("Ostatniego aktywnego administratora nie można usunąć, dezaktywować "
                                            "ani odebrać mu statusu administratora.");
        // With asAdmin false the editor is refused for who he is; with lastAdmin true an
        // administrator is refused because nobody active would be left.
        QTest::newRow("user deactivates an administrator") << false << false << "deactivate" << onlyAdmins;
        QTest::newRow("user renames an administrator") << false << false << "rename" << onlyAdmins;
        QTest::newRow("user deletes an administrator") << false << false << "delete" << onlyAdmins;
        QTest::newRow("administrator deactivates another") << true << false << "deactivate" << QString();
        QTest::newRow("administrator deletes another") << true << false << "delete" << QString();
        QTest::newRow("administrator deactivates the last one") << true << true << "deactivate" << last;
        QTest::newRow("administrator deletes the last one") << true << true << "delete" << last;
        QTest::newRow("administrator unflags the last one") << true << true << "unflag" << last;
    }
    void administratorsAreKept()
    {
        QFETCH(bool, asAdmin);
        QFETCH(bool, lastAdmin);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        const registers::RegisterSpec spec = registerSpec();
        FrameworkFixture f(spec.module);
        f.signIn(asAdmin ? f.adminId : f.userId);
        // Adam becomes a second administrator beside the fixture's, so changing him is normally
        // allowed.
        const int adam = spec.addRow(f, QStringLiteral("Adam"));
        f.exec("update uzytkownicy set administrator = 'yes' where id = ?", {adam});
        if (lastAdmin) // the signed-in administrator's session stays; his row no longer counts
            f.exec("update uzytkownicy set aktywny = 'no' where id = ?", {f.adminId});
        // Reads the row afresh at each call. The joined columns cover the four changes: delete
        // shows in sys_deleted, unflag in administrator, deactivate in aktywny, rename in login.
        const auto state = [&] {
            return f.value("select sys_deleted || administrator || aktywny || login from uzytkownicy where id = ?",
                           {adam})
                .toString();
        };
        const QString before = state();
        // Deleting goes through the register, the other changes through the record window, so the
        // rule is checked in both places.
        if (change == QLatin1String("delete")) {
            auto form = registers::openRegister(spec, f);
            QVERIFY(form);
            // The delete button works on the current row, so Adam has to be found first.
            QVERIFY(form->DBView->locate(adam));
            f.answerer.answer(DialogService::Yes);
            form->DeleteButtonClick();
        } else {
            auto form = openUser(f, adam);
            QVERIFY(form);
            if (change == QLatin1String("deactivate"))
                form->DBaktywny->setChecked(false);
            else if (change == QLatin1String("rename"))
                form->DBlogin->setText(QStringLiteral("adam2"));
            else
                form->DBadministrator->setChecked(false);
            form->OkButtonClick();
        }
        if (refusal.isEmpty()) {
            QVERIFY(state() != before);
        } else {
            // The refusal must be the first box, ahead of any question. value(0) gives an empty
            // string when there is no box, so the comparison fails instead of reading past the
            // end.
            QCOMPARE(registers::boxTexts(f.answerer).value(0), refusal);
            QCOMPARE(state(), before);
        }
    }

    // A password put into the column as plain text must not surface in either password field.
    void storedClearTextIsNeverShown()
    {
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        f.exec("update uzytkownicy set pass = 'stare1' where id = ?", {id});
        auto form = openUser(f, id);
        QVERIFY(form);
        // The fields are read after the window has been shown and activated, so anything filled in
        // at that stage is caught as well.
        QVERIFY(contract::showAndActivate(form.get()));
        QCOMPARE(form->Password1->text(), QString());
        QCOMPARE(form->Password2->text(), QString());
    }

    void newUserNeedsAPassword()
    {
        FrameworkFixture f;
        f.signIn(f.adminId);
        auto form = openUser(f, 0);
        QVERIFY(form);
        form->DBlogin->setText(QStringLiteral("nowy"));
        form->DBimie_nazwisko->setText(QStringLiteral("Nowy Pracownik"));
        // Demanding a password change at the next sign-in does not stand in for a first password;
        // the save is still refused.
        form->DBchange_password_required->setChecked(true);
        form->OkButtonClick();
        QCOMPARE(f.answerer.boxes().value(0).text, QStringLiteral("Podaj hasło użytkownika."));
        // The row was written when the window opened. After the refusal it is still marked "new",
        // so it has not become a live user.
        QCOMPARE(f.value("select sys_deleted from uzytkownicy where id = ?", {form->id()}).toString(),
                 QStringLiteral("new"));
    }

    // Ticking "Administrator" writes nothing: Cancel keeps the rights, OK
    // drops them with the level.
    void administratorTakesEffectOnSave_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Cancel") << false;
        QTest::newRow("OK") << true;
    }
    void administratorTakesEffectOnSave()
    {
        QFETCH(bool, confirmed);
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int level =
            f.insert("insert into poziomy (nazwa, ordering, sys_user) values ('Kadry', 1, 0) returning id");
        const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        // The user starts with a level and three right rows, so that both losses can be seen after
        // OK.
        f.exec("update uzytkownicy set poziom_id = ? where id = ?", {level, id});
        giveRights(f, id);
        auto form = openUser(f, id);
        QVERIFY(form);
        form->DBadministrator->setChecked(true);
        // Read while the window is still open: ticking the box alone must have left the three rows
        // in place.
        QCOMPARE(grantedRows(f, id), 3);
        if (confirmed)
            form->OkButtonClick();
        else
            form->CancelButtonClick();
        QCOMPARE(grantedRows(f, id), confirmed ? 0 : 3);
        // Takes the first two parts of rowText, the flag and the level. OK gives "yes:-"; Cancel
        // leaves "no:" followed by the level's id.
        QCOMPARE(rowText(f, id).section(':', 0, 1),
                 confirmed ? QStringLiteral("yes:-") : QStringLiteral("no:") + QString::number(level));
    }

    void cancelledNewUserTakesItsListRows()
    {
        FrameworkFixture f;
        f.signIn(f.adminId);
        auto form = openUser(f, 0);
        QVERIFY(form);
        // Taken before Cancel, because the id is needed to look for leftovers once the row is
        // gone.
        const int id = form->id();
        const UserLists lists(f.db(), f.adminId, true);
        // count returns the first value of a query as a number, so it serves here to read an id as
        // well.
        lists.add(kUserRights, id, {f.count("select id from uprawnienia where nazwa_systemowa = 'moduly_dokumenty'")});
        lists.add(kPathUsers, id, {f.userId});
        const int set = f.insert("insert into datasets (name, system_name, sys_user) values ('Auta', 'auta', 0) "
                                 "returning id");
        lists.add(kUserDatasets, id, {set});
        form->CancelButtonClick();
        // A cancelled new user is removed from the table, not just marked deleted, and the rows
        // added to his three lists while the window was open must go with him.
        QCOMPARE(f.count("select count(*) from uzytkownicy where id = ?", {id}), 0);
        QCOMPARE(f.count("select (select count(*) from uzytkownicy_uprawnienia where uzytkownik_id = ?) + (select "
                         "count(*) from uzytkownicy_domyslni_uczestnicy_postepowania where uzytkownik_id = ?) + "
                         "(select count(*) from users_datasets where user_id = ?)",
                         {id, id, id}),
                 0);
    }

    // Each flag button flips its own column, whatever its hint reads.
    void flagButtonsUseTheirOwnColumn_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("flags");
        // The button number is its place in FlagButtons, and the flags read
        // dodawanie:edycja:usuwanie. Exactly one turns to yes, at the same place as the button.
        QTest::newRow("add") << 0 << "yes:no:no";
        QTest::newRow("edit") << 1 << "no:yes:no";
        QTest::newRow("delete") << 2 << "no:no:yes";
    }
    void flagButtonsUseTheirOwnColumn()
    {
        QFETCH(int, button);
        QFETCH(QString, flags);
        FrameworkFixture f;
        const int id = userWithOneRight(f);
        auto form = openUser(f, id);
        QVERIFY(form);
        // The user has a single right row, so the query gives one id. The row must be selected, as
        // the flag buttons act on the selection.
        form->RightsPanel->selectId(f.count("select id from uzytkownicy_uprawnienia where uzytkownik_id = ?", {id}));
        QToolButton *b = form->RightsPanel->FlagButtons.at(button).first;
        // The hint is set to the name of the delete column. Code that chose the column by hint
        // would flip the third flag for the add and edit buttons too, and those rows would fail.
        b->setToolTip(QStringLiteral("usuwanie")); // a translation may say anything
        b->click();
        QCOMPARE(f.value("select dodawanie || ':' || edycja || ':' || usuwanie from uzytkownicy_uprawnienia where "
                         "uzytkownik_id = ?",
                         {id})
                     .toString(),
                 flags);
        QCOMPARE(f.errors, QStringList());
    }

    void failingListChangeIsReported()
    {
        FrameworkFixture f;
        const int id = userWithOneRight(f);
        f.execAsOwner("create function dbo.t_refuse() returns trigger language plpgsql as $$ begin raise exception "
                      "'refused by the test'; end $$");
        // The trigger refuses updates and deletes on the rights table, so the flag click and the
        // delete click both fail on the server. The user's right row was inserted before it
        // existed.
        f.execAsOwner("create trigger t_refuse before update or delete on dbo.uzytkownicy_uprawnienia for each row "
                      "execute function dbo.t_refuse()");
        auto form = openUser(f, id);
        QVERIFY(form);
        form->RightsPanel->selectId(f.count("select id from uzytkownicy_uprawnienia where uzytkownik_id = ?", {id}));
        form->RightsPanel->FlagButtons.first().first->click();
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors.first().contains(QStringLiteral("refused by the test")));
        // Deleting asks first; without a queued Yes the delete would not get as far as the
        // trigger.
        f.answerer.answer(DialogService::Yes);
        form->RightsPanel->DeleteButton->click();
        QCOMPARE(f.errors.size(), 2);
        // After the failed delete the panel must still list the row, in step with the table.
        QCOMPARE(form->RightsPanel->rowCount(), 1);
    }

    // A position on the path shows its name and its only user; a user his job title.
    void pathShowsPositionsAndUsers()
    {
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        f.exec("update uzytkownicy set stanowisko = 'Kierownik' where id = ?", {f.adminId});
        const int role = f.insert("insert into roles (name, icon, sys_user) values ('Księgowa', 0, 0) returning id");
        // The fixture's ordinary user is the position's one holder, which is why the second column
        // can show his name.
        f.exec("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id) values (?, ?)", {role, f.userId});
        const UserLists lists(f.db(), f.adminId, true);
        // add returns the id of the new list row, and rowValue finds the row in the panel by that
        // id.
        const int positionRow = lists.add(kPathPositions, id, {role});
        const int userRow = lists.add(kPathUsers, id, {f.adminId});
        auto form = openUser(f, id);
        QVERIFY(form);
        QCOMPARE(form->PathPanel->rowValue(positionRow, "kolumna1").toString(), QStringLiteral("Księgowa"));
        QCOMPARE(form->PathPanel->rowValue(positionRow, "kolumna2").toString(), QStringLiteral("Jan anna"));
        QCOMPARE(form->PathPanel->rowValue(userRow, "kolumna1").toString(), QStringLiteral("Jan szef"));
        QCOMPARE(form->PathPanel->rowValue(userRow, "kolumna2").toString(), QStringLiteral("Kierownik"));
        QVERIFY(form->AddPositionButton->isEnabled());
    }

    void datasetTabs_data()
    {
        QTest::addColumn<QStringList>("sets"); // name:marked:ordering on the administrator's list (0: none)
        QTest::addColumn<QStringList>("tabs");
        // Auta is marked but on nobody's list, Biura is listed but not marked. Either lack is
        // enough to keep a set out.
        QTest::newRow("none reachable: no page") << QStringList{"Auta:yes:0", "Biura:no:1"} << QStringList();
        // Biura has place 1 and Auta place 2, so Biura comes first although Auta is created first.
        // Cele is not marked and Domy is not on the list.
        QTest::newRow("the marked ones the administrator reaches, in his order")
            << QStringList{"Auta:yes:2", "Biura:yes:1", "Cele:no:3", "Domy:yes:0"} << QStringList{"Biura", "Auta"};
    }
    // The page "Zbiory danych" holds a tab per data set the signed-in user
    // reaches and that is marked for this window; the first one is shown.
    void datasetTabs()
    {
        QFETCH(QStringList, sets);
        QFETCH(QStringList, tabs);
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        for (const QString &set : sets) {
            // "Auta:yes:2" splits into the name, the mark and the place on the administrator's
            // list.
            const QStringList parts = set.split(u':');
            userDataset(f, parts[0], parts[1] == QLatin1String("yes"), parts[2].toInt());
        }
        auto form = openUser(f, id);
        QVERIFY(form);
        QVERIFY(shownUntilActive(*form));
        QCOMPARE(tabTexts(form->DatasetsTabs), tabs);
        // The system names equal the tab texts because userDataset stores one name in both
        // columns.
        QCOMPARE(form->Datasets->SystemNames, tabs);
        QWidget *page = form->findChild<QWidget *>(QStringLiteral("DatasetRowsPage"));
        QCOMPARE(form->PC->isTabVisible(form->PC->indexOf(page)), !tabs.isEmpty());
        QCOMPARE(form->datasetRegister() != nullptr, !tabs.isEmpty());
        // Without tabs there is no register, and the checks below would follow a null pointer.
        if (tabs.isEmpty())
            return;
        // The register opens on the first tab's table, here datasets_ext_Biura.
        QCOMPARE(form->datasetRegister()->_table, "datasets_ext_" + tabs.first());
        QVERIFY(form->DatasetsTabs->height() > 0); // filled while its page was hidden
    }

    void datasetRows_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        QTest::newRow("adding and deleting") << "AD" << true << false << true;
        QTest::newRow("editing only") << "E" << false << true << false;
    }
    // A data set's tab lists the edited user's rows, with the rights the
    // definition gives this window, and a tab change shows another set.
    void datasetRows()
    {
        QFETCH(QString, rights);
        QFETCH(bool, add);
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        userDataset(f, QStringLiteral("Auta"), true, 1, rights);
        userDataset(f, QStringLiteral("Biura"), true, 2);
        // Four rows: two live ones of the edited user, one of the administrator and one marked
        // deleted. The register must count 2. The server folds the unquoted table name to lower
        // case, while the register keeps the set's own spelling.
        f.exec("insert into datasets_ext_auta (user_id, sys_deleted) values (?, 'no'), (?, 'no'), (?, 'no'), "
               "(?, 'yes')",
               {id, id, f.adminId, id});
        auto form = openUser(f, id);
        QVERIFY(form);
        QVERIFY(shownUntilActive(*form));
        // A QPointer turns null when its object is destroyed, which is how the tab change below
        // can prove that this register is gone.
        QPointer<fw::TDatasetForm> rows = form->datasetRegister();
        QVERIFY(rows);
        QCOMPARE(rows->parentWidget(), form->DatasetPanel);
        QCOMPARE(rows->GetRecordsCount(), 2);
        QCOMPARE(rows->embeddedLink(), QStringLiteral("user_id"));
        QCOMPARE(rows->_grid_view_name, QStringLiteral("users_datasets_ext_Auta"));
        QCOMPARE((QList<bool>{rows->_add, rows->_edit, rows->_delete}), (QList<bool>{add, edit, remove}));
        // isVisible is false for anything in a window not yet shown, so these checks mean
        // something only after shownUntilActive.
        QVERIFY(!rows->SpecialFilterButton->isVisible());
        QVERIFY(!rows->FiltrBtn->isEnabled());
        QVERIFY(!rows->CancelButton->isVisible());
        QVERIFY(!rows->TC->isVisible());

        // No events are processed before the next check, so the old register has to be destroyed
        // during the tab change itself, not later from the event loop.
        form->DatasetsTabs->setCurrentIndex(1);
        QVERIFY(!rows); // the earlier register is gone
        QVERIFY(form->datasetRegister());
        QCOMPARE(form->datasetRegister()->_table, QStringLiteral("datasets_ext_Biura"));
        // One register at a time: the new one replaces the old instead of joining it.
        QCOMPARE(form->findChildren<fw::TDatasetForm *>().size(), 1);
    }

    void addFieldsCaptionWidth_data()
    {
        QTest::addColumn<QString>("stored"); // the signed-in user's "user_addfields", empty: none
        QTest::addColumn<int>("width");
        // 370 applies both when nothing is stored and when the stored text is no number; "250" is
        // taken as it stands.
        QTest::newRow("default") << QString() << 370;
        QTest::newRow("stored") << "250" << 250;
        QTest::newRow("not a number") << "szeroko" << 370;
    }
    // The additional fields' captions are as wide as the signed-in user keeps them.
    void addFieldsCaptionWidth()
    {
        QFETCH(QString, stored);
        QFETCH(int, width);
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        const int field = f.insert("insert into app_fields (nazwa, nazwa_systemowa, table_name, field_type, "
                                   "field_size, field_editable, field_required, ordering, sys_deleted) values "
                                   "('Numer karty', 'karta', 'uzytkownicy', 'T', 20, 'yes', 'no', 1, 'no') "
                                   "returning id");
        // The column name is built from the type letter and the row's id, so the row has to be
        // inserted first and gets its name in a second step.
        f.exec("update app_fields set field_name = ? where id = ?", {fw::UserFieldDdl::FieldName(u'T', field), field});
        fw::UserFieldDdl(f.db()).FieldDefined(field);
        // Stored under the administrator, who is signed in, not under the edited user, because the
        // width follows whoever looks at the window.
        if (!stored.isEmpty())
            UserValues(f.db()).SetUserVar(f.adminId, QStringLiteral("user_addfields"), stored);
        auto form = openUser(f, id);
        QVERIFY(form);
        QVERIFY(shownUntilActive(*form));
        QVERIFY(form->AdditionalFields());
        QCOMPARE(form->addFieldsGrid()->columnWidth(0), width);
    }

    void anonymizingGoesThroughTheServer()
    {
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int id = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        // The digest takes the user's id as well as the password, so it can be made only once the
        // row exists.
        f.exec("update uzytkownicy set email = 'ewa@firma.pl', pass = ? where id = ?",
               {signin::passwordDigest(id, "Start#2024"), id});
        auto form = openUser(f, id);
        QVERIFY(form);
        form->SetFormEditable(false);
        form->AnonymizeRecord();
        // For id 7 the text would be "anonim_7:no:-": a login made from the id, the user inactive,
        // the e-mail emptied.
        QCOMPARE(f.value("select login || ':' || aktywny || ':' || coalesce(email, '-') from uzytkownicy where id = ?",
                         {id})
                     .toString(),
                 QStringLiteral("anonim_%1:no:-").arg(id));
        // He keeps a password (none would let any password in), one nobody knows.
        QVERIFY(f.value("select dbo.app_has_password(?)", {id}).toBool());
        QCOMPARE(f.errors, QStringList());
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("warning");
        // In each case one SQL statement ties the user to something that must block his deletion,
        // with :u standing for his id.
        QTest::newRow("participant of a running proceeding")
            << "insert into dokumenty (etap_uzytkownik_id, postepowanie_status, sys_user) values (:u, 'run', 0)"
            << "Wybrany użytkownik nie może zostać usunięty, ponieważ bierze udział w aktywnych postępowaniach.";
        QTest::newRow("named in a template path")
            << "insert into szablony_postepowan_osoby (uczestnik_postepowania_id, sys_user) values (:u, 0)"
            << "Wybrany użytkownik nie może zostać usunięty, ponieważ występuje w niektórych szablonach postępowań.";
        QTest::newRow("another user's substitute")
            << "update uzytkownicy set zastepca_id = :u where login = 'anna'"
            << "Wybrany użytkownik nie może zostać usunięty, ponieważ jest zdefiniowany jako zastępca innego "
               "użytkownika.";
        QTest::newRow("open task") << "insert into zadania (uzytkownik_id, wykonane, sys_user) values (:u, 'no', 0)"
                                   << "Wybrany użytkownik nie może zostać usunięty, ponieważ posiada niewykonane "
                                      "zadania.";
        // A harmless statement that ties him to nothing, so the free case runs through the same
        // steps. The empty warning means that the deletion goes through.
        QTest::newRow("nothing holds him") << "select :u"
                                           << "";
    }
    void deleteRefusals()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, warning);
        const registers::RegisterSpec spec = registerSpec();
        FrameworkFixture f(spec.module);
        const int id = spec.addRow(f, QStringLiteral("Ewa"));
        // The id is put into the text itself, so the statements can be kept as plain strings in
        // the table of rows.
        f.exec(QString(fixture).replace(QStringLiteral(":u"), QString::number(id)));
        auto form = registers::openRegister(spec, f);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        f.answerer.answer(DialogService::Yes);
        form->DeleteButtonClick();
        // A user who is held meets the warning as the first box. One who is free meets the
        // question, which the queued Yes answers.
        QCOMPARE(registers::boxTexts(f.answerer).value(0),
                 warning.isEmpty() ? QStringLiteral("Czy na pewno chcesz usunąć wybraną pozycję?") : warning);
        // Deleting through the register marks the row with "yes" and keeps it in the table, so it
        // can still be read here.
        QCOMPARE(f.value("select sys_deleted from uzytkownicy where id = ?", {id}).toString(),
                 warning.isEmpty() ? QStringLiteral("yes") : QStringLiteral("no"));
    }
};

QTEST_MAIN(TestUserWindow)
#include "tst_userwindow.moc"
