/*
 * Turns database values into display text using one set of regional settings. FieldText handles
 * exact numerics and passes other values to VariantText; both read CurrentFormatSettings, which
 * prefers settings given to SetFormatSettings over the system's.
 */
#include "shell/helpers/formatsettings.h"

#include <QDateTime>
#include <QLocale>

#include <optional>

namespace arvena {

namespace {

constexpr int PgNumericOid = 1700;

FormatSettings systemSettings()
{
    FormatSettings s;
    s.shortDateFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    return s;
}

// Empty until SetFormatSettings is called; an empty value means the system settings apply.
std::optional<FormatSettings> &overrideSettings()
{
    static std::optional<FormatSettings> s;
    return s;
}

QString withSeparator(QString number)
{
    number.replace(QLatin1Char('.'), CurrentFormatSettings().decimalSeparator);
    return number;
}

// A time of exactly midnight counts as no time, so only the date is shown.
QString dateTimeText(const QDateTime &dt)
{
    const FormatSettings &s = CurrentFormatSettings();
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(s.shortDateFormat);
    return dt.toString(s.shortDateFormat + QLatin1Char(' ') + s.longTimeFormat);
}

} // namespace

const FormatSettings &CurrentFormatSettings()
{
    // The system locale is read once, at the first call; later changes to it are not seen.
    static const FormatSettings system = systemSettings();
    return overrideSettings() ? *overrideSettings() : system;
}

void SetFormatSettings(const FormatSettings &settings)
{
    overrideSettings() = settings;
}

void ResetFormatSettings()
{
    overrideSettings().reset();
}

QString VariantText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0,3" with a comma
        // separator.
        return withSeparator(QString::number(v.toDouble(), 'g', 15));
    case QMetaType::QDateTime:
        return dateTimeText(v.toDateTime());
    case QMetaType::QDate:
        return v.toDate().toString(CurrentFormatSettings().shortDateFormat);
    case QMetaType::QTime:
        return v.toTime().toString(CurrentFormatSettings().longTimeFormat);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

// Passing a numeric through double would cut it to 15 digits, whereas 12345678901234567.89 keeps
// all of them here. A NULL numeric falls through to VariantText and gives empty text.
QString FieldText(const QSqlField &field)
{
    // numeric arrives as exact text (high precision): only the separator changes.
    if (field.typeID() == PgNumericOid && !field.isNull())
        return withSeparator(field.value().toString());
    return VariantText(field.value());
}

} // namespace arvena
