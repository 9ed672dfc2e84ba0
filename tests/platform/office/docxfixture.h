/*
 * Builds .docx packages in memory and compares them part by part. Body XML passes through
 * docxParts, which wraps it with wordPart and adds the header, content types and relationships;
 * docx then zips the list through package. docxPageParts starts from the same list and patches it
 * by text replacement, so the ids and tags of the two functions must agree. listParagraph and
 * paragraph make body content, and firstChangedPart checks what an edit left untouched.
 */
#pragma once
// Text documents made by the tests: a .docx assembled from the XML of its
// main text, a header and the parts around them.
#include "officefixture.h"

namespace arvena::office::test {

inline const char *wordNs()
{
    return "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
}

// One root name serves both the opening and the closing tag: "hdr" gives a w:hdr element. The
// content goes in as it is, so it must already be well-formed XML with special characters escaped.
inline QByteArray wordPart(const char *root, const QByteArray &content)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:") + root + ' ' +
           wordNs() + '>' + content + "</w:" + root + '>';
}

// The parts of a .docx whose body holds `body` and whose header holds
// `header`.
inline Parts docxParts(const QByteArray &body, const QByteArray &header = "<w:p><w:r><w:t>Nagłówek</w:t></w:r></w:p>")
{
    // The ids tie the parts together: w:headerReference in the main text names rId7, and the
    // relationships of document.xml resolve rId7 to header1.xml. Changing one side alone would
    // leave the header unreachable.
    return {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/header1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
         "</Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {QStringLiteral("word/_rels/document.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId7\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
         "Target=\"header1.xml\"/></Relationships>"},
        {QStringLiteral("word/document.xml"),
         wordPart("document", "<w:body>" + body +
                                  "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId7\"/>"
                                  "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body>")},
        {QStringLiteral("word/header1.xml"), wordPart("hdr", header)},
    };
}

inline QByteArray docx(const QByteArray &body, const QByteArray &header = "<w:p><w:r><w:t>Nagłówek</w:t></w:r></w:p>")
{
    return package(docxParts(body, header));
}

// A numbered paragraph: list `numId` at `level`.
inline QByteArray listParagraph(int numId, int level, const QByteArray &text)
{
    // Levels count from 0: with the lists of docxPageParts, numId 1 at level 1 is a paragraph
    // numbered like "a)". The text is not escaped here.
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\"" +
           QByteArray::number(numId) + "\"/></w:numPr></w:pPr><w:r><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p>";
}

// The parts of a .docx with `body`, a header of two lines, a footer and
// two lists: number 1 counts "1." with "a)" below it, number 2 has bullets.
inline Parts docxPageParts(const QByteArray &body)
{
    Parts parts = docxParts(body, "<w:p><w:r><w:t>Nagłówek</w:t></w:r></w:p><w:p><w:r><w:t>{company@name}</w:t></w:r></w:p>");
    // Ends with the closing tag that it will replace, so the two new relationships land inside the
    // Relationships element.
    const QByteArray rel = "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/footer\" Target=\"footer1.xml\"/><Relationship Id=\"rId9\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
                           "Target=\"numbering.xml\"/></Relationships>";
    for (auto &[name, bytes] : parts) {
        if (name == QLatin1String("word/_rels/document.xml.rels"))
            bytes.replace("</Relationships>", rel);
        // Matches the header reference exactly as docxParts writes it; if that text changed,
        // replace would find nothing and the footer would silently lose its reference.
        if (name == QLatin1String("word/document.xml"))
            bytes.replace("<w:headerReference w:type=\"default\" r:id=\"rId7\"/>",
                          "<w:headerReference w:type=\"default\" r:id=\"rId7\"/>"
                          "<w:footerReference w:type=\"default\" r:id=\"rId8\"/>");
    }
    parts.append({QStringLiteral("word/footer1.xml"), wordPart("ftr", "<w:p><w:r><w:t>Stopka</w:t></w:r></w:p>")});
    // A paragraph's numId leads to a w:num, which points to a w:abstractNum: 1 leads to 0 and 2 to
    // 1. In the level text, %1 stands for the counter of level 0 and %2 for that of level 1.
    parts.append({QStringLiteral("word/numbering.xml"),
                  wordPart("numbering",
                           "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                           "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl><w:lvl w:ilvl=\"1\">"
                           "<w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%2)\"/></w:lvl></w:abstractNum>"
                           "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
                           "<w:lvlText w:val=\"\xef\x82\xb7\"/></w:lvl></w:abstractNum>"
                           "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                           "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>")});
    return parts;
}

// One paragraph of plain runs.
inline QByteArray paragraph(const QList<QByteArray> &runs)
{
    // Each list item becomes a run of its own, so text can be split across runs: the items "ab"
    // and "cd" read as "abcd" but sit in two w:r elements. An empty list gives a paragraph with no
    // runs.
    QByteArray p = "<w:p>";
    for (const QByteArray &r : runs)
        p += "<w:r><w:t xml:space=\"preserve\">" + r + "</w:t></w:r>";
    return p + "</w:p>";
}

// The name of the first part that differs as stored between two packages,
// the main text aside; empty when every other part is the same, byte for
// byte, in the same order.
inline QString firstChangedPart(const QByteArray &before, const QByteArray &after)
{
    const ZipReader a(before, {});
    const ZipReader b(after, {});
    // Must come first: the loop below indexes both lists by the size of the first.
    if (a.entries().size() != b.entries().size())
        return QStringLiteral("(number of parts)");
    for (size_t i = 0; i < a.entries().size(); ++i) {
        const ZipEntry &x = a.entries()[i];
        const ZipEntry &y = b.entries()[i];
        // Names are compared at every position, the main text included, so a moved part is
        // reported under its name in the first package; only the bytes of document.xml may differ.
        if (x.name != y.name || (x.name != QLatin1String("word/document.xml") && a.rawRecord(x) != b.rawRecord(y)))
            return x.name;
    }
    return {};
}

} // namespace arvena::office::test
