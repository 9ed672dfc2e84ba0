// The language itself: expressions, the Variant rules, statements, routines,
// compile errors with their positions and run-time errors.
#include "scriptfixture.h"

#include <QTest>

using namespace arvena::script;
using arvena::script::test::describe;
using arvena::script::test::runAndDescribe;

// Runs short scripts through the engine and compares a textual account of the outcome with the one
// expected. Three of the tests wrap or take a script, pass it to runAndDescribe with the names of
// the variables to report, and get back either name=Type:value pairs or an error text with line
// and column. The compile error test drives the engine directly, since it also checks that a
// rejected script can't be executed. Each row gets its own Engine, so no script state passes
// between rows. Expected texts hold exact columns and Polish messages, so rewording a script or a
// message means updating its row.
class TestScriptLanguage : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these private slots and pairs them by name:
    // expressions_data() fills the table, then expressions() runs once for each row. Renaming one
    // of a pair without the other breaks the link.
    void expressions_data();
    void expressions();
    void statements_data();
    void statements();
    void compileErrors_data();
    void compileErrors();
    void nullConversions_data();
    void nullConversions();
};

// A row holds one expression and the expected Type:value text. Numbers are expected with a decimal
// comma even though script literals use a point. Failures start with "compile:" or "runtime:",
// which records the stage that must reject the expression.
void TestScriptLanguage::expressions_data()
{
    // The column names must match the names used by QFETCH in expressions(), and every row must
    // stream its values in this order.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    // precedence and operators
    QTest::newRow("precedence") << "1 + 2 * 3"
                                << "Integer:7";
    QTest::newRow("parentheses") << "(1 + 2) * 3"
                                 << "Integer:9";
    QTest::newRow("unary minus") << "-2 * -3"
                                 << "Integer:6";
    QTest::newRow("div") << "7 div 2"
                         << "Integer:3";
    // Division truncates towards zero: -3.5 becomes -3, where rounding down would give -4.
    QTest::newRow("div negative") << "-7 div 2"
                                  << "Integer:-3";
    QTest::newRow("mod") << "7 mod 3"
                         << "Integer:1";
    // The remainder fits the truncating div: -7 is 3 * -2 with -1 left over, so the sign follows
    // the dividend.
    QTest::newRow("mod sign of dividend") << "-7 mod 3"
                                          << "Integer:-1";
    QTest::newRow("slash gives float") << "7 / 2"
                                       << "Double:3,5";
    // A slash yields a Double even when the division is exact. The description then shows no
    // decimals, so only the type name tells this 3 from an Integer.
    QTest::newRow("slash exact") << "6 / 2"
                                 << "Double:3";
    QTest::newRow("shl") << "1 shl 4"
                         << "Integer:16";
    QTest::newRow("shr") << "256 shr 4"
                         << "Integer:16";
    // On integers the logical keywords work bit by bit: 1100 and 1010 leaves 1000, which is 8. The
    // same keywords on Booleans, further down, give a Boolean.
    QTest::newRow("and bits") << "12 and 10"
                              << "Integer:8";
    QTest::newRow("or bits") << "12 or 3"
                             << "Integer:15";
    QTest::newRow("xor bits") << "12 xor 10"
                              << "Integer:6";
    // Inverting all bits of 0 gives -1 in two's complement, so the result is a signed Integer.
    QTest::newRow("not bits") << "not 0"
                              << "Integer:-1";
    QTest::newRow("and logic") << "True and False"
                               << "Boolean:False";
    QTest::newRow("or logic") << "False or True"
                              << "Boolean:True";
    QTest::newRow("xor logic") << "True xor True"
                               << "Boolean:False";
    QTest::newRow("not logic") << "not False"
                               << "Boolean:True";
    QTest::newRow("relational below and") << "(1 < 2) and (3 > 2)"
                                          << "Boolean:True";
    QTest::newRow("equal") << "2 = 2.0"
                           << "Boolean:True";
    // Texts compare with regard to case, whereas identifiers do not, as the LENGTH row below
    // shows.
    QTest::newRow("not equal") << "'a' <> 'A'"
                               << "Boolean:True";
    QTest::newRow("less equal") << "2 <= 2"
                                << "Boolean:True";
    QTest::newRow("greater equal") << "'b' >= 'a'"
                                   << "Boolean:True";
    QTest::newRow("hex literal") << "$FF"
                                 << "Integer:255";
    QTest::newRow("float literal") << "1.5e2"
                                   << "Double:150";
    QTest::newRow("string quote") << "'it''s'"
                                  << "String:it's";
    // Quoted pieces and # codes written without a gap form one text: a, carriage return, line feed
    // and b make the length 4.
    QTest::newRow("char codes") << "Length('a'#13#10'b')"
                                << "Integer:4";
    QTest::newRow("char code hex") << "Ord(#$41)"
                                   << "Integer:65";
    // Character positions count from 1, so index 2 is b. A single character comes back as a
    // String.
    QTest::newRow("string index") << "'abc'[2]"
                                  << "String:b";
    // A set may mix single values and ranges, and both ends of a range belong to it. This row hits
    // the lower end of 3..5 and the next one its inside.
    QTest::newRow("in set") << "3 in [1, 3..5]"
                            << "Boolean:True";
    QTest::newRow("in range") << "4 in [1, 3..5]"
                              << "Boolean:True";
    QTest::newRow("not in set") << "6 in [1, 3..5]"
                                << "Boolean:False";
    QTest::newRow("char in set") << "'k' in ['a'..'z']"
                                 << "Boolean:True";
    QTest::newRow("empty set") << "1 in []"
                               << "Boolean:False";
    QTest::newRow("case-insensitive names") << "LENGTH('abc') + length('a')"
                                            << "Integer:4";
    QTest::newRow("nil") << "nil"
                         << "Object:nil";

    // Variant rules: Null
    QTest::newRow("null plus number") << "Null + 1"
                                      << "Null";
    QTest::newRow("null concatenation") << "'a' + Null"
                                        << "Null";
    QTest::newRow("null times") << "Null * 2"
                                << "Null";
    // Comparisons don't pass Null on as arithmetic does: they give a Boolean, and two Nulls are
    // equal. That differs from SQL, where the same test would be unknown.
    QTest::newRow("null equals null") << "Null = Null"
                                      << "Boolean:True";
    QTest::newRow("null equals value") << "Null = 0"
                                       << "Boolean:False";
    QTest::newRow("null not equal") << "Null <> ''"
                                    << "Boolean:True";
    // Null sorts before any number tried here, so it isn't treated as 0 in a comparison; as 0 it
    // would be greater than -1000.
    QTest::newRow("null orders first") << "Null < -1000"
                                       << "Boolean:True";
    // With a Null operand, and/or still give a Boolean when the other operand settles the result:
    // False for and, True for or. When it doesn't, as in True and Null, the result stays Null.
    QTest::newRow("false and null") << "False and Null"
                                    << "Boolean:False";
    QTest::newRow("true or null") << "True or Null"
                                  << "Boolean:True";
    QTest::newRow("true and null") << "True and Null"
                                   << "Null";
    QTest::newRow("not null") << "not Null"
                              << "Null";
    QTest::newRow("VarIsNull") << "VarIsNull(Null)"
                               << "Boolean:True";
    // The explicit conversion turns Null into an empty text, unlike 'a' + Null above, which
    // remains Null.
    QTest::newRow("VarToStr null") << "VarToStr(Null)"
                                   << "String:";
    QTest::newRow("Length null") << "Length(Null)"
                                 << "Integer:0";
    QTest::newRow("null in set") << "Null in [1]"
                                 << "Boolean:False";

    // Variant rules: text and numbers
    QTest::newRow("numeric text plus number") << "'5' + 3"
                                              << "Integer:8";
    QTest::newRow("text plus text") << "'5' + '3'"
                                    << "String:53";
    // Text converts with either decimal separator, so '1,5' and '1.5' both give 3 when doubled.
    // Script literals themselves are written with a point.
    QTest::newRow("decimal comma text") << "'1,5' * 2"
                                        << "Double:3";
    QTest::newRow("decimal point text") << "'1.5' * 2"
                                        << "Double:3";
    // Against a number the text is compared by value, so 10 > 9 holds. In the next row both sides
    // are texts and '1' sorts before '9', which makes the result False.
    QTest::newRow("text compares as number") << "'10' > 9"
                                             << "Boolean:True";
    QTest::newRow("texts compare as text") << "'10' > '9'"
                                           << "Boolean:False";
    // A comparison falls back to text when the text isn't a number, so it gives False. Addition
    // has no such fallback and fails in the next row.
    QTest::newRow("non-numeric text compares as text") << "'abc' = 1"
                                                       << "Boolean:False";
    // Both operands are constants, so the error already comes from the compiler. Column 41 is the
    // plus sign: the expression starts at 37 and 'a' with the space takes four columns. The
    // run-time form of this error is covered in statements_data().
    QTest::newRow("text plus word")
        << "'a' + 1" << "compile: Nie można przekształcić wartości typu (String) na typ (Double) (1:41)";
    QTest::newRow("boolean arithmetic") << "True + 1"
                                        << "compile: Nieprawidłowa operacja na wartości (1:42)";
    // The sum of these two doubles isn't exactly 0.3, so the text conversion has to round to fewer
    // digits than a double can show.
    QTest::newRow("float to text") << "VarToStr(0.1 + 0.2)"
                                   << "String:0,3";
    QTest::newRow("int plus float") << "1 + 0.5"
                                    << "Double:1,5";

    // Variant rules: integers
    QTest::newRow("integer overflow widens") << "2147483647 + 1"
                                             << "Int64:2147483648";
    QTest::newRow("int64 multiply") << "100000 * 100000"
                                    << "Int64:10000000000";
    // There is no wider integer type to move to and no switch to Double, so overflow of Int64 is
    // an error. The literal itself still fits, being the largest Int64; only the addition fails.
    QTest::newRow("int64 overflow") << "9223372036854775807 + 1"
                                    << "compile: Przepełnienie liczby całkowitej (1:57)";
    // The reported column is that of the operator, not of the zero: 1 stands at 37 and div at 39.
    QTest::newRow("division by zero") << "1 div 0"
                                      << "compile: Dzielenie przez zero (1:39)";
    QTest::newRow("mod by zero") << "1 mod 0"
                                 << "compile: Dzielenie przez zero (1:39)";

    // standard library
    QTest::newRow("Copy") << "Copy('abcdef', 2, 3)"
                          << "String:bcd";
    // Copy takes what there is when the count reaches past the end, so asking for ten characters
    // from position 2 gives two.
    QTest::newRow("Copy past end") << "Copy('abc', 2, 10)"
                                   << "String:bc";
    // A start of 0 is moved to 1 and the count stays whole: the result is ab, not just a.
    QTest::newRow("Copy index zero") << "Copy('abc', 0, 2)"
                                     << "String:ab";
    QTest::newRow("Copy beyond") << "Copy('abc', 5, 1)"
                                 << "String:";
    QTest::newRow("Copy default count") << "Copy('abcdef', 3)"
                                        << "String:cdef";
    QTest::newRow("Pos") << "Pos('cd', 'abcdef')"
                         << "Integer:3";
    QTest::newRow("Pos missing") << "Pos('x', 'abc')"
                                 << "Integer:0";
    // An empty search text counts as not found and gives 0, the same answer as a missing one.
    QTest::newRow("Pos empty") << "Pos('', 'abc')"
                               << "Integer:0";
    QTest::newRow("Trim") << "Trim('  a b '#9)"
                          << "String:a b";
    QTest::newRow("TrimLeft") << "TrimLeft('  a ')"
                              << "String:a ";
    QTest::newRow("TrimRight") << "TrimRight('  a ')"
                               << "String:  a";
    QTest::newRow("UpperCase polish") << "UpperCase('zażółć')"
                                      << "String:ZAŻÓŁĆ";
    QTest::newRow("LowerCase") << "LowerCase('ĄBC')"
                               << "String:ąbc";
    QTest::newRow("IntToStr") << "IntToStr(-42)"
                              << "String:-42";
    // Surrounding blanks are accepted here, but other stray characters, as in '4x' below, are an
    // error.
    QTest::newRow("StrToInt") << "StrToInt(' 42 ')"
                              << "Integer:42";
    QTest::newRow("StrToInt hex") << "StrToInt('$10')"
                                  << "Integer:16";
    // Library calls are expected to fail at run time even when their arguments are constants,
    // unlike the operators above. The position is the start of the call, column 37.
    QTest::newRow("StrToInt bad") << "StrToInt('4x')"
                                  << "runtime: '4x' nie jest prawidłową liczbą całkowitą (1:37)";
    QTest::newRow("StrToIntDef") << "StrToIntDef('x', 7)"
                                 << "Integer:7";
    QTest::newRow("FloatToStr") << "FloatToStr(1234.5)"
                                << "String:1234,5";
    // Very large and very small values switch to exponent form, written with a capital E, no plus
    // sign and no padding zeros.
    QTest::newRow("FloatToStr large") << "FloatToStr(1e20)"
                                      << "String:1E20";
    QTest::newRow("FloatToStr small") << "FloatToStr(0.000001)"
                                      << "String:1E-6";
    QTest::newRow("StrToFloat comma") << "StrToFloat('2,25')"
                                      << "Double:2,25";
    QTest::newRow("StrToFloat bad") << "StrToFloat('abc')"
                                    << "runtime: 'abc' nie jest prawidłową liczbą (1:37)";
    QTest::newRow("FormatFloat") << "FormatFloat('0.00', 3.14159)"
                                 << "String:3,14";
    // The thousands separator is a no-break space, U+00A0, not an ordinary blank. The escape takes
    // exactly four hex digits, so the 234 after it is ordinary text.
    QTest::newRow("FormatFloat thousands")
        << "FormatFloat('#,##0.00', 1234567.891)" << QString::fromUtf8("String:1\u00A0234\u00A0567,89");
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2,67. The expected 2,68 needs rounding on the decimal form.
    QTest::newRow("FormatFloat rounding") << "FormatFloat('0.00', 2.675)"
                                          << "String:2,68";
    // Halves go away from zero when formatting, so -1.25 becomes -1,3. Round() follows another
    // rule; see the half-even rows below.
    QTest::newRow("FormatFloat negative") << "FormatFloat('0.0', -1.25)"
                                          << "String:-1,3";
    // A # shows a digit only when there is one to show, so the leading zero is dropped and the
    // text starts with the comma.
    QTest::newRow("FormatFloat hash") << "FormatFloat('#.##', 0.5)"
                                      << "String:,5";
    // Sections are split by semicolons and serve positive, negative and zero values in turn. The
    // negative section supplies its own marking, so no minus sign is added to (5).
    QTest::newRow("FormatFloat sections") << "FormatFloat('0;(0);zero', -5)"
                                          << "String:(5)";
    QTest::newRow("FormatFloat zero section") << "FormatFloat('0;(0);zero', 0)"
                                              << "String:zero";
    QTest::newRow("Format d s") << "Format('%d-%s', [5, 'x'])"
                                << "String:5-x";
    QTest::newRow("Format f") << "Format('%.2f', [2.5])"
                              << "String:2,50";
    // The width pads on the left, and a minus in front of it pads on the right: 42 in five places
    // gets three leading blanks, a in three places gets two trailing ones.
    QTest::newRow("Format width") << "Format('[%5d][%-3s]', [42, 'a'])"
                                  << "String:[   42][a  ]";
    QTest::newRow("Format x") << "Format('%x', [255])"
                              << "String:FF";
    QTest::newRow("Format percent") << "Format('100%%', [])"
                                    << "String:100%";
    QTest::newRow("Format n") << "Format('%n', [1234.5])" << QString::fromUtf8("String:1\u00A0234,50");
    // The message names the single specifier that failed. A text argument isn't accepted for %d,
    // so it isn't silently turned into a number.
    QTest::newRow("Format bad") << "Format('%d', ['x'])"
                                << "runtime: Format '%d' jest nieprawidłowy lub niezgodny z argumentem (1:37)";
    // The star takes the width from the argument list before the value is read, so 4 is the width
    // and 7 the number printed.
    QTest::newRow("Format star width") << "Format('[%*d]', [4, 7])"
                                       << "String:[   7]";
    QTest::newRow("Format missing") << "Format('%d %d', [1])"
                                    << "runtime: Brak argumentu dla formatu '%d' (1:37)";
    // A half goes to the even neighbour: 2.5 gives 2 while 3.5 in the next row gives 4. Both rows
    // are needed, as either alone would also pass with plain rounding down or up.
    QTest::newRow("Round half even") << "Round(2.5)"
                                     << "Integer:2";
    QTest::newRow("Round half even up") << "Round(3.5)"
                                        << "Integer:4";
    QTest::newRow("Round negative") << "Round(-2.6)"
                                    << "Integer:-3";
    QTest::newRow("Trunc") << "Trunc(-2.7)"
                           << "Integer:-2";
    // Int drops the fraction but stays a Double, while Trunc above returns an Integer.
    QTest::newRow("Int") << "Int(2.7)"
                         << "Double:2";
    QTest::newRow("Frac") << "Frac(2.5)"
                          << "Double:0,5";
    QTest::newRow("Abs int") << "Abs(-3)"
                             << "Integer:3";
    QTest::newRow("Abs float") << "Abs(-2.5)"
                               << "Double:2,5";
    QTest::newRow("Sqrt") << "Sqrt(16)"
                          << "Double:4";
    QTest::newRow("Sqrt negative") << "Sqrt(-1)"
                                   << "runtime: Nieprawidłowa operacja zmiennoprzecinkowa (1:37)";
    QTest::newRow("Ord") << "Ord('A')"
                         << "Integer:65";
    QTest::newRow("Ord boolean") << "Ord(True)"
                                 << "Integer:1";
    QTest::newRow("Chr") << "Chr(66)"
                         << "String:B";
    QTest::newRow("EncodeDate") << "EncodeDate(2024, 2, 29)"
                                << "Date:2024-02-29";
    QTest::newRow("EncodeDate invalid") << "EncodeDate(2023, 2, 29)"
                                        << "runtime: Nieprawidłowe składniki daty (1:37)";
    // Dates are day numbers counted from 1899-12-30, so 1900-01-01 is day 2. The date arithmetic
    // and the Null dates in this file rest on the same zero day.
    QTest::newRow("date number") << "Trunc(EncodeDate(1900, 1, 1))"
                                 << "Integer:2";
    QTest::newRow("DateToStr") << "DateToStr(EncodeDate(2024, 3, 5))"
                               << "String:2024-03-05";
    QTest::newRow("StrToDate") << "StrToDate('2024-03-05') = EncodeDate(2024, 3, 5)"
                               << "Boolean:True";
    // The date text is read in the year-month-day form that DateToStr writes; the dotted day-first
    // form is rejected.
    QTest::newRow("StrToDate bad") << "StrToDate('5.3.2024')"
                                   << "runtime: '5.3.2024' nie jest prawidłową datą (1:37)";
    // The fraction of a date is the time of day, so adding 0.5 means noon and 0.75 in the next row
    // means 18:00.
    QTest::newRow("DateTimeToStr") << "DateTimeToStr(EncodeDate(2024, 3, 5) + 0.5)"
                                   << "String:2024-03-05 12:00:00";
    // Minutes are written nn, because mm stands for the month.
    QTest::newRow("FormatDateTime") << "FormatDateTime('dd.mm.yyyy hh:nn', EncodeDate(2024, 3, 5) + 0.75)"
                                    << "String:05.03.2024 18:00";
    // Day and month names are Polish, and the month stays in its base form, marzec, even after a
    // day number. Four letters give the full name and d without a second letter adds no leading
    // zero.
    QTest::newRow("FormatDateTime names") << "FormatDateTime('dddd, d mmmm yy', EncodeDate(2024, 3, 5))"
                                          << "String:wtorek, 5 marzec 24";
    // Text in double quotes is copied as it is. The backslashes belong to the C++ literal; the
    // script sees plain quotes.
    QTest::newRow("FormatDateTime quoted") << "FormatDateTime('yyyy\"r.\"', EncodeDate(2024, 3, 5))"
                                           << "String:2024r.";
    // A value outside the calendar must not fail: the year prints as 0000 and the month name as
    // nothing, leaving the blank and the bar. The bar makes the end of the text visible.
    QTest::newRow("FormatDateTime out of range") << "FormatDateTime('yyyy mmm|', 1e10)"
                                                 << "String:0000 |";
    // Days of the week count from Sunday as 1; 2024-03-03 was a Sunday.
    QTest::newRow("DayOfWeek") << "DayOfWeek(EncodeDate(2024, 3, 3))"
                               << "Integer:1";
    // Without a second argument the step is one month. The day is cut to the length of the target
    // month, so 31 January gives 29 February in a leap year instead of running into March.
    QTest::newRow("IncMonth clamps") << "IncMonth(EncodeDate(2024, 1, 31))"
                                     << "Date:2024-02-29";
    // A negative step may cross years: 14 months before March 2024 is January 2023, with the day
    // kept.
    QTest::newRow("IncMonth back") << "IncMonth(EncodeDate(2024, 3, 15), -14)"
                                   << "Date:2023-01-15";
    // Adding a number to a date keeps the Date type, and 2024 has a 29 February, so two days on
    // from the 28th is 1 March. Subtracting two dates, in the next row, gives a plain Double of
    // days instead.
    QTest::newRow("date plus days") << "EncodeDate(2024, 2, 28) + 2"
                                    << "Date:2024-03-01";
    QTest::newRow("date difference") << "EncodeDate(2024, 3, 1) - EncodeDate(2024, 2, 1)"
                                     << "Double:29";
    QTest::newRow("Now is today") << "Trunc(Now) = Trunc(Date)"
                                  << "Boolean:True";
    QTest::newRow("Time fraction") << "(Time >= 0) and (Time < 1)"
                                   << "Boolean:True";
}

