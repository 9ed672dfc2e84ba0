/*
 * Fills {name} and {insert.table:...} markers in a word-processing package or in plain text. For a
 * package, only the main document part is rewritten and the other entries are copied. The XML is
 * read as a stream: the text pieces of a paragraph are gathered, its markers are resolved on the
 * joined text, and the changed pieces become byte-range edits. These edits are spliced into the
 * original bytes at the end, so markup they don't touch stays byte for byte as it was. Tables are
 * handled before named values, in packages and plain text alike.
 */
#include "platform/office/markers.h"

#include "platform/office/xmlreader.h"
#include "platform/office/zip.h"

#include <QRegularExpression>

#include <algorithm>

namespace arvena::office {

QString markerText(const QString &name)
{
    return QLatin1Char('{') + name + QLatin1Char('}');
}

// A blank value becomes a line of underscores, so the gap stays visible in the filled text; other
// values keep their outer spaces.
QString markerValue(const QString &value)
{
    return value.trimmed().isEmpty() ? QStringLiteral("__________") : value;
}

// Splits at the first @: {insert.table:book@A1:B2} gives workbook "book" and range "A1:B2".
// Without an @ the whole inner text is the workbook and the range is null. Positions count from
// the start of the given text, so a caller that replaces markers must work from the last to the
// first.
std::vector<TableMarker> findTableMarkers(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{insert\\.table:(.*?)\\}"));
    std::vector<TableMarker> found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString inner = m.captured(1);
        const qsizetype at = inner.indexOf(QLatin1Char('@'));
        found.push_back({m.capturedStart(), m.capturedLength(), at < 0 ? inner : inner.left(at),
                         at < 0 ? QString() : inner.mid(at + 1)});
    }
    return found;
}

QString replaceMarker(const QString &text, const QString &name, const QString &value)
{
    // A blank name would otherwise match a literal {} or a pair of braces around spaces.
    if (name.trimmed().isEmpty())
        return text;
    QString result = text;
    return result.replace(markerText(name), markerValue(value), Qt::CaseInsensitive);
}

// Keys keep their braces and are lower-cased, so find() can take a span exactly as it stands in
// the text. The first of several names that differ only in case wins.
MarkerLookup::MarkerLookup(const MarkerValues &values)
{
    for (const auto &[name, value] : values.values) {
        const QString key = markerText(name).toLower();
        if (!name.trimmed().isEmpty() && !m_values.contains(key))
            m_values.insert(key, markerValue(value));
    }
}

// Returns null for an unknown marker, which leaves it in the text. The pointer refers into
// m_values and lives no longer than this object.
const QString *MarkerLookup::find(const QString &marker) const
{
    const auto it = m_values.constFind(marker.toLower());
    return it == m_values.constEnd() ? nullptr : &it.value();
}

// Finds the innermost pairs as start and length: each new { replaces the pending one, so "{a{b}"
// yields only (2, 3). A } with no pending { is ignored.
std::vector<std::pair<qsizetype, qsizetype>> braceSpans(const QString &text)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'{')
            open = i;
        else if (text[i] == u'}' && open >= 0) {
            spans.push_back({open, i + 1 - open});
            open = -1;
        }
    }
    return spans;
}

namespace {

// The text of one <w:t> of a paragraph and where it stands in the part.
struct Segment {
    qsizetype begin = 0; // the start tag
    qsizetype end = 0;   // after the end tag
    QByteArray tag;      // "w:t"
    QString text;
    bool changed = false;
};

// Replaces the bytes from begin up to end of the original part; equal positions make a pure
// insertion.
struct Edit {
    qsizetype begin;
    qsizetype end;
    QByteArray bytes;
};

// The entities that toHtmlEscaped produces are all predefined in XML, so the result is valid as
// element text.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The paragraph's text, its runs kept: a replacement lands in the run where
// the marker begins, the rest of the marker leaves the runs it spans.
class ParagraphText {
public:
    void add(Segment s) { m_segments.push_back(std::move(s)); }
    bool empty() const { return m_segments.empty(); }
    QString text() const
    {
        QString all;
        for (const Segment &s : m_segments)
            all += s.text;
        return all;
    }

