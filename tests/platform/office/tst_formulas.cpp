// The formula evaluator: every function of the declared set as a table of
// (formula, inputs) -> value, error propagation, recalculation of what
// depends on a written cell, and formulas outside the set.
#include "officefixture.h"

#include "platform/office/workbook.h"

#include <QTest>

using namespace arvena::office;

namespace {

// "n:7", "s:abc", "b:TRUE", "e:#DIV/0!", "empty".
QString describe(const CellValue &v)
{
    // The prefix keeps values apart that look alike: the number 3 is "n:3", the text 3 is "s:3".
    switch (v.type) {
    case CellValue::Type::Empty:
        return QStringLiteral("empty");
    case CellValue::Type::Number:
        // Twelve significant digits hide binary rounding noise: 0.1+0.2, stored as
        // 0.30000000000000004, comes out as "n:0.3".
        return QStringLiteral("n:") + QString::number(v.number, 'g', 12);
    case CellValue::Type::Text:
        return QStringLiteral("s:") + v.text;
    case CellValue::Type::Boolean:
        return QStringLiteral("b:") + v.toText();
    case CellValue::Type::Error:
        return QStringLiteral("e:") + v.toText();
    }
    // Reached only by a type outside the cases above; the empty result then matches no expected
    // value in the table.
    return {};
}

// Inputs as "A1=5; A2='abc; A3=TRUE; B1==A1*2": a number, a text after
// the apostrophe, a logical value, or a formula after "=".
void fill(Workbook &wb, const QString &inputs)
{
    // Items are written one after another, so a text cannot contain a semicolon. An empty string
    // yields no items and leaves the workbook as it was.
    for (const QString &item : inputs.split(u';', Qt::SkipEmptyParts)) {
        // The first "=" separates cell and value: "B1==A1*2" splits into "B1" and "=A1*2", so a
        // second "=" marks a formula.
        const qsizetype eq = item.indexOf(u'=');
        int row, col;
        // A failed check returns from this helper only; the calling test is marked as failed but
        // still runs on.
        QVERIFY2(parseCell(item.left(eq).trimmed(), row, col), qPrintable(item));
        const QString v = item.mid(eq + 1).trimmed();
        bool isNumber = false;
        const double n = v.toDouble(&isNumber);
        // The markers are tested before the number, so "'5" is written as the text 5 and not as a
        // number.
        if (v.startsWith(u'='))
            wb.setFormula(0, row, col, v);
        else if (v.startsWith(u'\''))
            wb.setCell(0, row, col, v.mid(1));
        else if (v == u"TRUE" || v == u"FALSE")
            wb.setCell(0, row, col, v == u"TRUE");
        else if (isNumber)
            wb.setCell(0, row, col, n);
        else
            QFAIL(qPrintable(QStringLiteral("bad input ") + item));
    }
}

} // namespace

// One object serves the whole run, and Qt Test calls the slots in the order declared here.
// functions must therefore stay ahead of everyDeclaredFunctionIsCovered, which reads the names
// that functions gathered in m_covered. The other tests each build their own Workbook and depend
// on nothing shared.
class TestFormulas : public QObject {
    Q_OBJECT

private slots:
    void functions_data();
    void functions();
    void everyDeclaredFunctionIsCovered();
    void writeRecalculatesDependents();
    void onlyDependentsAreRecalculated();
    void unsupportedFunctionKeepsCachedValue();
    void circularReferenceKeepsValues();
    void longChainRecalculates();
    void syntaxErrorChangesNothing();

private:
    // Upper-case function names seen in formulas whose rows passed; a name is repeated when
    // several rows call it.
    QStringList m_covered;
};

