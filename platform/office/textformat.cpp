// The number formats of TEXT(): the common date, time, number and percent
// codes, in the invariant notation the files store them in, and the Polish
// codes a Polish spreadsheet stores as typed ("rrrr" years, "gg" hours with
// Polish names; "# ##0,00" numbers with blanks and a decimal comma).
#include "platform/office/evaluator.h"

#include <QLocale>

#include <cmath>

namespace arvena::office {

namespace {

// Whether any character of `codes` stands outside quotes.
bool hasCode(const QString &format, QStringView codes)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && codes.contains(c))
            return true;
    }
    return false;
}

// A day, year, hour or second letter, English or Polish, makes the format a date.
bool isDateFormat(const QString &format)
{
    return hasCode(format, u"dDyYhHsSrRgG");
}

// Fills with zeros on the left, 7 to "07" for width 2; a longer number is not cut.
QString pad(int v, int width)
{
    return QString::number(v).rightJustified(width, u'0');
}

QString formatDate(double serial, const QString &f)
{
    const QDateTime dt = serialToDateTime(serial);
    const QDate d = dt.date();
    const QTime t = dt.time();
    // A Polish year or hour letter switches the day and month names to Polish; the digits come out
    // the same either way.
    const bool polish = hasCode(f, u"rRgG");
    const QLocale c = polish ? QLocale(QLocale::Polish) : QLocale::c();
    QString out;
    // Lets an "m" run know that hours came before it. In "hh:mm" at 9:05 the hours set it, the
    // colon leaves it alone, and "mm" gives "05"; other codes clear it.
    bool lastWasHour = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar ch = f[i];
        const QChar lower = ch.toLower();
        qsizetype run = 1;
        // A run is the same letter repeated, upper or lower case, and its length picks the form:
        // "d" gives 5, "dd" 05, "ddd" the short day name, longer runs the full one.
        while (i + run < f.size() && f[i + run].toLower() == lower)
            ++run;
        if (ch == u'"') {
            const qsizetype end = f.indexOf(u'"', i + 1);
            // A quote that is never closed takes the rest of the format as text.
            out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        if (ch == u'\\' && i + 1 < f.size()) {
            out += f[i + 1];
            i += 2;
            continue;
        }
        if (lower == u'y' || lower == u'r') {
            out += run <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
        } else if (lower == u'd') {
            out += run == 1   ? QString::number(d.day())
                   : run == 2 ? pad(d.day(), 2)
                   : run == 3 ? c.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                              : c.dayName(d.dayOfWeek());
        } else if (lower == u'h' || lower == u'g') {
            out += run == 1 ? QString::number(t.hour()) : pad(t.hour(), 2);
            lastWasHour = true;
            // Leaves early so that the reset at the end of the loop does not clear lastWasHour.
            i += run;
            continue;
        } else if (lower == u's') {
            out += run == 1 ? QString::number(t.second()) : pad(t.second(), 2);
        } else if (lower == u'm') {
            // Minutes after hours or before seconds, months otherwise.
            qsizetype next = i + run;
            // Looks past punctuation to the next letter: in "mm:ss" it finds "s", so these are
            // minutes, while in "mm.yyyy" it finds "y", so this is the month. Three or more
            // letters name the month wherever they stand.
            while (next < f.size() && !f[next].isLetter())
                ++next;
            const bool minutes = run <= 2 && (lastWasHour || (next < f.size() && f[next].toLower() == u's'));
            if (minutes)
                out += run == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
            else
                out += run == 1   ? QString::number(d.month())
                       : run == 2 ? pad(d.month(), 2)
                       : run == 3 ? c.standaloneMonthName(d.month(), QLocale::ShortFormat)
                                  : c.standaloneMonthName(d.month());
        } else {
            out += QString(run, ch);
            i += run;
            continue;
        }
        lastWasHour = false;
        i += run;
    }
    return out;
}

// The characters that group thousands and separate decimals in the result.
struct Separators {
    QChar group = u',';
    QChar decimal = u'.';
};

QString groupThousands(const QString &digits, QChar separator)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits left divide by three: "1234567" gets one before 2
        // and one before 5. The digits must come without a sign, which would be counted as one of
        // them.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// One section of a number format: literal text around a run of 0 # , .
