// Text documents in the editor's model: a .docx keeps on save what the
// editor does not show (fields, bookmarks, tracked changes, text boxes,
// merged tables, headers, every other part byte for byte), RTF reads and
// writes Polish letters in Windows-1250, plain text keeps its encoding, and
// damaged or hostile files are refused with a message.
#include "docxfixture.h"
#include "platform/office/richdocument.h"
#include "platform/office/xmlreader.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

using namespace arvena::office;
using namespace arvena::office::test;

namespace {

// Takes the bytes of a whole package and returns its unpacked body part, so the checks below
// compare XML text instead of deflated data. A package without that part makes read throw
// OfficeError; it does not give empty bytes.
QByteArray mainPart(const QByteArray &docxBytes)
{
    return ZipReader(docxBytes, {}).read(QStringLiteral("word/document.xml"));
}

// The document read, changed by `edit` and saved.
QByteArray resaved(const QByteArray &bytes, const std::function<void(QTextDocument &)> &edit = {})
{
    // One RichDocument has to do both steps: save takes no arguments, so whatever the editor
    // cannot show must come from what this same object kept at load.
    RichDocument doc;
    doc.load(bytes, TextFormat::Docx);
    // The default argument is an empty std::function, and calling one throws
    // std::bad_function_call. Leaving `edit` out therefore means a plain load and save.
    if (edit)
        edit(*doc.document());
    return doc.save();
}

// Looks only at the direct children of the root frame, so a table nested in a cell is not found.
// The result is null when there is no table, which is why callers verify the pointer before using
// it.
QTextTable *firstTable(const QTextDocument &doc)
{
    for (QTextFrame *f : doc.rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    return nullptr;
}

// These fragments are searched for byte by byte in the saved part. Attribute order and the absence
// of spare whitespace therefore matter: a fragment that means the same but is spelled differently
// would fail the test.
const QByteArray Field = "<w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple>";
const QByteArray Bookmark = "<w:bookmarkStart w:id=\"0\" w:name=\"tu\"/><w:bookmarkEnd w:id=\"0\"/>";
const QByteArray Inserted = "<w:ins w:id=\"1\" w:author=\"Jan\" w:date=\"2024-01-01T00:00:00Z\"><w:r><w:t>nowe"
                            "</w:t></w:r></w:ins>";
// The same kind of field spread over three runs: begin mark, instruction, end mark. The runs hold
// no w:t at all, so a writer that rebuilt runs from the visible text alone would lose them.
const QByteArray FieldRuns = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> DATE "
                             "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
// One cell spans both grid columns, so the row has fewer cells than the grid. The carry-through
// test passes over w:p and w:r but not w:tbl, so this table has to come back whole, its text
// included.
const QByteArray Merged = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr><w:tc><w:tcPr>"
                          "<w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>scalone</w:t></w:r></w:p></w:tc></w:tr>"
                          "</w:tbl>";
const QByteArray Unknown = "<w:customXml w:element=\"x\"><w:p><w:r><w:t>inne</w:t></w:r></w:p></w:customXml>";
// Properties at both levels that the test checks one by one: it steps into w:pPr and w:rPr and
// then looks for the style, spacing and language elements each on its own.
const QByteArray Styled = "<w:p><w:pPr><w:pStyle w:val=\"Nagwek1\"/><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr>"
                          "<w:rStyle w:val=\"Wyr\"/><w:lang w:val=\"pl-PL\"/></w:rPr><w:t>Tytuł</w:t></w:r></w:p>";

} // namespace

class TestRichDocument : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for
    // every row made there, so the two names have to change together.
    void docxCarriesThrough_data();
    void docxCarriesThrough();
    void docxKeepsOtherParts();
    void docxShowsFormatting();
    void docxWritesChanges_data();
    void docxWritesChanges();
    void docxTables();
    void docxPagesAndLists();
    void docxTablesAddNoParagraphs_data();
    void docxTablesAddNoParagraphs();
    void fillsTheDocument();
    void rtfPolish_data();
    void rtfPolish();
    void rtfRoundTrip();
    void textEncodings_data();
    void textEncodings();
    void otherFormatsCannotBeSaved_data();
    void otherFormatsCannotBeSaved();
    void hostileFilesRefused_data();
    void hostileFilesRefused();
};

