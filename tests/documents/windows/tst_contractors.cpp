// The contractor register and window, and a document's contractors list.
#include "documents/windows/documentcustomersform.h"
#include "documents/windows/kontrahenciform.h"
#include "documents/windows/kontrahencinowyform.h"
#include "tests/support/recordwindowcontract.h"
#include "tests/support/registercontract.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;
namespace registers = arvena::test::registers;

namespace {
// The same string goes to the window and register specs, to each test's fixture and to the log
// lookup in remarksAreAudited, so the rights and the log are tested for one module.
const QString kRight = QStringLiteral("moduly_kontrahenci");

// The cast is unchecked. It holds because the windows reaching it come from windowSpec or
// newWindow, and both create a TKontrahenciNowyForm.
TKontrahenciNowyForm *contractorWindow(fw::TFormClassForm *form)
{
    return static_cast<TKontrahenciNowyForm *>(form);
}

// Sets the least that OK accepts: a name, and the customer flag, because a contractor that is
// neither supplier nor customer is refused (see okNeedsSupplierOrCustomer). The number is left to
// the window.
void fillContractor(fw::TFormClassForm *form, const QString &name)
{
    auto *w = contractorWindow(form);
    w->DBnazwa->setText(name);
    w->DBodbiorca->setChecked(true);
}

// Inserts the row directly, past the window's checks and numbering, so numer_indeks stays at the
// column's default. Without a number it derives one from the name, "Alfa" giving "N-Alfa", so rows
// with different names get different numbers.
int addContractor(FrameworkFixture &f, const QString &name, const QString &number = {})
{
    return f.insert(QStringLiteral("insert into kontrahenci (nazwa, numer, odbiorca, sys_user) values (?, ?, 'yes', 0) "
                                   "returning id"),
                    {name, number.isEmpty() ? QStringLiteral("N-") + name : number});
}

// Makes the record window on the register's own framework context, so that both work on the same
// session.
fw::TFormClassForm *newWindow(fw::TFormListingForm *owner)
{
    return new TKontrahenciNowyForm(owner->frameworkContext(), owner);
}

// The shared record window tests build both cases from this: a new row filled in as "Alfa", and an
// existing row "Beta" inserted directly. The names differ, so the two cannot be mistaken for each
// other.
contract::RecordWindowSpec windowSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("kontrahenci");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TKontrahenciNowyForm>(ctx, nullptr); };
    spec.fill = [](fw::TFormClassForm *form) { fillContractor(form, QStringLiteral("Alfa")); };
    spec.existingRow = [](FrameworkFixture &f) { return addContractor(f, QStringLiteral("Beta")); };
    return spec;
}

registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("kontrahenci");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TKontrahenciForm>(ctx, nullptr); };
    spec.recordWindow = newWindow;
    spec.fill = fillContractor;
    // A lambda is needed here because addContractor has a third, defaulted parameter, and default
    // arguments do not carry over to a function object. fillContractor takes just the two
    // arguments and is passed as it is.
    spec.addRow = [](FrameworkFixture &f, const QString &name) { return addContractor(f, name); };
    return spec;
}

// Id 0 opens a new row, another id an existing one. Null means that the window could not be opened
// or activated; it is then already destroyed, and callers must check before they use the result.
std::unique_ptr<fw::TFormClassForm> shownWindow(FrameworkFixture &f, int id)
{
    auto form = contract::open(windowSpec(), f, id);
    if (!form || !contract::showAndActivate(form.get()))
        return nullptr;
    return form;
}

// The names the register lists, in its order.
QStringList listed(fw::TFormListingForm *form)
{
    // ViewGetField takes no row, so each row is made current before its name is read. The grid's
    // selection therefore moves: after a call the last row is current, and a test that depends on
    // the current row must set it again.
    QStringList names;
    form->DBView->GridGoFirst();
    for (int row = 0; row < form->GetRecordsCount(); ++row) {
        const QModelIndex index = form->DBView->model()->index(row, 0);
        form->DBView->setCurrentIndex(index);
        names << form->ViewGetField(QStringLiteral("nazwa")).toString();
    }
    return names;
}

