/*
 * Drives the register of data set definitions and the register of one data set's rows against a
 * fixture database, and checks the outcome both in the windows and by SQL. A RegisterSpec tells
 * the shared register helpers how to build a listing and its record window; the definitions run
 * through the shared contract tests with it, while the rows are opened for tests of their own.
 * Tests that need a ready data set make it with defineDataset(), which creates the table and the
 * definition together. What a user would do in a record window or a message box is queued first,
 * and the click that opens the window follows.
 */
#include "../registercontract.h"

#include "framework/core/transaction.h"
#include "framework/core/userfieldddl.h"
#include "framework/core/userfielddefs.h"
#include "framework/datasets/dataseteditform.h"
#include "framework/datasets/datasetform.h"
#include "framework/datasets/datasetseditform.h"
#include "framework/datasets/datasetsform.h"
#include "framework/widgets/nullablespinbox.h"
#include "framework/windows/konfiguracjapozycjeform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::FrameworkFixture;
using namespace arvena::test::registers;

namespace {

// These are the modules whose rights the registers need. A fixture is opened for one of them, so a
// test that works with both registers grants the second itself.
const QString kDefinitions = QStringLiteral("settings_datasets");
const QString kRows = QStringLiteral("modules_datasets");

// A live definition with its table, as a saved definition window leaves it.
int defineDataset(FrameworkFixture &f, const QString &name, const QString &systemName, const QString &links = {})
{
    f.exec(QStringLiteral("select dbo.create_dataset_table(?)"), {systemName});
    // Each letter in links turns on one flag: D the document, C the contractor, U the user and R
    // the requirement of a document. "DCR" binds yes, yes, no, yes after the two names, and an
    // empty links binds "no" four times. The ordering continues from the highest one in use, and
    // coalesce makes it 1 in an empty table.
    return f.insert(
        QStringLiteral("insert into datasets (name, system_name, ordering, sys_user, link_to_document, "
                       "link_to_customer, link_to_user, link_to_document_required) values (?, ?, "
                       "(select coalesce(max(ordering), 0) + 1 from datasets), 0, ?, ?, ?, ?) returning id"),
        {name, systemName, links.contains(u'D') ? "yes" : "no", links.contains(u'C') ? "yes" : "no",
         links.contains(u'U') ? "yes" : "no", links.contains(u'R') ? "yes" : "no"});
}

// The name given to addRow serves as the system name too, so every row added this way brings a
// table of its own and the name must be fit to be part of a table name.
RegisterSpec definitionsSpec()
{
    RegisterSpec spec;
    spec.table = QStringLiteral("datasets");
    spec.module = kDefinitions;
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<TDatasetsForm>(ctx, nullptr); };
    spec.recordWindow = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TDatasetsEditForm(owner->frameworkContext(), owner);
    };
    // Only the name is filled in, because the window derives the system name from it while a
    // definition is being added.
    spec.fill = [](TFormClassForm *w, const QString &name) {
        w->findChild<QLineEdit *>(QStringLiteral("DBname"))->setText(name);
    };
    spec.addRow = [](FrameworkFixture &f, const QString &name) { return defineDataset(f, name, name); };
    return spec;
}

// One form class serves the rows of whichever data set table is passed in. fill and addRow stay
// unset, as the tests here use this spec only to open the register or to build its listing
// configuration.
RegisterSpec rowsSpec(const QString &table)
{
    RegisterSpec spec;
    spec.table = table;
    spec.module = kRows;
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<TDatasetForm>(ctx, nullptr); };
    spec.recordWindow = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TDatasetEditForm(owner->frameworkContext(), owner);
    };
    return spec;
}

// The boxes are named after their database column with "DB" in front, so "link_to_user" finds
// DBlink_to_user. The result is null when the window has no such box.
QCheckBox *tick(QWidget *w, const QString &column)
{
    return w->findChild<QCheckBox *>(QStringLiteral("DB") + column);
}

bool tableExists(FrameworkFixture &f, const QString &table)
{
    // to_regclass gives NULL for a name that does not exist instead of raising an error, so asking
    // about a dropped table is an ordinary query and does not spoil an open transaction.
    return !f.value(QStringLiteral("select to_regclass(?)::text"), {QStringLiteral("dbo.") + table}).isNull();
}

