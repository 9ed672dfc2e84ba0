/*
 * Turns the script's numbers and date-times into text and parses text back into them, with Polish
 * names for months and weekdays. Floating-point values are first reduced to a Decimal, a string of
 * digits with a point position, so that rounding, grouping and padding work on characters instead
 * of on binary fractions. A date-time is a double whose whole part counts days from 1899-12-30 and
 * whose fraction, taken without its sign, is the time of day; the encode and decode functions
 * convert it and formatDateTime lays the pieces out by a pattern. Separators and default formats
 * come from the single settings() object for both directions. The parsers report bad text by
 * returning false, while format and incMonth throw ScriptError.
 */
#include "platform/script/formatting.h"

#include "platform/script/convert.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace arvena::script::fmt {

namespace {

constexpr qint64 kJulianDayOfZero = 2415019; // 1899-12-30
constexpr double kMsPerDay = 86400000.0;

// Indexed by month - 1. The strings hold UTF-8, so they have to be read with QString::fromUtf8.
const char *const kShortMonths[] = {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"};
const char *const kLongMonths[] = {"styczeń", "luty",     "marzec",   "kwiecień",    "maj",      "czerwiec",
                                   "lipiec",  "sierpień", "wrzesień", "październik", "listopad", "grudzień"};
// Indexed from Sunday = 0, which is dayOfWeek() - 1; a different order here would shift every
// printed weekday.
const char *const kShortDays[] = {"niedz.", "pon.", "wt.", "śr.", "czw.", "pt.", "sob."};
const char *const kLongDays[] = {"niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota"};

// A finite number as decimal digits: value = 0.d1d2d3... * 10^point, with 15
// significant digits, the precision the language shows.
struct Decimal {
    bool negative = false;
    QByteArray digits; // no leading zeros; empty for zero
    // Position of the decimal point relative to the first digit; it may be negative or beyond the
    // digits. 123.4 is digits "1234" with point 3, and 0.05 is digits "5" with point -1.
    int point = 0;

    // Lets snprintf do the rounding to `precision` significant digits, then picks its text apart.
    // 123.4 prints as 1.23400000000000e+02: the mantissa gives the digits and the exponent 2
    // becomes point 3, since here the point stands before the first digit. Needs a finite x,
    // because "inf" and "nan" have no exponent to find; the callers filter those out first.
    explicit Decimal(double x, int precision = 15)
    {
        // Negative zero is taken as plain zero, so no "-0" can come out.
        negative = std::signbit(x) && x != 0;
        if (x == 0)
            return;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(x));
        const char *e = std::strchr(buf, 'e');
        for (const char *p = buf; p < e; ++p)
            if (*p != '.')
                digits.append(*p);
        point = std::atoi(e + 1) + 1;
        trim();
    }
    // Drops trailing zeros without touching the point, as they carry no value in 0.d1d2d3 form.
    // When nothing is left the number is zero and the point returns to 0, which keeps a single
    // representation of zero.
    void trim()
    {
        while (!digits.isEmpty() && digits.endsWith('0'))
            digits.chop(1);
        if (digits.isEmpty())
            point = 0;
    }
    bool isZero() const { return digits.isEmpty(); }
    // Keeps `keep` leading digits, rounding half away from zero.
    void roundDigits(int keep)
    {
        if (keep >= digits.size())
            return;
        // The first digit lies at least one place beyond the last kept one, so the value is below
        // half a unit and becomes zero: 0.004 to one decimal has point -2 and keep -1.
        if (keep < 0) {
            digits.clear();
            point = 0;
            return;
        }
        const bool up = digits.at(keep) >= '5';
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits.at(i) == '9')
                digits[i--] = '0';
            // The carry ran through all kept digits, or none were kept. 9.996 to two decimals:
            // "999" turns into "000", then "1000" with point 2, which is 10. With keep 0, 0.06 to
            // one decimal becomes "1" with point 0, which is 0.1.
            if (i < 0) {
                digits.prepend('1');
                ++point;
            } else {
                digits[i] = char(digits.at(i) + 1);
            }
        }
        trim();
    }
    // Digits before the point plus the wanted decimals give the number of digits to keep; the sum
    // may be negative for small values, which roundDigits accepts.
    void roundDecimals(int decimals) { roundDigits(point + decimals); }
    // Positions outside the stored digits read as zero. This supplies both the trimmed trailing
    // zeros and the zeros after the point of a small number, so callers need no range checks.
    char digitAt(int i) const { return i >= 0 && i < digits.size() ? digits.at(i) : '0'; }
    // Empty, not "0", for values below 1; the callers decide whether a leading zero is shown.
    QString integerPart() const
    {
        QString s;
        for (int i = 0; i < point; ++i)
            s.append(QLatin1Char(digitAt(i)));
        return s;
    }
    // For 0.05 (digits "5", point -1) and count 2 it reads positions -1 and 0, giving "05".
    QString fraction(int count) const
    {
        QString s;
        for (int i = 0; i < count; ++i)
            s.append(QLatin1Char(digitAt(point + i)));
        return s;
    }
};

