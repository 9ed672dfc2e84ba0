/*
 * Checks the documents register against a fixture database: which rows a reader sees, what
 * deleting and opening do, how tabs, tree and cells behave, and what the document summary and its
 * PDF contain. The tests written out here follow one path: fill the tables through the helpers at
 * the top, grant rights, sign in, open the window or prepare the summary, then compare texts with
 * the expected ones. Rights are read at sign-in, so a grant has to come before it. One description
 * of the register serves both the shared contract tests and the windows opened here.
 */
#include "documents/core/documentregister.h"
#include "documents/core/storedfileopener.h"
#include "documents/summary/documentsummary.h"
#include "documents/windows/categoryselectiontree.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/documentpreview.h"
#include "documents/windows/dokumentyform.h"
#include "framework/core/filetransferdisplay.h"
#include "tests/documents/windows/documentfixture.h"
#include "tests/documents/windows/filefixture.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/services/localsettings.h"
#include "shell/core/services/storedcontent.h"
#include "shell/core/services/storedfiles.h"
#include "tests/support/programfolder.h"
#include "tests/support/registercontract.h"
#include "tests/support/registerlook.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabBar>
#include <QTreeWidget>

// The qpdf headers ask which of their pointer holders the code uses.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

using namespace arvena;
using namespace arvena::test::documents;
using arvena::documents::DocumentRegisterHooks;
using arvena::documents::TDokumentyForm;
using arvena::documents::TPreviewPanel;
using arvena::test::FrameworkFixture;
namespace registers = arvena::test::registers;

namespace {

// The shared tests know the register through these callbacks alone: how to make the window, its
// record window, and a row in the tables. The hooks are copied into the create callback, so the
// caller's object need not live until the window is made.
registers::RegisterSpec registerSpec(DocumentRegisterHooks hooks = {})
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("dokumenty");
    spec.module = kModule;
    spec.create = [hooks](fw::FrameworkContext &ctx) { return std::make_unique<TDokumentyForm>(ctx, nullptr, hooks); };
    // New documents of the type and category the rows have, so that they are listed.
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        // Gives the lowest id of a table, or 0. On an empty table min(id) still returns one row,
        // holding null, which toInt turns into 0; the other 0 covers a query that returns no row.
        const auto first = [owner](const char *table) {
            QSqlQuery q(owner->frameworkContext().db);
            q.exec(QStringLiteral("select min(id) from %1").arg(QLatin1String(table)));
            return q.next() ? q.value(0).toInt() : 0;
        };
        DocumentOpening opening;
        opening.typeId = first("typy_dokumentow");
        opening.categoryId = first("kategorie_dokumentow");
        return new TDokumentyNowyForm(owner->frameworkContext(), owner, opening, {});
    };
    // The cast is not checked at run time. It holds because the form passed in is the one made by
    // recordWindow above, so the two callbacks have to be changed together.
    spec.fill = [](fw::TFormClassForm *form, const QString &name) {
        static_cast<TDokumentyNowyForm *>(form)->Metryczka->DBnazwa->setText(name);
    };
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        // The type and the category are made on the first call and shared afterwards: three calls
        // give one type, one category and three documents.
        if (f.count(QStringLiteral("select count(*) from typy_dokumentow")) == 0) {
            addType(f, QStringLiteral("Pismo"));
            addCategory(f, QStringLiteral("Korespondencja"));
        }
        // count returns the single number a query yields, so it also serves to fetch an id. The
        // lowest id is the one recordWindow picks too, which puts the documents entered through
        // the window and the rows added here under the same type and category.
        const int id = addDocument(f, name, f.count(QStringLiteral("select min(id) from typy_dokumentow")));
        link(f, id, f.count(QStringLiteral("select min(id) from kategorie_dokumentow")));
        return id;
    };
    return spec;
}

// Reads the names through the grid by making each row the current one in turn, so the focus has
// moved when it returns. A test that needs a focused document must locate it again afterwards.
QStringList listedNames(TDokumentyForm &form)
{
    QStringList names;
    for (int row = 0; row < form.GetRecordsCount(); ++row) {
        form.DBView->setCurrentIndex(form.DBView->model()->index(row, 0));
        // Rows without a positive id are no documents and are left out.
        if (form.GetSelectedID() > 0)
            names << form.GetRecordTitle();
    }
    // Sorted so that the comparison does not depend on the grid's own order. Expected lists must
    // therefore be written in sorted order: "Jawny" before "Zakończony jawny".
    names.sort();
    return names;
}

// Opens the register through the same specification as the shared tests and hands over its
// ownership under the concrete type, which gives the tests access to the tabs, the tree and the
// popup.
std::unique_ptr<TDokumentyForm> openDocuments(FrameworkFixture &f, const DocumentRegisterHooks &hooks = {})
{
    auto form = registers::openRegister(registerSpec(hooks), f);
    // release gives up the first owner before the second takes the window, so it is deleted once.
    // The cast fits because the specification's create callback makes this very class. A null
    // pointer stays null and is caught by the QVERIFY in the tests.
    return std::unique_ptr<TDokumentyForm>(static_cast<TDokumentyForm *>(form.release()));
}

// Makes a document visible to its participants only. The list holds each entry between semicolons,
// a user by his id and a position by its negated id: user 5 is ";5;", position 7 is ";-7;".
void restrict(FrameworkFixture &f, int id, const QString &status, const QString &participants)
{
    f.exec(QStringLiteral("update dokumenty set widoczny_tylko_dla_uczestnikow = 'yes', postepowanie_status = ?, "
                          "lista_uczestnikow = ? where id = ?"),
           {status, participants, id});
}

// A user who may use the documents module and the given types.
int addReader(FrameworkFixture &f, const QString &login, const QList<int> &types, int id = 0)
{
    // A given id is written as it is, for the test that needs user number 1; otherwise the
    // database chooses the number. In both cases the user is no administrator, so what he sees
    // comes from the rights granted below.
    const int user = id > 0 ? f.insert(QStringLiteral("insert into uzytkownicy (id, login, imie_nazwisko, "
                                                      "administrator, sys_user) values (?, ?, ?, 'no', 0) returning id"),
                                       {id, login, login})
                            : f.addUser(login, QStringLiteral("no"));
    f.grant(user, kModule);
    // An empty list leaves the user with the module but without a type, the case in which the
    // register has nothing to list.
    for (int type : types)
        f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)"),
               {user, type});
    return user;
}

// An additional field of documents shown on the type (and listed by the register).
int addShownField(FrameworkFixture &f, int type, const QString &column, const QString &kind, const QString &caption,
                  bool visible = true)
{
    // Adds the column itself to the documents table. It has to come first: the rows below only
    // describe the field, and the tests then write values to the column by its name.
    f.exec(QStringLiteral("select dbo.add_field('dokumenty', ?, ?, 50)"), {column, kind});
    // The field's place is the number of fields already there, so fields keep the order of the
    // calls: in an empty table the first gets 0, the second 1. The link to the type below counts
    // in the same way, and the summary tests rely on that order.
    const int field = f.insert(QStringLiteral("insert into app_fields (table_name, field_name, field_type, nazwa, "
                                              "description, field_visible, field_editable, ordering, sys_user) "
                                              "values ('dokumenty', ?, ?, ?, ?, ?, 'yes', (select count(*) from "
                                              "app_fields), 0) returning id"),
                               {column, kind, caption, caption, visible ? QStringLiteral("yes") : QStringLiteral("no")});
    f.exec(QStringLiteral("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, ordering) values "
                          "(?, ?, (select count(*) from typy_dokumentow_pola_dodatkowe))"),
           {type, field});
    return field;
}