// Parent 0 puts the category at the top level. Siblings all get ordering 1, so tests should not
// rely on their order in the tree.
int addCategory(FrameworkFixture &f, const QString &name, int parent)
{
    return f.insert(
        QStringLiteral("insert into kategorie_firm (nazwa, parent_id, ordering, sys_user) values (?, ?, 1, 0) "
                       "returning id"),
        {name, parent});
}

void link(FrameworkFixture &f, int contractor, int category)
{
    f.exec(QStringLiteral("insert into kontrahenci_kategorie (kontrahent_id, kategoria_id) values (?, ?)"),
           {contractor, category});
}
} // namespace

// The first slots hand the two specs to the shared window and register tests; the later ones check
// what is particular to contractors. Slots ending in _data supply the rows for the slot of the
// same name, which runs once per row.
class TestContractors : public QObject {
    Q_OBJECT
private slots:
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
    void registerPicking() { registers::picking(registerSpec()); }

    void categoryTree_data();
    void categoryTree();
    void letterTabs();
    void newContractorGetsNumberAndDate();
    void numberRefusals_data();
    void numberRefusals();
    void okNeedsSupplierOrCustomer();
    void okNeedsWholeMaskedValues_data();
    void okNeedsWholeMaskedValues();
    void seatAddressCopiedOnlyWhileAdding();
    void remarksAreAudited();
    void categoriesAddedAndRemoved();
    void documentCustomers();
    void anonymizingLeavesNoPersonalData();
};

// The names are compared in order, so they must stand as the register sorts them. The root has two
// meanings: with subcategories it lists everyone, without them the contractors that have no
// category.
void TestContractors::categoryTree_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("subcategories");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("A with subcategories") << "A" << true << QStringList{"Firma A", "Firma A1", "Firma A11"};
    QTest::newRow("A alone") << "A" << false << QStringList{"Firma A"};
    QTest::newRow("root: all") << "root" << true << QStringList{"Bez kategorii", "Firma A", "Firma A1",
                                                                "Firma A11",     "Firma B", "Sierota"};
    QTest::newRow("root: unassigned") << "root" << false << QStringList{"Bez kategorii"};
    QTest::newRow("orphan under the root") << "orphan" << false << QStringList{"Sierota"};
}

// Categories A > A1 > A11, B and one whose parent is gone; a contractor in each
// and one without any.
void TestContractors::categoryTree()
{
    QFETCH(QString, node);
    QFETCH(bool, subcategories);
    QFETCH(QStringList, names);
    FrameworkFixture f(kRight);
    const int a = addCategory(f, QStringLiteral("A"), 0);
    const int a1 = addCategory(f, QStringLiteral("A1"), a);
    const int a11 = addCategory(f, QStringLiteral("A11"), a1);
    const int b = addCategory(f, QStringLiteral("B"), 0);
    const int gone = addCategory(f, QStringLiteral("Stara"), 0);
    const int orphan = addCategory(f, QStringLiteral("Sierota"), gone);
    // The parent is marked as deleted, not removed, so the orphan's parent_id still points at an
    // existing row that the tree leaves out. The orphan is then expected directly under the root,
    // which makes three children: A, B and the orphan.
    f.exec(QStringLiteral("update kategorie_firm set sys_deleted = 'yes' where id = ?"), {gone});
    link(f, addContractor(f, QStringLiteral("Firma A")), a);
    link(f, addContractor(f, QStringLiteral("Firma A1")), a1);
    const int inBoth = addContractor(f, QStringLiteral("Firma A11"));
    link(f, inBoth, a11);
    link(f, inBoth, a1); // listed once all the same
    link(f, addContractor(f, QStringLiteral("Firma B")), b);
    link(f, addContractor(f, QStringLiteral("Sierota")), orphan);
    addContractor(f, QStringLiteral("Bez kategorii"));

    auto form = registers::openRegister(registerSpec(), f);
    QVERIFY(form);
    auto *w = static_cast<TKontrahenciForm *>(form.get());
    const QModelIndex root = w->SelectionTree->model()->index(0, 0);
    QCOMPARE(w->SelectionTree->model()->rowCount(root), 3); // A, B and the orphan
    // Clicks only when the state differs, since a click on a box already in the wanted state would
    // turn it over. A click also emits the clicked signal, which setChecked does not.
    if (w->SumTreeCategories->isChecked() != subcategories)
        w->SumTreeCategories->click();
    // The root's caption follows the checkbox, so it is read after the click.
    QCOMPARE(root.data().toString(),
             subcategories ? QStringLiteral("Wszystkie kategorie") : QStringLiteral("Nieprzypisane"));
    // Names other than "A" and "orphan" fall through to -1, which stands for the root.
    w->selectCategory(node == QLatin1String("A") ? a : node == QLatin1String("orphan") ? orphan : -1);
    QCOMPARE(listed(form.get()), names);
    QCOMPARE(f.errors, QStringList());
}