void TestFormulas::functions_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QString>("expected");

    // Three numbers, a text and a logical value in one column, so that each aggregate shows which
    // kinds it takes from a range.
    const QString nums = QStringLiteral("A1=1; A2=2; A3=3; A4='x; A5=TRUE");
    // operators and precedence
    QTest::newRow("precedence") << "1+2*3" << "" << "n:7";
    QTest::newRow("power before product") << "2*3^2" << "" << "n:18";
    // The sign binds tighter than the power: (-2)^2 is 4, not -(2^2).
    QTest::newRow("negation before power") << "-2^2" << "" << "n:4";
    // Grouped from the left: (2^3)^2 is 64, whereas grouping from the right would give 2^9 = 512.
    QTest::newRow("power left to right") << "2^3^2" << "" << "n:64";
    QTest::newRow("percent") << "50%*10" << "" << "n:5";
    // The sum is formed first, then joined as text: 3 and 3 give "33".
    QTest::newRow("concat below plus") << "1+2&3" << "" << "s:33";
    QTest::newRow("comparison lowest") << "1+1=2" << "" << "b:TRUE";
    QTest::newRow("text compare ignores case") << "\"abc\"=\"ABC\"" << "" << "b:TRUE";
    // Between kinds the order is fixed, and a text ranks above a number whatever either holds.
    QTest::newRow("text after numbers") << "\"a\">5" << "" << "b:TRUE";
    QTest::newRow("not equal") << "A1<>2" << "A1=1" << "b:TRUE";
    QTest::newRow("empty is zero") << "A9+1" << "" << "n:1";
    QTest::newRow("numeric text") << "\"3\"*2" << "" << "n:6";
    QTest::newRow("text in arithmetic") << "A1+1" << "A1='x" << "e:#VALUE!";
    QTest::newRow("division by zero") << "1/0" << "" << "e:#DIV/0!";
    QTest::newRow("error propagates") << "(1/0)+A1" << "A1=1" << "e:#DIV/0!";
    // Both operands of the plus would fail, the right one with #VALUE!; the error of the left one
    // is reported.
    QTest::newRow("left error wins") << "A1/0+A2" << "A1=1; A2='x" << "e:#DIV/0!";
    QTest::newRow("unknown name") << "nieznana+1" << "" << "e:#NAME?";
    QTest::newRow("unknown sheet") << "Brak!A1" << "" << "e:#REF!";
    QTest::newRow("absolute refs") << "$A$1+A$2+$A3" << nums << "n:6";
    // The plus is worked out before the join, and the sum is written in short form without its
    // binary noise.
    QTest::newRow("concat number general") << "\"x\"&0.1+0.2" << "" << "s:x0.3";
    QTest::newRow("concat boolean") << "\"x\"&TRUE" << "" << "s:xTRUE";
    // aggregates
    QTest::newRow("SUM range skips text and logical") << "SUM(A1:A5)" << nums << "n:6";
    // Values given directly are converted, 1 + 1 + 2 = 4, while the same kinds inside a range are
    // skipped, as in the row above.
    QTest::newRow("SUM direct logical counts") << "SUM(1,TRUE,\"2\")" << "" << "n:4";
    QTest::newRow("SUM direct text fails") << "SUM(1,\"x\")" << "" << "e:#VALUE!";
    QTest::newRow("SUM error in range") << "SUM(A1:A2)" << "A1=1; A2==1/0" << "e:#DIV/0!";
    QTest::newRow("SUM whole column") << "SUM(A:A)" << nums << "n:6";
    // Rows 2 and 3 hold 1 and 2; the 10 in row 4 must stay out. The next row checks that a plain
    // number is not taken for the start of such a range.
    QTest::newRow("SUM whole rows") << "SUM(2:$3)" << "A2=1; C3=2; A4=10" << "n:3";
    QTest::newRow("number is not a row range") << "2+3" << "" << "n:5";
    QTest::newRow("AVERAGE") << "AVERAGE(A1:A5)" << nums << "n:2";
    // With no numbers found the count is 0, hence the division error; MAX over nothing gives 0
    // instead.
    QTest::newRow("AVERAGE nothing") << "AVERAGE(B1:B3)" << "" << "e:#DIV/0!";
    QTest::newRow("MIN") << "MIN(A1:A5,0.5)" << nums << "n:0.5";
    QTest::newRow("MAX") << "MAX(A1:A5)" << nums << "n:3";
    QTest::newRow("MAX nothing") << "MAX(B1:B3)" << "" << "n:0";
    // The range gives three numbers and the direct "4" is a fourth; "x" is passed over without an
    // error.
    QTest::newRow("COUNT") << "COUNT(A1:A5,\"4\",\"x\")" << nums << "n:4";
    QTest::newRow("COUNTA") << "COUNTA(A1:A9)" << nums << "n:5";
    QTest::newRow("COUNTIF greater") << "COUNTIF(A1:A5,\">1\")" << nums << "n:2";
    QTest::newRow("COUNTIF number") << "COUNTIF(A1:A5,2)" << nums << "n:1";
    QTest::newRow("COUNTIF wildcard") << "COUNTIF(A1:A3,\"a*\")" << "A1='abc; A2='ABX; A3='bac" << "n:2";
    // The text x and the number 1 both count, since a value of another kind also differs from abc.
    QTest::newRow("COUNTIF not equal") << "COUNTIF(A1:A3,\"<>abc\")" << "A1='abc; A2='x; A3=1" << "n:2";
    QTest::newRow("COUNTIF blank") << "COUNTIF(A1:A4,\"\")" << "A1='abc; A3=1" << "n:2";
    // Cells that were never written count as blank: 1048576 rows less the one filled gives
    // 1048575.
    QTest::newRow("COUNTIF blank whole column") << "COUNTIF(C:C,\"\")" << "C2=1" << "n:1048575";
    // A1 and A3 are blank, so B1 and B3 are added: 1 + 4 = 5.
    QTest::newRow("SUMIF blank criteria") << "SUMIF(A1:A3,\"\",B1:B3)" << "A2='x; B1=1; B2=2; B3=4" << "n:5";
    // The range spans 1048576 rows by 16384 columns, over 17 billion cells, of which the inputs
    // fill two; visiting every cell would not finish in useful time.
    QTest::newRow("SUM over a sparse sheet") << "SUM(A:XFD)" << "A1=1; XFD1048576=2" << "n:3";
    QTest::newRow("SUMIF") << "SUMIF(A1:A3,\">=2\")" << nums << "n:5";
    QTest::newRow("SUMIF other range") << "SUMIF(A1:A3,\"b\",B1:B3)" << "A1='a; A2='b; A3='b; B1=1; B2=2; B3=4"
                                      << "n:6";
    // logic
    QTest::newRow("IF true") << "IF(A1>0,\"tak\",\"nie\")" << "A1=1" << "s:tak";
    QTest::newRow("IF false without else") << "IF(A1>5,1)" << "A1=1" << "b:FALSE";
    // The branch not taken must not pass on its error.
    QTest::newRow("IF skips error of other branch") << "IF(TRUE,1,1/0)" << "" << "n:1";
    QTest::newRow("IF condition error") << "IF(1/0,1,2)" << "" << "e:#DIV/0!";
    QTest::newRow("IFERROR error") << "IFERROR(1/0,\"brak\")" << "" << "s:brak";
    QTest::newRow("IFERROR value") << "IFERROR(5,\"brak\")" << "" << "n:5";
    QTest::newRow("AND") << "AND(A1,A2>1)" << "A1=TRUE; A2=2" << "b:TRUE";
    // The text in A4 is skipped because it comes from a range; given directly, as in the next row,
    // a text is an error.
    QTest::newRow("AND range ignores text") << "AND(A1:A4)" << nums << "b:TRUE";
    QTest::newRow("AND text fails") << "AND(\"x\")" << "" << "e:#VALUE!";
    QTest::newRow("OR") << "OR(A1>5,A2=2)" << "A1=1; A2=2" << "b:TRUE";
    QTest::newRow("NOT") << "NOT(A1)" << "A1=0" << "b:TRUE";
    // numbers
    QTest::newRow("ROUND half away from zero") << "ROUND(-2.5,0)" << "" << "n:-3";
    // 2.675 has no exact binary form and is stored slightly lower, so plain rounding of the stored
    // value would give 2.67.
    QTest::newRow("ROUND binary fraction") << "ROUND(2.675,2)" << "" << "n:2.68";
    QTest::newRow("ROUND tens") << "ROUND(1234,-2)" << "" << "n:1200";
    // Rounds away from zero, so a negative number moves down: -1.21 becomes -1.3.
    QTest::newRow("ROUNDUP") << "ROUNDUP(-1.21,1)" << "" << "n:-1.3";
    QTest::newRow("ROUNDDOWN") << "ROUNDDOWN(1.29,1)" << "" << "n:1.2";
    QTest::newRow("INT negative") << "INT(-1.5)" << "" << "n:-2";
    QTest::newRow("ABS") << "ABS(-4)" << "" << "n:4";
    // The result takes the sign of the divisor: -3 - 2 * INT(-1.5) = -3 + 4 = 1.
    QTest::newRow("MOD sign of divisor") << "MOD(-3,2)" << "" << "n:1";
    QTest::newRow("MOD by zero") << "MOD(3,0)" << "" << "e:#DIV/0!";
    QTest::newRow("POWER") << "POWER(2,10)" << "" << "n:1024";
    QTest::newRow("POWER zero negative") << "POWER(0,-1)" << "" << "e:#DIV/0!";
    QTest::newRow("SQRT") << "SQRT(16)" << "" << "n:4";
    QTest::newRow("SQRT negative") << "SQRT(-1)" << "" << "e:#NUM!";
    // lookups
    const QString table = QStringLiteral("A1=1; A2=5; A3=10; B1='mały; B2='średni; B3='duży; C1='x; C2='Y");
    // 7 is not in column A; the largest key not above it is 5, in the second row. A key below the
    // first one, 0 against 1, has no such row and gives #N/A.
    QTest::newRow("VLOOKUP approximate") << "VLOOKUP(7,A1:B3,2)" << table << "s:średni";
    QTest::newRow("VLOOKUP exact") << "VLOOKUP(10,A1:B3,2,FALSE)" << table << "s:duży";
    QTest::newRow("VLOOKUP missing") << "VLOOKUP(7,A1:B3,2,FALSE)" << table << "e:#N/A";
    QTest::newRow("VLOOKUP below first") << "VLOOKUP(0,A1:B3,2)" << table << "e:#N/A";
    QTest::newRow("VLOOKUP column beyond") << "VLOOKUP(1,A1:B3,3)" << table << "e:#REF!";
    QTest::newRow("VLOOKUP text ignores case") << "VLOOKUP(\"y\",C1:C2,1,FALSE)" << table << "s:Y";
    QTest::newRow("HLOOKUP") << "HLOOKUP(\"b\",A1:C2,2,FALSE)" << "A1='a; B1='b; C1='c; A2=1; B2=2; C2=3"
                             << "n:2";
    QTest::newRow("MATCH exact") << "MATCH(5,A1:A3,0)" << table << "n:2";
    QTest::newRow("MATCH approximate") << "MATCH(9,A1:A3)" << table << "n:2";
    // With -1 the keys descend and the smallest one not below 6 is wanted: 10, at position 1.
    QTest::newRow("MATCH descending") << "MATCH(6,A1:A3,-1)" << "A1=10; A2=5; A3=1" << "n:1";
    QTest::newRow("MATCH wildcard") << "MATCH(\"ś*\",B1:B3,0)" << table << "n:2";
    QTest::newRow("INDEX") << "INDEX(A1:B3,2,2)" << table << "s:średni";
    // In a range of one row the single index counts columns, so 3 means C1.
    QTest::newRow("INDEX one row") << "INDEX(A1:C1,3)" << table << "s:x";
    QTest::newRow("INDEX beyond") << "INDEX(A1:B3,4,1)" << table << "e:#REF!";
    // Row 0 selects the whole column, and SUM receives it as a range: 1 + 5 + 10 = 16.
    QTest::newRow("INDEX column in SUM") << "SUM(INDEX(A1:B3,0,1))" << table << "n:16";
    QTest::newRow("INDEX MATCH") << "INDEX(B1:B3,MATCH(10,A1:A3,0))" << table << "s:duży";
    // dates
    QTest::newRow("DATE") << "DATE(2024,1,31)" << "" << "n:45322";
    // Month 14 of 2024 runs on into February 2025: 45658 is 1 January 2025, and 31 days more give
    // 45689.
    QTest::newRow("DATE month overflow") << "DATE(2024,14,1)" << "" << "n:45689";
    QTest::newRow("YEAR") << "YEAR(45322)" << "" << "n:2024";
    QTest::newRow("MONTH") << "MONTH(45322)" << "" << "n:1";
    QTest::newRow("DAY") << "DAY(45322.75)" << "" << "n:31";
    QTest::newRow("YEAR negative") << "YEAR(-1)" << "" << "e:#NUM!";
    // February 2024 has no day 31, so the date is held at the 29th: 45322 + 29 = 45351.
    QTest::newRow("EDATE end of month") << "EDATE(DATE(2024,1,31),1)" << "" << "n:45351";
    QTest::newRow("EOMONTH") << "EOMONTH(DATE(2023,2,10),0)" << "" << "n:44985";
    QTest::newRow("EOMONTH back") << "EOMONTH(DATE(2024,3,15),-1)" << "" << "n:45351";
    // The clock functions are checked against each other and a past date, as no fixed value would
    // stay right.
    QTest::newRow("TODAY") << "TODAY()=INT(NOW())" << "" << "b:TRUE";
    QTest::newRow("NOW after 2024") << "NOW()>DATE(2024,1,1)" << "" << "b:TRUE";
    // texts
    QTest::newRow("TEXT decimals") << "TEXT(1234.5,\"0.00\")" << "" << "s:1234.50";
    QTest::newRow("TEXT thousands") << "TEXT(1234567.891,\"#,##0.00\")" << "" << "s:1,234,567.89";
    QTest::newRow("TEXT percent") << "TEXT(0.256,\"0.0%\")" << "" << "s:25.6%";
    QTest::newRow("TEXT date") << "TEXT(DATE(2024,3,5),\"dd.mm.yyyy\")" << "" << "s:05.03.2024";
    QTest::newRow("TEXT iso date") << "TEXT(45322,\"yyyy-mm-dd\")" << "" << "s:2024-01-31";
    // 0.5 is noon and 1/1440 of a day is one minute.
    QTest::newRow("TEXT time") << "TEXT(0.5+1/1440,\"hh:mm\")" << "" << "s:12:01";
    // Doubled quotes inside a formula text stand for one quote, so the format read is 0 "zł", with
    // the unit as a literal.
    QTest::newRow("TEXT negative literal") << "TEXT(-5,\"0 \"\"zł\"\"\")" << "" << "s:-5 zł";
    QTest::newRow("TEXT of text") << "TEXT(\"abc\",\"0.00\")" << "" << "s:abc";
    // The Polish letters r for year and g for hour must give the same results as y and h above.
    QTest::newRow("TEXT polish date") << "TEXT(DATE(2024,3,5),\"dd.mm.rrrr\")" << "" << "s:05.03.2024";
    QTest::newRow("TEXT polish time") << "TEXT(0.5+1/1440,\"gg:mm\")" << "" << "s:12:01";
    QTest::newRow("TEXT polish names") << "TEXT(DATE(2024,3,5),\"dddd, d mmmm rrrr\")" << ""
                                       << "s:wtorek, 5 marzec 2024";
    // The pattern's own separators carry over to the result: a space between thousands and a comma
    // before decimals.
    QTest::newRow("TEXT polish thousands") << "TEXT(1234567.891,\"# ##0,00\")" << "" << "s:1 234 567,89";
    QTest::newRow("TEXT polish decimals") << "TEXT(-2.5,\"0,00 \"\"zł\"\"\")" << "" << "s:-2,50 zł";
    QTest::newRow("TEXT polish percent") << "TEXT(0.256,\"0,0%\")" << "" << "s:25,6%";
    // Here the comma still groups thousands, although in the Polish patterns above it marks the
    // decimals.
    QTest::newRow("TEXT invariant thousands kept") << "TEXT(1234,\"#,##0\")" << "" << "s:1,234";
    // Counts characters and not UTF-8 bytes, of which each of these two letters takes two.
    QTest::newRow("LEFT") << "LEFT(\"Łódź\",2)" << "" << "s:Łó";
    QTest::newRow("LEFT default") << "LEFT(\"abc\")" << "" << "s:a";
    QTest::newRow("LEFT negative") << "LEFT(\"abc\",-1)" << "" << "e:#VALUE!";
    QTest::newRow("RIGHT") << "RIGHT(\"abcdef\",3)" << "" << "s:def";
    QTest::newRow("MID") << "MID(\"abcdef\",2,3)" << "" << "s:bcd";
    // A start past the end gives an empty text, while a start below 1, in the next row, is an
    // error.
    QTest::newRow("MID beyond") << "MID(\"abc\",5,1)" << "" << "s:";
    QTest::newRow("MID start zero") << "MID(\"abc\",0,1)" << "" << "e:#VALUE!";
    QTest::newRow("LEN number") << "LEN(12.5)" << "" << "n:4";
    QTest::newRow("UPPER") << "UPPER(\"żółw\")" << "" << "s:ŻÓŁW";
    QTest::newRow("LOWER") << "LOWER(\"ĄBC\")" << "" << "s:ąbc";
    QTest::newRow("TRIM") << "TRIM(\"  a   b  \")" << "" << "s:a b";
    QTest::newRow("SUBSTITUTE all") << "SUBSTITUTE(\"a-b-c\",\"-\",\"+\")" << "" << "s:a+b+c";
    QTest::newRow("SUBSTITUTE instance") << "SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)" << "" << "s:a-b+c";
    QTest::newRow("CONCATENATE") << "CONCATENATE(A1,\" \",A2,1)" << "A1='Jan; A2='Kowalski" << "s:Jan Kowalski1";
    QTest::newRow("VALUE") << "VALUE(\" 12.5 \")" << "" << "n:12.5";
    QTest::newRow("VALUE percent") << "VALUE(\"50%\")" << "" << "n:0.5";
    QTest::newRow("VALUE text") << "VALUE(\"abc\")" << "" << "e:#VALUE!";
    QTest::newRow("ISBLANK") << "ISBLANK(A1)" << "" << "b:TRUE";
    QTest::newRow("ISBLANK empty text") << "ISBLANK(A1)" << "A1='x" << "b:FALSE";
    // A text made of digits stays a text; only arithmetic converts it.
    QTest::newRow("ISNUMBER") << "ISNUMBER(A1)" << "A1='5" << "b:FALSE";
    QTest::newRow("ISERROR") << "ISERROR(A1)" << "A1==1/0" << "b:TRUE";
    QTest::newRow("function names any case") << "sum(1,2)" << "" << "n:3";
    // A wrong argument count is a result in the cell, unlike the syntax errors of
    // syntaxErrorChangesNothing, for which setFormula throws.
    QTest::newRow("wrong argument count") << "ABS(1,2)" << "" << "e:#VALUE!";
    // Relies on Arkusz1 being the name of the first sheet in a new workbook.
    QTest::newRow("sheet reference") << "'Arkusz1'!A1*2" << "A1=4" << "n:8";
}