// Puts a separator wherever a multiple of three digits remains: in 1234567 before the digits at
// index 1 and 4. Expects digits without a sign, since a sign would be counted as a digit.
QString groupThousands(const QString &integer)
{
    QString out;
    const int n = integer.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(settings().thousandSeparator);
        out.append(integer.at(i));
    }
    return out;
}

QString nonFinite(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NAN");
    return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

QString fixed(double x, int decimals, bool thousands)
{
    if (!std::isfinite(x))
        return nonFinite(x);
    Decimal d(x);
    d.roundDecimals(decimals);
    QString integer = d.integerPart();
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    QString s = thousands ? groupThousands(integer) : integer;
    if (decimals > 0)
        s += settings().decimalSeparator + d.fraction(decimals);
    // The sign is decided after rounding, so -0.001 with two decimals shows as zero without a
    // minus.
    return (d.negative && !d.isZero() ? QStringLiteral("-") : QString()) + s;
}

// Exponent 5 with minDigits 3 and alwaysSign gives "+005"; a longer exponent is not cut.
QString exponentText(int exp, int minDigits, bool alwaysSign)
{
    QString digits = QString::number(std::abs(exp)).rightJustified(minDigits, QLatin1Char('0'));
    if (exp < 0)
        return QLatin1Char('-') + digits;
    return alwaysSign ? QLatin1Char('+') + digits : digits;
}

// Scientific text with `significant` digits in the mantissa.
QString scientific(double x, int significant, int minExpDigits, bool alwaysSign, bool trimZeros)
{
    if (!std::isfinite(x))
        return nonFinite(x);
    Decimal d(x);
    d.roundDigits(significant);
    QString mantissa(QLatin1Char(d.digitAt(0)));
    QString rest;
    for (int i = 1; i < significant; ++i)
        rest.append(QLatin1Char(d.digitAt(i)));
    if (trimZeros)
        while (rest.endsWith(QLatin1Char('0')))
            rest.chop(1);
    if (!rest.isEmpty())
        mantissa += settings().decimalSeparator + rest;
    // The mantissa shows one digit before the separator while Decimal shows none, hence the minus
    // one: 1234 is 0.1234 * 10^4 and prints with E3.
    const int exp = d.isZero() ? 0 : d.point - 1;
    return (d.negative && !d.isZero() ? QStringLiteral("-") : QString()) + mantissa + QLatin1Char('E')
           + exponentText(exp, minExpDigits, alwaysSign);
}

// Shortest form with up to `precision` significant digits; a precision outside 1 to 15 falls back
// to 15. Very large or small values go to scientific().
QString general(double x, int precision)
{
    if (!std::isfinite(x))
        return nonFinite(x);
    if (precision < 1 || precision > 15)
        precision = 15;
    Decimal d(x, precision);
    // Zero must leave here, as the test for tiny values below would otherwise send it to the
    // scientific form.
    if (d.isZero())
        return QStringLiteral("0");
    // More integer digits than the precision would show made-up zeros, so 1234567 with precision 3
    // becomes 1.23E6 (with the decimal separator from the settings).
    if (d.point > precision || std::fabs(x) < 0.00001)
        return scientific(x, precision, 0, false, true);
    QString s = d.point > 0 ? d.integerPart() : QStringLiteral("0");
    // Counts the digits to the right of the point, including leading zeros: 0.05 has 1 - (-1) = 2.
    // For 1500, digits "15" and point 4, it is negative and no fraction is written.
    const int fracDigits = int(d.digits.size()) - d.point;
    if (fracDigits > 0)
        s += settings().decimalSeparator + d.fraction(fracDigits);
    return (d.negative ? QStringLiteral("-") : QString()) + s;
}

// One section of a FormatFloat format, split into its parts.
struct FloatPattern {
    QString prefix, suffix;
    // Least number of integer digits, counted from the first '0' onwards: "#,##0" gives 1 and
    // "0##" gives 3.
    int integerZeros = 0;
    // Decimals shown even when zero, up to the last '0' after the point; decimalPlaces is the most
    // that can be shown. "0.0##" has 1 and 3, so 1.5 keeps one decimal and 1.2345 is rounded to
    // three.
    int decimalZeros = 0;
    int decimalPlaces = 0;
    bool thousands = false;
    bool hasPoint = false;
    bool scientific = false;
    bool expAlwaysSign = false;
    int expDigits = 0;
    // Set once a digit placeholder has been seen; from then on literal text goes to the suffix
    // instead of the prefix.
    bool any = false;
};

// Reads a section left to right as prefix, number, suffix. The first literal after a digit
// placeholder closes the number, and later '0', '#', '.' and ',' are then copied as plain text. A
// comma anywhere inside the number switches grouping on, whatever its position.
FloatPattern parsePattern(const QString &section)
{
    FloatPattern p;
    bool afterNumber = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = section.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the section as literal text, and setting i to
            // the size then ends the loop.
            const QString lit = section.mid(i + 1, end < 0 ? -1 : end - i - 1);
            (p.any ? p.suffix : p.prefix) += lit;
            afterNumber = p.any;
            i = end < 0 ? section.size() : end;
            continue;
        }
        const bool digit = c == QLatin1Char('0') || c == QLatin1Char('#');
        if (!afterNumber && (digit || c == QLatin1Char('.') || c == QLatin1Char(','))) {
            p.any = p.any || digit;
            if (c == QLatin1Char('.'))
                p.hasPoint = true;
            else if (c == QLatin1Char(','))
                p.thousands = true;
            else if (p.hasPoint) {
                ++p.decimalPlaces;
                if (c == QLatin1Char('0'))
                    p.decimalZeros = p.decimalPlaces;
            } else if (c == QLatin1Char('0') || p.integerZeros > 0) {
                ++p.integerZeros;
            }
            continue;
        }
        // 'E' begins an exponent only after a digit placeholder and directly before a sign;
        // otherwise it is ordinary text. "0.00E+00" yields two decimals, a forced sign and two
        // exponent digits, so 1234.5 ends in E+03.
        if (p.any && !afterNumber && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size()
            && (section.at(i + 1) == QLatin1Char('+') || section.at(i + 1) == QLatin1Char('-'))) {
            p.scientific = true;
            p.expAlwaysSign = section.at(i + 1) == QLatin1Char('+');
            i += 2;
            while (i < section.size() && section.at(i) == QLatin1Char('0')) {
                ++p.expDigits;
                ++i;
            }
            // The loop stopped one past the last zero, and the for loop steps forward again;
            // without this the next character would be lost.
            --i;
            afterNumber = true;
            continue;
        }
        if (p.any)
            afterNumber = true;
        (p.any ? p.suffix : p.prefix) += c;
    }
    return p;
}

