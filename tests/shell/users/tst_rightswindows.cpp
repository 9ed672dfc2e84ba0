/*
 * Tests the windows for rights and permission levels against the database of a FrameworkFixture
 * that each run creates for itself. A test inserts its rows, opens a register or record window,
 * sets fields and calls the button handlers directly, then checks the stored rows. Record windows
 * need SetId() and then SetFields() before their fields are filled, and OkButtonClick() saves.
 * Message boxes are answered and recorded by the fixture's answerer, so an answer has to be given
 * before the click that asks for it.
 */
#include "framework/windows/konfiguracjapozycjeform.h"
#include "shell/users/linkpanel.h"
#include "shell/users/poziomyuprawnienform.h"
#include "shell/users/uprawnieniaform.h"
#include "tests/support/recordwindowcontract.h"
#include "tests/support/registercontract.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>

using namespace arvena;
using namespace arvena::users;
using namespace arvena::test;

namespace {
// Returns the id of the new row. The system name is "test_" plus the name, so rights added in one
// test need different names to get different system names.
int addRight(FrameworkFixture &f, const QString &group, const QString &groupEn, const QString &name, int ordering)
{
    return f.insert("insert into uprawnienia (nazwa_grupy, group_name_en, nazwa_uprawnienia, right_name_en, "
                    "nazwa_systemowa, ordering, dostepne, sys_user) values (?, ?, ?, ?, ?, ?, 'yes', 0) returning id",
                    {group, groupEn, name, name, QStringLiteral("test_") + name, ordering});
}

registers::RegisterSpec rightsSpec(bool english)
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("uprawnienia");
    spec.module = QStringLiteral("*");
    // `english` is captured by value because the function object is kept in the returned spec and
    // runs after this function has ended.
    spec.create = [english](fw::FrameworkContext &ctx) {
        return std::make_unique<TUprawnieniaForm>(ctx, nullptr, english);
    };
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TUprawnieniaNoweForm(owner->frameworkContext(), owner);
    };
    return spec;
}

std::unique_ptr<TPoziomyUprawnienNowyForm> openLevel(FrameworkFixture &f, int id)
{
    auto form = std::make_unique<TPoziomyUprawnienNowyForm>(f.ctx, nullptr);
    // Returns null if the record cannot be opened, so callers check the result before they use the
    // form.
    if (!form->SetId(id, 0, QStringLiteral("poziomy")))
        return nullptr;
    form->SetFields();
    return form;
}
} // namespace

