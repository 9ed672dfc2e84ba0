/*
 * Converts between what an editor holds, what a column stores and the text that the change log
 * compares. storedValue picks a conversion by column type and has three outcomes: no result when
 * the value is refused, a null QVariant for NULL, or the converted value. The helpers work mostly
 * on the value's text, so a typed string and a ready-made variant follow the same path. valueText
 * goes the other way, with fixed formats that do not depend on the locale.
 */
#include "framework/core/valuecheck.h"

#include "shell/core/helpers/texthelpers.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <limits>

namespace arvena::fw {

namespace {
// Parsing as 64 bits lets the range test see the true number before it is narrowed to int, so low
// and high must themselves fit an int. In a small integer column "40000" parses but exceeds 32767
// and is refused; "3.5" does not parse and is refused, not rounded.
std::optional<QVariant> integerIn(const QVariant &v, qlonglong low, qlonglong high)
{
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return QVariant(int(n));
}

// A variant already of type T passes unchanged if valid. Anything else is read as text against
// each format in turn, and a format must match the whole text.
template <typename T>
std::optional<QVariant> parsed(const QVariant &v, const QStringList &formats)
{
    if (v.canConvert<T>() && v.typeId() == QMetaType::fromType<T>().id())
        return v.value<T>().isValid() ? std::optional<QVariant>(v) : std::nullopt;
    const QString text = v.toString().trimmed();
    for (const QString &format : formats) {
        T value;
        if constexpr (std::is_same_v<T, QDate>)
            value = QDate::fromString(text, format);
        else if constexpr (std::is_same_v<T, QTime>)
            value = QTime::fromString(text, format);
        else
            value = QDateTime::fromString(text, format);
        if (value.isValid())
            return QVariant::fromValue(value);
    }
    return std::nullopt;
}
// "12.5" in a column of scale 2 is "12.50", as the server gives it back.
QString withScale(QString text, int scale)
{
    if (scale <= 0)
        return text;
    // "12" at scale 2 first gains a point at index 2, then two zeros: "12.00". Digits beyond the
    // scale are kept, so "12.345" stays whole.
    int dot = int(text.indexOf(QLatin1Char('.')));
    if (dot < 0) {
        text += QLatin1Char('.');
        dot = int(text.size()) - 1;
    }
    const int digits = int(text.size()) - dot - 1;
    if (digits < scale)
        text += QString(scale - digits, QLatin1Char('0'));
    return text;
}
} // namespace

QString valueText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return value.toString();
    }
}

QString decimalText(const QString &typed)
{
    // Digits are needed on both sides of the separator, so ".5", "5.", "+5" and exponent forms
    // give an empty result.
    static const QRegularExpression number(QStringLiteral("\\A-?[0-9]+([.,][0-9]+)?\\z"));
    const QString text = typed.trimmed();
    if (!number.match(text).hasMatch())
        return {};
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.'));
}

std::optional<QVariant> storedValue(const ColumnInfo &column, const QVariant &editorValue)
{
    if (editorValue.isNull())
        return QVariant();
    // Only a truly empty string becomes NULL. Spaces alone go on to the conversion, where a number
    // or date column refuses them.
    if (editorValue.typeId() == QMetaType::QString && editorValue.toString().isEmpty())
        return QVariant();
    switch (column.type) {
    case ColumnType::SmallInt:
        return integerIn(editorValue, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    case ColumnType::Integer:
    case ColumnType::BigInt:
        return integerIn(editorValue, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case ColumnType::Decimal:
    case ColumnType::Float: {
        const QString text = decimalText(editorValue.toString());
        return text.isEmpty() ? std::nullopt : std::optional<QVariant>(withScale(text, column.scale));
    }
    case ColumnType::Date:
        return parsed<QDate>(editorValue, {QStringLiteral("yyyy-MM-dd")});
    case ColumnType::DateTime:
        // A date editor of a timestamp column gives the day: its midnight.
        return parsed<QDateTime>(editorValue,
                                 {QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd hh:mm"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd")});
    case ColumnType::Time:
        return parsed<QTime>(editorValue, {QStringLiteral("hh:mm:ss"), QStringLiteral("hh:mm")});
    case ColumnType::Text:
        return QVariant(QuotText(editorValue.toString()));
    default:
        return editorValue;
    }
}

} // namespace arvena::fw