void TestFormulas::functions()
{
    QFETCH(QString, formula);
    QFETCH(QString, inputs);
    QFETCH(QString, expected);
    Workbook wb;
    fill(wb, inputs);
    // Row 19, column 9 is J20, a cell that no row's inputs write. The inputs are in place first,
    // so the formula finds them when it is set.
    wb.setFormula(0, 19, 9, formula);
    // A mismatch returns here, so a failing row adds no names to m_covered.
    QCOMPARE(describe(wb.value(0, 19, 9)), expected);
    // Takes each run of letters directly before a bracket, nested calls included:
    // INDEX(B1:B3,MATCH(10,A1:A3,0)) yields INDEX and MATCH. The formula is upper-cased first, so
    // "sum(1,2)" counts for SUM.
    static const QRegularExpression call(QStringLiteral("([A-Z]+)\\("));
    for (auto it = call.globalMatch(formula.toUpper()); it.hasNext();)
        m_covered << it.next().captured(1);
}

void TestFormulas::everyDeclaredFunctionIsCovered()
{
    // All gaps are gathered before the check, so one failure names every function without a row.
    QStringList missing;
    // Kept by hand: a function added to the evaluator is checked for coverage only once its name
    // is added here.
    for (const QString &name : QStringList{"SUM", "AVERAGE", "MIN", "MAX", "COUNT", "COUNTA", "COUNTIF", "SUMIF", "IF",
                                           "IFERROR", "AND", "OR", "NOT", "ROUND", "ROUNDUP", "ROUNDDOWN", "INT",
                                           "ABS", "MOD", "POWER", "SQRT", "VLOOKUP", "HLOOKUP", "INDEX", "MATCH",
                                           "DATE", "YEAR", "MONTH", "DAY", "TODAY", "NOW", "EDATE", "EOMONTH", "TEXT",
                                           "LEFT", "RIGHT", "MID", "LEN", "UPPER", "LOWER", "TRIM", "SUBSTITUTE",
                                           "CONCATENATE", "VALUE", "ISBLANK", "ISNUMBER", "ISERROR"})
        if (!m_covered.contains(name))
            missing << name;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
}

