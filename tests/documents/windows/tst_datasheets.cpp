// The datasheet register and window: ranges picked in the spreadsheet
// window and stored at once, the restriction rule, the workbook kept coded,
// and workbooks registered with the service for the window that shows them.
#include "documents/core/spreadsheets.h"
#include "documents/windows/datasheetseditform.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/datasheetsform.h"
#include "documents/windows/spreadsheeteditorform.h"
#include "platform/office/zip.h"
#include "platform/widgets/inputtextform.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/documents/datasheetfixture.h"
#include "tests/support/programfolder.h"
#include "tests/support/recordwindowcontract.h"
#include "tests/support/registercontract.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;
namespace registers = arvena::test::registers;

namespace {
// Runs the datasheet window and its register against a fresh fixture database in each test. The
// two spec functions describe the window and the register to the shared contract tests, while the
// other tests open a window through shared helpers, queue answers for the dialogs, click, and then
// compare the widgets with the stored rows. Answers must be queued before the click that opens the
// dialog. This right is the one the fixture user is given, and both specs name it as their module.
const QString kRight = QStringLiteral("settings_datasheets");

// The cast is unchecked, so the caller must pass a form that really is a TDatasheetsEditForm. That
// holds for the forms made by newWindow and by the spec in windowSpec.
TDatasheetsEditForm *sheetWindow(fw::TFormClassForm *form)
{
    return static_cast<TDatasheetsEditForm *>(form);
}

// Fills what a valid datasheet needs without a dialog: the workbook bytes go straight into
// MStream, and the system name is derived here from the same name instead of relying on the window
// to react to setText.
void fillDatasheet(fw::TFormClassForm *form, const QString &name)
{
    auto *w = sheetWindow(form);
    w->DBname->setText(name);
    w->DBinternal_name->setText(MakeSystemName(name));
    w->MStream = test::datasheetWorkbook();
    w->DBfile_name->setText(QStringLiteral("kalkulacja.xlsx"));
}

// Hands out a raw pointer, with the register passed to the new window as its owner.
fw::TFormClassForm *newWindow(fw::TFormListingForm *owner)
{
    return new TDatasheetsEditForm(owner->frameworkContext(), owner);
}

// The new record is filled as "Alfa" while the existing row is "beta", so the two do not collide
// on their names.
contract::RecordWindowSpec windowSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("datasheets");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TDatasheetsEditForm>(ctx, nullptr); };
    spec.fill = [](fw::TFormClassForm *form) { fillDatasheet(form, QStringLiteral("Alfa")); };
    spec.existingRow = [](FrameworkFixture &f) { return test::addDatasheet(f.db(), QStringLiteral("beta")); };
    return spec;
}

registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("datasheets");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TDatasheetsForm>(ctx, nullptr); };
    spec.recordWindow = newWindow;
    spec.fill = fillDatasheet;
    // The helper takes the system name, so the row is added in lower case and its visible name is
    // set afterwards. For "Alfa" the row is created as "alfa" and then gets the name "Alfa", which
    // is what the contract looks for.
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        const int id = test::addDatasheet(f.db(), name.toLower());
        f.exec(QStringLiteral("update datasheets set name = ? where id = ?"), {name, id});
        return id;
    };
    return spec;
}

// Opens and activates the window for the given row; id 0 starts a new datasheet. The result is
// null when opening or activating fails, so callers check it with QVERIFY before using it.
std::unique_ptr<TDatasheetsEditForm> shownWindow(FrameworkFixture &f, int id, bool editable = true)
{
    auto form = contract::open(windowSpec(), f, id, editable);
    if (!form || !contract::showAndActivate(form.get()))
        return nullptr;
    // Ownership moves from the general form pointer to the typed one. The release comes after the
    // checks, so a window that failed to show is still deleted by the first pointer.
    return std::unique_ptr<TDatasheetsEditForm>(sheetWindow(form.release()));
}