// Adds a file row without content, enough for tests of names and flags. Opening such a file gives
// the message about an empty file; a file to be read needs addStoredFile instead.
int addFile(FrameworkFixture &f, int document, const QString &name, const QString &fileName,
            const QString &deleted = QStringLiteral("no"), const QString &transfer = QStringLiteral("no"))
{
    return f.insert(QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, sys_deleted, transfer, "
                                   "sys_user) values (?, ?, ?, ?, ?, 0) returning id"),
                    {document, name, fileName, deleted, transfer});
}

// The main window's transfer display as a file item uses it: what it was
// told, in order, and whether it is idle again.
class RecordedTransferDisplay : public fw::FileTransferDisplay {
public:
    void showTransfer(const QString &text) override
    {
        // The flag holds the present state and the list the history, so a test can check both the
        // order of the messages and that the display ended idle.
        shown = true;
        told << text;
    }
    void endTransfer() override
    {
        shown = false;
        // The end goes into the same list as the texts, as a marker of its own, so that an end
        // that came too early or twice would show up in the comparison.
        told << QStringLiteral("(koniec)");
    }
    bool transferShown() const override { return shown; }

    bool shown = false;
    QStringList told;
};

// Gathers what the summary needs to be prepared without a window: the connection, the session
// whose rights decide what is shown, and the folder of the report layouts.
documents::SummarySource summarySource(FrameworkFixture &f)
{
    documents::SummarySource source;
    source.db = f.db();
    // A pointer to the fixture's own session, not a copy: the fixture must outlive the source.
    // Whoever is signed in when the summary is prepared counts as its reader.
    source.session = &f.session;
    source.reportsFolder = LocalSettings(test::programFolder()).reportsFolder();
    return source;
}

QStringList listedFileItems(TDokumentyForm &form)
{
    QStringList captions;
    // The popup also holds items that are not files, such as the one that switches the file list
    // on. File items are told apart by their object name and kept in the popup's order, which the
    // tests compare as well.
    for (QAction *item : form.GridPopup->actions())
        if (item->objectName() == QLatin1String("FileItem"))
            captions << item->text();
    return captions;
}

} // namespace

// Qt Test runs the private slots one by one and calls a test once for each row of the function
// with the same name and the ending _data. A failed check leaves the current function at once, so
// what follows may rely on it, as on a window that was checked for null.
class TestDocumentRegister : public QObject {
    Q_OBJECT
private slots:
    void recordEvents() { registers::recordEvents(registerSpec()); }
    void picking() { registers::picking(registerSpec()); }

