// Template markers: filled in the main text of a .docx whatever runs they
// are split across, in any case, tables built from workbook ranges; headers
// and text boxes left alone, and every part but the main text copied byte
// for byte. Plain text is filled the same way.
#include "docxfixture.h"
#include "platform/office/markers.h"
#include "platform/office/xmlreader.h"

#include <QTest>

using namespace arvena::office;
using namespace arvena::office::test;

namespace {

// The text of a part: paragraphs end with "\n", tables stand in brackets.
QString partText(const QByteArray &xml)
{
    XmlReader reader(xml, QStringLiteral("part"), {});
    QString text;
    // Characters count only between the start and end of a "t" element, so field codes and white
    // space between tags stay out of the result. A paragraph inside another one ends first, so its
    // "\n" comes before the outer paragraph's.
    bool inText = false;
    while (reader.next()) {
        if (reader.isStart("t"))
            inText = true;
        else if (reader.isEnd("t"))
            inText = false;
        else if (inText && reader.isText())
            text += reader.text();
        else if (reader.isEnd("p"))
            text += QLatin1Char('\n');
        else if (reader.isStart("tbl"))
            text += QLatin1Char('[');
        else if (reader.isEnd("tbl"))
            text += QLatin1Char(']');
    }
    return text;
}

// The keys are in lower case, while the tests also write markers in capitals. The first value
// holds "&", "<" and ">", which must be escaped in XML; the second is blank but present, which is
// a different case from a key that is missing, such as "document@number".
MarkerValues sampleFill()
{
    MarkerValues fill;
    fill.values = {{QStringLiteral("document@name"), QStringLiteral("Umowa najmu & <aneks>")},
                   {QStringLiteral("document@signature"), QStringLiteral("   ")},
                   {QStringLiteral("company@city"), QStringLiteral("Łódź")}};
    // Stands in for a workbook: a table of two rows and two columns for cennik@ceny, and an empty
    // table for any other pair, which is how a missing range looks to the filler.
    fill.tables = [](const QString &workbook, const QString &range) -> MarkerTable {
        if (workbook == QLatin1String("cennik") && range == QLatin1String("ceny"))
            return {{QStringLiteral("Poz."), QStringLiteral("Cena")}, {QStringLiteral("1"), QStringLiteral("9,50")}};
        return {};
    };
    return fill;
}

} // namespace

class TestTextMarkers : public QObject {
    Q_OBJECT

private slots:
    void fillsDocx_data();
    void fillsDocx();
    void leavesOtherPartsAlone();
    void fillsPlainText_data();
    void fillsPlainText();
    void refusesDamagedPackage();
};

void TestTextMarkers::fillsDocx_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // The part is parsed again before comparing, so this row also shows that "&" and "<" from the
    // value were escaped on the way in.
    QTest::newRow("plain") << paragraph({"Dotyczy: {document@name}."}) << "Dotyczy: Umowa najmu & <aneks>.\n";
    QTest::newRow("capitals") << paragraph({"{DOCUMENT@Name}"}) << "Umowa najmu & <aneks>\n";
    // The marker is cut into "{comp", "any@" and "city}", the middle piece in a bold run, so no
    // single run holds it. The text around it, "W " and " dnia", must survive.
    QTest::newRow("split across runs")
        << QByteArray("<w:p><w:r><w:t>W {comp</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>any@</w:t></w:r>"
                      "<w:r><w:t>city} dnia</w:t></w:r></w:p>")
        << "W Łódź dnia\n";
    QTest::newRow("twice in a paragraph") << paragraph({"{company@city}, {company@city}"}) << "Łódź, Łódź\n";
    // A value of three spaces is filled as a line of ten underscores, room to write by hand.
    QTest::newRow("blank value") << paragraph({"Sygn. {document@signature}"}) << "Sygn. __________\n";
    // A key with no value at all leaves its marker in the text, unlike the blank value above.
    QTest::newRow("unknown marker kept") << paragraph({"{document@number}"}) << "{document@number}\n";
    // The table goes before the paragraph that held the marker, and the rest of that paragraph
    // follows it. A table cannot stand inside a paragraph in this format.
    QTest::newRow("table") << paragraph({"Ceny:{insert.table:cennik@ceny}"}) << "[Poz.\nCena\n1\n9,50\n]Ceny:\n";
    // An empty table removes the marker and inserts nothing, so no brackets appear.
    QTest::newRow("table of a missing range") << paragraph({"{insert.table:cennik@brak}x"}) << "x\n";
    // The word insert.table is matched with its case, unlike the names in value markers.
    QTest::newRow("table marker in capitals kept")
        << paragraph({"{INSERT.TABLE:cennik@ceny}"}) << "{INSERT.TABLE:cennik@ceny}\n";
    // The paragraph held nothing but the marker; it stays behind the table as an empty one, hence
    // the last "\n".
    QTest::newRow("table marker split across runs")
        << paragraph({"{insert.tab", "le:cennik@ceny}"}) << "[Poz.\nCena\n1\n9,50\n]\n";
    QTest::newRow("in a table cell")
        << QByteArray("<w:tbl><w:tr><w:tc>" + paragraph({"{company@city}"}) + "</w:tc></w:tr></w:tbl>")
        << "[Łódź\n]";
    // The same marker stands in the paragraph and in a text box inside it; just the outer one is
    // filled. The two "\n" are the inner paragraph's end and then the outer's.
    QTest::newRow("text box left alone")
        << QByteArray("<w:p><w:r><w:t>{company@city}</w:t></w:r><w:r><w:pict><v:shape "
                      "xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent><w:p><w:r><w:t>"
                      "{company@city}</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>")
        << "Łódź{company@city}\n\n";
}