// Plays the user of the spreadsheet window: checks what it shows, selects
// `area` on `sheet` and confirms; then types `name` as the identifier.
void answerPicking(FrameworkFixture &f, const QString &sheet, const QString &area, const QString &name,
                   QString *shown = nullptr, QString *shownName = nullptr)
{
    // Two answers are queued in the order in which the dialogs appear: first the spreadsheet
    // window, then the identifier prompt. The lambdas copy the strings because they run after this
    // function has returned, but the output pointers are copied as pointers, so their targets must
    // live until the click is done.
    f.answerer.answerWindow([=](QObject *window) {
        auto *editor = qobject_cast<TSpreadsheetEditorForm *>(window);
        if (!editor)
            return -1;
        // Reads the selection before changing it, so the caller gets what the window offered, for
        // example "Wyniki!B1", and not the area picked below.
        if (shown)
            *shown = editor->activeSheetName() + QLatin1Char('!') + editor->selectedArea();
        if (!editor->setActiveSheet(sheet) || !editor->selectArea(area))
            return -1;
        return int(QDialog::Accepted);
    });
    f.answerer.answerWindow([=](QObject *window) {
        auto *input = qobject_cast<TInputTextForm *>(window);
        if (!input)
            return -1;
        if (shownName)
            *shownName = input->Text->text();
        input->Text->setText(name);
        // An empty name plays the user who cancels the prompt; another name confirms it.
        return name.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
}

struct StoredRange {
    QString name;
    QString range;
    QString type;
    // The defaulted comparison works member by member and lets QCOMPARE compare whole lists of
    // ranges.
    bool operator==(const StoredRange &) const = default;
};

// Reads the ranges back in the order they were added, straight from the table, so a test sees what
// is stored and not what the window shows. Name and range pass through UnQuotText to be compared
// as plain text; the type is taken as it is.
QList<StoredRange> storedRanges(const FrameworkFixture &f, int datasheet)
{
    QSqlQuery q(f.db());
    q.prepare(QStringLiteral("select cells_range_name, cells_range, operation_type from datasheets_cells "
                             "where datasheet_id = ? order by id"));
    q.addBindValue(datasheet);
    q.exec();
    QList<StoredRange> ranges;
    while (q.next())
        ranges.append({UnQuotText(q.value(0).toString()), UnQuotText(q.value(1).toString()), q.value(2).toString()});
    return ranges;
}

// Builds the smallest OpenDocument workbook the tests need: one sheet "Dane" whose first cell
// holds the number 7. The mimetype entry goes in first, as the format expects.
QByteArray odsWorkbook()
{
    office::ZipWriter zip;
    zip.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet");
    zip.add(QStringLiteral("content.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
            "<table:table table:name=\"Dane\"><table:table-row><table:table-cell office:value-type=\"float\" "
            "office:value=\"7\"><text:p>7</text:p></table:table-cell></table:table-row></table:table>"
            "</office:spreadsheet></office:body></office:document-content>");
    return zip.finish();
}

// Reads the stored file and decodes it with the datasheet key, so a test can compare the result
// with the plain workbook bytes.
QByteArray decodedBlob(const FrameworkFixture &f, int id)
{
    TMemoryStream plain;
    decodeStoredContent(f.value(QStringLiteral("select file_blob from datasheets where id = ?"), {id}).toByteArray(),
                        DatasheetEncryptionKey(), plain);
    return plain.bytes();
}
} // namespace

// Qt Test runs the private slots one after another and calls a test once for each row of its _data
// slot. Each test makes its own fixture, so rows and queued answers do not carry over. The first
// slots pass the specs to the shared contracts; the rest cover what is particular to datasheets.
class TestDatasheets : public QObject {
    Q_OBJECT
private slots:
    void closingPaths_data() { contract::closingPathRows(); }
    void closingPaths() { contract::closingPath(windowSpec()); }
    void registerAddAndEdit() { registers::addAndEdit(registerSpec()); }
    void registerDeleting_data() { registers::deleting_data(); }
    void registerDeleting() { registers::deleting(registerSpec()); }
    void registerRights_data() { registers::rights_data(); }
    void registerRights() { registers::rights(registerSpec()); }
    void registerPicking() { registers::picking(registerSpec()); }

    void registerFilters_data();
    void registerFilters();
    void typedNameSetsSystemName_data();
    void typedNameSetsSystemName();
    void pickedRangeStoredAtOnce_data();
    void pickedRangeStoredAtOnce();
    void editedRangeKeepsItsType();
    void rangeOfMissingSheetCannotBeEdited();
    void deletingLastRangeSwitchesRestrictionOff();
    void restrictionsNeedRanges();
    void okWithoutWorkbookStaysOpen();
    void newDatasheetStartsFromTemplate();
    void workbookStoredCoded();
    void editedOdsStoredAsXlsx();
    void undecodableWorkbookOpensReadOnly_data();
    void undecodableWorkbookOpensReadOnly();
    void loadedFileNamesTheDatasheet();
    void storedWorkbooksRegisteredForTheirWindow();
};

// The counts belong to the three rows the test adds: two active and one inactive, together 3.
void TestDatasheets::registerFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("rows");
    QTest::newRow("all") << "Wszystkie" << 3;
    QTest::newRow("active") << "Aktywne" << 2;
    QTest::newRow("inactive") << "Nieaktywne" << 1;
}

void TestDatasheets::registerFilters()
{
    QFETCH(QString, filter);
    QFETCH(int, rows);
    FrameworkFixture f(kRight);
    test::addDatasheet(f.db(), QStringLiteral("a"));
    test::addDatasheet(f.db(), QStringLiteral("b"));
    // The third argument makes this the one inactive row, which "Nieaktywne" has to find and
    // "Aktywne" has to leave out.
    test::addDatasheet(f.db(), QStringLiteral("c"), QStringLiteral("no"));
    auto form = registers::openRegister(registerSpec(), f);
    QVERIFY(form);
    QAction *item = nullptr;
    // The filter is found by its menu text, so the test fails at the check below if a caption
    // changes, before anything is triggered.
    for (QAction *a : form->FiltrPopup->actions())
        if (a->text() == filter)
            item = a;
    QVERIFY(item);
    item->trigger();
    QCOMPARE(form->GetRecordsCount(), rows);
}

// The system name is lower case, with blanks turned into underscores and Polish letters into their
// plain forms: "Źródła Łódź" becomes "zrodla_lodz".
void TestDatasheets::typedNameSetsSystemName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("systemName");
    QTest::newRow("capitals and blanks") << "Kalkulacja Kosztów" << "kalkulacja_kosztow";
    QTest::newRow("polish letters") << "Źródła Łódź" << "zrodla_lodz";
}