// Writes the magnitude of x; the minus comes solely from `sign`, because a separate negative
// section has to supply its own mark. The minus goes after the prefix, next to the number.
QString applyPattern(const FloatPattern &p, double x, bool sign)
{
    // A section without digit placeholders is pure text, and the value does not appear.
    if (!p.any)
        return p.prefix + p.suffix;
    QString number;
    if (p.scientific) {
        number = scientific(std::fabs(x), 1 + p.decimalPlaces, p.expDigits, p.expAlwaysSign, false);
    } else {
        Decimal d(std::fabs(x));
        d.roundDecimals(p.decimalPlaces);
        QString integer = d.integerPart();
        if (integer.size() < p.integerZeros)
            integer = integer.rightJustified(p.integerZeros, QLatin1Char('0'));
        number = p.thousands ? groupThousands(integer) : integer;
        QString frac = d.fraction(p.decimalPlaces);
        // Optional places are cut from the right, but the places up to the last '0' of the format
        // stay.
        while (frac.size() > p.decimalZeros && frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        if (!frac.isEmpty())
            number += settings().decimalSeparator + frac;
        // "#" applied to 0 leaves neither integer nor fraction; a lone zero is shown instead of
        // nothing. For 0.5 and "#.##" the fraction exists, so no zero is put before the separator.
        if (number.isEmpty())
            number = QStringLiteral("0");
    }
    return p.prefix + (sign ? QStringLiteral("-") : QString()) + number + p.suffix;
}

int daysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Length of the run of `c` starting at i, ignoring case in the text. `c` must already be lower
// case, or nothing matches and the caller's loop would not advance.
int runLength(const QString &f, int i, QChar c)
{
    int n = 0;
    while (i + n < f.size() && f.at(i + n).toLower() == c)
        ++n;
    return n;
}

struct DateParts {
    int year, month, day, hour, minute, second, msec, weekday;
    explicit DateParts(double dt)
    {
        decodeDate(dt, year, month, day);
        decodeTime(dt, hour, minute, second, msec);
        // dayOfWeek gives 1 to 7 with Sunday first, and 1 for a date it cannot decode, so this
        // stays a valid index into the weekday names.
        weekday = dayOfWeek(dt) - 1;
    }
};

// One to four letters select number, padded number, short name and long name. Five or more format
// a whole date by calling formatDateTime again, so the short date format itself must not contain
// such a run, or the recursion would not end.
QString formatDays(const DateParts &d, int n, double dt)
{
    switch (n) {
    case 1:
        return QString::number(d.day);
    case 2:
        return twoDigits(d.day);
    case 3:
        return QString::fromUtf8(kShortDays[d.weekday]);
    case 4:
        return QString::fromUtf8(kLongDays[d.weekday]);
    case 5:
        return formatDateTime(settings().shortDateFormat, dt);
    default:
        return formatDateTime(QStringLiteral("d mmmm yyyy"), dt);
    }
}

QString formatMonths(const DateParts &d, int n, bool minutes)
{
    if (minutes)
        return n >= 2 ? twoDigits(d.minute) : QString::number(d.minute);
    // decodeDate gives month 0 for a value it cannot represent; without this test the name tables
    // would be read at index -1.
    if (n >= 3 && (d.month < 1 || d.month > 12))
        return {};
    switch (n) {
    case 1:
        return QString::number(d.month);
    case 2:
        return twoDigits(d.month);
    case 3:
        return QString::fromUtf8(kShortMonths[d.month - 1]);
    default:
        return QString::fromUtf8(kLongMonths[d.month - 1]);
    }
}

// True for a non-empty string of ASCII digits. QChar::isDigit also accepts digits of other
// scripts, hence the second test; signs and spaces fail too, which toInt would let through.
bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return true;
}