// Names with a leading quote or blank are filed under the letter that follows;
// a new letter gets its tab, and the register moves to it from a letter tab.
void TestContractors::letterTabs()
{
    FrameworkFixture f(kRight);
    // The quotes are stored as HTML entities, so the text in the database begins with an ampersand
    // and still has to be filed under A. With " beta" and "Antek" this gives two letters, so three
    // tabs with the one for all contractors.
    addContractor(f, QStringLiteral("&#34;Alfa&#34; S.A."));
    addContractor(f, QStringLiteral(" beta"));
    addContractor(f, QStringLiteral("Antek"));
    auto form = registers::openRegister(registerSpec(), f);
    QVERIFY(form);
    form->TC->show();
    form->RefreshAll();
    QStringList tabs;
    for (int i = 0; i < form->TC->count(); ++i)
        tabs << form->TC->tabText(i);
    QCOMPARE(tabs, (QStringList{"Wszyscy kontrahenci", "A", "B"}));
    form->TC->setCurrentIndex(1);
    QCOMPARE(form->GetRecordsCount(), 2);

    // The answer has to be registered before the button is clicked, because the click itself runs
    // the record window and returns after it has closed.
    registers::answerRecordWindow(f, [](fw::TFormClassForm *w) {
        fillContractor(w, QStringLiteral("Zeta"));
        w->OkButton->click();
    });
    form->AddButton->click();
    // Three tabs were there before, and Z makes the fourth. The register must have moved from A to
    // Z and list just the new contractor.
    QCOMPARE(form->TC->count(), 4);
    QCOMPARE(form->TC->tabText(form->TC->currentIndex()), QStringLiteral("Z"));
    QCOMPARE(listed(form.get()), QStringList{"Zeta"});
}

void TestContractors::newContractorGetsNumberAndDate()
{
    FrameworkFixture f(kRight);
    f.exec(QStringLiteral("update ustawienia set format_numeracji_kontrahentow = 'K/{N3}'"));
    // The helper does not set the index, so it is added here to match the number K/007. From 7 the
    // new window is expected to propose index 8, written with three digits as K/008.
    f.exec(QStringLiteral("update kontrahenci set numer_indeks = 7 where id = ?"),
           {addContractor(f, QStringLiteral("Alfa"), QStringLiteral("K/007"))});
    auto form = shownWindow(f, 0);
    QVERIFY(form);
    auto *w = contractorWindow(form.get());
    QVERIFY(!w->DBnumer->isEnabled()); // changing the proposed number takes a right
    QCOMPARE(w->DBnumer->text(), QStringLiteral("K/008"));
    // Read before OK is pressed: the index and the date are already in the window's fields when it
    // opens, not first filled in on saving.
    QCOMPARE(w->fieldValue(QStringLiteral("numer_indeks")).toInt(), 8);
    QCOMPARE(w->fieldValue(QStringLiteral("data_dodania")).toDate(), QDate::currentDate());
    fillContractor(w, QStringLiteral("Beta"));
    w->OkButton->click();
    QCOMPARE(f.answerer.boxes().size(), 0);
    QCOMPARE(f.value(QStringLiteral("select numer || '/' || numer_indeks from kontrahenci where id = ?"), {w->id()})
                 .toString(),
             QStringLiteral("K/008/8"));
}

