/*
 * Checks the window that edits a document type, and the register listing the types, against a
 * database. Shared contracts cover closing, locking, rights and deleting through two specs built
 * here; the other tests each set up a fixture with its rows, open the window and drive its
 * widgets. Dialogs opened on the way are modal, so their answers are queued before the click that
 * raises them. Links to fields, contractor kinds and data sets are stored at once, whereas the
 * type's own values wait for OK, so many tests end with Cancel and still find their links.
 */
#include "documents/windows/nagloweknowyform.h"
#include "documents/windows/scripthighlighter.h"
#include "documents/windows/typelinklist.h"
#include "documents/windows/typydokumentowform.h"
#include "documents/windows/typydokumentownowyform.h"
#include "framework/widgets/addfieldsgrid.h"
#include "platform/widgets/inputtextform.h"
#include "tests/support/recordwindowcontract.h"
#include "tests/support/registercontract.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;
namespace registers = arvena::test::registers;

namespace {
// The same string goes to the fixtures and into the module of both specs, so the user a test runs
// as and the window it opens refer to one right.
const QString kRight = QStringLiteral("ustawienia_typy_dokumentow");

// Fills the name and the date label, which is enough for OK to store a new type. The cast is
// unchecked: the form must be the type window, as it is in both specs.
void fillType(fw::TFormClassForm *form, const QString &name)
{
    auto *w = static_cast<TTypyDokumentowNowyForm *>(form);
    w->DBnazwa->setText(name);
    w->DBalias_daty_dokumentu->setText(QStringLiteral("Data pisma"));
}

// Inserts a type directly, without the window, so the window's starting values, such as the empty
// script, are not applied. The new row goes last: the highest ordering plus one, or 1 in an empty
// table.
int addType(FrameworkFixture &f, const QString &name, const QString &isDefault = QStringLiteral("no"))
{
    return f.insert(QStringLiteral("insert into typy_dokumentow (nazwa, alias_daty_dokumentu, domyslny, ordering, "
                                   "sys_user) values (?, 'Data', ?, (select coalesce(max(ordering), 0) + 1 "
                                   "from typy_dokumentow), 0) returning id"),
                    {name, isDefault});
}

// Describes the window to the shared contracts. The stored row is called Faktura and filling
// changes the name to Umowa, so a contract can tell a saved window from an untouched one.
contract::RecordWindowSpec windowSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("typy_dokumentow");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TTypyDokumentowNowyForm>(ctx, nullptr); };
    spec.fill = [](fw::TFormClassForm *form) { fillType(form, QStringLiteral("Umowa")); };
    spec.existingRow = [](FrameworkFixture &f) { return addType(f, QStringLiteral("Faktura")); };
    return spec;
}

// Describes the register and the window it opens for one row. Unlike in windowSpec, the name to
// fill in comes from the contract, which lets it add and rename several rows.
registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("typy_dokumentow");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TTypyDokumentowForm>(ctx, nullptr); };
    // The window is created with the register as its owner and takes its context from it, so both
    // work on the same database and user.
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TTypyDokumentowNowyForm(owner->frameworkContext(), owner);
    };
    spec.fill = fillType;
    // The lambda is needed because a default argument is not part of a function's type: addType
    // itself takes three parameters and would not fit a call with two.
    spec.addRow = [](FrameworkFixture &f, const QString &name) { return addType(f, name); };
    return spec;
}

// Opens the window on the type as its register does and plays its user with
// `act`; the window's result.
int runWindow(FrameworkFixture &f, int id, const std::function<void(TTypyDokumentowNowyForm *)> &act)
{
    // The window dies when this function returns, so callers copy what they need out of act. The
    // result -1 is neither Accepted nor Rejected and marks a window that did not open.
    auto form = contract::open(windowSpec(), f, id);
    if (!form)
        return -1;
    auto *w = static_cast<TTypyDokumentowNowyForm *>(form.get());
    return contract::playModal(f.answerer, *w, [&] { act(w); });
}

// The window on the type, shown and active as its register shows it; none when it did not open.
std::unique_ptr<fw::TFormClassForm> shownWindow(FrameworkFixture &f, int id)
{
    // Returning nullptr also destroys a window that opened but did not become active, so callers
    // have one case to test.
    auto form = contract::open(windowSpec(), f, id);
    if (!form || !contract::showAndActivate(form.get()))
        return nullptr;
    return form;
}

// Borrows the window from its owner; the pointer is valid as long as the form is. A null form
// gives a null pointer, hence the check of the form before this call.
TTypyDokumentowNowyForm *typeWindow(const std::unique_ptr<fw::TFormClassForm> &form)
{
    return static_cast<TTypyDokumentowNowyForm *>(form.get());
}

// A document field definition; its id.
int addField(FrameworkFixture &f, const QString &name, const QString &description)
{
    // The name is stored both as the column name and as the system name, so tests can use one word
    // for the variable in a script and for the field in a list. The definition alone links the
    // field to no type.
    return f.insert("insert into app_fields (table_name, field_name, field_type, description, nazwa_systemowa, "
                    "ordering, sys_user) values ('dokumenty', ?, 'T', ?, ?, 1, 0) returning id",
                    {name, description, name});
}

// The type's rows: the field "Kwota", the expanded header "Dane", the field "Nr umowy".
void addFieldRows(FrameworkFixture &f, int typeId)
{
    // No ordering is given for the three rows, and the tests expect them in the order inserted
    // here. Row indexes used later rest on that: 0 Kwota, 1 the header, 2 Nr umowy.
    f.exec("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id) values (?, ?)",
           {typeId, addField(f, "kwota", "Kwota")});
    // A header has no field behind it; -1 in the field column marks it, and its text and expanded
    // state stand in the row itself.
    f.exec("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, header_name, header_opened) "
           "values (?, -1, 'Dane', 'yes')",
           {typeId});
    f.exec("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id) values (?, ?)",
           {typeId, addField(f, "nr_umowy", "Nr umowy")});
}

