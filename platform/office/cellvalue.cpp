/*
 * Compares cell values and converts them to and from display text, QVariant and date serials. The
 * type field decides which other field counts, so each conversion switches on it first. Dates have
 * no type of their own: they pass through the serial functions at the end, and only the caller's
 * asDate turns a number back into a date.
 */
#include "platform/office/cellvalue.h"

#include <cmath>

namespace arvena::office {

namespace {
// Counting from this day gives 61 for 1900-03-01, the same as spreadsheets that count a 29
// February 1900; earlier dates in 1900 differ from theirs by one.
const QDate Epoch(1899, 12, 30);
// Indexed by CellError in both directions, so the order must match the enum.
const char *const ErrorTexts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
} // namespace

bool CellValue::operator==(const CellValue &o) const
{
    if (type != o.type)
        return false;
    switch (type) {
    case Type::Empty:
        return true;
    case Type::Number:
    case Type::Boolean:
        return number == o.number;
    case Type::Text:
        return text == o.text;
    case Type::Error:
        return error == o.error;
    }
    return false;
}

QString errorText(CellError e)
{
    return QString::fromLatin1(ErrorTexts[int(e)]);
}

bool parseError(QStringView text, CellError &e)
{
    for (int i = 0; i < int(std::size(ErrorTexts)); ++i) {
        if (text.compare(QLatin1String(ErrorTexts[i]), Qt::CaseInsensitive) == 0) {
            e = CellError(i);
            return true;
        }
    }
    return false;
}

QString generalNumber(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(v);
    // Both forms carry 15 significant digits, here one before the point and 14 after it. 1e15
    // gives 1.00000000000000E+15, which the trimming below shortens to 1E+15.
    if (magnitude >= 1e15 || magnitude < 1e-9) {
        QString s = QString::number(v, 'E', 14);
        // 1.23000000000000E+20 -> 1.23E+20
        const qsizetype e = s.indexOf(u'E');
        QString mantissa = s.left(e);
        while (mantissa.endsWith(u'0'))
            mantissa.chop(1);
        if (mantissa.endsWith(u'.'))
            mantissa.chop(1);
        QString exponent = s.mid(e + 1);
        const QChar sign = exponent.at(0);
        exponent = exponent.mid(1);
        while (exponent.size() > 2 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        return mantissa + u'E' + sign + exponent;
    }
    return QString::number(v, 'g', 15);
}

QString CellValue::toText() const
{
    switch (type) {
    case Type::Empty:
        return {};
    case Type::Number:
        return generalNumber(number);
    case Type::Text:
        return text;
    case Type::Boolean:
        return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Type::Error:
        return errorText(error);
    }
    return {};
}

QVariant CellValue::toVariant(bool asDate, int dateOffset) const
{
    switch (type) {
    case Type::Number:
        if (asDate)
            return serialToDateTime(number + dateOffset);
        return number;
    case Type::Text:
        return text;
    case Type::Boolean:
        return number != 0;
    case Type::Empty:
    case Type::Error:
        break;
    }
    return {};
}

CellValue CellValue::fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return number_(v.toDouble());
    case QMetaType::QDate:
        return number_(dateToSerial(v.toDate()));
    case QMetaType::QDateTime:
        return number_(dateToSerial(v.toDateTime()));
    default:
        break;
    }
    const QString s = v.toString();
    // An empty string counts as an empty cell, not as a text of no characters.
    return s.isEmpty() ? CellValue{} : text_(s);
}

double dateToSerial(QDate d)
{
    return double(Epoch.daysTo(d));
}

double dateToSerial(const QDateTime &dt)
{
    const QTime t = dt.time();
    // The time is the fraction of a day: noon on 2024-01-01 gives 45292.5.
    return dateToSerial(dt.date()) + double(t.msecsSinceStartOfDay()) / 86'400'000.0;
}

QDate serialToDate(double serial)
{
    // Floor, not truncation, so that a time before the epoch keeps its own day: -0.5 belongs to
    // day -1.
    return Epoch.addDays(qint64(std::floor(serial)));
}

QDateTime serialToDateTime(double serial)
{
    const double day = std::floor(serial);
    const qint64 msecs = qint64(std::llround((serial - day) * 86'400'000.0));
    // A fraction just below 1 can round to a full 86400000 ms; adding it to midnight then moves on
    // to the next day, where building a QTime from it would fail.
    return QDateTime(Epoch.addDays(qint64(day)), QTime(0, 0)).addMSecs(msecs);
}

} // namespace arvena::office