// With the template K/{N3}, X/001 has three digits but the wrong prefix, while K/007 fits the
// template and fails because Alfa already has it.
void TestContractors::numberRefusals_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "Nie zdefiniowano numeru kontrahenta.";
    QTest::newRow("another template") << "X/001"
                                      << "Numer kontrahenta jest niezgodny z szablonem.";
    QTest::newRow("taken") << "K/007"
                           << "W bazie występuje już podany numer kontrahenta.";
}

// A refused number is taken out of the new row at once, and OK stays refused.
void TestContractors::numberRefusals()
{
    QFETCH(QString, number);
    QFETCH(QString, message);
    FrameworkFixture f(kRight);
    f.grant(f.userId, QStringLiteral("okno_kontrahenta_zmiana_domyslnego_numeru"));
    // Signing in again after the grant lets the session take up the new right, and it must happen
    // before the window opens. Without that right the number field is disabled, as
    // newContractorGetsNumberAndDate shows.
    f.signIn(f.userId);
    f.exec(QStringLiteral("update ustawienia set format_numeracji_kontrahentow = 'K/{N3}'"));
    addContractor(f, QStringLiteral("Alfa"), QStringLiteral("K/007"));
    auto form = shownWindow(f, 0);
    QVERIFY(form);
    auto *w = contractorWindow(form.get());
    QVERIFY(w->DBnumer->isEnabled());
    fillContractor(w, QStringLiteral("Beta"));
    w->DBnumer->setText(number);
    // The check is called directly and the boxes are compared before OK is clicked, so the list
    // holds the message of this one call.
    QVERIFY(!w->ValidateCustomerNumber());
    QCOMPARE(registers::boxTexts(f.answerer), QStringList{message});
    // A new window already has a row in the table under its own id, so the refused number can be
    // looked up there and must be null.
    QVERIFY(f.value(QStringLiteral("select numer from kontrahenci where id = ?"), {w->id()}).isNull());
    w->OkButton->click();
    QVERIFY(w->isVisible());
    // Alfa is the one counted. The unfinished new row exists too, but it must not appear among the
    // rows that are not deleted.
    QCOMPARE(f.count(QStringLiteral("select count(*) from kontrahenci where sys_deleted = 'no'")), 1);
}

void TestContractors::okNeedsSupplierOrCustomer()
{
    FrameworkFixture f(kRight);
    auto form = shownWindow(f, 0);
    QVERIFY(form);
    auto *w = contractorWindow(form.get());
    w->DBnazwa->setText(QStringLiteral("Alfa"));
    // Leaves the first page on purpose, so that the check for page 0 below proves that the refusal
    // brought the user back to it.
    w->PC->setCurrentIndex(1);
    w->OkButton->click();
    QVERIFY(w->isVisible());
    QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Proszę wybrać typ kontrahenta (dostawca lub/i odbiorca)."});
    QCOMPARE(w->PC->currentIndex(), 0);
    w->DBdostawca->setChecked(true);
    w->OkButton->click();
    QVERIFY(!w->isVisible());
    // The unticked flag must be stored as 'no'. A null would make the whole concatenation null and
    // the comparison would fail.
    QCOMPARE(f.value(QStringLiteral("select dostawca || odbiorca from kontrahenci where id = ?"), {w->id()}).toString(),
             QStringLiteral("yesno"));
}