void TestDatasheets::typedNameSetsSystemName()
{
    QFETCH(QString, typed);
    QFETCH(QString, systemName);
    FrameworkFixture f(kRight);
    auto w = shownWindow(f, 0);
    QVERIFY(w);
    // Letters are sent as key events, one by one, so the name changes the way it does under a
    // user's hands and the window can follow it into the system name.
    for (const QChar c : typed) // keyClicks takes only ASCII
        QTest::sendKeyEvent(QTest::Click, w->DBname, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(w->DBinternal_name->text(), systemName);
}

// The expected range joins sheet and area with an exclamation mark. A single cell stays
// "Wyniki!B1" and is not widened to "B1:B1".
void TestDatasheets::pickedRangeStoredAtOnce_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("range");
    QTest::newRow("read area") << false << "Arkusz1" << "B1:B2" << "Arkusz1!B1:B2";
    QTest::newRow("one cell, no colon") << false << "Wyniki" << "B1" << "Wyniki!B1";
    QTest::newRow("write area") << true << "Arkusz1" << "A1:C3" << "Arkusz1!A1:C3";
}

void TestDatasheets::pickedRangeStoredAtOnce()
{
    QFETCH(bool, write);
    QFETCH(QString, sheet);
    QFETCH(QString, area);
    QFETCH(QString, range);
    FrameworkFixture f(kRight);
    const int id = test::addDatasheet(f.db(), QStringLiteral("kalk"));
    auto w = shownWindow(f, id);
    QVERIFY(w);
    // Both lists have the same parts, so one test covers reading and writing; the chosen list also
    // decides the expected type, W or R.
    TDatasheetsEditForm::CellsList &list = write ? w->CellsToWrite : w->CellsToRead;
    QVERIFY(list.addButton->isEnabled());
    // With a workbook loaded a range can be added, but the restriction stays locked until the list
    // has at least one range.
    QVERIFY(!list.restriction->isEnabled());
    answerPicking(f, sheet, area, QStringLiteral("zakres_1"));
    list.addButton->click();
    // OK is not pressed here: the row must be in the table as soon as the two dialogs are
    // confirmed.
    const QList<StoredRange> expected{{QStringLiteral("zakres_1"), range, write ? "W" : "R"}};
    QCOMPARE(storedRanges(f, id), expected);
    QCOMPARE(list.view->topLevelItemCount(), 1);
    // Column 1 of the list shows the range; column 0 holds the name.
    QCOMPARE(list.view->currentItem()->text(1), range);
    QVERIFY(list.view->currentItem()->isSelected());
    QVERIFY(list.restriction->isEnabled());
    QVERIFY(list.editButton->isEnabled());

    // Cancelling the identifier stores nothing.
    answerPicking(f, sheet, area, QString());
    list.addButton->click();
    QCOMPARE(storedRanges(f, id), expected);
}

