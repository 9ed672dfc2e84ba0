/*
 * Runs reports through the engine and checks the placed result: a Report gets bands, memos and
 * data sets, in code or from an XML template, prepareReport lays them out, and the tests read text
 * and rectangles from the items on the pages. Data sets are registered by address and some getters
 * capture local lists by reference, so both must stay alive until prepareReport returns. Bands
 * find their data set by name. Errors in expressions and templates arrive as ReportError, whose
 * exact message is compared.
 */
#include "platform/report/datasets.h"
#include "platform/report/expression.h"
#include "platform/report/prepared.h"
#include "platform/report/reporttemplate.h"
#include "tests/support/testdata.h"

#include <QBuffer>
#include <QtTest>

using namespace arvena::report;

namespace {

// A square page of 960 x 960 units (10 inches) without margins, so that band
// positions are round numbers.
void useSquarePage(Report &report)
{
    report.pageSize = QPageSize(QSizeF(254, 254), QPageSize::Millimeter);
    report.margins = QMarginsF();
}

QStringList rowsOf(int count)
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows.append(QStringLiteral("Row %1").arg(i));
    return rows;
}

// Keeps the order of page.items, so callers can match results to rows by position. The list is
// empty if no item has the name, which the title check on later pages relies on.
QList<PlacedItem> itemsNamed(const PreparedPage &page, const QString &name)
{
    QList<PlacedItem> result;
    for (const PlacedItem &item : page.items) {
        if (item.name == name)
            result.append(item);
    }
    return result;
}

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT

private slots:
    void pagesRepeatHeaderAndNumberThemselves();
    void stretchingMemoPushesTheNextBandDown();
    void memoTallerThanAPageContinuesOnTheNext();
    void masterBandsPrintInSequenceWithTheirHeadersAndFooters();
    void expressions_data();
    void expressions();
    void expressionErrors_data();
    void expressionErrors();
    void templateIsLoadedFromItsFile();
    void missingTemplatePreparesNothing();
    void fontsAreTheInstalledTwins_data();
    void fontsAreTheInstalledTwins();
    void brokenTemplate_data();
    void brokenTemplate();
};

void TestReportEngine::pagesRepeatHeaderAndNumberThemselves()
{
    Report report;
    useSquarePage(report);
    const QStringList rows = rowsOf(100);
    // The getter ignores the field name and is asked with row numbers from 0, so rows.at(row)
    // covers all 100 rows.
    UserDataSet data(
        QStringLiteral("Data"), [&](const QString &, int row) { return rows.at(row); }, rows.size());
    report.addDataSet(&data);
    report.addBand(BandType::ReportTitle, 40).addMemo(QRectF(0, 0, 960, 40), QStringLiteral("Title")).name = "title";
    Band &header = report.addBand(BandType::Header, 20);
    header.reprintOnNewPage = true;
    header.addMemo(QRectF(0, 0, 100, 20), QStringLiteral("Column")).name = "header";
    Band &master = report.addBand(BandType::MasterData, 20);
    master.dataSet = "Data";
    master.addMemo(QRectF(10, 0, 100, 20), QStringLiteral("[Data.\"text\"]")).name = "row";
    // The footer takes the bottom 30 units of each page, which leaves the bands above it a body of
    // 930.
    report.addBand(BandType::PageFooter, 30)
        .addMemo(QRectF(760, 0, 200, 20), QStringLiteral("Strona [Page#] / [TotalPages#]"))
        .name = "footer";

    const PreparedReport prepared = prepareReport(report);

    // Body height 930: page 1 holds title and header and 43 rows, the next 45 each.
    QCOMPARE(prepared.pageCount(), 3);
    // On page 1 the title and header use 60 units, and the remaining 870 hold 43 whole rows of 20.
    // Later pages lose only 20 to the header, so 910 units hold 45. The last page gets 100 - 43 -
    // 45 = 12.
    const QList<int> rowsPerPage{43, 45, 12};
    // Runs on across the pages, so a row lost or printed twice at a page break shifts the texts
    // that follow.
    int next = 0;
    for (int p = 0; p < 3; ++p) {
        const PreparedPage &page = prepared.pages.at(p);
        QCOMPARE(page.size, QSizeF(960, 960));
        QCOMPARE(itemsNamed(page, "title").size(), p == 0 ? 1 : 0);
        const QList<PlacedItem> headers = itemsNamed(page, "header");
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first().rect, QRectF(0, p == 0 ? 40 : 0, 100, 20));
        const QList<PlacedItem> placedRows = itemsNamed(page, "row");
        QCOMPARE(placedRows.size(), rowsPerPage.at(p));
        for (int r = 0; r < placedRows.size(); ++r) {
            QCOMPARE(placedRows.at(r).text(), rows.at(next++));
            QCOMPARE(placedRows.at(r).rect, QRectF(10, headers.first().rect.bottom() + 20 * r, 100, 20));
        }
        const QList<PlacedItem> footers = itemsNamed(page, "footer");
        QCOMPARE(footers.size(), 1);
        // Page 1 already shows the total of 3, so the total has to be filled in once the page
        // count is known.
        QCOMPARE(footers.first().text(), QStringLiteral("Strona %1 / 3").arg(p + 1));
        QCOMPARE(footers.first().rect.top(), 930.0);
    }
    QCOMPARE(next, rows.size());
}