    // The range counts in text(). With runs "Dear {na" and "me}, hi" and the range 5 to 11, the
    // first run becomes "Dear " plus the value and the second ", hi". The segment holding the
    // start takes the value, even when the marker reaches further.
    void replace(qsizetype from, qsizetype to, const QString &value)
    {
        qsizetype at = 0;
        bool placed = false;
        for (Segment &s : m_segments) {
            const qsizetype len = s.text.size();
            const qsizetype a = std::clamp(from - at, qsizetype(0), len);
            const qsizetype b = std::clamp(to - at, qsizetype(0), len);
            // Advances by the length before the change, so later segments are still measured
            // against the old text.
            at += len;
            if (!placed && from - (at - len) < len) {
                s.text = s.text.left(a) + value + s.text.mid(b);
                s.changed = placed = true;
            } else if (b > a) {
                s.text.remove(a, b - a);
                s.changed = true;
            }
        }
    }

    void fill(const MarkerLookup &lookup)
    {
        const QString all = text();
        const auto spans = braceSpans(all);
        // Going backwards keeps the earlier spans valid after each replacement. Inserted values
        // aren't searched again, since the spans come from the text as it was before.
        for (auto it = spans.rbegin(); it != spans.rend(); ++it)
            if (const QString *value = lookup.find(all.mid(it->first, it->second)))
                replace(it->first, it->first + it->second, *value);
    }

    // Only changed segments are written anew. Their start tag is rebuilt with
    // xml:space="preserve", without which leading or trailing spaces of the new text could be
    // dropped.
    void edits(std::vector<Edit> &out) const
    {
        for (const Segment &s : m_segments)
            if (s.changed)
                out.push_back({s.begin, s.end,
                               '<' + s.tag + " xml:space=\"preserve\">" + escaped(s.text) + "</" + s.tag + '>'});
    }

private:
    std::vector<Segment> m_segments;
};

// The widest row sets the column count. With rows of 3 and 1 cells the grid has 3 columns, and
// row.value(c) supplies empty text for the two missing cells.
QByteArray tableXml(const QByteArray &w, const MarkerTable &rows)
{
    qsizetype columns = 0;
    for (const QStringList &row : rows)
        columns = std::max(columns, row.size());
    const QByteArray p = w + ':';
    QByteArray borders;
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders += '<' + p + side + ' ' + p + "val=\"single\" " + p + "sz=\"4\" " + p + "space=\"0\" " + p +
                   "color=\"auto\"/>";
    QByteArray xml = '<' + p + "tbl><" + p + "tblPr><" + p + "jc " + p + "val=\"center\"/><" + p + "tblBorders>" +
                     borders + "</" + p + "tblBorders><" + p + "tblLayout " + p + "type=\"autofit\"/></" + p +
                     "tblPr><" + p + "tblGrid>";
    for (qsizetype c = 0; c < columns; ++c)
        xml += '<' + p + "gridCol/>";
    xml += "</" + p + "tblGrid>";
    for (const QStringList &row : rows) {
        xml += '<' + p + "tr>";
        for (qsizetype c = 0; c < columns; ++c)
            xml += '<' + p + "tc><" + p + "tcPr><" + p + "tcW " + p + "w=\"0\" " + p + "type=\"auto\"/></" + p +
                   "tcPr><" + p + "p><" + p + "pPr><" + p + "jc " + p + "val=\"center\"/></" + p + "pPr><" + p +
                   "r><" + p + "t xml:space=\"preserve\">" + escaped(row.value(c)) + "</" + p + "t></" + p +
                   "r></" + p + "p></" + p + "tc>";
        xml += "</" + p + "tr>";
    }
    return xml + "</" + p + "tbl>";
}

QByteArray prefixOf(QByteArrayView qualifiedName)
{
    const qsizetype colon = qualifiedName.indexOf(':');
    return colon < 0 ? QByteArray("w") : qualifiedName.first(colon).toByteArray();
}

// Fills one paragraph; the tables of its table markers go before it.
void fillParagraph(ParagraphText &para, qsizetype paragraphBegin, const QByteArray &w, const MarkerValues &fill,
                   const MarkerLookup &lookup, std::vector<Edit> &edits)
{
    const std::vector<TableMarker> tables = findTableMarkers(para.text());
    QByteArray tablesXml;
    // Backwards, so the remaining positions hold; prepend then restores document order. The marker
    // is removed even when no rows come back.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        para.replace(it->begin, it->begin + it->length, QString());
        const MarkerTable rows = fill.tables ? fill.tables(it->workbook, it->range) : MarkerTable();
        if (!rows.isEmpty())
            tablesXml.prepend(tableXml(w, rows));
    }
    if (!tablesXml.isEmpty())
        edits.push_back({paragraphBegin, paragraphBegin, tablesXml});
    // Must follow the table pass, because it reads the paragraph's text afresh and takes its spans
    // from that.
    para.fill(lookup);
    para.edits(edits);
}