class TestRightsWindows : public QObject {
    Q_OBJECT
private slots:
    // A right moves among the rights of its own group in the language shown,
    // past a right of another group that sits between them.
    void moveWithinGroup_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Polish") << false;
        QTest::newRow("English") << true;
    }
    void moveWithinGroup()
    {
        QFETCH(bool, english);
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int a = addRight(f, "9: Próby", "9: Trials", "alfa", 1);
        addRight(f, "8: Inne", "8: Other", "srodek", 2);
        const int b = addRight(f, "9: Próby", "9: Trials", "beta", 3);
        auto form = registers::openRegister(rightsSpec(english), f);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(a));
        static_cast<fw::TKonfiguracjaPozycjeForm *>(form.get())->DownBtnClick();
        // The neighbours in the group swap their numbers, alfa from 1 to 3 and beta from 3 to 1.
        // Swapping with the next row of the table instead would give alfa the 2 of srodek, which
        // belongs to another group.
        QCOMPARE(f.count("select ordering from uprawnienia where id = ?", {a}), 3);
        QCOMPARE(f.count("select ordering from uprawnienia where id = ?", {b}), 1);
    }

    void tabsFollowTheGroupsOfTheLanguage()
    {
        FrameworkFixture f;
        addRight(f, "9: Próby", "9: Trials", "alfa", 1);
        auto form = registers::openRegister(rightsSpec(true), f);
        QVERIFY(form);
        QStringList tabs;
        for (int i = 0; i < form->TC->count(); ++i)
            tabs << form->TC->tabText(i);
        QVERIFY(tabs.contains(QStringLiteral("9: Trials")));
        // The contains() check above ensures that indexOf() finds the tab and does not give -1.
        // The search then has to show the single right of that group.
        form->TC->setCurrentIndex(int(tabs.indexOf(QStringLiteral("9: Trials"))));
        form->SearchButtonClick();
        QCOMPARE(form->GetRecordsCount(), 1);
    }

    void newRightGetsItsSystemNameAndGoesLast()
    {
        FrameworkFixture f;
        f.signIn(f.adminId);
        addRight(f, "9: Próby", "9: Trials", "alfa", 7);
        TUprawnieniaNoweForm form(f.ctx, nullptr);
        QVERIFY(form.SetId(0, 0, QStringLiteral("uprawnienia")));
        form.SetFields();
        form.DBnazwa_grupy->setText(QStringLiteral("9: Próby"));
        // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand to set off the code that builds the system name.
        emit form.DBnazwa_grupy->textEdited(form.DBnazwa_grupy->text());
        form.DBnazwa_uprawnienia->setText(QStringLiteral("Zażółć gęślą"));
        emit form.DBnazwa_uprawnienia->textEdited(form.DBnazwa_uprawnienia->text());
        // Group and name are joined by an underscore, in small letters and without Polish accents.
        // The colon and the blank of "9: Próby" give one underscore each, hence 9__proby.
        QCOMPARE(form.DBnazwa_systemowa->text(), QStringLiteral("9__proby_zazolc_gesla"));
        form.OkButtonClick();
        // The new right comes one after the 7 of alfa, and saving turns the state of the row to
        // "no".
        QCOMPARE(f.value("select ordering || ':' || sys_deleted from uprawnienia where id = ?", {form.id()}).toString(),
                 QStringLiteral("8:no"));
    }

    void duplicateSystemNameIsRefused()
    {
        FrameworkFixture f;
        f.signIn(f.adminId);
        TUprawnieniaNoweForm form(f.ctx, nullptr);
        QVERIFY(form.SetId(0, 0, QStringLiteral("uprawnienia")));
        form.SetFields();
        // No textEdited is sent here; the system name is set by hand to one that already exists.
        form.DBnazwa_grupy->setText(QStringLiteral("Moduły"));
        form.DBnazwa_uprawnienia->setText(QStringLiteral("Dokumenty"));
        form.DBnazwa_systemowa->setText(QStringLiteral("moduly_dokumenty"));
        form.OkButtonClick();
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Podana nazwa uprawnienia już istnieje."});
        // The row exists from SetId() with id 0 onwards, in the state "new". A refused save must
        // leave it there and not turn it into a valid right.
        QCOMPARE(f.value("select sys_deleted from uprawnienia where id = ?", {form.id()}).toString(),
                 QStringLiteral("new"));
    }

    // Confirming an existing level: the users' rights follow in the same save,
    // or neither does when the update fails.
    void levelSaveUpdatesUsers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("updateFails");
        QTest::addColumn<QString>("levelName");
        QTest::addColumn<int>("usersRights");
        QTest::newRow("Yes") << int(DialogService::Yes) << false << "Kadry nowe" << 1;
        QTest::newRow("No") << int(DialogService::No) << false << "Kadry nowe" << 0;
        QTest::newRow("Yes, update fails") << int(DialogService::Yes) << true << "Kadry" << 0;
    }
    void levelSaveUpdatesUsers()
    {
        QFETCH(int, answer);
        QFETCH(bool, updateFails);
        QFETCH(QString, levelName);
        QFETCH(int, usersRights);
        FrameworkFixture f;
        f.signIn(f.adminId);
        const int level =
            f.insert("insert into poziomy (nazwa, ordering, sys_user) values ('Kadry', 1, 0) returning id");
        f.exec("update uzytkownicy set poziom_id = ? where id = ?", {level, f.userId});
        // The user starts with no rights and the level with one default right, so a count of 1 at
        // the end can come only from the save.
        f.exec("delete from uzytkownicy_uprawnienia where uzytkownik_id = ?", {f.userId});
        f.exec("insert into poziomy_uprawnienia_domyslne (poziom_id, uprawnienie_id, dodawanie) select ?, id, 'yes' "
               "from uprawnienia where nazwa_systemowa = 'moduly_dokumenty'",
               {level});
        // The trigger refuses each insert into the users' rights, so the update breaks in the
        // middle of the save. The level must then keep the name "Kadry", which shows that the
        // renaming was undone too.
        if (updateFails) {
            f.execAsOwner("create function dbo.t_refuse() returns trigger language plpgsql as $$ begin raise "
                          "exception 'refused by the test'; end $$");
            f.execAsOwner("create trigger t_refuse before insert on dbo.uzytkownicy_uprawnienia for each row "
                          "execute function dbo.t_refuse()");
        }
        auto form = openLevel(f, level);
        QVERIFY(form);
        QCOMPARE(form->RightsPanel->rowCount(), 1);
        form->DBNazwa->setText(QStringLiteral("Kadry nowe"));
        f.answerer.answer(DialogService::Button(answer));
        form->OkButtonClick();
        // value(0) looks at the first box only and gives an empty text if there was none, so the
        // comparison fails cleanly and boxes after the question do not matter.
        QCOMPARE(registers::boxTexts(f.answerer).value(0),
                 QStringLiteral("Czy zaktualizować uprawnienia użytkowników?"));
        QCOMPARE(f.value("select nazwa from poziomy where id = ?", {level}).toString(), levelName);
        QCOMPARE(f.count("select count(*) from uzytkownicy_uprawnienia where uzytkownik_id = ?", {f.userId}),
                 usersRights);
        QCOMPARE(f.errors.size(), updateFails ? 1 : 0);
    }
};

// These tests create real widgets and therefore need the full application object that QTEST_MAIN
// sets up.
QTEST_MAIN(TestRightsWindows)
#include "tst_rightswindows.moc"