void TestFormulas::writeRecalculatesDependents()
{
    Workbook wb;
    wb.addSheet(QStringLiteral("Wyniki"));
    fill(wb, QStringLiteral("A1=2; A2=3; B1==A1*A2; B2==SUM(A1:A2)+B1; C1==IF(B2>20,\"dużo\",\"mało\")"));
    // The new sheet has index 1, and its formula reads across to the first one; a leading "=" is
    // not required.
    wb.setFormula(1, 0, 0, QStringLiteral("Arkusz1!B2*10"));
    // B1 is 2*3 = 6 and B2 is 2+3+6 = 11, which is not above 20, so C1 says "mało".
    QCOMPARE(wb.cell(0, 1, 1).toDouble(), 11.0);
    QCOMPARE(wb.cell(0, 0, 2).toString(), QStringLiteral("mało"));

    // A2 becomes 10 and the change runs through four formulas: B1 is 20, B2 is 12 + 20 = 32, C1
    // turns to "dużo", and the other sheet shows 320.
    wb.setCell(0, 1, 0, 10);
    QCOMPARE(wb.cell(0, 0, 1).toDouble(), 20.0);
    QCOMPARE(wb.cell(0, 1, 1).toDouble(), 32.0);
    QCOMPARE(wb.cell(0, 0, 2).toString(), QStringLiteral("dużo"));
    QCOMPARE(wb.cell(1, 0, 0).toDouble(), 320.0);

    // A value over a formula removes it; what read the formula follows.
    wb.setCell(0, 0, 1, 1);
    QVERIFY(wb.formula(0, 0, 1).isEmpty());
    // B1 is now the plain value 1, so B2 is 2 + 10 + 1 = 13.
    QCOMPARE(wb.cell(0, 1, 1).toDouble(), 13.0);
}