// The edit replaces the name and the range of the existing row. The comparison of the whole list
// also shows that no second row was added and that the type is still W.
void TestDatasheets::editedRangeKeepsItsType()
{
    FrameworkFixture f(kRight);
    const int id = test::addDatasheet(f.db(), QStringLiteral("kalk"));
    test::addDatasheetRange(f.db(), id, QStringLiteral("W"), QStringLiteral("wynik"), QStringLiteral("Wyniki!B1"));
    auto w = shownWindow(f, id);
    QVERIFY(w);
    QVERIFY(w->CellsToWrite.editButton->isEnabled()); // the first row is current
    QString shown;
    QString shownName;
    // The two output strings catch what the dialogs offered, which must be the stored range and
    // name, before the new values are given.
    answerPicking(f, QStringLiteral("Arkusz1"), QStringLiteral("B2:C4"), QStringLiteral("nowy"), &shown, &shownName);
    w->CellsToWrite.editButton->click();
    QCOMPARE(shown, QStringLiteral("Wyniki!B1"));
    QCOMPARE(shownName, QStringLiteral("wynik"));
    const QList<StoredRange> expected{{QStringLiteral("nowy"), QStringLiteral("Arkusz1!B2:C4"), QStringLiteral("W")}};
    QCOMPARE(storedRanges(f, id), expected);
    QCOMPARE(w->CellsToWrite.view->currentItem()->text(0), QStringLiteral("nowy"));
}

// The range points to a sheet the test workbook does not have. The error box must come before the
// spreadsheet window, so no window is recorded and the stored range stays as it was.
void TestDatasheets::rangeOfMissingSheetCannotBeEdited()
{
    FrameworkFixture f(kRight);
    const int id = test::addDatasheet(f.db(), QStringLiteral("kalk"));
    test::addDatasheetRange(f.db(), id, QStringLiteral("R"), QStringLiteral("stary"), QStringLiteral("Usunięty!A1"));
    auto w = shownWindow(f, id);
    QVERIFY(w);
    // Editing works on the current row, so the row is made current explicitly.
    w->CellsToRead.view->setCurrentItem(w->CellsToRead.view->topLevelItem(0));
    w->CellsToRead.editButton->click();
    QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Błędna nazwa arkusza."});
    QCOMPARE(f.answerer.windows(), QStringList());
    QCOMPARE(storedRanges(f, id).value(0).range, QStringLiteral("Usunięty!A1"));
}

