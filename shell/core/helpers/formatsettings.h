#pragma once
#include <QChar>
#include <QSqlField>
#include <QString>
#include <QVariant>

namespace arvena {

// The program's regional format settings, with ',' as the decimal separator.
// Read by the helpers that turn values into text and dates typed by users
// into dates. They follow the interface language, not the machine's locale,
// so that a Polish interface shows Polish dates wherever it runs.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QString shortDateFormat; // Qt date format
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
};

// The formats of an interface language: Polish (and any language without
// formats of its own) dd.MM.yyyy HH:mm:ss, English dd/MM/yyyy HH:mm:ss.
FormatSettings LanguageFormatSettings(const QString &languageCode);
// The one place a program sets its formats, at start-up: the format settings
// and Qt's default locale (what views, editors and printouts show) become the
// interface language's. Until then the Polish formats hold.
void SetInterfaceLanguageFormats(const QString &languageCode);

const FormatSettings &CurrentFormatSettings();
void SetFormatSettings(const FormatSettings &settings);
// Back to the interface language's settings.
void ResetFormatSettings();

// A field's value as text in the regional settings (NULL as "").
QString FieldText(const QSqlField &field);
// A number, date or other value as text in the regional settings.
QString VariantText(const QVariant &value);

} // namespace arvena
