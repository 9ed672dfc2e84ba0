/*
 * Checks the register of additional field definitions and its edit window against a database that
 * each test seeds with its own SQL. Some tests build the edit form directly, choose a field type
 * and read back which editors are shown and required. Others open the whole register through a
 * shared spec, click its buttons and then query the tables for the resulting definitions, columns
 * and saved layouts. Answers to modal windows and questions are set up before the click or call
 * that opens them, because control comes back only once they have been dealt with.
 */
#include "framework/widgets/nullablespinbox.h"
#include "framework/windows/appfieldseditform.h"
#include "framework/windows/appfieldsform.h"
#include "registercontract.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace arvena;
using namespace arvena::test::registers;
using arvena::fw::TAppFieldsEditForm;
using arvena::fw::TAppFieldsForm;
using arvena::fw::TFormClassForm;
using arvena::test::FrameworkFixture;

namespace {
// Used for both the fixture and the register spec, so the two name the same module.
const QString kModule = QStringLiteral("ustawienia_pola_dodatkowe");

// Tells openRegister how to build the register and its edit window. The cast in recordWindow is
// unchecked and relies on the owner being the TAppFieldsForm that create makes.
RegisterSpec appFieldsSpec()
{
    RegisterSpec spec;
    spec.table = QStringLiteral("app_fields");
    spec.module = kModule;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TAppFieldsForm>(ctx, nullptr); };
    spec.recordWindow = [](fw::TFormListingForm *owner) {
        return static_cast<TAppFieldsForm *>(owner)->createEditForm();
    };
    return spec;
}

// The editors a user sees, by name, and the bold (required) labels among them.
QString shownEditors(TFormClassForm *form)
{
    // The first page must be laid out by a QFormLayout: the result of the cast is used without a
    // null check.
    auto *layout = qobject_cast<QFormLayout *>(form->firstPage()->layout());
    QStringList names;
    // Names come out in the order of the bindings, not of the rows on screen, so the expected
    // strings in the tests follow that order.
    for (const auto &b : form->bindings().all()) {
        // Editors with a button beside them sit in a cell of their own.
        QWidget *row = layout->indexOf(b->widget()) >= 0 ? b->widget() : b->widget()->parentWidget();
        // The layout is asked rather than the widget, since isVisible() is false for every child
        // of a window that has not been shown, as in the tests that never show the form.
        if (!layout->isRowVisible(row))
            continue;
        // A required editor gets a star: a bold label on nazwa gives "nazwa*", a plain one
        // "nazwa".
        names << b->column() + (b->label()->font().bold() ? QStringLiteral("*") : QString());
    }
    return names.join(QLatin1Char(' '));
}

// Picks a field type the way a user would. Changing the index in code does not make QComboBox emit
// activated, so it is emitted by hand for handlers that listen to user choices.
void chooseType(TFormClassForm *form, const QString &type)
{
    auto *combo = form->findChild<QComboBox *>(QStringLiteral("DBField_Type"));
    // Looks up the type code held as item data, such as "L", not the caption. An unknown code
    // gives -1, which clears the selection.
    const int index = combo->findData(type);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}
} // namespace

