// Workbook files: what the readers take from .xlsx, .ods and .csv, the
// round trip that rewrites only the changed cells of a read package, the
// writers, and hostile files refused with a Polish message.
#include "officefixture.h"

#include "platform/office/workbook.h"
#include "tests/support/testdata.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace arvena::office;
using namespace arvena::office::test;

namespace {

// One cell for each way a value is stored: shared string, number, logical value, error, rich
// inline text, date by style, and blank shared string. Row 2 is left out on purpose of the tests
// that add it. C3 and D3 are masters of shared formulas, whose copies in C4, C5 and D4 carry an
// index and no text. The stored results are what cells show until something they depend on
// changes.
const QByteArray DataRows =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>12.5</v></c><c r=\"C1\" t=\"b\"><v>1</v></c>"
    "<c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E1\" t=\"inlineStr\"><is><r><t>Za</t></r><r><t>żółć</t></r></is></c>"
    "<c r=\"F1\" s=\"1\"><v>45322</v></c><c r=\"G1\" t=\"s\"><v>1</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><f>B1*2</f><v>25</v></c><c r=\"B3\" t=\"str\"><f>A1&amp;\"!\"</f><v>Ala!</v></c>"
    "<c r=\"C3\"><f t=\"shared\" ref=\"C3:C5\" si=\"0\">'Druga strona'!A1+$B$1</f><v>13.5</v></c>"
    "<c r=\"D3\"><f t=\"shared\" ref=\"D3:D4\" si=\"1\">SUM(A:A,$1:1)</f><v>25</v></c></row>"
    "<row r=\"4\"><c r=\"C4\"><f t=\"shared\" si=\"0\"/><v>14.5</v></c><c r=\"D4\"><f t=\"shared\" si=\"1\"/><v>0</v></c></row>"
    "<row r=\"5\"><c r=\"C5\"><f t=\"shared\" si=\"0\"/><v>12.5</v></c><c r=\"D5\"><f>Stawka*10</f><v>230</v></c></row>";

// The spans attribute is there to show which rows were rewritten: a changed row loses it, an
// untouched one keeps it.
const QByteArray SecondRows = "<row r=\"1\" spans=\"1:1\"><c r=\"A1\"><v>1</v></c></row>"
                              "<row r=\"2\" spans=\"1:1\"><c r=\"A2\"><v>2</v></c></row>";

// The second sheet is the active one. Obszar is defined twice, once for the whole workbook as
// A1:A2 and once for the second sheet as A2, so that the choice between them can be tested; Stawka
// is a formula and not an area.
QByteArray dataWorkbook()
{
    return xlsx({{QStringLiteral("Dane"), DataRows}, {QStringLiteral("Druga strona"), SecondRows}},
                {QStringLiteral("Ala"), QStringLiteral("   ")}, 1,
                "<definedName name=\"Stawka\">Dane!$B$1+10.5</definedName>"
                "<definedName name=\"Obszar\">'Druga strona'!$A$1:$A$2</definedName>"
                "<definedName name=\"Obszar\" localSheetId=\"1\">'Druga strona'!$A$2</definedName>"
                "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Dane!$A$1:$G$5</definedName>");
}

// The parts of a package by name: their content, or with `raw` their
// records exactly as stored.
QMap<QString, QByteArray> partsOf(const QByteArray &zip, bool raw = false)
{
    ZipReader reader(zip, {});
    // The map keeps its names sorted, so two packages can be compared by their keys whatever order
    // their parts are stored in.
    QMap<QString, QByteArray> parts;
    for (const ZipEntry &e : reader.entries())
        parts.insert(e.name, raw ? reader.rawRecord(e) : reader.read(e));
    return parts;
}

// An .ods package around the given <office:spreadsheet> content.
QByteArray ods(const QByteArray &tables, const QByteArray &settings = {})
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
        tables + "</office:spreadsheet></office:body></office:document-content>";
    // The mimetype part comes first, as the OpenDocument format asks.
    Parts parts{{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                {QStringLiteral("content.xml"), content}};
    // The settings part is added just when there is something for it, so a package without one can
    // be made as well.
    if (!settings.isEmpty())
        parts << qMakePair(QStringLiteral("settings.xml"),
                           "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\">" +
                               settings + "</office:document-settings>");
    return package(parts);
}

// A workbook made in memory: texts, numbers, a date, a logical value and
// formulas on a second, active sheet.
Workbook sampleWorkbook()
{
    Workbook wb;
    // A new workbook already has the sheet Arkusz1 at index 0, so this one gets index 1. The "&"
    // in its name has to be escaped by the writers that produce XML.
    const int second = wb.addSheet(QStringLiteral("Zestawienie & suma"));
    wb.setCell(0, 0, 0, QStringLiteral("Łódź"));
    wb.setCell(0, 1, 0, 2.5);
    wb.setCell(0, 2, 0, QDate(2024, 12, 24));
    wb.setCell(0, 3, 0, false);
    // With 2.5 in A2 this gives 10. The formula after it gives a division error, so an error value
    // goes through the writers too.
    wb.setFormula(second, 0, 0, QStringLiteral("Arkusz1!A2*4"));
    wb.setFormula(second, 0, 1, QStringLiteral("1/0"));
    wb.setActiveSheet(second);
    return wb;
}

// A one-sheet package whose sheet part is exactly `xml`.
QByteArray withSheetPart(const QByteArray &xml)
{
    // The first seven parts are everything around the sheet, so the cut drops the generated sheet
    // part and puts the given one in its place. This depends on the order in which xlsxParts lists
    // them.
    return package(xlsxParts({{QStringLiteral("A"), ""}}).mid(0, 7)
                   << qMakePair(QStringLiteral("xl/worksheets/sheet1.xml"), xml));
}

} // namespace

