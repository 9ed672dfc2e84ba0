// The file templates: the register's category tree, the template window's
// categories, its editing commands and its link to a proceeding template,
// and the proceeding template's file list taking the files of the template
// selected in the register it was opened from.
#include "documents/windows/categorylinksview.h"
#include "documents/windows/categoryselectiontree.h"
#include "documents/windows/edytor.h"
#include "documents/windows/plikiszablonuform.h"
#include "documents/windows/szablonydokumentowform.h"
#include "documents/windows/szablonydokumentownowyform.h"
#include "framework/widgets/formbuilder.h"
#include "framework/windows/formclassform.h"
#include "tests/documents/windows/filefixture.h"
#include "tests/support/registercontract.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace arvena;
using namespace arvena::documents;
using namespace arvena::test::documents;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;
namespace registers = arvena::test::registers;

namespace {

// Each fixture below is built with this right, and the register spec names it as its module, so
// the two have to stay the same string.
const QString kRight = QStringLiteral("ustawienia_szablony_dokumentow");
// Serves both as the register's table and as the table that addStoredFile and storedContent work
// on.
const QString kTemplates = QStringLiteral("szablony_dokumentow");

// Parent 0 makes a top-level category, any other value the id of an existing one. All rows get
// ordering 1, so that column does not tell siblings apart.
int addCategory(FrameworkFixture &f, const QString &name, int parent)
{
    return f.insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) "
                                   "values (?, ?, 1, 0) returning id"),
                    {name, parent});
}

// The type is a QVariant so that QVariant() can store a null, which gives a template without a
// type. An empty category list gives a template that belongs to no category. The row holds a file
// name but no content; tests that open the template's window use addStoredFile instead.
int addTemplate(FrameworkFixture &f, const QString &name, const QVariant &type, const QList<int> &categories = {})
{
    const int id = f.insert(QStringLiteral("insert into szablony_dokumentow (nazwa, nazwa_pliku, typ_dokumentu_id, "
                                           "sys_user) values (?, 'wzor.txt', ?, 0) returning id"),
                            {name, type});
    // One link row per category: {a2, b} makes two rows for a single template.
    for (const int category : categories)
        f.exec(QStringLiteral("insert into szablony_dokumentow_kategorie (szablon_id, kategoria_id) values (?, ?)"),
               {id, category});
    return id;
}

// The spec describes how to open the register, and openRegister calls create when it needs the
// form. Since create builds a TSzablonyDokumentowForm, callers may static_cast the returned form
// to that class.
registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = kTemplates;
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TSzablonyDokumentowForm>(ctx, nullptr); };
    return spec;
}

// The names the register lists, in its order.
QStringList listed(fw::TFormListingForm *form)
{
    QStringList names;
    for (int row = 0; row < form->GetRecordsCount(); ++row) {
        // ViewGetField reads the current row, so the row has to be made current before the name is
        // taken. The walk therefore changes the selection and leaves it on the last row.
        form->DBView->setCurrentIndex(form->DBView->model()->index(row, 0));
        names << form->ViewGetField(QStringLiteral("nazwa")).toString();
    }
    return names;
}

