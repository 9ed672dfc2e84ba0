/*
 * Drives the proceeding template windows, and the document window that loads such templates,
 * through real clicks against a fixture's database. The helpers at the top insert rows straight
 * into the tables, so a test starts from known data, opens a window, acts on it, and then compares
 * what the widgets show with what the database holds. Pickers and message boxes are answered by
 * callbacks or by answers queued beforehand, because they open in the middle of a click. Rights
 * must be in place before the window that reads them opens.
 */
#include "documents/windows/plikidokumentuform.h"
#include "documents/windows/plikidokumentupage.h"
#include "documents/windows/edytor.h"
#include "documents/windows/plikiszablonuform.h"
#include "documents/windows/plikiszablonunowyform.h"
#include "framework/widgets/addfieldsgrid.h"
#include "proceedings/windows/categoryselectiontree.h"
#include "proceedings/windows/proceedingpage.h"
#include "proceedings/windows/szablonypostepowanform.h"
#include "proceedings/windows/szablonypostepowannowyform.h"
#include "proceedings/windows/templateloadpage.h"
#include "tests/documents/windows/documentfixture.h"
#include "tests/documents/windows/filefixture.h"
#include "tests/support/recordwindowcontract.h"
#include "tests/support/registercontract.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;
namespace registers = arvena::test::registers;
namespace docs = arvena::test::documents;

namespace {
// The table name and the right go into both specs below. The right also opens the fixture in tests
// of the template windows themselves, while tests of the document window start from docs::kModule.
const QString kTable = QStringLiteral("szablony_postepowan");
const QString kRight = QStringLiteral("ustawienia_szablony_postepowan");

// Writes the row without going through the record window, so a test of the register does not
// depend on the window's own saving. Returns the new id. Called without a type, it stores null in
// typ_dokumentu_id, which makes an untyped template.
int addTemplate(FrameworkFixture &f, const QString &name, const QVariant &type = {})
{
    // An invalid QVariant is replaced by a null that still has type int, so the second placeholder
    // is bound as an integer null.
    return f.insert(QStringLiteral("insert into szablony_postepowan (nazwa, typ_dokumentu_id, sys_user) values (?, ?, "
                                   "0) returning id"),
                    {name, type.isValid() ? type : QVariant(QMetaType(QMetaType::Int))});
}

// Describes the record window to the shared contract, which then runs its own checks on it. The
// static_cast in fill holds only because create builds exactly that class, so the two must change
// together.
contract::RecordWindowSpec windowSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = kTable;
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) -> std::unique_ptr<fw::TFormClassForm> {
        return std::make_unique<TSzablonyPostepowanNowyForm>(ctx, nullptr);
    };
    spec.fill = [](fw::TFormClassForm *form) {
        static_cast<TSzablonyPostepowanNowyForm *>(form)->DBnazwa->setText(QStringLiteral("Umowa najmu"));
    };
    // A lambda rather than an id, because the row can be inserted only once a fixture exists.
    spec.existingRow = [](FrameworkFixture &f) { return addTemplate(f, QStringLiteral("Urlop")); };
    return spec;
}

// A type the user may use: a template of another type, or of none, is not listed to him.
int grantedType(FrameworkFixture &f)
{
    // count() returns the number the query yields, so it also serves to read an id here. Zero
    // means no such type and falls through to the insert; a type already present is reused, so
    // repeated calls do not make duplicates.
    if (const int id = f.count(QStringLiteral("select id from typy_dokumentow where nazwa = 'Ogólny'")))
        return id;
    return docs::addType(f, QStringLiteral("Ogólny"));
}

// Describes the register to the shared register contract. Rows made by fill and by addRow both
// carry a document type, since the contract has to find them in the list afterwards.
registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = kTable;
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) -> std::unique_ptr<fw::TFormListingForm> {
        return std::make_unique<TSzablonyPostepowanForm>(ctx, nullptr);
    };
    spec.recordWindow = &TSzablonyPostepowanForm::createRecordWindow;
    spec.fill = [](fw::TFormClassForm *form, const QString &name) {
        auto *window = static_cast<TSzablonyPostepowanNowyForm *>(form);
        window->DBnazwa->setText(name);
        // Takes the first type the combo offers, which gives the new template a type.
        window->DBtyp_dokumentu_id->setCurrentIndex(0);
    };
    spec.addRow = [](FrameworkFixture &f, const QString &name) { return addTemplate(f, name, grantedType(f)); };
    return spec;
}

// Opens the record window on a stored template and waits until it is active. Returns null when it
// could not be opened or did not activate, so callers check the pointer before using it. With
// editable false the window opens read-only.
std::unique_ptr<TSzablonyPostepowanNowyForm> openWindow(FrameworkFixture &f, int id, bool editable = true)
{
    std::unique_ptr<fw::TFormClassForm> form = contract::open(windowSpec(), f, id, editable);
    // Ownership moves from the base pointer to the derived one: release() gives the window up and
    // the new unique_ptr takes it at once. A null result stays null through the cast and is caught
    // by the next test.
    std::unique_ptr<TSzablonyPostepowanNowyForm> out(static_cast<TSzablonyPostepowanNowyForm *>(form.release()));
    if (out && !contract::showAndActivate(out.get()))
        return nullptr;
    return out;
}

// Reads the top-level rows in the order of the model and does not sort them, so comparisons made
// with it also check the order of the stages or categories.
QStringList column(const QTreeView *view, int col = 0)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, col).data().toString();
    return out;
}