// Plays the user of the next register picker once it has read its rows: `act` returns its result.
void answerPicker(FrameworkFixture &f, std::function<int(fw::TFormListingForm *)> act)
{
    // This only queues the answer; the picker appears later, on the caller's click. Whatever act
    // captures by reference must still exist then.
    f.answerer.answerWindow([act = std::move(act)](QObject *window) {
        auto *picker = qobject_cast<fw::TFormListingForm *>(window);
        picker->show();
        // The picker reads its rows after being shown, so act must not run before FormActivated is
        // set. If that does not happen in time, the picker is rejected and the test fails on its
        // results instead of hanging.
        if (!QTest::qWaitFor([picker] { return picker->FormActivated; }))
            return int(QDialog::Rejected);
        return act(picker);
    });
}

// The type "Faktura" with the rows of addFieldRows, its window shown.
struct TypeWithFields {
    // The order of the members matters: id is initialised from f, and destruction runs backwards,
    // so the window goes before the database and context it uses.
    FrameworkFixture f{kRight};
    int id = addType(f, QStringLiteral("Faktura"));
    std::unique_ptr<fw::TFormClassForm> form;

    TypeWithFields()
    {
        addFieldRows(f, id);
        // The window reads its lists when it opens, so the rows have to be there first. The form
        // is null if it did not open, which a constructor cannot report; tests check it before
        // use.
        form = shownWindow(f, id);
    }
};

// The first column of a list's rows, in order.
QStringList shownRows(const TypeLinkList *list)
{
    QStringList rows;
    for (int i = 0; i < list->rowCount(); ++i)
        rows << list->text(i, 0);
    return rows;
}

// Text of the current row, or an empty string when there is none. Current is not the same as
// selected: several rows can be selected and one of them is current.
QString currentRow(const TypeLinkList *list)
{
    const QTreeWidgetItem *item = list->Grid->currentItem();
    return item ? item->text(0) : QString();
}

// The values offered by a radio group, in order.
QStringList offered(QGroupBox *box)
{
    // Reads the value each button stands for from its itemValue property, so the tests do not
    // depend on the captions. The group must contain a button group as a child.
    QStringList values;
    for (QAbstractButton *b : box->findChild<QButtonGroup *>()->buttons())
        values << b->property("itemValue").toString();
    return values;
}

// The button standing for the value, or nullptr when it is not offered. Callers click the result
// straight away, so they may ask only for values the box offers.
QAbstractButton *choice(QGroupBox *box, int value)
{
    for (QAbstractButton *b : box->findChild<QButtonGroup *>()->buttons())
        if (b->property("itemValue").toInt() == value)
            return b;
    return nullptr;
}
} // namespace