void TestRichDocument::docxCarriesThrough_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("simple field") << "<w:p><w:r><w:t>Strona </w:t></w:r>" + Field + "</w:p>";
    QTest::newRow("bookmark") << "<w:p>" + Bookmark + "<w:r><w:t>tekst</w:t></w:r></w:p>";
    QTest::newRow("tracked insertion") << "<w:p><w:r><w:t>stare </w:t></w:r>" + Inserted + "</w:p>";
    QTest::newRow("field of runs") << "<w:p>" + FieldRuns + "</w:p>";
    QTest::newRow("merged table") << Merged + "<w:p/>";
    QTest::newRow("unknown body element") << Unknown;
    QTest::newRow("styles of paragraph and run") << Styled;
    // Here the section properties sit inside a paragraph's w:pPr, not at the end of the body. The
    // explicit QByteArray is needed because Qt Test stores a bare literal as a QString, which does
    // not match the column's type.
    QTest::newRow("section break") << QByteArray("<w:p><w:pPr><w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr>"
                                                 "</w:pPr></w:p><w:p><w:r><w:t>dalej</w:t></w:r></w:p>");
}

void TestRichDocument::docxCarriesThrough()
{
    QFETCH(QByteArray, body);
    const QByteArray before = docx(body);
    // The insertion at position 0 makes the saved part differ from the loaded one. Handing back
    // the original bytes would pass the element checks below but fail the check for the inserted
    // words.
    const QByteArray after = resaved(before, [](QTextDocument &d) {
        QTextCursor(&d).insertText(QStringLiteral("Na początku: "));
    });
    const QByteArray part = mainPart(after);
    // Every element of the body is in the saved part as it was.
    XmlReader reader(mainPart(before), QStringLiteral("x"), {});
    while (reader.next()) {
        // The outermost levels are passed over because the body as a whole holds the inserted
        // words and can no longer match what it was.
        if (!reader.isStart() || reader.depth() < 3)
            continue;
        const qsizetype begin = reader.tokenBegin();
        // These five may be rewritten or may contain the new text, so they are not compared whole.
        // The loop only moves on to the next token, which brings it to their children: for a run
        // with a w:fldChar, the w:fldChar is what gets compared.
        if (reader.name() == "r" || reader.name() == "t" || reader.name() == "p" || reader.name() == "rPr" ||
            reader.name() == "pPr") {
            continue;
        }
        // `begin` has to be read before this call, which moves the reader to the end of the
        // element. Afterwards tokenEnd lies behind the closing tag, so the slice covers the
        // element with everything in it, and the loop does not visit its children again.
        reader.skipElement();
        const QByteArray element = mainPart(before).mid(begin, reader.tokenEnd() - begin);
        QVERIFY2(part.contains(element), element.constData());
    }
    QVERIFY(part.contains("Na początku: "));
    // Saving again changes nothing more.
    QCOMPARE(mainPart(resaved(after)), part);
}

