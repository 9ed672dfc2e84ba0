/*
 * Turns rows of values into CSV lines, encodes them and writes them to disk. Each value of a row
 * goes through value(), line() joins them, and the finished text is gathered in m_lines for
 * bytes() and save(). Formula marking and quoting thus happen when a row is added, so the stored
 * lines are already final text.
 */
#include "platform/report/csvwriter.h"

#include "platform/system/exception.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

namespace arvena::report {
namespace {

// Text a spreadsheet would take for a formula: it starts with one of these
// and is not simply a signed number.
bool looksLikeFormula(const QString &text)
{
    static const QString starters = QStringLiteral("=+-@\t\r");
    static const QRegularExpression signedNumber(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    return !text.isEmpty() && starters.contains(text.front()) && !signedNumber.match(text).hasMatch();
}

} // namespace

QString CsvWriter::value(const QVariant &value)
{
    if (value.isNull())
        return {};
    QString text = value.toString();
    // The apostrophe goes in before the quoting test and so ends up inside the quotes: =A1;B1
    // becomes "'=A1;B1". A signed number such as -1,5 stays unchanged.
    if (looksLikeFormula(text))
        text.prepend(u'\'');
    if (text.contains(Separator) || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n'))
        text = u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return text;
}

QString CsvWriter::line(const QVariantList &values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant &v : values)
        texts.append(value(v));
    return texts.join(Separator);
}

QByteArray CsvWriter::bytes() const
{
    QStringEncoder encoder("windows-1250");
    QByteArray result;
    for (const QString &line : m_lines) {
        result += encoder.encode(line);
        result += "\r\n";
    }
    return result;
}

void CsvWriter::save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace arvena::report