void TestDatasheets::deletingLastRangeSwitchesRestrictionOff()
{
    FrameworkFixture f(kRight);
    const int id = test::addDatasheet(f.db(), QStringLiteral("kalk"));
    const int range =
        test::addDatasheetRange(f.db(), id, QStringLiteral("R"), QStringLiteral("wynik"), QStringLiteral("Arkusz1!B3"));
    // The restriction is stored as on while one range exists, so the window opens with the box
    // ticked and enabled. Deleting that range is then what switches it off.
    f.exec(QStringLiteral("update datasheets set read_from_specified_cells_only = 'yes' where id = ?"), {id});
    auto w = shownWindow(f, id);
    QVERIFY(w);
    QVERIFY(w->DBread_from_specified_cells_only->isChecked());
    QVERIFY(w->DBread_from_specified_cells_only->isEnabled());
    // Deleting goes by the selected rows, so the row is selected and not merely made current.
    w->CellsToRead.view->topLevelItem(0)->setSelected(true);

    // The first click is refused in the question box, and the row must still be there. The same
    // click answered with Yes then removes it.
    f.answerer.answer(DialogService::No);
    w->CellsToRead.deleteButton->click();
    QCOMPARE(f.count(QStringLiteral("select count(*) from datasheets_cells where id = ?"), {range}), 1);

    f.answerer.answer(DialogService::Yes);
    w->CellsToRead.deleteButton->click();
    QCOMPARE(f.count(QStringLiteral("select count(*) from datasheets_cells where id = ?"), {range}), 0);
    // The stored flag is already "no" although OK was not pressed: deleting the last range writes
    // the change at once, as adding a range does.
    QCOMPARE(f.value(QStringLiteral("select read_from_specified_cells_only from datasheets where id = ?"), {id})
                 .toString(),
             QStringLiteral("no"));
    QVERIFY(!w->DBread_from_specified_cells_only->isChecked());
    QVERIFY(!w->DBread_from_specified_cells_only->isEnabled());
    QVERIFY(!w->CellsToRead.deleteButton->isEnabled());
}

void TestDatasheets::restrictionsNeedRanges()
{
    // A restriction stored without ranges is switched off as the window opens,
    // and stays off when the window is confirmed.
    FrameworkFixture f(kRight);
    const int id = test::addDatasheet(f.db(), QStringLiteral("kalk"));
    f.exec(QStringLiteral("update datasheets set write_to_specified_cells_only = 'yes' where id = ?"), {id});
    auto w = shownWindow(f, id);
    QVERIFY(w);
    QVERIFY(!w->DBwrite_to_specified_cells_only->isChecked());
    QVERIFY(!w->DBwrite_to_specified_cells_only->isEnabled());
    w->DBname->setText(QStringLiteral("Inna nazwa"));
    w->OkButton->click();
    QCOMPARE(f.value(QStringLiteral("select write_to_specified_cells_only from datasheets where id = ?"), {id})
                 .toString(),
             QStringLiteral("no"));
}

void TestDatasheets::okWithoutWorkbookStaysOpen()
{
    FrameworkFixture f(kRight);
    auto w = shownWindow(f, 0);
    QVERIFY(w);
    QVERIFY(w->MStream.isEmpty()); // the test's program folder has no template
    QCOMPARE(w->DBfile_name->text(), QStringLiteral("skoroszyt.xlsx"));
    QVERIFY(!w->EditSheetButton->isEnabled());
    QVERIFY(!w->CellsToRead.addButton->isEnabled());
    // Name and system name are filled so that the missing workbook is the one thing left to
    // complain about; exactly one message is expected.
    w->DBname->setText(QStringLiteral("Pusty"));
    w->DBinternal_name->setText(QStringLiteral("pusty"));
    w->OkButton->click();
    QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Wczytaj plik skoroszytu."});
    QVERIFY(w->isVisible());
}

void TestDatasheets::newDatasheetStartsFromTemplate()
{
    FrameworkFixture f(kRight);
    // The window is opened but not yet shown, because the template is read on showing and
    // TemplatePath has to be set before that. This is why shownWindow is not used here.
    auto form = contract::open(windowSpec(), f, 0);
    QVERIFY(form);
    auto *w = sheetWindow(form.get());
    w->TemplatePath = test::programFolder() + QStringLiteral("templates/template.xlsx");
    QVERIFY(contract::showAndActivate(w));
    QCOMPARE(w->DBfile_name->text(), QStringLiteral("skoroszyt.xlsx"));
    // Opening the bytes as xlsx proves that a usable workbook was loaded, not just that the stream
    // is filled.
    const office::Workbook book = office::Workbook::open(w->MStream, QStringLiteral("xlsx"));
    QCOMPARE(book.sheetNames(), QStringList{"Arkusz1"});
    QVERIFY(w->EditSheetButton->isEnabled());
    QVERIFY(w->CellsToRead.addButton->isEnabled());
}