QStringList column(FrameworkFixture &f, const QString &sql)
{
    // Only the first column of the query is read, in the order the rows arrive, and a NULL becomes
    // an empty string. A query that can give more than one row needs an order by to be comparable
    // with a fixed list.
    QStringList values;
    QSqlQuery q(f.db());
    q.exec(sql);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// The fields of the grid's visible columns.
QStringList shownColumns(const TFormListingForm &form)
{
    // A section number of the view is also used as the index of the dataset's field. The names
    // therefore come in the order of the dataset, whatever order the columns have been dragged
    // into on the screen.
    QStringList shown;
    for (int section = 0; section < form.LocalDS->columnCount(); ++section)
        if (!form.DBView->isColumnHidden(section))
            shown << form.LocalDS->fields().at(section).name;
    return shown;
}

// The fields the column chooser offers.
QStringList chooserColumns(const TFormListingForm &form)
{
    // Visibility is not asked about here, so a field absent from this list has no column
    // description at all, which is more than being hidden.
    QStringList fields;
    for (const ColumnDesc &c : form.DBView->columns())
        fields << c.field;
    return fields;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and "_data" at its end. A
// QVERIFY or QCOMPARE that fails returns only from the function it stands in: inside a lambda it
// leaves the lambda, and the test slot goes on although the test is already marked as failed.
class TestDatasets : public QObject {
    Q_OBJECT
private slots:
    void definitionsKeepTheRegisterContract() { addAndEdit(definitionsSpec()); }
    void definitionsDelete_data() { deleting_data(); }
    void definitionsDelete() { deleting(definitionsSpec()); }
    void definitionsRights_data() { rights_data(); }
    void definitionsRights() { rights(definitionsSpec()); }
    void definitionsPicking() { picking(definitionsSpec()); }

    // A data set is defined in its window, used, and deleted; the data set
    // whose system name extends the first keeps its table, fields, layouts
    // and links.
    void defineUseDelete()
    {
        FrameworkFixture f(kDefinitions);
        // The fixture is opened for the definitions alone, and this test also adds a row through
        // the data set's own register.
        f.grant(f.userId, kRows);
        f.signIn(f.userId); // rights are read at sign-in
        auto definitions = openRegister(definitionsSpec(), f);
        QVERIFY(definitions);
        // The system names become auta and auta_stare. A clean-up that matched by prefix, for
        // instance everything starting with datasets_ext_auta, would take the second data set
        // along with the first.
        for (const QString &name : {QStringLiteral("Auta"), QStringLiteral("Auta stare")}) {
            // The handler is queued before AddButton is clicked, because the click opens the
            // record window and the handler must already be waiting to fill it in and accept it.
            answerRecordWindow(f, [&](TFormClassForm *w) {
                // The name is typed key by key, as a user does it, so the identifier has to keep
                // up with every letter and still end as auta_stare for the longer name.
                QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("DBname")), name);
                tick(w, QStringLiteral("show_in_document_window"))->setChecked(true);
                w->OkButton->click();
            });
            definitions->AddButton->click();
        }
        QCOMPARE(boxTexts(f.answerer), QStringList());
        // No link box was ticked by hand. Access from the document window alone sets both the
        // document link and its requirement, hence "yesyes" for each definition.
        QCOMPARE(column(f, "select system_name || ':' || link_to_document || link_to_document_required "
                           "from datasets where sys_deleted = 'no' order by ordering"),
                 (QStringList{"auta:yesyes", "auta_stare:yesyes"}));
        QVERIFY(tableExists(f, "datasets_ext_auta"));
        QVERIFY(tableExists(f, "datasets_ext_auta_stare"));
        // The windows created these records, so their ids have to be read back by system name.
        const int first = f.value("select id from datasets where system_name = 'auta'").toInt();
        const int second = f.value("select id from datasets where system_name = 'auta_stare'").toInt();
        // Use: a row added through the data set's own windows.
        const int document = f.insert("insert into dokumenty (nazwa) values ('Zakup') returning id");
        auto rows = openRegister(rowsSpec("datasets_ext_auta"), f);
        QVERIFY(rows);
        answerRecordWindow(f, [&](TFormClassForm *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Auta"));
            w->findChild<NullableSpinBox *>(QStringLiteral("DBdocument_id"))->setNumber(document);
            w->OkButton->click();
        });
        rows->AddButton->click();
        QCOMPARE(boxTexts(f.answerer), QStringList());
        QCOMPARE(
            f.count("select count(*) from datasets_ext_auta where sys_deleted = 'no' and document_id = ?", {document}),
            1);
        // The rows register is destroyed before the data set is deleted, so no open window is left
        // on a table that is about to be dropped.
        rows.reset();

        // What refers to either data set.
        for (const QString &table : {QStringLiteral("datasets_ext_auta"), QStringLiteral("datasets_ext_auta_stare")}) {
            f.exec("insert into app_fields (nazwa, table_name, field_type, field_name, field_visible, sys_deleted) "
                   "values ('Marka', ?, 'T', 'cln_t1', 'no', 'no')",
                   {table});
            // Each data set gets two stored layouts, with its table name once at the end and once
            // at the start: modules_datasets_ext_auta and datasets_ext_auta_view for the first.
            // The delete has to find both forms.
            for (const QString &layout : {QStringLiteral("modules_") + table, table + QStringLiteral("_view")})
                f.exec("insert into uzytkownicy_uklady (uzytkownik_id, nazwa_ukladu) values (?, ?)",
                       {f.userId, layout});
        }
        const int type = f.insert("insert into typy_dokumentow (nazwa) values ('Umowa') returning id");
        // Both data sets are linked to the same document type and the same user, so the checks at
        // the end can tell a link that stayed from one that was never there.
        for (int set : {first, second}) {
            f.exec("insert into document_types_datasets (document_type_id, dataset_id) values (?, ?)", {type, set});
            f.exec("insert into users_datasets (user_id, dataset_id) values (?, ?)", {f.userId, set});
        }

        // Delete the first.
        definitions->RefreshAll();
        // The delete works on the grid's current row, so the first definition has to be located
        // before the button is clicked.
        QVERIFY(definitions->DBView->locate(first));
        f.answerer.answer(DialogService::Yes);
        definitions->DeleteButton->click();
        QCOMPARE(boxTexts(f.answerer), QStringList{"Czy na pewno chcesz usunąć wybraną pozycję?"});
        // The definition itself is only marked as deleted and its record stays, while its table is
        // really dropped. That is why one is checked through sys_deleted and the other through the
        // existence of the table.
        QCOMPARE(f.value("select sys_deleted from datasets where id = ?", {first}).toString(), QStringLiteral("yes"));
        QVERIFY(!tableExists(f, "datasets_ext_auta"));
        QVERIFY(tableExists(f, "datasets_ext_auta_stare"));
        QCOMPARE(column(f, "select table_name from app_fields order by id"), QStringList{"datasets_ext_auta_stare"});
        // The ids follow the order of the inserts, so the two layouts left are those of the second
        // data set, in the order the loop wrote them.
        QCOMPARE(column(f, "select nazwa_ukladu from uzytkownicy_uklady order by id"),
                 (QStringList{"modules_datasets_ext_auta_stare", "datasets_ext_auta_stare_view"}));
        // The links of document types and users to a deleted definition stay.
        QCOMPARE(column(f, "select dataset_id from document_types_datasets order by dataset_id"),
                 (QStringList{QString::number(first), QString::number(second)}));
        QCOMPARE(column(f, "select dataset_id from users_datasets order by dataset_id"),
                 (QStringList{QString::number(first), QString::number(second)}));
    }

    // The drop is part of the caller's transaction: rolled back, nothing of
    // it is left done.
    void dropRollsBackWithTheDelete()
    {
        FrameworkFixture f(kDefinitions);
        const int set = defineDataset(f, QStringLiteral("Auta"), QStringLiteral("auta"));
        f.exec("insert into app_fields (nazwa, table_name, field_type, field_name, field_visible, sys_deleted) "
               "values ('Marka', 'datasets_ext_auta', 'T', 'cln_t1', 'no', 'no')");
        {
            // tx is never committed, so the end of the block rolls it back. Inside the block the
            // same connection already sees the table gone, which proves that the drop was really
            // carried out before it was undone.
            Transaction tx(f.db());
            QCOMPARE(TDatasetsForm::DropDataset(f.db(), set), QStringLiteral("datasets_ext_auta"));
            QVERIFY(!tableExists(f, "datasets_ext_auta"));
        }
        // PostgreSQL undoes the drop of a table like any other change, so the table and the record
        // of its field come back together.
        QVERIFY(tableExists(f, "datasets_ext_auta"));
        QCOMPARE(column(f, "select table_name from app_fields"), QStringList{"datasets_ext_auta"});
    }

    // A table that cannot be dropped stops the delete with its message; the
    // definition stays live with its fields.
    void failedDropKeepsTheDefinition()
    {
        FrameworkFixture f(kDefinitions);
        const int set = defineDataset(f, QStringLiteral("Auta"), QStringLiteral("auta"));
        // With the table already taken away, the drop that belongs to the delete has nothing to
        // work on and fails, although the definition is still live.
        f.execAsOwner(QStringLiteral("drop table dbo.datasets_ext_auta"));
        auto definitions = openRegister(definitionsSpec(), f);
        QVERIFY(definitions);
        QVERIFY(definitions->DBView->locate(set));
        f.answerer.answer(DialogService::Yes);
        definitions->DeleteButton->click();
        // Only the error is expected in told; the question answered with Yes before it is not part
        // of that list.
        QCOMPARE(f.told, QStringList{"Błąd przy usuwaniu zbioru danych."});
        QCOMPARE(f.value("select sys_deleted from datasets where id = ?", {set}).toString(), QStringLiteral("no"));
        // The definition has to stay in the open listing too, not just in the database.
        QCOMPARE(definitions->GetRecordsCount(), 1);
    }

    // A table that cannot be made stops the save with its message; nothing is left.
    void failedCreateKeepsNothing()
    {
        FrameworkFixture f(kDefinitions);
        // This table occupies the name the new data set will need: "Zajęte" gives the identifier
        // zajete, and with the prefix that is datasets_ext_zajete.
        f.execAsOwner(QStringLiteral("create table dbo.datasets_ext_zajete (id integer)"));
        auto definitions = openRegister(definitionsSpec(), f);
        QVERIFY(definitions);
        answerRecordWindow(f, [&](TFormClassForm *w) {
            w->findChild<QLineEdit *>(QStringLiteral("DBname"))->setText(QStringLiteral("Zajęte"));
            QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("DBsystem_name"))->text(), QStringLiteral("zajete"));
            w->OkButton->click();
            // A refused save leaves the window open with what was entered. The handler therefore
            // has to cancel it, since the click on AddButton waits for the window to close.
            QVERIFY(w->isVisible());
            w->CancelButton->click();
        });
        definitions->AddButton->click();
        QCOMPARE(boxTexts(f.answerer), QStringList{"Błąd przy zakładaniu zbioru danych."});
        // The count has no condition on sys_deleted, so even a definition marked as deleted would
        // show up as something left behind.
        QCOMPARE(f.count("select count(*) from datasets"), 0);
    }

    // The name gives the identifier only while adding; a saved identifier is fixed.
    void identifierFollowsTheNameWhileAdding()
    {
        FrameworkFixture f(kDefinitions);
        const int id = defineDataset(f, "Auta", "Auta");
        TDatasetsEditForm form(f.ctx, nullptr);
        // An id of 0 starts a new record, while the id of a stored one, as used further down,
        // opens it for editing. SetFields() follows SetId() in both cases, before the test touches
        // an editor.
        QVERIFY(form.SetId(0, 0, QStringLiteral("datasets")));
        form.SetFields();
        auto *name = form.findChild<QLineEdit *>(QStringLiteral("DBname"));
        auto *identifier = form.findChild<QLineEdit *>(QStringLiteral("DBsystem_name"));
        // The identifier is the name in lower case, with the Polish letters reduced to plain ones
        // and the space turned into an underscore: "Łódź 2" gives lodz_2.
        name->setText(QStringLiteral("Łódź 2"));
        QCOMPARE(identifier->text(), QStringLiteral("lodz_2"));
        // While adding, the derived identifier is only a proposal: one entered by hand is taken as
        // it is.
        identifier->setText(QStringLiteral("wlasny"));
        QCOMPARE(identifier->text(), QStringLiteral("wlasny"));
        QVERIFY(identifier->isEnabled());

        TDatasetsEditForm edit(f.ctx, nullptr);
        QVERIFY(edit.SetId(id, 0, QStringLiteral("datasets")));
        edit.SetFields();
        auto *editName = edit.findChild<QLineEdit *>(QStringLiteral("DBname"));
        // The identifier must not follow this change, because the data set's table was named after
        // it. It keeps even its stored capital letter, "Auta", and its editor is disabled.
        editName->setText(QStringLiteral("Samochody"));
        QCOMPARE(edit.findChild<QLineEdit *>(QStringLiteral("DBsystem_name"))->text(), QStringLiteral("Auta"));
        QVERIFY(!edit.findChild<QLineEdit *>(QStringLiteral("DBsystem_name"))->isEnabled());
    }

    // Access ticks decide which links are forced and which options can be set.
    void optionRules_data()
    {
        QTest::addColumn<QStringList>("set");      // ticks set in this order
        QTest::addColumn<QStringList>("expected"); // column: enabled/checked as "e1c0"
        QTest::newRow("nothing") << QStringList{}
                                 << QStringList{"main_menu_add:e0c0", "link_to_user:e1c0",
                                                "link_to_user_required:e0c0"};
        // main_menu_edit can be set because the access tick before it enabled the option.
        // user_window_add stays disabled, since it hangs on the access from the user window, which
        // is not ticked here.
        QTest::newRow("main menu access opens its options")
            << QStringList{"show_in_main_menu", "main_menu_edit"}
            << QStringList{"main_menu_add:e1c0", "main_menu_edit:e1c1", "user_window_add:e0c0"};
        // The option is not just disabled but loses its tick as well, so no right to edit is left
        // behind without the access it depends on.
        QTest::newRow("main menu access cleared clears its options")
            << QStringList{"show_in_main_menu", "main_menu_edit", "-show_in_main_menu"}
            << QStringList{"main_menu_edit:e0c0"};
        // "e0c1" means ticked and locked: the link and its requirement are both forced, while the
        // contractor link stays free and clear.
        QTest::newRow("user window forces the user link")
            << QStringList{"show_in_user_window"}
            << QStringList{"link_to_user:e0c1", "link_to_user_required:e0c1", "link_to_customer:e1c0"};
        // Here clearing the access only unlocks. The ticks it forced remain and can now be removed
        // by hand, unlike the options of the main menu, which are cleared.
        QTest::newRow("user window cleared frees the link, still set")
            << QStringList{"show_in_user_window", "-show_in_user_window"}
            << QStringList{"link_to_user:e1c1", "link_to_user_required:e1c1"};
        QTest::newRow("contractor window forces the contractor link")
            << QStringList{"show_in_customer_window"}
            << QStringList{"link_to_customer:e0c1", "link_to_customer_required:e0c1"};
        QTest::newRow("proceeding window forces the document link")
            << QStringList{"show_in_proceeding_window"}
            << QStringList{"link_to_document:e0c1", "link_to_document_required:e0c1"};
        // The contractor link is free as long as no window forces it, so it can be cleared by
        // hand, and its requirement then goes with it.
        QTest::newRow("a link cleared clears its requirement")
            << QStringList{"link_to_customer", "link_to_customer_required", "-link_to_customer"}
            << QStringList{"link_to_customer_required:e0c0"};
    }
    void optionRules()
    {
        QFETCH(QStringList, set);
        QFETCH(QStringList, expected);
        FrameworkFixture f(kDefinitions);
        TDatasetsEditForm form(f.ctx, nullptr);
        QVERIFY(form.SetId(0, 0, QStringLiteral("datasets")));
        form.SetFields();
        // A leading minus clears a box: "-link_to_customer" drops the sign and unticks
        // link_to_customer. The order of the list counts, because each change can enable, force or
        // clear other boxes before the next one is made.
        for (const QString &s : set)
            tick(&form, s.startsWith(u'-') ? s.mid(1) : s)->setChecked(!s.startsWith(u'-'));
        // Only the boxes named in the row are checked, so a row says nothing about the others.
        for (const QString &e : expected) {
            const QString name = e.section(u':', 0, 0);
            const QCheckBox *box = tick(&form, name);
            QVERIFY2(box, qPrintable(name));
            // The two flags print as 1 or 0, so a box that is enabled but not ticked gives e1c0.
            // The name is put in front for the comparison, so that a failure shows which box was
            // wrong.
            const QString state = QStringLiteral("e%1c%2").arg(box->isEnabled()).arg(box->isChecked());
            QCOMPARE(name + u':' + state, e);
        }
    }

    // An edited definition offered to neither document nor proceeding windows
    // leaves every document type.
    void withoutDocumentAccessTheDocumentTypesLoseIt_data()
    {
        QTest::addColumn<bool>("documentAccess");
        QTest::addColumn<int>("links");
        QTest::newRow("document window access kept") << true << 1;
        QTest::newRow("no document access") << false << 0;
    }
    void withoutDocumentAccessTheDocumentTypesLoseIt()
    {
        QFETCH(bool, documentAccess);
        QFETCH(int, links);
        FrameworkFixture f(kDefinitions);
        const int id = defineDataset(f, "Auta", "Auta");
        const int type = f.insert("insert into typy_dokumentow (nazwa) values ('Umowa') returning id");
        // The link exists before the edit, because it is the save that removes it. The one link
        // stays with access from the document window, and 0 are left without it.
        f.exec("insert into document_types_datasets (document_type_id, dataset_id) values (?, ?)", {type, id});
        auto definitions = openRegister(definitionsSpec(), f);
        QVERIFY(definitions);
        QVERIFY(definitions->DBView->locate(id));
        answerRecordWindow(f, [&](TFormClassForm *w) {
            // The box is set in both data rows, so the outcome does not rest on the state in which
            // the window opens.
            tick(w, QStringLiteral("show_in_document_window"))->setChecked(documentAccess);
            w->OkButton->click();
        });
        definitions->EditButton->click();
        QCOMPARE(boxTexts(f.answerer), QStringList());
        QCOMPARE(f.count("select count(*) from document_types_datasets where dataset_id = ?", {id}), links);
    }

    // Inside a document's window the rows are that document's: no document
    // column or row, and a new row belongs to the document.
    void embeddedUnderADocument()
    {
        FrameworkFixture f(kRows);
        // "DCR" links the documents and the contractors and makes the document required. The users
        // are not linked, which the checks on user_name and UserRow rely on.
        defineDataset(f, "Auta", "Auta", "DCR");
        const int document = f.insert("insert into dokumenty (nazwa) values ('Zakup') returning id");
        const int other = f.insert("insert into dokumenty (nazwa) values ('Inny') returning id");
        // One row belongs to the document of the window and one to another document, so the count
        // of 1 below can only come out if the fixed condition is applied.
        f.exec("insert into datasets_ext_auta (document_id, sys_deleted) values (?, 'no'), (?, 'no')",
               {document, other});
        TDatasetForm rows(f.ctx, nullptr);
        // The condition is put into the query before SetListing(), and the document it applies to
        // comes with the configuration as SubId.
        rows.LocalQuery.setLine(QueryTemplate::FixedConditionLine, TDatasetForm::EmbeddedCondition("document_id"));
        ListingConfig c = config(rowsSpec("datasets_ext_auta"));
        c.SubId = document;
        QVERIFY(rows.SetListing(c));
        rows.show();
        // Showing the form is not enough: the checks wait until it reports its activation, which
        // needs the event loop to run.
        QVERIFY(QTest::qWaitFor([&] { return rows.FormActivated; }));
        QCOMPARE(rows.embeddedLink(), QStringLiteral("document_id"));
        QCOMPARE(rows.GetRecordsCount(), 1);
        QVERIFY(!shownColumns(rows).contains("document_name"));
        QVERIFY(!chooserColumns(rows).contains("document_name"));
        QVERIFY(shownColumns(rows).contains("customer_name"));
        QVERIFY(!shownColumns(rows).contains("user_name")); // not linked
        // The search modes follow the columns: what is hidden as a column cannot be searched by
        // either, while the linked contractor still can.
        QCOMPARE(rows.szMode->findText(QStringLiteral("Dokument")), -1);
        QVERIFY(rows.szMode->findText(QStringLiteral("Kontrahent")) >= 0);

        answerRecordWindow(f, [&](TFormClassForm *w) {
            QVERIFY(!w->findChild<QWidget *>(QStringLiteral("DocRow"))->isVisible());
            QVERIFY(w->findChild<QWidget *>(QStringLiteral("CustomerRow"))->isVisible());
            QVERIFY(!w->findChild<QWidget *>(QStringLiteral("UserRow"))->isVisible());
            // Required, hidden, and filled by the listing: the save passes.
            QVERIFY(FormBuilder::isRequired(w->findChild<QLabel *>(QStringLiteral("DocumentLabel"))));
            w->OkButton->click();
        });
        rows.AddButton->click();
        QCOMPARE(boxTexts(f.answerer), QStringList());
        // The new row appears at once beside the existing one. Had it been saved without the
        // document, the fixed condition would have kept it out and the count would still be 1.
        QCOMPARE(rows.GetRecordsCount(), 2);
        QCOMPARE(
            f.count("select count(*) from datasets_ext_auta where document_id = ? and sys_deleted = 'no'", {document}),
            2);
    }

    // External filters apply only when their register is docked.
    void externalFilterWithoutTheRegisterGivesNothing()
    {
        FrameworkFixture f(kRows);
        defineDataset(f, "Auta", "Auta", "D");
        // The row has no document, so a filter for some document would hide it and the count at
        // the end would be 0.
        f.exec("insert into datasets_ext_auta (sys_deleted) values ('no')");
        auto rows = openRegister(rowsSpec("datasets_ext_auta"), f);
        QVERIFY(rows);
        QCOMPARE(rows->GetRecordsCount(), 1);
        // The entries of the filter menu are told apart by their tag property, 100 for documents
        // and 102 for contractors, and not by their texts or positions.
        QAction *documents = nullptr;
        for (QAction *a : rows->FiltrZewnPopup->actions())
            if (a->property("tag").toInt() == 100)
                documents = a;
        QVERIFY(documents && documents->isVisible());
        for (QAction *a : rows->FiltrZewnPopup->actions())
            if (a->property("tag").toInt() == 102)
                QVERIFY(!a->isVisible()); // contractors are not linked
        // No register of documents is docked in this test, so the trigger has nothing to filter by
        // and the one row must stay.
        documents->trigger();
        QCOMPARE(rows->GetRecordsCount(), 1);
    }

    // A linked record reads as its name with the number, or for a user the login, in brackets; a
    // document without a number has no brackets at all. The apostrophes of the first document are
    // stored as character entities and must come out as plain characters.
    void linkedNames_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("setup"); // inserts one row, returning its id; empty: no link
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "document_id" << QString() << "(brak powiązania)";
        QTest::newRow("document") << "document_id"
                                  << "insert into dokumenty (nazwa, nr_rejestracyjny) values ('Umowa &#39;A&#39;', "
                                     "'12/2024') returning id"
                                  << "Umowa 'A' (12/2024)";
        QTest::newRow("document without a number") << "document_id"
                                                   << "insert into dokumenty (nazwa) values ('Notatka') returning id"
                                                   << "Notatka";
        // The status "run" adds its words after the number, so the order is name, number in
        // brackets, then the state of the proceeding.
        QTest::newRow("document in a running proceeding")
            << "document_id"
            << "insert into dokumenty (nazwa, nr_rejestracyjny, postepowanie_status) values ('Zakup', '7', 'run') "
               "returning id"
            << "Zakup (7) - postępowanie w toku";
        QTest::newRow("contractor") << "customer_id"
                                    << "insert into kontrahenci (nazwa, numer) values ('Kowalski', 'K-1') returning id"
                                    << "Kowalski (K-1)";
        QTest::newRow("user") << "user_id"
                              << "insert into uzytkownicy (login, imie_nazwisko) values ('ewa', 'Ewa Nowak') "
                                 "returning id"
                              << "Ewa Nowak (ewa)";
    }
    void linkedNames()
    {
        QFETCH(QString, column);
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        FrameworkFixture f(kRows);
        // An empty setup gives a null id rather than 0, which is how an unset link column reads
        // from the database.
        const QVariant id = setup.isEmpty() ? QVariant() : QVariant(f.insert(setup));
        QCOMPARE(TDatasetEditForm::LinkedName(f.db(), column, id), expected);
    }

    // Without links the row window shows only the data set's own fields.
    void rowWindowWithoutLinks()
    {
        FrameworkFixture f(kRows);
        defineDataset(f, "Notatki", "notatki");
        auto rows = openRegister(rowsSpec("datasets_ext_notatki"), f);
        QVERIFY(rows);
        answerRecordWindow(f, [&](TFormClassForm *w) {
            for (const char *row : {"DocRow", "CustomerRow", "UserRow"})
                QVERIFY(!w->findChild<QWidget *>(QString::fromLatin1(row))->isVisible());
            QCOMPARE(w->windowTitle(), QStringLiteral("Notatki"));
            // The module of contractors is not docked (there is no main window here).
            w->findChild<QToolButton *>(QStringLiteral("InsertCustomerBtn"))->click();
            w->CancelButton->click();
        });
        rows->AddButton->click();
        // click() works on a hidden button as long as it is enabled, so the message is reached
        // even though the contractor row is not shown. The record window stays open after it and
        // has to be cancelled by the handler.
        QCOMPARE(boxTexts(f.answerer), QStringList{"Moduł kontrahentów nie jest otwarty."});
    }

    // A new row copies the register's current row through the window's copy
    // button; an existing row shows the button disabled.
    void newRowCopiesTheCurrentRow()
    {
        FrameworkFixture f(kRows);
        defineDataset(f, "Auta", "Auta");
        // A data set's own field has two halves: the column in the table, made here, and the
        // record in app_fields that describes it. Both must name cln_t1, or the window would have
        // an editor without a column behind it.
        UserFieldDdl(f.db()).AddField(QStringLiteral("datasets_ext_auta"), u'T', QStringLiteral("cln_t1"), 50);
        f.exec("insert into app_fields (nazwa, nazwa_systemowa, description, table_name, field_type, field_name, "
               "field_size, field_editable, field_visible, sys_deleted) values ('Marka', 'marka', 'Marka', "
               "'datasets_ext_auta', 'T', 'cln_t1', 50, 'yes', 'yes', 'no')");
        const int source = f.insert("insert into datasets_ext_auta (cln_t1, sys_deleted, sys_user) "
                                    "values ('Skoda', 'no', 0) returning id");
        auto rows = openRegister(rowsSpec("datasets_ext_auta"), f);
        QVERIFY(rows);
        QVERIFY(rows->DBView->locate(source));
        // The handler only notes what it saw, and the comparison follows after the click. For a
        // new row the expected text is "V" for a visible, enabled button, followed by the copied
        // value: "VSkoda".
        QString seen;
        answerRecordWindow(f, [&](TFormClassForm *w) {
            seen += w->ImportujDaneBtn->isVisible() && w->ImportujDaneBtn->isEnabled() ? "V" : "-";
            // The consent is queued before the copy button is clicked, since the click asks the
            // question at once.
            f.answerer.answer(DialogService::Yes);
            w->ImportujDaneBtn->click();
            seen += w->GetAddFieldValue(QStringLiteral("cln_t1")).toString();
            w->OkButton->click();
        });
        rows->AddButton->click();
        QCOMPARE(seen, QStringLiteral("VSkoda"));
        QCOMPARE(boxTexts(f.answerer), QStringList{"Czy skopiować dane z zaznaczonego rekordu?"});
        // The source and its copy make 2, which shows that the copied value was saved and not only
        // displayed.
        QCOMPARE(f.count("select count(*) from datasets_ext_auta where cln_t1 = 'Skoda' and sys_deleted = 'no'"), 2);

        // The source is located again so that the edit opens a known row, whatever row the grid
        // made current after the add.
        QVERIFY(rows->DBView->locate(source));
        answerRecordWindow(f, [&](TFormClassForm *w) {
            seen = w->ImportujDaneBtn->isVisible() && !w->ImportujDaneBtn->isEnabled() ? "D" : "-";
            w->CancelButton->click();
        });
        rows->EditButtonClick();
        QCOMPARE(seen, QStringLiteral("D"));
    }

    // A picker shows only the columns it names, a data set's own field by its
    // system name, and learns the value column's field name.
    void pickerShowsTheNamedColumns()
    {
        FrameworkFixture f(kRows);
        defineDataset(f, "Auta", "Auta", "DC");
        UserFieldDdl(f.db()).AddField(QStringLiteral("datasets_ext_auta"), u'T', QStringLiteral("cln_t1"), 50);
        f.exec("insert into app_fields (nazwa, nazwa_systemowa, table_name, field_type, field_name, field_size, "
               "field_visible, sys_deleted) values ('Marka', 'marka', 'datasets_ext_auta', 'T', 'cln_t1', 50, 'yes', "
               "'no')");
        f.exec("insert into datasets_ext_auta (cln_t1, sys_deleted) values ('Skoda', 'no')");
        TDatasetForm picker(f.ctx, nullptr);
        // The names stand between semicolons: marka is the system name of the set's own field and
        // @customer the contractor link. The data set is linked to documents as well, but that
        // column is not named and so must not appear. Both properties are set before SetListing(),
        // after which the field name is in place.
        picker.VisibleColumns = QStringLiteral(";marka;@customer;");
        picker.ValueColumn = QStringLiteral("marka");
        QVERIFY(picker.SetListing(config(rowsSpec("datasets_ext_auta"), true)));
        picker.show();
        QVERIFY(QTest::qWaitFor([&] { return picker.FormActivated; }));
        QCOMPARE(picker.ValueColumn, QStringLiteral("cln_t1"));
        // The columns keep the order of the dataset, not that of VisibleColumns: the contractor
        // comes first although marka was named first.
        QCOMPARE(shownColumns(picker), (QStringList{"customer_name", "cln_t1"}));
        QStringList search;
        for (int i = 0; i < picker.szMode->count(); ++i)
            search << picker.szMode->itemText(i);
        // The search modes are narrowed to the same two columns, under their captions.
        QCOMPARE(search, (QStringList{"Kontrahent", "Marka"}));
        QCOMPARE(picker.GetRecordsCount(), 1);
    }

    // A link is picked from the register the program provides for it, after
    // the right is checked; without that register there is no button.
    void selectFromTheDatabase()
    {
        FrameworkFixture f(kRows);
        // Picking a contractor needs the right to the contractors' module, and signIn() comes
        // after the grant because it is what reads the rights.
        f.grant(f.userId, QStringLiteral("moduly_kontrahenci"));
        f.signIn(f.userId);
        // Contractors and users are both linked, but a register is provided only for contractors.
        // That difference is what the two visibility checks on the buttons compare.
        defineDataset(f, "Auta", "Auta", "CU");
        const int customer = f.insert("insert into kontrahenci (nazwa, numer, sys_user) values ('Kowalski', 'K-1', 0) "
                                      "returning id");
        // The provider is found by the key TKontrahenciForm and must be in place before the record
        // window opens, because the window shows the button only for a link that has one. It
        // returns the listing configured but not shown; the handler below shows it.
        f.ctx.pickerRegisters.insert(
            QStringLiteral("TKontrahenciForm"), [&f](QWidget *owner, const ListingConfig &c, const UserFieldDef &) {
                auto *list = new TKonfiguracjaPozycjeForm(f.ctx, owner);
                list->LocalQuery.setLine(QueryTemplate::SelectLine, QStringLiteral("select '' as record_user, K.id, "
                                                                                   "K.nazwa, 0 as ordering"));
                list->SetListing(c);
                return list;
            });
        auto rows = openRegister(rowsSpec("datasets_ext_auta"), f);
        QVERIFY(rows);
        answerRecordWindow(f, [&](TFormClassForm *w) {
            QVERIFY(w->findChild<QToolButton *>(QStringLiteral("SelectCustomerBtn"))->isVisible());
            QVERIFY(!w->findChild<QToolButton *>(QStringLiteral("SelectUserBtn"))->isVisible());
            // This answer is nested: it is queued while the record window is open, just before the
            // button that opens the picker is clicked. If the picker does not activate or the
            // contractor is not in it, the handler rejects, and the comparison of customer_name
            // then fails.
            f.answerer.answerWindow([&](QObject *window) {
                auto *picker = qobject_cast<TFormListingForm *>(window);
                picker->show();
                if (!QTest::qWaitFor([picker] { return picker->FormActivated; }) || !picker->DBView->locate(customer))
                    return int(QDialog::Rejected);
                picker->OkButton->click();
                return picker->result();
            });
            w->findChild<QToolButton *>(QStringLiteral("SelectCustomerBtn"))->click();
            // The editor shows the link in the form name and number, although the picker's own
            // query selects only the id and the name.
            QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("customer_name"))->text(),
                     QStringLiteral("Kowalski (K-1)"));
            w->OkButton->click();
        });
        rows->AddButton->click();
        QCOMPARE(boxTexts(f.answerer), QStringList());
        // The stored id is checked too, since the text in the window alone would not prove that
        // the link was saved.
        QCOMPARE(
            f.count("select count(*) from datasets_ext_auta where customer_id = ? and sys_deleted = 'no'", {customer}),
            1);
    }
};

QTEST_MAIN(TestDatasets)
#include "tst_datasets.moc"
