/*
 * Implements the value rules of the script language: conversion between value types, the
 * operators, ordering and equality, and exchange with QVariant. Operators send operands through a
 * short chain: exact integers are handled first, then Null, then text, and what remains is turned
 * into numbers. Text is read as a number in one place, so arithmetic, typed conversion and
 * comparison agree on which texts count as numbers. Nothing here keeps state between calls, and
 * failures leave as ScriptError without a position.
 */
#include "platform/script/convert.h"

#include "platform/script/classes.h"
#include "platform/script/formatting.h"

#include <QDateTime>

#include <cfenv>
#include <cmath>

namespace arvena::script {

namespace {

[[noreturn]] void overflow()
{
    throw ScriptError(QStringLiteral("Przepełnienie liczby całkowitej"));
}

[[noreturn]] void divisionByZero()
{
    throw ScriptError(QStringLiteral("Dzielenie przez zero"));
}

qint64 roundToInt64(double d)
{
    // Must come before the range test: every comparison with NaN is false, so NaN would pass it
    // and reach a cast that is undefined in C++.
    if (!std::isfinite(d))
        throw ScriptError(QStringLiteral("Nieprawidłowa operacja zmiennoprzecinkowa"));
    // 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    const double r = std::nearbyint(d); // the default rounding mode: half to even
    // The limits are -2^63, which fits in a qint64, and 2^63, which does not; hence the lower test
    // is strict and the upper one includes equality. The largest qint64 cannot be used as a bound
    // because it has no exact double.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        overflow();
    return qint64(r);
}

// An operand of arithmetic: Empty counts as 0, text must be a number.
Value numericOperand(const Value &v)
{
    // Boolean, Object and Null end in the default branch. Null has its own result in the
    // operators, so callers test for it before they come here.
    switch (v.type()) {
    case ValueType::Integer:
    case ValueType::Int64:
    case ValueType::Double:
    case ValueType::DateTime:
        return v;
    case ValueType::Empty:
        return Value(0);
    case ValueType::String: {
        Value n;
        if (!textToNumber(v.string(), n))
            conversionError(v, "Double");
        return n;
    }
    default:
        invalidOperation();
    }
}

enum class Arith {
    Add,
    Sub,
    Mul
};

// Exact 64-bit arithmetic. The builtins report a result that does not fit instead of running into
// the undefined behaviour of signed overflow.
Value integerArith(Arith op, qint64 a, qint64 b)
{
    qint64 r;
    bool bad;
    switch (op) {
    case Arith::Add:
        bad = __builtin_add_overflow(a, b, &r);
        break;
    case Arith::Sub:
        bad = __builtin_sub_overflow(a, b, &r);
        break;
    default:
        bad = __builtin_mul_overflow(a, b, &r);
    }
    if (bad)
        overflow();
    return Value(r);
}

// Shared body of +, - and *. The order of the tests decides the meaning: integers never pass
// through double, Null wins over text, and joining text is tried before reading it as a number.
Value arithmetic(Arith op, const Value &a, const Value &b)
{
    if (a.isInteger() && b.isInteger())
        return integerArith(op, a.integer(), b.integer());
    if (a.isNull() || b.isNull())
        return Value::null();
    // Joins only when one side is text and the other is text or Empty, so 'a' + Empty is 'a'. With
    // a number on the other side the text has to be numeric: '2' + 3 skips this branch and gives
    // 5.
    if (op == Arith::Add && (a.isString() || b.isString()) && (a.isString() || a.isEmpty())
        && (b.isString() || b.isEmpty()))
        return Value(toText(a) + toText(b));
    const Value x = numericOperand(a), y = numericOperand(b);
    // Tested again because text or Empty may just have become an integer; '2' * 3 stays the
    // integer 6 and keeps the overflow check.
    if (x.isInteger() && y.isInteger())
        return integerArith(op, x.integer(), y.integer());
    const double p = x.number(), q = y.number();
    // Dates are day counts held in a double, so only the type of the result needs choosing. Date +
    // number is a date, date - number is a date, but date - date is a plain number of days, and a
    // product is a plain number as well.
    const bool xDate = x.type() == ValueType::DateTime, yDate = y.type() == ValueType::DateTime;
    switch (op) {
    case Arith::Add:
        return xDate || yDate ? Value::dateTime(p + q) : Value(p + q);
    case Arith::Sub:
        return xDate && !yDate ? Value::dateTime(p - q) : Value(p - q);
    default:
        return Value(p * q);
    }
}

// Both operands as integers for div, mod and shifts; false when one is Null.
bool integerOperands(const Value &a, const Value &b, qint64 &x, qint64 &y)
{
    if (a.isNull() || b.isNull())
        return false;
    // Fractions are rounded, not cut, so 7.5 div 2 works on 8. Going through numericOperand()
    // first refuses Booleans, which toInt64() alone would accept as 0 or 1.
    x = a.isInteger() ? a.integer() : toInt64(numericOperand(a));
    y = b.isInteger() ? b.integer() : toInt64(numericOperand(b));
    return true;
}

enum class Logic {
    And,
    Or,
    Xor
};

// Shared body of and, or and xor: a logical operation on two Booleans, a bitwise one on two
// integers. Mixing a Boolean with an integer is an error.
Value logical(Logic op, const Value &a, const Value &b)
{
    // Empty takes the side of its partner: False beside a Boolean or another Empty, 0 beside an
    // integer.
    const bool aBool = a.type() == ValueType::Boolean || (a.isEmpty() && !b.isInteger());
    const bool bBool = b.type() == ValueType::Boolean || (b.isEmpty() && !a.isInteger());
    if (aBool && bBool) {
        const bool x = a.isEmpty() ? false : a.boolean(), y = b.isEmpty() ? false : b.boolean();
        return op == Logic::And ? x && y : op == Logic::Or ? x || y : x != y;
    }
    if (a.isNull() || b.isNull()) {
        // Three-valued: False and Null is False, True or Null is True.
        const Value &other = a.isNull() ? b : a;
        // The known side settles the result only if it is False for And or True for Or, which is
        // what comparing it with (op == Or) tests. Xor always needs both sides, so there Null
        // stays Null.
        if (other.type() == ValueType::Boolean && op != Logic::Xor && other.boolean() == (op == Logic::Or))
            return other;
        return Value::null();
    }
    const bool aInt = a.isInteger() || a.isEmpty(), bInt = b.isInteger() || b.isEmpty();
    if (!aInt || !bInt)
        invalidOperation();
    // Bitwise on 64 bits: 6 and 3 is 2, 6 or 3 is 7, 6 xor 3 is 5.
    const qint64 x = a.isEmpty() ? 0 : a.integer(), y = b.isEmpty() ? 0 : b.integer();
    return Value(op == Logic::And ? x & y : op == Logic::Or ? x | y : x ^ y);
}

int sign(qint64 v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int compareDoubles(double a, double b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// QString::compare() promises only the sign of its result; reducing it to -1, 0 or 1 gives the
// same range as the other comparisons.
int compareTexts(const QString &a, const QString &b)
{
    return sign(QString::compare(a, b, Qt::CaseSensitive));
}

// Orders a text against a value that is not text, reading the text as the other side's type when
// possible. Otherwise both are compared as texts: '10' against 9 is numeric and gives 1, while
// 'abc' against 9 compares 'abc' with '9'.
int compareTextWith(const Value &text, const Value &other)
{
    Value n;
    if (other.isNumber() && other.type() != ValueType::DateTime && textToNumber(text.string(), n))
        return compareDoubles(n.number(), other.number());
    double dt;
    if (other.type() == ValueType::DateTime && fmt::strToDateTime(text.string(), dt))
        return compareDoubles(dt, other.number());
    if (other.type() == ValueType::Boolean) {
        const QString t = text.string().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return sign(int(t.size() == 4) - int(other.boolean()));
    }
    return compareTexts(text.string(), toText(other));
}

// Puts Booleans on the number scale, so that True equals 1 and orders after 0.
double ordinalOf(const Value &v)
{
    return v.type() == ValueType::Boolean ? (v.boolean() ? 1 : 0) : v.number();
}

} // namespace

// Never returns, which is why the converters below can end with this call and have no return value
// after it.
[[noreturn]] void conversionError(const Value &v, const char *target)
{
    throw ScriptError(QStringLiteral("Nie można przekształcić wartości typu (%1) na typ (%2)")
                          .arg(Value::typeName(v.type()), QLatin1String(target)));
}

[[noreturn]] void invalidOperation()
{
    throw ScriptError(QStringLiteral("Nieprawidłowa operacja na wartości"));
}

QString Value::typeName(ValueType t)
{
    switch (t) {
    case ValueType::Empty:
        return QStringLiteral("Empty");
    case ValueType::Null:
        return QStringLiteral("Null");
    case ValueType::Boolean:
        return QStringLiteral("Boolean");
    case ValueType::Integer:
        return QStringLiteral("Integer");
    case ValueType::Int64:
        return QStringLiteral("Int64");
    case ValueType::Double:
        return QStringLiteral("Double");
    case ValueType::DateTime:
        return QStringLiteral("Date");
    case ValueType::String:
        return QStringLiteral("String");
    case ValueType::Object:
        return QStringLiteral("Object");
    }
    return {};
}

// Null becomes a valid variant that holds nullptr, while Empty becomes an invalid one, so
// fromQVariant() can tell the two apart on the way back. Objects have no counterpart and also end
// up as an invalid variant.
QVariant Value::toQVariant() const
{
    switch (m_type) {
    case ValueType::Null:
        return QVariant::fromValue(nullptr);
    case ValueType::Boolean:
        return m_bool;
    case ValueType::Integer:
        return int(m_int);
    case ValueType::Int64:
        return qlonglong(m_int);
    case ValueType::Double:
        return m_double;
    case ValueType::DateTime: {
        int y, m, d, h, n, s, ms;
        fmt::decodeDate(m_double, y, m, d);
        fmt::decodeTime(m_double, h, n, s, ms);
        return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
    }
    case ValueType::String:
        return m_string;
    default:
        return {};
    }
}

// The inverse of toQVariant(). An invalid variant has to be sorted out before isNull(), which is
// true for it too; otherwise Empty would come back as Null.
Value Value::fromQVariant(const QVariant &v)
{
    if (!v.isValid())
        return {};
    if (v.isNull())
        return null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return Value(v.toInt());
    // UInt belongs here and not with the int cases because values above 2147483647 do not fit in
    // an int.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Value(qint64(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(v.toDouble());
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: {
        // A bare time is placed on 30 December 1899, day 0 of Pascal's TDateTime, so that only the
        // fraction of a day counts.
        const QDateTime t =
            v.typeId() == QMetaType::QTime ? QDateTime(QDate(1899, 12, 30), v.toTime()) : v.toDateTime();
        double date = 0, time = 0;
        // A date that cannot be encoded, such as that of an invalid QDateTime, becomes Null
        // instead of raising an error.
        if (!fmt::encodeDate(t.date().year(), t.date().month(), t.date().day(), date))
            return null();
        fmt::encodeTime(t.time().hour(), t.time().minute(), t.time().second(), t.time().msec(), time);
        return dateTime(date + time);
    }
    default:
        return Value(v.toString());
    }
}

// Tries whole numbers first, because a double would lose digits of large ones: 9007199254740993
// would turn into 9007199254740992. On failure the output value is left untouched.
bool textToNumber(const QString &text, Value &out)
{
    qint64 i;
    if (fmt::strToInt(text, i)) {
        out = Value(i);
        return true;
    }
    double d;
    if (fmt::strToFloat(text, d)) {
        out = Value(d);
        return true;
    }
    return false;
}

QString toText(const Value &v)
{
    switch (v.type()) {
    case ValueType::Empty:
    case ValueType::Null:
        return {};
    case ValueType::Boolean:
        return v.boolean() ? QStringLiteral("True") : QStringLiteral("False");
    case ValueType::Integer:
    case ValueType::Int64:
        return QString::number(v.integer());
    case ValueType::Double:
        return fmt::floatToStr(v.number());
    case ValueType::DateTime:
        return fmt::dateTimeToStr(v.number());
    case ValueType::String:
        return v.string();
    case ValueType::Object:
        break;
    }
    conversionError(v, "String");
}

// Lenient conversion that also accepts Booleans, Null and Empty. The result covers the full 64
// bits; the narrower check for Integer variables is made in convertTo().
qint64 toInt64(const Value &v)
{
    switch (v.type()) {
    case ValueType::Integer:
    case ValueType::Int64:
        return v.integer();
    case ValueType::Double:
    case ValueType::DateTime:
        return roundToInt64(v.number());
    case ValueType::Boolean:
        return v.boolean() ? 1 : 0;
    case ValueType::Empty:
    case ValueType::Null: // a Null read as a number is 0 throughout the program
        return 0;
    case ValueType::String: {
        Value n;
        if (textToNumber(v.string(), n))
            return toInt64(n);
        break;
    }
    default:
        break;
    }
    conversionError(v, "Integer");
}

double toDouble(const Value &v)
{
    switch (v.type()) {
    case ValueType::Integer:
    case ValueType::Int64:
    case ValueType::Double:
    case ValueType::DateTime:
        return v.number();
    case ValueType::Boolean:
        return v.boolean() ? 1 : 0;
    case ValueType::Empty:
    case ValueType::Null:
        return 0;
    case ValueType::String: {
        Value n;
        if (textToNumber(v.string(), n))
            return n.number();
        break;
    }
    default:
        break;
    }
    conversionError(v, "Double");
}

// Null is missing from the cases on purpose of the type rules: it has no truth value here and
// raises an error, while Empty is False.
bool toBoolean(const Value &v)
{
    switch (v.type()) {
    case ValueType::Boolean:
        return v.boolean();
    case ValueType::Integer:
    case ValueType::Int64:
    case ValueType::Double:
    case ValueType::DateTime:
        return v.number() != 0;
    case ValueType::Empty:
        return false;
    case ValueType::String: {
        // The two words are tried before numbers, in any letter case and with surrounding spaces
        // ignored. Numeric text follows the rule for numbers: '0' is False, '2' is True, and other
        // text is an error.
        const QString t = v.string().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        Value n;
        if (textToNumber(t, n))
            return n.number() != 0;
        break;
    }
    default:
        break;
    }
    conversionError(v, "Boolean");
}

// Text is read as a date first and only then as a number of days.
double toDateTime(const Value &v)
{
    if (v.isString()) {
        double dt;
        if (fmt::strToDateTime(v.string(), dt))
            return dt;
        Value n;
        if (textToNumber(v.string(), n))
            return n.number();
        conversionError(v, "Date");
    }
    if (v.type() == ValueType::Boolean || v.isObject())
        conversionError(v, "Date");
    return toDouble(v);
}

// Fits a value to the declared type of a variable, parameter or constant. It takes the value by
// rvalue so that one already of the right type is moved through without copying its text.
Value convertTo(TypeKind kind, Value &&v)
{
    if (kind == TypeKind::Variant || kind == TypeKind::OpenArray || v.isNull())
        return std::move(v);
    switch (kind) {
    case TypeKind::Integer: {
        if (v.type() == ValueType::Integer)
            return std::move(v);
        const qint64 i = toInt64(v);
        // Integer is 32 bits wide here: 3000000000 converts to Int64 but overflows as Integer.
        if (!Value::fitsInt32(i))
            overflow();
        return Value(i);
    }
    case TypeKind::Int64:
        // A 32-bit Integer is let through with its own type tag, and opShl() and opShr() later
        // choose their width from that tag.
        return v.isInteger() ? std::move(v) : Value(toInt64(v));
    case TypeKind::Double:
        return v.type() == ValueType::Double ? std::move(v) : Value(toDouble(v));
    case TypeKind::DateTime:
        return v.type() == ValueType::DateTime ? std::move(v) : Value::dateTime(toDateTime(v));
    case TypeKind::String:
        return v.isString() ? std::move(v) : Value(toText(v));
    // The text form must be exactly one QChar long: 7 becomes '7', while 12 and the empty text are
    // errors. Empty is handled first because its text form has length 0; it becomes the character
    // with code 0, as in defaultValue().
    case TypeKind::Char: {
        if (v.isEmpty())
            return Value(QString(QChar(0)));
        QString t = toText(v);
        if (t.size() != 1)
            conversionError(v, "Char");
        return Value(std::move(t));
    }
    case TypeKind::Boolean:
        return v.type() == ValueType::Boolean ? std::move(v) : Value(toBoolean(v));
    case TypeKind::Object:
        // Only Empty turns into nil; every other value that is not an object is an error.
        if (v.isEmpty())
            return Value::nil();
        if (!v.isObject())
            conversionError(v, "Object");
        return std::move(v);
    default:
        return std::move(v);
    }
}

// Adds the class check that the kind alone cannot express: the object's class must inherit from
// the declared one. A nil reference passes, and so does any object when the type names no class.
Value convertTo(const TypeRef &type, Value &&v)
{
    if (type.kind == TypeKind::Object && type.cls && v.isObject() && v.object()
        && !v.object()->classInfo().inheritsFrom(*type.cls))
        throw ScriptError(
            QStringLiteral("Niezgodne typy: '%1' i '%2'").arg(v.object()->classInfo().name(), type.cls->name()));
    return convertTo(type.kind, std::move(v));
}

Value opAdd(const Value &a, const Value &b)
{
    // Two texts are always joined, even if both are numeric: '1' + '2' is '12', not 3.
    if (a.isString() && b.isString())
        return Value(a.string() + b.string());
    return arithmetic(Arith::Add, a, b);
}

Value opSub(const Value &a, const Value &b)
{
    return arithmetic(Arith::Sub, a, b);
}

Value opMul(const Value &a, const Value &b)
{
    return arithmetic(Arith::Mul, a, b);
}

// Works on doubles even for two integers, so 7 / 2 is 3.5 and 6 / 2 is a float too. The divisor is
// checked before the dividend is converted, so a zero divisor is the error reported when both are
// unusable.
Value opDivide(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return Value::null();
    const double q = numericOperand(b).number();
    if (q == 0)
        divisionByZero();
    return Value(numericOperand(a).number() / q);
}

Value opIntDiv(const Value &a, const Value &b)
{
    qint64 x, y;
    if (!integerOperands(a, b, x, y))
        return Value::null();
    if (y == 0)
        divisionByZero();
    // The one quotient that does not fit: 2^63 is one more than the largest qint64, and the
    // division would be undefined in C++.
    if (x == INT64_MIN && y == -1)
        overflow();
    // Rounds toward zero: -7 div 2 is -3.
    return Value(x / y);
}

Value opMod(const Value &a, const Value &b)
{
    qint64 x, y;
    if (!integerOperands(a, b, x, y))
        return Value::null();
    if (y == 0)
        divisionByZero();
    // Every integer is divisible by -1, so the answer is known; computing INT64_MIN % -1 would be
    // undefined in C++.
    if (y == -1)
        return Value(0);
    // The remainder takes the sign of the dividend: -7 mod 2 is -1.
    return Value(x % y);
}

Value opShl(const Value &a, const Value &b)
{
    qint64 x, y;
    if (!integerOperands(a, b, x, y))
        return Value::null();
    // The left operand's type sets the width, and the mask keeps the count below it, since a
    // larger shift is undefined in C++. For an Integer, 1 shl 31 wraps to -2147483648 and 1 shl 33
    // shifts by 1 and gives 2.
    if (a.type() == ValueType::Integer)
        return Value(qint64(qint32(quint32(x) << (y & 31))));
    return Value(qint64(quint64(x) << (y & 63)));
}

Value opShr(const Value &a, const Value &b)
{
    qint64 x, y;
    if (!integerOperands(a, b, x, y))
        return Value::null();
    // Shifts in zeros and not the sign: the Integer -1 shr 1 is 2147483647. The cast to quint32
    // also drops the upper half of the widened value, which would otherwise shift ones into the
    // result.
    if (a.type() == ValueType::Integer)
        return Value(qint64(quint32(x) >> (y & 31)));
    return Value(qint64(quint64(x) >> (y & 63)));
}

Value opAnd(const Value &a, const Value &b)
{
    return logical(Logic::And, a, b);
}

Value opOr(const Value &a, const Value &b)
{
    return logical(Logic::Or, a, b);
}

Value opXor(const Value &a, const Value &b)
{
    return logical(Logic::Xor, a, b);
}

Value opNeg(const Value &a)
{
    if (a.isNull())
        return a;
    const Value x = numericOperand(a);
    if (x.isInteger()) {
        // The smallest qint64 has no positive counterpart.
        if (x.integer() == INT64_MIN)
            overflow();
        return Value(-x.integer());
    }
    return x.type() == ValueType::DateTime ? Value::dateTime(-x.number()) : Value(-x.number());
}

// Logical for Booleans, bitwise for integers: not 0 is -1. Empty counts as False, so it yields
// True; floats, dates, texts and objects are refused.
Value opNot(const Value &a)
{
    switch (a.type()) {
    case ValueType::Boolean:
        return Value(!a.boolean());
    case ValueType::Integer:
    case ValueType::Int64:
        return Value(~a.integer());
    case ValueType::Null:
        return a;
    case ValueType::Empty:
        return Value(true);
    default:
        invalidOperation();
    }
}

// Returns -1, 0 or 1. Each test relies on the ones before it having removed their types, so their
// order must be kept.
int compareValues(const Value &a, const Value &b)
{
    // Compared as integers because doubles cannot tell 9007199254740993 from 9007199254740992.
    if (a.isInteger() && b.isInteger())
        return a.integer() < b.integer() ? -1 : a.integer() > b.integer() ? 1 : 0;
    if (a.isNumber() && b.isNumber())
        return compareDoubles(a.number(), b.number());
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.isObject() || b.isObject())
        invalidOperation();
    if (a.isString() && b.isString())
        return compareTexts(a.string(), b.string());
    if (a.isEmpty() || b.isEmpty()) {
        const Value &other = a.isEmpty() ? b : a;
        // Empty is replaced by the zero of the other side's type, so it equals '', False and 0.
        // The replacement is never Empty itself, so the recursive call cannot come back here.
        const Value zero = other.isString()                     ? Value(QString())
                           : other.type() == ValueType::Boolean ? Value(false)
                                                                : Value(0);
        return a.isEmpty() ? (b.isEmpty() ? 0 : compareValues(zero, b)) : compareValues(a, zero);
    }
    if (a.isString())
        return compareTextWith(a, b);
    // The helper expects the text first; swapping the operands means the sign has to be turned
    // round.
    if (b.isString())
        return -compareTextWith(b, a);
    // At least one side is a Boolean by now, the other a Boolean or a number.
    return compareDoubles(ordinalOf(a), ordinalOf(b));
}

// Objects are equal only if they are the same instance. An object against anything else is simply
// unequal, whereas compareValues() would raise an error.
bool equalValues(const Value &a, const Value &b)
{
    if (a.isObject() || b.isObject())
        return a.isObject() && b.isObject() && a.object() == b.object();
    return compareValues(a, b) == 0;
}

// Expects the name already in upper case; on failure the output kind is not changed. Sized integer
// names share one kind, so Byte or Word values get the 32-bit check and no narrower one. Cardinal
// maps to Int64 because 4294967295 exceeds 32 signed bits.
bool builtinType(const QString &upper, TypeKind &kind)
{
    static const struct {
        const char *name;
        TypeKind kind;
    } types[] = {
        {"INTEGER", TypeKind::Integer},    {"LONGINT", TypeKind::Integer},   {"CARDINAL", TypeKind::Int64},
        {"LONGWORD", TypeKind::Int64},     {"SMALLINT", TypeKind::Integer},  {"SHORTINT", TypeKind::Integer},
        {"BYTE", TypeKind::Integer},       {"WORD", TypeKind::Integer},      {"INT64", TypeKind::Int64},
        {"EXTENDED", TypeKind::Double},    {"DOUBLE", TypeKind::Double},     {"REAL", TypeKind::Double},
        {"SINGLE", TypeKind::Double},      {"CURRENCY", TypeKind::Double},   {"STRING", TypeKind::String},
        {"ANSISTRING", TypeKind::String},  {"WIDESTRING", TypeKind::String}, {"UNICODESTRING", TypeKind::String},
        {"SHORTSTRING", TypeKind::String}, {"CHAR", TypeKind::Char},         {"WIDECHAR", TypeKind::Char},
        {"ANSICHAR", TypeKind::Char},      {"BOOLEAN", TypeKind::Boolean},   {"TDATETIME", TypeKind::DateTime},
        {"TDATE", TypeKind::DateTime},     {"TTIME", TypeKind::DateTime},    {"VARIANT", TypeKind::Variant},
        {"OLEVARIANT", TypeKind::Variant},
    };
    for (const auto &t : types)
        if (upper == QLatin1String(t.name)) {
            kind = t.kind;
            return true;
        }
    return false;
}

// The starting value of a variable of the given type. Variant and the remaining kinds start as
// Empty.
Value defaultValue(const TypeRef &type)
{
    switch (type.kind) {
    case TypeKind::Integer:
    case TypeKind::Int64:
        return Value(0);
    case TypeKind::Double:
        return Value(0.0);
    case TypeKind::DateTime:
        return Value::dateTime(0);
    case TypeKind::String:
        return Value(QString());
    case TypeKind::Char:
        return Value(QString(QChar(0)));
    case TypeKind::Boolean:
        return Value(false);
    case TypeKind::Object:
        return Value::nil();
    default:
        return {};
    }
}

} // namespace arvena::script