void TestRichDocument::docxKeepsOtherParts()
{
    Parts parts = docxParts(paragraph({"tekst"}));
    // The body's only paragraph mentions neither of the two added parts, so they survive only if
    // save carries over parts it has no use for.
    parts.append({QStringLiteral("word/footnotes.xml"), wordPart("footnotes", "<w:footnote w:id=\"1\"/>")});
    // The length 8 is given for the leading bytes, and 100 more follow, 108 in all. The data is
    // not valid UTF-8 and contains both CR LF and a lone LF, so any treatment as text would change
    // it.
    parts.append({QStringLiteral("word/media/obraz.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p')});
    const QByteArray before = package(parts);
    const QByteArray after = resaved(before, [](QTextDocument &d) { QTextCursor(&d).insertText(QStringLiteral("x")); });
    // An empty name means that no part differs. The edit did change word/document.xml, so that
    // part has to be outside this comparison; it is checked separately below.
    QCOMPARE(firstChangedPart(before, after), QString());
    // The section with its header reference stays at the end of the body.
    QVERIFY(mainPart(after).endsWith("<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId7\"/>"
                                     "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>"));
}

void TestRichDocument::docxShowsFormatting()
{
    RichDocument doc;
    doc.load(docx("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/><w:b/>"
                  "<w:i/><w:color w:val=\"FF0000\"/><w:sz w:val=\"28\"/><w:u w:val=\"single\"/></w:rPr>"
                  "<w:t>Ważne</w:t></w:r><w:r><w:tab/><w:t>dalej</w:t><w:br/><w:t>linia</w:t></w:r></w:p>"),
             TextFormat::Docx);
    const QTextBlock block = doc.document()->firstBlock();
    // The tab and the line break stay inside one block: w:br becomes a line separator, not a new
    // paragraph, so the text of the first block holds all three pieces.
    QCOMPARE(block.text(), QStringLiteral("Ważne\tdalej") + QChar::LineSeparator + QStringLiteral("linia"));
    QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The first fragment is exactly the first run, because the second run has no properties and so
    // a different format. Merging the two formats would already show here.
    const QTextCharFormat f = block.begin().fragment().charFormat();
    QCOMPARE(f.fontWeight(), int(QFont::Bold));
    QVERIFY(f.fontItalic());
    QVERIFY(f.fontUnderline());
    QCOMPARE(f.foreground().color(), QColor(Qt::red));
    // w:sz counts half points, so 28 is 14 points.
    QCOMPARE(f.fontPointSize(), 14.0);
    QCOMPARE(f.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    QVERIFY(!doc.isReadOnly());
    // Building the text on load must not count as an edit, or a file that was only opened would
    // look changed.
    QVERIFY(!doc.document()->isModified());
}

void TestRichDocument::docxWritesChanges_data()
{
    QTest::addColumn<QByteArray>("body");
    // Selects the edit made by the test: 0 sets bold, 1 sets normal weight, 2 centres, 3 doubles
    // the left margin.
    QTest::addColumn<int>("what");
    QTest::addColumn<QByteArray>("expected");
    // The new w:b is expected before the w:lang that was there, since the schema fixes the order
    // of run properties; adding it at the end would give the wrong order.
    QTest::newRow("bold kept with the run's language")
        << QByteArray("<w:p><w:r><w:rPr><w:lang w:val=\"pl-PL\"/></w:rPr><w:t>abc</w:t></w:r></w:p>") << 0
        << QByteArray("<w:rPr><w:b/><w:lang w:val=\"pl-PL\"/></w:rPr>");
    // Taking bold off is expected as an explicit zero, not as a missing element. The zero also
    // holds where a style would make the text bold.
    QTest::newRow("bold taken off") << QByteArray("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>abc</w:t></w:r></w:p>") << 1
                                    << QByteArray("<w:rPr><w:b w:val=\"0\"/></w:rPr>");
    // w:jc has to land between the style and the w:rPr of the paragraph mark. That inner w:rPr
    // belongs to the mark, not to the run, and must come through untouched.
    QTest::newRow("centred with the style kept")
        << QByteArray("<w:p><w:pPr><w:pStyle w:val=\"Tytul\"/><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:t>abc</w:t>"
                      "</w:r></w:p>")
        << 2 << QByteArray("<w:pPr><w:pStyle w:val=\"Tytul\"/><w:jc w:val=\"center\"/><w:rPr><w:b/></w:rPr></w:pPr>");
    // Only one attribute of w:ind may change: the left indent doubles from 720 to 1440, while the
    // hanging 360 and the w:jc behind it stay as read.
    QTest::newRow("indented with the hanging indent kept")
        << QByteArray("<w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/><w:jc w:val=\"right\"/></w:pPr>"
                      "<w:r><w:t>abc</w:t></w:r></w:p>")
        << 3 << QByteArray("<w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/><w:jc w:val=\"right\"/></w:pPr>");
}

void TestRichDocument::docxWritesChanges()
{
    QFETCH(QByteArray, body);
    QFETCH(int, what);
    QFETCH(QByteArray, expected);
    const QByteArray after = resaved(docx(body), [what](QTextDocument &d) {
        QTextCursor all(&d);
        all.select(QTextCursor::Document);
        QTextCharFormat f;
        QTextBlockFormat b;
        if (what == 0)
            f.setFontWeight(QFont::Bold);
        // Setting the normal weight leaves an explicit property in the format. An empty format
        // would merge nothing, and the text would stay bold.
        if (what == 1)
            f.setFontWeight(QFont::Normal);
        if (what < 2) {
            all.mergeCharFormat(f);
        } else if (what == 3) {
            // The margin is read from the block the cursor stands in and then applied to the whole
            // selection. That is exact here because the body of this case has a single paragraph.
            b.setLeftMargin(all.blockFormat().leftMargin() * 2);
            all.mergeBlockFormat(b);
        } else {
            b.setAlignment(Qt::AlignHCenter);
            all.mergeBlockFormat(b);
        }
    });
    QVERIFY2(mainPart(after).contains(expected), mainPart(after).constData());
}

void TestRichDocument::docxTables()
{
    // The table mixes what the editor needs with what it has no place for: a table style, a header
    // row mark, uneven column widths and a cell with two paragraphs.
    const QByteArray table = "<w:tbl><w:tblPr><w:tblStyle w:val=\"Siatka\"/></w:tblPr><w:tblGrid><w:gridCol "
                             "w:w=\"100\"/><w:gridCol w:w=\"200\"/></w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>"
                             "<w:tc><w:tcPr><w:tcW w:w=\"100\"/></w:tcPr>" +
                             paragraph({"A1"}) + "</w:tc><w:tc>" + paragraph({"B1"}) + "</w:tc></w:tr><w:tr><w:tc>" +
                             paragraph({"A2"}) + paragraph({"A2b"}) + "</w:tc><w:tc>" + paragraph({"B2"}) +
                             "</w:tc></w:tr></w:tbl>";
    RichDocument doc;
    doc.load(docx(paragraph({"przed"}) + table + paragraph({"po"})), TextFormat::Docx);
    QTextTable *t = firstTable(*doc.document());
    QVERIFY(t);
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 2);
    QCOMPARE(t->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("A2"));
    const QByteArray part = mainPart(doc.save());
    // Compares the table from its start through the first cell in one piece, so the properties
    // must be present, unchanged and in their old order around text that was written anew.
    QVERIFY2(part.contains("<w:tbl><w:tblPr><w:tblStyle w:val=\"Siatka\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"100\"/>"
                           "<w:gridCol w:w=\"200\"/></w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr>"
                           "<w:tcW w:w=\"100\"/></w:tcPr><w:p><w:r><w:t xml:space=\"preserve\">A1</w:t></w:r></w:p>"),
             part.constData());
    QVERIFY(part.contains(">A2b<"));
    // The text must begin and end with the outer paragraphs, which shows that loading put no blank
    // paragraph before the first or after the last one.
    const QString text = doc.document()->toPlainText();
    QVERIFY(text.startsWith(QStringLiteral("przed\n")));
    QVERIFY(text.endsWith(QStringLiteral("\npo")));
}

void TestRichDocument::docxPagesAndLists()
{
    // Level 1 items stand between the level 0 items, number 7 has no definition, and a bullet item
    // comes directly before a table. The checks below go by block index, so the order of these
    // paragraphs matters.
    const QByteArray body = listParagraph(1, 0, "Pierwszy") + listParagraph(1, 1, "pod") +
                            listParagraph(1, 0, "Drugi") + listParagraph(1, 1, "znowu") + paragraph({"tekst"}) +
                            listParagraph(7, 0, "bez definicji") + listParagraph(2, 0, "kropka") +
                            "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph({"komórka"}) +
                            "</w:tc></w:tr></w:tbl>" + paragraph({"po"});
    const QByteArray before = package(docxPageParts(body));
    RichDocument doc;
    doc.load(before, TextFormat::Docx);
    // The marker in the header reads as it is written, since nothing has been filled in yet.
    QCOMPARE(doc.headerText(), QStringLiteral("Nagłówek\n{company@name}"));
    QCOMPARE(doc.footerText(), QStringLiteral("Stopka"));
    QList<QTextBlock> blocks;
    for (QTextBlock b = doc.document()->begin(); b.isValid(); b = b.next())
        blocks << b;
    // Nine paragraphs were written, counting the one in the cell, yet ten blocks are expected. One
    // block has no paragraph behind it, and the check for w:tbl right after "kropka" makes sure it
    // is not saved as one.
    QCOMPARE(blocks.size(), 10);
    const QTextList *top = blocks[0].textList();
    QVERIFY(top);
    QCOMPARE(top->format().style(), QTextListFormat::ListDecimal);
    QCOMPARE(top->format().numberSuffix(), QStringLiteral("."));
    // "Drugi" belongs to the same list object as "Pierwszy" although a deeper item lies between
    // them. With a new list it would be numbered 1 again, not 2.
    QCOMPARE(blocks[2].textList(), top);
    QCOMPARE(top->itemText(blocks[2]), QStringLiteral("2."));
    const QTextList *below = blocks[1].textList();
    QVERIFY(below && below != top);
    QCOMPARE(below->format().style(), QTextListFormat::ListLowerAlpha);
    // Levels count from 0 in the file, while this indent is 2 for level 1.
    QCOMPARE(below->format().indent(), 2);
    QCOMPARE(below->itemText(blocks[1]), QStringLiteral("a)"));
    // A deeper level counts anew under the next item above it.
    QVERIFY(blocks[3].textList() && blocks[3].textList() != below);
    QCOMPARE(blocks[3].textList()->itemText(blocks[3]), QStringLiteral("a)"));
    QVERIFY(!blocks[4].textList());
    // Paragraph 5 refers to numbering 7, which is not defined. It is shown as plain text instead
    // of failing the load.
    QVERIFY(!blocks[5].textList());
    QCOMPARE(blocks[6].textList()->format().style(), QTextListFormat::ListDisc);
    // A table after a list item is no item of the list.
    for (const QTextBlock &b : blocks.mid(7))
        QVERIFY2(!b.textList(), qPrintable(b.text()));

    // Header, footer and numbering are saved as stored, the lists' paragraphs as read.
    QTextCursor(doc.document()).insertText(QStringLiteral("Nowy "));
    const QByteArray after = doc.save();
    QCOMPARE(firstChangedPart(before, after), QString());
    // List membership goes back as the original w:numPr, level and number included, and the
    // visible "a)" is not written into the text.
    QVERIFY(mainPart(after).contains("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>"
                                     "</w:pPr><w:r><w:t xml:space=\"preserve\">znowu</w:t></w:r></w:p>"));
    QVERIFY2(mainPart(after).contains("kropka</w:t></w:r></w:p><w:tbl>"), mainPart(after).mid(mainPart(after).indexOf("kropka")).constData());
    QVERIFY(mainPart(after).contains("<w:footerReference w:type=\"default\" r:id=\"rId8\"/>"));
}

void TestRichDocument::docxTablesAddNoParagraphs_data()
{
    const QByteArray table = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph({"x"}) +
                             "</w:tc></w:tr></w:tbl>";
    QTest::addColumn<QByteArray>("body");
    // The editor's model has a block before a table even when the file starts with one. That block
    // stands for no paragraph and must not be saved.
    QTest::newRow("table first") << table + paragraph({"po"});
    // Adjacent tables are likewise separated by an empty block in the model, though nothing lies
    // between them in the file.
    QTest::newRow("two tables") << paragraph({"przed"}) + table + table + paragraph({"po"});
    QTest::newRow("after a list item") << listParagraph(1, 0, "punkt") + table + paragraph({"po"});
}

void TestRichDocument::docxTablesAddNoParagraphs()
{
    QFETCH(QByteArray, body);
    const QByteArray before = package(docxPageParts(body));
    const QByteArray once = resaved(before);
    // The body must follow the opening tag directly and match to the last byte, so a single added
    // empty paragraph anywhere fails the test.
    QVERIFY2(mainPart(once).contains("<w:body>" + body), mainPart(once).constData());
    // A second pass shows that blank paragraphs do not pile up with each save.
    QCOMPARE(mainPart(resaved(once)), mainPart(once));
}

void TestRichDocument::fillsTheDocument()
{
    RichDocument doc;
    // The first marker is split over two runs, the second of them bold: "{cust" and "omer@name}".
    // It can be recognised only when the text is joined across the runs.
    doc.load(docx("<w:p><w:r><w:t>Dla {cust</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>omer@name}</w:t></w:r></w:p>" +
                  paragraph({"{insert.table:a@b}"}) + paragraph({"{DOCUMENT@DATE} {x@y}"})),
             TextFormat::Docx);
    MarkerValues fill;
    // The keys are in lower case while the document says DOCUMENT@DATE, so the match must ignore
    // case. That value is present but empty and comes out as a line of underscores; x@y has no
    // entry at all and its marker stays.
    fill.values = {{QStringLiteral("customer@name"), QStringLiteral("Nowak")},
                   {QStringLiteral("document@date"), QString()}};
    // The rows have two cells and one, so the table needs as many columns as the longest row: 2 by
    // 2, with the last cell left empty.
    fill.tables = [](const QString &, const QString &) -> MarkerTable {
        return {{QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("3")}};
    };
    doc.fill(fill);
    QTextTable *t = firstTable(*doc.document());
    QVERIFY(t);
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 2);
    QCOMPARE(t->format().alignment(), Qt::AlignHCenter);
    const QString text = doc.document()->toPlainText();
    QVERIFY2(text.startsWith(QStringLiteral("Dla Nowak\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("__________ {x@y}")), qPrintable(text));
    QVERIFY(mainPart(doc.save()).contains(">3<"));
}

void TestRichDocument::rtfPolish_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("ansicpg1250") << QByteArray("{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Arial;}}\\f0 "
                                               "Za\\'bf\\'f3\\'b3\\'e6 g\\'ea\\'9cl\\'b9 ja\\'9f\\'f1\\par "
                                               "\\'a3\\'d3D\\'8f}")
                                 << QStringLiteral("Zażółć gęślą jaźń\nŁÓDŹ");
    QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1\\ansi\\uc1 \\u321?\\u243?d\\u378?}")
                                           << QStringLiteral("Łódź");
    // The generator and info groups must leave no text. Escaped braces and the backslash become
    // plain characters, and the space after \tab only ends the control word, so no space stands
    // before the d.
    QTest::newRow("escapes and skipped groups")
        << QByteArray("{\\rtf1{\\*\\generator X;}{\\info{\\title t}}a\\{b\\}\\\\c\\tab d}")
        << QStringLiteral("a{b}\\c\td");
}

void TestRichDocument::rtfPolish()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    RichDocument doc;
    doc.load(rtf, TextFormat::Rtf);
    QCOMPARE(doc.document()->toPlainText(), text);
    RichDocument again;
    // The second load reads the output of save, so the writer must escape braces and backslashes
    // and encode the Polish letters in a way the reader understands.
    again.load(doc.save(), TextFormat::Rtf);
    QCOMPARE(again.document()->toPlainText(), text);
}

void TestRichDocument::rtfRoundTrip()
{
    RichDocument doc;
    // \fs28 is in half points, so 14 points. The colour table opens with an empty entry, which
    // makes red number 1, and the second \pard ends the centring before the italic paragraph.
    doc.load("{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}{\\colortbl ;\\red255\\green0"
             "\\blue0;}\\pard\\qc\\f1\\fs28\\b Tytu\\'b3\\b0\\par\\pard\\cf1\\i kursywa\\i0\\par}",
             TextFormat::Rtf);
    QVERIFY(!doc.isReadOnly());
    const QByteArray saved = doc.save();
    QVERIFY(saved.contains("\\ansicpg1250"));
    QVERIFY(saved.contains("Tytu\\'b3"));
    RichDocument again;
    again.load(saved, TextFormat::Rtf);
    const QTextBlock first = again.document()->firstBlock();
    QCOMPARE(first.text(), QStringLiteral("Tytuł"));
    QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(first.begin().fragment().charFormat().fontPointSize(), 14.0);
    QCOMPARE(first.begin().fragment().charFormat().fontFamilies().toStringList(),
             QStringList{QStringLiteral("Times New Roman")});
    const QTextCharFormat second = first.next().begin().fragment().charFormat();
    QVERIFY(second.fontItalic());
    QCOMPARE(second.foreground().color(), QColor(Qt::red));
    // A table written by the filling comes back as a table.
    MarkerValues fill;
    RichDocument withTable;
    // The marker's braces are escaped because bare ones would open and close an RTF group.
    withTable.load("{\\rtf1 a\\par \\{insert.table:x@y\\}\\par b}", TextFormat::Rtf);
    fill.tables = [](const QString &, const QString &) -> MarkerTable { return {{QStringLiteral("ą"), QStringLiteral("b")}}; };
    withTable.fill(fill);
    RichDocument back;
    back.load(withTable.save(), TextFormat::Rtf);
    QTextTable *t = firstTable(*back.document());
    QVERIFY(t);
    QCOMPARE(t->columns(), 2);
    QCOMPARE(t->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("ą"));
}

void TestRichDocument::textEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("utf-8") << QString(QStringLiteral("Łódź\r\nżółw")).toUtf8();
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + QString(QStringLiteral("Łódź")).toUtf8();
    // 0xA3 cannot begin a UTF-8 character, and there is no byte order mark, so the reader has to
    // fall back to the code page.
    QTest::newRow("windows-1250") << QByteArray("\xA3\xF3\x64\x9F \xBF\xF3\xB3w");
    // The length is passed because the data ends in a zero byte. Without it the array would stop
    // at 5 bytes, half a character short.
    QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE\x41\x01\x42\x00", 6);
}

void TestRichDocument::textEncodings()
{
    QFETCH(QByteArray, bytes);
    RichDocument doc;
    doc.load(bytes, TextFormat::Txt);
    QVERIFY(doc.document()->toPlainText().contains(QStringLiteral("Ł")) ||
            doc.document()->toPlainText().contains(QStringLiteral("Ł")));
    // Line ends are saved as a bare LF, so the first row loses its CR. The other rows hold no CR
    // LF and must return byte for byte, byte order mark included.
    QCOMPARE(doc.save(), QByteArray(bytes).replace("\r\n", "\n"));
}

void TestRichDocument::otherFormatsCannotBeSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("word");
    QTest::newRow("odt") << "umowa.odt" << false << false;
    QTest::newRow("docx in capitals") << "UMOWA.DocX" << true << true;
    QTest::newRow("rtf") << "a.rtf" << true << false;
    QTest::newRow("txt") << "a.TXT" << true << false;
    QTest::newRow("doc") << "a.doc" << true << true;
}

