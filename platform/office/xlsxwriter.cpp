// Writes .xlsx: a whole new package, or the package a workbook was read
// from with only its changed cells rewritten.
#include "platform/office/formats.h"
#include "platform/office/zip.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace arvena::office {

namespace {

const char *const MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char *const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char *const XmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

QByteArray escape(const QString &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'&':
            out += "&amp;";
            break;
        case u'<':
            out += "&lt;";
            break;
        case u'>':
            out += "&gt;";
            break;
        case u'"':
            out += "&quot;";
            break;
        default:
            if (c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r')
                out += "_x" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper() + '_';
            else
                out += QString(c).toUtf8();
        }
    }
    return out;
}

QByteArray numberText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// One <c> element; `formula` is the whole <f> element or nothing, `p` the
// namespace prefix of the sheet ("x:" or nothing).
QByteArray cellXml(int row, int col, int style, const CellValue &v, const QByteArray &formula, const QByteArray &p)
{
    QByteArray type, value;
    switch (v.type) {
    case CellValue::Type::Empty:
        break;
    case CellValue::Type::Number:
        value = numberText(v.number);
        break;
    case CellValue::Type::Boolean:
        type = "b";
        value = v.number != 0 ? "1" : "0";
        break;
    case CellValue::Type::Error:
        type = "e";
        value = errorText(v.error).toLatin1();
        break;
    case CellValue::Type::Text:
        type = formula.isEmpty() ? "inlineStr" : "str";
        value = escape(v.text);
        break;
    }
    QByteArray out = "<" + p + "c r=\"" + cellName(row, col).toLatin1() + '"';
    if (style > 0)
        out += " s=\"" + QByteArray::number(style) + '"';
    if (!type.isEmpty())
        out += " t=\"" + type + '"';
    if (v.isEmpty() && formula.isEmpty())
        return out + "/>";
    out += '>' + formula;
    if (type == "inlineStr")
        out += "<" + p + "is><" + p + "t xml:space=\"preserve\">" + value + "</" + p + "t></" + p + "is>";
    else if (!v.isEmpty())
        out += "<" + p + "v>" + value + "</" + p + "v>";
    return out + "</" + p + "c>";
}

QByteArray formulaElement(const QString &text, const QByteArray &p)
{
    return "<" + p + "f>" + escape(text) + "</" + p + "f>";
}

std::vector<std::pair<quint64, const Cell *>> sortedCells(const Sheet &s)
{
    std::vector<std::pair<quint64, const Cell *>> cells;
    cells.reserve(s.cells.size());
    for (const auto &[key, c] : s.cells)
        cells.emplace_back(key, &c);
    std::sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return cells;
}

QByteArray sheetXml(const WorkbookData &d, const Sheet &s)
{
    QByteArray out = XmlHead;
    out += "<worksheet xmlns=\"" + QByteArray(MainNs) + "\" xmlns:r=\"" + RelNs + "\"><sheetData>";
    int currentRow = -1;
    for (const auto &[key, c] : sortedCells(s)) {
        const int row = int(key >> 14), col = int(key & 0x3fff);
        if (c->value.isEmpty() && c->formula < 0)
            continue;
        if (row != currentRow) {
            if (currentRow >= 0)
                out += "</row>";
            out += "<row r=\"" + QByteArray::number(row + 1) + "\">";
            currentRow = row;
        }
        const QByteArray f = c->formula >= 0 ? formulaElement(d.formulaText(d.formulas[size_t(c->formula)]), {})
                                             : QByteArray();
        out += cellXml(row, col, d.isDateStyle(c->style) ? 1 : 0, c->value, f, {});
    }
    if (currentRow >= 0)
        out += "</row>";
    return out + "</sheetData></worksheet>";
}

const char *const StylesXml =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// --- Rewriting a sheet of a read package --------------------------------