// Covers growth of one row among others: the second text wraps in a column 100 wide, and the row
// after it has to start where the grown one ends. The number of lines depends on font metrics, so
// only a lower bound is checked.
void TestReportEngine::stretchingMemoPushesTheNextBandDown()
{
    Report report;
    useSquarePage(report);
    const QStringList texts{QStringLiteral("Krótki"),
                            QStringLiteral("Długi opis, który nie mieści się w jednej linii kolumny o szerokości "
                                           "stu jednostek i musi zostać zawinięty w kilka wierszy"),
                            QStringLiteral("Po nim")};
    UserDataSet data(
        QStringLiteral("Data"), [&](const QString &, int row) { return texts.at(row); }, texts.size());
    report.addDataSet(&data);
    Band &master = report.addBand(BandType::MasterData, 20);
    master.dataSet = "Data";
    // Band and memo each have their own stretch flag, and both are set: the memo grows with its
    // text and the band with the memo.
    master.stretch = true;
    MemoObject &memo = master.addMemo(QRectF(0, 0, 100, 20), QStringLiteral("[Data.\"x\"]"));
    memo.name = "text";
    memo.stretch = true;
    master.addMemo(QRectF(100, 0, 50, 20), QStringLiteral("[Line]")).name = "line";

    const PreparedReport prepared = prepareReport(report);

    QCOMPARE(prepared.pageCount(), 1);
    const QList<PlacedItem> placed = itemsNamed(prepared.pages.first(), "text");
    const QList<PlacedItem> lines = itemsNamed(prepared.pages.first(), "line");
    QCOMPARE(placed.size(), 3);
    QCOMPARE(placed.at(0).rect, QRectF(0, 0, 100, 20));
    QVERIFY(placed.at(1).lines.size() > 2);
    // Joining the lines with a blank restores the text, so wrapping drops only the blank at each
    // break.
    QCOMPARE(placed.at(1).lines.join(u' '), texts.at(1));
    QVERIFY(placed.at(1).rect.height() >= placed.at(1).lines.size() * placed.at(1).lineHeight);
    QCOMPARE(placed.at(2).rect.top(), placed.at(1).rect.bottom());
    // A memo that does not stretch keeps its height in a band that does.
    QCOMPARE(lines.at(1).rect, QRectF(100, 20, 50, 20));
    // Line counts from 1: the third row, at index 2, prints 3.
    QCOMPARE(lines.at(2).text(), QStringLiteral("3"));
}