// The tree as shown: a node's name, "~" when it is only the way to usable
// ones, its children in brackets.
QString shown(const QTreeWidgetItem *item)
{
    // The only sign looked at is a foreground set on the item: a usable node has none, a node that
    // merely leads to others has one.
    QString out = item->text(0) + (item->data(0, Qt::ForegroundRole).isValid() ? QStringLiteral("~") : QString());
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << shown(item->child(i));
    // A leaf is returned without brackets. A root "Wszystkie kategorie" over a marked A that holds
    // A2 gives "Wszystkie kategorie[A~[A2]]".
    return children.isEmpty() ? out : out + QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Runs the window with act working inside it and returns the dialog's result; id 0 opens a new
// template. The base-class pointer handed back by runFileWindow is ignored and the form passed
// under its own type. A QCOMPARE or QVERIFY that fails inside act returns from act alone, not from
// the test function, and so skips the reject() at act's end.
int runTemplateWindow(FrameworkFixture &f, TSzablonyDokumentowNowyForm &form, int id,
                      const std::function<void(TSzablonyDokumentowNowyForm *)> &act)
{
    return runFileWindow(f, form, id, 0, [&](TPlikiNowyForm *) { act(&form); });
}

// Reads the link table itself, not the grid, so it shows what was really stored. The names come
// sorted, so expected lists have to be written in alphabetical order.
QStringList linkedCategories(FrameworkFixture &f, int templateId)
{
    QStringList names;
    SQLColumnToStrings({QStringLiteral("select K.nazwa from szablony_dokumentow_kategorie L join kategorie_dokumentow "
                                       "K on K.id = L.kategoria_id where L.szablon_id = ? order by K.nazwa"),
                        {templateId}},
                       names, f.db());
    return names;
}

// A register of proceeding templates as the file list of one sees it from
// the template's window.
class ProceedingTemplates : public fw::TFormListingForm {
public:
    ProceedingTemplates(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormListingForm(ctx, owner)
    {
        LocalQuery.setLine(0, QStringLiteral("select K.id, K.nazwa"));
        declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                       {"nazwa", "Nazwa", fw::FieldTag::Searched, FieldKind::Text, 100, "K.nazwa", true}});
        declareColumns({{"nazwa", 0, true, 200}});
        setDefaultOrder({QStringLiteral("nazwa")});
    }
};

// A proceeding template's window, its name alone.
class ProceedingTemplateWindow : public fw::TFormClassForm {
    Q_OBJECT
public:
    // Opened for the linked template in linkedProceedingTemplateOpened. The name is public so that
    // the test can type into it before pressing OK.
    ProceedingTemplateWindow(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormClassForm(ctx, owner)
    {
        DBnazwa = fields(firstPage()).text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa"),
                                           fw::Required | fw::RecordTitle);
    }
    QLineEdit *DBnazwa;
};

// Only the name is set; the returned id is what document templates and file rows refer to.
int addProceedingTemplate(FrameworkFixture &f, const QString &name)
{
    return f.insert(QStringLiteral("insert into szablony_postepowan (nazwa, sys_user) values (?, 0) returning id"),
                    {name});
}

} // namespace