class TestWorkbookFiles : public QObject {
    Q_OBJECT

private slots:
    void readsXlsxValues();
    void readsXlsxStructure();
    void sharedFormulasFollowTheirMaster();
    void roundTripRewritesOnlyChangedCells();
    void roundTripAddsCellsAndRows();
    void roundTripFormulaReplacedByValue();
    void roundTripKeepsWhitespace();
    void newWorkbookSavesAndReadsBack();
    void writersMatchGoldenFiles();
    void readsOds();
    void xlsWrittenAndReadBack();
    void csvReadAndWrite();
    void htmlEscapes();
    void usedRangeIsTrimmed();
    void hostileRefused_data();
    void hostileRefused();
    void dateSystem1904_data();
    void dateSystem1904();
};

void TestWorkbookFiles::readsXlsxValues()
{
    // The extension is accepted with its dot and in capitals.
    const Workbook wb = Workbook::open(dataWorkbook(), QStringLiteral(".XLSX"));
    QCOMPARE(wb.cell(0, 0, 0), QVariant(QStringLiteral("Ala")));
    QCOMPARE(wb.cell(0, 0, 1), QVariant(12.5));
    QCOMPARE(wb.cell(0, 0, 2), QVariant(true));
    // An error is visible through value() alone; cell() gives a null variant for it, the same as
    // for an empty cell.
    QVERIFY(wb.value(0, 0, 3).isError());
    QCOMPARE(wb.value(0, 0, 3).error, CellError::Div0);
    QVERIFY(wb.cell(0, 0, 3).isNull());
    // The inline string is stored as two runs, "Za" and "żółć", which must be joined without a
    // gap.
    QCOMPARE(wb.cell(0, 0, 4), QVariant(QStringLiteral("Zażółć")));
    // The stored number is 45322, counted in days from 30 December 1899. It is read as a date
    // because of the cell's style; the number itself says nothing of it.
    QCOMPARE(wb.cell(0, 0, 5).toDateTime(), QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
    QCOMPARE(wb.cell(0, 0, 6), QVariant(QStringLiteral("   "))); // whitespace-only text survives
    QCOMPARE(wb.cell(0, 2, 0), QVariant(25.0));
    QCOMPARE(wb.formula(0, 2, 0), QStringLiteral("B1*2"));
    QCOMPARE(wb.cell(0, 2, 1), QVariant(QStringLiteral("Ala!")));
    QCOMPARE(wb.cell(0, 4, 3), QVariant(230.0));
    // Row 2 is not in the sheet part at all, and reading a cell there gives null.
    QVERIFY(wb.cell(0, 1, 0).isNull());
}

void TestWorkbookFiles::readsXlsxStructure()
{
    const Workbook wb = Workbook::open(dataWorkbook(), QStringLiteral("xlsx"));
    QCOMPARE(wb.sheetNames(), (QStringList{QStringLiteral("Dane"), QStringLiteral("Druga strona")}));
    QCOMPARE(wb.activeSheet(), 1);
    QCOMPARE(wb.sheetIndex(QStringLiteral("druga STRONA")), 1);
    // Four names are written in the file, and three are listed: Stawka and both definitions of
    // Obszar. The built-in print area is not among them.
    QCOMPARE(wb.definedNames().size(), 3);
    // Asked without a sheet, the lookup takes the definition for the whole workbook and ignores
    // the case of the name.
    const std::optional<CellRange> area = wb.namedRange(QStringLiteral("obszar"));
    QVERIFY(area);
    QCOMPARE(area->sheet, 1);
    QCOMPARE(areaName(*area), QStringLiteral("A1:A2"));
    QVERIFY(!wb.namedRange(QStringLiteral("Stawka"))); // a formula, not an area
    QVERIFY(!wb.namedRange(QStringLiteral("brak")));
    QCOMPARE(areaName(*wb.namedRange(QStringLiteral("Obszar"), 1)), QStringLiteral("A2")); // the sheet's own name
    Workbook edited = Workbook::open(dataWorkbook(), QStringLiteral("xlsx"));
    edited.setFormula(0, 9, 0, QStringLiteral("SUM(Obszar)*Stawka"));
    // On the first sheet Obszar is A1:A2 of the second, so the sum is 1 + 2 = 3, and Stawka is
    // 12.5 + 10.5 = 23.
    QCOMPARE(edited.cell(0, 9, 0).toDouble(), 3 * 23.0);
    edited.setFormula(1, 9, 0, QStringLiteral("SUM(Obszar)"));
    // The same name in a formula on the second sheet means that sheet's own A2, which holds 2.
    QCOMPARE(edited.cell(1, 9, 0).toDouble(), 2.0);
    // A2 belongs to both definitions, so both formulas must be calculated again: 1 + 5 = 6 for the
    // first and 5 for the second.
    edited.setCell(1, 1, 0, 5);
    QCOMPARE(edited.cell(0, 9, 0).toDouble(), 6 * 23.0);
    QCOMPARE(edited.cell(1, 9, 0).toDouble(), 5.0);
}

void TestWorkbookFiles::sharedFormulasFollowTheirMaster()
{
    Workbook wb = Workbook::open(dataWorkbook(), QStringLiteral("xlsx"));
    // C4 is one row below its master C3, so the relative A1 becomes A2 while $B$1 stays.
    QCOMPARE(wb.formula(0, 3, 2), QStringLiteral("'Druga strona'!A2+$B$1"));
    QCOMPARE(wb.formula(0, 4, 2), QStringLiteral("'Druga strona'!A3+$B$1"));
    // In $1:1 the first row is fixed and the second moves, which makes the range in D4 one row
    // taller; whole columns such as A:A do not change.
    QCOMPARE(wb.formula(0, 3, 3), QStringLiteral("SUM(A:A,$1:2)")); // whole rows move down
    // After these two changes B1 is 1 and A2 of the second sheet is 100. That gives C3 = 1 + 1, C4
    // = 100 + 1, C5 = 0 + 1 from an empty A3, and D5 = (1 + 10.5) * 10 = 115.
    wb.setCell(1, 1, 0, 100);
    wb.setCell(0, 0, 1, 1);
    QCOMPARE(wb.cell(0, 2, 2).toDouble(), 2.0);
    QCOMPARE(wb.cell(0, 3, 2).toDouble(), 101.0);
    QCOMPARE(wb.cell(0, 4, 2).toDouble(), 1.0);
    QCOMPARE(wb.cell(0, 4, 3).toDouble(), 115.0); // through the defined name
}

void TestWorkbookFiles::roundTripRewritesOnlyChangedCells()
{
    const QByteArray original = dataWorkbook();
    Workbook wb = Workbook::open(original, QStringLiteral("xlsx"));
    wb.setCell(1, 0, 0, 7); // 'Druga strona'!A1: C3 depends on it
    const QByteArray saved = wb.save(QStringLiteral("xlsx"));

    // Raw records are compared, so a part that was unpacked and compressed again would fail here
    // even with equal content.
    const QMap<QString, QByteArray> before = partsOf(original, true), after = partsOf(saved, true);
    // No formula was added or removed, so the calculation chain stays in the package like the
    // other parts.
    QCOMPARE(after.keys(), before.keys());
    for (const QString &name : before.keys()) {
        if (name == u"xl/worksheets/sheet1.xml" || name == u"xl/worksheets/sheet2.xml")
            continue;
        QVERIFY2(after[name] == before[name], qPrintable(name)); // stored bytes, not only content
    }
    const QByteArray sheet1 = partsOf(original)[QStringLiteral("xl/worksheets/sheet1.xml")];
    const QByteArray sheet2 = partsOf(original)[QStringLiteral("xl/worksheets/sheet2.xml")];
    const QMap<QString, QByteArray> parts = partsOf(saved);
    // The first sheet was not edited, but the stored result of C3 is now 7 + 12.5 = 19.5. The
    // formula element around it must stay exactly as it was, including the attributes that make it
    // a shared master.
    QByteArray expected1 = sheet1;
    expected1.replace("<c r=\"C3\"><f t=\"shared\" ref=\"C3:C5\" si=\"0\">'Druga strona'!A1+$B$1</f><v>13.5</v></c>",
                      "<c r=\"C3\"><f t=\"shared\" ref=\"C3:C5\" si=\"0\">'Druga strona'!A1+$B$1</f><v>19.5</v></c>");
    QCOMPARE(parts[QStringLiteral("xl/worksheets/sheet1.xml")], expected1);
    QByteArray expected2 = sheet2;
    // The changed row is written without its spans, while row 2 keeps them and the rest of its
    // bytes.
    expected2.replace("<row r=\"1\" spans=\"1:1\"><c r=\"A1\"><v>1</v></c>", "<row r=\"1\"><c r=\"A1\"><v>7</v></c>");
    QCOMPARE(parts[QStringLiteral("xl/worksheets/sheet2.xml")], expected2);

    const Workbook again = Workbook::open(saved, QStringLiteral("xlsx"));
    QCOMPARE(again.cell(0, 2, 2).toDouble(), 19.5);
    QCOMPARE(again.cell(1, 0, 0).toDouble(), 7.0);
}

void TestWorkbookFiles::roundTripAddsCellsAndRows()
{
    Workbook wb = Workbook::open(dataWorkbook(), QStringLiteral("xlsx"));
    wb.setCell(0, 1, 3, QStringLiteral("nowy <tekst> & \"cudzysłów\"")); // a row that did not exist
    wb.setCell(0, 0, 7, true);                                          // after the last cell of a row
    wb.setCell(0, 3, 0, QDate(2025, 2, 28));                            // before the first one
    wb.setCell(0, 9, 0, 1.0 / 3);                                       // after the last row
    wb.setFormula(0, 9, 1, QStringLiteral("A10*3"));
    const QByteArray saved = wb.save(QStringLiteral("xlsx"));
    const QByteArray xml = partsOf(saved)[QStringLiteral("xl/worksheets/sheet1.xml")];
    // Rows must stand in ascending order in the sheet part, so the new row 2 has to go between
    // rows 1 and 3 and not at the end.
    QVERIFY(xml.indexOf("<row r=\"2\">") > xml.indexOf("<row r=\"1\">"));
    QVERIFY(xml.indexOf("<row r=\"2\">") < xml.indexOf("<row r=\"3\">"));
    // 45716 is 28 February 2025. The cell goes in front of C4, since cells in a row are ordered as
    // well, and it uses a date style the workbook already has.
    QVERIFY(xml.contains("<c r=\"A4\" s=\"1\"><v>45716</v></c><c r=\"C4\">")); // the date takes a date format
    // What follows the rows in the sheet part is carried over.
    QVERIFY(xml.contains("<pageMargins left=\"0.7\"/>"));

    const Workbook again = Workbook::open(saved, QStringLiteral("xlsx"));
    QCOMPARE(again.cell(0, 1, 3).toString(), QStringLiteral("nowy <tekst> & \"cudzysłów\""));
    QCOMPARE(again.cell(0, 0, 7), QVariant(true));
    QCOMPARE(again.cell(0, 3, 0).toDate(), QDate(2025, 2, 28));
    QCOMPARE(again.cell(0, 9, 0).toDouble(), 1.0 / 3); // every digit kept
    QCOMPARE(again.formula(0, 9, 1), QStringLiteral("A10*3"));
    // A10 holds one third, so the new formula was calculated before saving and its result stored
    // with it.
    QCOMPARE(again.cell(0, 9, 1).toDouble(), 1.0);
    QCOMPARE(again.cell(0, 2, 2).toDouble(), 13.5);
}

void TestWorkbookFiles::roundTripFormulaReplacedByValue()
{
    // The master of a shared formula is overwritten: its copies get their
    // own text, and the calculation chain, which names formula cells, goes.
    Workbook wb = Workbook::open(dataWorkbook(), QStringLiteral("xlsx"));
    wb.setCell(0, 2, 2, 5);
    const QByteArray saved = wb.save(QStringLiteral("xlsx"));
    const QMap<QString, QByteArray> parts = partsOf(saved);
    // The chain's part, its content type and its relationship have to go together; an entry left
    // for a part that is gone would make the package inconsistent.
    QVERIFY(!parts.contains(QStringLiteral("xl/calcChain.xml")));
    QVERIFY(!parts[QStringLiteral("[Content_Types].xml")].contains("calcChain"));
    QVERIFY(!parts[QStringLiteral("xl/_rels/workbook.xml.rels")].contains("calcChain"));
    // Just the chain's relationship is taken out; the others in the same part remain.
    QVERIFY(parts[QStringLiteral("xl/_rels/workbook.xml.rels")].contains("sharedStrings.xml"));
    const QByteArray xml = parts[QStringLiteral("xl/worksheets/sheet1.xml")];
    // C4 had a reference to the shared master and no text of its own. Once C3 is a plain value, C4
    // must carry its formula in full, while its result is still 14.5.
    QVERIFY(xml.contains("<c r=\"C4\"><f>'Druga strona'!A2+$B$1</f><v>14.5</v></c>"));

    Workbook again = Workbook::open(saved, QStringLiteral("xlsx"));
    QCOMPARE(again.formula(0, 2, 2), QString());
    // C5 was a copy of the same master. Changing A3 of the second sheet gives 8 + 12.5 = 20.5, so
    // its formula survived the save as well.
    again.setCell(1, 2, 0, 8);
    QCOMPARE(again.cell(0, 4, 2).toDouble(), 20.5);
}

void TestWorkbookFiles::roundTripKeepsWhitespace()
{
    // White space, a comment between cells, a CDATA section and character references all occur in
    // one row. In C1 they join to "<&>Łó&".
    const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  </t></is></c>"
                            "<!-- a comment --><c r=\"B1\"><v>1</v></c><c r=\"C1\" t=\"str\"><v><![CDATA[<&>]]>&#x141;&#243;&amp;</v>"
                            "</c></row>";
    Workbook wb = Workbook::open(xlsx({{QStringLiteral("A"), rows}}), QStringLiteral("xlsx"));
    QCOMPARE(wb.cell(0, 0, 0).toString(), QStringLiteral("  "));
    QCOMPARE(wb.cell(0, 0, 2).toString(), QStringLiteral("<&>Łó&"));
    // B1 is in the same row as A1, so A1's two spaces have to survive the rewriting of their row,
    // and the new text must keep its tab.
    wb.setCell(0, 0, 1, QStringLiteral(" \t "));
    const Workbook again = Workbook::open(wb.save(QStringLiteral("xlsx")), QStringLiteral("xlsx"));
    QCOMPARE(again.cell(0, 0, 0).toString(), QStringLiteral("  "));
    QCOMPARE(again.cell(0, 0, 1).toString(), QStringLiteral(" \t "));
}

void TestWorkbookFiles::newWorkbookSavesAndReadsBack()
{
    const Workbook wb = sampleWorkbook();
    // There is no package to copy from here, so the writer makes all the parts itself.
    const Workbook again = Workbook::open(wb.save(QStringLiteral("xlsx")), QStringLiteral("xlsx"));
    QCOMPARE(again.sheetNames(), wb.sheetNames());
    QCOMPARE(again.activeSheet(), 1);
    QCOMPARE(again.cell(0, 0, 0).toString(), QStringLiteral("Łódź"));
    QCOMPARE(again.cell(0, 2, 0).toDate(), QDate(2024, 12, 24));
    QCOMPARE(again.cell(0, 3, 0), QVariant(false));
    QCOMPARE(again.formula(1, 0, 0), QStringLiteral("Arkusz1!A2*4"));
    QCOMPARE(again.cell(1, 0, 0).toDouble(), 10.0);
    // The error comes back as an error of the same kind and not as a text.
    QCOMPARE(again.value(1, 0, 1).error, CellError::Div0);
}

void TestWorkbookFiles::writersMatchGoldenFiles()
{
    const Workbook wb = sampleWorkbook();
    const QString golden = arvena::test::testDataPath(QStringLiteral("office/golden/"));
    const QMap<QString, QByteArray> parts = partsOf(wb.save(QStringLiteral("xlsx")));
    // The expected workbook is kept unpacked, as a folder with one file for each part.
    QDir dir(golden + QStringLiteral("sample.xlsx"));
    QStringList expected;
    // Hidden files are included because a package has a part named .rels, which directory listings
    // leave out on Unix.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        expected << dir.relativeFilePath(it.next());
    // The order a directory is listed in is not fixed; sorting brings the names into the order of
    // the map's keys.
    expected.sort();
    QCOMPARE(parts.keys(), expected);
    for (const QString &name : expected) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The comparison is by bytes, so the writer's output must not depend on the time or the
        // machine, and an intended change to it needs new golden files.
        QVERIFY2(parts[name] == file.readAll(), qPrintable(name));
    }
    QFile xls(golden + QStringLiteral("sample.xls"));
    QVERIFY(xls.open(QIODevice::ReadOnly));
    QVERIFY(wb.save(QStringLiteral("xls")) == xls.readAll());
}