void TestFormulas::onlyDependentsAreRecalculated()
{
    // NOW() in a formula that does not read the written cell would change
    // if everything were computed again.
    Workbook wb;
    fill(wb, QStringLiteral("A1=1; B1==A1+1"));
    wb.setFormula(0, 0, 2, QStringLiteral("NOW()"));
    const double before = wb.value(0, 0, 2).number;
    // Gives a second evaluation of NOW() a later moment to return, so that it could be told from
    // the first.
    QTest::qSleep(20);
    wb.setCell(0, 0, 0, 5);
    // Shows that the write did trigger a recalculation; without this the unchanged NOW() would
    // prove nothing.
    QCOMPARE(wb.value(0, 0, 1).number, 6.0);
    QCOMPARE(wb.value(0, 0, 2).number, before);
}

void TestFormulas::unsupportedFunctionKeepsCachedValue()
{
    // Each formula comes with a stored result, so C1 has a value to fall back on although XIRR
    // cannot be computed.
    const QByteArray rows = "<row r=\"1\"><c r=\"A1\"><v>4</v></c>"
                            "<c r=\"B1\"><f>A1*2</f><v>8</v></c>"
                            "<c r=\"C1\"><f>XIRR(A1:B1,A1:B1)+A1</f><v>0.125</v></c>"
                            "<c r=\"D1\"><f>C1+A1</f><v>4.125</v></c></row>";
    // Has to precede open, during which the warning is expected; the test also fails if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("declared set.*XIRR")));
    Workbook wb = Workbook::open(test::xlsx({{QStringLiteral("Arkusz1"), rows}}), QStringLiteral("xlsx"));
    QCOMPARE(wb.unsupportedFunctions(), QStringList{QStringLiteral("XIRR")});
    wb.setCell(0, 0, 0, 10);
    QCOMPARE(wb.cell(0, 0, 1).toDouble(), 20.0);
    QCOMPARE(wb.cell(0, 0, 2).toDouble(), 0.125); // never an error, never recomputed
    // D1 is computed afresh from the kept value of C1: 0.125 + 10 = 10.125.
    QCOMPARE(wb.cell(0, 0, 3).toDouble(), 10.125);
    QCOMPARE(wb.formula(0, 0, 2), QStringLiteral("XIRR(A1:B1,A1:B1)+A1"));
}