// Accepts hours and minutes, optionally seconds, with a fraction of up to three digits after a dot
// or comma on the seconds. `out` is written only on success, by encodeTime, which also checks the
// ranges.
bool parseTime(const QString &text, double &out)
{
    const QStringList parts = text.split(settings().timeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        if (i == 2) {
            int dot = part.indexOf(QLatin1Char('.'));
            if (dot < 0)
                dot = part.indexOf(QLatin1Char(','));
            if (dot >= 0) {
                const QString ms = part.mid(dot + 1);
                if (!allDigits(ms) || ms.size() > 3)
                    return false;
                // The digits are a decimal fraction, so they are padded on the right: ".5" means
                // 500 ms, not 5.
                values[3] = ms.leftJustified(3, QLatin1Char('0')).toInt();
                part = part.left(dot);
            }
        }
        if (!allDigits(part) || part.size() > 2)
            return false;
        values[i] = part.toInt();
    }
    return encodeTime(values[0], values[1], values[2], values[3], out);
}

} // namespace

// The one shared instance, built on first use and constant afterwards, so formatting and parsing
// agree on the separators.
const Settings &settings()
{
    static const Settings polish;
    return polish;
}

QString floatToStr(double x)
{
    return general(x, 15);
}

// The sections, split by ';', serve positive, negative and zero values in that order. A missing or
// empty second or third section falls back to the first.
QString formatFloat(const QString &format, double x)
{
    if (format.isEmpty())
        return floatToStr(x);
    if (!std::isfinite(x))
        return nonFinite(x);
    QStringList sections;
    {
        // Splits at semicolons outside quotes. The quotes stay in the section text because
        // parsePattern needs them to recognise the literals.
        QString current;
        QChar quote;
        for (QChar c : format) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char(';')) {
                sections << current;
                current.clear();
                continue;
            }
            current += c;
        }
        sections << current;
    }
    // No minus is added here: "0.00;(0.00)" shows -1.5 in parentheses alone.
    if (x < 0 && sections.size() > 1 && !sections.at(1).isEmpty())
        return applyPattern(parsePattern(sections.at(1)), x, false);
    const FloatPattern main = parsePattern(sections.at(0));
    if (x == 0 && sections.size() > 2 && !sections.at(2).isEmpty())
        return applyPattern(parsePattern(sections.at(2)), x, false);
    // Rounds once beforehand to see whether anything but zero will be shown, so -0.001 in "0.00"
    // gets no minus. A scientific pattern is left out, as its decimal places count mantissa digits
    // and a nonzero value stays nonzero.
    Decimal rounded(std::fabs(x));
    if (!main.scientific)
        rounded.roundDecimals(main.decimalPlaces);
    return applyPattern(main, x, x < 0 && !rounded.isZero());
}

