// .docx <-> QTextDocument. Paragraphs, runs and simple tables become the
// document's own blocks, fragments and tables; every other element (and a
// table with merged cells or tables inside) becomes an object holding its
// XML, shown by its text or picture and written back unchanged. Properties of
// paragraphs and runs are kept as read and rewritten only when the user
// changed what the editor shows of them.
#include "platform/office/richtext.h"

#include "platform/office/markers.h"
#include "platform/office/xmlreader.h"
#include "platform/office/zip.h"

#include <QHash>
#include <QSizeF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace arvena::office {

using namespace docxprop;

namespace {

// Such documents are recognised by this namespace and opened for viewing, because writing assumes
// the transitional one.
const QString StrictNamespace = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");

// One child element of an element, as stored.
struct Child {
    QByteArray name; // without the prefix
    QByteArray xml;
};

// The child elements of the element `xml` holds, each with its bytes.
std::vector<Child> childrenOf(const QByteArray &xml, const OfficeLimits &limits)
{
    std::vector<Child> children;
    if (xml.isEmpty())
        return children;
    // The root of `xml` has depth 1 and its children depth 2. skipElement() moves to the end of
    // the child, so the slice from its begin to that end holds the whole element and its own
    // children are not visited.
    XmlReader reader(xml, QStringLiteral("word/document.xml"), limits);
    while (reader.next()) {
        if (reader.isStart() && reader.depth() == 2) {
            const qsizetype begin = reader.tokenBegin();
            const QByteArray name = reader.name().toByteArray();
            reader.skipElement();
            children.push_back({name, xml.mid(begin, reader.tokenEnd() - begin)});
        }
    }
    return children;
}

// The text of every <w:t> inside, tabs and breaks as spaces.
QString textInside(const QByteArray &xml, const OfficeLimits &limits)
{
    XmlReader reader(xml, QStringLiteral("word/document.xml"), limits);
    QString text;
    while (reader.next()) {
        // elementText() takes in the content of the w:t; tabs and breaks become spaces so that the
        // words around them do not run together.
        if (reader.isStart("t"))
            text += reader.elementText();
        else if (reader.isStart("tab") || reader.isStart("br"))
            text += QLatin1Char(' ');
    }
    return text;
}

// A toggle element without a value, such as a bare w:b, means on.
bool isOn(const QString &val)
{
    return val.isEmpty() || !(val == QLatin1String("0") || val == QLatin1String("false") || val == QLatin1String("off"));
}

// What the editor shows of <w:rPr>.
QTextCharFormat runFormat(const QByteArray &rPr, const OfficeLimits &limits)
{
    // Only elements that are present set a property. lookOf() relies on this to tell an unset bold
    // from one switched off.
    QTextCharFormat f;
    if (rPr.isEmpty())
        return f;
    XmlReader reader(rPr, QStringLiteral("word/document.xml"), limits);
    while (reader.next()) {
        if (!reader.isStart() || reader.depth() != 2)
            continue;
        // Unknown children fall through to the skipElement() below, so the stored bytes alone keep
        // them. A color of auto is not six characters long and leaves the text color unset.
        const QString val = reader.attribute("w:val");
        if (reader.isStart("b"))
            f.setFontWeight(isOn(val) ? QFont::Bold : QFont::Normal);
        else if (reader.isStart("i"))
            f.setFontItalic(isOn(val));
        else if (reader.isStart("u"))
            f.setFontUnderline(val != QLatin1String("none"));
        else if (reader.isStart("color") && val.size() == 6 && QColor::isValidColorName(u'#' + val))
            f.setForeground(QColor(u'#' + val));
        else if (reader.isStart("sz") && val.toInt() > 0 && val.toInt() <= 3276)
            f.setFontPointSize(val.toInt() / 2.0);
        else if (reader.isStart("rFonts")) {
            // One family is shown for the run: the ASCII font, or the one for other Latin text
            // when that is missing.
            const QString font = reader.attribute("w:ascii").isEmpty() ? reader.attribute("w:hAnsi")
                                                                        : reader.attribute("w:ascii");
            if (!font.isEmpty())
                f.setFontFamilies({font});
        }
        reader.skipElement();
    }
    return f;
}

// The part of a run's format the editor shows and writes.
struct RunLook {
    // -1 means not stated, 0 off and 1 on. Writing turns 0 into an explicit off, which can
    // override a style, and -1 into nothing.
    int bold = -1, italic = -1, underline = -1;
    QString color, font;
    // The file's own unit: 24 for 12 points, 0 when no size is stated.
    int halfPoints = 0;
    bool operator==(const RunLook &) const = default;
};

// Both the stored properties (through runFormat) and the editor's current format pass through
// here, so runProps() compares them in the same terms. Colors come out as six upper-case digits,
// which makes ff0000 and FF0000 equal.
RunLook lookOf(const QTextCharFormat &f)
{
    RunLook look;
    if (f.hasProperty(QTextFormat::FontWeight))
        look.bold = f.fontWeight() >= QFont::Bold;
    if (f.hasProperty(QTextFormat::FontItalic))
        look.italic = f.fontItalic();
    if (f.hasProperty(QTextFormat::TextUnderlineStyle) || f.hasProperty(QTextFormat::FontUnderline))
        look.underline = f.fontUnderline();
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        look.color = f.foreground().color().name().mid(1).toUpper();
    if (f.hasProperty(QTextFormat::FontPointSize))
        look.halfPoints = qRound(f.fontPointSize() * 2);
    if (f.hasProperty(QTextFormat::FontFamilies) && !f.fontFamilies().toStringList().isEmpty())
        look.font = f.fontFamilies().toStringList().constFirst();
    return look;
}

// Maps a w:jc value to a Qt alignment. 0 stands for none or an unknown one, so the paragraph gets
// no alignment of its own.
int alignmentOf(const QString &jc)
{
    if (jc == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (jc == QLatin1String("right") || jc == QLatin1String("end"))
        return Qt::AlignRight;
    if (jc == QLatin1String("both") || jc == QLatin1String("distribute"))
        return Qt::AlignJustify;
    if (jc == QLatin1String("left") || jc == QLatin1String("start"))
        return Qt::AlignLeft;
    return 0;
}

// The first w:jc wins; reader.next() steps onto that element so its attributes can be read.
int paragraphAlignment(const QByteArray &pPr, const OfficeLimits &limits)
{
    for (const Child &c : childrenOf(pPr, limits))
        if (c.name == "jc") {
            XmlReader reader(c.xml, QStringLiteral("word/document.xml"), limits);
            reader.next();
            return alignmentOf(reader.attribute("w:val"));
        }
    return 0;
}

// A paragraph's left indent: <w:ind w:left> (or w:start) in twips, and the
// element's other attributes as stored.
struct Indent {
    // Kept between 0 and 31680. A negative indent reads as 0, and as the margin then is 0 too, the
    // stored element survives unchanged.
    int twips = 0;
    QByteArray others;
};

Indent paragraphIndent(const QByteArray &pPr, const OfficeLimits &limits)
{
    Indent indent;
    for (const Child &c : childrenOf(pPr, limits)) {
        if (c.name != "ind")
            continue;
        XmlReader reader(c.xml, QStringLiteral("word/document.xml"), limits);
        reader.next();
        // Each kept attribute starts with a space, so the list can follow w:left directly when the
        // element is written again.
        for (const char *name : {"w:firstLine", "w:hanging", "w:right", "w:end"})
            if (const QString v = reader.attribute(name); !v.isEmpty())
                indent.others += QByteArray(" ") + name + "=\"" + v.toHtmlEscaped().toUtf8() + '"';
        const QString left = reader.attribute("w:left").isEmpty() ? reader.attribute("w:start") : reader.attribute("w:left");
        indent.twips = std::clamp(left.toInt(), 0, 31680);
    }
    return indent;
}

// Twips of a margin in pixels of 96 per inch, and back.
constexpr double TwipsPerPixel = 15.0;

// 1440 twips and 96 pixels to the inch: a margin of 48 pixels gives 720.
int currentIndent(const QTextBlockFormat &f)
{
    return qRound(f.leftMargin() * TwipsPerPixel);
}

int currentAlignment(const QTextBlockFormat &f)
{
    // An alignment that was not set must give 0, as paragraphAlignment() does without a w:jc;
    // alignment() itself would answer left and make an untouched paragraph look changed.
    return f.hasProperty(QTextFormat::BlockAlignment) ? int(f.alignment() & Qt::AlignHorizontal_Mask) : 0;
}

// The schema's order of the children of <w:rPr> and <w:pPr> that a
// rewritten property list must keep.
const QList<QByteArray> RunOrder = {"rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike",
                                    "dstrike", "outline", "shadow", "emboss", "imprint", "noProof", "snapToGrid",
                                    "vanish", "webHidden", "color", "spacing", "w", "kern", "position", "sz",
                                    "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign",
                                    "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish", "oMath"};
// A name missing from either list sorts behind all the known ones, see rewriteProps().
const QList<QByteArray> ParagraphOrder = {
    "pStyle",   "keepNext",  "keepLines",        "pageBreakBefore", "framePr",     "widowControl",
    "numPr",    "suppressLineNumbers", "pBdr",   "shd",             "tabs",        "suppressAutoHyphens",
    "kinsoku",  "wordWrap",  "overflowPunct",    "topLinePunct",    "autoSpaceDE", "autoSpaceDN",
    "bidi",     "adjustRightInd", "snapToGrid",  "spacing",         "ind",         "contextualSpacing",
    "mirrorIndents", "suppressOverlap", "jc",    "textDirection",   "textAlignment", "textboxTightWrap",
    "outlineLvl", "divId",   "cnfStyle",         "rPr",             "sectPr",      "pPrChange"};

// `props` with the children named in `replaced` taken out and `added` put in
// at their places.
QByteArray rewriteProps(const QByteArray &element, const QByteArray &props, const QList<QByteArray> &replaced,
                        std::vector<Child> added, const QList<QByteArray> &order, const OfficeLimits &limits)
{
    // The properties are split, edited as whole elements and joined again, so children that are
    // not replaced keep their exact bytes. If nothing is left, no element is written at all.
    std::vector<Child> children = childrenOf(props, limits);
    std::erase_if(children, [&](const Child &c) { return replaced.contains(c.name); });
    children.insert(children.end(), added.begin(), added.end());
    if (children.empty())
        return {};
    const auto rank = [&](const Child &c) {
        const qsizetype at = order.indexOf(c.name);
        return at < 0 ? order.size() : at;
    };
    // Stable, so children of equal rank, the unknown ones among them, stay in the order they had.
    std::stable_sort(children.begin(), children.end(),
                     [&](const Child &a, const Child &b) { return rank(a) < rank(b); });
    QByteArray xml = "<w:" + element + '>';
    for (const Child &c : children)
        xml += c.xml;
    return xml + "</w:" + element + '>';
}

QByteArray attributeText(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Gives the w:rPr to write for a run. While the look is the one the stored bytes produce, those
// bytes go back untouched; otherwise the six shown elements are replaced and the rest is kept.
QByteArray runProps(const QTextCharFormat &format, const OfficeLimits &limits)
{
    const QByteArray raw = format.property(RunProps).toByteArray();
    const RunLook was = lookOf(runFormat(raw, limits));
    const RunLook now = lookOf(format);
    if (was == now)
        return raw;
    std::vector<Child> added;
    // An off state is written out rather than left away, because the paragraph's or run's style
    // may turn the property on. With -1 nothing is added.
    const auto toggle = [&](const QByteArray &name, int on) {
        if (on == 1)
            added.push_back({name, "<w:" + name + "/>"});
        else if (on == 0)
            added.push_back({name, "<w:" + name + (name == "u" ? " w:val=\"none\"/>" : " w:val=\"0\"/>")});
    };
    // The order of these additions does not matter, as rewriteProps() sorts them into RunOrder.
    if (!now.font.isEmpty())
        added.push_back({"rFonts", "<w:rFonts w:ascii=\"" + attributeText(now.font) + "\" w:hAnsi=\"" +
                                       attributeText(now.font) + "\" w:cs=\"" + attributeText(now.font) + "\"/>"});
    toggle("b", now.bold);
    toggle("i", now.italic);
    if (!now.color.isEmpty())
        added.push_back({"color", "<w:color w:val=\"" + now.color.toLatin1() + "\"/>"});
    if (now.halfPoints > 0)
        added.push_back({"sz", "<w:sz w:val=\"" + QByteArray::number(now.halfPoints) + "\"/>"});
    // Only a changed look gets this far, so the underline is written as single whenever the run
    // has one.
    if (now.underline == 1)
        added.push_back({"u", "<w:u w:val=\"single\"/>"});
    else
        toggle("u", now.underline);
    return rewriteProps("rPr", raw, {"rFonts", "b", "i", "color", "sz", "u"}, std::move(added), RunOrder, limits);
}

// Works like runProps(), but alignment and indent are checked apart, so changing one leaves the
// stored element of the other as it was.
QByteArray paragraphProps(const QTextBlockFormat &format, const OfficeLimits &limits)
{
    const QByteArray raw = format.property(ParagraphProps).toByteArray();
    const int now = currentAlignment(format);
    const Indent indent = paragraphIndent(raw, limits);
    // A move of up to one pixel (15 twips) counts as rounding. An indent of 720 shown as 48 pixels
    // is rewritten at 50 pixels, as 750, but not at 49.
    const bool indentChanged = std::abs(currentIndent(format) - indent.twips) > TwipsPerPixel;
    if (paragraphAlignment(raw, limits) == now && !indentChanged)
        return raw;
    QByteArray props = raw;
    if (paragraphAlignment(raw, limits) != now) {
        // An alignment removed in the editor gives 0 and is written as left, replacing the old
        // w:jc.
        const char *jc = now == Qt::AlignHCenter ? "center"
                         : now == Qt::AlignRight ? "right"
                         : now == Qt::AlignJustify ? "both"
                                                   : "left";
        props = rewriteProps("pPr", props, {"jc"}, {{"jc", QByteArray("<w:jc w:val=\"") + jc + "\"/>"}},
                             ParagraphOrder, limits);
    }
    // Starts from the result of the step above, so both changes can end up in the same w:pPr.
    if (indentChanged)
        props = rewriteProps("pPr", props, {"ind"},
                             {{"ind", "<w:ind w:left=\"" + QByteArray::number(currentIndent(format)) + '"' +
                                          indent.others + "/>"}},
                             ParagraphOrder, limits);
    return props;
}

// XML 1.0 allows no other control characters below 0x20, not even escaped; one of them would make
// the whole part unreadable.
bool isXmlChar(QChar c)
{
    return c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r';
}

// One run of text: tabs and line breaks as their elements.
QByteArray runXml(const QString &text, const QTextCharFormat &format, const OfficeLimits &limits)
{
    QByteArray xml = "<w:r>" + runProps(format, limits);
    QString pending;
    // Closes the text gathered so far before an element interrupts it: a, tab, b gives a w:t, a
    // w:tab and another w:t. Without xml:space, spaces at the ends of the text could be dropped by
    // the reader.
    const auto flush = [&] {
        if (!pending.isEmpty())
            xml += "<w:t xml:space=\"preserve\">" + pending.toHtmlEscaped().toUtf8() + "</w:t>";
        pending.clear();
    };
    for (QChar c : text) {
        if (c == u'\t') {
            flush();
            xml += "<w:tab/>";
        } else if (c == QChar::LineSeparator || c == u'\n') {
            flush();
            xml += "<w:br/>";
        } else if (isXmlChar(c)) {
            pending += c;
        }
    }
    flush();
    return xml + "</w:r>";
}

// The runs and carried elements of a block, in order.
QByteArray contentXml(const QTextBlock &block, const OfficeLimits &limits)
{
    QByteArray xml;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const QString text = fragment.text();
        // Ordinary text is rebuilt from its format, while an object carries its finished XML and
        // needs no w:r around it.
        if (format.objectType() != OpaqueObject) {
            xml += runXml(text, format, limits);
            continue;
        }
        // Equal objects side by side share a fragment.
        for (QChar c : text)
            if (c == QChar::ObjectReplacementCharacter)
                xml += format.property(RawXml).toByteArray();
    }
    return xml;
}

// An opaque block holds a complete body element, such as a carried table, and must not be wrapped
// in a paragraph. Other blocks become a w:p, except a gap left empty.
QByteArray blockXml(const QTextBlock &block, const OfficeLimits &limits)
{
    const QTextBlockFormat format = block.blockFormat();
    if (format.property(OpaqueBlock).toBool())
        return contentXml(block, limits);
    // length() counts the block's end, so 1 means no characters.
    if (format.property(TableGap).toBool() && block.length() <= 1)
        return {};
    return "<w:p>" + paragraphProps(format, limits) + contentXml(block, limits) + "</w:p>";
}

// Frames contain tables and table cells contain frames, so this and tableXml() call each other.
QByteArray frameXml(QTextFrame *frame, const OfficeLimits &limits);

QByteArray tableXml(QTextTable *table, const OfficeLimits &limits)
{
    QByteArray xml = "<w:tbl>";
    // Holds both w:tblPr and w:tblGrid as read by DocxBuilder::table(). Without them a plain
    // bordered table is described, with one grid column for each column.
    const QByteArray props = table->format().property(TableProps).toByteArray();
    if (props.isEmpty()) {
        xml += "<w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
        for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
            xml += QByteArray("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
        xml += "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (int c = 0; c < table->columns(); ++c)
            xml += "<w:gridCol/>";
        xml += "</w:tblGrid>";
    } else {
        xml += props;
    }
    for (int r = 0; r < table->rows(); ++r) {
        // The row has no format object of its own here, so DocxBuilder::cell() leaves the row's
        // properties on its first cell.
        xml += "<w:tr>" + table->cellAt(r, 0).format().property(RowProps).toByteArray();
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            xml += "<w:tc>" + cell.format().property(CellProps).toByteArray();
            QByteArray content;
            // The iterator gives either a child frame or a block, and the one that is not there is
            // null.
            for (auto it = cell.begin(); !it.atEnd(); ++it)
                content += it.currentFrame() ? frameXml(it.currentFrame(), limits) : blockXml(it.currentBlock(), limits);
            // A cell ends with a paragraph.
            if (!content.endsWith("</w:p>"))
                content += "<w:p/>";
            xml += content + "</w:tc>";
        }
        xml += "</w:tr>";
    }
    return xml + "</w:tbl>";
}

// Walks a frame's content in document order. For the root frame the result is the inside of
// w:body, without the section properties.
QByteArray frameXml(QTextFrame *frame, const OfficeLimits &limits)
{
    if (auto *table = qobject_cast<QTextTable *>(frame))
        return tableXml(table, limits);
    QByteArray xml;
    for (auto it = frame->begin(); !it.atEnd(); ++it)
        xml += it.currentFrame() ? frameXml(it.currentFrame(), limits) : blockXml(it.currentBlock(), limits);
    return xml;
}

// The look of one level of a numbering definition.
struct ListLevel {
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    // The text around the number: (%1) gives the prefix ( and the suffix ).
    QString prefix;
    QString suffix;
};

// The number format decides first. What is left is drawn as a bullet whose shape follows the
// level's text, with a disc when the character is not known.
QTextListFormat::Style listStyle(const QString &numFmt, const QString &lvlText)
{
    if (numFmt == QLatin1String("decimal") || numFmt == QLatin1String("decimalZero"))
        return QTextListFormat::ListDecimal;
    if (numFmt == QLatin1String("lowerLetter"))
        return QTextListFormat::ListLowerAlpha;
    if (numFmt == QLatin1String("upperLetter"))
        return QTextListFormat::ListUpperAlpha;
    if (numFmt == QLatin1String("lowerRoman"))
        return QTextListFormat::ListLowerRoman;
    if (numFmt == QLatin1String("upperRoman"))
        return QTextListFormat::ListUpperRoman;
    if (numFmt == QLatin1String("none"))
        return QTextListFormat::ListStyleUndefined;
    if (lvlText == QLatin1String("o"))
        return QTextListFormat::ListCircle;
    return lvlText == QString(QChar(0xF0A7)) ? QTextListFormat::ListSquare : QTextListFormat::ListDisc;
}

// The numbering definitions of numbering.xml: by numId, the levels of its
// abstract definition.
using Numbering = QHash<int, QHash<int, ListLevel>>;

// Reads the file once, keeping the ids of the elements it is inside; -1 means outside. A concrete
// number refers to an abstract definition by id, so the two are gathered apart and joined at the
// end.
Numbering readNumbering(const QByteArray &xml, const QString &part, const OfficeLimits &limits)
{
    QHash<int, QHash<int, ListLevel>> abstracts;
    QHash<int, int> numbers; // numId -> abstractNumId
    XmlReader reader(xml, part, limits);
    int abstractId = -1, level = -1, numId = -1;
    QString numFmt;
    while (reader.next()) {
        if (reader.isStart("abstractNum")) {
            abstractId = reader.attribute("w:abstractNumId").toInt();
        } else if (reader.isStart("lvl") && abstractId >= 0) {
            level = reader.attribute("w:ilvl").toInt();
            numFmt.clear();
        } else if (reader.isStart("numFmt") && level >= 0) {
            numFmt = reader.attribute("w:val");
        } else if (reader.isStart("lvlText") && level >= 0) {
            const QString text = reader.attribute("w:val");
            // The schema puts w:numFmt before w:lvlText, so the format is known here. A level
            // without a w:lvlText gets no entry, and listItem() leaves its paragraphs unlisted.
            ListLevel look{listStyle(numFmt, text), {}, {}};
            const qsizetype at = text.indexOf(QLatin1Char('%'));
            if (at >= 0 && look.style != QTextListFormat::ListDisc && look.style != QTextListFormat::ListCircle &&
                look.style != QTextListFormat::ListSquare) {
                look.prefix = text.left(at);
                // Steps over the percent sign and its one digit: %1. leaves a point as the suffix.
                look.suffix = text.mid(at + 2);
            }
            abstracts[abstractId].insert(level, look);
        } else if (reader.isEnd("lvl")) {
            level = -1;
        } else if (reader.isEnd("abstractNum")) {
            abstractId = -1;
        } else if (reader.isStart("num")) {
            numId = reader.attribute("w:numId").toInt();
        } else if (reader.isStart("abstractNumId") && numId >= 0) {
            numbers.insert(numId, reader.attribute("w:val").toInt());
        } else if (reader.isEnd("num")) {
            numId = -1;
        }
    }
    Numbering numbering;
    // A number pointing to an undefined abstract is dropped. Two numbers sharing one abstract each
    // get a copy and so count separately.
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        if (abstracts.contains(it.value()))
            numbering.insert(it.key(), abstracts.value(it.value()));
    return numbering;
}

// The list level and number of a paragraph: <w:numPr> of its properties;
// numId 0 when it is none.
std::pair<int, int> numberingOf(const QByteArray &pPr, const OfficeLimits &limits)
{
    // A w:numPr without w:ilvl belongs to the top level, 0.
    int level = 0, numId = 0;
    for (const Child &c : childrenOf(pPr, limits)) {
        if (c.name != "numPr")
            continue;
        XmlReader reader(c.xml, QStringLiteral("word/document.xml"), limits);
        while (reader.next()) {
            if (reader.isStart("ilvl"))
                level = reader.attribute("w:val").toInt();
            else if (reader.isStart("numId"))
                numId = reader.attribute("w:val").toInt();
        }
    }
    return {level, numId};
}

// Builds the document from the body's elements.
class DocxBuilder {
public:
    // Keeps a reference to `zip`, which must outlive the builder. The relationships are read first
    // because pictures, lists and page texts are all found through them.
    DocxBuilder(QTextDocument &doc, const ZipReader &zip, QString mainPart, const OfficeLimits &limits)
        : m_cursor(&doc), m_zip(zip), m_limits(limits), m_mainPart(std::move(mainPart))
    {
        readRelationships();
    }

    // Adds one body or cell element at the cursor. table() refuses before it has inserted
    // anything, so the same element can then go in whole as an opaque block.
    void element(const Child &child, QTextCursor &cursor, bool &fresh)
    {
        if (child.name == "p")
            paragraph(child.xml, cursor, fresh);
        else if (child.name == "tbl" && !table(child.xml, cursor, fresh))
            opaqueBlock(child.xml, cursor, fresh);
        else if (child.name != "tbl")
            opaqueBlock(child.xml, cursor, fresh);
    }

    QTextCursor &cursor() { return m_cursor; }

private:
    // `fresh` says that the cursor stands in a block nobody has used yet: the first of the
    // document or of a cell, or the one behind a table. That block is taken over; inserting
    // another would leave an empty paragraph in front.
    void beginBlock(QTextCursor &cursor, bool &fresh, const QTextBlockFormat &format)
    {
        if (fresh)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format, QTextCharFormat());
        fresh = false;
    }

    void paragraph(const QByteArray &xml, QTextCursor &cursor, bool &fresh)
    {
        QTextBlockFormat block;
        std::vector<Child> children = childrenOf(xml, m_limits);
        // The raw properties stay on the block for paragraphProps(), and what is set beside them
        // is for display and later comparison. Values of 0 are not set, so that an untouched
        // paragraph compares as equal.
        if (!children.empty() && children.front().name == "pPr") {
            block.setProperty(ParagraphProps, children.front().xml);
            if (const int a = paragraphAlignment(children.front().xml, m_limits))
                block.setAlignment(Qt::Alignment(a));
            if (const int twips = paragraphIndent(children.front().xml, m_limits).twips)
                block.setLeftMargin(twips / TwipsPerPixel);
            children.erase(children.begin());
        }
        // The block has to exist before listItem(), which puts the cursor's current block into a
        // list.
        beginBlock(cursor, fresh, block);
        listItem(block.property(ParagraphProps).toByteArray(), cursor);
        for (const Child &c : children) {
            // run() inserts its text last, so on false the document is unchanged and the whole
            // element can be carried instead.
            if (c.name != "r" || !run(c.xml, cursor))
                opaque(c.xml, cursor);
        }
    }

    // A numbered or bulleted paragraph joins the list of its number and
    // level; an item of a higher level starts the deeper levels anew.
    void listItem(const QByteArray &pPr, QTextCursor &cursor)
    {
        // A cheap look at the bytes spares most paragraphs a parse.
        if (pPr.isEmpty() || !pPr.contains("numPr"))
            return;
        const auto [level, numId] = numberingOf(pPr, m_limits);
        const auto levels = m_numbering.constFind(numId);
        // Levels run from 0 to 8. Anything else, or a number without a definition, leaves a plain
        // paragraph whose stored properties still hold its numbering.
        if (levels == m_numbering.cend() || level < 0 || level > 8 || !levels->contains(level))
            return;
        const ListLevel look = levels->value(level);
        if (look.style == QTextListFormat::ListStyleUndefined)
            return;
        // Forgetting the deeper lists makes their next item create a new one: after 1, a, b, 2 the
        // next sub-item is a again. The lists already in the document stay.
        for (int deeper = level + 1; deeper <= 8; ++deeper)
            m_lists.remove(numId * 16 + deeper);
        if (QTextList *list = m_lists.value(numId * 16 + level)) {
            list->add(cursor.block());
            return;
        }
        QTextListFormat format;
        format.setStyle(look.style);
        format.setIndent(level + 1);
        format.setNumberPrefix(look.prefix);
        format.setNumberSuffix(look.suffix);
        // Nine levels fit below 16, so keys do not collide: number 3 at level 2 gives 50.
        m_lists.insert(numId * 16 + level, cursor.createList(format));
    }

    // A run of text, tabs and breaks; false when it holds anything else.
    bool run(const QByteArray &xml, QTextCursor &cursor)
    {
        // Gathers the whole run before touching the document, since an unsupported child may come
        // after some text.
        QTextCharFormat format;
        QString text;
        for (const Child &c : childrenOf(xml, m_limits)) {
            if (c.name == "rPr") {
                format = runFormat(c.xml, m_limits);
                // Kept beside the shown format so that runProps() can return it byte for byte.
                format.setProperty(RunProps, c.xml);
            } else if (c.name == "t") {
                text += textInside(c.xml, m_limits);
            } else if (c.name == "tab") {
                text += QLatin1Char('\t');
            } else if ((c.name == "br" && !c.xml.contains("type=")) || c.name == "cr") {
                text += QChar::LineSeparator;
            } else if (c.name != "lastRenderedPageBreak") {
                return false;
            }
        }
        cursor.insertText(text, format);
        return true;
    }

    // One replacement character stands for the element. contentXml() writes RawXml back for it,
    // while the plain text and the picture serve for display alone.
    void opaque(const QByteArray &xml, QTextCursor &cursor)
    {
        QTextCharFormat format;
        format.setObjectType(OpaqueObject);
        format.setProperty(RawXml, xml);
        format.setProperty(PlainText, textInside(xml, m_limits));
        picture(xml, format);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    }

    void opaqueBlock(const QByteArray &xml, QTextCursor &cursor, bool &fresh)
    {
        QTextBlockFormat block;
        // The mark tells blockXml() that the content is a body element in its own right.
        block.setProperty(OpaqueBlock, true);
        beginBlock(cursor, fresh, block);
        opaque(xml, cursor);
    }

    // A table of plain rows and cells; false for anything else (merged or
    // nested cells), which is carried whole.
    bool table(const QByteArray &xml, QTextCursor &cursor, bool &fresh)
    {
        QByteArray props;
        std::vector<std::vector<Child>> rows;
        // The first half only checks and collects. Inserting starts once each row is known to hold
        // the same number of simple cells.
        for (const Child &c : childrenOf(xml, m_limits)) {
            if (c.name == "tblPr" || c.name == "tblGrid")
                props += c.xml;
            else if (c.name == "tr")
                rows.push_back(childrenOf(c.xml, m_limits));
            else
                return false;
        }
        std::vector<std::vector<Child>> cells; // per row: trPr (maybe empty), then the cells
        int columns = -1;
        for (const std::vector<Child> &row : rows) {
            int count = 0;
            for (const Child &c : row) {
                if (c.name == "tc") {
                    // Searched in the bytes, so these are found at any depth. The character after
                    // tbl keeps tblPr and similar names from matching.
                    if (c.xml.contains(":gridSpan") || c.xml.contains(":vMerge") || c.xml.contains(":hMerge") ||
                        c.xml.contains(":tbl>") || c.xml.contains(":tbl "))
                        return false;
                    ++count;
                } else if (c.name != "trPr") {
                    return false;
                }
            }
            // Qt's table is a full grid, so a row that is empty or of another length cannot be
            // shown in it.
            if (count == 0 || (columns >= 0 && count != columns))
                return false;
            columns = count;
        }
        if (rows.empty())
            return false;
        // The block the table stands after is no paragraph of the file: it
        // takes nothing of the one before (its list above all) and is
        // written only when the user typed into it.
        QTextBlockFormat gap;
        gap.setProperty(TableGap, true);
        // For two tables in a row the block behind the first serves as the gap, which keeps them
        // apart.
        if (fresh)
            cursor.setBlockFormat(gap);
        else
            cursor.insertBlock(gap, QTextCharFormat());
        QTextTableFormat format = gridTableFormat();
        format.setProperty(TableProps, props);
        QTextTable *t = cursor.insertTable(int(rows.size()), columns, format);
        for (int r = 0; r < int(rows.size()); ++r) {
            int c = 0;
            QByteArray rowProps;
            for (const Child &child : rows[size_t(r)]) {
                if (child.name == "trPr") {
                    rowProps = child.xml;
                    continue;
                }
                // trPr stands before the cells of its row, so rowProps is filled by the time the
                // first cell is reached.
                cell(t->cellAt(r, c), child.xml, c == 0 ? rowProps : QByteArray());
                ++c;
            }
        }
        // Qt keeps a block behind a table. The cursor moves out of the last cell into it, and as
        // fresh it becomes the next paragraph instead of an empty one.
        cursor = t->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
        fresh = true;
        return true;
    }

    // Fills one cell through element(), with a cursor and a `fresh` of its own, as a cell starts
    // with one empty block.
    void cell(QTextTableCell cell, const QByteArray &xml, const QByteArray &rowProps)
    {
        QTextCharFormat format = cell.format();
        QByteArray props;
        QTextCursor cursor = cell.firstCursorPosition();
        bool fresh = true;
        for (const Child &c : childrenOf(xml, m_limits)) {
            if (c.name == "tcPr")
                props = c.xml;
            else
                element(c, cursor, fresh);
        }
        // Set last, on the format taken at the start, once the loop has found the cell's
        // properties.
        format.setProperty(CellProps, props);
        if (!rowProps.isEmpty())
            format.setProperty(RowProps, rowProps);
        cell.setFormat(format);
    }

    void readRelationships()
    {
        const qsizetype slash = m_mainPart.lastIndexOf(QLatin1Char('/'));
        const QString dir = m_mainPart.left(slash + 1);
        // A part's relationships lie in a _rels folder beside it: word/document.xml gives
        // word/_rels/document.xml.rels.
        const QString rels = dir + QStringLiteral("_rels/") + m_mainPart.mid(slash + 1) + QStringLiteral(".rels");
        if (!m_zip.contains(rels))
            return;
        XmlReader reader(m_zip.read(rels), rels, m_limits);
        QString numbering;
        // External targets are no parts of the package and are left out, so a linked picture stays
        // without an image and is shown by its text.
        while (reader.next())
            if (reader.isStart("Relationship") && reader.attribute("TargetMode") != QLatin1String("External")) {
                const QString target = dir + reader.attribute("Target");
                m_targets.insert(reader.attribute("Id"), target);
                if (reader.attribute("Type").endsWith(QLatin1String("/numbering")))
                    numbering = target;
            }
        if (!numbering.isEmpty() && m_zip.contains(numbering))
            m_numbering = readNumbering(m_zip.read(numbering), numbering, m_limits);
    }

public:
    // The text of the header or footer part a section names (`reference`:
    // "headerReference" or "footerReference"), the default one first:
    // its paragraphs, one a line.
    QString pageText(const QByteArray &sectPr, QByteArrayView reference) const
    {
        QString chosen;
        XmlReader reader(sectPr, m_mainPart, m_limits);
        while (reader.next()) {
            if (!reader.isStart(reference))
                continue;
            const QString id = reader.attributeEndingWith(":id");
            // The first reference is a fallback for a section without a default one; a later
            // default replaces it and ends the search.
            if (chosen.isEmpty() || reader.attribute("w:type") == QLatin1String("default"))
                chosen = id;
            if (reader.attribute("w:type") == QLatin1String("default"))
                break;
        }
        const QString target = m_targets.value(chosen);
        if (target.isEmpty() || !m_zip.contains(target))
            return {};
        const QByteArray xml = m_zip.read(target);
        XmlReader part(xml, target, m_limits);
        QStringList lines;
        // Paragraphs are found at any depth, those in a header's table too. Skipping to the end of
        // each one gives the slice whose text becomes a line.
        while (part.next()) {
            if (!part.isStart("p"))
                continue;
            const qsizetype begin = part.tokenBegin();
            part.skipElement();
            lines << textInside(xml.mid(begin, part.tokenEnd() - begin), m_limits);
        }
        // Blank lines at the end go, those at the start and between texts stay.
        while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
            lines.removeLast();
        return lines.join(QLatin1Char('\n'));
    }

private:

    // The picture of an element holding one, shown in its place.
    void picture(const QByteArray &xml, QTextCharFormat &format)
    {
        // Saves parsing elements without a picture; the space after the name excludes longer
        // names.
        if (!xml.contains(":blip "))
            return;
        XmlReader reader(xml, m_mainPart, m_limits);
        QSizeF size;
        QString id;
        while (reader.next()) {
            // Sizes are in EMU, 914400 to the inch and so 9525 to a pixel: 1905000 gives 200. The
            // first usable size and the first image id are taken.
            if (reader.isStart("extent") && size.isEmpty())
                size = QSizeF(reader.attribute("cx").toDouble() / 9525.0, reader.attribute("cy").toDouble() / 9525.0);
            else if (reader.isStart("blip") && id.isEmpty())
                id = reader.attributeEndingWith(":embed");
        }
        const QString target = m_targets.value(id);
        if (target.isEmpty() || !m_zip.contains(target))
            return;
        format.setProperty(ImageBytes, m_zip.read(target));
        // A missing or huge size falls back to 100 by 100, which affects the display only, as the
        // stored XML keeps the real one.
        format.setProperty(ImageSize, size.isValid() && size.width() < 5000 && size.height() < 5000 ? size
                                                                                                     : QSizeF(100, 100));
    }

    QTextCursor m_cursor;
    const ZipReader &m_zip;
    OfficeLimits m_limits;
    QString m_mainPart;
    // Relationship id to the path of its part in the package.
    QHash<QString, QString> m_targets;
    Numbering m_numbering;
    // The list that the next paragraph of this number and level joins; listItem() takes entries
    // out when numbering restarts.
    QHash<int, QTextList *> m_lists; // numId * 16 + level
};

} // namespace