// Puts the expression into a fixed script that assigns it to a Variant, so the result keeps the
// type the expression itself produced.
void TestScriptLanguage::expressions()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    // The statement starts at column 31, the expression at column 37.
    const QString script = QStringLiteral("var r: Variant; begin r := 0; r := (%1); end.").arg(expression);
    Engine engine;
    QString actual = runAndDescribe(engine, script, {QStringLiteral("r")});
    // Drops the variable name so that rows list just the value. An error text has no such prefix
    // and passes through unchanged. remove() deletes every occurrence, so an expected value must
    // not contain "r=" itself.
    actual.remove(QStringLiteral("r="));
    QCOMPARE(actual, expected);
}

// Read as a number or a date a Null is 0, as text the empty text; a typed
// variable still holds the Null itself.
void TestScriptLanguage::nullConversions_data()
{
    // The column holds whole statements, not an expression, so that a row can first store Null in
    // a typed variable and then look at it.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("IntToStr") << "r := IntToStr(Null)"
                              << "String:0";
    QTest::newRow("FloatToStr") << "r := FloatToStr(Null)"
                                << "String:0";
    QTest::newRow("FormatFloat") << "r := FormatFloat('0.00', Null)"
                                 << "String:0,00";
    QTest::newRow("Trunc") << "r := Trunc(Null)"
                           << "Integer:0";
    QTest::newRow("Round") << "r := Round(Null)"
                           << "Integer:0";
    // Null read as 0 is the zero day of the date count, hence 1899-12-30. The next row gets its
    // year from the same day.
    QTest::newRow("DateToStr") << "r := DateToStr(Null)"
                               << "String:1899-12-30";
    QTest::newRow("FormatDateTime") << "r := FormatDateTime('yyyy', Null)"
                                    << "String:1899";
    // The Null passes through an Integer variable first and must give the same 0 as a literal
    // Null.
    QTest::newRow("Null field in IntToStr") << "i := Null; r := IntToStr(i)"
                                            << "String:0";
    QTest::newRow("integer variable keeps Null") << "i := Null; r := VarIsNull(i)"
                                                 << "Boolean:True";
    QTest::newRow("date variable keeps Null") << "d := Null; r := VarIsNull(d)"
                                              << "Boolean:True";
    QTest::newRow("text variable keeps Null") << "s := Null; r := VarIsNull(s)"
                                              << "Boolean:True";
    // Only the library conversions read Null as 0. An operator still sees the Null in the Integer
    // variable and hands it on, so the result isn't 1.
    QTest::newRow("Null in arithmetic stays Null") << "i := Null; r := i + 1"
                                                   << "Null";
}