void TestFormulas::circularReferenceKeepsValues()
{
    // B1 and C1 read each other, and B1 also reads A1, so a write to A1 draws the whole ring into
    // recalculation.
    const QByteArray rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>A1+C1</f><v>7</v></c>"
                            "<c r=\"C1\"><f>B1+1</f><v>8</v></c></row>";
    Workbook wb = Workbook::open(test::xlsx({{QStringLiteral("Arkusz1"), rows}}), QStringLiteral("xlsx"));
    // Set after open, so it is the write to A1 that must produce the warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("circular")));
    wb.setCell(0, 0, 0, 2);
    // Only the kind is checked: the cells must hold numbers rather than an error, whichever
    // numbers they are.
    QVERIFY(wb.value(0, 0, 1).isNumber());
    QVERIFY(wb.value(0, 0, 2).isNumber());
}

void TestFormulas::longChainRecalculates()
{
    // Deep chains are walked without recursion.
    Workbook wb;
    wb.setCell(0, 0, 0, 0);
    // row counts from 0 but cell names from 1, so each formula reads the cell just above: row 1 is
    // A2 and holds "A1+1".
    for (int row = 1; row < 20000; ++row)
        wb.setFormula(0, row, 0, QStringLiteral("A%1+1").arg(row));
    wb.setCell(0, 0, 0, 5);
    // A20000 lies 19999 steps below A1, so 5 + 19999 = 20004.
    QCOMPARE(wb.value(0, 19999, 0).number, 20004.0);
}

void TestFormulas::syntaxErrorChangesNothing()
{
    Workbook wb;
    wb.setCell(0, 0, 0, 3);
    // The formula is aimed at a filled cell, so the check below shows that it was refused before
    // the old value was touched.
    QVERIFY_THROWS_EXCEPTION(OfficeError, wb.setFormula(0, 0, 0, QStringLiteral("=1+(2")));
    QCOMPARE(wb.cell(0, 0, 0).toDouble(), 3.0);
    // The call and, on the next line, the text are left unclosed at the end of the formula.
    QVERIFY_THROWS_EXCEPTION(OfficeError, wb.setFormula(0, 0, 1, QStringLiteral("SUM(A1,")));
    QVERIFY_THROWS_EXCEPTION(OfficeError, wb.setFormula(0, 0, 1, QStringLiteral("\"abc")));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFormulas)
#include "tst_formulas.moc"