// Expands specifiers of the form %[index:][-][width][.precision]type. `next` is the argument to
// use and `i` the reading position; the lambda `number` moves both. Arguments that are left over
// are ignored, a missing or unsuitable one throws.
QString format(const QString &fmt, const Value *args, int count, const FormatRules &rules)
{
    const auto invalid = [](const QString &subject) {
        return ScriptError(QStringLiteral("Format '%1' jest nieprawidłowy lub niezgodny z argumentem").arg(subject));
    };
    QString out;
    int next = 0;
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        const int start = i++;
        if (i < fmt.size() && fmt.at(i) == QLatin1Char('%')) {
            out += c;
            continue;
        }
        // Reads a literal number or, for '*', takes it from the next argument, and tells whether
        // there was one. With no digits the value still becomes 0, so "%.f" means precision 0,
        // while "%f" leaves precision at -1, meaning not given.
        auto number = [&](int &value) {
            if (i < fmt.size() && fmt.at(i) == QLatin1Char('*')) {
                ++i;
                if (next >= count || !args[next].isInteger())
                    throw invalid(fmt);
                value = int(args[next++].integer());
                return true;
            }
            bool any = false;
            value = 0;
            while (i < fmt.size() && fmt.at(i).isDigit() && fmt.at(i).unicode() < 128) {
                value = value * 10 + fmt.at(i++).digitValue();
                // A width no text needs is a mistake, not a request for memory.
                if (value > 1000000)
                    throw invalid(fmt);
                any = true;
            }
            return any;
        };
        int width = 0, precision = -1, index = 0;
        // An index ends with ':'; anything else is read again as the width
        // (a "*" width takes its argument then, not now).
        const int save = i, saveNext = next;
        if (number(index) && i < fmt.size() && fmt.at(i) == QLatin1Char(':')) {
            // Later specifiers continue from the chosen argument: in "%1:d %d" the first takes
            // args[1] and the second args[2].
            next = index, ++i;
        } else {
            i = save;
            next = saveNext;
        }
        const bool left = i < fmt.size() && fmt.at(i) == QLatin1Char('-');
        if (left)
            ++i;
        number(width);
        if (i < fmt.size() && fmt.at(i) == QLatin1Char('.')) {
            ++i;
            number(precision);
        }
        if (i >= fmt.size())
            throw invalid(fmt);
        const QChar type = fmt.at(i).toLower();
        const QString subject = rules.wholeFormatInErrors ? fmt : fmt.mid(start, i - start + 1);
        if (next >= count)
            throw ScriptError(QStringLiteral("Brak argumentu dla formatu '%1'").arg(subject));
        const Value &arg = args[next++];
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u':
        case 'x': {
            if (!arg.isInteger())
                throw invalid(subject);
            const qint64 v = arg.integer();
            // An Integer is cut to 32 bits so that -1 in hexadecimal gives FFFFFFFF; wider types
            // keep 64 bits and give sixteen digits.
            const quint64 bits = arg.type() == ValueType::Integer ? quint64(quint32(v)) : quint64(v);
            // Adding 1 before negating avoids overflow for the smallest qint64, whose magnitude
            // does not fit a signed value. For -5: -(-4) + 1 = 5.
            QString digits = type == QLatin1Char('x') ? QString::number(bits, 16).toUpper()
                                                      : QString::number(v < 0 ? -(v + 1) + quint64(1) : quint64(v));
            // Precision is the least number of digits, and the sign is added afterwards: "%.5d"
            // turns -42 into "-00042".
            if (precision > digits.size())
                digits = digits.rightJustified(precision, QLatin1Char('0'));
            text = (v < 0 && type != QLatin1Char('x') ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            // Integers are taken by the floating-point types only when the caller's rules allow
            // it.
            if (!arg.isFloat() && !(rules.integerAsFloat && arg.isInteger()))
                throw invalid(subject);
            const double v = arg.number();
            if (type == QLatin1Char('f'))
                text = fixed(v, precision < 0 ? 2 : qMin(precision, 18), false);
            else if (type == QLatin1Char('n'))
                text = fixed(v, precision < 0 ? 2 : qMin(precision, 18), true);
            else if (type == QLatin1Char('m'))
                text = fixed(v, precision < 0 ? 2 : qMin(precision, 18), true) + QStringLiteral(" zł");
            else if (type == QLatin1Char('e'))
                text = scientific(v, precision < 0 ? 15 : qBound(1, precision, 15), 3, true, false);
            else
                text = general(v, precision < 0 ? 15 : precision);
            break;
        }
        case 's':
            if (arg.isObject())
                throw invalid(subject);
            text = toText(arg);
            // For text, precision is the greatest length, not a least one.
            if (precision >= 0)
                text.truncate(precision);
            break;
        default:
            throw invalid(subject);
        }
        // Width pads with spaces and never shortens; text that is longer than the width is kept
        // whole.
        out += left ? text.leftJustified(width) : text.rightJustified(width);
    }
    return out;
}

