// Reads OpenDocument spreadsheets (.ods) into the model; formulas are
// turned into the notation of .xlsx, which our evaluator reads.
#include "platform/office/formats.h"
#include "platform/office/xmlreader.h"
#include "platform/office/zip.h"

namespace arvena::office {

namespace {

// A name of letters, digits and underscores stays bare; another one is put in quotes with its
// inner quotes doubled, so "Jan's 1" becomes "'Jan''s 1'". An empty name counts as not plain.
QString quotedSheet(const QString &name)
{
    bool plain = !name.isEmpty();
    for (QChar c : name)
        plain = plain && (c.isLetterOrNumber() || c == u'_');
    return plain ? name : u'\'' + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// "$Arkusz1.A1" or ".A1" -> "Arkusz1!A1" or "A1".
QString odsCell(QString ref)
{
    QString sheet;
    if (ref.startsWith(u'$'))
        ref.remove(0, 1);
    qsizetype dot = -1;
    // A quoted sheet name may itself hold dots, so its end is found by walking to the closing
    // quote; a doubled quote inside is stepped over and later reduced to one. The dot is then
    // taken to stand right after that quote.
    if (ref.startsWith(u'\'')) {
        qsizetype i = 1;
        for (; i < ref.size(); ++i) {
            if (ref[i] == u'\'' && i + 1 < ref.size() && ref[i + 1] == u'\'')
                ++i;
            else if (ref[i] == u'\'')
                break;
        }
        sheet = ref.mid(1, i - 1).replace(QStringLiteral("''"), QStringLiteral("'"));
        dot = i + 1;
    } else {
        dot = ref.lastIndexOf(u'.');
        // A dot at index 0, as in ".A1", means the formula's own sheet, so no sheet name is
        // written.
        sheet = dot > 0 ? ref.left(dot) : QString();
    }
    const QString cell = dot >= 0 ? ref.mid(dot + 1) : ref;
    return sheet.isEmpty() ? cell : quotedSheet(sheet) + u'!' + cell;
}

// A range names its sheet once in the .xlsx notation, so the sheet of the second corner is cut
// off: "Arkusz2.A1:Arkusz2.B3" becomes "Arkusz2!A1:B3". The last "!" is the one searched for,
// because a quoted sheet name may contain another.
QString odsReference(const QString &inside)
{
    const qsizetype colon = inside.indexOf(u':');
    if (colon < 0)
        return odsCell(inside);
    QString second = odsCell(inside.mid(colon + 1));
    const qsizetype bang = second.lastIndexOf(u'!');
    if (bang >= 0)
        second = second.mid(bang + 1);
    return odsCell(inside.left(colon)) + u':' + second;
}

} // namespace

// "of:=SUM([.A1:.A3];[Arkusz2.B1])" -> "SUM(A1:A3,Arkusz2!B1)".
QString odsFormulaToXlsx(const QString &formula)
{
    // The "=" of a prefix such as "of:=" stands at index 3. One found at 6 or later is taken for a
    // comparison inside the formula, which is then kept whole.
    const qsizetype eq = formula.indexOf(u'=');
    const QString body = eq >= 0 && eq < 6 ? formula.mid(eq + 1) : formula;
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // Text literals are copied with their quotes, so a ";" or "[" inside them is not
        // converted. A doubled quote is part of the literal and does not end it.
        if (c == u'"') {
            const qsizetype start = i;
            for (++i; i < body.size(); ++i)
                if (body[i] == u'"' && !(i + 1 < body.size() && body[i + 1] == u'"'))
                    break;
                else if (body[i] == u'"')
                    ++i;
            out += body.mid(start, i - start + 1);
        } else if (c == u'[') {
            const qsizetype end = body.indexOf(u']', i);
            // An unclosed reference gives an empty formula; readCell then leaves the cell with its
            // stored value alone.
            if (end < 0)
                return {};
            out += odsReference(body.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == u';') {
            out += u',';
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Walks the XML once and writes straight into the workbook data. The read methods share the
// reader: each moves it to the end of its own element, so the caller's loop goes on behind it.
class OdsReader {
public:
    OdsReader(WorkbookData &d, const QByteArray &bytes) : m_d(d), m_zip(bytes, d.limits) {}

    void read()
    {
        m_d.useOwnStyles();
        XmlReader x(m_zip.read(QStringLiteral("content.xml")), QStringLiteral("content.xml"), m_d.limits);
        while (x.next()) {
            if (x.isStart("table:table"))
                readTable(x);
            else if (x.isStart("table:named-range"))
                readNamedRange(x);
        }
        // Has to follow the tables, since the active sheet is stored by name and looked up among
        // the sheets already read.
        readActiveSheet();
    }

private:
    void readNamedRange(const XmlReader &x)
    {
        // The address goes through the same conversion as references in formulas:
        // "$Arkusz1.$A$1:.$B$3" becomes "Arkusz1!$A$1:$B$3".
        DefinedName n;
        n.name = x.attribute("table:name");
        n.definition = odsReference(x.attribute("table:cell-range-address"));
        m_d.names << n;
    }

    // Without settings.xml, or when no sheet has the stored name, the active sheet stays as it
    // was.
    void readActiveSheet()
    {
        if (!m_zip.contains(QStringLiteral("settings.xml")))
            return;
        XmlReader x(m_zip.read(QStringLiteral("settings.xml")), QStringLiteral("settings.xml"), m_d.limits);
        while (x.next()) {
            if (x.isStart("config:config-item") && x.attribute("config:name") == u"ActiveTable") {
                const QString name = x.elementText();
                for (size_t i = 0; i < m_d.sheets.size(); ++i)
                    if (m_d.sheets[i].name == name)
                        m_d.active = int(i);
                return;
            }
        }
    }

    void readTable(XmlReader &x)
    {
        if (int(m_d.sheets.size()) >= m_d.limits.maxSheets)
            throw OfficeError(QStringLiteral("Skoroszyt ma zbyt wiele arkuszy."));
        m_d.sheets.push_back({});
        m_sheet = int(m_d.sheets.size()) - 1;
        m_d.sheets.back().name = x.attribute("table:name");
        int row = 0;
        while (x.next() && !x.isEnd("table:table")) {
            if (x.isStart("table:table-row")) {
                // A missing or unreadable count gives 0, which is raised to 1. The same holds for
                // repeated columns.
                const int repeat = std::max(1, x.attribute("table:number-rows-repeated").toInt());
                row = readRow(x, row, repeat);
            } else if (x.isStart("table:table-column") || x.isStart("table:shapes")) {
                // Skipped as whole elements, so that nothing inside them is taken for a row of
                // this sheet.
                x.skipElement();
            }
        }
    }

    // Reads one row element (repeated `repeat` times); returns the next row.
    int readRow(XmlReader &x, int row, int repeat)
    {
        struct Pending {
            int col;
            int repeat;
            CellValue value;
            QString formula;
            bool date;
        };
        // The cells of the row are gathered first, because a repeated row writes them several
        // times while its XML can be read once.
        std::vector<Pending> cells;
        int col = 0;
        while (x.next() && !x.isEnd("table:table-row")) {
            // Covered cells lie under a merged one but still take up columns; without them the
            // cells to the right would shift left.
            if (!x.isStart("table:table-cell") && !x.isStart("table:covered-table-cell"))
                continue;
            const int n = std::max(1, x.attribute("table:number-columns-repeated").toInt());
            Pending p{col, n, {}, {}, false};
            readCell(x, p.value, p.formula, p.date);
            // Blank cells move the column on and are not stored, so a long blank filler at the end
            // of a row costs nothing.
            if (!p.value.isEmpty() || !p.formula.isEmpty())
                cells.push_back(std::move(p));
            // Added in 64 bits, since a repeat count from the file could overflow an int. The
            // column stops at maxColumns, where a later cell with content is refused.
            col = qint64(col) + n > m_d.limits.maxColumns ? m_d.limits.maxColumns : col + n;
        }
        // Blank rows are passed over in one step, whatever their count. Like the column, the row
        // stops at its limit, and content beyond it throws below.
        if (cells.empty())
            return qint64(row) + repeat > m_d.limits.maxRows ? m_d.limits.maxRows : row + repeat;
        Sheet &sheet = m_d.sheets[size_t(m_sheet)];
        for (int r = 0; r < repeat; ++r) {
            if (row + r >= m_d.limits.maxRows)
                throw OfficeError(tooLargeMessage(sheet.name));
            for (const Pending &p : cells)
                for (int k = 0; k < p.repeat; ++k) {
                    // The count runs over all sheets and includes repeats: a cell repeated 100
                    // times in a row repeated 1,000 times adds 100,000. This keeps a small file
                    // from growing without bound.
                    if (p.col + k >= m_d.limits.maxColumns || (m_cells += 1) > m_d.limits.maxCells)
                        throw OfficeError(tooLargeMessage(sheet.name));
                    Cell &c = sheet.at(row + r, p.col + k);
                    c.value = p.value;
                    // A date is stored as a serial number, so its style is what tells it from a
                    // plain number.
                    c.style = p.date ? 1 : 0;
                    if (!p.formula.isEmpty())
                        c.formula = m_d.addFormula(m_sheet, row + r, p.col + k, p.formula, !p.value.isEmpty());
                }
        }
        return row + repeat;
    }

    // Fills the value, formula and date flag of one cell. The attributes have to be read before
    // cellText moves the reader on to the end tag.
    void readCell(XmlReader &x, CellValue &value, QString &formula, bool &date)
    {
        const QString type = x.attribute("office:value-type");
        const QString f = x.attribute("table:formula");
        if (!f.isEmpty())
            formula = odsFormulaToXlsx(f);
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            value = CellValue::number_(x.attribute("office:value").toDouble());
        } else if (type == u"date") {
            const QString v = x.attribute("office:date-value");
            // "2024-05-17" has 10 characters, so a longer value carries a time as well. A date
            // that cannot be parsed is kept as its text, without the date style.
            const QDateTime dt = v.size() > 10 ? QDateTime::fromString(v, Qt::ISODate)
                                               : QDateTime(QDate::fromString(v, Qt::ISODate), QTime(0, 0));
            value = dt.isValid() ? CellValue::number_(dateToSerial(dt)) : CellValue::text_(v);
            date = dt.isValid();
        } else if (type == u"time") {
            value = CellValue::number_(timeValue(x.attribute("office:time-value")));
        } else if (type == u"boolean") {
            value = CellValue::boolean(x.attribute("office:boolean-value") == u"true");
        }
        const QString stringValue = x.attribute("office:string-value");
        const QString text = cellText(x);
        // A cell without a type counts as text if it shows any. The attribute, when given, wins
        // over the paragraphs.
        if (type == u"string" || (type.isEmpty() && !text.isEmpty()))
            value = CellValue::text_(stringValue.isEmpty() ? text : stringValue);
    }

    // "PT12H30M15S" as a fraction of a day.
    static double timeValue(const QString &v)
    {
        double hours = 0, minutes = 0, seconds = 0, number = 0;
        QString digits;
        for (QChar c : v) {
            if (c.isDigit() || c == u'.') {
                digits += c;
                continue;
            }
            // For "PT12H30M15S" the letters P and T store nothing, then 12, 30 and 15 are taken by
            // H, M and S: 45015 seconds of 86400, about 0.521.
            number = digits.toDouble();
            digits.clear();
            if (c == u'H')
                hours = number;
            else if (c == u'M')
                minutes = number;
            else if (c == u'S')
                seconds = number;
        }
        return (hours * 3600 + minutes * 60 + seconds) / 86400;
    }

    // The text paragraphs of a cell, up to its end tag.
    static QString cellText(XmlReader &x)
    {
        if (x.isEnd())
            return {};
        QString text;
        int paragraphs = 0;
        const int depth = x.depth();
        while (x.next() && !(x.isEnd() && x.depth() < depth)) {
            // Text directly in the cell element, between its paragraphs, is left out.
            if (x.isText() && x.depth() > depth) {
                // Paragraphs are joined with a line break, with none before the first.
                text += x.text();
            } else if (x.isStart("text:p") && paragraphs++ > 0) {
                text += u'\n';
            } else if (x.isStart("text:s")) {
                // A missing count means one space; the upper bound keeps a count from the file
                // from building a huge string.
                text += QString(std::clamp(x.attribute("text:c").toInt(), 1, 1000), u' ');
            } else if (x.isStart("text:tab")) {
                text += u'\t';
            } else if (x.isStart("text:line-break")) {
                text += u'\n';
            } else if (x.isStart("office:annotation")) {
                // A comment on the cell is no part of its value.
                x.skipElement();
            }
        }
        return text;
    }

    WorkbookData &m_d;
    ZipReader m_zip;
    int m_sheet = 0;
    // Cells written so far in the whole workbook, checked against maxCells.
    qint64 m_cells = 0;
};

} // namespace

// An error thrown part way leaves in `d` the sheets read up to then.
void readOds(WorkbookData &d, const QByteArray &bytes)
{
    OdsReader(d, bytes).read();
}

} // namespace arvena::office