// The first column is the editor's object name, by which the test finds it, so renaming a field in
// the window breaks its row here.
void TestContractors::okNeedsWholeMaskedValues_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saved");
    QTest::newRow("e-mail without domain") << "DBemail"
                                           << "jan@firma" << false;
    QTest::newRow("whole e-mail") << "DBemail"
                                  << "jan@firma.pl" << true;
    QTest::newRow("representative's e-mail cut short") << "DBR1_email"
                                                       << "anna@" << false;
    QTest::newRow("tax number") << "DBnip"
                                << "PL-123" << true;
    QTest::newRow("statistical number") << "DBregon"
                                        << "123456785" << true;
}

// The masks refuse what cannot be typed at all; OK refuses a value left half-typed.
void TestContractors::okNeedsWholeMaskedValues()
{
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(bool, saved);
    FrameworkFixture f(kRight);
    auto form = shownWindow(f, 0);
    QVERIFY(form);
    auto *w = contractorWindow(form.get());
    fillContractor(w, QStringLiteral("Alfa"));
    auto *edit = w->findChild<QLineEdit *>(editor);
    QVERIFY(edit);
    // The text goes in key by key, so the editor can refuse single characters. For "jan@firma" the
    // keys sent are "jan@firma /", and the field must still hold "jan@firma".
    QTest::keyClicks(edit, typed + QStringLiteral(" /"));
    QCOMPARE(edit->text(), typed); // a blank and a slash never get in
    w->OkButton->click();
    QCOMPARE(!w->isVisible(), saved);
    QCOMPARE(registers::boxTexts(f.answerer),
             saved ? QStringList() : QStringList{QStringLiteral("Nieprawidłowa wartość: \"%1\".").arg(typed)});
}

void TestContractors::seatAddressCopiedOnlyWhileAdding()
{
    FrameworkFixture f(kRight);
    {
        // The block destroys the first window before the second one is opened.
        auto form = shownWindow(f, 0);
        QVERIFY(form);
        auto *w = contractorWindow(form.get());
        QTest::keyClicks(w->DBUlica, QStringLiteral("Polna 1"));
        QTest::keyClicks(w->DBMiasto, QStringLiteral("Lodz"));
        QCOMPARE(w->DBUlica2->text(), QStringLiteral("Polna 1"));
        QCOMPARE(w->DBMiasto2->text(), QStringLiteral("Lodz"));
    }
    // This row was inserted without any address, so the second street starts empty. It must stay
    // empty when the first one is typed into, since the contractor already exists.
    auto form = shownWindow(f, addContractor(f, QStringLiteral("Alfa")));
    QVERIFY(form);
    auto *w = contractorWindow(form.get());
    QTest::keyClicks(w->DBUlica, QStringLiteral("Polna 2"));
    QCOMPARE(w->DBUlica2->text(), QString());
}

// Every change is logged, and a change of the remarks is audited.
void TestContractors::remarksAreAudited()
{
    FrameworkFixture f(kRight);
    const int id = addContractor(f, QStringLiteral("Alfa"));
    auto form = shownWindow(f, id);
    QVERIFY(form);
    auto *w = contractorWindow(form.get());
    w->DBuwagi->setPlainText(QStringLiteral("Płaci w terminie"));
    w->OkButton->click();
    QVERIFY(!w->isVisible());
    // Opening the existing row accounts for "view", and saving it with OK for "edit".
    QCOMPARE(contract::logOperations(f, kRight), (QStringList{"view", "edit"}));
    QCOMPARE(f.count(QStringLiteral("select count(*) from sys_data_audits where record_table = 'kontrahenci' and "
                                    "record_id = ?"),
                     {id}),
             1);
}