// Returns the day count, negative before 1899-12-30. The order of tests matters: the month is
// known to be valid before daysInMonth looks at it. `out` keeps its old value on failure.
bool encodeDate(int year, int month, int day, double &out)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    out = double(QDate(year, month, day).toJulianDay() - kJulianDayOfZero);
    return true;
}

// Gives a fraction of a day from 0 up to but not including 1: 6:00 is 21600000 / 86400000 = 0.25.
// `out` is untouched when a part is out of range.
bool encodeTime(int hour, int minute, int second, int msec, double &out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
    return true;
}

// Sets year, month and day to 0 for a non-finite value or one more than 3e6 days from zero; the
// bound also keeps the conversion to qint64 defined. -1.25 is day -1, 1899-12-29, at 6:00.
void decodeDate(double dt, int &year, int &month, int &day)
{
    if (!std::isfinite(dt) || std::fabs(dt) > 3e6) {
        year = month = day = 0;
        return;
    }
    // The whole part is the day (also for times before 1899-12-30), the time
    // rounded to the millisecond may carry into the next day.
    qint64 days = qint64(std::trunc(dt));
    // Must round exactly as decodeTime does. When the time rounds up to a full day, decodeTime
    // wraps to 0:00 and the day has to move here, away from zero, or the result would be nearly a
    // day off.
    if (std::llround(std::fabs(dt - std::trunc(dt)) * kMsPerDay) >= qint64(kMsPerDay))
        days += dt < 0 ? -1 : 1;
    QDate(QDate::fromJulianDay(days + kJulianDayOfZero)).getDate(&year, &month, &day);
}