void TestRichDocument::otherFormatsCannotBeSaved()
{
    QFETCH(QString, name);
    QFETCH(bool, text);
    QFETCH(bool, word);
    // The extension keeps its dot and its case, for example ".DocX", so both checks have to ignore
    // case themselves.
    const QString ext = name.mid(name.lastIndexOf(u'.'));
    QCOMPARE(isTextDocumentExt(ext), text);
    QCOMPARE(isWordDocumentExt(ext), word);
    // Formats the editor knows are done after the two extension checks. What follows is only for
    // names such as umowa.odt.
    if (textFormatOf(name) != TextFormat::Other)
        return;
    RichDocument doc;
    // Loading an unknown format does not throw: it leaves an empty, read-only document, and the
    // error comes only with save.
    doc.load("PK\x03\x04 zawartość", textFormatOf(name));
    QVERIFY(doc.document()->isEmpty());
    QVERIFY(doc.isReadOnly());
    QVERIFY_THROWS_EXCEPTION(OfficeError, doc.save());
}

void TestRichDocument::hostileFilesRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QByteArray deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<w:customXml>";
    QTest::newRow("docx not a package") << QByteArray("to nie jest zip") << int(TextFormat::Docx);
    Parts bodiless = docxParts("");
    // Relies on the order in which docxParts lists the parts: entry 3 must be the main document,
    // just as entry 1 is used below as the package relationships. Reordering the fixture would
    // make these rows test something else.
    bodiless[3].second = wordPart("document", "<w:ciało/>");
    QTest::newRow("docx without a body") << package(bodiless) << int(TextFormat::Docx);
    QTest::newRow("docx nested too deep") << docx(deep) << int(TextFormat::Docx);
    QTest::newRow("docx with a doctype")
        << package({{QStringLiteral("_rels/.rels"), docxParts("")[1].second},
                    {QStringLiteral("word/document.xml"), "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><w:document/>"}})
        << int(TextFormat::Docx);
    QTest::newRow("rtf not rtf") << QByteArray("{\\pdf}") << int(TextFormat::Rtf);
    QTest::newRow("rtf unbalanced") << QByteArray("{\\rtf1 {\\b tekst}") << int(TextFormat::Rtf);
    // The row holds 100000 opened groups, so a reader that recursed for each one without a limit
    // could run out of stack.
    QTest::newRow("rtf nested too deep") << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') << int(TextFormat::Rtf);
    // A hex escape needs two digits, and here the input ends after one, so the reader must check
    // the end before taking the second.
    QTest::newRow("rtf cut hex") << QByteArray("{\\rtf1 \\'f") << int(TextFormat::Rtf);
    QTest::newRow("doc not a compound file") << QByteArray("to nie jest .doc") << int(TextFormat::Doc);
}

void TestRichDocument::hostileFilesRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    RichDocument doc;
    try {
        doc.load(bytes, TextFormat(format));
        // Reached only when load accepted the bytes. Only OfficeError is caught, so any other
        // exception fails the test too.
        QFAIL("loaded");
    } catch (const OfficeError &e) {
        QVERIFY(!e.message().isEmpty());
    }
}

// Text documents work with fonts, so the test runs with a GUI application object, unlike the zip
// tests.
QTEST_MAIN(TestRichDocument)
#include "tst_richdocument.moc"
