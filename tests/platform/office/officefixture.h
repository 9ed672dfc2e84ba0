/*
 * Assembles Office packages in memory from named parts. package zips a Parts list in its own order
 * and serves both the workbook builders here and the .docx builders. xlsxParts derives the
 * workbook, its relationships, shared strings, styles and sheets from a few arguments, with each
 * sheet tied to its part by a number taken from its position. A test can call xlsx for finished
 * bytes, or take the list, alter it and pass it to package.
 */
#pragma once
// Workbooks made by the tests: packages assembled from the XML of their
// parts, so that every fixture shows exactly what it holds.
#include "platform/office/zip.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace arvena::office::test {

using Parts = QList<QPair<QString, QByteArray>>;

inline QByteArray package(const Parts &parts)
{
    ZipWriter zip;
    for (const auto &[name, data] : parts)
        zip.add(name, data);
    return zip.finish();
}

// The spreadsheet namespace is the default one, so element names in the parts need no prefix; r is
// declared for attributes such as r:id.
inline const char *mainNs()
{
    return "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
}

// A worksheet part around the given <sheetData> content.
inline QByteArray worksheet(const QByteArray &rows)
{
    // The rows go in as given, and the dimension stays A1 whatever they hold.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet ") + mainNs() +
           "><dimension ref=\"A1\"/><sheetData>" + rows + "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
}

// The parts of an .xlsx with the given sheets (name, sheetData content),
// shared strings, active tab and defined names (XML of <definedName>s).
inline Parts xlsxParts(const QList<QPair<QString, QByteArray>> &sheets, const QStringList &strings = {},
                       int activeTab = 0, const QByteArray &names = {})
{
    QByteArray types = "<?xml version=\"1.0\"?><Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/calcChain.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
                       "</Types>";
    QByteArray rels = "<?xml version=\"1.0\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QByteArray sheetList;
    Parts parts;
    for (int i = 0; i < sheets.size(); ++i) {
        // Traced for the second sheet, i = 1: n is 2, giving rId2, sheetId 2 and
        // worksheets/sheet2.xml, the path under which the part is stored below.
        const QByteArray n = QByteArray::number(i + 1);
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        sheetList += "<sheet name=\"" + sheets[i].first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        parts << qMakePair(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), worksheet(sheets[i].second));
    }
    // The fixed ids start at rId90, so the sheet ids rId1, rId2 and so on stay distinct from them
    // only up to 89 sheets.
    rels += "<Relationship Id=\"rId90\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>"
            "<Relationship Id=\"rId91\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>"
            "<Relationship Id=\"rId92\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
            "Target=\"calcChain.xml\"/></Relationships>";
    // Cells refer to shared strings by zero-based position, so the order of the strings matters
    // and duplicates keep separate entries.
    QByteArray sst = QByteArray("<?xml version=\"1.0\"?><sst ") + mainNs() + ">";
    for (const QString &s : strings)
        sst += "<si><t xml:space=\"preserve\">" + s.toHtmlEscaped().toUtf8() + "</t></si>";
    sst += "</sst>";
    // A cell's s attribute is an index into cellXfs: s="1" picks format 164, the dd.mm.yyyy date
    // declared here, while formats 0 and 4 are built in and need no declaration.
    const QByteArray styles = QByteArray("<?xml version=\"1.0\"?><styleSheet ") + mainNs() +
                              "><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\"/></numFmts>"
                              "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"4\"/></cellXfs>"
                              "</styleSheet>";
    // activeTab counts from 0. The definedNames element is left out altogether when no names are
    // given, rather than written empty.
    const QByteArray workbook = QByteArray("<?xml version=\"1.0\"?><workbook ") + mainNs() +
                                "><bookViews><workbookView activeTab=\"" + QByteArray::number(activeTab) +
                                "\"/></bookViews><sheets>" + sheetList + "</sheets>" +
                                (names.isEmpty() ? QByteArray() : "<definedNames>" + names + "</definedNames>") +
                                "<calcPr calcId=\"191029\"/></workbook>";
    Parts all;
    // calcChain.xml lists just A1 of sheet 1, whatever formulas the given sheets hold.
    all << qMakePair(QStringLiteral("[Content_Types].xml"), types)
        << qMakePair(QStringLiteral("_rels/.rels"),
                     QByteArray("<?xml version=\"1.0\"?><Relationships "
                                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" "
                                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"))
        << qMakePair(QStringLiteral("xl/workbook.xml"), workbook)
        << qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"), rels)
        << qMakePair(QStringLiteral("xl/sharedStrings.xml"), sst)
        << qMakePair(QStringLiteral("xl/styles.xml"), styles)
        << qMakePair(QStringLiteral("xl/calcChain.xml"),
                     QByteArray("<?xml version=\"1.0\"?><calcChain ") + mainNs() + "><c r=\"A1\" i=\"1\"/></calcChain>");
    // The sheets follow the fixed parts, in the order given.
    return all + parts;
}

inline QByteArray xlsx(const QList<QPair<QString, QByteArray>> &sheets, const QStringList &strings = {},
                       int activeTab = 0, const QByteArray &names = {})
{
    return package(xlsxParts(sheets, strings, activeTab, names));
}

} // namespace arvena::office::test