// The first slots hand over to the shared contracts, and the rest cover what is particular to
// types. No state is kept in the class, so the tests can run alone or in any order.
class TestDocumentTypes : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the rows of a test by its name with _data appended, so each contract that has
    // rows needs a pair of slots here, with matching names.
    void closingPaths_data() { contract::closingPathRows(); }
    void closingPaths() { contract::closingPath(windowSpec()); }
    void liveLock_data() { contract::liveLockRows(); }
    void liveLock() { contract::liveLock(windowSpec()); }
    void staleLockAndSecondWindow() { contract::staleLockAndSecondWindow(windowSpec()); }
    void registerAddAndEdit() { registers::addAndEdit(registerSpec()); }
    void registerDeleting_data() { registers::deleting_data(); }
    void registerDeleting() { registers::deleting(registerSpec()); }
    void registerRights_data() { registers::rights_data(); }
    void registerRights() { registers::rights(registerSpec()); }

    // A new type starts with the empty script and goes last in the register.
    void newTypeStartsWithTheEmptyScriptAndGoesLast()
    {
        FrameworkFixture f(kRight);
        addType(f, QStringLiteral("Faktura"));
        auto form = registers::openRegister(registerSpec(), f);
        QVERIFY(form);
        // The answer is queued before AddButton is clicked because the click does not return until
        // the record window has closed.
        registers::answerRecordWindow(f, [](fw::TFormClassForm *w) {
            fillType(w, QStringLiteral("Umowa"));
            w->OkButton->click();
        });
        form->AddButton->click();
        // The test never touches the script, so this text comes from the window itself. The lines
        // are stored with CR LF, although the editor works with single line breaks.
        QCOMPARE(f.value("select skrypt from typy_dokumentow where nazwa = 'Umowa'").toString(),
                 QStringLiteral("begin\r\n\r\nend."));
        QCOMPARE(f.value("select string_agg(nazwa, ',' order by ordering) from typy_dokumentow").toString(),
                 QStringLiteral("Faktura,Umowa"));
    }

    void numberingFormatOnOk_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("saved");
        // The four rows fix the rule: exactly one counter such as {N4}, or no format at all. Text
        // and a year around the counter are allowed, but a format made of those alone is not.
        QTest::newRow("counter of width 4, slash, year") << "{N4}/{RRRR}" << true;
        QTest::newRow("empty: the settings' format applies") << "" << true;
        QTest::newRow("no counter") << "DOK/{RRRR}" << false;
        QTest::newRow("two counters") << "{N2}/{N3}" << false;
    }
    // A format that cannot number documents is refused before anything is
    // saved, on the first page with its editor focused.
    void numberingFormatOnOk()
    {
        QFETCH(QString, format);
        QFETCH(bool, saved);
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        bool stillOpen = false;
        bool formatShown = false;
        runWindow(f, id, [&](TTypyDokumentowNowyForm *w) {
            // Another page is opened first; without that, the return to the first page on a
            // refusal could not be told from never having left it.
            w->PC->setCurrentWidget(w->ProceedingPage);
            w->DBformat_numeracji->setText(format);
            w->OkButton->click();
            // A refused OK leaves the window open. The flag decides between the two outcomes and
            // also triggers the Cancel that ends the modal run.
            stillOpen = w->isVisible();
            if (stillOpen) {
                // Page and focus are read while the window still stands, before Cancel is clicked.
                formatShown = w->PC->currentWidget() == w->BasicPage
                              && QApplication::focusWidget() == w->DBformat_numeracji;
                w->CancelButton->click();
            }
        });
        QCOMPARE(stillOpen, !saved);
        QCOMPARE(formatShown, !saved);
        QCOMPARE(registers::boxTexts(f.answerer),
                 saved ? QStringList() : QStringList{"Nieprawidłowy format numeracji dokumentów."});
        // After a refusal the column is still null, which coalesce turns into an empty text. An
        // accepted empty format reads the same, so for that row the missing box and the closed
        // window are what count.
        QCOMPARE(f.value("select coalesce(format_numeracji, '') from typy_dokumentow where id = ?", {id}).toString(),
                 saved ? format : QString());
    }

    void oneDefaultType_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    // Making a type the default takes the mark from the others, only when confirmed.
    void oneDefaultType()
    {
        QFETCH(bool, confirmed);
        FrameworkFixture f(kRight);
        // Faktura holds the mark at the start, so there is something to take away.
        addType(f, QStringLiteral("Faktura"), QStringLiteral("yes"));
        const int id = addType(f, QStringLiteral("Umowa"));
        runWindow(f, id, [&](TTypyDokumentowNowyForm *w) {
            w->DBdomyslny->setChecked(true);
            (confirmed ? w->OkButton : w->CancelButton)->click();
        });
        // The names are joined, so a mark left on both types would read "Faktura,Umowa" and a mark
        // lost altogether would give an empty text.
        QCOMPARE(f.value("select string_agg(nazwa, ',' order by nazwa) from typy_dokumentow "
                         "where domyslny = 'yes'")
                     .toString(),
                 confirmed ? QStringLiteral("Umowa") : QStringLiteral("Faktura"));
    }

    // The level list follows the edit right "by level"; documents are not
    // offered the participants' right, proceedings are.
    void levelListFollowsTheEditRight()
    {
        FrameworkFixture f(kRight);
        // A single level is defined, which is why the list counted further down has two entries:
        // this one and the built-in entry for the level of the user who added the document.
        f.exec("insert into poziomy (nazwa, ordering) values ('Kierownik', 1)");
        const int id = addType(f, QStringLiteral("Faktura"));
        // The value 5 is the right by level. It is set for the document alone, so the same list
        // for proceedings starts disabled and the two halves can be compared.
        f.exec("update typy_dokumentow set dokument_prawo_do_edycji = 5 where id = ?", {id});
        auto form = contract::open(windowSpec(), f, id);
        QVERIFY(form);
        auto *w = static_cast<TTypyDokumentowNowyForm *>(form.get());
        QVERIFY(contract::showAndActivate(w));
        // The value 2 is the one missing for documents; the proceedings' group just below offers
        // it.
        QCOMPARE(offered(w->DBdokument_prawo_do_edycji), (QStringList{"1", "3", "4", "5"}));
        QCOMPARE(offered(w->DBpostepowanie_prawo_do_edycji_dokumentu), (QStringList{"1", "2", "3", "4", "5"}));
        QVERIFY(w->DBdokument_minimalny_poziom_id->isEnabled());
        QVERIFY(!w->DBpostepowanie_minimalny_poziom_id->isEnabled());
        // No level is stored for this type, so the list stands on its built-in entry rather than
        // on Kierownik.
        QCOMPARE(w->DBdokument_minimalny_poziom_id->currentText(),
                 QStringLiteral("(poziom uprawnień użytkownika, który dodał dokument)"));
        QCOMPARE(w->DBdokument_minimalny_poziom_id->count(), 2);
        // The level lists must follow the click at once, without saving: leaving 5 disables the
        // document's list, and choosing 5 enables the one for proceedings.
        choice(w->DBdokument_prawo_do_edycji, 4)->click();
        QVERIFY(!w->DBdokument_minimalny_poziom_id->isEnabled());
        choice(w->DBpostepowanie_prawo_do_edycji_dokumentu, 5)->click();
        QVERIFY(w->DBpostepowanie_minimalny_poziom_id->isEnabled());
        w->CancelButton->click();
    }

    void linkingContractorDocumentKinds_data()
    {
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("current"); // the row selected afterwards
        // An empty current means that the selection is not checked for this row, because nothing
        // was added that could be selected.
        QTest::newRow("already linked adds nothing") << QStringList{"Umowa"} << QStringList{"Umowa"} << "";
        QTest::newRow("two new, the later inserted selected")
            << QStringList{"NIP", "KRS"} << QStringList{"Umowa", "NIP", "KRS"} << "KRS";
        QTest::newRow("a deleted kind is not linked") << QStringList{"Stary"} << QStringList{"Umowa"} << "";
        // An empty list of ids is how the picker reports that it was cancelled; the window must
        // treat it as nothing to do.
        QTest::newRow("picker cancelled") << QStringList{} << QStringList{"Umowa"} << "";
    }
    // Links are written at once, each kind once, and only live kinds.
    void linkingContractorDocumentKinds()
    {
        QFETCH(QStringList, picked);
        QFETCH(QStringList, rows);
        QFETCH(QString, current);
        FrameworkFixture f(kRight);
        QHash<QString, int> kinds;
        int ordering = 0;
        // Stary is marked as deleted yet still has a row and an id, so the picker can return it.
        // This puts the check on the linking step and not on what a picker would have offered.
        for (const char *name : {"Umowa", "NIP", "KRS", "Stary"})
            kinds[name] = f.insert("insert into kontrahenci_rodzaje_dokumentow (nazwa, ordering, sys_deleted) "
                                   "values (?, ?, ?) returning id",
                                   {name, ++ordering, QString(name) == "Stary" ? "yes" : "no"});
        const int id = addType(f, QStringLiteral("Faktura"));
        f.exec("insert into typy_dokumentow_rodzaje_dok_kontrahenta (typ_id, rodzaj_id) values (?, ?)",
               {id, kinds["Umowa"]});
        auto form = contract::open(windowSpec(), f, id);
        QVERIFY(form);
        auto *w = static_cast<TTypyDokumentowNowyForm *>(form.get());
        QVERIFY(contract::showAndActivate(w));
        // Replaces the register picker by a function returning ids. It captures locals by
        // reference and is called by the click below, while they still exist.
        w->ContractorKinds->setPicker([&] {
            QList<int> ids;
            for (const QString &name : picked)
                ids << kinds[name];
            return ids;
        });
        w->ContractorKinds->AddButton->click();
        QStringList shown;
        for (int i = 0; i < w->ContractorKinds->rowCount(); ++i)
            shown << w->ContractorKinds->Grid->topLevelItem(i)->text(0);
        QCOMPARE(shown, rows);
        // Counted while the window is open and OK has not been clicked, which shows that linking
        // does not wait for saving. The count also catches a kind linked twice.
        QCOMPARE(f.count("select count(*) from typy_dokumentow_rodzaje_dok_kontrahenta where typ_id = ?", {id}),
                 rows.size());
        const QTreeWidgetItem *chosen = w->ContractorKinds->Grid->currentItem();
        if (!current.isEmpty())
            QCOMPARE(chosen ? chosen->text(0) : QString(), current);
        w->CancelButton->click();
    }

    void unlinkingAsks_data()
    {
        // The button is carried as an int, a type that test columns accept without registration,
        // and is turned back into a button when the answer is queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << int(DialogService::Yes) << 1;
        QTest::newRow("no") << int(DialogService::No) << 3;
    }
    // The selected links go after the question; the list keeps what the database holds.
    void unlinkingAsks()
    {
        QFETCH(int, answer);
        QFETCH(int, left);
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        f.exec("insert into kontrahenci_rodzaje_dokumentow (nazwa, ordering) values ('Umowa', 1), ('NIP', 2), "
               "('KRS', 3)");
        // Links the type to all three kinds with one statement, so the list starts with three
        // rows.
        f.exec("insert into typy_dokumentow_rodzaje_dok_kontrahenta (typ_id, rodzaj_id) "
               "select ?, id from kontrahenci_rodzaje_dokumentow",
               {id});
        auto form = contract::open(windowSpec(), f, id);
        QVERIFY(form);
        auto *w = static_cast<TTypyDokumentowNowyForm *>(form.get());
        QVERIFY(contract::showAndActivate(w));
        QCOMPARE(w->ContractorKinds->rowCount(), 3);
        // Rows 0 and 2 are chosen and the one between them is not. Removing rows by position would
        // go wrong here once the first removal had moved the others up.
        w->ContractorKinds->Grid->topLevelItem(0)->setSelected(true);
        w->ContractorKinds->Grid->topLevelItem(2)->setSelected(true);
        f.answerer.answer(DialogService::Button(answer));
        w->ContractorKinds->DeleteButton->click();
        // The question is put once for the two rows, and it appears for either answer.
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Czy na pewno chcesz usunąć zaznaczone pozycje?"});
        QCOMPARE(w->ContractorKinds->rowCount(), left);
        // List and table must agree after both answers: one left after Yes, three after No.
        QCOMPARE(f.count("select count(*) from typy_dokumentow_rodzaje_dok_kontrahenta where typ_id = ?", {id}),
                 left);
        w->CancelButton->click();
    }

    void testingTheScript_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error"); // the end of the box's text; empty: none
        QTest::addColumn<int>("line");      // of the caret afterwards, from 1
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("shownTab");  // 0 the editor, 1 the fields' preview
        QTest::newRow("working") << "begin\n  if sysEvent = 'OnShow' then\n    kwota := '12';\nend." << ""
                                 << 1 << 1 << 1;
        QTest::newRow("broken on line 12") << "begin" + QString("\n").repeated(11) + "    y := 1;\nend."
                                           << "Niezadeklarowany identyfikator: 'y' (12:5)" << 12 << 5 << 0;
    }
    // The editor's text is run for the chosen event with the type's fields;
    // an error shows where it is, and the stored script is left as it was.
    void testingTheScript()
    {
        QFETCH(QString, script);
        QFETCH(QString, error);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, shownTab);
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        const int field = f.insert("insert into app_fields (table_name, field_name, field_type, description, "
                                   "nazwa_systemowa, ordering, sys_user) values ('dokumenty', 'kwota', 'T', "
                                   "'Kwota', 'kwota', 1, 0) returning id");
        // The header comes first and the field second. The header serves to show that neither the
        // variable list nor the preview takes it for a field.
        f.exec("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, ordering) values "
               "(?, -1, 1), (?, ?, 2)",
               {id, id, field});
        f.exec("update typy_dokumentow_pola_dodatkowe set header_name = 'Dane', header_opened = 'yes' "
               "where pole_dodatkowe_id = -1");
        auto form = contract::open(windowSpec(), f, id);
        QVERIFY(form);
        auto *w = static_cast<TTypyDokumentowNowyForm *>(form.get());
        QVERIFY(contract::showAndActivate(w));
        w->PC->setCurrentWidget(w->ScriptPage);
        // One variable for two rows: the header is left out.
        QCOMPARE(w->Zmienne->count(), 1);
        // The text is put in the editor and not saved, so the run can only be using what the
        // editor shows. The stored script is compared at the end for the same reason.
        w->Skrypt->setPlainText(script);
        w->testScript(QStringLiteral("OnShow"));
        const QStringList boxes = registers::boxTexts(f.answerer);
        if (error.isEmpty()) {
            QCOMPARE(boxes, QStringList());
        } else {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first(), error);
            QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Skrypt"));
        }
        QCOMPARE(w->ScriptTabs->currentIndex(), shownTab);
        // Qt counts blocks and positions from 0, while the script's messages count from 1, hence
        // the added ones.
        QCOMPARE(w->Skrypt->textCursor().blockNumber() + 1, line);
        QCOMPARE(w->Skrypt->textCursor().positionInBlock() + 1, column);
        QCOMPARE(w->AddFields->fieldNames(), QStringList{"kwota"});
        QCOMPARE(f.value("select skrypt from typy_dokumentow where id = ?", {id}).toString(), QString());
        w->CancelButton->click();
    }

    // The window's pages, each once, in the order a type is set up.
    void pages()
    {
        // A type with fields and a header is used, so the height check further down has rows of
        // both sorts.
        TypeWithFields t;
        QVERIFY(t.form);
        QStringList pages;
        for (int i = 0; i < t.form->PC->count(); ++i)
            pages << t.form->PC->tabText(i);
        QCOMPARE(pages, (QStringList{"Ustawienia podstawowe", "Opcje dla dokumentu", "Opcje dla postępowania",
                                     "Kontrahenci", "Pola dodatkowe", "Zbiory danych", "Skrypt"}));
        // The lists draw their rows at least 24 pixels high, headers too.
        const QTreeWidget *grid = typeWindow(t.form)->AddFieldsList->Grid;
        for (int i = 0; i < grid->topLevelItemCount(); ++i)
            QVERIFY(grid->visualItemRect(grid->topLevelItem(i)).height() >= 24);
        t.form->CancelButton->click();
    }

    void addingAHeader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("boxes");
        // The sign shows the state and not the action: [+] stands before an expanded header and
        // [–] before a collapsed one.
        QTest::newRow("expanded, after the fields")
            << "Dane umowy" << true << true << QStringList{"Kwota", "[+] Dane umowy"} << QStringList();
        QTest::newRow("collapsed") << "Dane umowy" << false << true << QStringList{"Kwota", "[–] Dane umowy"}
                                   << QStringList();
        // The name consists of two blanks and counts as empty, so it is judged without the blanks
        // around it.
        QTest::newRow("empty name refused")
            << "  " << true << true << QStringList{"Kwota"} << QStringList{"Wypełnij pole \"Nazwa\"."};
        QTest::newRow("cancelled") << "Dane umowy" << true << false << QStringList{"Kwota"} << QStringList();
    }
    // "Dodaj nagłówek" asks for the name and the expanded state, goes last
    // and is selected; an empty name is refused with the name focused again.
    void addingAHeader()
    {
        QFETCH(QString, name);
        QFETCH(bool, expanded);
        QFETCH(bool, confirmed);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, boxes);
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        f.exec("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id) values (?, ?)",
               {id, addField(f, "kwota", "Kwota")});
        auto form = shownWindow(f, id);
        QVERIFY(form);
        auto *w = typeWindow(form);
        w->PC->setCurrentWidget(w->FieldsPage);
        bool startsExpanded = false;
        bool nameFocused = false;
        // Plays the dialog from start to end in one go: it waits for the focus, records the
        // starting state, fills in and answers. Its return value is what the type window receives
        // as the dialog's result.
        f.answerer.answerWindow([&](QObject *window) {
            auto *dialog = qobject_cast<TNaglowekNowyForm *>(window);
            dialog->show();
            // Focus can be read reliably only in an active window. If activation fails, the dialog
            // is rejected and both flags stay false, which the checks after the click report.
            if (!QTest::qWaitForWindowActive(dialog))
                return int(QDialog::Rejected);
            startsExpanded = dialog->Rozwiniety->isChecked();
            nameFocused = dialog->focusWidget() == dialog->Nazwa;
            dialog->Nazwa->setText(name);
            dialog->Rozwiniety->setChecked(expanded);
            // Focus is moved off the name first. Otherwise it would still be there after a
            // refusal, and the test could not see that the dialog put it back.
            dialog->OkButton->setFocus();
            (confirmed ? dialog->OkButton : dialog->CancelButton)->click();
            // Still visible after the click means that the name was refused. The dialog then has
            // to be cancelled, or it would stay open with nobody to close it.
            if (dialog->isVisible()) {
                nameFocused = nameFocused && dialog->focusWidget() == dialog->Nazwa;
                dialog->CancelButton->click();
            }
            return dialog->result();
        });
        w->AddHeaderBtn->click();
        // The answered window is recorded by name, so this proves that one dialog was opened, and
        // the right one.
        QCOMPARE(f.answerer.windows(), QStringList{"NaglowekNowyForm"});
        QVERIFY(startsExpanded);
        QVERIFY(nameFocused);
        QCOMPARE(registers::boxTexts(f.answerer), boxes);
        QCOMPARE(shownRows(w->AddFieldsList), rows);
        QCOMPARE(f.count("select count(*) from typy_dokumentow_pola_dodatkowe where typ_id = ?", {id}), rows.size());
        // Two rows exist only where a header was added. The remaining cases have no new row to
        // look at.
        if (rows.size() == 2) {
            QCOMPARE(currentRow(w->AddFieldsList), rows.last());
            // Whether a row is a header is stored as data on the item, so code need not read it
            // off the brackets in the text.
            QVERIFY(w->AddFieldsList->Grid->topLevelItem(1)->data(0, TypeLinkList::HeaderRole).toBool());
            QVERIFY(!w->AddFieldsList->Grid->topLevelItem(0)->data(0, TypeLinkList::HeaderRole).toBool());
            // The state is stored as yes or no next to the name; joined with a slash, both are
            // checked in one comparison, for example "Dane umowy/yes".
            QCOMPARE(f.value("select header_name || '/' || header_opened from typy_dokumentow_pola_dodatkowe "
                             "where pole_dodatkowe_id = -1")
                         .toString(),
                     name + (expanded ? "/yes" : "/no"));
        }
        w->CancelButton->click();
    }

    void movingFields_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QStringList>("rows");
        // The rows start as 0 Kwota, 1 the header and 2 Nr umowy. At either end the list stays as
        // it was; a header moves like any field, and moving row 2 up exchanges it with row 1
        // alone.
        QTest::newRow("the first up does nothing") << 0 << true << QStringList{"Kwota", "[+] Dane", "Nr umowy"};
        QTest::newRow("the last down does nothing") << 2 << false << QStringList{"Kwota", "[+] Dane", "Nr umowy"};
        QTest::newRow("a header up") << 1 << true << QStringList{"[+] Dane", "Kwota", "Nr umowy"};
        QTest::newRow("a field down past a header") << 0 << false << QStringList{"[+] Dane", "Kwota", "Nr umowy"};
        QTest::newRow("the last up") << 2 << true << QStringList{"Kwota", "Nr umowy", "[+] Dane"};
    }
    // Up and down swap a row with its neighbour, without wrapping round; the
    // moved row stays selected and the order is the stored one.
    void movingFields()
    {
        QFETCH(int, row);
        QFETCH(bool, up);
        QFETCH(QStringList, rows);
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        addFieldRows(f, id);
        // Kept outside the block so that it outlives the first window.
        QStringList preview;
        {
            // The block destroys the first window before the same type is opened again, so the
            // second one has to read its rows from the database.
            auto form = shownWindow(f, id);
            QVERIFY(form);
            auto *w = typeWindow(form);
            // The text is noted before the move, since afterwards the same index belongs to the
            // neighbour.
            const QString moved = w->AddFieldsList->text(row, 0);
            w->AddFieldsList->Grid->setCurrentItem(w->AddFieldsList->Grid->topLevelItem(row));
            (up ? w->AddFieldsList->UpButton : w->AddFieldsList->DownButton)->click();
            QCOMPARE(shownRows(w->AddFieldsList), rows);
            QCOMPARE(currentRow(w->AddFieldsList), moved);
            w->PC->setCurrentWidget(w->ScriptPage);
            // Read in the same window right after the move: the preview has to follow without the
            // window being opened again.
            preview = w->AddFields->fieldNames();
            w->CancelButton->click();
        }
        // The preview of the script page and a window opened again follow the stored order.
        QStringList fields;
        // Derives the expected field order from the expected rows. Headers are recognised by their
        // leading bracket and skipped, because the preview lists fields alone.
        for (const QString &shown : rows)
            if (!shown.startsWith('['))
                fields << (shown == "Kwota" ? "kwota" : "nr_umowy");
        QCOMPARE(preview, fields);
        auto again = shownWindow(f, id);
        QVERIFY(again);
        // The first window was cancelled and the new order is still here, so moving a row is
        // stored at once.
        QCOMPARE(shownRows(typeWindow(again)->AddFieldsList), rows);
        typeWindow(again)->CancelButton->click();
    }

    // "Usuń wybrane pola" removes the chosen rows, headers too, after the question.
    void removingFields()
    {
        TypeWithFields t;
        QVERIFY(t.form);
        auto *w = typeWindow(t.form);
        // One field and one header are chosen together, so a removal that looked rows up by field
        // id alone would be caught by the header's -1.
        w->AddFieldsList->Grid->topLevelItem(0)->setSelected(true);
        w->AddFieldsList->Grid->topLevelItem(1)->setSelected(true);
        t.f.answerer.answer(DialogService::Yes);
        w->AddFieldsList->DeleteButton->click();
        // The wording differs from that of the contractor kinds: each list brings its own
        // question.
        QCOMPARE(registers::boxTexts(t.f.answerer), QStringList{"Czy na pewno chcesz usunąć wybrane pozycje?"});
        QCOMPARE(shownRows(w->AddFieldsList), QStringList{"Nr umowy"});
        // The row that remains becomes current although the test did not choose it.
        QCOMPARE(currentRow(w->AddFieldsList), QStringLiteral("Nr umowy"));
        QCOMPARE(t.f.count("select count(*) from typy_dokumentow_pola_dodatkowe where typ_id = ?", {t.id}), 1);
        w->CancelButton->click();
    }

    // "Dodaj pole formularza" picks among the documents' fields; a field linked
    // already is not linked again and the later inserted one is selected.
    void addingFields()
    {
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        addFieldRows(f, id);
        const int first = addField(f, "data_umowy", "Data umowy");
        const int second = addField(f, "strona", "Strona");
        // Takes the first linked field, skipping the header by its negative id. It is put among
        // the picked ids to see that it is not added again.
        const int linked = f.value("select pole_dodatkowe_id from typy_dokumentow_pola_dodatkowe where "
                                   "pole_dodatkowe_id > 0 order by ordering limit 1")
                               .toInt();
        auto form = shownWindow(f, id);
        QVERIFY(form);
        auto *w = typeWindow(form);
        int listed = -1;
        answerPicker(f, [&](fw::TFormListingForm *picker) {
            // Four definitions exist and four are offered: fields linked already are not filtered
            // out, so the protection against duplicates lies in the linking.
            listed = picker->GetRecordsCount();
            // The chosen ids are written to the picker directly and Accepted is returned, which
            // stands for the user marking several rows and confirming.
            picker->IDS = QStringList{QString::number(linked), QString::number(first), QString::number(second)};
            return int(QDialog::Accepted);
        });
        w->AddFieldsList->AddButton->click();
        QCOMPARE(listed, 4);
        QCOMPARE(shownRows(w->AddFieldsList), (QStringList{"Kwota", "[+] Dane", "Nr umowy", "Data umowy", "Strona"}));
        QCOMPARE(currentRow(w->AddFieldsList), QStringLiteral("Strona"));
        // Row 3 is the first of the added fields. The second column holds its system name, and the
        // third shows the stored type T in words.
        QCOMPARE(w->AddFieldsList->text(3, 1), QStringLiteral("data_umowy"));
        QCOMPARE(w->AddFieldsList->text(3, 2), QStringLiteral("Pole tekstowe"));
        w->CancelButton->click();
    }

    void assigningDatasets_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("shown with documents") << "Pojazdy" << QStringList{"Osoby", "Pojazdy"};
        QTest::newRow("shown with proceedings") << "Zadania" << QStringList{"Osoby", "Zadania"};
        QTest::newRow("linked already") << "Osoby" << QStringList{"Osoby"};
    }
    // The picker offers the data sets that documents or proceedings show,
    // under "Wszystkie pasujące"; a link is written at once and stays with
    // the type when the window is cancelled; moving reorders them.
    void assigningDatasets()
    {
        QFETCH(QString, picked);
        QFETCH(QStringList, rows);
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        QHash<QString, int> sets;
        // Name, system name, shown with documents, shown with proceedings. Klienci is shown with
        // neither, so three of the four sets should be offered.
        const char *const defs[][4] = {{"Osoby", "osoby", "yes", "no"},
                                       {"Pojazdy", "pojazdy", "yes", "no"},
                                       {"Zadania", "zadania", "no", "yes"},
                                       {"Klienci", "klienci", "no", "no"}};
        int ordering = 0;
        for (const auto &d : defs)
            sets[d[0]] = f.insert("insert into datasets (name, system_name, show_in_document_window, "
                                  "show_in_proceeding_window, ordering) values (?, ?, ?, ?, ?) returning id",
                                  {d[0], d[1], d[2], d[3], ++ordering});
        f.exec("insert into document_types_datasets (document_type_id, dataset_id) values (?, ?)", {id, sets["Osoby"]});
        {
            auto form = shownWindow(f, id);
            QVERIFY(form);
            auto *w = typeWindow(form);
            QCOMPARE(shownRows(w->Datasets), QStringList{"Osoby"});
            int listed = -1;
            QStringList filters;
            // Unlike in the test of the fields, the picker is operated in full here: the row is
            // located and OK clicked, so its own handing over of the choice is covered.
            answerPicker(f, [&](fw::TFormListingForm *picker) {
                listed = picker->GetRecordsCount();
                // Hidden entries and separators are passed over, leaving what a user would read in
                // the filter menu.
                for (QAction *filter : picker->FiltrPopup->actions())
                    if (filter->isVisible() && !filter->isSeparator())
                        filters << filter->text();
                // A set the picker does not list cannot be chosen; the picker is then rejected,
                // and the comparison of the rows shows the failure.
                if (!picker->DBView->locate(sets[picked]))
                    return int(QDialog::Rejected);
                picker->OkButton->click();
                return picker->result();
            });
            w->Datasets->AddButton->click();
            QCOMPARE(listed, 3);
            QCOMPARE(filters, (QStringList{"Wszystkie pasujące", "Dostępne dla okna edycji dokumentu",
                                           "Dostępne dla okna postępowania"}));
            QCOMPARE(shownRows(w->Datasets), rows);
            // Where the set was linked already, nothing is added and no row becomes current, so an
            // empty text is expected.
            QCOMPARE(currentRow(w->Datasets), rows.size() > 1 ? picked : QString());
            w->CancelButton->click();
        }
        // The first window was cancelled and destroyed, so what this one shows can only come from
        // the stored links.
        auto again = shownWindow(f, id);
        QVERIFY(again);
        auto *w = typeWindow(again);
        QCOMPARE(shownRows(w->Datasets), rows);
        QCOMPARE(w->Datasets->text(0, 1), QStringLiteral("osoby"));
        w->Datasets->selectLast();
        w->Datasets->UpButton->click();
        // With two rows, moving the last one up is the same as reversing the list. With one row
        // both do nothing, so the same lines serve all the cases.
        std::reverse(rows.begin(), rows.end());
        QCOMPARE(shownRows(w->Datasets), rows);
        // The order is read from the links and not from the sets, which have an ordering of their
        // own.
        QCOMPARE(f.value("select string_agg(D.name, ',' order by L.ordering) from document_types_datasets L "
                         "join datasets D on D.id = L.dataset_id where L.document_type_id = ?",
                         {id})
                     .toString(),
                 rows.join(','));
        w->CancelButton->click();
    }

    void sampleScript_data()
    {
        QTest::addColumn<QString>("event");
        // The sample is run once for an event it does nothing on and once for one it handles, so
        // that more than its compilation is tried.
        QTest::newRow("an event it leaves alone") << "OnEnter";
        QTest::newRow("starting a proceeding") << "OnPrepareProceeding";
    }
    // "Wstaw przykładowy skrypt" puts in a script that compiles and runs with
    // the host's functions, the caret at the start of its second line.
    void sampleScript()
    {
        QFETCH(QString, event);
        TypeWithFields t;
        QVERIFY(t.form);
        auto *w = typeWindow(t.form);
        w->PC->setCurrentWidget(w->ScriptPage);
        w->insertSampleScript();
        // A lower bound is enough to tell the sample from the short empty script; the exact text
        // is compared on the next line with the one the window supplies.
        QVERIFY(w->Skrypt->document()->lineCount() > 150);
        QCOMPARE(w->Skrypt->toPlainText(), TTypyDokumentowNowyForm::sampleScript());
        QCOMPARE(w->Skrypt->textCursor().blockNumber(), 1);
        QCOMPARE(w->Skrypt->textCursor().positionInBlock(), 0);
        w->testScript(event);
        QCOMPARE(registers::boxTexts(t.f.answerer), QStringList());
        // No box and the preview tab in front are the two signs of a run without errors, as in the
        // test of the script above.
        QCOMPARE(w->ScriptTabs->currentIndex(), 1);
        w->CancelButton->click();
    }

    void searchingTheScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("selectedAt"); // where the selection starts; -1 none
        QTest::addColumn<QString>("message");
        // The text has "end" at 14 inside the quotes, at 20 and at 25. With the caret at 17 the
        // next one is at 20; a search from the beginning would stop at 14.
        QTest::newRow("found after the caret") << "end" << true << 20 << "";
        QTest::newRow("not found") << "ShowMessage" << true << -1 << "Tekst \"ShowMessage\" nie został znaleziony";
        QTest::newRow("cancelled") << "end" << false << -1 << "";
    }
    // Ctrl+F in the editor asks for a text and selects it after the caret;
    // a text not found is told below the editor.
    void searchingTheScript()
    {
        QFETCH(QString, text);
        QFETCH(bool, confirmed);
        QFETCH(int, selectedAt);
        QFETCH(QString, message);
        TypeWithFields t;
        QVERIFY(t.form);
        auto *w = typeWindow(t.form);
        w->PC->setCurrentWidget(w->ScriptPage);
        w->Skrypt->setPlainText(QStringLiteral("begin\n  x := 'end';\nend;\nend."));
        QTextCursor caret(w->Skrypt->document());
        caret.setPosition(17); // after the quoted "end"
        w->Skrypt->setTextCursor(caret);
        QStringList asked;
        // The dialog is not shown; its labels are noted and its text set directly, then the result
        // is returned. The labels matter because this general text dialog is given its wording by
        // the caller.
        t.f.answerer.answerWindow([&](QObject *window) {
            auto *dialog = qobject_cast<TInputTextForm *>(window);
            asked << dialog->windowTitle() << dialog->TextLabel->text() << dialog->OkButton->text()
                  << dialog->CancelButton->text();
            dialog->Text->setText(text);
            return int(confirmed ? QDialog::Accepted : QDialog::Rejected);
        });
        // The shortcut belongs to the editor, so the editor gets the focus before the key is sent.
        w->Skrypt->setFocus();
        QTest::keyClick(w->Skrypt, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(asked, (QStringList{"Szukaj", "Wprowadź tekst", "Szukaj", "Anuluj"}));
        const QTextCursor after = w->Skrypt->textCursor();
        // A found text is selected, so its start tells where it was found; -1 stands for no
        // selection, both when nothing matches and when the dialog is cancelled.
        QCOMPARE(after.hasSelection() ? after.selectionStart() : -1, selectedAt);
        // The bar must be hidden and empty unless the search failed; cancelling leaves it as it
        // was.
        QCOMPARE(w->MessageBar->isVisibleTo(w), !message.isEmpty());
        QCOMPARE(w->MessageBar->text(), message);
        w->CancelButton->click();
    }

    void highlighting_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("marked"); // the runs of that line, "kind:text", in order
        // Kind 0 is a reserved word, 1 a comment, 2 a text and 3 a number. Ending begins with a
        // reserved word and stays unmarked, so whole words are compared, without regard to case.
        QTest::newRow("reserved words in any case, not names")
            << QStringList{"BEGIN if Ending then x := y End;"} << 0 << "0:BEGIN 0:if 0:then 0:End";
        // A doubled quote does not end the text, and character codes in a row form a single run of
        // the same kind as quoted text. Numbers may have a fraction or be hexadecimal after a
        // dollar sign.
        QTest::newRow("texts with quotes and codes, numbers")
            << QStringList{"s := 'it''s' + #13#10 + 'a'; n := 12.5 + $1F;"} << 0
            << "2:'it''s' 2:#13#10 2:'a' 3:12.5 3:$1F";
        QTest::newRow("a line comment") << QStringList{"x := 1; // begin 'x'"} << 0 << "3:1 1:// begin 'x'";
        // The line looked at is the second one, so the state open comment has to be carried over
        // from the line before; after the brace, marking goes on as usual.
        QTest::newRow("a brace comment across lines")
            << QStringList{"a { one", "two } begin"} << 1 << "1:two } 0:begin";
        // The star of (*) belongs to the opening and cannot serve for the closing as well, so the
        // comment runs on to the next line.
        QTest::newRow("a paren comment, (*) opens it")
            << QStringList{"(*) still", "end *) end"} << 1 << "1:end *) 0:end";
        QTest::newRow("a comment closed on its line") << QStringList{"{ a } end"} << 0 << "1:{ a } 0:end";
    }
    // The script editor marks what the language reads as reserved words,
    // comments, texts and numbers.
    void highlighting()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, line);
        QFETCH(QString, marked);
        QTextDocument document(lines.join('\n'));
        ScriptHighlighter highlighter(&document);
        // Attaching a highlighter to a document leaves the marking to the event loop, which does
        // not run here; the explicit call does it at once.
        highlighter.rehighlight();
        const QTextBlock block = document.findBlockByNumber(line);
        QStringList runs;
        // The formats of the layout are the runs that get drawn. Each is matched with the four
        // kinds by comparing formats, so the kinds must look different from one another; a run
        // matching none of them is left out.
        for (const QTextLayout::FormatRange &r : block.layout()->formats())
            for (int kind = 0; kind < 4; ++kind)
                if (r.format == highlighter.format(ScriptHighlighter::Kind(kind)))
                    runs << QString::number(kind) + ':' + block.text().mid(r.start, r.length);
        QCOMPARE(runs.join(' '), marked);
    }

    // "Wstaw do kodu" puts the chosen variable at the caret; without a choice it is disabled.
    void insertingAVariable()
    {
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        const int field = f.insert("insert into app_fields (table_name, field_name, field_type, description, "
                                   "nazwa_systemowa, ordering, sys_user) values ('dokumenty', 'kwota', 'T', "
                                   "'Kwota', 'kwota', 1, 0) returning id");
        f.exec("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id) values (?, ?)", {id, field});
        // The empty script is stored first, so the editor opens with three lines, the middle one
        // blank.
        f.exec("update typy_dokumentow set skrypt = ? where id = ?", {TTypyDokumentowNowyForm::emptyScript(), id});
        auto form = contract::open(windowSpec(), f, id);
        QVERIFY(form);
        auto *w = static_cast<TTypyDokumentowNowyForm *>(form.get());
        QVERIFY(contract::showAndActivate(w));
        w->PC->setCurrentWidget(w->ScriptPage);
        // Opening the page chooses no variable, so the button has nothing to insert yet.
        QVERIFY(!w->WstawZmiennaBtn->isEnabled());
        w->Zmienne->setCurrentRow(0);
        QTextCursor caret = w->Skrypt->textCursor();
        // The word begin takes positions 0 to 4 and its line break position 5. The document counts
        // a line break as one character, even if the stored script has CR LF.
        caret.setPosition(6); // the start of the empty line
        w->Skrypt->setTextCursor(caret);
        w->WstawZmiennaBtn->click();
        // The name goes in without a line break or blanks of its own, so it fills just the empty
        // line.
        QCOMPARE(w->Skrypt->toPlainText(), QStringLiteral("begin\nkwota\nend."));
        w->CancelButton->click();
    }

    // "Wyczyść skrypt" leaves the empty script, stored with CR LF on OK.
    void clearedScriptIsSaved()
    {
        FrameworkFixture f(kRight);
        const int id = addType(f, QStringLiteral("Faktura"));
        f.exec("update typy_dokumentow set skrypt = 'begin&#13;end.' where id = ?", {id});
        int caretLine = -1;
        const int result = runWindow(f, id, [&](TTypyDokumentowNowyForm *w) {
            // Gives the editor something to lose, so the clearing must replace this text and not
            // merely leave a short script alone.
            w->Skrypt->setPlainText(QStringLiteral("begin\n  ShowMessage('x');\nend."));
            w->clearScript();
            // The caret's line is noted before OK closes the window. Block 1 is the blank line
            // between begin and end, where writing starts.
            caretLine = w->Skrypt->textCursor().blockNumber();
            w->OkButton->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(caretLine, 1);
        // The editor's line breaks become CR LF on the way to the database, the same form that a
        // new type gets.
        QCOMPARE(f.value("select skrypt from typy_dokumentow where id = ?", {id}).toString(),
                 QStringLiteral("begin\r\n\r\nend."));
    }
};

// One test class needs no main of its own; the macro creates the application object before the
// tests, as widgets require.
QTEST_MAIN(TestDocumentTypes)
#include "tst_documenttypes.moc"