void decodeTime(double dt, int &hour, int &minute, int &second, int &msec)
{
    if (!std::isfinite(dt)) {
        hour = minute = second = msec = 0;
        return;
    }
    // The modulo turns a time rounded up to 24:00 into 0:00, the counterpart of the day carry in
    // decodeDate.
    qint64 ms = std::llround(std::fabs(dt - std::trunc(dt)) * kMsPerDay) % qint64(kMsPerDay);
    msec = int(ms % 1000);
    ms /= 1000;
    second = int(ms % 60);
    ms /= 60;
    minute = int(ms % 60);
    hour = int(ms / 60);
}

int dayOfWeek(double dt)
{
    int y, m, d;
    decodeDate(dt, y, m, d);
    const QDate date(y, m, d);
    // Qt counts Monday 1 to Sunday 7; the remainder moves Sunday to the front, giving Sunday 1 and
    // Saturday 7. An undecodable date gives 1.
    return date.isValid() ? date.dayOfWeek() % 7 + 1 : 1;
}

double incMonth(double dt, int months)
{
    int y, m, d;
    decodeDate(dt, y, m, d);
    // Counts months from zero so that division and remainder split them again. January 2024 minus
    // one month is 2024 * 12 - 1, hence year 2023 and remainder 11, December.
    qint64 total = qint64(y) * 12 + (m - 1) + months;
    const int ny = int(total / 12), nm = int(total % 12) + 1;
    double out;
    // The day is limited to the length of the target month: 2024-01-31 plus one month is
    // 2024-02-29. A value decodeDate could not represent has day 0, which encodeDate refuses, so
    // it ends in the error as well.
    if (ny < 1 || ny > 9999 || !encodeDate(ny, nm, qMin(d, daysInMonth(ny, nm)), out))
        throw ScriptError(QStringLiteral("Nieprawidłowe składniki daty"));
    return out + std::fabs(dt - std::trunc(dt));
}

double now()
{
    // Date and time come from one reading of the clock; two readings could fall on either side of
    // midnight.
    const QDateTime t = QDateTime::currentDateTime();
    double date, time;
    encodeDate(t.date().year(), t.date().month(), t.date().day(), date);
    encodeTime(t.time().hour(), t.time().minute(), t.time().second(), t.time().msec(), time);
    return date + time;
}