// Splits the main part into three: `head` up to and including the start of the body, the elements
// built into `doc`, and `tail` from the closing section properties on. writeDocx() puts new body
// XML between the two kept ends. The returned text says why the document is for viewing only and
// is empty when it may be edited.
QString readDocx(QTextDocument &doc, DocxSource &source, const QByteArray &bytes, const OfficeLimits &limits)
{
    const ZipReader zip(bytes, limits);
    // The whole package is kept, since saving copies its other parts from it.
    source.package = bytes;
    source.mainPart = mainDocumentPart(zip, limits);
    const QByteArray xml = zip.read(source.mainPart);
    XmlReader reader(xml, source.mainPart, limits);
    QString readOnly;
    while (reader.next() && !reader.isStart("body"))
        if (reader.isStart("document")) {
            // The writer emits elements with the w: prefix, so a main part using another one could
            // not take them in.
            if (reader.qualifiedName() != "w:document")
                readOnly = QStringLiteral("Dokument używa nieobsługiwanego zapisu XML; można go tylko przeglądać.");
            if (reader.attribute("xmlns:w") == StrictNamespace)
                readOnly = QStringLiteral("Dokument zapisano w formacie Strict Open XML; można go tylko przeglądać.");
        }
    if (!reader.isStart("body"))
        throw OfficeError(damagedPackageMessage());
    source.head = xml.left(reader.tokenEnd());
    DocxBuilder builder(doc, zip, source.mainPart, limits);
    // One change for the layout instead of one per run, ended on an error too.
    QTextCursor batch(&doc);
    batch.beginEditBlock();
    const std::unique_ptr<QTextCursor, void (*)(QTextCursor *)> endBatch(&batch,
                                                                         [](QTextCursor *c) { c->endEditBlock(); });
    bool fresh = true;
    qsizetype tail = -1;
    QByteArray sectPr;
    while (reader.next() && !reader.isEnd("body")) {
        if (!reader.isStart())
            continue;
        const qsizetype begin = reader.tokenBegin();
        const QByteArray name = reader.name().toByteArray();
        reader.skipElement();
        // Only the section properties directly in the body end the content. Those of earlier
        // sections lie in a paragraph's properties and travel with them.
        if (name == "sectPr") {
            tail = begin;
            sectPr = xml.mid(begin, reader.tokenEnd() - begin);
            break;
        }
        builder.element({name, xml.mid(begin, reader.tokenEnd() - begin)}, builder.cursor(), fresh);
    }
    // Without section properties the tail starts at the end tag of the body, where the reader
    // stands now.
    if (tail < 0)
        tail = reader.tokenBegin();
    while (reader.next()) {
    }
    source.tail = xml.mid(tail);
    source.header = builder.pageText(sectPr, "headerReference");
    source.footer = builder.pageText(sectPr, "footerReference");
    return readOnly;
}