void TestContractors::categoriesAddedAndRemoved()
{
    FrameworkFixture f(kRight);
    const int a = addCategory(f, QStringLiteral("Hurtownie"), 0);
    addCategory(f, QStringLiteral("Sklepy"), 0);
    auto form = shownWindow(f, addContractor(f, QStringLiteral("Alfa")));
    QVERIFY(form);
    auto *w = contractorWindow(form.get());
    // Plays the user in the picker. It waits until the picker is activated before it sets the
    // choice; if that does not happen in time the picker is rejected, no category is added, and
    // the count below fails.
    f.answerer.answerWindow([a](QObject *window) {
        auto *picker = qobject_cast<fw::TFormListingForm *>(window);
        picker->show();
        if (!QTest::qWaitFor([picker] { return picker->FormActivated; }))
            return int(QDialog::Rejected);
        picker->SelectedID = a;
        picker->IDS = {QString::number(a)};
        return int(QDialog::Accepted);
    });
    w->CategoryAddButton->click();
    QCOMPARE(w->CategoriesView->topLevelItemCount(), 1);
    QCOMPARE(w->CategoriesView->currentItem()->text(0), QStringLiteral("Hurtownie"));

    // Each answer is queued before the click that asks the question. No must leave the category in
    // place, Yes must remove it from both the list and the database.
    f.answerer.answer(DialogService::No);
    w->CategoryDeleteButton->click();
    QCOMPARE(w->CategoriesView->topLevelItemCount(), 1);
    f.answerer.answer(DialogService::Yes);
    w->CategoryDeleteButton->click();
    QCOMPARE(w->CategoriesView->topLevelItemCount(), 0);
    QCOMPARE(f.count(QStringLiteral("select count(*) from kontrahenci_kategorie")), 0);
}

