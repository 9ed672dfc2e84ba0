#pragma once
#include "platform/script/types.h"

namespace arvena::script {

// Conversions between Values, with the script language's rules: Null stays
// Null in every typed conversion (a variable of any type may hold it), but
// read as a number or a date it is 0, and as text the empty text; Empty
// becomes the type's zero; text and numbers convert when the text is a number
// (decimal comma or point); a float becomes an integer by rounding half to
// even; numbers outside the target range and impossible conversions raise
// ScriptError.
Value convertTo(const TypeRef &type, Value &&v);
Value convertTo(TypeKind kind, Value &&v);

QString toText(const Value &v);
qint64 toInt64(const Value &v);
double toDouble(const Value &v);
bool toBoolean(const Value &v);
double toDateTime(const Value &v);

// A number read from text: Integer/Int64 for whole numbers, Double otherwise;
// false when the text is no number.
bool textToNumber(const QString &text, Value &out);

[[noreturn]] void conversionError(const Value &v, const char *target);
[[noreturn]] void invalidOperation();

// Operators. Null in arithmetic gives Null; integer results that leave the
// 64-bit range are an error; "/" always gives a float.
Value opAdd(const Value &a, const Value &b);
Value opSub(const Value &a, const Value &b);
Value opMul(const Value &a, const Value &b);
Value opDivide(const Value &a, const Value &b);
Value opIntDiv(const Value &a, const Value &b);
Value opMod(const Value &a, const Value &b);
Value opShl(const Value &a, const Value &b);
Value opShr(const Value &a, const Value &b);
Value opAnd(const Value &a, const Value &b);
Value opOr(const Value &a, const Value &b);
Value opXor(const Value &a, const Value &b);
Value opNeg(const Value &a);
Value opNot(const Value &a);

// Comparison: Null equals Null and orders before every other value; numbers
// compare numerically (text that is a number too), texts by character codes.
int compareValues(const Value &a, const Value &b);
bool equalValues(const Value &a, const Value &b);

} // namespace arvena::script