void TestDatasheets::workbookStoredCoded()
{
    FrameworkFixture f(kRight);
    auto w = shownWindow(f, 0);
    QVERIFY(w);
    // The id is taken before the window is confirmed, since the stored row is looked up by it
    // after closing.
    const int id = w->id();
    fillDatasheet(w.get(), QStringLiteral("Nowy"));
    w->OkButton->click();
    QVERIFY(!w->isVisible());
    // The decoded file must equal the original byte for byte, so saving may code the workbook but
    // not rewrite it.
    QCOMPARE(decodedBlob(f, id), test::datasheetWorkbook());
    QCOMPARE(f.value(QStringLiteral("select internal_name from datasheets where id = ?"), {id}).toString(),
             QStringLiteral("nowy"));
}

// Only the xlsx format is written back, so an edited ods workbook changes both its content and its
// file extension: "dane_2024.ods" becomes "dane_2024.xlsx".
void TestDatasheets::editedOdsStoredAsXlsx()
{
    FrameworkFixture f(kRight);
    const int id = test::addDatasheet(f.db(), QStringLiteral("kalk"));
    auto w = shownWindow(f, id);
    QVERIFY(w);
    w->MStream = odsWorkbook();
    w->DBfile_name->setText(QStringLiteral("dane_2024.ods"));
    // Returning -1 marks the window as not the expected one. The caption and the enabled button
    // are checked too, since the window must offer saving here and not just viewing.
    f.answerer.answerWindow([](QObject *window) {
        auto *editor = qobject_cast<TSpreadsheetEditorForm *>(window);
        if (!editor || editor->OkBtn()->text() != QLatin1String("Zapisz zmiany") || !editor->OkBtn()->isEnabled())
            return -1;
        // Adds the value 8 beside the existing 7, so the reopened file shows both that the edit
        // was kept and that the old content survived the conversion.
        editor->workbook().setCell(0, 1, 0, 8.0);
        return int(QDialog::Accepted);
    });
    w->EditSheetButton->click();
    // The new name appears as soon as the editor is confirmed, before the datasheet itself is
    // saved.
    QCOMPARE(w->DBfile_name->text(), QStringLiteral("dane_2024.xlsx"));
    w->OkButton->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(f.value(QStringLiteral("select file_name from datasheets where id = ?"), {id}).toString(),
             QStringLiteral("dane_2024.xlsx"));
    const office::Workbook stored = office::Workbook::open(decodedBlob(f, id), QStringLiteral("xlsx"));
    QCOMPARE(stored.sheetNames(), QStringList{"Dane"});
    QCOMPARE(stored.cell(0, 0, 0).toDouble(), 7.0);
    QCOMPARE(stored.cell(0, 1, 0).toDouble(), 8.0);
}

// One row is coded correctly but with a different key; the other has the right key but lacks its
// last 40 bytes. Both must be noticed as undecodable.
void TestDatasheets::undecodableWorkbookOpensReadOnly_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::newRow("another key") << codeStoredContent(test::datasheetWorkbook(), QStringLiteral("inny klucz"));
    QTest::newRow("cut short") << test::datasheetBlob(test::datasheetWorkbook()).chopped(40);
}

// The window still opens after the error box, but without a workbook and without editing, so the
// stored file cannot be replaced from it by mistake.
void TestDatasheets::undecodableWorkbookOpensReadOnly()
{
    QFETCH(QByteArray, blob);
    FrameworkFixture f(kRight);
    const int id = test::addDatasheet(f.db(), QStringLiteral("kalk"));
    f.exec(QStringLiteral("update datasheets set file_blob = ? where id = ?"), {blob, id});
    auto w = shownWindow(f, id);
    QVERIFY(w);
    QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Błąd przy deszyfracji pliku."});
    QVERIFY(!w->FormEditable());
    QVERIFY(w->MStream.isEmpty());
    QVERIFY(!w->LoadFileButton->isEnabled());
    QVERIFY(!w->EditSheetButton->isEnabled());
}