void TestWorkbookFiles::readsOds()
{
    // The first sheet covers a text with counted spaces and two paragraphs, a formula in
    // OpenDocument syntax, and over a million repeated empty rows. In the second, two rows and two
    // columns of dates are written as one repeated cell. Repeats must be expanded where there is a
    // value and skipped where there is none.
    const QByteArray tables =
        "<table:table table:name=\"Pierwszy\"><table:table-column table:number-columns-repeated=\"3\"/>"
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2\"><text:p>2</text:p>"
        "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b</text:p>"
        "<text:p>c</text:p></table:table-cell><table:table-cell table:formula=\"of:=SUM([.A1:.A2];[Drugi.A1])\" "
        "office:value-type=\"float\" office:value=\"13\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>"
        "</table:table><table:table table:name=\"Drugi\"><table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"date\" "
        "office:date-value=\"2024-01-31\"/><table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"/></table:table-row></table:table>"
        "<table:named-expressions><table:named-range table:name=\"Daty\" "
        "table:cell-range-address=\"$Drugi.$A$1:.$B$2\"/></table:named-expressions>";
    const QByteArray settings = "<config:config-item config:name=\"ActiveTable\" "
                                "config:type=\"string\">Drugi</config:config-item>";
    Workbook wb = Workbook::open(ods(tables, settings), QStringLiteral("ods"));
    QCOMPARE(wb.sheetNames(), (QStringList{QStringLiteral("Pierwszy"), QStringLiteral("Drugi")}));
    // The active sheet comes from the ActiveTable setting, by name, and that setting is in a part
    // of its own.
    QCOMPARE(wb.activeSheet(), 1);
    // The two counted spaces become real ones, and the second paragraph of the cell starts a new
    // line.
    QCOMPARE(wb.cell(0, 0, 1).toString(), QStringLiteral("a  b\nc"));
    // The formula is turned into the form used for .xlsx: brackets and leading dots go, ";"
    // becomes ",", and the sheet is set off by "!".
    QCOMPARE(wb.formula(0, 0, 2), QStringLiteral("SUM(A1:A2,Drugi!A1)"));
    QCOMPARE(wb.cell(1, 1, 1).toDate(), QDate(2024, 1, 31));
    QCOMPARE(wb.cell(1, 1, 2), QVariant(true));
    // The rectangle has columns as x and rows as y: three columns wide, one row high.
    QCOMPARE(wb.usedRange(0), QRect(0, 0, 3, 1)); // repeated empty rows make no cells
    QCOMPARE(areaName(*wb.namedRange(QStringLiteral("Daty"))), QStringLiteral("A1:B2"));
    wb.setCell(0, 1, 0, 10);
    // The stored result 13 is replaced by a calculated one: 2 + 10 from A1:A2, plus the date in
    // Drugi!A1 as the number 45322.
    QCOMPARE(wb.cell(0, 0, 2).toDouble(), 12.0 + 45322);
    // Saved as .xlsx, the only form we write.
    const Workbook converted = Workbook::open(wb.save(QStringLiteral("xlsx")), QStringLiteral("xlsx"));
    QCOMPARE(converted.cell(1, 0, 0).toDate(), QDate(2024, 1, 31));
    QCOMPARE(converted.formula(0, 0, 2), QStringLiteral("SUM(A1:A2,Drugi!A1)"));
}