// Covers a memo of 150 lines, too tall for one page, which must be split between lines. The parts
// found on successive pages are put together again and must give the full text once, in order.
void TestReportEngine::memoTallerThanAPageContinuesOnTheNext()
{
    Report report;
    useSquarePage(report);
    // Has no memo and serves only to take up the first 100 units of page 1.
    report.addBand(BandType::ReportTitle, 100);
    report.addBand(BandType::PageFooter, 30);
    Band &band = report.addBand(BandType::MasterData, 20);
    band.stretch = true;
    MemoObject &memo = band.addMemo(QRectF(0, 10, 400, 20), rowsOf(150).join(u'\n'));
    memo.name = "long";
    memo.stretch = true;

    const PreparedReport prepared = prepareReport(report);

    QVERIFY(prepared.pageCount() >= 2);
    QStringList printed;
    for (int p = 0; p < prepared.pageCount(); ++p) {
        const QList<PlacedItem> parts = itemsNamed(prepared.pages.at(p), "long");
        QCOMPARE(parts.size(), 1);
        const PlacedItem &part = parts.first();
        // Page 1 starts at the title's 100 plus the memo's offset of 10 in its band; a
        // continuation drops that offset and starts at 0.
        QCOMPARE(part.rect.top(), p == 0 ? 110.0 : 0.0);
        QVERIFY(part.rect.bottom() <= 930);
        QVERIFY(part.lines.size() * part.lineHeight <= part.rect.height());
        printed += part.lines;
    }
    QCOMPARE(printed, rowsOf(150));
}

// Each master band prints between the header and footer that surround it in the list of bands. An
// empty data set suppresses its header and footer too, so HEmpty and FEmpty must not appear.
void TestReportEngine::masterBandsPrintInSequenceWithTheirHeadersAndFooters()
{
    Report report;
    useSquarePage(report);
    const auto getter = [](const QString &, int row) { return row + 1; };
    UserDataSet a(QStringLiteral("A"), getter, 2);
    UserDataSet b(QStringLiteral("B"), getter, 3);
    UserDataSet empty(QStringLiteral("Empty"), getter, 0);
    for (ReportDataSet *dataSet :
         {static_cast<ReportDataSet *>(&a), static_cast<ReportDataSet *>(&b), static_cast<ReportDataSet *>(&empty)}) {
        report.addDataSet(dataSet);
        const QString name = dataSet->name();
        report.addBand(BandType::Header, 20).addMemo(QRectF(0, 0, 100, 20), "H" + name);
        Band &master = report.addBand(BandType::MasterData, 20);
        master.dataSet = name;
        // For A this yields A[A.n], where only the bracketed part is evaluated: the getter returns
        // row + 1, so the rows print A1 and A2.
        master.addMemo(QRectF(0, 0, 100, 20), name + "[" + name + ".n]");
        report.addBand(BandType::Footer, 20).addMemo(QRectF(0, 0, 100, 20), "F" + name);
    }
    report.addBand(BandType::ReportSummary, 20).addMemo(QRectF(0, 0, 100, 20), QStringLiteral("Koniec"));

    const PreparedReport prepared = prepareReport(report);

    QStringList texts;
    qreal y = 0;
    // Items come in print order, each from a band 20 high, so the tops run 0, 20, 40 and on to 180
    // for the ten texts. Space left for a band that does not print would show as a gap.
    for (const PlacedItem &item : prepared.pages.first().items) {
        texts.append(item.text());
        QCOMPARE(item.rect.top(), y);
        y += 20;
    }
    QCOMPARE(texts, QStringList({"HA", "A1", "A2", "FA", "HB", "B1", "B2", "B3", "FB", "Koniec"}));
}

// Each row gives a memo text and what it must print for the single record set up in expressions().
// Text outside square brackets is copied; inside them a field, variable or function call is
// evaluated.
void TestReportEngine::expressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("field") << "[Data.\"nazwa\"]"
                           << "Kowalski & Syn";
    QTest::newRow("field without quotes") << "[Data.nazwa]"
                                          << "Kowalski & Syn";
    QTest::newRow("field in angle brackets") << "[<Data.\"nazwa\">]"
                                             << "Kowalski & Syn";
    QTest::newRow("text around") << "Nr [Line]: [Data.\"nazwa\"]."
                                 << "Nr 1: Kowalski & Syn.";
    QTest::newRow("user function") << "[UnQuotText(<Data.\"opis\">)]"
                                   << "\"Biuro\" Ola's";
    // Function names match in any letter case, so this reaches UnQuotText. The single quotes
    // delimit a string literal, and the entities in it become the quotes of the result.
    QTest::newRow("function case") << "[unquottext('&#39;x&#39;')]"
                                   << "'x'";
    QTest::newRow("page numbers") << "Strona [Page#] / [TotalPages#]"
                                  << "Strona 1 / 1";
    QTest::newRow("date") << "[<Date>]" << today;
    QTest::newRow("date value") << "[Data.\"data\"]"
                                << "2024-02-29";
    // The outer angle brackets lie outside the square ones and are plain text; they make the empty
    // output of a null value visible.
    QTest::newRow("null value") << "<[Data.\"pusta\"]>"
                                << "<>";
    QTest::newRow("no expression") << "Zwykły tekst"
                                   << "Zwykły tekst";
    QTest::newRow("unclosed bracket") << "a [b"
                                      << "a [b";
    // The ] inside the quoted field name must not end the expression. The field nawias] holds the
    // value ], which is printed.
    QTest::newRow("bracket inside quotes") << "[Data.\"nawias]\"]"
                                           << "]";
}