void TestScriptLanguage::nullConversions()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    Engine engine;
    // Declares a variable of each kind the rows use next to r. The row's text goes between begin
    // and the last semicolon, so it may hold several statements but needs no semicolon at its end.
    const QString script =
        QStringLiteral("var r: Variant; i: Integer; d: TDateTime; s: String; begin %1; end.").arg(statement);
    QString actual = runAndDescribe(engine, script, {QStringLiteral("r")});
    actual.remove(QStringLiteral("r="));
    QCOMPARE(actual, expected);
}

// A row has a full script, a comma-separated list of variables to report and the expected account.
// The values appear in the order of that list, joined by "; ". When the script fails, the account
// is the error alone, even if variables are listed.
void TestScriptLanguage::statements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("variables");
    QTest::addColumn<QString>("expected");

    QTest::newRow("if else") << "var a, b: Integer; begin a := 5; if a > 3 then b := 1 else b := 2; end."
                             << "b"
                             << "b=Integer:1";
    // The else belongs to the nearest if. The outer condition is true and the inner false, so b
    // becomes 2; tied to the outer if, the else would not run and b would stay 0.
    QTest::newRow("dangling else") << "var b: Integer; begin if True then if False then b := 1 else b := 2; end."
                                   << "b"
                                   << "b=Integer:2";
    QTest::newRow("for to") << "var i, s: Integer; begin for i := 1 to 10 do s := s + i; end."
                            << "s"
                            << "s=Integer:55";
    QTest::newRow("for downto") << "var i: Integer; t: String; begin for i := 3 downto 1 do t := t + IntToStr(i); end."
                                << "t"
                                << "t=String:321";
    // The start lies beyond the end, so the body doesn't run at all and s keeps the 7 set before.
    QTest::newRow("for empty range") << "var i, s: Integer; begin s := 7; for i := 5 to 1 do s := 0; end."
                                     << "s"
                                     << "s=Integer:7";
    // The condition is tested before each pass: i goes 0, 2, 4, 6 and the loop stops with 6, past
    // the limit.
    QTest::newRow("while") << "var i: Integer; begin while i < 5 do i := i + 2; end."
                           << "i"
                           << "i=Integer:6";
    QTest::newRow("repeat") << "var i: Integer; begin repeat Inc(i) until i >= 3; end."
                            << "i"
                            << "i=Integer:3";
    // After Break the loop variable keeps the value of the broken pass, 4, while n still has the 3
    // of the pass before.
    QTest::newRow("break")
        << "var i, n: Integer; begin for i := 1 to 100 do begin if i = 4 then Break; n := i; end; end."
        << "n,i"
        << "n=Integer:3; i=Integer:4";
    QTest::newRow("continue")
        << "var i, n: Integer; begin for i := 1 to 6 do begin if i mod 2 = 0 then Continue; n := n + i; end; end."
        << "n"
        << "n=Integer:9";
    // Continue in a repeat loop goes on to the until test and not straight to the top. Only i = 2
    // is skipped, so n is 1 + 3.
    QTest::newRow("continue in repeat")
        << "var i, n: Integer; begin repeat Inc(i); if i = 2 then continue; n := n + i; until i >= 3; end."
        << "n"
        << "n=Integer:4";
    QTest::newRow("exit main") << "var a: Integer; begin a := 1; Exit; a := 2; end."
                               << "a"
                               << "a=Integer:1";
    QTest::newRow("case ordinal") << "var a: Integer; s: String; begin a := 4; case a of 1: s := 'one'; 2, 3: s := "
                                     "'few'; 4..9: s := 'many'; else s := 'other'; end; end."
                                  << "s"
                                  << "s=String:many";
    // The else part takes a list of statements up to end without its own begin, so both
    // assignments run and give xy.
    QTest::newRow("case else") << "var s: String; begin case 42 of 1: s := 'one'; else s := 'x'; s := s + 'y' end; end."
                               << "s"
                               << "s=String:xy";
    QTest::newRow("case string")
        << "var s, r: String; begin s := 'OnSave'; case s of 'OnCreate': r := 'c'; 'OnSave': r := 's'; end; end."
        << "r"
        << "r=String:s";
    // A case without a matching label and without else does nothing and isn't an error.
    QTest::newRow("case no match") << "var r: Integer; begin r := 5; case 3 of 1: r := 1; end; end."
                                   << "r"
                                   << "r=Integer:5";
    // The zero comes from a call, because a constant 1 div 0 would already be refused by the
    // compiler and never reach the except. The failing assignment leaves s at a, and the rest of
    // the try block is skipped.
    QTest::newRow("try except") << "var s: String; begin try s := 'a'; s := s + IntToStr(1 div StrToInt('0')); s := "
                                   "'b'; except s := s + '!'; end; end."
                                << "s"
                                << "s=String:a!";
    QTest::newRow("try finally") << "var s: String; begin try s := 'a'; finally s := s + 'f'; end; end."
                                 << "s"
                                 << "s=String:af";
    // An error runs the inner finally first and then carries on to the outer except, so the order
    // of the letters, fe, is the point of the row.
    QTest::newRow("finally on error")
        << "var s: String; begin try try StrToInt('x'); finally s := 'f'; end; except s := s + 'e'; end; end."
        << "s"
        << "s=String:fe";
    // Exit inside try still runs the finally block and then leaves P, so the assignment of 'no'
    // after it isn't reached.
    QTest::newRow("finally on exit")
        << "var s: String; procedure P; begin try Exit; finally s := 'f'; end; s := 'no'; end; begin P; end."
        << "s"
        << "s=String:f";
    // An empty except is enough to end the error: execution goes on after the block and the script
    // counts as successful.
    QTest::newRow("error after catch") << "var s: String; begin try StrToInt('x'); except end; s := 'ok'; end."
                                       << "s"
                                       << "s=String:ok";
    QTest::newRow("function result")
        << "function Sq(X: Integer): Integer; begin Result := X * X; end; var r: Integer; begin r := Sq(7); end."
        << "r"
        << "r=Integer:49";
    // Assigning to the function's own name sets its result, just as Result does. On the right-hand
    // side the bare name F calls the function.
    QTest::newRow("function name result")
        << "function F: String; begin F := 'v'; end; var r: String; begin r := F; end."
        << "r"
        << "r=String:v";
    // Exit with a value sets the result and leaves at once: F(5) gives 1 and F(-5) gives -1, so 1
    // * 10 - 1 is 9.
    QTest::newRow("exit with value") << "function F(A: Integer): Integer; begin if A > 0 then Exit(1); Result := -1; "
                                        "end; var r: Integer; begin r := F(5) * 10 + F(-5); end."
                                     << "r"
                                     << "r=Integer:9";
    QTest::newRow("recursion") << "function Fib(N: Integer): Integer; begin if N < 2 then Result := N else Result := "
                                  "Fib(N - 1) + Fib(N - 2); end; var r: Integer; begin r := Fib(15); end."
                               << "r"
                               << "r=Integer:610";
    QTest::newRow("var parameter") << "procedure Swap(var A, B: Integer); var T: Integer; begin T := A; A := B; B := "
                                      "T; end; var x, y: Integer; begin x := 1; y := 2; Swap(x, y); end."
                                   << "x,y"
                                   << "x=Integer:2; y=Integer:1";
    // Add2 hands its own var parameter on to Add1, so the reference must reach through two calls
    // to x. A copy at either level would leave x at 0.
    QTest::newRow("var parameter chain")
        << "procedure Add1(var A: Integer); begin A := A + 1; end; procedure Add2(var A: Integer); begin Add1(A); "
           "Add1(A); end; var x: Integer; begin Add2(x); end."
        << "x"
        << "x=Integer:2";
    // F(1) uses the default and gives 11, F(1, 1) gives 2; together 13.
    QTest::newRow("default parameter") << "function F(A: Integer; B: Integer = 10): Integer; begin Result := A + B; "
                                          "end; var r: Integer; begin r := F(1) + F(1, 1); end."
                                       << "r"
                                       << "r=Integer:13";
    QTest::newRow("local shadows global")
        << "var a: Integer; procedure P; var a: Integer; begin a := 5; end; begin a := 1; P; end."
        << "a"
        << "a=Integer:1";
    // A calls B before its body appears, which the forward heading allows. B adds its letter
    // first, so the text is ba.
    QTest::newRow("forward")
        << "procedure B(var s: String); forward; procedure A(var s: String); begin B(s); s := s + 'a'; end; procedure "
           "B(var s: String); begin s := s + 'b'; end; var s: String; begin A(s); end."
        << "s"
        << "s=String:ba";
    QTest::newRow("const section") << "const K = 6 * 7; Name = 'x'; var r: String; begin r := Name + IntToStr(K); end."
                                   << "r"
                                   << "r=String:x42";
    QTest::newRow("initialised var") << "var a: Integer = 5; begin a := a + 1; end."
                                     << "a"
                                     << "a=Integer:6";
    // Assignment converts the value to the declared type of the variable: text to Integer, number
    // to text with a decimal comma, Integer to Double, and text to Boolean without regard to case.
    QTest::newRow("typed conversion")
        << "var i: Integer; s: String; d: Double; b: Boolean; begin i := '12'; s := 3.5; d := 2; b := 'true'; end."
        << "i,s,d,b"
        << "i=Integer:12; s=String:3,5; d=Double:2; b=Boolean:True";
    // The implicit conversion rounds halves to even like Round(), so 2.5 is stored as 2.
    QTest::newRow("float to integer rounds") << "var i: Integer; begin i := 2.5; end."
                                             << "i"
                                             << "i=Integer:2";
    QTest::newRow("null kept in typed") << "var s: String; i: Integer; begin s := Null; i := Null; end."
                                        << "s,i"
                                        << "s=Null; i=Null";
    // Variables start with the zero value of their type, and a date with the zero day. An unset
    // Variant is Empty, which is described differently from Null.
    QTest::newRow("defaults of types") << "var i: Integer; s: String; b: Boolean; d: TDateTime; v: Variant; begin end."
                                       << "i,s,b,d,v"
                                       << "i=Integer:0; s=String:; b=Boolean:False; d=Date:1899-12-30; v=Empty";
    // The constant fits Int64 but not the Integer variable, so the assignment fails when it runs.
    // The position is the start of the statement, column 23.
    QTest::newRow("integer range") << "var i: Integer; begin i := 3000000000; end."
                                   << "i"
                                   << "runtime: Przepełnienie liczby całkowitej (1:23)";
    QTest::newRow("bad integer text")
        << "var i: Integer; begin i := 'x'; end."
        << "i"
        << "runtime: Nie można przekształcić wartości typu (String) na typ (Integer) (1:23)";
    QTest::newRow("string index assign") << "var s: String; begin s := 'abc'; s[2] := 'X'; end."
                                         << "s"
                                         << "s=String:aXc";
    // Reading past the end is an error, not an empty text. The message gives the index used, and
    // the position is the opening bracket.
    QTest::newRow("string index range") << "var s: String; begin s := 'abc'; s := s[4]; end."
                                        << "s"
                                        << "runtime: Indeks znaku poza zakresem (4) (1:40)";
    QTest::newRow("append in place") << "var s: String; i: Integer; begin for i := 1 to 3 do s := s + 'ab'; end."
                                     << "s"
                                     << "s=String:ababab";
    QTest::newRow("Inc Dec") << "var i: Integer; begin Inc(i); Inc(i, 10); Dec(i, 3); end."
                             << "i"
                             << "i=Integer:8";
    // Both routines change the variable in place: Delete removes bcd and leaves aef, then Insert
    // puts XY in front of the second character.
    QTest::newRow("Delete Insert") << "var s: String; begin s := 'abcdef'; Delete(s, 2, 3); Insert('XY', s, 2); end."
                                   << "s"
                                   << "s=String:aXYef";
    // The results come back through var parameters. Word variables are described as Integer.
    QTest::newRow("DecodeDate") << "var y, m, d: Word; begin DecodeDate(EncodeDate(2023, 7, 9), y, m, d); end."
                                << "y,m,d"
                                << "y=Integer:2023; m=Integer:7; d=Integer:9";
    // The line break is essential: a // comment runs to the end of its line, and without \n it
    // would swallow the last assignment and the closing end.
    QTest::newRow("comments")
        << "var a: Integer; begin { one } a := 1; (* two *) a := a + 1; // three\n a := a * 10; end."
        << "a"
        << "a=Integer:20";
    QTest::newRow("program header") << "program Test; var a: Integer; begin a := 3; end."
                                    << "a"
                                    << "a=Integer:3";
    // Items count from 0, unlike characters in a text, and l[0] is short for l.Strings[0]. IndexOf
    // ignores case, so 'B C' finds 'b c'. An item containing a blank is quoted when the list is
    // written as delimited text.
    QTest::newRow("stringlist") << "var l: TStringList; n, i: Integer; s, t: String; begin l := TStringList.Create; "
                                   "l.Add('a'); l.Add('b c'); n := l.Count; s := l.Strings[1] + l[0]; i := "
                                   "l.IndexOf('B C'); l.Delimiter := ';'; t := l.DelimitedText; l.Free; end."
                                << "n,s,i,t"
                                << "n=Integer:2; s=String:b ca; i=Integer:1; t=String:a;\"b c\"";
    // With StrictDelimiter only the semicolon separates, so 'x y' stays whole. Quotes protect the
    // semicolon in q;r, and the two semicolons in a row give an empty item, which makes four.
    QTest::newRow("stringlist delimited text")
        << "var l: TStringList; n: Integer; a, b: String; begin l := TStringList.Create; l.Delimiter := ';'; "
           "l.StrictDelimiter := True; l.DelimitedText := 'x y;\"q;r\";;z'; n := l.Count; a := l[0]; b := l[1]; "
           "l.Free; end."
        << "n,a,b"
        << "n=Integer:4; a=String:x y; b=String:q;r";
    // Without StrictDelimiter blanks separate as well as the delimiter. The script sets no
    // Delimiter, so the comma is the default, and a b,c gives three items.
    QTest::newRow("stringlist not strict") << "var l: TStringList; n: Integer; begin l := TStringList.Create; "
                                              "l.DelimitedText := 'a b,c'; n := l.Count; l.Free; end."
                                           << "n"
                                           << "n=Integer:3";
    // Reading accepts both CR LF and a lone LF, and the break at the end adds no empty item.
    // Writing ends every line, the last included, with CR LF.
    QTest::newRow("stringlist text")
        << "var l: TStringList; n: Integer; t: String; begin l := TStringList.Create; l.Text := "
           "'a'#13#10'b'#10'c'#13#10; n := l.Count; l.Strings[0] := 'z'; t := l.Text; l.Free; end."
        << "n,t"
        << "n=Integer:3; t=String:z\r\nb\r\nc\r\n";
    QTest::newRow("stringlist index error")
        << "var l: TStringList; s: String; begin l := TStringList.Create; s := l[3]; end."
        << "s"
        << "runtime: Indeks listy poza zakresem (3) (1:69)";
    // A second Free on the same object is accepted; only the use of a member afterwards fails. The
    // position is the member name Count, column 87, which rules out the Free calls as the source.
    QTest::newRow("use after free")
        << "var l: TStringList; n: Integer; begin l := TStringList.Create; l.Free; l.Free; n := l.Count; end."
        << "n"
        << "runtime: Obiekt klasy TStringList został już zwolniony (1:87)";
    QTest::newRow("nil object") << "var l: TStringList; n: Integer; begin n := l.Count; end."
                                << "n"
                                << "runtime: Odwołanie do pustego obiektu (nil) (1:46)";
    // The Variant has no declared class, so the members have to be found on the object when the
    // script runs.
    QTest::newRow("object in variant")
        << "var v: Variant; n: Integer; begin v := TStringList.Create; v.Add('x'); n := v.Count; v.Free; end."
        << "n"
        << "n=Integer:1";
    // An object variable starts as nil, so a is True before Create is called. In a := l = nil the
    // second sign is a comparison.
    QTest::newRow("object comparison")
        << "var l: TStringList; a, b: Boolean; begin a := l = nil; l := TStringList.Create; b := l <> nil; l.Free; end."
        << "a,b"
        << "a=Boolean:True; b=Boolean:True";
    QTest::newRow("runtime error position") << "var a: Integer;\nbegin\n  a := 1;\n  a := a div (a - 1);\nend."
                                            << "a"
                                            << "runtime: Dzielenie przez zero (4:10)";
    QTest::newRow("error in procedure") << "procedure P;\nbegin\n  StrToInt('q');\nend;\nbegin\n  P;\nend."
                                        << ""
                                        << "runtime: 'q' nie jest prawidłową liczbą całkowitą (3:3)";
    // The same faulty addition as in the expression table, but the operand is a variable, so the
    // script compiles and the error comes at run time. The position is again the operator.
    QTest::newRow("text plus number at run time")
        << "var v: Variant; begin v := 'a'; v := v + 1; end."
        << "v"
        << "runtime: Nie można przekształcić wartości typu (String) na typ (Double) (1:40)";
    QTest::newRow("boolean arithmetic at run time") << "var v: Variant; begin v := True; v := v * 2; end."
                                                    << "v"
                                                    << "runtime: Nieprawidłowa operacja na wartości (1:41)";
    QTest::newRow("division by zero at run time") << "var v: Variant; begin v := 0; v := 1 / v; end."
                                                  << "v"
                                                  << "runtime: Dzielenie przez zero (1:38)";
    QTest::newRow("int64 overflow at run time") << "var v: Variant; begin v := 9223372036854775807; v := v + 1; end."
                                                << "v"
                                                << "runtime: Przepełnienie liczby całkowitej (1:56)";
    // Null isn't taken as False in a condition; it is an error placed at the if.
    QTest::newRow("null condition")
        << "var a: Integer; begin if Null then a := 1; end."
        << "a" << "runtime: Nie można przekształcić wartości typu (Null) na typ (Boolean) (1:23)";
    // Endless recursion must end in a script error rather than bring down the test program. The
    // stack limit has to be reached before the step budget set in statements(), or the message
    // would differ.
    QTest::newRow("deep recursion") << "procedure P; begin P; end; begin P; end."
                                    << ""
                                    << "runtime: Przepełnienie stosu (1:20)";
    // The loop has no exit of its own, so the run ends only through the step budget that
    // statements() sets.
    QTest::newRow("step budget") << "var i: Integer; begin while True do Inc(i); end."
                                 << ""
                                 << "runtime: Przekroczono limit kroków wykonania skryptu (1:37)";
    // Running out of steps can't be caught: if the except block took it, i would become -1 and the
    // script would finish normally instead of reporting the limit.
    QTest::newRow("budget not catchable")
        << "var i: Integer; begin try while True do i := i + 1; except i := -1; end; end."
        << ""
        << "runtime: Przekroczono limit kroków wykonania skryptu (1:27)";
}

