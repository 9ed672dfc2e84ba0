#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace arvena::office {

enum class CellError : quint8 { Null, Div0, Value, Ref, Name, Num, NA };

// The value of one cell: what the formulas compute with and what the files
// store. Dates are numbers (serial days since 1899-12-30) that a date format
// shows as dates.
struct CellValue {
    enum class Type : quint8 { Empty, Number, Text, Boolean, Error };

    Type type = Type::Empty;
    CellError error = CellError::Value;
    double number = 0;
    QString text;

    static CellValue number_(double v) { return {Type::Number, CellError::Value, v, {}}; }
    static CellValue text_(QString v) { return {Type::Text, CellError::Value, 0, std::move(v)}; }
    static CellValue boolean(bool v) { return {Type::Boolean, CellError::Value, v ? 1.0 : 0.0, {}}; }
    static CellValue error_(CellError e) { return {Type::Error, e, 0, {}}; }

    bool isEmpty() const { return type == Type::Empty; }
    bool isNumber() const { return type == Type::Number; }
    bool isText() const { return type == Type::Text; }
    bool isBoolean() const { return type == Type::Boolean; }
    bool isError() const { return type == Type::Error; }
    bool operator==(const CellValue &o) const;

    // The text a cell shows without a format: numbers in the General format
    // (up to 15 significant digits), TRUE/FALSE, errors as "#DIV/0!".
    QString toText() const;
    // A variant for callers: double, QString, bool, QDateTime (with
    // `asDate`), Null for empty and error cells.
    // A date counts from the 1900 system's start plus `dateOffset` days.
    QVariant toVariant(bool asDate = false, int dateOffset = 0) const;
    static CellValue fromVariant(const QVariant &v);
};

QString errorText(CellError e);
// "#DIV/0!" and the others; false for any other text.
bool parseError(QStringView text, CellError &e);
// The General format of a number.
QString generalNumber(double v);

double dateToSerial(const QDateTime &dt);
double dateToSerial(QDate d);
QDateTime serialToDateTime(double serial);
QDate serialToDate(double serial);

} // namespace arvena::office