QString formatNumber(double v, const QString &f, bool showSign, Separators separators = {})
{
    // The format is first split into prefix, pattern and suffix, then the pattern alone shapes the
    // digits. 1234.5 in "#,##0.00" becomes "1234.50", splits into "1234" and "50", and is joined
    // again as "1,234.50".
    QString prefix, suffix, pattern;
    // The first literal after the pattern sets afterNumber, and from there on everything goes to
    // the suffix.
    bool inNumber = false, afterNumber = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar ch = f[i];
        QString literal;
        if (ch == u'"') {
            const qsizetype end = f.indexOf(u'"', i + 1);
            literal = f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end;
        } else if (ch == u'\\' && i + 1 < f.size()) {
            literal = f[++i];
        } else if (!afterNumber && (ch == u'0' || ch == u'#' || (inNumber && (ch == u',' || ch == u'.')) ||
                                    (ch == u'.' && i + 1 < f.size() && (f[i + 1] == u'0' || f[i + 1] == u'#')))) {
            inNumber = true;
            pattern += ch;
            continue;
        } else {
            literal = ch;
        }
        if (inNumber)
            afterNumber = true;
        (afterNumber ? suffix : prefix) += literal;
    }
    // The percent sign stays in the text as a literal and only scales the value: 0.256 in "0.0%"
    // gives "25.6%".
    if (prefix.contains(u'%') || suffix.contains(u'%'))
        v *= 100;
    const qsizetype dot = pattern.indexOf(u'.');
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString decPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    const bool thousands = intPart.contains(u',');
    const int minInt = int(intPart.count(u'0'));
    const int decimals = int(decPart.count(u'0') + decPart.count(u'#'));
    const int minDecimals = int(decPart.count(u'0'));
    const double scale = std::pow(10.0, decimals);
    // Rounds the magnitude, so halves go away from zero: -2.5 in "0" gives "-3". The sign is added
    // at the end.
    const double rounded = std::floor(std::fabs(v) * scale + 0.5) / scale;
    QString digits = QString::number(rounded, 'f', decimals);
    QString integer = dot < 0 && decimals == 0 ? digits : digits.section(u'.', 0, 0);
    QString fraction = decimals ? digits.section(u'.', 1, 1) : QString();
    // Zeros beyond those the pattern asks for go: 1.5 in "0.##" is first "1.50", then "1.5".
    while (fraction.size() > minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    // Without a 0 before the point a zero integer part is not shown: 0.5 in "#.00" gives ".50".
    if (integer == u"0" && minInt == 0)
        integer.clear();
    // Padding comes before grouping so that the added zeros are grouped too: 7 in "0,000" gives
    // "0,007".
    integer = integer.rightJustified(minInt, u'0');
    if (thousands)
        integer = groupThousands(integer, separators.group);
    QString body = integer;
    // With only optional decimals and none left, the separator goes as well: 3 in "0.##" gives
    // "3", while "0." keeps its point.
    if (decimals && (!fraction.isEmpty() || decPart.contains(u'0') || pattern.endsWith(u'.')))
        body += separators.decimal + fraction;
    else if (pattern.endsWith(u'.'))
        body += separators.decimal;
    // A value that rounds to zero loses its minus: -0.004 in "0.00" gives "0.00". The minus stands
    // before the prefix.
    const bool negative = showSign && v < 0 && rounded != 0;
    return (negative ? QStringLiteral("-") : QString()) + prefix + body + suffix;
}

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#';
}

// The digit placeholders of a section, from the first to the last, quoted
// text left out; empty when it has none.
std::pair<qsizetype, qsizetype> numberRun(const QString &f)
{
    qsizetype first = -1;
    qsizetype last = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == u'"')
            quoted = !quoted;
        else if (!quoted && isPlaceholder(f[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Both ends are inclusive, and both are -1 without placeholders; isPolishNumberFormat rules
    // that case out before formatPolishNumber slices by them.
    return {first, last};
}

// "# ##0,00": blanks between the placeholders group thousands, and a comma
// with other than three placeholders after it, in a section without a
// point, separates decimals ("#,##0" keeps its invariant meaning).
bool isPolishNumberFormat(const QString &f)
{
    const auto [first, last] = numberRun(f);
    if (first < 0)
        return false;
    const QString run = f.mid(first, last - first + 1);
    // Tested before the comma, so in "# ##0,000" the comma separates decimals although three
    // placeholders follow it.
    if (run.contains(u' '))
        return true;
    const qsizetype comma = run.lastIndexOf(u',');
    // "0,00" has two placeholders after the comma and is Polish; "#,##0" has three and is not.
    return comma >= 0 && !run.contains(u'.') && run.size() - comma - 1 != 3;
}

// The section in the invariant notation, written with blanks and a comma.
QString formatPolishNumber(double v, const QString &f, bool showSign)
{
    const auto [first, last] = numberRun(f);
    QString run = f.mid(first, last - first + 1);
    // The order matters: were blanks turned into commas first, the second step would make points
    // of them too. "# ##0,00" becomes "#,##0.00", and 1234.5 comes out as "1 234,50". Text around
    // the run is left as it is.
    run.replace(u',', u'.').replace(u' ', u',');
    return formatNumber(v, f.left(first) + run + f.mid(last + 1), showSign, {u' ', u','});
}

QString formatSection(double v, const QString &f, bool showSign)
{
    return isPolishNumberFormat(f) ? formatPolishNumber(v, f, showSign) : formatNumber(v, f, showSign);
}

} // namespace

QString formatValue(double value, const QString &format, int dateOffset)
{
    if (format.isEmpty() || format.compare(u"General", Qt::CaseInsensitive) == 0 || format == u"@")
        return generalNumber(value);
    const QStringList sections = format.split(u';');
    // Only the first section decides whether this is a date, and the offset in days applies to
    // dates alone.
    if (isDateFormat(sections.first()))
        return formatDate(value + dateOffset, sections.first());
    // The section for negatives brings its own sign in its text, so no minus is added: -5 in
    // "0;(0)" gives "(5)".
    if (value < 0 && sections.size() > 1)
        return formatSection(value, sections[1], false);
    // Zero has a section of its own only when there are three; with fewer it takes the first one.
    if (value == 0 && sections.size() > 2)
        return formatSection(value, sections[2], false);
    return formatSection(value, sections.first(), true);
}

} // namespace arvena::office