QByteArray fillDocumentXml(const QByteArray &xml, const QString &part, const MarkerValues &fill,
                           const OfficeLimits &limits)
{
    XmlReader reader(xml, part, limits);
    const MarkerLookup lookup(fill);
    std::vector<Edit> edits;
    ParagraphText para;
    qsizetype paragraphBegin = -1;
    QByteArray w = "w";
    Segment segment;
    bool inText = false;
    while (reader.next()) {
        // A text box holds paragraphs inside a run of the outer one. Reading them would reset para
        // and lose the outer text, so markers in text boxes stay unfilled.
        if (reader.isStart("txbxContent")) {
            reader.skipElement();
        } else if (reader.isStart("p")) {
            paragraphBegin = reader.tokenBegin();
            w = prefixOf(reader.qualifiedName());
            para = {};
        } else if (reader.isEnd("p")) {
            if (!para.empty())
                fillParagraph(para, paragraphBegin, w, fill, lookup, edits);
            para = {};
        } else if (reader.isStart("t")) {
            segment = {reader.tokenBegin(), 0, reader.qualifiedName().toByteArray(), {}, false};
            inText = true;
        } else if (inText && reader.isText()) {
            // Appended, because the text of one element may arrive in several tokens.
            segment.text += reader.text();
        } else if (inText && reader.isEnd("t")) {
            segment.end = reader.tokenEnd();
            inText = false;
            if (paragraphBegin >= 0)
                para.add(std::move(segment));
        }
    }
    // The splice below walks forward once, so edits must ascend and not overlap. A table insertion
    // sorts ahead of its paragraph's segments, as the paragraph's start tag precedes them.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin < b.begin; });
    QByteArray out;
    out.reserve(xml.size() + xml.size() / 8);
    qsizetype at = 0;
    for (const Edit &e : edits) {
        out += QByteArrayView(xml).sliced(at, e.begin - at);
        out += e.bytes;
        at = e.end;
    }
    out += QByteArrayView(xml).sliced(at);
    return out;
}

} // namespace

// Follows the package relationships instead of assuming a fixed path. Matching only the end of the
// type accepts both the transitional and the strict namespace. Throws OfficeError if no such
// target exists in the package.
QString mainDocumentPart(const ZipReader &zip, const OfficeLimits &limits)
{
    const QString rels = QStringLiteral("_rels/.rels");
    if (!zip.contains(rels))
        throw OfficeError(damagedPackageMessage());
    XmlReader reader(zip.read(rels), rels, limits);
    while (reader.next())
        if (reader.isStart("Relationship") && reader.attribute("Type").endsWith(QLatin1String("/officeDocument"))) {
            QString target = reader.attribute("Target");
            // Targets may be absolute within the package, while the entry names are looked up
            // without a leading slash.
            if (target.startsWith(QLatin1Char('/')))
                target.remove(0, 1);
            if (zip.contains(target))
                return target;
        }
    throw OfficeError(damagedPackageMessage());
}

// Headers, footers and other separate parts are copied as they are, so markers there remain.
QByteArray fillMarkers(const QByteArray &package, const MarkerValues &fill, const OfficeLimits &limits)
{
    const ZipReader zip(package, limits);
    const QString main = mainDocumentPart(zip, limits);
    ZipWriter out;
    for (const ZipEntry &entry : zip.entries()) {
        if (entry.name == main)
            out.add(entry.name, fillDocumentXml(zip.read(entry), main, fill, limits));
        else
            out.copy(zip, entry);
    }
    return out.finish();
}

// Table rows become lines with tab-separated cells; a table without rows leaves nothing in place
// of its marker.
QString fillPlainText(const QString &text, const MarkerValues &fill)
{
    QString result = text;
    const std::vector<TableMarker> tables = findTableMarkers(result);
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        const MarkerTable rows = fill.tables ? fill.tables(it->workbook, it->range) : MarkerTable();
        QStringList lines;
        for (const QStringList &row : rows)
            lines << row.join(QLatin1Char('\t'));
        result.replace(it->begin, it->length, lines.join(QLatin1Char('\n')));
    }
    // Each pass runs over the result of the previous one, so the order of the values counts:
    // markers inside table cells or earlier values are filled too.
    for (const auto &[name, value] : fill.values)
        result = replaceMarker(result, name, value);
    return result;
}

} // namespace arvena::office
