/*
 * Turns values into text by one set of regional settings that the helpers here share. The settings
 * come in two layers: those of the interface language, and an optional override that wins while it
 * is set. Every formatter asks CurrentFormatSettings at the time of the call, so a change affects
 * the next text produced but none already made.
 */
#include "shell/core/helpers/formatsettings.h"

#include <QDateTime>
#include <QLocale>

#include <optional>

namespace arvena {

namespace {

// The object identifier of PostgreSQL's numeric type, compared with the type id the driver reports
// for a field.
constexpr int PgNumericOid = 1700;

// Created on first use with the Polish formats, so formatting works before any language has been
// chosen.
FormatSettings &languageSettings()
{
    static FormatSettings s = LanguageFormatSettings(QStringLiteral("pl"));
    return s;
}

std::optional<FormatSettings> &overrideSettings()
{
    static std::optional<FormatSettings> s;
    return s;
}

QString withSeparator(QString number)
{
    // The input always has a point, whatever the default locale, so 1234.5 becomes 1234,5 under
    // the usual settings.
    number.replace(QLatin1Char('.'), CurrentFormatSettings().decimalSeparator);
    return number;
}

QString dateTimeText(const QDateTime &dt)
{
    const FormatSettings &s = CurrentFormatSettings();
    // A time of exactly midnight is taken as no time at all and only the date is shown.
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(s.shortDateFormat);
    return dt.toString(s.shortDateFormat + QLatin1Char(' ') + s.longTimeFormat);
}

} // namespace

FormatSettings LanguageFormatSettings(const QString &languageCode)
{
    FormatSettings s;
    s.shortDateFormat = languageCode == QLatin1String("en") ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd.MM.yyyy");
    return s;
}

void SetInterfaceLanguageFormats(const QString &languageCode)
{
    languageSettings() = LanguageFormatSettings(languageCode);
    // Changes Qt's default for the whole program. QLocale objects and widgets created earlier may
    // keep the old one, so this belongs before the windows are built.
    QLocale::setDefault(languageCode == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                                            : QLocale(QLocale::Polish, QLocale::Poland));
}

const FormatSettings &CurrentFormatSettings()
{
    // The reference points into shared state, so a caller that needs the values to outlast a later
    // change must copy them.
    return overrideSettings() ? *overrideSettings() : languageSettings();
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
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives 0,3. Very large or small
        // values come out with an exponent.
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

QString FieldText(const QSqlField &field)
{
    // numeric arrives as exact text (high precision): only the separator changes.
    if (field.typeID() == PgNumericOid && !field.isNull())
        return withSeparator(field.value().toString());
    return VariantText(field.value());
}

} // namespace arvena
