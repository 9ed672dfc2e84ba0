/*
 * Prepares a small three-page report, exports it to PDF in a temporary folder and checks the
 * result by opening the file with separate PDF readers. Qt's reader covers text, page count, page
 * size, document properties and the password, while qpdf gives access to the raw viewer
 * preferences. The helpers build the same report and settings for each test, which then changes
 * only the settings it is about. The tests share just the folder and use different file names in
 * it, so they don't depend on each other's order.
 */
#include "platform/report/datasets.h"
#include "platform/report/output.h"

#include <QPdfDocument>
#include <QTemporaryDir>
#include <QtTest>

// Has to stand before the qpdf header, which reads it while being included.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

using namespace arvena::report;

namespace {

// Three pages, one line of text each, numbered "Strona n z 3".
PreparedReport threePages()
{
    Report report;
    report.title = QStringLiteral("Zestawienie");
    report.addBand(BandType::PageHeader, 30).addMemo(QRectF(0, 0, 400, 30), QStringLiteral("Zażółć gęślą jaźń"));
    report.addBand(BandType::PageFooter, 30)
        .addMemo(QRectF(0, 0, 300, 20), QStringLiteral("Strona [Page#] z [TotalPages#]"));
    // A row this tall leaves no room for a second one on the page, so three rows make three pages.
    Band &body = report.addBand(BandType::MasterData, 900);
    // The report holds only a pointer to this local data set, so the report has to be prepared
    // before the function returns. No memo reads a field, hence the empty values.
    UserDataSet rows(
        QStringLiteral("Rows"), [](const QString &, int) { return QVariant(); }, 3);
    report.addDataSet(&rows);
    body.dataSet = QStringLiteral("Rows");
    return prepareReport(report);
}

PdfSettings settings()
{
    PdfSettings s;
    s.title = QStringLiteral("Zestawienie");
    s.creator = QStringLiteral("Vantorel Arvena");
    s.subject = QStringLiteral("PDF");
    s.author = QStringLiteral("Łukasz Wydawca");
    return s;
}

} // namespace

class TestReportPdf : public QObject {
    Q_OBJECT

private slots:
    void pagesTextAndPropertiesReadBack();
    void passwordIsNeededToOpen();
    void viewerPreferencesAreWritten();
    void unwritableFolderRaises();

private:
    QTemporaryDir m_dir;
};

void TestReportPdf::pagesTextAndPropertiesReadBack()
{
    const QString path = m_dir.filePath("report.pdf");
    exportPdf(threePages(), path, settings());

    QPdfDocument pdf;
    QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
    QCOMPARE(pdf.pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        const QString text = pdf.getAllText(page).text();
        QVERIFY2(text.contains(QStringLiteral("Zażółć gęślą jaźń")), qPrintable(text));
        // The page index starts at 0 and the printed number at 1, so page 0 must read "Strona 1 z
        // 3".
        QVERIFY2(text.contains(QStringLiteral("Strona %1 z 3").arg(page + 1)), qPrintable(text));
    }
    QCOMPARE(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Zestawienie"));
    QCOMPARE(pdf.metaData(QPdfDocument::MetaDataField::Creator).toString(), QStringLiteral("Vantorel Arvena"));
    QCOMPARE(pdf.metaData(QPdfDocument::MetaDataField::Subject).toString(), QStringLiteral("PDF"));
    QCOMPARE(pdf.metaData(QPdfDocument::MetaDataField::Author).toString(), QStringLiteral("Łukasz Wydawca"));
    const QSizeF a4 = pdf.pagePointSize(0);
    // A4 is 595.28 by 841.89 points, so the sizes are compared after rounding.
    QCOMPARE(qRound(a4.width()), 595);
    QCOMPARE(qRound(a4.height()), 842);
}

void TestReportPdf::passwordIsNeededToOpen()
{
    const QString path = m_dir.filePath("secret.pdf");
    PdfSettings s = settings();
    s.userPassword = QStringLiteral("tajne-hasło");
    exportPdf(threePages(), path, s);

    QPdfDocument locked;
    QCOMPARE(locked.load(path), QPdfDocument::Error::IncorrectPassword);
    QPdfDocument open;
    // The password has to be set before load(), which is when the file is decrypted.
    open.setPassword(QStringLiteral("tajne-hasło"));
    QCOMPARE(open.load(path), QPdfDocument::Error::None);
    QCOMPARE(open.pageCount(), 3);
    QCOMPARE(open.metaData(QPdfDocument::MetaDataField::Author).toString(), QStringLiteral("Łukasz Wydawca"));
}

void TestReportPdf::viewerPreferencesAreWritten()
{
    const QString path = m_dir.filePath("prefs.pdf");
    PdfSettings s = settings();
    s.fitWindow = true;
    s.printScaling = false;
    exportPdf(threePages(), path, s);

    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFObjectHandle prefs = pdf.getRoot().getKey("/ViewerPreferences");
    QVERIFY(prefs.isDictionary());
    QCOMPARE(prefs.getKey("/FitWindow").getBoolValue(), true);
    QCOMPARE(prefs.getKey("/HideToolbar").getBoolValue(), false);
    QCOMPARE(prefs.getKey("/CenterWindow").getBoolValue(), false);
    // Switched-off print scaling is stored as the name /None, not as a boolean.
    QCOMPARE(QString::fromStdString(prefs.getKey("/PrintScaling").getName()), QStringLiteral("/None"));
}

void TestReportPdf::unwritableFolderRaises()
{
    // The subfolder "brak" is never created, so the export has nowhere to write and must not
    // create the folder itself.
    QVERIFY_THROWS_EXCEPTION(ReportError, exportPdf(threePages(), m_dir.filePath("brak/report.pdf"), settings()));
    QVERIFY(!QFile::exists(m_dir.filePath("brak/report.pdf")));
}

QTEST_MAIN(TestReportPdf)
#include "tst_reportpdf.moc"
