/*
 * Implements the routines that scripts call for text, numbers, variants and dates, and registers
 * them in a Library. The routines share one native form: arguments arrive in the array `a` in
 * declaration order, a function returns its result, and a procedure writes its `var` parameters
 * back into `a`. kFunctions pairs each routine with its declaration as text, which
 * installStandardLibrary parses into the signature. Bad input ends in a ScriptError without a
 * position, which the calling node fills in.
 */
#include "platform/script/stdlib.h"

#include "platform/script/formatting.h"
#include "platform/script/nodes.h"

#include <cmath>

namespace arvena::script {

namespace {

// Text passes through as it is; other values take the general conversion.
QString text(const Value &v)
{
    return v.isString() ? v.string() : toText(v);
}

// The error is not fatal, so a script's try...except can catch it.
[[noreturn]] void fail(const QString &message)
{
    throw ScriptError(message);
}

qint64 checkedRound(double x, bool truncate)
{
    // nearbyint follows the current rounding mode, by default to the nearest with ties to even:
    // 2.5 gives 2 and 3.5 gives 4. trunc cuts towards zero, so -2.7 gives -2.
    const double r = truncate ? std::trunc(x) : std::nearbyint(x);
    // The bounds are -2^63 and 2^63, both exact as doubles. The upper one is excluded because it
    // is one more than qint64 holds, and converting such a value is undefined.
    if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        fail(QStringLiteral("Nieprawidłowa operacja zmiennoprzecinkowa"));
    return qint64(r);
}

double dateArg(const Value &v)
{
    return toDateTime(v);
}

// ---- text

Value fnLength(Runtime &, Object *, Value *a, int)
{
    // Answered before the conversion, so the length of an absent value does not depend on how
    // toText renders it.
    if (a[0].isNull() || a[0].isEmpty())
        return Value(0);
    return Value(qint64(text(a[0]).size()));
}

Value fnCopy(Runtime &, Object *, Value *a, int)
{
    const QString s = text(a[0]);
    qint64 index = toInt64(a[1]);
    const qint64 count = toInt64(a[2]);
    // A start before the text moves to 1 without shortening the count: Copy('abcd', -1, 2) gives
    // 'ab'.
    if (index < 1)
        index = 1;
    if (index > s.size() || count <= 0)
        return Value(QString());
    // Capping the count at the text's size keeps the narrowing harmless, and mid stops at the end
    // by itself: 'abc' from 2 with the default count gives 'bc'.
    return Value(s.mid(qsizetype(index - 1), qsizetype(std::min<qint64>(count, s.size()))));
}

Value fnPos(Runtime &, Object *, Value *a, int)
{
    const QString sub = text(a[0]);
    // indexOf finds an empty text at 0, which would be reported as position 1.
    if (sub.isEmpty())
        return Value(0);
    // Adding 1 turns the zero-based index into a script position and the -1 of a failed search
    // into 0: 'b' in 'abc' gives 2.
    return Value(qint64(text(a[1]).indexOf(sub) + 1));
}

Value fnDelete(Runtime &, Object *, Value *a, int)
{
    QString s = text(a[0]);
    const qint64 index = toInt64(a[1]), count = toInt64(a[2]);
    // Unlike in fnCopy, an index outside the text is not moved but leaves the text as it was.
    // Delete on 'abcde' with 2 and 3 leaves 'ae'.
    if (index >= 1 && index <= s.size() && count > 0)
        s.remove(qsizetype(index - 1), qsizetype(std::min<qint64>(count, s.size())));
    a[0] = Value(std::move(s));
    return {};
}

Value fnInsert(Runtime &, Object *, Value *a, int)
{
    QString s = text(a[1]);
    // The index is forced into 1 to size + 1, so a large one appends: for 'ab', 9 becomes 3 and
    // the source lands at the end.
    const qint64 index = std::clamp<qint64>(toInt64(a[2]), 1, s.size() + 1);
    s.insert(qsizetype(index - 1), text(a[0]));
    a[1] = Value(std::move(s));
    return {};
}

// Trims characters up to and including the blank, as the language does.
Value trimmed(const Value &v, bool left, bool right)
{
    const QString s = text(v);
    // b and e enclose the kept part, with e one past its last character.
    qsizetype b = 0, e = s.size();
    while (left && b < e && s.at(b).unicode() <= ' ')
        ++b;
    // The e > b test stops the ends from crossing: for a text of blanks only, the left loop has
    // already moved b to e, and the result is empty.
    while (right && e > b && s.at(e - 1).unicode() <= ' ')
        --e;
    return Value(s.mid(b, e - b));
}

Value fnTrim(Runtime &, Object *, Value *a, int)
{
    return trimmed(a[0], true, true);
}

Value fnTrimLeft(Runtime &, Object *, Value *a, int)
{
    return trimmed(a[0], true, false);
}

Value fnTrimRight(Runtime &, Object *, Value *a, int)
{
    return trimmed(a[0], false, true);
}

Value fnUpperCase(Runtime &, Object *, Value *a, int)
{
    return Value(text(a[0]).toUpper());
}

Value fnLowerCase(Runtime &, Object *, Value *a, int)
{
    return Value(text(a[0]).toLower());
}

Value fnFormat(Runtime &, Object *, Value *a, int count)
{
    // a[0] is the format and counts in `count`, so the open array's items start at a + 1 and
    // number count - 1.
    return Value(fmt::format(text(a[0]), a + 1, count - 1));
}

// ---- numbers

Value fnIntToStr(Runtime &, Object *, Value *a, int)
{
    return Value(QString::number(toInt64(a[0])));
}

Value fnStrToInt(Runtime &, Object *, Value *a, int)
{
    qint64 v;
    // v has no value until strToInt succeeds; fail never returns, so the line below reads it only
    // after success.
    if (!fmt::strToInt(text(a[0]), v))
        fail(QStringLiteral("'%1' nie jest prawidłową liczbą całkowitą").arg(text(a[0])));
    return Value(v);
}

Value fnStrToIntDef(Runtime &, Object *, Value *a, int)
{
    qint64 v;
    return fmt::strToInt(text(a[0]), v) ? Value(v) : a[1];
}

Value fnFloatToStr(Runtime &, Object *, Value *a, int)
{
    return Value(fmt::floatToStr(toDouble(a[0])));
}

Value fnStrToFloat(Runtime &, Object *, Value *a, int)
{
    double v;
    if (!fmt::strToFloat(text(a[0]), v))
        fail(QStringLiteral("'%1' nie jest prawidłową liczbą").arg(text(a[0])));
    return Value(v);
}

Value fnFormatFloat(Runtime &, Object *, Value *a, int)
{
    return Value(fmt::formatFloat(text(a[0]), toDouble(a[1])));
}

Value fnRound(Runtime &, Object *, Value *a, int)
{
    return Value(checkedRound(toDouble(a[0]), false));
}

Value fnTrunc(Runtime &, Object *, Value *a, int)
{
    return Value(checkedRound(toDouble(a[0]), true));
}

Value fnInt(Runtime &, Object *, Value *a, int)
{
    // The result stays floating-point, so the qint64 range that limits fnTrunc does not apply
    // here.
    return Value(std::trunc(toDouble(a[0])));
}

Value fnFrac(Runtime &, Object *, Value *a, int)
{
    const double x = toDouble(a[0]);
    // The sign of x is kept: -2.75 gives -0.75.
    return Value(x - std::trunc(x));
}

Value fnAbs(Runtime &, Object *, Value *a, int)
{
    if (a[0].isNull())
        return a[0];
    // Works on a copy, so the conversion error below can still report the argument as it was
    // passed.
    Value n = a[0];
    if (!n.isNumber() && !textToNumber(text(n), n))
        conversionError(a[0], "Double");
    if (n.isInteger()) {
        // The positive counterpart of INT64_MIN does not fit in qint64, and negating it would
        // overflow.
        if (n.integer() == INT64_MIN)
            fail(QStringLiteral("Przepełnienie liczby całkowitej"));
        return Value(n.integer() < 0 ? -n.integer() : n.integer());
    }
    return Value(std::fabs(n.number()));
}

Value fnSqrt(Runtime &, Object *, Value *a, int)
{
    const double x = toDouble(a[0]);
    if (x < 0)
        fail(QStringLiteral("Nieprawidłowa operacja zmiennoprzecinkowa"));
    return Value(std::sqrt(x));
}

Value fnInc(Runtime &, Object *, Value *a, int)
{
    // The write to a[0] is the whole effect, as X is a `var` parameter; without N the declaration
    // supplies 1, so 4 becomes 5.
    a[0] = opAdd(a[0], a[1]);
    return {};
}

Value fnDec(Runtime &, Object *, Value *a, int)
{
    a[0] = opSub(a[0], a[1]);
    return {};
}

Value fnOrd(Runtime &, Object *, Value *a, int)
{
    const Value &v = a[0];
    if (v.type() == ValueType::Boolean)
        return Value(v.boolean() ? 1 : 0);
    if (v.isInteger())
        return v;
    // Only a text of exactly one UTF-16 unit has an ordinal: 'A' gives 65, while '' and 'AB' fail.
    if (v.isString() && v.string().size() == 1)
        return Value(int(v.string().at(0).unicode()));
    fail(QStringLiteral("Wymagany typ porządkowy"));
}

Value fnChr(Runtime &, Object *, Value *a, int)
{
    const qint64 code = toInt64(a[0]);
    // A QChar holds one 16-bit unit; without the check the cast would wrap, and 65601 would
    // silently become 65, 'A'.
    if (code < 0 || code > 0xFFFF)
        fail(QStringLiteral("Nieprawidłowy kod znaku %1").arg(code));
    return Value(QString(QChar(char16_t(code))));
}

// ---- variants

Value fnVarToStr(Runtime &, Object *, Value *a, int)
{
    return Value(text(a[0]));
}

Value fnVarIsNull(Runtime &, Object *, Value *a, int)
{
    return Value(a[0].isNull());
}

// ---- dates

Value fnNow(Runtime &, Object *, Value *, int)
{
    return Value::dateTime(fmt::now());
}

Value fnDate(Runtime &, Object *, Value *, int)
{
    // The whole part of a date value counts days and the fraction is the time of day, so trunc
    // leaves midnight. fnTime keeps the other part: from 45000.5 come 45000 here and 0.5 there.
    return Value::dateTime(std::trunc(fmt::now()));
}

Value fnTime(Runtime &, Object *, Value *, int)
{
    const double n = fmt::now();
    return Value::dateTime(n - std::trunc(n));
}

Value fnEncodeDate(Runtime &, Object *, Value *a, int)
{
    double d;
    const qint64 y = toInt64(a[0]), m = toInt64(a[1]), day = toInt64(a[2]);
    if (y > 9999 || m > 12 || day > 31 || !fmt::encodeDate(int(y), int(m), int(day), d))
        fail(QStringLiteral("Nieprawidłowe składniki daty"));
    return Value::dateTime(d);
}

Value fnDecodeDate(Runtime &, Object *, Value *a, int)
{
    int y, m, d;
    // Needs no failure path of its own; the three parts go back through the `var` parameters a[1]
    // to a[3].
    fmt::decodeDate(dateArg(a[0]), y, m, d);
    a[1] = Value(y);
    a[2] = Value(m);
    a[3] = Value(d);
    return {};
}

Value fnDayOfWeek(Runtime &, Object *, Value *a, int)
{
    return Value(fmt::dayOfWeek(dateArg(a[0])));
}

Value fnIncMonth(Runtime &, Object *, Value *a, int)
{
    const qint64 n = toInt64(a[1]);
    // Checked on the 64-bit value before it is narrowed to int; 120000 months are 10000 years
    // either way.
    if (n < -120000 || n > 120000)
        fail(QStringLiteral("Nieprawidłowe składniki daty"));
    return Value::dateTime(fmt::incMonth(dateArg(a[0]), int(n)));
}

Value fnDateToStr(Runtime &, Object *, Value *a, int)
{
    return Value(fmt::dateToStr(dateArg(a[0])));
}

Value fnDateTimeToStr(Runtime &, Object *, Value *a, int)
{
    return Value(fmt::dateTimeToStr(dateArg(a[0])));
}

Value fnFormatDateTime(Runtime &, Object *, Value *a, int)
{
    return Value(fmt::formatDateTime(text(a[0]), dateArg(a[1])));
}

Value fnStrToDate(Runtime &, Object *, Value *a, int)
{
    double d;
    if (!fmt::strToDate(text(a[0]), d))
        fail(QStringLiteral("'%1' nie jest prawidłową datą").arg(text(a[0])));
    return Value::dateTime(d);
}

struct Entry {
    const char *signature;
    NativeFn fn;
};

// The order of parameters in the text must match the indices the routine reads: Insert takes
// Source from a[0] and S from a[1]. Defaults live only here, so a routine such as fnIncMonth reads
// a[1] without checking whether the script passed it.
const Entry kFunctions[] = {
    {"function Length(S: Variant): Integer", fnLength},
    {"function Copy(S: String; Index: Integer; Count: Integer = 2147483647): String", fnCopy},
    {"function Pos(SubStr, S: String): Integer", fnPos},
    {"procedure Delete(var S: String; Index, Count: Integer)", fnDelete},
    {"procedure Insert(Source: String; var S: String; Index: Integer)", fnInsert},
    {"function Trim(S: String): String", fnTrim},
    {"function TrimLeft(S: String): String", fnTrimLeft},
    {"function TrimRight(S: String): String", fnTrimRight},
    {"function UpperCase(S: String): String", fnUpperCase},
    {"function LowerCase(S: String): String", fnLowerCase},
    {"function Format(Fmt: String; Args: array of const): String", fnFormat},
    {"function IntToStr(Value: Int64): String", fnIntToStr},
    {"function StrToInt(S: String): Int64", fnStrToInt},
    {"function StrToIntDef(S: String; Default: Int64): Int64", fnStrToIntDef},
    {"function FloatToStr(Value: Extended): String", fnFloatToStr},
    {"function StrToFloat(S: String): Extended", fnStrToFloat},
    {"function FormatFloat(Format: String; Value: Extended): String", fnFormatFloat},
    {"function DateToStr(Date: TDateTime): String", fnDateToStr},
    {"function StrToDate(S: String): TDateTime", fnStrToDate},
    {"function DateTimeToStr(DateTime: TDateTime): String", fnDateTimeToStr},
    {"function FormatDateTime(Format: String; DateTime: TDateTime): String", fnFormatDateTime},
    {"function VarToStr(V: Variant): String", fnVarToStr},
    {"function VarIsNull(V: Variant): Boolean", fnVarIsNull},
    {"function Now: TDateTime", fnNow},
    {"function Date: TDateTime", fnDate},
    {"function Time: TDateTime", fnTime},
    {"function EncodeDate(Year, Month, Day: Integer): TDateTime", fnEncodeDate},
    {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", fnDecodeDate},
    {"function DayOfWeek(Date: TDateTime): Integer", fnDayOfWeek},
    {"function IncMonth(Date: TDateTime; NumberOfMonths: Integer = 1): TDateTime", fnIncMonth},
    {"function Round(X: Extended): Int64", fnRound},
    {"function Trunc(X: Extended): Int64", fnTrunc},
    {"function Int(X: Extended): Extended", fnInt},
    {"function Frac(X: Extended): Extended", fnFrac},
    {"function Abs(X: Variant): Variant", fnAbs},
    {"function Sqrt(X: Extended): Extended", fnSqrt},
    {"procedure Inc(var X; N: Int64 = 1)", fnInc},
    {"procedure Dec(var X; N: Int64 = 1)", fnDec},
    {"function Ord(X: Variant): Integer", fnOrd},
    {"function Chr(X: Integer): Char", fnChr},
};

} // namespace

void installStandardLibrary(Library &lib)
{
    // Drops whatever the library held, so a host must register its own names after this call.
    lib.clear();
    auto object = makeObjectClass();
    lib.classes.insert(object->upperName(), object);
    // The list class is built from the object class, which therefore has to exist first.
    auto list = makeStringListClass(object);
    lib.classes.insert(list->upperName(), list);
    lib.constants.insert(QStringLiteral("TRUE"), {{TypeKind::Boolean, nullptr}, Value(true)});
    lib.constants.insert(QStringLiteral("FALSE"), {{TypeKind::Boolean, nullptr}, Value(false)});
    // The empty type is a default TypeRef, whose kind is Variant.
    lib.constants.insert(QStringLiteral("NULL"), {{}, Value::null()});
    const Library none;
    for (const Entry &e : kFunctions) {
        auto c = std::make_shared<Callable>();
        // Parsed against `lib` after its classes and constants are in place; `none` stays empty
        // throughout.
        c->sig = parseSignature(QString::fromLatin1(e.signature), none, lib);
        c->native = e.fn;
        lib.functions.insert(c->sig.upperName, std::move(c));
    }
}

} // namespace arvena::script
