#pragma once
#include "platform/script/value.h"

#include <QString>

// Number and date texts of the script language, in the Polish regional
// format: decimal comma, a non-breaking space between thousands, short
// dates "yyyy-mm-dd" and times "hh:nn:ss". TDateTime counts days from
// 1899-12-30; its fraction is the time of day.
namespace arvena::script::fmt {

struct Settings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QChar(0x00A0);
    QChar dateSeparator = QLatin1Char('-');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
};
const Settings &settings();

QString floatToStr(double x);
QString formatFloat(const QString &format, double x);
// Where the callers of format() keep rules of their own: scripts name the
// directive in their errors and take integers for float directives; the
// program's own texts name the whole format and do not.
struct FormatRules {
    bool wholeFormatInErrors = false;
    bool integerAsFloat = true;
};
// Delphi-style Format, the one implementation of the program's format texts:
// "%[index:][-][width][.precision]type", types d u x f e g n m s and "%%".
// Throws ScriptError for a directive that does not fit its argument or has
// none.
QString format(const QString &format, const Value *args, int count, const FormatRules &rules = {});

bool encodeDate(int year, int month, int day, double &out);
bool encodeTime(int hour, int minute, int second, int msec, double &out);
void decodeDate(double dt, int &year, int &month, int &day);
void decodeTime(double dt, int &hour, int &minute, int &second, int &msec);
int dayOfWeek(double dt); // 1 = Sunday ... 7 = Saturday
double incMonth(double dt, int months);
double now();

QString formatDateTime(const QString &format, double dt);
QString dateToStr(double dt);
QString dateTimeToStr(double dt);
bool strToDate(const QString &text, double &out);
bool strToDateTime(const QString &text, double &out);

bool strToInt(const QString &text, qint64 &out);
bool strToFloat(const QString &text, double &out);

} // namespace arvena::script::fmt