void TestWorkbookFiles::xlsWrittenAndReadBack()
{
    // Our writer gives values and sheet names; freexl reads them back (it
    // has no logical values or errors).
    const Workbook wb = sampleWorkbook();
    const Workbook again = Workbook::open(wb.save(QStringLiteral("xls")), QStringLiteral("xls"));
    QCOMPARE(again.sheetNames(), wb.sheetNames());
    QCOMPARE(again.cell(0, 0, 0).toString(), QStringLiteral("Łódź"));
    QCOMPARE(again.cell(0, 1, 0), QVariant(2.5));
    QCOMPARE(again.cell(0, 2, 0).toDate(), QDate(2024, 12, 24));
    QCOMPARE(again.cell(1, 0, 0), QVariant(10.0)); // a formula is written as its value
    QVERIFY(again.formula(1, 0, 0).isEmpty());
    // An .xls is saved as .xlsx.
    const Workbook converted = Workbook::open(again.save(QStringLiteral("xlsx")), QStringLiteral("xlsx"));
    QCOMPARE(converted.cell(0, 2, 0).toDate(), QDate(2024, 12, 24));
}

void TestWorkbookFiles::csvReadAndWrite()
{
    // The file has a byte order mark, semicolons between fields, a decimal comma, and quoted
    // fields holding a separator, doubled quotes and a line break.
    const QByteArray csv = "\xEF\xBB\xBFNazwa;Kwota;Uwagi\r\n\"Kowalski; Jan\";12,5;\"powiedział \"\"tak\"\"\"\r\n"
                           "Nowak;;\"dwie\nlinie\"\r\n";
    Workbook wb = Workbook::open(csv, QStringLiteral("csv"));
    QCOMPARE(wb.cell(0, 1, 0).toString(), QStringLiteral("Kowalski; Jan"));
    QCOMPARE(wb.cell(0, 1, 1), QVariant(12.5));
    QCOMPARE(wb.cell(0, 1, 2).toString(), QStringLiteral("powiedział \"tak\""));
    QCOMPARE(wb.cell(0, 2, 2).toString(), QStringLiteral("dwie\nlinie"));
    // Nothing between two separators makes an empty cell, not an empty text.
    QVERIFY(wb.cell(0, 2, 1).isNull());
    wb.setCell(0, 3, 0, QStringLiteral("=HYPERLINK(\"x\")"));
    const QByteArray saved = wb.save(QStringLiteral("csv"));
    // Writing uses the same form as the input: semicolons, a decimal comma, CRLF, and quotes
    // around the fields that need them.
    QVERIFY(saved.contains("\"Kowalski; Jan\";12,5;\"powiedział \"\"tak\"\"\"\r\n"));
    QVERIFY(saved.contains("'=HYPERLINK(\"\"x\"\")")); // a text never becomes a formula
    // These bytes are not valid UTF-8 and have no byte order mark, so they must be read as
    // Windows-1250, here with commas between fields. The "d" is written as \x64 because a plain
    // "d" would be taken as a further digit of the \xf3 before it.
    const QByteArray cp1250 = "Miasto,Ludno\x9c\xe6\r\n\xa3\xf3\x64\x9f,670000\r\n";
    const Workbook legacy = Workbook::open(cp1250, QStringLiteral("csv"));
    QCOMPARE(legacy.cell(0, 0, 1).toString(), QStringLiteral("Ludność"));
    QCOMPARE(legacy.cell(0, 1, 0).toString(), QStringLiteral("Łódź"));
    QCOMPARE(legacy.cell(0, 1, 1), QVariant(670000.0));
}