// Works run by run: the number of equal letters, in either case, selects the form of the field.
// Quoted text is copied without its quotes, and an unclosed quote extends to the end. The tokens
// 'c', 't' and a long run of 'd' call back into this function, so the formats in settings() must
// not contain the token that expands to them.
QString formatDateTime(const QString &f, double dt)
{
    const DateParts d(dt);
    QString out;
    int lastHour = -1; // position in `out` after the last hour token, for "mm" as minutes
    for (int i = 0; i < f.size();) {
        const QChar c = f.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = f.indexOf(c, i + 1);
            out += f.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        const int n = runLength(f, i, lc);
        switch (lc.unicode()) {
        case 'y':
            out += n <= 2 ? twoDigits(d.year % 100) : QString::number(d.year).rightJustified(4, QLatin1Char('0'));
            break;
        case 'm':
            out += formatMonths(d, n, lastHour >= 0);
            break;
        case 'd':
            out += formatDays(d, n, dt);
            break;
        case 'h':
            out += n >= 2 ? twoDigits(d.hour) : QString::number(d.hour);
            break;
        case 'n':
            out += n >= 2 ? twoDigits(d.minute) : QString::number(d.minute);
            break;
        case 's':
            out += n >= 2 ? twoDigits(d.second) : QString::number(d.second);
            break;
        case 'z':
            out += n >= 3 ? QString::number(d.msec).rightJustified(3, QLatin1Char('0')) : QString::number(d.msec);
            break;
        case 'c':
            out += dateTimeToStr(dt);
            break;
        case 't':
            out += formatDateTime(n >= 2 ? settings().longTimeFormat : QStringLiteral("hh:nn"), dt);
            break;
        case '/':
            out += QString(n, settings().dateSeparator);
            break;
        case ':':
            out += QString(n, settings().timeSeparator);
            break;
        default:
            out += f.mid(i, n);
        }
        // Acts as a flag, of which only the sign is tested. An hour sets it, another letter clears
        // it, and punctuation or quoted text leaves it alone. So "hh:mm" prints minutes, while in
        // "hh:nn mm" the 'n' clears it and "mm" is the month.
        lastHour = lc == QLatin1Char('h') ? 1 : (lc.isLetter() ? -1 : lastHour);
        i += n;
    }
    return out;
}

QString dateToStr(double dt)
{
    return formatDateTime(settings().shortDateFormat, dt);
}

// Leaves the time out at exactly midnight, after rounding to the millisecond, so a pure date shows
// as a date.
QString dateTimeToStr(double dt)
{
    int h, n, s, ms;
    decodeTime(dt, h, n, s, ms);
    if (h == 0 && n == 0 && s == 0 && ms == 0)
        return dateToStr(dt);
    return dateToStr(dt) + QLatin1Char(' ') + formatDateTime(settings().longTimeFormat, dt);
}

// Takes year, month, day, or just month and day of the current year. At most four digits per part
// keeps toInt within range, and encodeDate rejects dates that do not exist.
bool strToDate(const QString &text, double &out)
{
    const QStringList parts = text.trimmed().split(settings().dateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    for (const QString &p : parts)
        if (!allDigits(p) || p.size() > 4)
            return false;
    int year, month, day;
    if (parts.size() == 2) {
        year = QDate::currentDate().year();
        month = parts.at(0).toInt();
        day = parts.at(1).toInt();
    } else {
        year = parts.at(0).toInt();
        month = parts.at(1).toInt();
        day = parts.at(2).toInt();
        // The number of digits written decides, not the value: "24" is 2024 and "75" is 1975, but
        // "0024" stays year 24.
        if (parts.at(0).size() <= 2)
            year += year < 50 ? 2000 : 1900;
    }
    return encodeDate(year, month, day, out);
}

bool strToDateTime(const QString &text, double &out)
{
    const QString t = text.trimmed();
    const int space = t.indexOf(QLatin1Char(' '));
    // A single word may be a date or a time alone; a time alone gives a value below 1, on day
    // zero.
    if (space < 0)
        return strToDate(t, out) || parseTime(t, out);
    double date, time;
    if (!strToDate(t.left(space), date) || !parseTime(t.mid(space + 1).trimmed(), time))
        return false;
    out = date + time;
    return true;
}

// Decimal, or hexadecimal after '$' or "0x". Empty text and text with inner spaces fail without
// touching `out`, but a failed conversion overwrites it, so callers must go by the result. Values
// beyond a signed 64-bit integer fail too.
bool strToInt(const QString &text, qint64 &out)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')))
        out = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        out = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && !t.contains(QLatin1Char(' ')))
        out = t.toLongLong(&ok, 10);
    return ok;
}

bool strToFloat(const QString &text, double &out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    t.replace(settings().decimalSeparator, QLatin1Char('.'));
    for (QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('+') && c != QLatin1Char('e') && c != QLatin1Char('E'))
            return false;
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && std::isfinite(out);
}

} // namespace arvena::script::fmt