// Reads the names from the form's local data set, finding the column through the view by its name
// rather than by a fixed position.
QStringList listedNames(fw::TFormListingForm *form)
{
    QStringList out;
    for (int r = 0; r < form->LocalDS->rowCount(); ++r)
        out << form->LocalDS->index(r, form->DBView->columnOf(QStringLiteral("DBViewnazwa"))).data().toString();
    // Sorted so that the expected lists do not depend on the order in which the register shows its
    // rows. Expected values must therefore be written in sorted order, as in "Lokal", "Ogólny".
    out.sort();
    return out;
}

// Keeps the order of the bar, so a comparison checks the positions of the tabs as well as their
// texts.
QStringList tabs(const QTabBar *bar)
{
    QStringList out;
    for (int i = 0; i < bar->count(); ++i)
        out << bar->tabText(i);
    return out;
}

// A document type the user has no right to (the test grants what it needs).
int addType(FrameworkFixture &f, const QString &name)
{
    // The new type goes to the end of the ordering: with a highest value of 4 it gets 5, and in an
    // empty table coalesce turns the null into 0 and it gets 1.
    return f.insert(QStringLiteral("insert into typy_dokumentow (nazwa, ordering, sys_user) values (?, (select "
                                   "coalesce(max(ordering), 0) + 1 from typy_dokumentow), 0) returning id"),
                    {name});
}

int category(FrameworkFixture &f, const QString &name, int parent = 0)
{
    // A parent of 0, the default, makes a top-level category. The ordering is 1 for every category
    // made here, so it does not tell siblings apart.
    return f.insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) values (?, "
                                   "?, 1, 0) returning id"),
                    {name, parent});
}

// The document window with the proceeding page and the template loading,
// whose picker answers `pick` (0: cancelled) and counts its openings.
documents::DocumentHooks templateHooks(int &pick, int &asked)
{
    // The lambdas hold references to the caller's two integers, so both must outlive the hooks and
    // the windows built from them. A change of `pick` after this call is still seen, as it is read
    // when the picker is asked.
    documents::DocumentHooks hooks;
    hooks.pages.append(ProceedingPage::factory());
    hooks.pages.append([&](documents::TDokumentyNowyForm &w) -> std::unique_ptr<documents::DocumentPage> {
        auto page = std::make_unique<TemplateLoadPage>(w);
        // The condition the page passes is ignored here; the picker answers the same id whatever
        // was asked for.
        page->PickTemplate = [&](const QString &) {
            ++asked;
            return pick;
        };
        return page;
    });
    return hooks;
}

// A proceeding template with a description for the proceeding and a path of two stages.
int addProceedingTemplate(FrameworkFixture &f, int type)
{
    // The template serves both proceedings and documents. Tests recognise its traces by the name
    // "Najem lokalu", the description "Do akceptacji" and its two stages.
    const int templ = addTemplate(f, QStringLiteral("Najem lokalu"), type);
    // The two descriptions have different texts, so a test that finds "Do akceptacji" in the
    // window knows it came from postepowanie_opis and not from opis.
    f.exec(QStringLiteral("update szablony_postepowan set szablon_postepowania = 'yes', szablon_dokumentu = 'yes', "
                          "opis = 'Opis wzoru', postepowanie_opis = 'Do akceptacji' where id = ?"),
           {templ});
    // The first stage is the administrator. The second has -1 instead of a user id, which stands
    // for the initiator and is replaced by a real user when the path is loaded.
    f.exec(QStringLiteral("insert into szablony_postepowan_osoby (szablon_id, uczestnik_postepowania_id) values "
                          "(?, ?), (?, -1)"),
           {templ, f.adminId, templ});
    return templ;
}

// Looks the value up through the window's bindings by column name, so it works whatever widget
// edits the column. A column without a binding gives an empty string, the same as an empty editor.
QString editorText(documents::TDokumentyNowyForm *form, const QString &column)
{
    const fw::EditorBinding *binding = form->bindings().find(column);
    return binding ? binding->value().toString() : QString();
}

// Counts the document's stages with tryb_dodania 2 that are not marked as deleted. After one load
// of the template above this is 2, one for each of its stages.
int templatePathRows(FrameworkFixture &f, int document)
{
    return f.count(QStringLiteral("select count(*) from postepowania_osoby where dokument_id = ? and tryb_dodania = 2 "
                                  "and sys_deleted = 'no'"),
                   {document});
}

// A stored document of type "Umowa" asking for a proceeding template
// (`template_load_mode`), as the scan import creates one.
int scannedDocument(FrameworkFixture &f, const QVariant &status, int mode, bool withTemplate = true)
{
    // The right is granted before signing in again, because the session works with the rights read
    // at sign-in.
    f.grant(f.userId, QStringLiteral("moduly_postepowania"));
    f.signIn(f.userId);
    const int type = docs::addType(f, QStringLiteral("Umowa"));
    const int document = docs::addDocument(f, QStringLiteral("Skan umowy"), type, status);
    const int templ = addProceedingTemplate(f, type);
    // Without a template the link is null although the template row itself exists, so what such a
    // case tests is the missing link and not a missing template.
    f.exec(QStringLiteral("update dokumenty set template_load_mode = ?, szablon_dokumentu_id = ? where id = ?"),
           {mode, withTemplate ? QVariant(templ) : QVariant(QMetaType(QMetaType::Int)), document});
    return document;
}
} // namespace