// The end of the tag that starts at `at` (the index of its ">").
qsizetype tagEnd(const QByteArray &xml, qsizetype at)
{
    char quote = 0;
    for (qsizetype i = at; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    throw OfficeError(damagedPackageMessage());
}

QByteArray attributeOf(const QByteArray &xml, qsizetype begin, qsizetype end, const QByteArray &name)
{
    const QByteArray tag = xml.mid(begin, end - begin);
    for (qsizetype at = tag.indexOf(name + '='); at >= 0; at = tag.indexOf(name + '=', at + 1)) {
        if (at == 0 || !QChar::isSpace(uchar(tag[at - 1])))
            continue;
        const qsizetype open = at + name.size() + 1;
        if (open >= tag.size())
            break;
        const qsizetype close = tag.indexOf(tag[open], open + 1);
        return close < 0 ? QByteArray() : tag.mid(open + 1, close - open - 1);
    }
    return {};
}

bool startsElement(const QByteArray &xml, qsizetype lt, const QByteArray &qname)
{
    if (xml.mid(lt + 1, qname.size()) != qname)
        return false;
    const char after = lt + 1 + qname.size() < xml.size() ? xml[lt + 1 + qname.size()] : 0;
    return after == '>' || after == '/' || QChar::isSpace(uchar(after));
}

struct CellSpan {
    int col;
    qsizetype begin, end;
};
struct RowSpan {
    int row;
    qsizetype begin, end;     // the whole element
    qsizetype startTagEnd;    // index of ">" of the start tag
    bool selfClosing;
    std::vector<CellSpan> cells;
};

class SheetPatcher {
public:
    SheetPatcher(const WorkbookData &d, int sheet, const QByteArray &xml) : m_d(d), m_sheet(sheet), m_xml(xml) {}

    QByteArray patch(const std::map<int, std::vector<int>> &changed)
    {
        scan();
        QByteArray out = m_xml.left(m_contentBegin);
        if (m_sheetDataSelfClosing)
            out = m_xml.left(m_contentBegin - 2) + ">";
        size_t r = 0;
        auto c = changed.begin();
        while (r < m_rows.size() || c != changed.end()) {
            if (c == changed.end() || (r < m_rows.size() && m_rows[r].row < c->first)) {
                out += m_xml.mid(m_rows[r].begin, m_rows[r].end - m_rows[r].begin);
                ++r;
            } else if (r < m_rows.size() && m_rows[r].row == c->first) {
                out += mergedRow(&m_rows[r], c->first, c->second);
                ++r;
                ++c;
            } else {
                out += mergedRow(nullptr, c->first, c->second);
                ++c;
            }
        }
        if (m_sheetDataSelfClosing)
            out += "</" + m_prefix + "sheetData>" + m_xml.mid(m_contentBegin);
        else
            out += m_xml.mid(m_contentEnd);
        return out;
    }

private:
    void scan()
    {
        qsizetype at = -1;
        for (qsizetype i = m_xml.indexOf("sheetData"); i > 0; i = m_xml.indexOf("sheetData", i + 1)) {
            qsizetype lt = i - 1;
            while (lt >= 0 && m_xml[lt] != '<' && m_xml[lt] != '>' && !QChar::isSpace(uchar(m_xml[lt])))
                --lt;
            if (lt >= 0 && m_xml[lt] == '<') {
                m_prefix = m_xml.mid(lt + 1, i - lt - 1);
                at = lt;
                break;
            }
        }
        if (at < 0 || (!m_prefix.isEmpty() && !m_prefix.endsWith(':')))
            throw OfficeError(damagedPackageMessage());
        const qsizetype open = tagEnd(m_xml, at);
        m_sheetDataSelfClosing = m_xml[open - 1] == '/';
        m_contentBegin = open + 1;
        if (m_sheetDataSelfClosing) {
            m_contentEnd = m_contentBegin;
            return;
        }
        const QByteArray rowName = m_prefix + "row", cellName_ = m_prefix + "c";
        const QByteArray endName = "</" + m_prefix + "sheetData";
        int lastRow = -1;
        qsizetype p = m_contentBegin;
        for (;;) {
            const qsizetype lt = m_xml.indexOf('<', p);
            if (lt < 0)
                throw OfficeError(damagedPackageMessage());
            if (m_xml.mid(lt, endName.size()) == endName) {
                m_contentEnd = lt;
                return;
            }
            const qsizetype gt = tagEnd(m_xml, lt);
            if (!startsElement(m_xml, lt, rowName)) {
                p = gt + 1;
                continue;
            }
            RowSpan row{0, lt, 0, gt, m_xml[gt - 1] == '/', {}};
            const QByteArray r = attributeOf(m_xml, lt, gt, "r");
            row.row = r.isEmpty() ? lastRow + 1 : r.toInt() - 1;
            lastRow = row.row;
            row.end = row.selfClosing ? gt + 1 : scanCells(row, gt + 1, cellName_);
            m_rows.push_back(std::move(row));
            p = m_rows.back().end;
        }
    }

    // The cells of a row up to its end tag; returns the index after it.
    qsizetype scanCells(RowSpan &row, qsizetype p, const QByteArray &cellName_)
    {
        const QByteArray rowEnd = "</" + m_prefix + "row>";
        const QByteArray cellEnd = "</" + m_prefix + "c>";
        int lastCol = -1;
        for (;;) {
            const qsizetype lt = m_xml.indexOf('<', p);
            if (lt < 0)
                throw OfficeError(damagedPackageMessage());
            if (m_xml.mid(lt, rowEnd.size()) == rowEnd)
                return lt + rowEnd.size();
            const qsizetype gt = tagEnd(m_xml, lt);
            if (!startsElement(m_xml, lt, cellName_)) {
                p = gt + 1;
                continue;
            }
            CellSpan cell{lastCol + 1, lt, 0};
            const QByteArray r = attributeOf(m_xml, lt, gt, "r");
            int rr;
            if (!r.isEmpty() && !parseCell(QString::fromLatin1(r), rr, cell.col))
                throw OfficeError(damagedPackageMessage());
            lastCol = cell.col;
            if (m_xml[gt - 1] == '/') {
                cell.end = gt + 1;
            } else {
                const qsizetype close = m_xml.indexOf(cellEnd, gt);
                if (close < 0)
                    throw OfficeError(damagedPackageMessage());
                cell.end = close + cellEnd.size();
            }
            row.cells.push_back(cell);
            p = cell.end;
        }
    }

    QByteArray mergedRow(const RowSpan *original, int row, const std::vector<int> &cols)
    {
        QByteArray out;
        if (original) {
            out = m_xml.mid(original->begin, original->startTagEnd - original->begin);
            if (original->selfClosing)
                out.chop(1);
            // The columns a row spans are a hint that new cells could break.
            static const QRegularExpression spans(QStringLiteral("\\sspans=\"[^\"]*\""));
            out = QString::fromUtf8(out).remove(spans).toUtf8() + '>';
        } else {
            out = "<" + m_prefix + "row r=\"" + QByteArray::number(row + 1) + "\">";
        }
        const std::vector<CellSpan> none;
        const std::vector<CellSpan> &cells = original ? original->cells : none;
        size_t i = 0;
        auto c = cols.begin();
        while (i < cells.size() || c != cols.end()) {
            if (c == cols.end() || (i < cells.size() && cells[i].col < *c)) {
                out += m_xml.mid(cells[i].begin, cells[i].end - cells[i].begin);
                ++i;
            } else if (i < cells.size() && cells[i].col == *c) {
                out += newCell(row, *c, &cells[i]);
                ++i;
                ++c;
            } else {
                out += newCell(row, *c, nullptr);
                ++c;
            }
        }
        return out + "</" + m_prefix + "row>";
    }

    QByteArray newCell(int row, int col, const CellSpan *original)
    {
        const Cell *c = m_d.sheets[size_t(m_sheet)].find(row, col);
        if (!c)
            return {};
        QByteArray f;
        if (c->formula >= 0) {
            const Formula &formula = m_d.formulas[size_t(c->formula)];
            const bool orphan = formula.sharedMaster >= 0 && !m_d.formulas[size_t(formula.sharedMaster)].alive;
            if (original && !orphan)
                f = originalFormula(*original);
            if (f.isEmpty())
                f = formulaElement(m_d.formulaText(formula), m_prefix);
        }
        return cellXml(row, col, c->style, c->value, f, m_prefix);
    }

    QByteArray originalFormula(const CellSpan &span) const
    {
        const QString cell = QString::fromUtf8(m_xml.mid(span.begin, span.end - span.begin));
        static const QRegularExpression rx(QStringLiteral(R"(<(?:\w+:)?f(?:\s[^>]*)?(?:/>|>.*?</(?:\w+:)?f>))"),
                                           QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = rx.match(cell);
        return m.hasMatch() ? m.captured().toUtf8() : QByteArray();
    }

    const WorkbookData &m_d;
    int m_sheet;
    const QByteArray &m_xml;
    QByteArray m_prefix;
    bool m_sheetDataSelfClosing = false;
    qsizetype m_contentBegin = 0, m_contentEnd = 0;
    std::vector<RowSpan> m_rows;
};

// Cells to write again, by sheet, row and column: the changed ones and the
// copies of a shared formula whose master is gone (they get their own text).
std::map<int, std::map<int, std::vector<int>>> changedCells(const WorkbookData &d)
{
    std::map<int, std::map<int, std::vector<int>>> changed;
    for (size_t s = 0; s < d.sheets.size(); ++s)
        for (const auto &[key, c] : d.sheets[s].cells) {
            bool orphan = false;
            if (c.formula >= 0) {
                const Formula &f = d.formulas[size_t(c.formula)];
                orphan = f.sharedMaster >= 0 && !d.formulas[size_t(f.sharedMaster)].alive;
            }
            if (c.changed || orphan)
                changed[int(s)][int(key >> 14)].push_back(int(key & 0x3fff));
        }
    for (auto &[s, rows] : changed)
        for (auto &[r, cols] : rows)
            std::sort(cols.begin(), cols.end());
    return changed;
}

// Removes the element of a small part (content types, relationships) that
// names `needle`, when a formula the calculation chain lists is gone.
QByteArray withoutElementNaming(const QByteArray &xml, const QByteArray &needle)
{
    const qsizetype at = xml.indexOf(needle);
    if (at < 0)
        return xml;
    const qsizetype begin = xml.lastIndexOf('<', at);
    const qsizetype end = tagEnd(xml, begin);
    return xml.left(begin) + xml.mid(end + 1);
}

} // namespace

QByteArray writeXlsx(const WorkbookData &d)
{
    ZipWriter zip;
    QByteArray types = XmlHead;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    QByteArray rels = XmlHead;
    rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QByteArray sheets;
    for (size_t i = 0; i < d.sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i + 1));
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        sheets += "<sheet name=\"" + escape(d.sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    types += "</Types>";
    rels += "<Relationship Id=\"rId" + QByteArray::number(qulonglong(d.sheets.size() + 1)) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>";
    QByteArray workbook = XmlHead;
    workbook += "<workbook xmlns=\"" + QByteArray(MainNs) + "\" xmlns:r=\"" + RelNs +
                "\">" + QByteArray(d.dateOffset ? "<workbookPr date1904=\"1\"/>" : "") + "<bookViews><workbookView activeTab=\"" + QByteArray::number(d.active) + "\"/></bookViews><sheets>" +
                sheets + "</sheets>";
    if (!d.names.isEmpty()) {
        workbook += "<definedNames>";
        for (const DefinedName &n : d.names) {
            workbook += "<definedName name=\"" + escape(n.name) + '"';
            if (n.localSheet >= 0)
                workbook += " localSheetId=\"" + QByteArray::number(n.localSheet) + '"';
            workbook += '>' + escape(n.definition) + "</definedName>";
        }
        workbook += "</definedNames>";
    }
    workbook += "</workbook>";

    zip.add(QStringLiteral("[Content_Types].xml"), types);
    zip.add(QStringLiteral("_rels/.rels"),
            QByteArray(XmlHead) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/workbook.xml"), workbook);
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    zip.add(QStringLiteral("xl/styles.xml"), QByteArray(XmlHead) + StylesXml);
    for (size_t i = 0; i < d.sheets.size(); ++i)
        zip.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml(d, d.sheets[i]));
    return zip.finish();
}

QByteArray updateXlsx(const WorkbookData &d)
{
    const ZipReader source(d.package, d.limits);
    const auto changed = changedCells(d);
    std::map<QString, int> sheetOfPart;
    for (size_t i = 0; i < d.sheets.size(); ++i)
        sheetOfPart[d.sheets[i].part] = int(i);
    // A formula of the file replaced by a value leaves the calculation
    // chain naming a cell without one: the chain goes (it is only a cache).
    bool formulaGone = false;
    for (size_t i = 0; i < size_t(d.loadedFormulas) && i < d.formulas.size(); ++i)
        formulaGone = formulaGone || !d.formulas[i].alive;
    ZipWriter zip;
    for (const ZipEntry &e : source.entries()) {
        if (formulaGone && e.name.endsWith(u"calcChain.xml"))
            continue;
        if (formulaGone && (e.name == u"[Content_Types].xml" || e.name.endsWith(u"workbook.xml.rels"))) {
            zip.add(e.name, withoutElementNaming(source.read(e), "calcChain.xml"));
            continue;
        }
        const auto part = sheetOfPart.find(e.name);
        const auto cells = part == sheetOfPart.end() ? changed.end() : changed.find(part->second);
        if (cells == changed.end()) {
            zip.copy(source, e);
            continue;
        }
        const QByteArray xml = source.read(e);
        zip.add(e.name, SheetPatcher(d, part->second, xml).patch(cells->second));
    }
    return zip.finish();
}

} // namespace arvena::office
