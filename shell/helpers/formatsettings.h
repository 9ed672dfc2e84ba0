#pragma once
#include <QChar>
#include <QSqlField>
#include <QString>
#include <QVariant>

namespace arvena {

// The program's regional format settings: the system locale's, with ','
// as the decimal separator. Read by the helpers that turn values into text and
// dates typed by users into dates.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QString shortDateFormat; // Qt date format
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
};

const FormatSettings &CurrentFormatSettings();
void SetFormatSettings(const FormatSettings &settings);
// Back to the system locale's settings.
void ResetFormatSettings();

// A field's value as text in the regional settings (NULL as "").
QString FieldText(const QSqlField &field);
// A number, date or other value as text in the regional settings.
QString VariantText(const QVariant &value);

} // namespace arvena