// Each slot that builds a fixture builds its own, so tests share no rows or rights and can run
// alone or in any order. A slot ending in _data supplies the rows for the slot of the same name.
class TestTemplateWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    // These four slots hand the specs above to the shared contracts, which contain the steps and
    // the comparisons. A change in how the windows are built or filled belongs in the specs.
    void closingPaths_data() { contract::closingPathRows(); }
    void closingPaths() { contract::closingPath(windowSpec()); }
    void registerAddAndEdit() { registers::addAndEdit(registerSpec()); }
    void registerPicking() { registers::picking(registerSpec()); }

    // Tabs by the user's document types; a user who may see no type sees
    // only "Wszystkie szablony" and no template, not even an untyped one.
    void typeTabs_data()
    {
        // The columns are read back by name, with QFETCH for input and QTEST for expected values,
        // so a renamed column must be renamed in the test as well.
        QTest::addColumn<bool>("withRights");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("types of his rights") << true << QStringList{"Wszystkie szablony", "Umowa"}
                                             << QStringList{"Najem"};
        QTest::newRow("no type") << false << QStringList{"Wszystkie szablony"} << QStringList{};
    }
    void typeTabs()
    {
        QFETCH(bool, withRights);
        FrameworkFixture f(kRight);
        const int contract = addType(f, QStringLiteral("Umowa"));
        const int letter = addType(f, QStringLiteral("Pismo"));
        // The right covers "Umowa" alone. "Pismo" stays without one, so it must bring no tab, and
        // its template must not be listed.
        if (withRights)
            f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)"),
                   {f.userId, contract});
        // One template of the permitted type, one of a type without a right and one without a
        // type. With rights only "Najem" may appear; without them none of the three.
        addTemplate(f, QStringLiteral("Najem"), contract);
        addTemplate(f, QStringLiteral("Pismo ogólne"), letter);
        addTemplate(f, QStringLiteral("Bez typu"));
        TSzablonyPostepowanForm form(f.ctx, nullptr);
        form.SetListing(TSzablonyPostepowanForm::listing(QStringLiteral("Szablony dokumentów")));
        form.show();
        // The tabs and rows are read only after the form reports its activation, which needs the
        // event loop to run after show().
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        QTEST(tabs(form.TC), "tabs");
        QTEST(listedNames(&form), "listed");
        if (withRights) {
            // Index 0 is "Wszystkie szablony", so index 1 is the tab of "Umowa", the only type the
            // user has a right to.
            form.TC->setCurrentIndex(1);
            QCOMPARE(listedNames(&form), QStringList{"Najem"});
            // A template added on a type tab gets that type.
            registers::answerRecordWindow(f, [](fw::TFormClassForm *w) {
                static_cast<TSzablonyPostepowanNowyForm *>(w)->DBnazwa->setText(QStringLiteral("Dzierżawa"));
                w->OkButton->click();
            });
            form.AddButton->click();
            // The type was not set in the record window, so the stored id can only have come from
            // the tab that was current when the template was added.
            QCOMPARE(f.count(QStringLiteral("select typ_dokumentu_id from szablony_postepowan where nazwa = "
                                            "'Dzierżawa'")),
                     contract);
        }
    }

    // A caller outside this module (the file templates) preselects a type
    // through the register's property; the picked id comes back in IDS.
    void pickerOfType()
    {
        FrameworkFixture f(kRight);
        // Both types come from docs::addType, not from the local addType, because the user must
        // have a right to them for their tabs to appear.
        const int contract = docs::addType(f, QStringLiteral("Umowa"));
        docs::addType(f, QStringLiteral("Pismo"));
        addTemplate(f, QStringLiteral("Pismo ogólne"));
        const int lease = addTemplate(f, QStringLiteral("Najem"), contract);
        TSzablonyPostepowanForm form(f.ctx, nullptr);
        // setProperty returns true only for a property declared in the class; for an undeclared
        // name it would add a dynamic property and return false. The check therefore fails if the
        // property is renamed, which the compiler would not notice in a caller using the string.
        QVERIFY(form.setProperty("DocumentTypeId", contract));
        fw::ListingConfig config = TSzablonyPostepowanForm::listing(QStringLiteral("Szablony dokumentów"));
        config.SelectMode = true;
        form.SetListing(config);
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        QCOMPARE(form.TC->tabText(form.TC->currentIndex()), QStringLiteral("Umowa"));
        QCOMPARE(listedNames(&form), QStringList{"Najem"});
        // No row is selected by the test: confirming right after opening has to return the one
        // template listed on the preselected tab.
        form.OkButton->click();
        // Takes the first entry of IDS and falls back to SelectedID when the list is empty, so
        // either way of reporting the choice is accepted.
        QCOMPARE(form.IDS.value(0, QString::number(form.SelectedID)), QString::number(lease));
    }

    // The category tree: unchecked, "Nieprzypisane" lists the templates
    // without a category; checked, "Wszystkie kategorie" adds those in
    // allowed categories; a category on the way to an allowed one lists
    // nothing while unchecked.
    void categoryTree()
    {
        FrameworkFixture f(kRight);
        const int contracts = category(f, QStringLiteral("Umowy"));
        const int leases = category(f, QStringLiteral("Najem"), contracts);
        // The right is given for the child "Najem" only. Its parent "Umowy" is then in the tree
        // merely as the way to it.
        f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) values "
                              "(?, ?)"),
               {f.userId, leases});
        // All three templates share one permitted type, so the differences in the lists below come
        // from the categories alone.
        const int type = addType(f, QStringLiteral("Umowa"));
        f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)"),
               {f.userId, type});
        addTemplate(f, QStringLiteral("Ogólny"), type);
        const int lease = addTemplate(f, QStringLiteral("Lokal"), type);
        f.exec(QStringLiteral("insert into szablony_postepowan_kategorie (szablon_id, kategoria_id) values (?, ?)"),
               {lease, leases});
        // The template is created inside the argument list and linked at once, as its id is not
        // needed later. It lies in "Umowy", to which the user has no right, so it must not appear
        // in any list below.
        f.exec(QStringLiteral("insert into szablony_postepowan_kategorie (szablon_id, kategoria_id) values (?, ?)"),
               {addTemplate(f, QStringLiteral("Inne umowy"), type), contracts});
        // Stored before the form is built, so that the form starts with the box unchecked.
        f.ctx.userValues().SetUserVar(f.userId, QStringLiteral("szablony_postepowan_show_all_subelements"),
                                      QStringLiteral("no"));
        TSzablonyPostepowanForm form(f.ctx, nullptr);
        form.SetListing(TSzablonyPostepowanForm::listing(QStringLiteral("Szablony dokumentów")));
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        // The first node changes its text with the check box: "Nieprzypisane" while unchecked,
        // "Wszystkie kategorie" once checked.
        QCOMPARE(form.Tree->SelectionTree->topLevelItem(0)->text(0), QStringLiteral("Nieprzypisane"));
        QCOMPARE(listedNames(&form), QStringList{"Ogólny"});
        // "Umowy" does contain a template, so the empty list shows that the missing right decides,
        // and that the templates of the child category are not added while the box is unchecked.
        form.Tree->selectId(contracts);
        QCOMPARE(listedNames(&form), QStringList{});
        form.Tree->selectId(leases);
        QCOMPARE(listedNames(&form), QStringList{"Lokal"});
        form.Tree->selectId(AllCategoriesNode);
        // The selection stays on the same node and the click only switches the box. The list grows
        // from "Ogólny" to "Lokal" and "Ogólny"; "Inne umowy" stays out even now.
        form.Tree->SumTreeCategories->click();
        QCOMPARE(form.Tree->SelectionTree->topLevelItem(0)->text(0), QStringLiteral("Wszystkie kategorie"));
        QCOMPARE(listedNames(&form), (QStringList{"Lokal", "Ogólny"}));
    }

    // The path: users (deleted ones left out), a position, the initiator
    // (red, "Inicjator postępowania"), moves that stop at the ends, and a
    // deletion that asks only when something is selected.
    void path()
    {
        FrameworkFixture f(kRight);
        const int bob = f.addUser(QStringLiteral("bob"), QStringLiteral("no"));
        const int board = f.insert(QStringLiteral("insert into roles (name, icon, parent_id) values ('Zarząd', 0, 0) "
                                                  "returning id"));
        // Puts bob in the position, which is why the second column later shows "Jan bob" beside
        // "Zarząd".
        f.exec(QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id) values (?, ?)"),
               {board, bob});
        auto form = openWindow(f, addTemplate(f, QStringLiteral("Urlop")));
        QVERIFY(form);
        // The callbacks take the place of the selection dialogs and return ids. The users are to
        // be added in the order given here, bob before the administrator.
        form->PickUsers = [&] { return QList<int>{bob, f.adminId}; };
        form->PickPosition = [&] { return board; };
        form->DodajUzytkownikowBtn->click();
        form->DodajStanowiskoBtn->click();
        form->DodajInicjatoraBtn->click();
        // Three clicks give four rows, because the first one adds two users. Each addition goes to
        // the end of the path.
        QCOMPARE(column(form->UsersView), (QStringList{"Jan bob", "Jan szef", "Zarząd", "Inicjator postępowania"}));
        // Only a position has something in the second column, namely the user who holds it.
        QCOMPARE(column(form->UsersView, 1), (QStringList{"", "", "Jan bob", ""}));
        auto *model = static_cast<QStandardItemModel *>(form->UsersView->model());
        QCOMPARE(model->item(3, 0)->foreground().color(), QColor(Qt::red));
        QVERIFY(model->item(2, 0)->font().bold());
        QCOMPARE(form->UsersView->currentIndex().row(), 3); // the new row is located

        form->PrzesunWDolBtn->click(); // the last stays last
        QCOMPARE(column(form->UsersView).last(), QStringLiteral("Inicjator postępowania"));
        // Row 3 is still current after the refused move, so this swaps the initiator with "Zarząd"
        // above it.
        form->PrzesunWGoreBtn->click();
        QCOMPARE(column(form->UsersView), (QStringList{"Jan bob", "Jan szef", "Inicjator postępowania", "Zarząd"}));
        form->UsersView->setCurrentIndex(model->index(0, 0));
        form->PrzesunWGoreBtn->click(); // the first stays first
        QCOMPARE(column(form->UsersView).first(), QStringLiteral("Jan bob"));

        // clearSelection() leaves the current index where it is. The click that follows thus shows
        // that deletion goes by the selected rows and not by the current one.
        form->UsersView->clearSelection();
        form->UsunEtapyBtn->click();
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{});
        // Selects the whole of row 1, "Jan szef", without touching the current index.
        form->UsersView->selectionModel()->select(model->index(1, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Queued before the click, since the question appears while the click is still being
        // handled.
        f.answerer.answer(DialogService::Yes);
        form->UsunEtapyBtn->click();
        // The list holds the texts of the whole test, so a single entry also confirms that the
        // earlier click without a selection asked nothing.
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Czy na pewno chcesz usunąć wybrane pozycje?"});
        QCOMPARE(column(form->UsersView), (QStringList{"Jan bob", "Inicjator postępowania", "Zarząd"}));
        QCOMPARE(f.errors, QStringList{});
    }

    // Categories picked twice are added once; a pick of only present ones writes nothing.
    void categories()
    {
        FrameworkFixture f(kRight);
        const int contracts = category(f, QStringLiteral("Umowy"));
        const int leases = category(f, QStringLiteral("Najem"), contracts);
        const int templ = addTemplate(f, QStringLiteral("Urlop"));
        auto form = openWindow(f, templ);
        QVERIFY(form);
        // The lambda below captures this list by reference, so assigning to it changes what the
        // next pick returns. The child stands before the parent to show that the view does not
        // follow the order of picking.
        QList<int> picked{leases, contracts};
        form->PickCategories = [&] { return picked; };
        form->CategoryAddButton->click();
        // A category is shown with its full path, so "Najem" appears as "Umowy / Najem", after its
        // parent.
        QCOMPARE(column(form->CategoriesView), (QStringList{"Umowy", "Umowy / Najem"}));
        picked = {leases};
        form->CategoryAddButton->click();
        // Counted in the table and not in the view, so a duplicate link would be found even if the
        // view showed it once.
        QCOMPARE(f.count(QStringLiteral("select count(*) from szablony_postepowan_kategorie where szablon_id = ?"),
                         {templ}),
                 2);
    }

    // Read-only: the stage button shows the details; a type without fields
    // hides "Dane uzupełniające" and sets the copy to 'no'.
    void readOnlyAndFields()
    {
        FrameworkFixture f(kRight);
        const int templ = addTemplate(f, QStringLiteral("Urlop"));
        // Starts from 'yes', so that the unchecked box further down is the window's doing and not
        // the value the row had from the beginning.
        f.exec(QStringLiteral("update szablony_postepowan set kopiuj_pola_dodatkowe = 'yes' where id = ?"), {templ});
        {
            // The inner scope destroys the read-only window before the same template is opened for
            // editing.
            auto form = openWindow(f, templ, false);
            QVERIFY(form);
            QCOMPARE(form->EditStageButton->text(), QStringLiteral("Szczegóły etapu"));
            QVERIFY(!form->DodajInicjatoraBtn->isEnabled());
        }
        auto form = openWindow(f, templ);
        QVERIFY(form);
        QCOMPARE(form->EditStageButton->text(), QStringLiteral("Edytuj etap"));
        // The tab is found through the widget it contains: the parent of AddFields is the page,
        // and indexOf turns that page into a tab number.
        QVERIFY(!form->PC->isTabVisible(form->PC->indexOf(form->AddFields->parentWidget())));
        QVERIFY(!form->DBkopiuj_pola_dodatkowe->isChecked());
        // Without a file list in the program the files page is not offered.
        QVERIFY(!form->PC->isTabVisible(form->PC->indexOf(form->FilesPanel->parentWidget())));
    }

    // A file of the template: "Edytuj pola szablonu" opens a text document
    // on the editor's tab of markers, offering the fields of the type
    // chosen in the template's window (saved or not); "Edytuj plik" opens it
    // in the editor without markers.
    void fileFieldsOfTheChosenType()
    {
        FrameworkFixture f(kRight);
        const int saved = docs::addType(f, QStringLiteral("Umowa"));
        // Each type gets a field of its own. The marker offered later therefore tells which type
        // the editor used: "znak" for the saved one, "adresat" for the chosen one.
        docs::addTypeField(f, saved, QStringLiteral("znak"), QStringLiteral("znak"));
        const int chosen = docs::addType(f, QStringLiteral("Pismo"));
        docs::addTypeField(f, chosen, QStringLiteral("adresat"), QStringLiteral("adresat"));
        for (const char *field : {"znak", "adresat"}) // templates keep the documents' fields too
            f.exec(QStringLiteral("select dbo.add_field('szablony_postepowan', ?, 'T', 50)"), {QString::fromLatin1(field)});
        const int templ = addTemplate(f, QStringLiteral("Urlop"), saved);
        const int file = docs::addStoredFile(f, QStringLiteral("szablony_postepowan_pliki"), templ,
                                             QStringLiteral("pismo.txt"), "treść");
        auto form = openWindow(f, templ);
        QVERIFY(form);
        // The type is changed in the open window and not saved, so the template's row still holds
        // the first type while the file is edited.
        form->DBtyp_dokumentu_id->setCurrentIndex(form->DBtyp_dokumentu_id->findData(chosen));
        // The list is owned by FilesPanel and goes away with it. The file window is declared after
        // the template window, so it is destroyed first, while its list still exists.
        auto *list = new documents::TPlikiSzablonuForm(f.ctx, form->FilesPanel);
        documents::TPlikiSzablonuNowyForm window(f.ctx, list);
        QStringList offered;
        // Returns 1 after recording an editor and 0 for any other object, of which nothing is
        // recorded.
        const auto editor = [&](QObject *opened) {
            auto *edit = qobject_cast<TEdytorMSWordForm *>(opened);
            if (!edit)
                return 0;
            offered << edit->Toolbar->tabText(edit->Toolbar->currentIndex());
            // The markers are recorded only when the editor has a parent form, so an editor opened
            // without one adds just the name of its tab.
            if (edit->ParentForm)
                for (const auto &item : edit->ParentForm->menus().documentExt)
                    offered << item.name;
            return 1;
        };
        docs::runFileWindow(f, window, file, templ, [&](documents::TPlikiNowyForm *) {
            QVERIFY(window.EdytujInternalBtn->isEnabled());
            // One answer is queued before each of the two clicks, as each click opens its own
            // editor. The final reject() closes the file window.
            f.answerer.answerWindow(editor);
            window.EdytujInternalBtn->click();
            f.answerer.answerWindow(editor);
            window.EdytujBtn->click();
            window.reject();
        });
        // The first two entries come from the first editor, its tab and its one marker; "Plik"
        // comes from the second, which adds no marker. "znak" is missing because the unsaved
        // choice of type wins over the stored one.
        QCOMPARE(offered, (QStringList{QStringLiteral("Wstawianie"), QStringLiteral("document@@adresat"),
                                       QStringLiteral("Plik")}));
    }

    // "Wczytaj z szablonu" in a proceeding being prepared: the name, the
    // type and categories, the files and the path (the initiator becomes the
    // user) come from the template; a template only for documents does nothing.
    void loadIntoProceeding_data()
    {
        QTest::addColumn<bool>("forProceedings");
        QTest::newRow("proceeding template") << true;
        QTest::newRow("document template only") << false;
    }
    void loadIntoProceeding()
    {
        QFETCH(bool, forProceedings);
        FrameworkFixture f(docs::kModule);
        f.grant(f.userId, QStringLiteral("moduly_postepowania"));
        f.grant(f.userId, QStringLiteral("postepowanie_wczytywanie_szablonu"));
        f.signIn(f.userId); // the rights as granted now
        const int type = docs::addType(f, QStringLiteral("Umowa"));
        // The document has no name, so a name found in the window later must come from the
        // template.
        const int document = docs::addDocument(f, QString(), type, QStringLiteral("new"));
        // The document starts in "Pisma" and the template lies in "Umowy", so the final check can
        // tell replacing the categories from adding to them.
        docs::link(f, document, docs::addCategory(f, QStringLiteral("Pisma")));
        const int templ = addTemplate(f, QStringLiteral("Najem lokalu"), type);
        // Only szablon_postepowania differs between the two data rows. The name, type, categories,
        // file and path are the same, so the different outcomes rest on that flag.
        f.exec(QStringLiteral("update szablony_postepowan set uzyj_klasyfikacji = 'yes', szablon_postepowania = ?, "
                              "szablon_dokumentu = 'yes', postepowanie_opis = 'Do akceptacji' where id = ?"),
               {forProceedings ? "yes" : "no", templ});
        f.exec(QStringLiteral("insert into szablony_postepowan_kategorie (szablon_id, kategoria_id) values (?, ?)"),
               {templ, docs::addCategory(f, QStringLiteral("Umowy"))});
        f.exec(QStringLiteral("insert into szablony_postepowan_pliki (szablon_id, nazwa, nazwa_pliku, plik) values (?, "
                              "'wzór', 'wzor.txt', '\\x01')"),
               {templ});
        f.exec(QStringLiteral("insert into szablony_postepowan_osoby (szablon_id, uczestnik_postepowania_id) values "
                              "(?, ?), (?, -1)"),
               {templ, f.adminId, templ});
        documents::DocumentHooks hooks;
        hooks.pages.append(ProceedingPage::factory());
        // This page is built without a picker; the test sets one once the window is open, where it
        // can check the condition it receives.
        hooks.pages.append([](documents::TDokumentyNowyForm &w) -> std::unique_ptr<documents::DocumentPage> {
            return std::make_unique<TemplateLoadPage>(w);
        });
        QString name;
        QString caption;
        QStringList path;
        docs::runWindow(
            f, document,
            [&](documents::TDokumentyNowyForm *form) {
                TemplateLoadPage *load = nullptr;
                ProceedingPage *page = nullptr;
                // The pages are held by their base type, so dynamic_cast finds the two needed
                // here, whatever their position. The first match of each is kept.
                for (const auto &p : form->pages()) {
                    load = load ? load : dynamic_cast<TemplateLoadPage *>(p.get());
                    page = page ? page : dynamic_cast<ProceedingPage *>(p.get());
                }
                QVERIFY(load && page);
                QVERIFY(load->WczytajZSzablonuBtn->isVisible());
                // Answers with the template only if the page asks with exactly this condition, and
                // otherwise with 0, as if cancelled. A changed condition therefore shows up as a
                // template that was not loaded.
                load->PickTemplate = [&](const QString &condition) {
                    return condition == QLatin1String("K.szablon_postepowania = 'yes'") ? templ : 0;
                };
                load->WczytajZSzablonuBtn->click();
                // The values are copied out before OK is clicked and compared after the window has
                // ended, where its widgets are no longer used.
                name = form->findChild<QLineEdit *>(QStringLiteral("DBnazwa"))->text();
                caption = form->windowTitle();
                path = column(page->UsersView);
                form->OkButton->click();
            },
            {}, hooks);
        QCOMPARE(f.errors, QStringList{});
        // A template kept from proceedings leaves the name empty, and OK asks for it.
        QCOMPARE(registers::boxTexts(f.answerer).join(QLatin1Char('|')),
                 forProceedings ? QString() : QStringLiteral("Wypełnij pole \"Nazwa\"."));
        QCOMPARE(name, forProceedings ? QStringLiteral("Najem lokalu") : QString());
        if (forProceedings)
            QCOMPARE(caption, QStringLiteral("Postępowanie - Najem lokalu"));
        // The administrator's stage stays "Jan szef", and the stage stored as -1 becomes "Jan
        // anna", the signed-in user.
        QCOMPARE(path, forProceedings ? QStringList({"Jan szef", "Jan anna"}) : QStringList());
        QCOMPARE(f.count(QStringLiteral("select count(*) from pliki where dokument_id = ?"), {document}),
                 forProceedings ? 1 : 0);
        // string_agg joins the names of all categories of the document, so "Umowy" alone proves
        // that "Pisma" was removed and not just supplemented.
        QCOMPARE(f.value(QStringLiteral("select string_agg(K.nazwa, ',') from dokumenty_kategorie D join "
                                        "kategorie_dokumentow K on K.id = D.kategoria_id where D.dokument_id = ?"),
                         {document})
                     .toString(),
                 forProceedings ? QStringLiteral("Umowy") : QStringLiteral("Pisma"));
        // The document also keeps the id of the template it was loaded from.
        if (forProceedings)
            QCOMPARE(f.count(QStringLiteral("select szablon_dokumentu_id from dokumenty where id = ?"), {document}),
                     templ);
    }

    // A new file of the document made from a file template linked to a
    // proceeding template applies that template to the document, through
    // the document's file list.
    void fileTemplateLinkApplies()
    {
        FrameworkFixture f(docs::kModule);
        f.grant(f.userId, QStringLiteral("moduly_postepowania"));
        f.signIn(f.userId);
        const int type = docs::addType(f, QStringLiteral("Umowa"));
        const int document = docs::addDocument(f, QString(), type, QStringLiteral("new"));
        const int templ = addProceedingTemplate(f, type);
        // If the picker were opened it would answer 0, and `asked` would become 1. The later check
        // for 0 shows that the template was applied by its id alone.
        int pick = 0;
        int asked = 0;
        documents::DocumentHooks hooks = templateHooks(pick, asked);
        // Needed for the file list searched for below, as templateHooks adds only the proceeding
        // page and the template page.
        documents::installFilesPage(hooks);
        QString name;
        docs::runWindow(
            f, document,
            [&](documents::TDokumentyNowyForm *form) {
                auto *files = form->findChild<documents::TPlikiDokumentuForm *>();
                // ApplyProceedingTemplate is a callable that something must have set, so it is
                // checked before the call; calling an empty std::function would throw.
                QVERIFY(files && files->ApplyProceedingTemplate);
                files->ApplyProceedingTemplate(templ);
                name = editorText(form, QStringLiteral("nazwa"));
                // The window is cancelled because only the effect on its editors is tested; the
                // name was read just before.
                form->CancelButton->click();
            },
            {}, hooks);
        QCOMPARE(f.errors, QStringList{});
        QCOMPARE(asked, 0);
        QCOMPARE(name, QStringLiteral("Najem lokalu"));
    }

    // A new proceeding of a user who must start from a template opens the
    // picker at once; without a template the window goes with its new row.
    void mandatoryTemplate_data()
    {
        QTest::addColumn<bool>("mayDoWithout");
        QTest::addColumn<bool>("mayLoad");
        QTest::addColumn<bool>("picks");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<QString>("boxes");
        QTest::newRow("template picked") << false << true << true << 1 << true << QString();
        QTest::newRow("picker cancelled") << false << true << false << 1 << false << QString();
        // A template exists here too, but the missing right ends the opening before the picker is
        // asked, which leaves `asked` at 0 and one message.
        QTest::newRow("no right to load") << false << false << true << 0 << false
                                          << QStringLiteral("Nie masz uprawnień do tego modułu.");
        QTest::newRow("may do without") << true << true << true << 0 << true << QString();
    }
    void mandatoryTemplate()
    {
        QFETCH(bool, mayDoWithout);
        QFETCH(bool, mayLoad);
        QFETCH(bool, picks);
        FrameworkFixture f(docs::kModule);
        f.grant(f.userId, QStringLiteral("moduly_postepowania"));
        if (mayLoad)
            f.grant(f.userId, QStringLiteral("postepowanie_wczytywanie_szablonu"));
        if (mayDoWithout)
            f.grant(f.userId, QStringLiteral("postepowanie_nie_wymagaj_szablonu"));
        f.signIn(f.userId);
        const int type = docs::addType(f, QStringLiteral("Umowa"));
        // The template is created only in rows where the picker is meant to answer with it. In
        // "may do without" it exists but must not be loaded.
        int pick = picks ? addProceedingTemplate(f, type) : 0;
        int asked = 0;
        // Taken before the window opens. A new document gets its row while the window is open, so
        // an equal count at the end shows that the row was removed again.
        const int before = f.count(QStringLiteral("select count(*) from dokumenty"));
        documents::DocumentOpening opening;
        opening.asProceeding = true;
        opening.typeId = type;
        bool stayed = false;
        QString description;
        const int result = docs::runWindow(
            f, 0,
            [&](documents::TDokumentyNowyForm *form) {
                QCoreApplication::processEvents(); // a refused window closes right after its activation
                // Visibility decides whether the window refused to stay. Cancel is then clicked
                // only in a window that is still open.
                stayed = form->isVisible();
                description = editorText(form, QStringLiteral("postepowanie_opis"));
                if (stayed)
                    form->CancelButton->click();
            },
            opening, templateHooks(pick, asked));
        // Rejected in every case: the window either closed by itself or was cancelled by the test.
        QCOMPARE(result, int(QDialog::Rejected));
        QTEST(asked, "asked");
        QTEST(stayed, "stays");
        QTEST(registers::boxTexts(f.answerer).join(QLatin1Char('|')), "boxes");
        // Only "template picked" both stays open and needs a template, so only that row expects
        // the template's description. In "may do without" the window stays but the text is empty.
        QCOMPARE(description, stayed && !mayDoWithout ? QStringLiteral("Do akceptacji") : QString());
        QCOMPARE(f.count(QStringLiteral("select count(*) from dokumenty")), before);
        QCOMPARE(f.errors, QStringList{});
    }

    // A stored document whose row asks for its template (created by the
    // scan import) gets it at opening: mode 1 all but the name, description,
    // classification and files, and at once the mark that its path is in;
    // mode 2 the same without the path. OK then clears the request.
    void pendingTemplate_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withTemplate");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("pathRows");
        QTest::addColumn<int>("modeWhileOpen");
        QTest::addColumn<int>("modeAfterOk");
        // A null status makes the stored row a plain document and not a proceeding.
        const QVariant none{QMetaType(QMetaType::QString)};
        const QString loaded = QStringLiteral("Do akceptacji");
        // The mode goes from 1 to 2 at opening, when the two stages are written, and to 0 at OK.
        QTest::newRow("proceeding, not loaded") << QVariant("new") << 1 << true << loaded << 2 << 2 << 0;
        // Zero stages are expected because the test document starts without any: mode 2 says the
        // path is already in, so the opening adds none.
        QTest::newRow("proceeding, path loaded") << QVariant("new") << 2 << true << loaded << 0 << 2 << 0;
        // The request is worked off as for a proceeding, from 1 through 2 to 0, but neither
        // description nor stages reach a plain document.
        QTest::newRow("plain document") << none << 1 << true << QString() << 0 << 2 << 0;
        QTest::newRow("nothing pending") << QVariant("new") << 0 << true << QString() << 0 << 0 << 0;
        // With nothing to load, or with a proceeding already running, the request is left alone:
        // the mode is still 1 while the window is open and after OK.
        QTest::newRow("without a template") << QVariant("new") << 1 << false << QString() << 0 << 1 << 1;
        QTest::newRow("running proceeding") << QVariant("run") << 1 << true << QString() << 0 << 1 << 1;
    }
    void pendingTemplate()
    {
        QFETCH(QVariant, status);
        QFETCH(int, mode);
        QFETCH(bool, withTemplate);
        FrameworkFixture f(docs::kModule);
        const int document = scannedDocument(f, status, mode, withTemplate);
        docs::link(f, document, docs::addCategory(f, QStringLiteral("Pisma")));
        int pick = 0;
        int asked = 0;
        QString description;
        QString name;
        // No data row expects -1, so the comparison fails if the callback never ran.
        int modeWhileOpen = -1;
        docs::runWindow(
            f, document,
            [&](documents::TDokumentyNowyForm *form) {
                description = editorText(form, QStringLiteral("postepowanie_opis"));
                name = editorText(form, QStringLiteral("nazwa"));
                // Read from the database while the window is still open, which shows that the mark
                // is written at opening and does not wait for OK.
                modeWhileOpen = f.count(QStringLiteral("select template_load_mode from dokumenty where id = ?"),
                                        {document});
                form->OkButton->click();
            },
            {}, templateHooks(pick, asked));
        QCOMPARE(f.errors, QStringList{});
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{});
        QTEST(description, "description");
        QCOMPARE(name, QStringLiteral("Skan umowy")); // a pending load keeps the document's own
        QTEST(templatePathRows(f, document), "pathRows");
        QTEST(modeWhileOpen, "modeWhileOpen");
        QTEST(f.count(QStringLiteral("select template_load_mode from dokumenty where id = ?"), {document}),
              "modeAfterOk");
        QCOMPARE(f.count(QStringLiteral("select count(*) from pliki where dokument_id = ?"), {document}), 0);
    }

    // A scanned proceeding whose window is cancelled after its template was
    // loaded reloads the descriptions at the next opening, not the path.
    void pendingTemplateCancelled()
    {
        FrameworkFixture f(docs::kModule);
        const int document = scannedDocument(f, QStringLiteral("new"), 1);
        int pick = 0;
        int asked = 0;
        QStringList descriptions;
        // Each pass opens a new window on the same document and builds new hooks for it. The mode
        // is 1 at the first opening and 2 at the second.
        for (int opening = 0; opening < 2; ++opening)
            docs::runWindow(
                f, document,
                [&](documents::TDokumentyNowyForm *form) {
                    descriptions << editorText(form, QStringLiteral("postepowanie_opis"));
                    form->CancelButton->click();
                },
                {}, templateHooks(pick, asked));
        QCOMPARE(f.errors, QStringList{});
        QCOMPARE(descriptions, (QStringList{"Do akceptacji", "Do akceptacji"}));
        // Two stages and not four: the path written at the first opening survived the cancel and
        // was not added again.
        QCOMPARE(templatePathRows(f, document), 2);
        // Cancelling leaves the mode at 2, so the request stays pending until a window is
        // confirmed with OK.
        QCOMPARE(f.count(QStringLiteral("select template_load_mode from dokumenty where id = ?"), {document}), 2);
    }
};

// Provides main() and runs the slots. The class with Q_OBJECT is defined in a source file, so the
// generated .moc file has to be included after it.
QTEST_MAIN(TestTemplateWindows)
#include "tst_templatewindows.moc"