void TestScriptLanguage::statements()
{
    QFETCH(QString, script);
    QFETCH(QString, variables);
    QFETCH(QString, expected);
    Engine engine;
    // Stops the endless loops in the last rows. The limit must stay high enough for the honest
    // rows, the largest being Fib(15) with 1973 calls, and for the deep recursion row to hit the
    // stack limit first.
    engine.setStepBudget(1'000'000);
    // SkipEmptyParts turns an empty column into an empty list; without it the split would give one
    // variable with an empty name.
    QCOMPARE(runAndDescribe(engine, script, variables.split(QLatin1Char(','), Qt::SkipEmptyParts)), expected);
}

// These rows hold the plain error text without the "compile:" prefix, because compileErrors()
// reads it from the engine itself. The position is part of the text.
void TestScriptLanguage::compileErrors_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "Oczekiwano 'begin' (1:1)";
    // At the end of the script the position is one past the last character: the text has nine
    // characters, so column 10.
    QTest::newRow("missing dot") << "begin end"
                                 << "Oczekiwano '.' (1:10)";
    QTest::newRow("missing semicolon") << "var a: Integer;\nbegin\n  a := 1\n  a := 2;\nend."
                                       << "Oczekiwano ';' (4:3)";
    QTest::newRow("undeclared") << "begin\n  x := 1;\nend."
                                << "Niezadeklarowany identyfikator: 'x' (2:3)";
    QTest::newRow("unknown type") << "var a: TFoo; begin end."
                                  << "Niezadeklarowany identyfikator: 'TFoo' (1:8)";
    QTest::newRow("redeclared") << "var a: Integer; a: String; begin end."
                                << "Identyfikator zadeklarowany ponownie: 'a' (1:17)";
    QTest::newRow("assign constant") << "const K = 1; begin K := 2; end."
                                     << "Nie można przypisać wartości stałej 'K' (1:20)";
    // An unclosed text or comment is reported where it opens, not where the line or the script
    // ends.
    QTest::newRow("unterminated string") << "begin\n  ShowMessage('abc);\nend."
                                         << "Niezakończony tekst (2:15)";
    QTest::newRow("unterminated comment") << "begin { end."
                                          << "Niezakończony komentarz (1:7)";
    QTest::newRow("illegal character") << "begin ? end."
                                       << "Niedozwolony znak '?' (1:7)";
    // Copy needs at least a text and a start; only the count may be left out. Argument count
    // errors point to the routine's name, column 27.
    QTest::newRow("too few arguments") << "var s: String; begin s := Copy('a'); end."
                                       << "Za mało parametrów (1:27)";
    QTest::newRow("too many arguments") << "var s: String; begin s := Trim('a', 'b'); end."
                                        << "Za dużo parametrów (1:27)";
    // Inc changes its argument, so it needs a variable. The position is the argument and not the
    // call.
    QTest::newRow("var needs variable") << "begin Inc(5); end."
                                        << "Wymagana zmienna (1:11)";
    QTest::newRow("procedure as value") << "procedure P; begin end; var a: Integer; begin a := P; end."
                                        << "'P' jest procedurą i nie ma wartości (1:52)";
    QTest::newRow("expression as statement") << "var a: Integer; begin a; end."
                                             << "Oczekiwano instrukcji, a znaleziono wyrażenie (1:23)";
    QTest::newRow("break outside loop") << "begin Break; end."
                                        << "BREAK lub CONTINUE poza pętlą (1:7)";
    QTest::newRow("case float label") << "begin case 1 of 1.5: ; end; end."
                                      << "Oczekiwano stałej porządkowej lub tekstowej (1:17)";
    // Labels must be known at compile time, so a variable is refused even though its type would
    // fit.
    QTest::newRow("case variable label") << "var a: Integer; begin case 1 of a: ; end; end."
                                         << "Oczekiwano wyrażenia stałego (1:33)";
    QTest::newRow("unknown member") << "var l: TStringList; begin l.Foo; end."
                                    << "Niezadeklarowany identyfikator: 'Foo' (1:29)";
    QTest::newRow("with") << "begin with x do ; end."
                          << "Instrukcja 'with' nie jest obsługiwana (1:7)";
    // The missing body can only be noticed later, but the error points back to the name in the
    // forward heading.
    QTest::newRow("forward unsatisfied") << "procedure P; forward; begin end."
                                         << "Brak definicji zapowiedzianej procedury lub funkcji: 'P' (1:11)";
    // Twenty digits exceed Int64, whose largest value has nineteen, so the literal itself is
    // refused.
    QTest::newRow("integer constant too large") << "begin Inc(99999999999999999999); end."
                                                << "Stała całkowita jest zbyt duża (1:11)";
    // The 2000 nested parentheses must give an orderly error instead of exhausting the parser's
    // stack. The expected text stops after "(1:", which leaves the column open, since it depends
    // on the depth limit.
    QTest::newRow("nesting too deep") << QString("var a: Integer; begin a := %1 1 %2; end.")
                                             .arg(QString(2000, QLatin1Char('(')), QString(2000, QLatin1Char(')')))
                                      << "Zbyt głębokie zagnieżdżenie (1:";
    // A flat chain of 5000 additions has no parentheses, yet it must be refused as well. The
    // column is left open here too.
    QTest::newRow("expression too long")
        << QString("var a: Integer; begin a := 0%1; end.").arg(QString("+a").repeated(5000))
        << "Wyrażenie jest zbyt złożone (1:";
    QTest::newRow("exit value in procedure") << "procedure P; begin Exit(1); end; begin end."
                                             << "Exit z wartością jest dozwolone tylko w funkcji (1:20)";
}

// Compiles without running, checks the error text, and then makes sure that execute() refuses a
// script that didn't compile.
void TestScriptLanguage::compileErrors()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    Engine engine;
    engine.setScript(script);
    QVERIFY(!engine.compile());
    // Only the beginning has to match, which lets the two limit rows leave out their column. The
    // second argument prints the actual text when the check fails.
    QVERIFY2(engine.errorText().startsWith(expected), qPrintable(engine.errorText()));
    QVERIFY(!engine.execute());
}

// Supplies a main() that needs no display. The .moc file is included below it because the Q_OBJECT
// class is defined in a .cpp file and its generated code has to see that definition.
QTEST_GUILESS_MAIN(TestScriptLanguage)
#include "tst_scriptlanguage.moc"