    // Who sees which document: plain documents of the user's types, ended
    // proceedings, and of those restricted to participants the ones the user
    // takes part in (himself, by a position, by a role of the position's
    // group with the right), running ones only with a proceeding-view
    // right; user 1 sees every restricted document.
    void visibility_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QStringList>("rows");
        // Every reader with the type right also sees the two plain documents, "Jawny" and
        // "Zakończony jawny". What differs between the rows is which restricted documents are
        // added to them.
        QTest::newRow("participant himself") << "uczestnik" << QStringList{"Dla uczestnika", "Jawny", "Zakończony jawny"};
        QTest::newRow("participant by position")
            << "ewa" << QStringList{"Dla stanowiska", "Jawny", "Zakończony jawny"};
        QTest::newRow("roles of the same group, with the right")
            << "grupa" << QStringList{"Dla roli z grupy", "Dla stanowiska", "Jawny", "Zakończony jawny"};
        QTest::newRow("running proceedings with the view right")
            << "podglad" << QStringList{"Jawny", "Trwający zastrzeżony", "Zakończony jawny"};
        // The running restricted document is missing here: user 1 passes the participants'
        // restriction, but he is not given the right to view running proceedings.
        QTest::newRow("user 1") << "pierwszy"
                                << QStringList{"Dla roli z grupy", "Dla stanowiska", "Dla uczestnika", "Jawny",
                                               "Zakończony jawny"};
        QTest::newRow("no type right: nothing") << "bez typow" << QStringList{};
    }
    void visibility()
    {
        QFETCH(QString, reader);
        QFETCH(QStringList, rows);
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int other = addType(f, QStringLiteral("Obcy"));
        // Takes away whatever rights exist on the second type. The readers below get the first
        // type only, so "Obcego typu" must stay out of every list.
        f.exec(QStringLiteral("delete from uzytkownicy_uprawnienia_typy_dok where typ_id = ?"), {other});
        // A group with two positions below it. The first position is given to two readers, the
        // second to nobody, so a document for the second can be reached only through the common
        // group.
        const int group = f.insert(QStringLiteral("insert into roles (parent_id, name, icon, sys_user) values (0, "
                                                  "'Dział', 1, 0) returning id"));
        const int position = f.insert(QStringLiteral("insert into roles (parent_id, name, icon, sys_user) values (?, "
                                                     "'Referent', 0, 0) returning id"),
                                      {group});
        const int neighbour = f.insert(QStringLiteral("insert into roles (parent_id, name, icon, sys_user) values "
                                                      "(?, 'Kierownik', 0, 0) returning id"),
                                       {group});
        // User 1 as a plain user: whoever the fixture made first, or a new one.
        QHash<QString, int> users;
        // Made without types, because the type right is inserted below whether the user was there
        // already or not.
        if (f.count(QStringLiteral("select count(*) from uzytkownicy where id = 1")) == 0)
            addReader(f, QStringLiteral("pierwszy"), {}, 1);
        // Without this the row for user 1 could pass through the administrator's rights and would
        // prove nothing about the number itself.
        f.exec(QStringLiteral("update uzytkownicy set administrator = 'no' where id = 1"));
        f.grant(1, kModule);
        f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (1, ?)"),
               {type});
        users.insert(QStringLiteral("pierwszy"), 1);
        for (const QString &login : {QStringLiteral("uczestnik"), QStringLiteral("ewa"), QStringLiteral("grupa"),
                                     QStringLiteral("podglad")})
            users.insert(login, addReader(f, login, {type}));
        users.insert(QStringLiteral("bez typow"), addReader(f, QStringLiteral("bez typow"), {}));
        // Both readers hold the same position and differ in one right, granted to the second just
        // below. The extra "Dla roli z grupy" in the second one's list can therefore come from
        // that right alone.
        for (const QString &login : {QStringLiteral("ewa"), QStringLiteral("grupa")})
            f.exec(QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id, sys_user) "
                                  "values (?, ?, 0)"),
                   {position, users[login]});
        f.grant(users[QStringLiteral("grupa")], QStringLiteral("show_proceedings_from_the_same_group"));
        f.grant(users[QStringLiteral("podglad")], QStringLiteral("postepowanie_podglad_wszystkich_postepowan"));

        // The two documents that follow the plain ones, of the foreign type and with the status
        // "new", appear in no expected list, and neither does the deleted one at the end.
        addDocument(f, QStringLiteral("Jawny"), type);
        addDocument(f, QStringLiteral("Zakończony jawny"), type, QStringLiteral("fin"));
        addDocument(f, QStringLiteral("Obcego typu"), other);
        addDocument(f, QStringLiteral("Przygotowywany"), type, QStringLiteral("new"));
        restrict(f, addDocument(f, QStringLiteral("Dla uczestnika"), type), QStringLiteral("fin"),
                 QStringLiteral(";%1;").arg(users[QStringLiteral("uczestnik")]));
        // Two entries, a user number first and the position second: for position 7 the text is
        // ";1000;;-7;". This makes sure that an entry is also found when it is not the first of
        // the list.
        restrict(f, addDocument(f, QStringLiteral("Dla stanowiska"), type), QStringLiteral("can"),
                 QStringLiteral(";1000;;-%1;").arg(position));
        restrict(f, addDocument(f, QStringLiteral("Dla roli z grupy"), type), QStringLiteral("fin"),
                 QStringLiteral(";-%1;").arg(neighbour));
        // No reader is entered as a participant here. The document is seen by the one who may view
        // running proceedings and by nobody else, user 1 included.
        restrict(f, addDocument(f, QStringLiteral("Trwający zastrzeżony"), type), QStringLiteral("run"),
                 QStringLiteral(";-999;"));
        const int gone = addDocument(f, QStringLiteral("Usunięty"), type);
        f.exec(QStringLiteral("update dokumenty set sys_deleted = 'yes' where id = ?"), {gone});

        // Comes after all the grants above, since the session would not notice rights added later.
        f.signIn(users[reader]);
        auto form = openDocuments(f);
        QVERIFY(form);
        QCOMPARE(listedNames(*form), rows);
        // The first tab is there for everyone and each type the user may see adds one. The readers
        // have one type of the two that exist, hence 2; without a type only the first tab is left.
        QCOMPARE(form->TC->count(), reader == QLatin1String("bez typow") ? 1 : 2);
        QCOMPARE(f.errors, QStringList());
    }

    // The type tabs list the user's types; a type tab lists that type only.
    void typeTabs()
    {
        // The tabs after the first follow the order in which the types are added, so the second
        // type is found at index 2.
        FrameworkFixture f(kModule);
        const int pismo = addType(f, QStringLiteral("Pismo"));
        const int umowa = addType(f, QStringLiteral("Umowa"));
        addDocument(f, QStringLiteral("Pismo 1"), pismo);
        addDocument(f, QStringLiteral("Umowa 1"), umowa);
        addDocument(f, QStringLiteral("Umowa 2"), umowa);
        auto form = openDocuments(f);
        QVERIFY(form);
        QCOMPARE(form->TC->tabText(0), QStringLiteral("Wszystkie dokumenty"));
        QCOMPARE(form->TC->tabText(2), QStringLiteral("Umowa"));
        QCOMPARE(form->GetRecordsCount(), 3);
        form->TC->setCurrentIndex(2);
        QCOMPARE(listedNames(*form), (QStringList{"Umowa 1", "Umowa 2"}));
        // A new document started from a type tab takes that tab's type. The opening is read from
        // the window's present state, so the tab has to be chosen first.
        QCOMPARE(form->newDocumentOpening().typeId, umowa);
    }

    // The category tree: the top node lists the documents of all allowed
    // categories and those without one, or only those without one; a node
    // lists its own documents, with those of its subcategories when ticked.
    // A document with two categories is listed once.
    void categories_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("subcategories");
        QTest::addColumn<QStringList>("rows");
        // The empty name stands for the top node. The node "Kadry" has "Płace" below it, and "Dwie
        // kategorie" belongs to both, so counting its links instead of the documents would list it
        // twice in the first and third case.
        QTest::newRow("top, with subcategories")
            << "" << true << QStringList{"Bez kategorii", "Dwie kategorie", "Kadry", "Płace"};
        QTest::newRow("top alone: without a category") << "" << false << QStringList{"Bez kategorii"};
        QTest::newRow("a node with its subcategories")
            << "Kadry" << true << QStringList{"Dwie kategorie", "Kadry", "Płace"};
        QTest::newRow("a node alone") << "Kadry" << false << QStringList{"Dwie kategorie", "Kadry"};
    }
    void categories()
    {
        QFETCH(QString, node);
        QFETCH(bool, subcategories);
        QFETCH(QStringList, rows);
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int kadry = addCategory(f, QStringLiteral("Kadry"));
        const int place = addCategory(f, QStringLiteral("Płace"));
        f.exec(QStringLiteral("update kategorie_dokumentow set parent_id = ? where id = ?"), {kadry, place});
        // Inserted directly, not through addCategory, and the user gets no right to it. Its
        // document "Zarządu" is expected in none of the lists, not even under the top node, which
        // shows that it is not mistaken for a document without a category.
        const int hidden = f.insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, "
                                                   "sys_user) values ('Zarząd', 0, 2, 0) returning id"));
        addDocument(f, QStringLiteral("Bez kategorii"), type);
        const int inKadry = addDocument(f, QStringLiteral("Kadry"), type);
        link(f, inKadry, kadry);
        const int inPlace = addDocument(f, QStringLiteral("Płace"), type);
        link(f, inPlace, place);
        // Linked to the subcategory first and to its parent second. With the node alone the
        // document is listed for the second link, so both links have to be looked at.
        const int both = addDocument(f, QStringLiteral("Dwie kategorie"), type);
        link(f, both, place);
        link(f, both, kadry);
        link(f, addDocument(f, QStringLiteral("Zarządu"), type), hidden);
        auto form = openDocuments(f);
        QVERIFY(form);
        form->Tree->setSubcategories(subcategories);
        QTreeWidget *tree = form->Tree->SelectionTree;
        // The asterisk matches every node and the first match is taken as the top one. A name
        // without wildcards has to match a node's whole text, at any depth.
        const auto items = tree->findItems(node.isEmpty() ? QStringLiteral("*") : node,
                                           Qt::MatchWildcard | Qt::MatchRecursive);
        QVERIFY(!items.isEmpty());
        // Selecting the node that is already current changes nothing and sends no signal. Clearing
        // the selection first makes the next line a real change, so the list is read again with
        // the subcategory setting made above.
        tree->setCurrentItem(nullptr);
        tree->setCurrentItem(items.first());
        QCOMPARE(listedNames(*form), rows);
    }

    // Deleting under the document rules: each refusal in its words, nothing
    // deleted; a deleted annex does not hold its main document; the change
    // history records a delete.
    void deleteRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        // An empty refusal means that the document is expected to be deleted. The test derives the
        // message, the row's state and the history entry from this one value.
        QTest::newRow("plain") << "plain" << QString();
        QTest::newRow("running proceeding") << "run" << "Nie możesz usunąć uruchomionego postępowania.";
        QTest::newRow("type locked") << "locked" << "Możliwość usuwania dokumentów danego typu jest zablokowana.";
        QTest::newRow("responsible person only") << "responsible" << "Nie masz uprawnień do usunięcia tego dokumentu.";
        // The editing rule of this case speaks of participants, but a document without a
        // proceeding has none, and deleting goes through.
        QTest::newRow("participants rule on a plain document") << "participants" << QString();
        QTest::newRow("with an annex") << "annex" << "Dokument nie może zostać usunięty, ponieważ posiada aneksy.";
        QTest::newRow("with a deleted annex") << "deleted annex" << QString();
    }
    void deleteRules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        FrameworkFixture f(kModule);
        // Needed for the case of the running proceeding: without the right the document would not
        // be listed and could not be chosen for deleting at all.
        f.grant(f.userId, QStringLiteral("postepowanie_podglad_wszystkich_postepowan"));
        f.signIn(f.userId); // the rights as read at sign-in
        const int type = addType(f, QStringLiteral("Pismo"));
        const int id = addDocument(f, QStringLiteral("Pismo 1"), type);
        if (kind == QLatin1String("run"))
            f.exec(QStringLiteral("update dokumenty set postepowanie_status = 'run' where id = ?"), {id});
        if (kind == QLatin1String("locked"))
            f.exec(QStringLiteral("update typy_dokumentow set dokument_brak_usuwania = 'yes' where id = ?"), {type});
        // The responsible person is the administrator while the signed-in user is another one, so
        // the rule refuses him.
        if (kind == QLatin1String("responsible"))
            f.exec(QStringLiteral("update dokumenty set prawo_do_edycji = 4, uzytkownik_odpowiedzialny_id = ? where "
                                  "id = ?"),
                   {f.adminId, id});
        if (kind == QLatin1String("participants"))
            f.exec(QStringLiteral("update dokumenty set prawo_do_edycji = 2 where id = ?"), {id});
        // The ending matches both "annex" and "deleted annex". The two cases differ in the annex's
        // deleted flag alone, which decides whether it holds the main document.
        if (kind.endsWith(QLatin1String("annex"))) {
            const int annex = addDocument(f, QStringLiteral("Aneks"), type);
            f.exec(QStringLiteral("update dokumenty set aneks_do_id = ?, nr_aneksu = 1, sys_deleted = ? where id = ?"),
                   {id, kind == QLatin1String("annex") ? QStringLiteral("no") : QStringLiteral("yes"), annex});
        }
        auto form = openDocuments(f);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        // Prepared before the click, because the question is asked and answered while the click is
        // being handled.
        f.answerer.answer(DialogService::Yes);
        form->DeleteButton->click();
        const QString state =
            f.value(QStringLiteral("select sys_deleted from dokumenty where id = ?"), {id}).toString();
        QCOMPARE(state, refusal.isEmpty() ? QStringLiteral("yes") : QStringLiteral("no"));
        // The first box is compared, so a refusal must come in place of the question and not after
        // the user has agreed. With no box at all value(0) gives an empty text and the comparison
        // fails.
        QCOMPARE(registers::boxTexts(f.answerer).value(0),
                 refusal.isEmpty() ? QStringLiteral("Czy na pewno chcesz usunąć wybraną pozycję?") : refusal);
        // A refused delete must leave no trace in the history, and a successful one exactly one
        // entry for this document.
        QCOMPARE(f.count(QStringLiteral("select count(*) from data_changes where change_type = 'D' and "
                                        "table_name = 'dokumenty' and record_id = ?"),
                         {id}),
                 refusal.isEmpty() ? 1 : 0);
        QCOMPARE(f.errors, QStringList());
    }

    // A running proceeding opens through the proceedings module's hook, never
    // in the document window; without the hook nothing opens.
    void runningProceedingOpensThroughTheHook()
    {
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("postepowanie_podglad_wszystkich_postepowan"));
        f.signIn(f.userId); // the rights as read at sign-in
        const int id = addDocument(f, QStringLiteral("W toku"), addType(f, QStringLiteral("Pismo")),
                                   QStringLiteral("run"));
        // Stays 0 when the hook is not called, which no document's id equals, so the comparison at
        // the end proves both the call and the document it was given.
        int opened = 0;
        DocumentRegisterHooks hooks;
        hooks.openRunningProceeding = [&opened](TDokumentyForm *, int document) { opened = document; };
        auto form = openDocuments(f, hooks);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        form->EditButtonClick();
        QCOMPARE(opened, id);
    }

    // The preview panel follows the focused document once it is open.
    void focusedDocumentReachesThePreview()
    {
        FrameworkFixture f(kModule);
        // The panel shows a document's files, so the user is given the right to them before
        // signing in.
        f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        f.signIn(f.userId);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int first = addDocument(f, QStringLiteral("Pierwszy"), type);
        const int second = addDocument(f, QStringLiteral("Drugi"), type);
        auto form = openDocuments(f);
        QVERIFY(form);
        QSignalSpy changed(form.get(), &TDokumentyForm::currentDocumentChanged);
        form->resize(1200, 700);
        QVERIFY(form->DBView->locate(first));
        // The document number in the latest signal. It gives -1 when no signal has come yet, to
        // tell that apart from the 0 the register sends when the preview is closed.
        const auto last = [&changed] { return changed.isEmpty() ? -1 : changed.last().first().toLongLong(); };
        QVERIFY(!form->PreviewPanel->findChild<TPreviewPanel *>()); // made when first opened
        form->setPreviewShown(true);
        QVERIFY(form->PreviewPanel->width() > 0);
        QCOMPARE(last(), qint64(first));
        auto *preview = form->PreviewPanel->findChild<TPreviewPanel *>();
        QVERIFY(preview);
        QCOMPARE(preview->documentId(), qint64(first));
        QVERIFY(form->DBView->locate(second));
        // Moving the focus may be reported with a delay, so this check waits for it. The panel is
        // compared afterwards, when the signal is known to have come; opening and closing the
        // preview are checked without waiting.
        QTRY_COMPARE(last(), qint64(second));
        QCOMPARE(preview->documentId(), qint64(second));
        // A closed panel holds no document: both the signal and the panel go back to 0, although
        // the second document still has the focus in the grid.
        form->setPreviewShown(false);
        QCOMPARE(last(), qint64(0));
        QCOMPARE(preview->documentId(), qint64(0));
    }

    // What the summary shows of the proceeding and the tasks: the stages to
    // readers of the proceedings module (and always in a mail), and to a
    // plain user only the tasks he does or gave.
    void summaryFollowsTheReader_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<bool>("mail");
        QTest::addColumn<QStringList>("shown");
        // The cases vary one thing at a time. The mail adds the stage but not the other user's
        // task, and so does the proceedings module; the administrator alone gets all four texts.
        QTest::newRow("plain user's printout")
            << "plain" << false << QStringList{"Moje zadanie", "Zlecone przeze mnie"};
        QTest::newRow("plain user's mail")
            << "plain" << true << QStringList{"Rejestracja", "Moje zadanie", "Zlecone przeze mnie"};
        QTest::newRow("with the proceedings module")
            << "proceedings" << false << QStringList{"Rejestracja", "Moje zadanie", "Zlecone przeze mnie"};
        QTest::newRow("administrator")
            << "admin" << false
            << QStringList{"Rejestracja", "Cudze zadanie", "Moje zadanie", "Zlecone przeze mnie"};
    }
    void summaryFollowsTheReader()
    {
        QFETCH(QString, reader);
        QFETCH(bool, mail);
        QFETCH(QStringList, shown);
        FrameworkFixture f(kModule);
        const int id = addDocument(f, QStringLiteral("Umowa"), addType(f, QStringLiteral("Umowa")));
        const int other = f.addUser(QStringLiteral("inny"), QStringLiteral("no"));
        f.exec(QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, nazwa_etapu, sys_date, "
                              "ordering, sys_deleted) values (?, ?, 'Rejestracja', localtimestamp, 1, 'no')"),
               {id, f.userId});
        // The same statement serves three tasks. Its second and third values are the user who does
        // the task and the one who gave it, and their combinations make the tasks own, foreign,
        // and given by the reader to someone else.
        const QString task = QStringLiteral("insert into zadania (dokument_id, uzytkownik_id, sys_user, opis, "
                                            "termin_wykonania, priorytet, wykonane, prywatne, sys_deleted) values "
                                            "(?, ?, ?, ?, '2024-03-05', 1, 'no', 'no', 'no')");
        f.exec(task, {id, f.userId, f.userId, QStringLiteral("Moje zadanie")});
        f.exec(task, {id, other, other, QStringLiteral("Cudze zadanie")});
        f.exec(task, {id, other, f.userId, QStringLiteral("Zlecone przeze mnie")});
        // The module right is granted before the sign-in below, which also decides whether the
        // administrator or the plain user is the reader.
        if (reader == QLatin1String("proceedings"))
            f.grant(f.userId, QStringLiteral("moduly_postepowania"));
        f.signIn(reader == QLatin1String("admin") ? f.adminId : f.userId);
        // The summary is examined as laid-out pages, before any printing or PDF, so the test sees
        // the very texts that would be placed on paper.
        const report::PreparedReport prepared = documents::PrepareDocumentSummary(
            summarySource(f), id, mail ? documents::SummaryUse::Mail : documents::SummaryUse::Printout);
        QStringList listed;
        for (const report::PreparedPage &page : prepared.pages)
            for (const report::PlacedItem &item : page.items)
                if (QStringList{"Rejestracja", "Cudze zadanie", "Moje zadanie", "Zlecone przeze mnie"}.contains(
                        item.text()))
                    listed << item.text();
        // Both sides are sorted, since the place of a text on the page is not what is tested and
        // the expected rows are not written in sorted order.
        listed.sort();
        shown.sort();
        QCOMPARE(listed, shown);
    }

    // The summary's PDF for a mail: in the attachment folder under the
    // summary's name, with the document's data, and the properties a mail's
    // summary carries, read back from the file.
    void summaryPdfCarriesItsProperties()
    {
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Umowa"));
        // The last argument marks the field as not visible. Its value must still appear in the
        // PDF, which is looked for at the end of the test.
        addShownField(f, type, QStringLiteral("znak_sprawy"), QStringLiteral("T"), QStringLiteral("Znak sprawy"),
                      false);
        const int id = addDocument(f, QStringLiteral("Umowa najmu lokalu"), type);
        f.exec(QStringLiteral("update dokumenty set znak_sprawy = 'ZS/7/2024', opis = 'Lokal przy ul. Długiej' where "
                              "id = ?"),
               {id});
        // Without a document there is nothing to print: number 0 gives an empty path instead of a
        // file.
        QCOMPARE(documents::DocumentSummaryPdf(summarySource(f), 0), QString());

        const QString path = documents::DocumentSummaryPdf(summarySource(f), id);
        QVERIFY(!path.isEmpty());
        // Compared as folders and not as texts, so that a different spelling of the same path does
        // not matter.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()), QDir(tempFolderPath(TempFolder::Attachments)));
        // Only the beginning of the name is fixed here; what follows it is left open.
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("Metryczka dokumentu")));

        // The properties are read with a library of its own, from the file as written, and the
        // trailer's /Info dictionary is where a PDF keeps its title, author and the like.
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData());
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        const auto text = [&info](const char *key) { return QString::fromStdString(info.getKey(key).getUTF8Value()); };
        QCOMPARE(text("/Subject"), QStringLiteral("PDF"));
        QCOMPARE(text("/Creator"), QStringLiteral("Vantorel Arvena"));
        QCOMPARE(text("/Author"), QStringLiteral("Vantorel"));
        QCOMPARE(text("/Title"), QStringLiteral("Metryczka dokumentu"));
        QCOMPARE(QString::fromStdString(pdf.getPDFVersion()), QStringLiteral("1.7"));
        QVERIFY(!pdf.isEncrypted());
        QPDFObjectHandle prefs = pdf.getRoot().getKey("/ViewerPreferences");
        // The key serves as the failure message too, so a failed check tells which of the three
        // preferences is missing or off.
        for (const char *key : {"/HideToolbar", "/HideMenubar", "/HideWindowUI"})
            QVERIFY2(prefs.getKey(key).getBoolValue(), key);

        // A mail's summary carries the type's fields not marked visible too.
        QPdfDocument document;
        // The text is read back from the first page alone, so the name, the description and the
        // hidden field all have to stand there.
        QCOMPARE(document.load(path), QPdfDocument::Error::None);
        const QString content = document.getAllText(0).text();
        QVERIFY2(content.contains(QStringLiteral("Umowa najmu lokalu")), qPrintable(content));
        QVERIFY2(content.contains(QStringLiteral("Lokal przy ul. Długiej")), qPrintable(content));
        QVERIFY2(content.contains(QStringLiteral("ZS/7/2024")), qPrintable(content));
        QFile::remove(path);
    }

    // The printout's additional fields: the type's visible fields in its
    // order, each value in the form the summary prints it; a mail's summary
    // lists the hidden ones too.
    void summaryFields_data()
    {
        QTest::addColumn<bool>("hiddenToo");
        QTest::addColumn<QStringList>("rows");
        // The values below show each kind's form: "yes" becomes TAK, 1234567 becomes 1 234 567,
        // 2500.499 is rounded to 2 500,50, and a date and time gets its seconds. The groups of
        // digits are parted by a non-breaking space, written here by its code. A null value leaves
        // the text empty but keeps its row.
        QTest::newRow("printout: visible fields")
            << false
            << QStringList{"Zgoda=TAK", "Kwota=1\u00a0234\u00a0567", "Wartość=2\u00a0500,50", "Termin=05.03.2024 14:30:00",
                           "Uwaga="};
        QTest::newRow("mail: hidden fields too")
            << true
            << QStringList{"Zgoda=TAK", "Kwota=1\u00a0234\u00a0567", "Wartość=2\u00a0500,50", "Termin=05.03.2024 14:30:00",
                           "Uwaga=", "Ukryte=tajne"};
    }
    void summaryFields()
    {
        QFETCH(bool, hiddenToo);
        QFETCH(QStringList, rows);
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Umowa"));
        // The order of these calls is the order expected in the summary. The hidden field comes
        // last, so the printout's list is the mail's list without its last row.
        addShownField(f, type, QStringLiteral("zgoda"), QStringLiteral("C"), QStringLiteral("Zgoda"));
        addShownField(f, type, QStringLiteral("kwota"), QStringLiteral("N"), QStringLiteral("Kwota"));
        addShownField(f, type, QStringLiteral("wartosc"), QStringLiteral("R"), QStringLiteral("Wartość"));
        addShownField(f, type, QStringLiteral("termin"), QStringLiteral("D"), QStringLiteral("Termin"));
        addShownField(f, type, QStringLiteral("uwaga"), QStringLiteral("T"), QStringLiteral("Uwaga"));
        addShownField(f, type, QStringLiteral("ukryte"), QStringLiteral("T"), QStringLiteral("Ukryte"), false);
        const int id = addDocument(f, QStringLiteral("Umowa"), type);
        f.exec(QStringLiteral("update dokumenty set zgoda = 'yes', kwota = 1234567, wartosc = 2500.499, termin = "
                              "'2024-03-05 14:30', uwaga = null, ukryte = 'tajne' where id = ?"),
               {id});
        QStringList listed;
        // Each field is written as its caption and its value, so one list comparison checks
        // captions, values and order together.
        for (const documents::SummaryField &field : documents::ReadSummaryFields(f.db(), id, hiddenToo))
            listed << field.tytul + QLatin1Char('=') + field.wartosc;
        QCOMPARE(listed, rows);
    }

    // Docked in the main window with its preview open, the register fits a
    // screen 1024 pixels wide, nothing squeezed.
    void fitsNarrowScreen()
    {
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        f.signIn(f.userId);
        auto form = openDocuments(f);
        QVERIFY(form);
        // Opened before measuring, because the panel takes its width from the grid and the open
        // state is the tighter one.
        form->setPreviewShown(true);
        registers::fitsNarrowScreen(*form);
    }

    // The file items of the grid's popup: the focused document's live files
    // that are not being sent, by name, at most 20; none for a running
    // proceeding, with the list not ticked or without the files' right.
    void fileItems_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("items");
        // The item's text is the file's name with the extension in capitals. The quotation marks
        // are written here as the table stores them, in their coded form, and are decoded before
        // the comparison.
        QTest::newRow("a document") << "plain" << QStringList{"Aneks &#34;A&#34; (PDF)", "Umowa (DOCX)"};
        QTest::newRow("list not ticked") << "unticked" << QStringList{};
        QTest::newRow("running proceeding") << "run" << QStringList{};
        QTest::newRow("no files right") << "no right" << QStringList{};
        // This case does not use its expected list: the test checks the number of items and the
        // first of them instead.
        QTest::newRow("21 files") << "many" << QStringList{};
    }
    void fileItems()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, items);
        FrameworkFixture f(kModule);
        if (row != QLatin1String("no right"))
            f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        // Lets the running proceeding be listed and focused. The missing file items in that case
        // then come from its status and not from a missing row.
        f.grant(f.userId, QStringLiteral("postepowanie_podglad_wszystkich_postepowan"));
        f.signIn(f.userId);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int id = addDocument(f, QStringLiteral("Pismo"), type,
                                   row == QLatin1String("run") ? QVariant(QStringLiteral("run")) : QVariant());
        // The names are added against their alphabetical order, so the expected order shows that
        // the items are sorted by name. The two files after them, one deleted and one still being
        // sent, must not appear.
        addFile(f, id, QStringLiteral("Umowa"), QStringLiteral("umowa.docx"));
        addFile(f, id, QStringLiteral("Aneks &#34;A&#34;"), QStringLiteral("aneks.pdf"));
        addFile(f, id, QStringLiteral("Usunięty"), QStringLiteral("stary.pdf"), QStringLiteral("yes"));
        addFile(f, id, QStringLiteral("Wysyłany"), QStringLiteral("nowy.pdf"), QStringLiteral("no"), QStringLiteral("yes"));
        // With the two files above this makes 21 that could be listed. The numbers are padded to
        // two digits, "Skan 00" to "Skan 18", so that they sort as texts in the order of their
        // numbers.
        if (row == QLatin1String("many"))
            for (int i = 0; i < 19; ++i)
                addFile(f, id, QStringLiteral("Skan %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("skan.png"));
        auto form = openDocuments(f);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        form->ShowFilesItem->setChecked(row != QLatin1String("unticked"));
        // Filled twice, as by two openings of the popup in a row. If the second run only added its
        // items, each file would be listed twice.
        for (int popup = 0; popup < 2; ++popup) // the items of the last popup go
            form->GridPopupFiles();
        if (row == QLatin1String("many")) {
            QCOMPARE(listedFileItems(*form).size(), documents::PopupFileLimit);
            QCOMPARE(listedFileItems(*form).first(), QStringLiteral("Aneks \"A\" (PDF)"));
        } else {
            QStringList expected;
            // Turns the stored form of the quotation marks into real ones, as the popup does with
            // the names it shows.
            for (const QString &item : items)
                expected << UnQuotText(item);
            QCOMPARE(listedFileItems(*form), expected);
        }
        // The item that switches the list goes away only with the right. It stays when it is not
        // ticked or when a proceeding is running, since the user could not switch the list on
        // again otherwise.
        QCOMPARE(form->ShowFilesItem->isVisible(), row != QLatin1String("no right"));
        QCOMPARE(f.errors, QStringList());
    }

    // A file item opens the file read-only through the stored-file opener;
    // a type that would run is not opened, and saved where the user chooses;
    // an empty one is told.
    void fileItemOpensTheFile()
    {
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        f.signIn(f.userId);
        const int id = addDocument(f, QStringLiteral("Pismo"), addType(f, QStringLiteral("Pismo")));
        // Stored with content and with an extension the opener refuses, so the test goes through
        // the refusal to the offer of saving.
        const int script = addStoredFile(f, QStringLiteral("pliki"), id, QStringLiteral("run.sh"), "echo 1\n");
        // Signed in through the server: the file is read on a connection of
        // its own, bound with the session's token (she has no password).
        QCOMPARE(f.session.signIn(QStringLiteral("anna"), QString(), QStringLiteral("PC")), f.userId);
        auto form = openDocuments(f);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("zapisany.sh"));
        // Two answers are prepared before the file is opened: yes to the offer of saving, and the
        // handler below for the window in which the user chooses the place.
        f.answerer.answer(DialogService::Yes);
        f.answerer.answerWindow([&target](QObject *window) {
            auto *dialog = qobject_cast<QFileDialog *>(window);
            // Some other window is closed as refused. Nothing would then be saved, and the check
            // of the saved file below would fail.
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->selectFile(target);
            return int(QDialog::Accepted);
        });
        form->openFile(script);
        // The refusal and the offer come in one box, parted by an empty line, so a single answer
        // is enough.
        QCOMPARE(registers::boxTexts(f.answerer),
                 QStringList{documents::StoredFileOpener::refusalFor(QStringLiteral("run.sh"))
                             + QStringLiteral("\n\nCzy zapisać plik na dysku?")});
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file is coded in the database, so equal bytes show that it was decoded before it was
        // saved and not copied as stored.
        QCOMPARE(saved.readAll(), QByteArray("echo 1\n"));
        // A file row without content says so.
        f.answerer.clear();
        form->openFile(addFile(f, id, QStringLiteral("Pusty"), QStringLiteral("pusty.pdf")));
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{QStringLiteral("Wybrany plik jest pusty.")});
        QCOMPARE(f.errors, QStringList());
    }

    // Opening a file item shows its download and then its decoding on the
    // main window's display, which is idle again whatever the outcome; a
    // refused file shows nothing there.
    void fileItemShowsItsTransfer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QString>("message");
        const QString download = QStringLiteral("Pobieranie pliku...");
        const QString decoding = QStringLiteral("Deszyfrowanie i dekompresja...");
        const QString end = QStringLiteral("(koniec)");
        // The list shows how far an opening got. A damaged file passes the download and fails
        // while being decoded, an empty one ends after the download, and a file still being sent
        // is refused before anything starts.
        QTest::newRow("opened") << "stored" << QStringList{download, decoding, end} << "";
        QTest::newRow("damaged") << "damaged" << QStringList{download, decoding, end}
                                 << "Błąd przy deszyfracji pliku.";
        QTest::newRow("no content") << "empty" << QStringList{download, end} << "Wybrany plik jest pusty.";
        QTest::newRow("in transfer") << "in transfer" << QStringList{}
                                     << "Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później.";
    }
    void fileItemShowsItsTransfer()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, told);
        QFETCH(QString, message);
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        f.signIn(f.userId);
        RecordedTransferDisplay display;
        // The context keeps the address only. The display is declared before the window and is
        // therefore destroyed after it, so the pointer stays valid as long as the window can use
        // it.
        f.ctx.fileTransfers = &display;
        const int id = addDocument(f, QStringLiteral("Pismo"), addType(f, QStringLiteral("Pismo")));
        const int fileId = file == QLatin1String("empty")
                               ? addFile(f, id, QStringLiteral("Pusty"), QStringLiteral("pusty.pdf"))
                               : addStoredFile(f, QStringLiteral("pliki"), id, QStringLiteral("pismo.pdf"), "%PDF-1.4");
        // Replaces the content with the same text coded under another key. It can be read from the
        // database like any other, but it cannot be decoded.
        if (file == QLatin1String("damaged"))
            f.exec(QStringLiteral("update pliki set plik = ? where id = ?"),
                   {codeStoredContent("%PDF-1.4", QStringLiteral("inny klucz")), fileId});
        if (file == QLatin1String("in transfer"))
            f.exec(QStringLiteral("update pliki set transfer = 'yes' where id = ?"), {fileId});
        // The file is read on a connection of its own, bound with the token of
        // a sign-in through the server.
        QCOMPARE(f.session.signIn(QStringLiteral("anna"), QString(), QStringLiteral("PC")), f.userId);
        auto form = openDocuments(f);
        QVERIFY(form);
        form->openFile(fileId);
        QCOMPARE(display.told, told);
        QVERIFY(!display.shown);
        QCOMPARE(registers::boxTexts(f.answerer), message.isEmpty() ? QStringList() : QStringList{message});
        // A file reaches the system's viewer only when no message was shown, and then exactly
        // once.
        QCOMPARE(f.answerer.openedUrls().size(), message.isEmpty() ? 1 : 0);
    }

    // The type tabs: each keeps its own grid layout; a tab offers only its
    // type's additional-field columns (hidden until chosen), the first tab
    // all of them; a chosen column shows the values read with the page.
    void typeTabColumns()
    {
        FrameworkFixture f(kModule);
        const int umowa = addType(f, QStringLiteral("Umowa"));
        const int pismo = addType(f, QStringLiteral("Pismo"));
        addShownField(f, umowa, QStringLiteral("kwota"), QStringLiteral("N"), QStringLiteral("Kwota"));
        addShownField(f, pismo, QStringLiteral("znak"), QStringLiteral("T"), QStringLiteral("Znak"));
        const int id = addDocument(f, QStringLiteral("Umowa 1"), umowa);
        f.exec(QStringLiteral("update dokumenty set kwota = 1500 where id = ?"), {id});
        addDocument(f, QStringLiteral("Pismo 1"), pismo);
        auto form = openDocuments(f);
        QVERIFY(form);
        // Columns are looked up by field name, since additional fields come after the declared
        // ones and their position depends on what is defined. A negative number would mean that
        // the register does not read the field at all.
        const int kwota = form->LocalDS->fieldColumn(QStringLiteral("kwota"));
        const int znak = form->LocalDS->fieldColumn(QStringLiteral("znak"));
        QVERIFY(kwota >= 0 && znak >= 0);
        const auto shown = [&form](int column) { return !form->DBView->isColumnHidden(column); };
        // A withheld column is one the user is not offered, a hidden one is offered but not shown
        // yet. On the first tab nothing is withheld, while both additional columns are still
        // hidden.
        QCOMPARE(form->DBView->withheldColumns(), QSet<QString>());
        QVERIFY(!shown(kwota) && !shown(znak));

        form->TC->setCurrentIndex(1); // Umowa
        QCOMPARE(form->DBView->withheldColumns(), QSet<QString>{QStringLiteral("col_znak")});
        QVERIFY(!shown(kwota));
        form->DBView->setColumnHidden(kwota, false); // chosen by the user
        QVERIFY(form->DBView->locate(id));
        // The column was hidden when the page was read, so its value had to be fetched all the
        // same. The stored 1500 is shown with a non-breaking space between the groups of digits.
        const QModelIndex cell = form->DBView->currentIndex().siblingAtColumn(kwota);
        QCOMPARE(cell.data().toString(), QStringLiteral("1\u00a0500"));

        // The column chosen on the first type's tab must not come along to the second. Going back
        // has to bring it out again, and the tab of all documents must not have taken it over.
        form->TC->setCurrentIndex(2); // Pismo
        QCOMPARE(form->DBView->withheldColumns(), QSet<QString>{QStringLiteral("col_kwota")});
        QVERIFY(!shown(kwota) && !shown(znak));
        form->TC->setCurrentIndex(1);
        QVERIFY(shown(kwota));
        form->TC->setCurrentIndex(0);
        QVERIFY(!shown(kwota));
        // Changing tabs has also stored the layout in the database, under a name made from the
        // type's number, so the choice is not kept in the window alone.
        QVERIFY(f.value(QStringLiteral("select count(*) from uzytkownicy_uklady where nazwa_ukladu = ?"),
                        {form->layoutName(umowa)})
                    .toInt()
                > 0);
        QCOMPARE(f.errors, QStringList());
    }

    // What the register declares: the fields it reads, searches and exports
    // (their captions, kinds and sizes) and the grid's columns.
    void declared()
    {
        FrameworkFixture f(kModule);
        auto form = openDocuments(f);
        QVERIFY(form);
        // One text for each field: its name, caption, tag, kind, size and whether it is required.
        // The whole lists are compared, so an added, dropped or moved field fails as well. No
        // additional fields are defined in this test, which leaves the fixed ones.
        QCOMPARE(registers::declaredFields(*form),
                 (QStringList{"lp \"L.p.\" tag 0 integer size 0",
                              "id \"Numer ID\" tag 4 integer size 0",
                              "nazwa \"Nazwa\" tag 3 text size 255 required",
                              "numer \"Numer\" tag 3 text size 80",
                              "sygnatura \"Sygnatura\" tag 3 text size 50",
                              "customers_names \"Kontrahenci\" tag 3 text size 400",
                              "typ_str \"Typ dokumentu\" tag 3 text size 100",
                              "szablon_dokumentu_str \"Ścieżka akceptacji\" tag 3 text size 255",
                              "data_dodania \"Data dodania\" tag 3 datetime size 0",
                              "data_dokumentu \"Data dokumentu\" tag 3 date size 0",
                              "data_sygnalizacji \"Data sygnalizacji\" tag 3 date size 0",
                              "data_waznosci \"Data ważności\" tag 3 date size 0",
                              "uzytkownik_odpowiedzialny_str \"Osoba odpowiedzialna\" tag 3 text size 100",
                              "opis \"Opis\" tag 3 text size 1",
                              "uwagi \"Uwagi\" tag 3 text size 1",
                              "nr_rejestracyjny \"Nr rejestracyjny\" tag 2 text size 50",
                              "status_dodatkowy \"Status dodatkowy\" tag 2 text size 100",
                              "record_user \"Dodane przez\" tag 2 text size 100",
                              "postepowanie_status \"\" tag 0 text size 3",
                              "wymaga_dzialania \"\" tag 0 text size 3",
                              "aneks_do_id \"\" tag 0 integer size 0",
                              "nr_aneksu \"\" tag 0 integer size 0",
                              "group_id \"\" tag 0 integer size 0",
                              "typ_dokumentu_id \"\" tag 0 integer size 0",
                              "prawo_do_edycji \"\" tag 0 integer size 0",
                              "uzytkownik_odpowiedzialny_id \"\" tag 0 integer size 0",
                              "minimalny_poziom_id \"\" tag 0 integer size 0",
                              "szablon_dokumentu_id \"\" tag 0 integer size 0"}));
        // The column's own name comes first and the field it shows second, and the two need not
        // agree: "DBViewStatus" shows "postepowanie_status". Other code finds columns by the first
        // name, as the status image test does.
        QCOMPARE(registers::declaredColumns(*form),
                 (QStringList{
                     "DBViewLp lp \"L.p.\" tag 123 width 56", "DBViewStatus postepowanie_status \"\" tag 0 width 30",
                     "DBViewnazwa nazwa \"Nazwa\" tag 0 width 280", "DBViewnumer numer \"Numer\" tag 0 width 130",
                     "DBViewsygnatura sygnatura \"Sygnatura\" tag 0 width 110 hidden",
                     "DBViewcustomers_names customers_names \"Kontrahenci\" tag 0 width 200",
                     "DBViewtyp_str typ_str \"Typ dokumentu\" tag 0 width 150",
                     "DBViewszablon_dokumentu_str szablon_dokumentu_str \"Ścieżka akceptacji\" tag 0 width 160 hidden",
                     "DBViewdata_dodania data_dodania \"Data dodania\" tag 0 width 150",
                     "DBViewdata_dokumentu data_dokumentu \"Data dokumentu\" tag 0 width 110",
                     "DBViewdata_sygnalizacji data_sygnalizacji \"Data sygnalizacji\" tag 0 width 120 hidden",
                     "DBViewdata_waznosci data_waznosci \"Data ważności\" tag 0 width 110 hidden",
                     "DBViewuzytkownik_odpowiedzialny_str uzytkownik_odpowiedzialny_str \"Osoba odpowiedzialna\" tag 0 "
                     "width 170",
                     "DBViewstatus_dodatkowy status_dodatkowy \"Status dodatkowy\" tag 0 width 140 hidden",
                     "DBViewRecordOwner record_user \"Dodane przez\" tag 0 width 160 hidden",
                     "DBViewID id \"Numer ID\" tag 0 width 0 hidden"}));
    }

    // How the grid draws a document's cells: the number blue (an annex's
    // red), a cancelled proceeding's name struck out, dates centred in their
    // formats, and a document that needs action on its own colour, selected
    // or not.
    void cells_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("looks");
        // A case names just the cells it is about. The row number fits the alphabetical order of
        // the four documents: Aneks, Anulowany, Pilny, Umowa, which makes "Umowa" number 4 and
        // "Pilny" number 3.
        QTest::newRow("plain") << "plain" << false
                               << QStringList{"lp \"4\" centred",
                                              "postepowanie_status \"\" centred icon text-x-generic centred",
                                              "nazwa \"Umowa\"",
                                              "numer \"Umowa/1\" text #0066cc",
                                              "sygnatura \"S-1\"",
                                              "typ_str \"Pismo\"",
                                              "data_dodania \"01.03.2024 10:15:30\" centred",
                                              "data_dokumentu \"28.02.2024\" centred",
                                              "data_sygnalizacji \"02.01.2999\" centred",
                                              "data_waznosci \"06.05.2999\" centred",
                                              "uzytkownik_odpowiedzialny_str \"Jan anna\""};
        // The number loses its blue in a selected row, and no background is expected here. Only a
        // document that needs action brings its own colours to the selection, as the last case
        // shows.
        QTest::newRow("plain, selected") << "plain" << true
                                         << QStringList{"lp \"4\" centred", "numer \"Umowa/1\"",
                                                        "data_dokumentu \"28.02.2024\" centred"};
        // The annex's own number is added to the registration number: "Aneks/1" and annex number 2
        // give "Aneks/1 - 2".
        QTest::newRow("annex") << "annex" << false << QStringList{"numer \"Aneks/1 - 2\" text #ce0000"};
        QTest::newRow("cancelled") << "cancelled" << false
                                   << QStringList{"postepowanie_status \"\" centred icon dialog-cancel centred",
                                                  "nazwa \"Anulowany\" struck"};
        QTest::newRow("needs action") << "action" << false
                                      << QStringList{"lp \"3\" on #fff4e2 centred", "nazwa \"Pilny\" on #fff4e2",
                                                     "numer \"Pilny/1\" text #0066cc on #fff4e2",
                                                     "data_sygnalizacji \"02.01.2020\" on #fff4e2 centred"};
        QTest::newRow("needs action, selected")
            << "action" << true
            << QStringList{"nazwa \"Pilny\" text #000000 selection #ede7d7 on #ede7d7",
                           "numer \"Pilny/1\" text #000000 selection #ede7d7 on #ede7d7",
                           "data_sygnalizacji \"02.01.2020\" text #000000 selection #ede7d7 on #ede7d7 centred"};
    }
    void cells()
    {
        QFETCH(QString, document);
        QFETCH(bool, selected);
        QFETCH(QStringList, looks);
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("postepowanie_podglad_wszystkich_postepowan"));
        f.signIn(f.userId);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int main = addDocument(f, QStringLiteral("Umowa"), type);
        // The keys are the names used in the data rows, so a case finds its document here. All
        // four exist in every case, which keeps the row numbers the same.
        QHash<QString, int> ids{
            {QStringLiteral("plain"), main},
            {QStringLiteral("annex"), addDocument(f, QStringLiteral("Aneks"), type)},
            {QStringLiteral("cancelled"), addDocument(f, QStringLiteral("Anulowany"), type, QStringLiteral("can"))},
            {QStringLiteral("action"), addDocument(f, QStringLiteral("Pilny"), type)}};
        // Has no condition and so changes all four documents; the updates for single documents
        // have to follow it. The signal date lies far ahead, so that no document needs action yet,
        // and its time of day is there to show that the column leaves it out.
        f.exec(
            QStringLiteral("update dokumenty set nr_rejestracyjny = nazwa || '/1', sygnatura = 'S-1', data_dodania = "
                           "'2024-03-01 10:15:30', data_dokumentu = '2024-02-28', data_sygnalizacji = "
                           "'2999-01-02 08:00', data_waznosci = '2999-05-06 12:00'"));
        f.exec(QStringLiteral("update dokumenty set aneks_do_id = ?, nr_aneksu = 2 where id = ?"),
               {main, ids[QStringLiteral("annex")]});
        // A signal date in the past is the one thing that sets this document apart from the plain
        // one, and it is what makes it need action.
        f.exec(QStringLiteral("update dokumenty set data_sygnalizacji = '2020-01-02 08:00' where id = ?"),
               {ids[QStringLiteral("action")]});
        auto form = openDocuments(f);
        QVERIFY(form);
        for (QAction *item : form->FiltrPopup->actions())
            if (item->text() == QLatin1String("Wszystkie dokumenty"))
                item->trigger(); // the added dates lie outside the last 30 days
        // The expected looks are handed over as well as compared with the result, so the same list
        // says which cells are drawn and how they should look.
        QCOMPARE(registers::cellLooks(*form, ids[document], looks, selected), looks);
    }

    // The status column's image per proceeding status.
    void statusIcon_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("icon");
        // A null status means a document without a proceeding, which gets the image of a plain
        // file.
        QTest::newRow("plain document") << QVariant() << "text-x-generic";
        QTest::newRow("cancelled") << QVariant(QStringLiteral("can")) << "dialog-cancel";
        QTest::newRow("approved") << QVariant(QStringLiteral("fin")) << "dialog-ok-apply";
        QTest::newRow("running") << QVariant(QStringLiteral("run")) << "media-playback-start";
    }
    void statusIcon()
    {
        QFETCH(QVariant, status);
        QFETCH(QString, icon);
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("postepowanie_podglad_wszystkich_postepowan"));
        f.signIn(f.userId);
        const int id = addDocument(f, QStringLiteral("Dokument"), addType(f, QStringLiteral("Pismo")), status);
        auto form = openDocuments(f);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        const int column = form->DBView->columnOf(QStringLiteral("DBViewStatus"));
        QVERIFY(column >= 0 && !form->DBView->isColumnHidden(column));
        QStyleOptionViewItem option;
        // Filled in as if the cell were about to be drawn with its raw status. The check for an
        // empty text at the end then shows that the register removes it and leaves the image
        // alone.
        option.text = status.toString();
        // Calls the grid's drawing function directly with an option of our own, so the image can
        // be checked without painting anything on a screen.
        form->DBView->customDrawCell()(option, form->DBView->currentIndex().siblingAtColumn(column));
        QCOMPARE(option.icon.name(), icon);
        // An icon can carry a theme name and still have no picture, so the name alone would not
        // prove that something is shown.
        QVERIFY(!option.icon.isNull());
        QVERIFY(option.text.isEmpty());
    }
};

// Makes the program's main function with a Qt application, which the windows need, and runs the
// class. The include after it is required because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestDocumentRegister)
#include "tst_documentregister.moc"