// Each test builds its own FrameworkFixture and its own rows. A slot ending in _data fills the
// table of rows for the slot of the same name, which Qt Test then runs once per row.
class TestFileTemplates : public QObject {
    Q_OBJECT

private slots:
    // Categories A (A1, A2) and B. A plain user allowed only A2 sees A as
    // the way to A2 and neither A1 nor B; the administrator sees them all,
    // and the templates without a type too.
    void categoryTree_data()
    {
        // The node is given as "root", "A" or "A2", since ids are not known until the test has
        // made its categories. The tree is written in the notation of shown().
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("subcategories");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QStringList>("names");
        // Both strings are for the subcategories tick being on. With it off the root reads
        // "Nieprzypisane" and the nodes below stay as they were.
        const QString user = QStringLiteral("Wszystkie kategorie[A~[A2]]");
        const QString admin = QStringLiteral("Wszystkie kategorie[A[A1,A2],B]");
        // "Bez typu" is missing for the plain user, though it has no category just like "Bez
        // kategorii". "Szablon A2" is listed although it is also linked to B, which this user may
        // not use: one allowed category is enough.
        QTest::newRow("user: all categories") << false << "root" << true << user
                                              << QStringList{"Bez kategorii", "Szablon A2"};
        // With the tick off the root no longer stands for the whole tree, only for templates
        // linked to no category.
        QTest::newRow("user: unassigned") << false << "root" << false << QStringLiteral("Nieprzypisane[A~[A2]]")
                                          << QStringList{"Bez kategorii"};
        // A itself is not allowed, so "Szablon A" stays out, and so does "Szablon A1"; only what
        // lies in the allowed A2 is gathered.
        QTest::newRow("user: the way node with subcategories") << false << "A" << true
                                                               << user << QStringList{"Szablon A2"};
        // Without subcategories nothing is left to list, as A is here only to lead to A2.
        QTest::newRow("user: the way node alone") << false << "A" << false
                                                  << QStringLiteral("Nieprzypisane[A~[A2]]") << QStringList{};
        QTest::newRow("user: a usable node") << false << "A2" << false << QStringLiteral("Nieprzypisane[A~[A2]]")
                                             << QStringList{"Szablon A2"};
        QTest::newRow("admin: all categories")
            << true << "root" << true << admin
            << QStringList{"Bez kategorii", "Bez typu", "Szablon A", "Szablon A1", "Szablon A2", "Szablon B"};
        QTest::newRow("admin: unassigned") << true << "root" << false
                                           << QStringLiteral("Nieprzypisane[A[A1,A2],B]")
                                           << QStringList{"Bez kategorii", "Bez typu"};
        // "Szablon B" stays out, while "Szablon A2" comes in through its link to A2 although it
        // has one to B as well.
        QTest::newRow("admin: A with subcategories")
            << true << "A" << true << admin << QStringList{"Szablon A", "Szablon A1", "Szablon A2"};
        QTest::newRow("admin: A alone") << true << "A" << false << QStringLiteral("Nieprzypisane[A[A1,A2],B]")
                                        << QStringList{"Szablon A"};
    }
    void categoryTree()
    {
        QFETCH(bool, admin);
        QFETCH(QString, node);
        QFETCH(bool, subcategories);
        QFETCH(QString, tree);
        QFETCH(QStringList, names);
        FrameworkFixture f(kRight);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int a = addCategory(f, QStringLiteral("A"), 0);
        const int a1 = addCategory(f, QStringLiteral("A1"), a);
        const int a2 = addCategory(f, QStringLiteral("A2"), a);
        const int b = addCategory(f, QStringLiteral("B"), 0);
        // The only permission row is for the plain user and A2. None is added for the
        // administrator, whose rows still expect the whole tree.
        f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) "
                              "values (?, ?)"),
               {f.userId, a2});
        addTemplate(f, QStringLiteral("Szablon A"), type, {a});
        addTemplate(f, QStringLiteral("Szablon A1"), type, {a1});
        addTemplate(f, QStringLiteral("Szablon A2"), type, {a2, b}); // listed once all the same
        addTemplate(f, QStringLiteral("Szablon B"), type, {b});
        addTemplate(f, QStringLiteral("Bez kategorii"), type);
        addTemplate(f, QStringLiteral("Bez typu"), QVariant());
        // The sign-in comes before the register is opened, so that its tree and its list are made
        // for the administrator.
        if (admin)
            f.signIn(f.adminId);

        auto form = registers::openRegister(registerSpec(), f);
        QVERIFY(form);
        auto *w = static_cast<TSzablonyDokumentowForm *>(form.get());
        // A click flips the tick, so it is made only when the current state differs from the
        // wanted one; an unconditional click would turn a wanted "on" into "off".
        if (w->Tree->subcategories() != subcategories)
            w->Tree->SumTreeCategories->click();
        // Any name other than "A" and "A2" falls through to -1, the root. A new data row for A1 or
        // B would need its own branch here, or it would silently test the root.
        w->Tree->selectId(node == QLatin1String("A") ? a : node == QLatin1String("A2") ? a2 : -1);
        QCOMPARE(shown(w->Tree->SelectionTree->topLevelItem(0)), tree);
        QCOMPARE(listed(form.get()), names);
        QCOMPARE(f.errors, QStringList());
    }

    // The tick and the tree's width are the user's own from one opening to the next.
    void treeSettingsKeptForTheUser()
    {
        FrameworkFixture f(kRight);
        {
            // The inner block destroys the first register before the second is opened, so the tick
            // can reach the second one only through the stored setting.
            auto form = registers::openRegister(registerSpec(), f);
            QVERIFY(form);
            auto *w = static_cast<TSzablonyDokumentowForm *>(form.get());
            // With no setting stored yet the tick starts on, so the single click below turns it
            // off.
            QVERIFY(w->Tree->subcategories());
            w->Tree->SumTreeCategories->click();
        }
        // Read after the first register is gone, so the check holds whether the setting is written
        // at the click or on closing. The off state is stored as "no" under the signed-in user's
        // id.
        QCOMPARE(f.value(QStringLiteral("select wartosc from uzytkownicy_ustawienia where uzytkownik_id = ? and parametr = "
                                        "'szablony_dokumentow_show_all_subelements'"),
                         {f.userId})
                     .toString(),
                 QStringLiteral("no"));
        auto form = registers::openRegister(registerSpec(), f);
        QVERIFY(form);
        QVERIFY(!static_cast<TSzablonyDokumentowForm *>(form.get())->Tree->subcategories());
    }

    // "Dodaj" links the chosen live categories the template does not have
    // yet; the grid lists them by name with their path.
    void categoriesAdded()
    {
        FrameworkFixture f(kRight);
        const int a = addCategory(f, QStringLiteral("Umowy"), 0);
        const int a1 = addCategory(f, QStringLiteral("Najem"), a);
        const int old = addCategory(f, QStringLiteral("Stare"), 0);
        // The category is marked as deleted but its row stays, so its id can still be returned by
        // the picker below.
        f.exec(QStringLiteral("update kategorie_dokumentow set sys_deleted = 'yes' where id = ?"), {old});
        const int b = addCategory(f, QStringLiteral("Faktury"), 0);
        const int id = addStoredFile(f, kTemplates, 0, QStringLiteral("wzor.txt"), "treść");
        TSzablonyDokumentowNowyForm form(f.ctx, nullptr);
        const int result = runTemplateWindow(f, form, id, [&](TSzablonyDokumentowNowyForm *w) {
            // Replaces the choice of categories that the click on the add button asks for, so it
            // must be set before the click. The lambda refers to locals of the test; they outlive
            // the form because it is declared after them.
            w->Categories->PickCategories = [&] { return QList<int>{a1, old}; };
            w->Categories->CategoryAddButton->click();
            // Of the four ids picked in the two clicks two become links: the first click adds
            // Najem and skips the deleted Stare, the second adds Faktury and skips Najem, which is
            // linked already.
            w->Categories->PickCategories = [&] { return QList<int>{b, a1}; };
            w->Categories->CategoryAddButton->click();
            QCOMPARE(w->Categories->CategoriesView->topLevelItemCount(), 2);
            QCOMPARE(w->Categories->CategoriesView->topLevelItem(0)->text(0), QStringLiteral("Faktury"));
            // The row has to show both the category and its parent; how the path joins them is
            // left open.
            QVERIFY(w->Categories->CategoriesView->topLevelItem(1)->text(0).contains(QStringLiteral("Najem")));
            QVERIFY(w->Categories->CategoriesView->topLevelItem(1)->text(0).contains(QStringLiteral("Umowy")));
            // After the second click the current row is the category just linked.
            QCOMPARE(w->Categories->CategoriesView->currentItem()->text(0), QStringLiteral("Faktury"));
            w->reject();
        });
        // The window was cancelled and both links are still there: for a template that already
        // exists they are written at the click and do not wait for OK.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(linkedCategories(f, id), (QStringList{"Faktury", "Najem"}));
        QCOMPARE(f.errors, QStringList());
    }

    // "Usuń" removes the chosen links after the user's yes; a read-only
    // window offers neither button.
    void categoryDelete_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("remaining");
        QTest::newRow("answered yes") << true << int(DialogService::Yes) << QStringList{"Umowy"};
        QTest::newRow("answered no") << true << int(DialogService::No) << QStringList{"Faktury", "Umowy"};
        // The yes is prepared here too, but no question should ever come up to use it.
        QTest::newRow("read-only window") << false << int(DialogService::Yes) << QStringList{"Faktury", "Umowy"};
    }
    void categoryDelete()
    {
        QFETCH(bool, editable);
        QFETCH(int, answer);
        QFETCH(QStringList, remaining);
        FrameworkFixture f(kRight);
        const int a = addCategory(f, QStringLiteral("Umowy"), 0);
        const int b = addCategory(f, QStringLiteral("Faktury"), 0);
        const int id = addStoredFile(f, kTemplates, 0, QStringLiteral("wzor.txt"), "treść");
        f.exec(QStringLiteral("insert into szablony_dokumentow_kategorie (szablon_id, kategoria_id) values (?, ?), "
                              "(?, ?)"),
               {id, a, id, b});
        TSzablonyDokumentowNowyForm form(f.ctx, nullptr);
        // Set before the window runs, so that it opens read-only and not merely turns so later.
        if (!editable)
            form.SetFormEditable(false);
        // The answer is prepared in advance because the question comes up inside click(), which
        // does not return until it is answered.
        f.answerer.answer(DialogService::Button(answer));
        runTemplateWindow(f, form, id, [&](TSzablonyDokumentowNowyForm *w) {
            QCOMPARE(w->Categories->CategoryDeleteButton->isEnabled(), editable);
            QCOMPARE(w->Categories->CategoryAddButton->isEnabled(), editable);
            // Links are listed by name and the first is current on opening, so Faktury is the one
            // the button removes and Umowy the one that remains.
            QCOMPARE(w->Categories->CategoriesView->currentItem()->text(0), QStringLiteral("Faktury"));
            // click() on a disabled button does nothing, so in the read-only row no question is
            // asked and both links stay.
            w->Categories->CategoryDeleteButton->click();
            w->reject();
        });
        QCOMPARE(linkedCategories(f, id), remaining);
        // One question per deletion whatever the answer, and none in the read-only window.
        QCOMPARE(f.answerer.boxes().size(), editable ? 1 : 0);
    }

    // "Usuń" is offered only while a link is chosen: with none it would do nothing.
    void deleteNeedsAChosenLink()
    {
        FrameworkFixture f(kRight);
        const int a = addCategory(f, QStringLiteral("Umowy"), 0);
        const int id = addStoredFile(f, kTemplates, 0, QStringLiteral("wzor.txt"), "treść");
        TSzablonyDokumentowNowyForm form(f.ctx, nullptr);
        runTemplateWindow(f, form, id, [&](TSzablonyDokumentowNowyForm *w) {
            // The template has no links yet, so there is nothing to choose.
            QVERIFY(!w->Categories->CategoryDeleteButton->isEnabled());
            w->Categories->PickCategories = [&] { return QList<int>{a}; };
            w->Categories->CategoryAddButton->click();
            // Adding a link also selects it, which is what enables the button; nothing is clicked
            // in the grid.
            QVERIFY(w->Categories->CategoryDeleteButton->isEnabled());
            // clearSelection() leaves the current item as it is, so the button has to follow the
            // selection and not the current row.
            w->Categories->CategoriesView->clearSelection();
            QVERIFY(!w->Categories->CategoryDeleteButton->isEnabled());
            w->reject();
        });
        QCOMPARE(f.errors, QStringList());
    }

    // The links of a new template that is cancelled go with its row.
    void cancelledNewTemplateLeavesNoLinks()
    {
        FrameworkFixture f(kRight);
        const int a = addCategory(f, QStringLiteral("Umowy"), 0);
        TSzablonyDokumentowNowyForm form(f.ctx, nullptr);
        // Id 0 opens a new template. A link can be added before OK, as the grid's single row
        // shows.
        const int result = runTemplateWindow(f, form, 0, [&](TSzablonyDokumentowNowyForm *w) {
            w->Categories->PickCategories = [&] { return QList<int>{a}; };
            w->Categories->CategoryAddButton->click();
            QCOMPARE(w->Categories->CategoriesView->topLevelItemCount(), 1);
            w->reject();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        // Both tables are counted whole, which works because this test adds no other template. The
        // second count shows that the template's own row went as well as its links.
        QCOMPARE(f.count(QStringLiteral("select count(*) from szablony_dokumentow_kategorie")), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from szablony_dokumentow")), 0);
    }

    // "Edytuj pola szablonu" and the fill tick are offered for text documents only.
    void textDocumentCommands_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("offered");
        QTest::newRow("docx") << "pismo.docx" << true;
        QTest::newRow("txt") << "notatka.txt" << true;
        // The name is in capitals so that the extension is met in the other case too.
        QTest::newRow("XLSX") << "ARKUSZ.XLSX" << false;
        QTest::newRow("pdf") << "skan.pdf" << false;
    }
    void textDocumentCommands()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, offered);
        FrameworkFixture f(kRight);
        const int id = addStoredFile(f, kTemplates, 0, fileName, "treść");
        // The flag is stored as "yes" for every row of the table. A tick that shows as off for the
        // spreadsheet and the pdf therefore comes from the kind of file and not from the stored
        // value.
        f.exec(QStringLiteral("update szablony_dokumentow set wypelnij_dokument = 'yes' where id = ?"), {id});
        TSzablonyDokumentowNowyForm form(f.ctx, nullptr);
        runTemplateWindow(f, form, id, [&](TSzablonyDokumentowNowyForm *w) {
            QCOMPARE(w->EdytujInternalBtn->isEnabled(), offered);
            QCOMPARE(w->DBwypelnij_dokument->isEnabled(), offered);
            QCOMPARE(w->DBwypelnij_dokument->isChecked(), offered);
            w->reject();
        });
    }

    // Both commands edit the template in the client's editor: "Edytuj pola
    // szablonu" on the tab of markers with the markers on offer, "Edytuj
    // plik" (no office suite here) without them. What the editor saved is
    // stored at OK; a store that fails keeps the stored bytes.
    void editCommandsStoreBack_data()
    {
        QTest::addColumn<bool>("fields");
        QTest::addColumn<bool>("storeFails");
        QTest::newRow("fields, stored") << true << false;
        QTest::newRow("file, stored") << false << false;
        QTest::newRow("fields, store fails") << true << true;
    }
    void editCommandsStoreBack()
    {
        QFETCH(bool, fields);
        QFETCH(bool, storeFails);
        FrameworkFixture f(kRight);
        const int id = addStoredFile(f, kTemplates, 0, QStringLiteral("pismo.txt"), "stara treść");
        TSzablonyDokumentowNowyForm form(f.ctx, nullptr);
        // Declared outside the callback because it is compared with the stored content after the
        // window has closed.
        QByteArray edited;
        const int result = runTemplateWindow(f, form, id, [&](TSzablonyDokumentowNowyForm *w) {
            // Has to be set before the button is clicked, since the editor opens and closes within
            // that click.
            f.answerer.answerWindow([&](QObject *window) {
                auto *editor = qobject_cast<TEdytorMSWordForm *>(window);
                // A set ParentForm tells the fields mode from the plain file mode. Returning 0
                // leaves the document unedited, so a wrong window, mode or title shows up below as
                // a missing "nowa treść".
                if (!editor || (editor->ParentForm != nullptr) != fields
                    || editor->windowTitle() != QStringLiteral("pismo.txt"))
                    return 0;
                if (fields && editor->Toolbar->tabText(editor->Toolbar->currentIndex()) != QStringLiteral("Wstawianie"))
                    return 0;
                editor->RichEditControl->setPlainText(QStringLiteral("nowa treść {data}"));
                editor->SaveDocument();
                return 1;
            });
            if (fields)
                w->EdytujInternalBtn->click();
            else
                w->EdytujBtn->click();
            // After the editor closes, the new bytes are only in the window's MStream; the
            // database gets them at OK. They are kept as the editor wrote them, so the test does
            // not depend on their exact form.
            edited = w->MStream.bytes();
            QVERIFY(edited.contains("nowa treść"));
            // "nowa treść" alone takes 12 bytes in UTF-8, so the edited document exceeds a limit
            // of 4 and the store fails.
            if (storeFails)
                w->transfer().setSizeLimit(4);
            w->OkButtonClick();
            // A failed store leaves the window open, and it has to be cancelled for the run to
            // end. After a successful one it is already closed and keeps its Accepted result.
            if (w->isVisible())
                w->reject();
        });
        QCOMPARE(result, int(storeFails ? QDialog::Rejected : QDialog::Accepted));
        QCOMPARE(storedContent(f, kTemplates, id), storeFails ? QByteArray("stara treść") : edited);
        QCOMPARE(boxTexts(f).contains(QStringLiteral("Błąd przy zapisie pliku.")), storeFails);
    }

    // "Edytuj szablon dokumentu" opens the linked proceeding template's
    // window, read-only without the edit right, and shows its name anew.
    void linkedProceedingTemplateOpened_data()
    {
        // The empty string means that the right is not granted at all, which differs from "view",
        // where it is granted and then loses editing.
        QTest::addColumn<QString>("right"); // "edit", "view" or none
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("editable");
        QTest::newRow("edit right") << "edit" << true << true;
        QTest::newRow("view right") << "view" << true << false;
        QTest::newRow("no right") << "" << false << false;
    }
    void linkedProceedingTemplateOpened()
    {
        QFETCH(QString, right);
        QFETCH(bool, opened);
        QFETCH(bool, editable);
        FrameworkFixture f(kRight);
        if (!right.isEmpty())
            f.grant(f.userId, QStringLiteral("ustawienia_szablony_postepowan"));
        // The update has no where clause, so it takes editing away from every stored right, not
        // just from the one granted above.
        if (right == QLatin1String("view"))
            f.exec(QStringLiteral("update uzytkownicy_uprawnienia set edycja = 'no'"));
        // The sign-in follows the changes to the rights, so the session starts with them in place.
        f.signIn(f.userId);
        const int linked = addProceedingTemplate(f, QStringLiteral("Skarga"));
        const int id = addStoredFile(f, kTemplates, 0, QStringLiteral("pismo.txt"), "treść");
        f.exec(QStringLiteral("update szablony_dokumentow set szablon_postepowania_id = ? where id = ?"), {linked, id});
        // The proceedings module's register, played by a plain one.
        f.ctx.pickerRegisters.insert(QStringLiteral("TSzablonyPostepowanForm"),
                                     [&f](QWidget *owner, const fw::ListingConfig &config,
                                          const fw::UserFieldDef &) -> fw::TFormListingForm * {
                                         auto *form = new ProceedingTemplates(f.ctx, owner);
                                         // The configuration arrives as const, so a copy is made
                                         // to set the window class on it. The window gets the list
                                         // as its owner, and the list the widget passed in.
                                         fw::ListingConfig own = config;
                                         own.FormClass = [](fw::TFormListingForm *list) -> fw::TFormClassForm * {
                                             return new ProceedingTemplateWindow(list->frameworkContext(), list);
                                         };
                                         form->SetListing(own);
                                         return form;
                                     });
        // Both flags are set only inside the opened window. If it never opens they stay false,
        // which is what the row without the right expects.
        bool ran = false;
        bool shownEditable = false;
        TSzablonyDokumentowNowyForm form(f.ctx, nullptr);
        runTemplateWindow(f, form, id, [&](TSzablonyDokumentowNowyForm *w) {
            f.answerer.answerWindow([&](QObject *shown) {
                auto *window = qobject_cast<ProceedingTemplateWindow *>(shown);
                // -1 is neither Accepted (1) nor Rejected (0). As ran is still false at this
                // point, a window of another class or for another record fails the check at the
                // end of the test.
                if (!window || window->id() != linked || !contract::showAndActivate(window))
                    return -1;
                ran = true;
                shownEditable = window->FormEditable();
                // Without the edit right the window is just closed, so the name shown in the
                // template's window has to stay "Skarga".
                if (!shownEditable) {
                    window->reject();
                    return int(QDialog::Rejected);
                }
                window->DBnazwa->setText(QStringLiteral("Skarga na decyzję"));
                window->OkButton->click();
                // A window still visible after OK was not accepted, so -1 is returned instead of a
                // result.
                return window->isVisible() ? -1 : window->result();
            });
            QVERIFY(w->EdytujSzablonBtn->isVisibleTo(w));
            QCOMPARE(w->NazwaSzablonu->text(), QStringLiteral("Skarga"));
            // The click returns after the linked window has closed, so the name can be compared at
            // once; after an edit it must be the new one without reopening the template.
            w->EdytujSzablonBtn->click();
            QCOMPARE(w->NazwaSzablonu->text(),
                     editable ? QStringLiteral("Skarga na decyzję") : QStringLiteral("Skarga"));
            w->reject();
        });
        QCOMPARE(ran, opened);
        QCOMPARE(shownEditable, editable);
        QCOMPARE(boxTexts(f).contains(QStringLiteral("Nie masz uprawnień do tego modułu.")), !opened);
    }

    // "Wczytaj pliki z aktualnie zaznaczonego szablonu" takes the files of
    // the template selected in the register the template's window was
    // opened from; never of the template itself, nor with none selected.
    void filesFromSelectedTemplate_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("copied");
        // The source has two files and the target none, so the number copied is also the number
        // the target ends up with.
        QTest::newRow("another template") << "Źródło" << 2;
        QTest::newRow("the template itself") << "Cel" << 0;
        QTest::newRow("no row") << "" << 0;
    }
    void filesFromSelectedTemplate()
    {
        QFETCH(QString, selected);
        QFETCH(int, copied);
        FrameworkFixture f(kRight);
        const int source = addProceedingTemplate(f, QStringLiteral("Źródło"));
        const int target = addProceedingTemplate(f, QStringLiteral("Cel"));
        addStoredFile(f, kTemplateFiles.table, source, QStringLiteral("a.txt"), "pierwszy");
        addStoredFile(f, kTemplateFiles.table, source, QStringLiteral("b.txt"), "drugi");
        // The register, the window and the panel are locals, each the parent of the next. They are
        // destroyed in reverse order, so each child is gone before its parent; declaring them in
        // another order would have the parent delete an object on the stack.
        ProceedingTemplates templates(f.ctx, nullptr);
        fw::ListingConfig config;
        config.PermissionName = QStringLiteral("*");
        config.TableName = QStringLiteral("szablony_postepowan");
        config.GridViewName = config.TableName;
        // No record has id 0, so the register opens empty and has no row that could be selected.
        if (selected.isEmpty())
            templates.GlobalSearchCondition = QStringLiteral("K.id = 0");
        templates.SetListing(config);
        templates.show();
        // The register becomes active only once events are processed, so the test waits for that
        // before it walks the rows.
        QVERIFY(QTest::qWaitFor([&] { return templates.FormActivated; }));
        // Stops with the wanted template as the current row, which is the selection the file list
        // is to find. In an empty register the body never runs.
        for (int row = 0; row < templates.GetRecordsCount(); ++row) {
            templates.DBView->setCurrentIndex(templates.DBView->model()->index(row, 0));
            if (templates.ViewGetField(QStringLiteral("nazwa")).toString() == selected)
                break;
        }
        // The template's window stands over the register, its file list inside.
        QWidget window(&templates);
        QWidget panel(&window);
        // The layout attaches itself to the panel, which then owns it. It is made before the list
        // is embedded there.
        new QVBoxLayout(&panel);
        auto *list = new TPlikiSzablonuForm(f.ctx, &panel);
        // The list belongs to the target template, while the files come from whatever row is
        // current in the register above it.
        list->embedIn(&panel, target, true);
        list->LocalQueryRefresh();
        // Stands in for the user opening the menu, the moment at which the item is to be enabled
        // or disabled for the current selection.
        emit list->AddPopup->aboutToShow();
        QCOMPARE(list->WczytajZZaznaczonegoSzablonuItem->isEnabled(), copied > 0);
        list->WczytajZZaznaczonegoSzablonuItem->trigger();
        // The grid has to show the copied files by itself, as the test does not refresh it after
        // the command; the count in the table confirms that they were stored for the target.
        QCOMPARE(list->GetRecordsCount(), copied);
        QCOMPARE(f.count(QStringLiteral("select count(*) from szablony_postepowan_pliki where szablon_id = ?"),
                         {target}),
                 copied);
    }
};

// Q_OBJECT classes are declared in this .cpp, so the moc file has to be included after them for
// the program to link.
QTEST_MAIN(TestFileTemplates)
#include "tst_filetemplates.moc"