// Without a source a minimal package is built; with one, its main part is replaced and the rest
// copied.
QByteArray writeDocx(const QTextDocument &doc, const DocxSource *source)
{
    const OfficeLimits limits;
    const QByteArray body = frameXml(doc.rootFrame(), limits);
    if (!source) {
        ZipWriter out;
        out.add(QStringLiteral("[Content_Types].xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                "</Types>");
        // Readers find the main part through this relationship, so its target must match the name
        // of the part added below.
        out.add(QStringLiteral("_rels/.rels"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"word/document.xml\"/></Relationships>");
        // The r prefix is declared here although the new text does not use it itself. The page is
        // A4 in twips, 11906 by 16838, with margins of about 2.5 cm.
        out.add(QStringLiteral("word/document.xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
                "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
                    body +
                    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
                    "w:bottom=\"1417\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
                    "</w:sectPr></w:body></w:document>");
        return out.finish();
    }
    const ZipReader zip(source->package, limits);
    ZipWriter out;
    for (const ZipEntry &entry : zip.entries()) {
        // Styles, numbering and pictures are copied as they are, so the relationship ids inside
        // carried XML and the stored style names still find their targets.
        if (entry.name == source->mainPart)
            out.add(entry.name, source->head + body + source->tail);
        else
            out.copy(zip, entry);
    }
    return out.finish();
}

} // namespace arvena::office