void TestWorkbookFiles::htmlEscapes()
{
    Workbook wb;
    wb.setCell(0, 0, 0, QStringLiteral("<b>a & b</b>"));
    wb.setCell(0, 1, 1, 3.5);
    const QString html = QString::fromUtf8(wb.save(QStringLiteral("html")));
    QVERIFY(html.contains(QStringLiteral("<td>&lt;b&gt;a &amp; b&lt;/b&gt;</td>")));
    // Empty cells in front of a value are written too, so the number stays in its column. Numbers
    // are aligned right and keep the decimal point, unlike in .csv.
    QVERIFY(html.contains(QStringLiteral("<td></td><td align=\"right\">3.5</td>")));
    // One distant cell would make gigabytes of empty cells.
    wb.setCell(0, MaxRows - 1, MaxColumns - 1, 1);
    QVERIFY_THROWS_EXCEPTION(OfficeError, wb.save(QStringLiteral("html")));
    QVERIFY_THROWS_EXCEPTION(OfficeError, wb.save(QStringLiteral("csv")));
    // The .xlsx format stores just the cells that exist, so the same workbook is no problem there.
    QVERIFY(!wb.save(QStringLiteral("xlsx")).isEmpty());
}

void TestWorkbookFiles::usedRangeIsTrimmed()
{
    Workbook wb;
    QVERIFY(wb.usedRange(0).isNull());
    wb.setCell(0, 5, 4, QStringLiteral("x"));
    wb.setCell(0, 2, 7, 1);
    wb.setCell(0, 9, 1, QString()); // an empty text counts as empty
    wb.setCell(0, 8, 0, QVariant());
    // The two real cells are in row 5, column 4 and in row 2, column 7, which gives columns 4 to 7
    // and rows 2 to 5. The points are written as column, row, and both corners are included.
    QCOMPARE(wb.usedRange(0), QRect(QPoint(4, 2), QPoint(7, 5)));
    // The limit covers columns 0 to 5 and rows 0 to 9, so the cell in column 7 falls outside and
    // the result shrinks to the one cell left.
    QCOMPARE(wb.usedRange(0, QRect(0, 0, 6, 10)), QRect(QPoint(4, 5), QPoint(4, 5)));
    wb.clearSheet(0);
    QVERIFY(wb.usedRange(0).isNull());
}