void TestTextMarkers::fillsDocx()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    const QByteArray filled = fillMarkers(docx(body), sampleFill());
    QCOMPARE(partText(ZipReader(filled, {}).read(QStringLiteral("word/document.xml"))), text);
}

void TestTextMarkers::leavesOtherPartsAlone()
{
    const QByteArray header = paragraph({"{company@city}"});
    const QByteArray before = docx(paragraph({"{company@city}"}) + paragraph({"bez pól"}), header);
    const QByteArray after = fillMarkers(before, sampleFill());
    // The main text does change here, so an empty result means that no part besides it differs.
    QCOMPARE(firstChangedPart(before, after), QString());
    const ZipReader a(before, {});
    const ZipReader b(after, {});
    QCOMPARE(partText(b.read(QStringLiteral("word/header1.xml"))), QStringLiteral("{company@city}\n"));
    // Outside the replaced run the main text keeps its bytes too.
    const QByteArray doc = b.read(QStringLiteral("word/document.xml"));
    const QByteArray old = a.read(QStringLiteral("word/document.xml"));
    // The marker is in the first paragraph, so everything before the body and everything from the
    // first "</w:p>" on must be unchanged. The check depends on that paragraph staying first.
    QVERIFY(doc.startsWith(old.left(old.indexOf("<w:body>"))));
    QVERIFY(doc.endsWith(old.mid(old.indexOf("</w:p>"))));
}

void TestTextMarkers::fillsPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filled");
    QTest::newRow("value") << "Miasto: {Company@City}" << "Miasto: Łódź";
    QTest::newRow("blank") << "{document@signature}" << "__________";
    // Cells are joined by tabs and rows by "\n", with none after the last row, so the marker's own
    // line break is not doubled.
    QTest::newRow("table") << "A\n{insert.table:cennik@ceny}\nB" << "A\nPoz.\tCena\n1\t9,50\nB";
    // The unknown x@y in the middle becomes nothing, leaving "||", and does not stop the marker
    // after it from being filled.
    QTest::newRow("two tables") << "{insert.table:cennik@ceny}|{insert.table:x@y}|{insert.table:cennik@ceny}"
                                << "Poz.\tCena\n1\t9,50||Poz.\tCena\n1\t9,50";
}

void TestTextMarkers::fillsPlainText()
{
    QFETCH(QString, text);
    QFETCH(QString, filled);
    QCOMPARE(fillPlainText(text, sampleFill()), filled);
}

void TestTextMarkers::refusesDamagedPackage()
{
    // The main text is replaced by its index, so the test depends on docxParts listing it fourth.
    Parts parts = docxParts(paragraph({"{company@city}"}));
    // The paragraph is still open when the body closes. There is no marker in this text, so the
    // refusal comes from the broken XML alone.
    parts[3].second = "<w:document><w:body><w:p></w:body>";
    QVERIFY_THROWS_EXCEPTION(OfficeError, fillMarkers(package(parts), sampleFill()));
    QVERIFY_THROWS_EXCEPTION(OfficeError, fillMarkers("not a package", sampleFill()));
}

QTEST_GUILESS_MAIN(TestTextMarkers)
#include "tst_textmarkers.moc"