// The file name supplies the other names: "koszty_budowy.xlsx" gives the name "koszty budowy",
// with the underscore turned into a blank, and the system name "koszty_budowy".
void TestDatasheets::loadedFileNamesTheDatasheet()
{
    FrameworkFixture f(kRight);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("koszty_budowy.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(test::datasheetWorkbook());
    // Closing writes out the buffered bytes, so the window reads the complete file.
    file.close();
    auto w = shownWindow(f, 0);
    QVERIFY(w);
    // The chooser is replaced by a function that returns the path at once, so no file dialog
    // opens.
    w->setFileChooser([&](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
        return path;
    });
    w->LoadFileButton->click();
    QCOMPARE(w->DBfile_name->text(), QStringLiteral("koszty_budowy.xlsx"));
    QCOMPARE(w->DBname->text(), QStringLiteral("koszty budowy"));
    QCOMPARE(w->DBinternal_name->text(), QStringLiteral("koszty_budowy"));
    QCOMPARE(w->MStream, test::datasheetWorkbook());
    QVERIFY(w->CellsToRead.addButton->isEnabled());

    // A file that cannot be read clears the workbook.
    w->setFileChooser([&](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
        return dir.filePath(QStringLiteral("brak.xlsx"));
    });
    w->LoadFileButton->click();
    QVERIFY(w->MStream.isEmpty());
    QVERIFY(w->DBfile_name->text().isEmpty());
    QCOMPARE(registers::boxTexts(f.answerer),
             QStringList{"Wystąpił błąd przy odczycie pliku. Upewnij się czy nie jest używany przez inną aplikację."});
}

void TestDatasheets::storedWorkbooksRegisteredForTheirWindow()
{
    FrameworkFixture f(kRight);
    // The helper gets a connection of its own, bound to the user before the helper is made,
    // besides the fixture's connection.
    test::MemberConnection own(f.database);
    f.database.bindSession(own.db(), f.userId);
    TSpreadsheetsHelper helper(own.db(), f.db(), KeyProfiles(TMemIniFile()), f.userId, DatasheetEncryptionKey());
    f.ctx.workbooks = [&helper] { return static_cast<fw::WorkbookService *>(&helper); };

    // The key is the letter, a hash sign and the id, so 'D' and 12 give "D#12". The last argument
    // names the window the entry belongs to, which later decides what is dropped.
    registerStoredWorkbook(f.ctx, test::datasheetWorkbook(), QStringLiteral("C:/x/kalk.xlsx"), QLatin1Char('D'), 12,
                           QStringLiteral("okno-1"));
    registerStoredWorkbook(f.ctx, test::datasheetWorkbook(), QStringLiteral("kalk.xlsx"), QLatin1Char('P'), 3,
                           QStringLiteral("okno-2"));
    // A text file is passed over without an entry, so "D#13" must not exist.
    registerStoredWorkbook(f.ctx, QByteArray("tekst"), QStringLiteral("opis.txt"), QLatin1Char('D'), 13,
                           QStringLiteral("okno-1"));
    QVERIFY(helper.entry(QStringLiteral("D#12")));
    QCOMPARE(helper.entry(QStringLiteral("D#12"))->ExtIdentifier, QStringLiteral("okno-1"));
    QCOMPARE(helper.GetCellValue(QStringLiteral("D#12"), QString(), QStringLiteral("B3")).toDouble(), 30.0);
    QVERIFY(helper.entry(QStringLiteral("P#3")));
    QVERIFY(!helper.entry(QStringLiteral("D#13")));

    // Dropping goes by window: "D#12" belonged to okno-1 and disappears, while "P#3" of okno-2
    // stays.
    dropWindowWorkbooks(f.ctx, QStringLiteral("okno-1"));
    QVERIFY(!helper.entry(QStringLiteral("D#12")));
    QVERIFY(helper.entry(QStringLiteral("P#3")));

    // A datasheet window drops its workbook from the cache when it closes.
    const int id = test::addDatasheet(f.db(), QStringLiteral("kalk"));
    QVERIFY(helper.OpenDatasheetFromDatabase(QStringLiteral("kalk")) >= 0);
    QVERIFY(helper.entry(QStringLiteral("kalk")));
    auto w = shownWindow(f, id);
    QVERIFY(w);
    w->CancelButton->click();
    // The window is destroyed before the check, so the cache entry must be gone once closing and
    // destruction are both done.
    w.reset();
    QVERIFY(!helper.entry(QStringLiteral("kalk")));
}

QTEST_MAIN(TestDatasheets)
#include "tst_datasheets.moc"
