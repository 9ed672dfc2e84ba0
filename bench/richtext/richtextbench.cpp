// The worker of "arvena-bench richtext": builds the document, then times
// opening it, filling its markers and saving it, and its PDF.
#include "platform/office/markers.h"
#include "platform/office/richdocument.h"
#include "platform/office/textpdf.h"
#include "platform/office/zip.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>
#include <QTextStream>

using namespace arvena::office;

namespace {

// Encodes a plain coloured picture as PNG in memory. The hue steps by 37 degrees and wraps at 360,
// so picture 10 gets 370 % 360 = 10, and the twenty pictures used here all differ in hue.
QByteArray pictureBytes(int n)
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A paragraph with one inline picture. The extent is in EMU, 9,525 to a pixel at 96 dpi: 1,905,000
// is 200 pixels and 1,143,000 is 120, the size pictureBytes draws. The "img" id has to match a
// relationship written by buildDocx; the prefixes w and r are declared on the document's root
// element.
QByteArray picture(int n)
{
    return "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
           "wordprocessingDrawing\"><wp:extent cx=\"1905000\" cy=\"1143000\"/><a:graphic "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData><a:blip r:embed=\"img" +
           QByteArray::number(n) + "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// Five rows of three cells, each text telling its place: table 2, row 4, column 1 reads "T2 4,1".
QByteArray table(int n)
{
    QByteArray xml = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>";
    for (int r = 0; r < 5; ++r) {
        xml += "<w:tr>";
        for (int c = 0; c < 3; ++c)
            xml += "<w:tc><w:p><w:r><w:t>T" + QByteArray::number(n) + " " + QByteArray::number(r) + "," +
                   QByteArray::number(c) + "</w:t></w:r></w:p></w:tc>";
        xml += "</w:tr>";
    }
    return xml + "</w:tbl>";
}

// Writes the body and the picture relationships in one pass, then packs them with the parts that
// lead a reader from the package root to word/document.xml.
QByteArray buildDocx()
{
    QByteArray body;
    QByteArray rels;
    int marker = 0;
    for (int p = 0; p < 3000; ++p) {
        body += "<w:p><w:r><w:t xml:space=\"preserve\">Akapit " + QByteArray::number(p) +
                " umowy o treści zażółć gęślą jaźń, wystarczająco długi, aby zająć linię tekstu. </w:t></w:r>";
        // Paragraphs 0, 3, ... 2997 make exactly 1,000 markers, nr0 to nr999, the names main
        // supplies values for. The cap matters once the paragraph count is raised.
        if (p % 3 == 0 && marker < 1000) {
            body += "<w:r><w:t>{pole@nr" + QByteArray::number(marker) + "}</w:t></w:r>";
            ++marker;
        }
        body += "</w:p>";
        // Paragraphs 30, 90, ... 2970 are followed by tables 0 to 49. A table stands beside
        // paragraphs in the body, so it is added after the closing tag.
        if (p % 60 == 30)
            body += table(p / 60);
        // Paragraphs 75, 225, ... 2925 bring pictures 0 to 19.
        if (p % 150 == 75) {
            body += picture(p / 150);
            // The target is relative to the word folder: "media/p0.png" means the entry
            // word/media/p0.png added below.
            rels += "<Relationship Id=\"img" + QByteArray::number(p / 150) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                    "Target=\"media/p" + QByteArray::number(p / 150) + ".png\"/>";
        }
    }
    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.add(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    zip.add(QStringLiteral("word/_rels/document.xml.rels"),
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\">" + rels + "</Relationships>");
    zip.add(QStringLiteral("word/document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
                body + "<w:sectPr/></w:body></w:document>");
    // The count has to equal the pictures placed by the loop above, or relationships point at
    // entries that do not exist.
    for (int i = 0; i < 20; ++i)
        zip.add(QStringLiteral("word/media/p%1.png").arg(i), pictureBytes(i));
    return zip.finish();
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray docx = buildDocx();
    MarkerValues values;
    // The names go without the braces that surround them in the text: "pole@nr7" fills
    // "{pole@nr7}".
    for (int i = 0; i < 1000; ++i)
        values.values.push_back({QStringLiteral("pole@nr%1").arg(i), QStringLiteral("wartość %1").arg(i)});

    QElapsedTimer timer;
    // From here each restart() ends one step and begins the next, so a statement put between them
    // is charged to the step that follows.
    timer.start();
    RichDocument doc;
    doc.load(docx, TextFormat::Docx);
    const qint64 open = timer.restart();
    const std::unique_ptr<QTextDocument> paper = doc.printable();
    // Twice 2 cm is about 113 points, which leaves a text area of 482 by 729 points.
    paper->setPageSize(QSizeF(595 - 113, 842 - 113)); // A4 in points, margins of 2 cm
    // Asking for the page count makes Qt finish the layout of the whole document, which is the
    // work timed here.
    const int pages = paper->pageCount();
    const qint64 layout = timer.restart();
    // Works on the package bytes and leaves `doc` alone, so the editor still has its markers to
    // fill in the next step.
    const QByteArray filledPackage = fillMarkers(docx, values);
    const qint64 fillXml = timer.restart();
    // Changes the document in place: the PDF and the check for leftover markers below both see the
    // filled text.
    doc.fill(values);
    const QByteArray saved = doc.save();
    const qint64 fillSave = timer.restart();
    const QByteArray pdf = textDocumentPdf(doc);
    const qint64 pdfTime = timer.restart();

    const bool filled = !doc.document()->toPlainText().contains(QStringLiteral("{pole@"));
    // The last line says "yes" if no marker is left in the editor's text and both saved packages
    // have content; their own text is not searched.
    out << "document: " << docx.size() / 1024 << " KiB, " << pages << " pages\n"
        << "open in the editor: " << open << " ms (goal 1000)\n"
        << "lay out all pages: " << layout << " ms\n"
        << "fill 1,000 markers on the package's XML: " << fillXml << " ms\n"
        << "fill 1,000 markers in the editor and save: " << fillSave << " ms (goal 500)\n"
        << "PDF: " << pdfTime << " ms (goal 2000), " << pdf.size() / 1024 << " KiB\n"
        << "all markers filled: " << (filled && !filledPackage.isEmpty() && !saved.isEmpty() ? "yes" : "no")
        << '\n';
    // Rests on the editor's markers alone; times over the goals do not change the exit code.
    return filled ? 0 : 1;
}