void TestWorkbookFiles::hostileRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("message");

    // The 500 elements are never closed, so the depth limit has to stop the reader before it
    // notices the missing end tags; the expected message tells the two apart.
    QByteArray deep;
    for (int i = 0; i < 500; ++i)
        deep += "<x>";
    QTest::newRow("deep XML") << xlsx({{QStringLiteral("A"), "<row r=\"1\">" + deep + "</row>"}}) << "xlsx"
                              << "zbyt głęboko";
    // A sheet has 1,048,576 rows. The row is empty, so its number alone must be enough for the
    // refusal.
    QTest::newRow("row beyond the sheet") << xlsx({{QStringLiteral("A"), "<row r=\"2000000\"/>"}}) << "xlsx"
                                          << "zbyt duży";
    QTest::newRow("column beyond the sheet") << xlsx({{QStringLiteral("A"), "<row r=\"1\"><c r=\"ZZZZ1\"/></row>"}})
                                             << "xlsx" << "uszkodzony";
    // The cell asks for shared string 7 in a workbook made without any, so the index must be
    // checked before it is used.
    QTest::newRow("string index beyond") << xlsx({{QStringLiteral("A"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"}})
                                         << "xlsx" << "uszkodzony";
    QTest::newRow("broken XML") << xlsx({{QStringLiteral("A"), "<row r=\"1\"><c r=\"A1\"><v>1</c></row>"}}) << "xlsx"
                                << "uszkodzona";
    // The message is about the document type, so the file is refused at the declaration, before
    // any entity could be expanded.
    QTest::newRow("entity expansion") << withSheetPart(QByteArray("<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">"
                                                                         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                                                                         "<worksheet><sheetData/></worksheet>"))
                                      << "xlsx" << "typu dokumentu";
    QTest::newRow("unknown entity") << xlsx({{QStringLiteral("A"), "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&b;</v></c></row>"}})
                                    << "xlsx" << "encja";
    QTest::newRow("two roots") << withSheetPart("<worksheet/><worksheet/>")
                               << "xlsx" << "element główny";
    // A number must be valid to its end; reading "1x" as 1 would change data without notice.
    QTest::newRow("number that is not") << xlsx({{QStringLiteral("A"), "<row r=\"1\"><c r=\"A1\"><v>1x</v></c></row>"}})
                                        << "xlsx" << "uszkodzony";
    // The workbook part still names the sheet, but its part is left out of the package.
    QTest::newRow("sheet part missing") << package({xlsxParts({{QStringLiteral("A"), ""}}).mid(0, 7)}) << "xlsx"
                                        << "uszkodzony";
    // 60 MiB of spaces pack into a tiny fraction of that size, and the refusal is by the
    // compression ratio.
    QTest::newRow("zip bomb") << package({{QStringLiteral("content.xml"), QByteArray(60 << 20, ' ')}}) << "ods"
                              << "kompresji";
    // Each repeat alone fits in a sheet, but together they ask for 1,000,000 * 16,000 = 16 billion
    // cells with a value. The empty repeats in readsOds() are accepted, so it is cells with
    // content that count.
    QTest::newRow("ods repeated cells") << ods("<table:table table:name=\"A\"><table:table-row "
                                              "table:number-rows-repeated=\"1000000\"><table:table-cell "
                                              "table:number-columns-repeated=\"16000\" office:value-type=\"float\" "
                                              "office:value=\"1\"/></table:table-row></table:table>")
                                        << "ods" << "zbyt duży";
    QTest::newRow("not a workbook") << QByteArray("%PDF-1.4") << "xlsx" << "uszkodzony";
    QTest::newRow("xls not a workbook") << QByteArray("%PDF-1.4 and more bytes than a header") << "xls"
                                        << "uszkodzony";
    Workbook small;
    small.setCell(0, 0, 0, 1);
    QFile crash(arvena::test::testDataPath(QStringLiteral("office/freexl-overflow.xls")));
    QVERIFY(crash.open(QIODevice::ReadOnly));
    QTest::newRow("xls that breaks freexl") << crash.readAll() << "xls" << "uszkodzony";
    // The start of a valid file, cut at 1000 bytes, passes a check of its first bytes and has to
    // be caught later.
    QTest::newRow("xls truncated") << small.save(QStringLiteral("xls")).left(1000) << "xls" << "uszkodzony";
    QTest::newRow("unknown format") << QByteArray("x") << "doc" << "Nieobsługiwany";
}

void TestWorkbookFiles::hostileRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, extension);
    QFETCH(QString, message);
    // Just OfficeError is caught, so a failure of another kind in a reader would end the test as
    // an error and not pass as a refusal.
    try {
        Workbook::open(bytes, extension);
        QFAIL("accepted");
    } catch (const OfficeError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}


// A workbook of the 1904 date system: A1 holds serial 0 as a date, 1 January 1904.
QByteArray workbook1904()
{
    Parts parts = xlsxParts({{QStringLiteral("Arkusz1"), "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row>"}});
    // The loop binds by reference, so the change lands in the list that is packed. The element
    // goes before bookViews because the schema fixes the order of the workbook's children.
    for (auto &[name, data] : parts)
        if (name == QLatin1String("xl/workbook.xml"))
            data.replace("<bookViews>", "<workbookPr date1904=\"1\"/><bookViews>");
    return package(parts);
}

void TestWorkbookFiles::dateSystem1904_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("YEAR") << "YEAR(A1)" << QVariant(1904.0);
    // 3 January is two days after day 0 of this system.
    QTest::newRow("DATE") << "DATE(1904,1,3)" << QVariant(2.0);
    // One month after 1 January is 31 days on, so the result is 31.
    QTest::newRow("EDATE") << "EDATE(A1,1)" << QVariant(31.0);
    QTest::newRow("TEXT") << "TEXT(A1+1,\"dd.mm.yyyy\")" << QVariant(QStringLiteral("02.01.1904"));
    // Both functions must count from the same start. The two systems are 1462 days apart, and
    // mixing them could turn the sign of the difference.
    QTest::newRow("TODAY") << "TODAY()-DATE(2024,1,1)>0" << QVariant(true);
}

void TestWorkbookFiles::dateSystem1904()
{
    QFETCH(QString, formula);
    QFETCH(QVariant, expected);
    Workbook wb = Workbook::open(workbook1904(), QStringLiteral("xlsx"));
    QCOMPARE(wb.cell(0, 0, 0), QVariant(QDateTime(QDate(1904, 1, 1), QTime(0, 0))));
    QCOMPARE(wb.displayText(0, 0, 0), QStringLiteral("01.01.1904"));
    // Formulas are calculated in the date system of the workbook they are in, so the same text
    // would give other numbers in an ordinary one.
    wb.setFormula(0, 0, 1, formula);
    QCOMPARE(wb.cell(0, 0, 1), expected);

    // A date written keeps the workbook's system, also after a round trip.
    wb.setCell(0, 1, 0, QDate(1904, 1, 3));
    // The date is stored as 2 here; in the 1900 system the same day would be 1464.
    QCOMPARE(wb.value(0, 1, 0).number, 2.0);
    // If the save dropped the date1904 setting, both dates would come back about four years too
    // early.
    const Workbook again = Workbook::open(wb.save(QStringLiteral("xlsx")), QStringLiteral("xlsx"));
    QCOMPARE(again.cell(0, 1, 0), QVariant(QDateTime(QDate(1904, 1, 3), QTime(0, 0))));
    QCOMPARE(again.cell(0, 0, 0), QVariant(QDateTime(QDate(1904, 1, 1), QTime(0, 0))));
}

QTEST_GUILESS_MAIN(TestWorkbookFiles)
#include "tst_workbookfiles.moc"