void TestReportEngine::expressions()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QVariantMap row{{"nazwa", "Kowalski & Syn"},
                          {"opis", "&#34;Biuro&#34; Ola&#39;s"},
                          {"data", QDate(2024, 2, 29)},
                          {"pusta", QVariant()},
                          {"nawias]", "]"}};
    Report report;
    report.registerFunction(QStringLiteral("UnQuotText"), [](const QVariantList &params) {
        return params.value(0).toString().replace("&#34;", "\"").replace("&#39;", "'");
    });
    UserDataSet data(
        QStringLiteral("Data"), [&](const QString &field, int) { return row.value(field); }, 1, row.keys());
    report.addDataSet(&data);
    report.addBand(BandType::MasterData, 20).addMemo(QRectF(0, 0, 600, 20), text).wordWrap = false;
    // The chain above returns the memo, so the band is fetched again to bind it to the data set.
    report.bands.last().dataSet = "Data";

    const PreparedReport prepared = prepareReport(report);

    QCOMPARE(prepared.pages.first().items.first().text(), expected);
}

void TestReportEngine::expressionErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown field") << "[LocalQueryInfo.\"brak\"]"
                                   << "Field 'brak' not found";
    QTest::newRow("unknown data set") << "[Nic.\"x\"]"
                                      << "Data set 'Nic' not found";
    QTest::newRow("unknown function") << "[Policz(1)]"
                                      << "Unknown function: Policz";
    QTest::newRow("unknown variable") << "[Strona]"
                                      << "Unknown variable: Strona";
    // Syntax errors quote the whole expression with its brackets, while the rows above name just
    // the part that could not be resolved.
    QTest::newRow("broken") << "[LocalQueryInfo.]"
                            << "Expression error: [LocalQueryInfo.]";
    QTest::newRow("trailing text") << "[LocalQueryInfo.\"nazwa\" y]"
                                   << "Expression error: [LocalQueryInfo.\"nazwa\" y]";
}

void TestReportEngine::expressionErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    Report report;
    // The getter answers for any field, so it is the list of field names that makes brak unknown.
    UserDataSet data(QStringLiteral("LocalQueryInfo"), [](const QString &, int) { return QVariant(1); }, 1,
                     {QStringLiteral("nazwa")});
    report.addDataSet(&data);
    report.addBand(BandType::ReportTitle, 20).addMemo(QRectF(0, 0, 100, 20), text);
    try {
        prepareReport(report);
        QFAIL("no error");
    } catch (const ReportError &e) {
        QCOMPARE(e.message(), message);
    }
}

