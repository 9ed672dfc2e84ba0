// A text document on paper: its PDF has the document's pages, the creator
// and title, and opens only with its password when it has one.
#include "docxfixture.h"
#include "pdffixture.h"
#include "platform/office/textpdf.h"

#include <QTest>

using namespace arvena::office;
using namespace arvena::office::test;

class TestTextPdf : public QObject {
    Q_OBJECT

private slots:
    void writesPages();
    void password();
};

void TestTextPdf::writesPages()
{
    QByteArray body;
    for (int i = 0; i < 120; ++i)
        body += paragraph({"Akapit " + QByteArray::number(i) + " zażółć gęślą jaźń"});
    // A page number field with the stored result "pole". The last page is expected to show that
    // stored text, so the field is printed as it was saved and not calculated.
    body += "<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>pole</w:t></w:r></w:fldSimple></w:p>";
    RichDocument doc;
    doc.load(docx(body), TextFormat::Docx);
    LoadedPdf pdf;
    load(pdf, textDocumentPdf(doc));
    QCOMPARE(pdf.document.status(), QPdfDocument::Status::Ready);
    // Where pages break depends on the fonts at hand, so a lower bound is checked and not an exact
    // count.
    QVERIFY(pdf.document.pageCount() >= 3);
    QCOMPARE(pdf.document.metaData(QPdfDocument::MetaDataField::Creator).toString(), QStringLiteral("Vantorel Arvena"));
    // No options are passed, so this is the title a document gets by default.
    QCOMPARE(pdf.document.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Document"));
    QVERIFY(pdf.document.getAllText(0).text().contains(QStringLiteral("Akapit 0 zażółć")));
    QVERIFY(pdf.document.getAllText(pdf.document.pageCount() - 1).text().contains(QStringLiteral("pole")));
}

void TestTextPdf::password()
{
    RichDocument doc;
    doc.load("{\\rtf1 tajne}", TextFormat::Rtf);
    TextPdfOptions options;
    options.password = QStringLiteral("hasło1");
    const QByteArray bytes = textDocumentPdf(doc, options);
    LoadedPdf locked;
    // The same bytes are opened twice: without the password the document must report exactly that
    // error, and with it the text must be readable.
    load(locked, bytes);
    QCOMPARE(locked.document.error(), QPdfDocument::Error::IncorrectPassword);
    LoadedPdf opened;
    load(opened, bytes, options.password);
    QCOMPARE(opened.document.status(), QPdfDocument::Status::Ready);
    QVERIFY(opened.document.getAllText(0).text().contains(QStringLiteral("tajne")));
}

// Laying out text needs fonts, so this test runs with a GUI application.
QTEST_MAIN(TestTextPdf)
#include "tst_textpdf.moc"