// Add through the picker (one new of three), remove two with one question, a
// deleted contractor disappears from the list while its link stays.
void TestContractors::documentCustomers()
{
    FrameworkFixture f(kRight);
    const int doc =
        f.insert(QStringLiteral("insert into dokumenty (nazwa, sys_user) values ('Umowa', 0) returning id"));
    const int alfa = addContractor(f, QStringLiteral("Alfa"));
    const int beta = addContractor(f, QStringLiteral("Beta"));
    const int gamma = addContractor(f, QStringLiteral("Gamma"));
    f.exec(QStringLiteral("update kontrahenci set sys_deleted = 'yes' where id = ?"), {gamma});
    f.exec(QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)"), {doc, alfa});
    QWidget panel;
    auto *list = new TDocumentCustomersForm(f.ctx, nullptr);
    QList<int> picked{alfa, beta, gamma};
    // Captures by reference, so assigning to picked later in the test changes what the next pick
    // returns. The variable must outlive the calls to the list.
    list->pickCustomers = [&picked](fw::FrameworkContext &) { return picked; };
    list->dockInto(&panel, doc);
    panel.show();
    QVERIFY(QTest::qWaitFor([list] { return list->FormActivated; }));
    QCOMPARE(list->GetRecordsCount(), 1);

    list->AddButtonClick();
    // Alfa is linked already and Gamma is deleted, so of the three picked just Beta is added, and
    // it becomes the current row.
    QCOMPARE(list->GetRecordsCount(), 2);
    QCOMPARE(list->ViewGetField(QStringLiteral("nazwa")).toString(), QStringLiteral("Beta"));
    // The document keeps the joined names in a column of its own, which has to follow each change
    // of the list.
    QCOMPARE(f.value(QStringLiteral("select customers_names from dokumenty where id = ?"), {doc}).toString(),
             QStringLiteral("Alfa, Beta"));
    // Picking a contractor that is already linked must not move the current row away from Beta.
    picked = {alfa};
    list->AddButtonClick();
    QCOMPARE(list->ViewGetField(QStringLiteral("nazwa")).toString(), QStringLiteral("Beta"));

    // The change is made behind the list's back, so it needs an explicit refresh. One row is then
    // shown while both links remain in the table.
    f.exec(QStringLiteral("update kontrahenci set sys_deleted = 'yes' where id = ?"), {alfa});
    list->LocalQueryRefresh();
    QCOMPARE(list->GetRecordsCount(), 1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from dokumenty_kontrahenci where dokument_id = ?"), {doc}), 2);

    // Alfa is brought back so that selecting all covers two rows. A single queued answer must be
    // enough for both.
    f.exec(QStringLiteral("update kontrahenci set sys_deleted = 'no' where id = ?"), {alfa});
    list->LocalQueryRefresh();
    list->DBView->selectAll();
    f.answerer.answer(DialogService::Yes);
    list->DeleteButtonClick();
    QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Czy na pewno chcesz usunąć zaznaczone pozycje?"});
    QCOMPARE(list->GetRecordsCount(), 0);
    QCOMPARE(
        f.value(QStringLiteral("select coalesce(customers_names, '') from dokumenty where id = ?"), {doc}).toString(),
        QString());
    QCOMPARE(f.errors, QStringList());
}

// A contractor saved through the window, linked to a document, named in its
// history and mailed: anonymized by a user with the right, none of it is left.
void TestContractors::anonymizingLeavesNoPersonalData()
{
    FrameworkFixture f(kRight);
    f.grant(f.userId, QStringLiteral("system_anonymization"));
    f.signIn(f.userId);
    const int doc =
        f.insert(QStringLiteral("insert into dokumenty (nazwa, sys_user) values ('Umowa', 0) returning id"));
    // Declared outside the block because the window that knows the id is destroyed at its end.
    int id = 0;
    {
        auto form = shownWindow(f, 0);
        QVERIFY(form);
        auto *w = contractorWindow(form.get());
        fillContractor(w, QStringLiteral("Jan Kowalski"));
        w->DBemail->setText(QStringLiteral("jan@kowalski.pl"));
        w->DBUlica->setText(QStringLiteral("Polna 1"));
        w->DBuwagi->setPlainText(QStringLiteral("Dłużnik"));
        w->OkButton->click();
        id = w->id();
    }
    QVERIFY(id > 0);
    // Three more places now hold the name or lead to it: the link, a history entry filed under the
    // document and not under the contractor, and an unsent mail with the address in its text as
    // well.
    f.exec(QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)"), {doc, id});
    f.exec(QStringLiteral("insert into data_changes (table_name, record_id, record_description, new_value) values "
                          "('dokumenty', ?, 'Umowa', 'Jan Kowalski')"),
           {doc});
    f.exec(QStringLiteral("insert into mails (recipient_name, recipient_mail, subject, message, sent) values "
                          "('Jan Kowalski', 'jan@kowalski.pl', 'Umowa', 'Dla jan@kowalski.pl', 'no')"));

    // The contractor is opened again as an existing row. The result is then read from the database
    // and not from this window's fields.
    auto form = shownWindow(f, id);
    QVERIFY(form);
    form->AnonymizeRecord();
    // Joins every searched place into one string. concat_ws skips nulls, where the plain ||
    // operator would turn the whole result null. Mails marked as deleted are left out, so a mail
    // may be either rewritten or deleted to pass.
    const QString everything = QStringLiteral(
        "select concat_ws('|', (select row_to_json(K)::text from kontrahenci K where K.id = :id), "
        "(select string_agg(concat_ws('|', record_description, old_value, new_value), '|') from data_changes), "
        "(select string_agg(customers_names, '|') from dokumenty), "
        "(select string_agg(row_to_json(M)::text, '|') from mails M where M.sys_deleted = 'no'), "
        "(select string_agg(concat_ws('|', record_title, field_value), '|') from sys_data_audits))");
    QSqlQuery q(f.db());
    q.prepare(everything);
    q.bindValue(QStringLiteral(":id"), id);
    QVERIFY(q.exec() && q.next());
    const QString left = q.value(0).toString();
    // The search is case-sensitive, so "Kowalski" does not cover the lower-case address, which is
    // looked for separately. On failure the whole remaining text is printed, to show where the
    // value survived.
    for (const char *personal : {"Kowalski", "jan@kowalski.pl", "Polna", "Dłużnik"})
        QVERIFY2(!left.contains(QString::fromUtf8(personal)), qPrintable(left));
    // Guards against passing on an empty result: the replacement text with the contractor's id
    // must be there, for id 5 "Dane zanonimizowane (5)".
    QVERIFY(left.contains(QStringLiteral("Dane zanonimizowane (%1)").arg(id)));
}

QTEST_MAIN(TestContractors)
#include "tst_contractors.moc"