void TestReportEngine::templateIsLoadedFromItsFile()
{
    Report report;
    // The language is appended to the name in upper case: Lista and pl give ListaPL.xml.
    const QString path = templatePath(arvena::test::testDataPath("platform/report"), "Lista", "pl");
    QVERIFY(path.endsWith("/ListaPL.xml"));
    QVERIFY(loadTemplate(report, path));
    QCOMPARE(report.orientation, QPageLayout::Landscape);
    QCOMPARE(report.bands.size(), 4);
    const QStringList names{QStringLiteral("Łódź"), QStringLiteral("Kraków")};
    UserDataSet data(
        QStringLiteral("Miasta"), [&](const QString &, int row) { return names.at(row); }, names.size());
    report.addDataSet(&data);

    const PreparedReport prepared = prepareReport(report);

    QCOMPARE(prepared.pageCount(), 1);
    const QList<PlacedItem> &items = prepared.pages.first().items;
    // Title, column header, two rows and page footer: of the four bands, the data band prints
    // twice.
    QCOMPARE(items.size(), 5);
    const PlacedItem &title = items.at(0);
    QCOMPARE(title.text(), QStringLiteral("MIASTA"));
    QVERIFY(title.font.bold());
    QCOMPARE(title.font.pointSizeF(), 14.0);
    // "*" reaches the right margin of the landscape page.
    QCOMPARE(title.rect.right(), report.pageSizeUnits().width() - mmToUnits(10));
    const PlacedItem &header = items.at(1);
    QCOMPARE(header.alignment, Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(header.background, QColor("#F2F2F2"));
    QVERIFY(header.frame);
    QCOMPARE(items.at(2).text(), QStringLiteral("1. Łódź"));
    QCOMPARE(items.at(3).text(), QStringLiteral("2. Kraków"));
    QCOMPARE(items.at(4).text(), QStringLiteral("Strona 1 z 1"));
}

// Each attribute is pasted into the memo tag, so it carries its own leading blank; the empty one
// leaves the tag without a font. Family names are matched in any letter case, and a name that is
// already a twin is kept.
void TestReportEngine::fontsAreTheInstalledTwins_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<QString>("family");
    QTest::newRow("none") << QByteArray() << "Liberation Sans";
    QTest::newRow("Arial") << QByteArray(" font=\"Arial\"") << "Liberation Sans";
    QTest::newRow("Times New Roman") << QByteArray(" font=\"Times New Roman\"") << "Liberation Serif";
    QTest::newRow("Courier New, other case") << QByteArray(" font=\"courier new\"") << "Liberation Mono";
    QTest::newRow("a twin itself") << QByteArray(" font=\"Liberation Serif\"") << "Liberation Serif";
}

// Layout must not depend on the fonts a machine happens to have: templates
// and memos get fonts that scripts/setup.sh installs (fonts-liberation2).
void TestReportEngine::fontsAreTheInstalledTwins()
{
    QFETCH(QByteArray, attribute);
    QFETCH(QString, family);
    QByteArray xml = "<report><band type=\"MasterData\"><memo" + attribute + " size=\"9\">x</memo></band></report>";
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    Report report;
    readTemplate(report, buffer);
    const QFont font = report.bands.first().memos.first().font;
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSizeF(), 9.0);
    QCOMPARE(QFontInfo(font).family(), family); // installed, not a stand-in
    QCOMPARE(QFontInfo(MemoObject().font).family(), QString("Liberation Sans"));
}

// A missing file is reported by false, not by an exception. The band added before must be gone as
// well, or the report would print the old content.
void TestReportEngine::missingTemplatePreparesNothing()
{
    Report report;
    report.addBand(BandType::ReportTitle, 20).addMemo(QRectF(0, 0, 100, 20), QStringLiteral("poprzedni"));
    QVERIFY(!loadTemplate(report, arvena::test::testDataPath("platform/report/BrakPL.xml")));
    QVERIFY(!prepareReport(report).isPrepared());
}

// Positions are line:column and count up to the end of the offending tag: the raport tag has 9
// characters, hence 1:9, and the band tag in the number row has 36 on the second line, hence 2:36.
void TestReportEngine::brokenTemplate_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    QTest::newRow("root") << QByteArray("<raport/>") << "1:9: the root element must be <report>";
    QTest::newRow("band type") << QByteArray("<report>\n<band type=\"Data\"/></report>")
                               << "2:19: unknown band type \"Data\"";
    QTest::newRow("number") << QByteArray("<report>\n<band type=\"MasterData\" height=\"x\"/></report>")
                            << "2:36: height=\"x\" is not a number";
    QTest::newRow("colour") << QByteArray(
        "<report><band type=\"MasterData\">\n<memo background=\"nic\"/></band></report>")
                            << "2:24: background=\"nic\" is not a colour";
    QTest::newRow("not closed") << QByteArray("<report><band type=\"MasterData\">")
                                << "1:32: Premature end of document.";
}

void TestReportEngine::brokenTemplate()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    Report report;
    try {
        readTemplate(report, buffer);
        QFAIL("no error");
    } catch (const ReportError &e) {
        QCOMPARE(e.message(), "Report template error at " + message);
    }
    // The colour and unclosed cases fail after a band has been opened, so this shows that no
    // half-read bands are left in the report.
    QVERIFY(report.bands.isEmpty());
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
