// .csv in and out, and the .html view of a workbook.
#include "platform/office/formats.h"

#include <QStringDecoder>

#include <cmath>

namespace arvena::office {

namespace {

// The byte order mark settles the encoding. Without it the bytes are tried as UTF-8, and a single
// invalid sequence sends the whole file through windows-1250.
QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Stateless, so a sequence cut off at the end of the bytes counts as an error too instead of
    // waiting for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1250("windows-1250");
    return cp1250(bytes);
}

// The separator a file uses: the most frequent of ; , and tab in its first
// line outside quotes.
QChar separatorOf(const QString &text)
{
    // A doubled quote flips the state twice, so an escaped quote inside a field leaves the count
    // as it was.
    int semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted)
            semicolons += c == u';', commas += c == u',', tabs += c == u'\t';
    }
    // Tab must beat both others; a tie between comma and semicolon, or a line with no separator,
    // gives the semicolon that writeCsv uses.
    if (tabs > semicolons && tabs > commas)
        return u'\t';
    return commas > semicolons ? u',' : u';';
}

// Turns one field into a number, a text or an empty value. Quotes mark a text, so a quoted 007
// keeps its zeros while a bare one becomes 7.
CellValue csvValue(const QString &field, bool quoted, QChar separator)
{
    if (field.isEmpty())
        return {};
    if (!quoted) {
        QString number = field.trimmed();
        // A comma can be the decimal sign only where it does not separate fields: 1,5 becomes 1.5.
        // With a point present as well, 1.234,5 is left alone, fails to convert and stays a text.
        if (separator != u',' && !number.contains(u'.'))
            number.replace(u',', u'.');
        bool ok = false;
        const double v = number.toDouble(&ok);
        if (ok && std::isfinite(v))
            return CellValue::number_(v);
    }
    return CellValue::text_(field);
}

bool looksLikeFormula(const QString &text)
{
    // A signed number is harmless and passes: -5 gives false, while -A1 and +48 123 give true.
    return !text.isEmpty() && QStringLiteral("=+-@").contains(text.front()) && !csvValue(text, false, u';').isNumber();
}

QString csvField(const CellValue &v, bool date)
{
    QString text;
    if (v.isNumber() && date)
        text = serialToDate(v.number).toString(Qt::ISODate);
    else if (v.isNumber())
        text = generalNumber(v.number).replace(u'.', u',');
    else
        text = v.toText();
    // A text a spreadsheet would run as a formula stays a text.
    if (v.isText() && looksLikeFormula(text))
        text.prepend(u'\'');
    // Quotes are doubled inside the added pair, which readCsv undoes: a;"b" is written as
    // "a;""b""".
    if (text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        text = u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return text;
}

// A sheet is written cell by cell, empty ones too: one distant cell must
// not make a file of gigabytes.
void checkWritable(const WorkbookData &d, const Sheet &sheet)
{
    if (qint64(sheet.rows) * sheet.columns > d.limits.maxCells)
        throw OfficeError(tooLargeMessage(sheet.name));
}

QString htmlText(const QString &s)
{
    return s.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

} // namespace

// Fills one new sheet in a single pass over the characters. Inside quotes separators and line ends
// are plain text, so a field may span several lines.
void readCsv(WorkbookData &d, const QByteArray &bytes)
{
    if (bytes.size() > d.limits.maxEntrySize)
        throw OfficeError(QStringLiteral("Plik po rozpakowaniu przekracza dopuszczalny rozmiar."));
    d.useOwnStyles();
    d.sheets.push_back({});
    Sheet &sheet = d.sheets.back();
    sheet.name = QStringLiteral("Arkusz1");
    const QString text = decode(bytes);
    const QChar separator = separatorOf(text);
    int row = 0, col = 0;
    qint64 cells = 0;
    QString field;
    bool quoted = false, wasQuoted = false;
    auto store = [&] {
        // Empty fields count towards the cell limit although they are not stored, so a file of
        // bare separators ends here as well.
        if (col >= d.limits.maxColumns || row >= d.limits.maxRows || ++cells > d.limits.maxCells)
            throw OfficeError(tooLargeMessage(sheet.name));
        const CellValue v = csvValue(field, wasQuoted, separator);
        if (!v.isEmpty())
            sheet.at(row, col).value = v;
        field.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // wasQuoted outlives the closing quote until store() has chosen between text and
            // number.
            quoted = wasQuoted = true;
        } else if (c == separator) {
            store();
            ++col;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is one line end; without the skip the LF would add an empty row.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            store();
            ++row;
            col = 0;
        } else {
            field += c;
        }
    }
    // A last line without a line end is still pending here. After a final line end the field is
    // empty and col is 0, so no extra row appears.
    if (!field.isEmpty() || col > 0)
        store();
}

QByteArray writeCsv(const WorkbookData &d, int sheetIndex)
{
    const Sheet &sheet = d.sheet(sheetIndex);
    checkWritable(d, sheet);
    // With the byte order mark decode() takes the file as UTF-8 without guessing.
    QByteArray out = "\xEF\xBB\xBF";
    for (int row = 0; row < sheet.rows; ++row) {
        QStringList fields;
        for (int col = 0; col < sheet.columns; ++col) {
            const Cell *c = sheet.find(row, col);
            // A missing cell still gives an empty field, which keeps the later columns in their
            // places.
            fields << (c ? csvField(c->value, d.isDateStyle(c->style)) : QString());
        }
        out += fields.join(u';').toUtf8() + "\r\n";
    }
    return out;
}

QByteArray writeHtml(const WorkbookData &d)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n")
                       .arg(htmlText(d.sheets.empty() ? QString() : d.sheets.front().name));
    for (const Sheet &sheet : d.sheets) {
        checkWritable(d, sheet);
        html += QStringLiteral("<h2>%1</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n").arg(htmlText(sheet.name));
        for (int row = 0; row < sheet.rows; ++row) {
            html += QStringLiteral("<tr>");
            for (int col = 0; col < sheet.columns; ++col) {
                const Cell *c = sheet.find(row, col);
                // The empty td holds the column's place in the row.
                if (!c || c->value.isEmpty()) {
                    html += QStringLiteral("<td></td>");
                    continue;
                }
                const QString text = d.displayText(*c);
                html += c->value.isNumber() ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
                html += htmlText(text) + QStringLiteral("</td>");
            }
            html += QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</table>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return html.toUtf8();
}

} // namespace arvena::office