// QTest runs each private slot as a test and feeds it the rows of the slot with the same name plus
// "_data". The fixture is created inside the test body, so every data row gets one of its own.
class TestAppFields : public QObject {
    Q_OBJECT
private slots:
    // Only the editors of the chosen type are shown; those the definition
    // needs are required.
    void editorsOfTheType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("editors");
        // Ends in a space so that a type's own editors can follow directly, while checks begins
        // with one. Type C adds no editors, so its row trims this string; a double space would
        // fail the exact comparison.
        const QString common = "description* nazwa* nazwa_systemowa* field_type ";
        const QString checks = " field_visible field_editable field_required";
        QTest::newRow("T") << "T" << common + "field_size* field_mask" + checks;
        QTest::newRow("C") << "C" << common.trimmed() + checks;
        QTest::newRow("N") << "N" << common + "spin_edit_min_value spin_edit_max_value" + checks;
        QTest::newRow("L") << "L" << common + "field_size* field_options* spreadsheet_range_id" + checks;
        // With no data set chosen yet, only dataset_id is required among the three data set
        // editors. rangeAndDataSetRules covers the change once one is picked.
        QTest::newRow("X") << "X"
                           << common + "field_size* dataset_id* list_visible_columns dataset_value_column" + checks;
        QTest::newRow("H") << "H" << common + "field_size*" + checks;
    }
    void editorsOfTheType()
    {
        QFETCH(QString, type);
        QFETCH(QString, editors);
        FrameworkFixture f(kModule);
        TAppFieldsEditForm form(f.ctx, nullptr, QStringLiteral("kontrahenci"));
        // Gives the record the same table that was passed to the constructor. It is assigned
        // before SetId and SetFields, and a type is chosen only after both.
        form.ListingAppendSQL = [](TFormClassForm *w) {
            w->setFieldValue(QStringLiteral("table_name"), QStringLiteral("kontrahenci"));
        };
        QVERIFY(form.SetId(0, 0, QStringLiteral("app_fields")));
        form.SetFields();
        chooseType(&form, type);
        QCOMPARE(shownEditors(&form), editors);
        QVERIFY(form.findChild<QComboBox *>(QStringLiteral("DBField_Type"))->isEnabled());
    }

    // A list field's items are required until a workbook range supplies
    // them; a data set's columns are offered by what it links.
    void rangeAndDataSetRules()
    {
        FrameworkFixture f(kModule);
        f.exec(QStringLiteral("insert into datasheets (name, active, sys_deleted) values ('Cennik', 'yes', 'no')"));
        // Takes the datasheet's generated id from the row inserted just above, which ties the
        // range "ceny" to "Cennik".
        f.exec(QStringLiteral("insert into datasheets_cells (datasheet_id, cells_range_name, cells_range, "
                              "operation_type) select id, 'ceny', 'A1:A9', 'R' from datasheets"));
        // Only link_to_document is 'yes', so of the three links just the document one may turn up
        // among the offered value columns.
        f.exec(QStringLiteral("insert into datasets (system_name, name, sys_deleted, ordering, link_to_document, "
                              "link_to_customer, link_to_user) values ('umowy', 'Umowy', 'no', 1, 'yes', 'no', 'no')"));
        // The table name is "datasets_ext_" followed by the data set's system name, which makes
        // Strona a field of Umowy.
        f.exec(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, table_name, field_type, sys_deleted) "
                              "values ('Strona', 'strona', 'datasets_ext_umowy', 'T', 'no')"));
        TAppFieldsEditForm form(f.ctx, nullptr, QStringLiteral("kontrahenci"));
        form.ListingAppendSQL = [](TFormClassForm *w) {
            w->setFieldValue(QStringLiteral("table_name"), QStringLiteral("kontrahenci"));
        };
        QVERIFY(form.SetId(0, 0, QStringLiteral("app_fields")));
        form.SetFields();
        chooseType(&form, QStringLiteral("L"));
        auto *range = form.findChild<QComboBox *>(QStringLiteral("DBspreadsheet_range_id"));
        QCOMPARE(range->itemText(0), QStringLiteral("Cennik  >  ceny"));
        range->setCurrentIndex(0);
        // Section 4 onwards skips the four editors common to all types. Choosing a range has moved
        // the star: field_options loses it and spreadsheet_range_id gains it.
        QCOMPARE(shownEditors(&form).section(' ', 4), QStringLiteral("field_size* field_options "
                                                                     "spreadsheet_range_id* field_visible "
                                                                     "field_editable field_required"));
        QVERIFY(!form.findChild<QLineEdit *>(QStringLiteral("DBField_Options"))->isEnabled());

        chooseType(&form, QStringLiteral("X"));
        // Switching from L to X must drop the chosen range, so that it does not linger in an
        // editor the new type hides.
        QCOMPARE(range->currentIndex(), -1);
        auto *dataset = form.findChild<QComboBox *>(QStringLiteral("DBdataset_id"));
        auto *valueColumn = form.findChild<QComboBox *>(QStringLiteral("DBdataset_value_column"));
        // This choice offers no value columns, so the list must be empty and disabled. Picking
        // Umowy next shows that the list is refilled on each change.
        dataset->setCurrentIndex(dataset->findData(-2));
        QCOMPARE(valueColumn->count(), 0);
        QVERIFY(!valueColumn->isEnabled());
        dataset->setCurrentIndex(dataset->findText(QStringLiteral("Zbiory danych > Umowy")));
        QVERIFY(valueColumn->isEnabled());
        // Each item is joined as data=text, so one comparison covers the stored key, the caption
        // and the order: the link "@document" first, then the data set's own field "strona".
        QStringList offered;
        for (int i = 0; i < valueColumn->count(); ++i)
            offered << valueColumn->itemData(i).toString() + QLatin1Char('=') + valueColumn->itemText(i);
        QCOMPARE(offered, (QStringList{"@document=System > Dokument", "strona=Strona"}));
        // Sections 0 to 3 are the common editors and 4 is field_size, so 5 to 7 are the data set
        // editors. All three are now required.
        QCOMPARE(shownEditors(&form).section(' ', 5, 7),
                 QStringLiteral("dataset_id* list_visible_columns* dataset_value_column*"));
    }

    // The whole path through the register: a new definition gets its names
    // from its caption and its column; deleting it drops the column.
    void defineAndDeleteThroughTheRegister()
    {
        FrameworkFixture f(kModule);
        // A saved layout for the contractors' register, there to be removed when a field is added
        // to that table.
        f.exec(QStringLiteral("insert into uzytkownicy_uklady (uzytkownik_id, nazwa_ukladu) values (?, "
                              "'moduly_kontrahenci')"),
               {f.adminId});
        auto form = openRegister(appFieldsSpec(), f);
        QVERIFY(form);
        form->TC->setCurrentIndex(1); // contractors
        QCOMPARE(form->TC->tabText(1), QStringLiteral("Kontrahenci"));
        // Set up before Add is clicked, because the record window is filled in and accepted while
        // that click is being handled.
        answerRecordWindow(f, [](TFormClassForm *w) {
            // The line break tests how names are derived: "Numer umowy\r\nramowej" must become the
            // one-line name "Numer umowy ramowej" and the identifier "numer_umowy_ramowej".
            w->findChild<QPlainTextEdit *>(QStringLiteral("DBdescription"))
                ->setPlainText(QStringLiteral("Numer umowy\r\nramowej"));
            chooseType(w, QStringLiteral("T"));
            w->findChild<fw::NullableSpinBox *>(QStringLiteral("DBField_Size"))->setNumber(120);
            w->OkButton->click();
        });
        form->AddButton->click();
        // Message boxes and errors are checked first, so a refused save shows its text instead of
        // a puzzling mismatch further down.
        QCOMPARE(boxTexts(f.answerer), QStringList());
        QCOMPARE(f.errors, QStringList());
        const int id = form->GetSelectedID();
        QVERIFY(id > 0);
        // The column name is built from the new record's id: id 7 would give "cln_t7".
        const QString column = QStringLiteral("cln_t") + QString::number(id);
        // concat_ws skips nulls, so a field left unset shortens the string and fails the
        // comparison too.
        QCOMPARE(f.value(QStringLiteral("select concat_ws('|', nazwa, nazwa_systemowa, table_name, field_name, "
                                        "field_size, ordering) from app_fields where id = ?"),
                         {id})
                     .toString(),
                 QStringLiteral("Numer umowy ramowej|numer_umowy_ramowej|kontrahenci|%1|120|1").arg(column));
        // PostgreSQL keeps a catalogue entry for a dropped column, hence the attisdropped
        // condition. The same query serves before and after the deletion.
        const QString columnSql = QStringLiteral("select count(*) from pg_attribute where attrelid = "
                                                 "'dbo.kontrahenci'::regclass and attname = ? and not attisdropped");
        QCOMPARE(f.count(columnSql, {column}), 1);
        QCOMPARE(f.count(QStringLiteral("select count(*) from uzytkownicy_uklady")), 0);

        // Deleting asks for confirmation, so the Yes must be waiting before the click.
        f.answerer.answer(DialogService::Yes);
        form->DeleteButton->click();
        QCOMPARE(f.errors, QStringList());
        QCOMPARE(f.count(columnSql, {column}), 0);
        // The row has to be gone altogether; one merely marked in sys_deleted would still be
        // counted.
        QCOMPARE(f.count(QStringLiteral("select count(*) from app_fields where id = ?"), {id}), 0);
    }

    void movingAFieldDeletesTheTableLayouts_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<QStringList>("order");
        // Both rows expect the same result because they make the same swap from opposite ends:
        // "up" moves termin from 2 to 1, "down" moves kwota from 1 to 2.
        QTest::newRow("up") << true << QStringList{"termin", "kwota"};
        QTest::newRow("down") << false << QStringList{"termin", "kwota"};
    }
    // Moving a field moves the column in the table's registers, so their
    // saved layouts go; those of other tables stay.
    void movingAFieldDeletesTheTableLayouts()
    {
        QFETCH(bool, up);
        QFETCH(QStringList, order);
        FrameworkFixture f(kModule);
        const int kwota = f.insert(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, table_name, "
                                                  "field_type, sys_deleted, ordering) values ('Kwota', 'kwota', "
                                                  "'kontrahenci', 'R', 'no', 1) returning id"));
        const int termin = f.insert(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, table_name, "
                                                   "field_type, sys_deleted, ordering) values ('Termin', 'termin', "
                                                   "'kontrahenci', 'D', 'no', 2) returning id"));
        // One layout belongs to the table whose field is moved and one to another register, so the
        // test sees both the deletion and its limits.
        f.exec(QStringLiteral("insert into uzytkownicy_uklady (uzytkownik_id, nazwa_ukladu) values (?, "
                              "'moduly_kontrahenci'), (?, 'moduly_zadania')"),
               {f.adminId, f.userId});
        auto form = openRegister(appFieldsSpec(), f);
        QVERIFY(form);
        auto *fields = qobject_cast<TAppFieldsForm *>(form.get());
        form->TC->setCurrentIndex(1); // contractors
        // The buttons act on the selected record, so the field to move is located first.
        QVERIFY(form->DBView->locate(up ? termin : kwota));
        QTest::mouseClick(up ? fields->UpBtn : fields->DownBtn, Qt::LeftButton);
        QCOMPARE(f.errors, QStringList());
        QCOMPARE(f.value(QStringLiteral("select string_agg(nazwa_systemowa, ',' order by ordering) from app_fields "
                                        "where table_name = 'kontrahenci'"))
                     .toString()
                     .split(u','),
                 order);
        // No ordering is needed in the aggregate, as a single layout should remain. Had both been
        // deleted, the null result would read as an empty string and fail.
        QCOMPARE(f.value(QStringLiteral("select string_agg(nazwa_ukladu, ',') from uzytkownicy_uklady")).toString(),
                 QStringLiteral("moduly_zadania"));
    }

    // Picking a field offers the documents' fields alone.
    void pickingListsDocumentFields()
    {
        FrameworkFixture f(kModule);
        f.exec(QStringLiteral("insert into datasets (system_name, name, sys_deleted, ordering) values "
                              "('umowy', 'Umowy', 'no', 1)"));
        // One field for documents and one for contractors: picking must list the first and leave
        // out the second.
        f.exec(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, table_name, field_type, sys_deleted, "
                              "ordering) values ('Kwota', 'kwota', 'dokumenty', 'R', 'no', 1), "
                              "('Termin', 'termin', 'kontrahenci', 'D', 'no', 1)"));
        auto normal = openRegister(appFieldsSpec(), f);
        QVERIFY(normal);
        QCOMPARE(normal->TC->count(), 5);
        // The data set inserted above has a tab of its own, after the four others.
        QCOMPARE(normal->TC->tabText(4), QStringLiteral("Umowy"));
        // The last argument opens the register for picking, where the tabs shrink to the single
        // documents one.
        auto picking = openRegister(appFieldsSpec(), f, true);
        QVERIFY(picking);
        QCOMPARE(picking->TC->count(), 1);
        QCOMPARE(picking->TC->tabText(0), QStringLiteral("Pola dodatkowe dla dokumentów i postępowań"));
        QCOMPARE(picking->GetRecordsCount(), 1);
        QCOMPARE(picking->GetRecordTitle(), QStringLiteral("Kwota"));
        // The type shows as the field window names it.
        const int typeColumn = picking->DBView->columnOf("DBViewfield_type");
        QCOMPARE(picking->LocalDS->data(picking->LocalDS->indexOfOrdinal(0).siblingAtColumn(typeColumn)).toString(),
                 QStringLiteral("Pole waluty"));
    }

    // The same short name may stand in two tables; an identifier only once.
    void namesUniqueWhereTheyMustBe_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("systemName");
        QTest::addColumn<QStringList>("boxes");
        // Both rows reuse the caption "Kwota" already taken in kontrahenci. "kwota_2" is accepted
        // without a message, while "kwota" is refused even though it is for a different table.
        QTest::newRow("other table, other identifier") << "dokumenty"
                                                       << "kwota_2" << QStringList();
        QTest::newRow("same identifier") << "dokumenty"
                                         << "kwota"
                                         << QStringList{
                                                "W bazie występuje już wartość wprowadzona w polu \"Identyfikator\"."};
    }
    void namesUniqueWhereTheyMustBe()
    {
        QFETCH(QString, table);
        QFETCH(QString, systemName);
        QFETCH(QStringList, boxes);
        FrameworkFixture f(kModule);
        f.exec(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, description, table_name, field_type, "
                              "sys_deleted) values ('Kwota', 'kwota', 'Kwota', 'kontrahenci', 'R', 'no')"));
        TAppFieldsEditForm form(f.ctx, nullptr, table);
        form.ListingAppendSQL = [table](TFormClassForm *w) { w->setFieldValue(QStringLiteral("table_name"), table); };
        QVERIFY(form.SetId(0, 0, QStringLiteral("app_fields")));
        form.SetFields();
        // Registered before showModal, which blocks: the callback shows the form, fills it in and
        // ends it from inside that call.
        f.answerer.answerWindow([&](QObject *) {
            form.show();
            // The editors are filled in only once the form reports itself shown. If that never
            // happens within the wait, -1 is returned instead.
            if (!QTest::qWaitFor([&] { return form.FormShowed; }))
                return -1;
            form.findChild<QPlainTextEdit *>(QStringLiteral("DBdescription"))->setPlainText(QStringLiteral("Kwota"));
            chooseType(&form, QStringLiteral("R"));
            // Set after the description, since the identifier can be derived from the caption and
            // the test needs its own value to stand.
            form.findChild<QLineEdit *>(QStringLiteral("DBnazwa_systemowa"))->setText(systemName);
            form.OkButton->click();
            // A refused save leaves the window open. It is closed here so that showModal can
            // return and the message can be compared.
            if (form.isVisible())
                form.close();
            return form.result();
        });
        form.showModal();
        QCOMPARE(boxTexts(f.answerer), boxes);
    }
};

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestAppFields)
#include "tst_appfields.moc"
