// A sheet on paper: how the paginator cuts a sheet into pages, and the PDF
// with its page range, properties and password.
#include "platform/office/sheetpdf.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QTest>

using namespace arvena::office;

namespace {

// `rows` rows of `cols` columns: a text, then numbers.
Workbook grid(int rows, int cols, const QString &text = QStringLiteral("Pozycja"))
{
    Workbook wb;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            // Every value differs from its neighbours: row 2, column 1, both counted from 0, holds
            // 21.5, and the first cell of that row reads "Pozycja 3".
            if (col == 0)
                wb.setCell(0, row, col, QStringLiteral("%1 %2").arg(text).arg(row + 1));
            else
                wb.setCell(0, row, col, row * 10 + col + 0.5);
        }
    return wb;
}

// The buffer is declared first so that it is destroyed last: the document reads from it for as
// long as it lives.
struct LoadedPdf {
    QBuffer buffer;
    QPdfDocument document;
};

// The password has to be set before loading, and QBuffer ignores setData once open, so each
// LoadedPdf serves for one load. Failure is not reported here; callers ask document.error().
void load(LoadedPdf &pdf, const QByteArray &bytes, const QString &password = {})
{
    pdf.buffer.setData(bytes);
    pdf.buffer.open(QIODevice::ReadOnly);
    pdf.document.setPassword(password);
    pdf.document.load(&pdf.buffer);
}

} // namespace

class TestSheetPdf : public QObject {
    Q_OBJECT

private slots:
    void pagesGoDownThenAcross();
    void cellsAreLaidOut();
    void emptySheetHasNoPages();
    void pdfHasRangePropertiesAndPassword();
};

void TestSheetPdf::pagesGoDownThenAcross()
{
    Workbook wb = grid(150, 2, QString(60, u'x'));
    for (int col = 2; col < 8; ++col)
        wb.setCell(0, 0, col, QString(50, u'w')); // too wide for one page
    const auto report = paginateSheet(wb, 0);
    const auto firstText = [&](int page) { return report.pages[page].items.first().text(); };
    // The first column span goes down the rows, page after page.
    int rowPages = 0;
    // Counts the pages of the first column span by their opening text. It stops at the first page
    // that starts with another column, before any page whose cells might all be empty.
    while (rowPages < report.pageCount() && firstText(rowPages).startsWith(QString(60, u'x')))
        ++rowPages;
    QVERIFY(rowPages >= 2);
    QCOMPARE(firstText(0), QStringLiteral("%1 1").arg(QString(60, u'x')));
    QVERIFY(firstText(1) != firstText(0));
    // Then the same rows again for every further span of columns.
    QCOMPARE(report.pageCount() % rowPages, 0);
    // The wide cells exist in row 0 only, yet every span repeats all row pages: with 3 pages down,
    // page index 3 opens the second span.
    QVERIFY(report.pageCount() / rowPages >= 2);
    QCOMPARE(firstText(rowPages), QString(50, u'w'));
}

void TestSheetPdf::cellsAreLaidOut()
{
    Workbook wb;
    wb.setCell(0, 1, 1, QStringLiteral("Łódź"));
    wb.setCell(0, 1, 2, 12.5);
    wb.setCell(0, 2, 1, QDate(2024, 3, 5));
    // With column C on a page of its own, the page order becomes B2, B3 and then C2, C3.
    wb.setCell(0, 2, 2, QString(400, u'm')); // longer than a page: cut, and alone on its pages
    const auto report = paginateSheet(wb, 0);
    QCOMPARE(report.pageCount(), 2);
    const auto &first = report.pages[0].items;
    const auto &second = report.pages[1].items;
    QCOMPARE(first.size(), 2); // the used range B2:C3 only
    QCOMPARE(first[0].text(), QStringLiteral("Łódź"));
    QCOMPARE(first[1].text(), QStringLiteral("05.03.2024"));
    QVERIFY(first[0].frame);
    QCOMPARE(second[0].text(), QStringLiteral("12.5"));
    QVERIFY(second[0].alignment & Qt::AlignRight);
    QVERIFY(!second[0].clip);
    QVERIFY(second[1].clip);
    // Text that is cut must also have its box end within the page, not just be marked as clipped.
    QVERIFY(second[1].rect.right() <= report.pages[1].size.width());
}

void TestSheetPdf::emptySheetHasNoPages()
{
    Workbook wb;
    // A cell holding an empty string does not count as used. The result is no pages, and empty
    // bytes instead of a PDF without pages.
    wb.setCell(0, 3, 3, QString());
    QCOMPARE(paginateSheet(wb, 0).pageCount(), 0);
    QVERIFY(sheetPdf(wb, 0, {}).isEmpty());
}

void TestSheetPdf::pdfHasRangePropertiesAndPassword()
{
    const Workbook wb = grid(300, 3);
    const int pages = paginateSheet(wb, 0).pageCount();
    // Guards the range below: pages 2 to 3 must leave something out on both sides.
    QVERIFY(pages >= 4);

    SheetPdfOptions options;
    options.creator = QStringLiteral("Vantorel Arvena");
    LoadedPdf all;
    load(all, sheetPdf(wb, 0, options));
    QCOMPARE(all.document.pageCount(), pages);
    QCOMPARE(all.document.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Arvena Report"));
    QCOMPARE(all.document.metaData(QPdfDocument::MetaDataField::Creator).toString(), options.creator);

    // Both ends are counted from 1 and included, so 2 to 3 gives two pages.
    options.fromPage = 2;
    options.toPage = 3;
    options.password = QStringLiteral("tajne");
    const QByteArray range = sheetPdf(wb, 0, options);
    LoadedPdf locked;
    load(locked, range);
    QCOMPARE(locked.document.error(), QPdfDocument::Error::IncorrectPassword);
    LoadedPdf opened;
    load(opened, range, options.password);
    QCOMPARE(opened.document.pageCount(), 2);

    // A range entirely past the last page gives empty bytes, not an error.
    options.fromPage = pages + 1;
    options.toPage = pages + 5;
    QVERIFY(sheetPdf(wb, 0, options).isEmpty());
}

QTEST_MAIN(TestSheetPdf)
#include "tst_sheetpdf.moc"
