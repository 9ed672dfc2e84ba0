// The declared function set of the formulas.
#include "platform/office/evaluator.h"

#include <QRegularExpression>

#include <cmath>

namespace arvena::office {

namespace {

using Args = std::vector<Operand>;
using Fn = Operand (*)(Args &, const EvalContext &);

Operand value(CellValue v)
{
    return Operand::of(std::move(v));
}
Operand number(double v)
{
    // Functions send their results through here, so an overflow or an undefined result becomes
    // #NUM! and no infinity or NaN gets into a cell: POWER(10,400) is an error.
    if (!std::isfinite(v))
        return value(CellValue::error_(CellError::Num));
    return value(CellValue::number_(v));
}
Operand boolean(bool v)
{
    return value(CellValue::boolean(v));
}
Operand error(CellError e)
{
    return value(CellValue::error_(e));
}
Operand text(QString s)
{
    return value(CellValue::text_(std::move(s)));
}

// Scalar arguments converted as one function wants them; `failed` keeps the
// first error so that a function returns it.
struct Reader {
    Args &args;
    const EvalContext &cx;
    CellValue failed;
    bool ok = true;

    // An argument that was not given reads as an empty value, so optional arguments need no size
    // check at the call.
    CellValue scalar(size_t i) const { return i < args.size() ? cx.scalar(args[i]) : CellValue{}; }
    template <typename T> T convert(size_t i, T fallback, bool (*to)(const CellValue &, T &, CellValue &))
    {
        // The fallback stands only for an argument left off the end of the list; one that is
        // present but empty is converted like any other value.
        if (i >= args.size())
            return fallback;
        T v = fallback;
        CellValue e;
        // After the first failure nothing more is converted, so a function may read all its
        // arguments in a row and test ok once. The values returned meanwhile are placeholders and
        // must not be used.
        if (ok && !to(scalar(i), v, e)) {
            ok = false;
            failed = e;
        }
        return v;
    }
    double num(size_t i, double fallback = 0) { return convert(i, fallback, toNumber); }
    bool flag(size_t i, bool fallback) { return convert(i, fallback, toBool); }
    QString str(size_t i)
    {
        const CellValue v = scalar(i);
        // Text conversion has no failing result of its own, so an error value is caught here
        // before toText() would turn it into ordinary text.
        if (ok && v.isError()) {
            ok = false;
            failed = v;
        }
        return toText(v);
    }
    Operand fail() const { return value(failed); }
};

// Walks the arguments: every non-empty cell of a reference goes to
// `cell`, every direct argument to `direct`, which returns false (with
// `err` set) to stop; an error in a cell stops the walk with that error.
template <typename OnCell, typename OnDirect>
bool walk(Args &args, const EvalContext &cx, CellValue &err, OnCell cell, OnDirect direct)
{
    for (const Operand &a : args) {
        if (!a.isRef) {
            if (!direct(a.value))
                return false;
            continue;
        }
        // forEach() does not tell whether it was stopped, so this flag carries the error out of
        // the lambda and ends the walk over the remaining arguments.
        bool good = true;
        cx.forEach(a.range, false, [&](const CellValue &v, int, int) {
            if (v.isError()) {
                err = v;
                good = false;
                return false;
            }
            cell(v);
            return true;
        });
        if (!good)
            return false;
    }
    return true;
}

// Numbers of the arguments as SUM and its kin take them: numbers of cells
// (texts and logical values of cells skipped), and direct arguments
// converted.
template <typename F> bool forNumbers(Args &args, const EvalContext &cx, CellValue &err, F f)
{
    return walk(
        args, cx, err,
        [&](const CellValue &v) {
            if (v.isNumber())
                f(v.number);
        },
        [&](const CellValue &v) {
            double x;
            // An empty direct argument is passed over, not taken as 0, so it does not add to the
            // count of AVERAGE.
            if (v.isEmpty())
                return true;
            if (!toNumber(v, x, err))
                return false;
            f(x);
            return true;
        });
}

Operand sum(Args &a, const EvalContext &cx)
{
    double total = 0;
    CellValue err;
    // An error anywhere in the arguments replaces the total summed so far.
    if (!forNumbers(a, cx, err, [&](double x) { total += x; }))
        return value(err);
    return number(total);
}

Operand average(Args &a, const EvalContext &cx)
{
    double total = 0;
    int count = 0;
    CellValue err;
    if (!forNumbers(a, cx, err, [&](double x) { total += x, ++count; }))
        return value(err);
    // Counts the numbers found, not the cells: an area of texts alone gives #DIV/0!.
    if (count == 0)
        return error(CellError::Div0);
    return number(total / count);
}

template <bool Max> Operand extreme(Args &a, const EvalContext &cx)
{
    double best = 0;
    bool any = false;
    CellValue err;
    if (!forNumbers(a, cx, err, [&](double x) {
            // The first number is taken whatever its value. Without `any`, the starting 0 would
            // beat every number in MAX of -5 and -3, where the result is -3. With no numbers at
            // all, the 0 stays as the result.
            if (!any || (Max ? x > best : x < best))
                best = x;
            any = true;
        }))
        return value(err);
    return number(best);
}

Operand count(Args &args, const EvalContext &cx)
{
    double n = 0;
    for (const Operand &a : args) {
        if (a.isRef) {
            // Goes to forEach() directly, since walk() would stop at an error cell, and here
            // errors are merely not counted. A direct argument counts when it can be converted to
            // a number.
            cx.forEach(a.range, false, [&](const CellValue &v, int, int) {
                n += v.isNumber();
                return true;
            });
        } else {
            double x;
            CellValue e;
            n += !a.value.isEmpty() && !a.value.isError() && toNumber(a.value, x, e);
        }
    }
    return number(n);
}

Operand counta(Args &args, const EvalContext &cx)
{
    double n = 0;
    for (const Operand &a : args) {
        if (a.isRef) {
            // The value is not looked at: whatever the area holds counts, errors included.
            cx.forEach(a.range, false, [&](const CellValue &, int, int) {
                ++n;
                return true;
            });
        } else {
            n += !a.value.isEmpty();
        }
    }
    return number(n);
}

// A wildcard pattern of the lookup and criteria functions: * ? and ~.
QRegularExpression wildcard(const QString &pattern)
{
    QString rx;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A tilde makes the next character literal, so "~*" matches a star; as the last character
        // it stands for itself. Everything else is escaped, so points or brackets in the pattern
        // have no special meaning.
        if (c == u'~' && i + 1 < pattern.size())
            rx += QRegularExpression::escape(QString(pattern[++i]));
        else if (c == u'*')
            rx += QStringLiteral(".*");
        else if (c == u'?')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole text: "a*" matches "abc" but not "bac". The dot
    // option lets * and ? match line breaks inside a cell too.
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

bool hasWildcards(const QString &s)
{
    // A tilde alone is enough, as "~~" has to be unescaped to match a single one.
    return s.contains(u'*') || s.contains(u'?') || s.contains(u'~');
}

// Equality of lookups: texts without regard to case, with wildcards.
class Matcher {
public:
    explicit Matcher(const CellValue &wanted) : m_wanted(wanted)
    {
        if (wanted.isText() && hasWildcards(wanted.text)) {
            // Built once here and reused, as one matcher is applied to every cell of an area.
            m_rx = wildcard(wanted.text);
            m_useRx = true;
        }
    }
    bool operator()(const CellValue &v) const
    {
        // With wildcards only texts can match: "1*" does not find the number 12.
        if (m_useRx)
            return v.isText() && m_rx.match(v.text).hasMatch();
        // The types must agree first, so the number 1 and the text "1" are different values to a
        // lookup.
        return v.type == m_wanted.type && compareValues(v, m_wanted) == 0;
    }

private:
    CellValue m_wanted;
    QRegularExpression m_rx;
    bool m_useRx = false;
};

// The criteria of COUNTIF and SUMIF: "<5", ">=3", "<>x", "=abc", "a*", 7.
class Criteria {
public:
    explicit Criteria(const CellValue &c)
    {
        if (!c.isText()) {
            m_op = Op::Eq;
            // An empty criterion is treated as an empty text, which the call operator below
            // handles as a blank operand.
            m_operand = c.isEmpty() ? CellValue::text_({}) : c;
            m_matcher = std::make_unique<Matcher>(m_operand);
            return;
        }
        QString t = c.text;
        // Longer prefixes come first, or "<=5" would be read as "<" with the operand "=5". Without
        // a prefix the operator stays Eq and the text is used whole.
        for (auto [prefix, op] : {std::pair{u"<=", Op::Le}, {u">=", Op::Ge}, {u"<>", Op::Ne}, {u"<", Op::Lt},
                                  {u">", Op::Gt}, {u"=", Op::Eq}}) {
            if (t.startsWith(QStringView(prefix))) {
                m_op = op;
                t.remove(0, QStringView(prefix).size());
                break;
            }
        }
        double x;
        // The operand takes the type its text reads as: ">=3" compares with the number 3, "=TRUE"
        // with a logical value, and "=abc" with a text. The type matters, since the ordering
        // operators accept only values of the same one.
        if (parseNumberText(t, x))
            m_operand = CellValue::number_(x);
        else if (t.compare(u"TRUE", Qt::CaseInsensitive) == 0 || t.compare(u"FALSE", Qt::CaseInsensitive) == 0)
            m_operand = CellValue::boolean(t.size() == 4);
        else
            m_operand = CellValue::text_(t);
        m_matcher = std::make_unique<Matcher>(m_operand);
    }

    bool operator()(const CellValue &v) const
    {
        const bool blankOperand = m_operand.isText() && m_operand.text.isEmpty();
        if (m_op == Op::Eq) {
            // Looking for blank accepts both cells that hold nothing and cells whose text is
            // empty.
            if (blankOperand)
                return v.isEmpty() || (v.isText() && v.text.isEmpty());
            // A number is also found in cells that store it as text: the criterion 7 matches the
            // text "7". This applies to equality only, not to "<>" or the ordering operators.
            if (m_operand.isNumber() && v.isText()) {
                double x;
                return parseNumberText(v.text, x) && x == m_operand.number;
            }
            return (*m_matcher)(v);
        }
        if (m_op == Op::Ne) {
            if (blankOperand)
                return !v.isEmpty();
            // The plain opposite of a match, so "<>x" is also true for numbers, errors and empty
            // cells. countif() and sumif() rely on that when they ask about an empty value.
            return !(*m_matcher)(v);
        }
        // Ordering works within one type: "<5" passes over texts and empty cells.
        if (v.type != m_operand.type)
            return false;
        const int c = compareValues(v, m_operand);
        switch (m_op) {
        case Op::Lt:
            return c < 0;
        case Op::Le:
            return c <= 0;
        case Op::Gt:
            return c > 0;
        default:
            return c >= 0;
        }
    }

private:
    Op m_op = Op::Eq;
    CellValue m_operand;
    std::unique_ptr<Matcher> m_matcher;
};

// Empty cells are not walked (a column holds a million of them): they are
// counted as the difference, or reached from the other area.
Operand countif(Args &a, const EvalContext &cx)
{
    if (!a[0].isRef)
        return error(CellError::Value);
    const Criteria criteria(cx.scalar(a[1]));
    const CellRange &range = a[0].range;
    double n = 0, filled = 0;
    cx.forEach(range, false, [&](const CellValue &v, int, int) {
        ++filled;
        n += criteria(v);
        return true;
    });
    // One test decides for all the cells that were not walked. In A1:A10 with three cells filled,
    // one of them x, "<>x" counts 2 filled and 10 - 3 = 7 empty ones, 9 in all. The product is
    // made in double, as a whole sheet has more cells than an int can count.
    if (criteria(CellValue{}))
        n += double(range.rows()) * range.columns() - filled;
    return number(n);
}

Operand sumif(Args &a, const EvalContext &cx)
{
    if (!a[0].isRef || (a.size() > 2 && !a[2].isRef))
        return error(CellError::Value);
    const Criteria criteria(cx.scalar(a[1]));
    const CellRange range = a[0].range;
    CellRange sums = a.size() > 2 ? a[2].range : range;
    // The third argument gives only the top left corner; the size comes from the tested range.
    // SUMIF(A1:A3,">0",B1) adds from B1:B3.
    sums.row2 = sums.row1 + range.rows() - 1;
    sums.col2 = sums.col1 + range.columns() - 1;
    double total = 0;
    cx.forEach(range, false, [&](const CellValue &v, int row, int col) {
        if (criteria(v)) {
            // The cell at the same offset in the other area: a hit in the third row of the range
            // adds the third row of the sums.
            const CellValue &s = cx.cells.valueAt(sums.sheet, sums.row1 + row - range.row1, sums.col1 + col - range.col1);
            if (s.isNumber())
                total += s.number;
        }
        return true;
    });
    // Second pass for criteria an empty cell fulfils. It walks the filled cells of the sums and
    // adds those whose partner in the range is empty; the first pass saw only filled partners, so
    // no cell is added twice.
    if (criteria(CellValue{}))
        cx.forEach(sums, false, [&](const CellValue &s, int row, int col) {
            if (s.isNumber() && cx.cells.valueAt(range.sheet, range.row1 + row - sums.row1, range.col1 + col - sums.col1).isEmpty())
                total += s.number;
            return true;
        });
    return number(total);
}

Operand if_(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const bool c = r.flag(0, false);
    if (!r.ok)
        return r.fail();
    // Without a third argument a false condition gives FALSE: in IF(FALSE,1) the pick is 2 and
    // there are just two arguments.
    const size_t pick = c ? 1 : 2;
    if (pick >= a.size())
        return boolean(false);
    // A branch that is present but empty gives 0, unlike one that was not written at all.
    if (a[pick].value.isEmpty() && !a[pick].isRef)
        return number(0);
    // The operand is handed on as it is, so a chosen reference stays a reference for the function
    // around it. An error in the other branch is not looked at.
    return a[pick];
}

Operand iferror(Args &a, const EvalContext &cx)
{
    // The single value is needed only for the test; the result is the original operand, which may
    // still be a reference.
    const CellValue v = cx.scalar(a[0]);
    if (v.isError())
        return a[1];
    return a[0];
}

template <bool And> Operand logical(Args &args, const EvalContext &cx)
{
    // Starts with the neutral value, TRUE for AND and FALSE for OR. `any` records whether a value
    // was taken at all, as cells holding only text would otherwise yield that start value and not
    // #VALUE!.
    bool result = And, any = false;
    auto take = [&](bool b) {
        any = true;
        // There is no early exit once the result is settled: later arguments are still walked, so
        // an error after a FALSE in AND is returned.
        result = And ? (result && b) : (result || b);
    };
    CellValue err;
    const bool good = walk(
        args, cx, err,
        [&](const CellValue &v) {
            if (v.isNumber() || v.isBoolean())
                take(v.number != 0);
        },
        [&](const CellValue &v) {
            bool b;
            if (!toBool(v, b, err))
                return false;
            take(b);
            return true;
        });
    if (!good)
        return value(err);
    if (!any)
        return error(CellError::Value);
    return boolean(result);
}

Operand not_(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const bool b = r.flag(0, false);
    return r.ok ? boolean(!b) : r.fail();
}

enum class Rounding { Nearest, Up, Down };

template <Rounding Mode> Operand round_(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const double x = r.num(0);
    const double digits = std::trunc(r.num(1));
    if (!r.ok)
        return r.fail();
    // Negative digits round to the left of the point: ROUND(1234,-2) scales to 12.34, rounds to 12
    // and scales back to 1200.
    const double scale = std::pow(10.0, digits);
    // Fifteen significant digits first, as the stored number shows them:
    // 2.675 * 100 is 267.49999999999997 and rounds to 268.
    const double scaled = QString::number(x * scale, 'g', 15).toDouble();
    // Rounding works on the magnitude and the sign is put back at the end, so halves go away from
    // zero: ROUND(-2.5,0) is -3. ROUNDDOWN of -2.7 gives -2 for the same reason.
    const double magnitude = std::fabs(scaled);
    double rounded = Mode == Rounding::Nearest ? std::floor(magnitude + 0.5)
                     : Mode == Rounding::Up    ? std::ceil(magnitude)
                                               : std::floor(magnitude);
    return number(std::copysign(rounded, scaled) / scale);
}

template <double (*F)(double)> Operand unaryMath(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const double x = r.num(0);
    return r.ok ? number(F(x)) : r.fail();
}

double floor_(double x)
{
    // Rounds towards minus infinity, so INT(-2.5) is -3, where ROUNDDOWN would give -2.
    return std::floor(x);
}
double abs_(double x)
{
    return std::fabs(x);
}

Operand mod(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const double n = r.num(0), d = r.num(1);
    if (!r.ok)
        return r.fail();
    if (d == 0)
        return error(CellError::Div0);
    // The result takes the sign of the divisor, unlike std::fmod: MOD(-3,2) is -3 - 2 *
    // floor(-1.5) = 1.
    return number(n - d * std::floor(n / d));
}

Operand power(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const double b = r.num(0), e = r.num(1);
    if (!r.ok)
        return r.fail();
    // Zero bases are settled before std::pow, which would return infinity here and 1 for 0^0.
    // Other undefined cases, such as a fractional power of a negative number, come back as NaN and
    // turn into #NUM! in number().
    if (b == 0 && e < 0)
        return error(CellError::Div0);
    if (b == 0 && e == 0)
        return error(CellError::Num);
    return number(std::pow(b, e));
}

Operand sqrt_(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const double x = r.num(0);
    if (!r.ok)
        return r.fail();
    if (x < 0)
        return error(CellError::Num);
    return number(std::sqrt(x));
}

// The cell of a lookup table at (index along, index across), both from 0.
const CellValue &tableCell(const EvalContext &cx, const CellRange &t, bool vertical, int along, int across)
{
    // `along` runs down the rows of a vertical table and across the columns of a horizontal one,
    // so a single search serves both lookup directions.
    return vertical ? cx.cells.valueAt(t.sheet, t.row1 + along, t.col1 + across)
                    : cx.cells.valueAt(t.sheet, t.row1 + across, t.col1 + along);
}

// The position (from 0) of `wanted` along the first line of a table: exact
// (with wildcards), or the last one not greater (sorted ascending) or, for
// `descending`, the last one not smaller; -1 when none.
int lookupPosition(const EvalContext &cx, const CellRange &t, bool vertical, const CellValue &wanted, int mode)
{
    const CellRange limits = cx.clamp(t);
    // The end is limited to what the sheet holds, so a whole column is not scanned to its last
    // row. The start stays that of the table, and positions count from there even when the first
    // rows are empty.
    const int length = vertical ? limits.row2 - t.row1 + 1 : limits.col2 - t.col1 + 1;
    if (mode == 0) {
        const Matcher match(wanted);
        for (int i = 0; i < length; ++i)
            if (match(tableCell(cx, t, vertical, i, 0)))
                return i;
        return -1;
    }
    int found = -1;
    for (int i = 0; i < length; ++i) {
        const CellValue &v = tableCell(cx, t, vertical, i, 0);
        // Gaps, errors and values of the other kind are stepped over without ending the scan, so a
        // text heading above a column of numbers does not disturb the search.
        if (v.isEmpty() || v.isError() || (v.isText() != wanted.isText()))
            continue;
        const int c = compareValues(v, wanted);
        // The scan trusts the sort order and stops at the first value past the wanted one.
        // Ascending 10, 20, 30 with 25 wanted gives position 1, the 20. Equal values do not stop
        // it, so the last of several is found.
        if (mode > 0 ? c > 0 : c < 0)
            break;
        found = i;
    }
    return found;
}

template <bool Vertical> Operand lookup(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    // Taken without conversion, as the type decides what can match. Reader::scalar() does not
    // record errors either, hence the separate test.
    const CellValue wanted = r.scalar(0);
    if (wanted.isError())
        return value(wanted);
    if (!a[1].isRef)
        return error(CellError::Value);
    const double index = std::trunc(r.num(2));
    const bool approximate = r.flag(3, true);
    if (!r.ok)
        return r.fail();
    const CellRange &t = a[1].range;
    // The index is checked as a double before it is cast to int below. Less than 1 gives #VALUE!,
    // more than the table has gives #REF!, both before the search and whether or not the value
    // exists.
    if (index < 1)
        return error(CellError::Value);
    if (index > (Vertical ? t.columns() : t.rows()))
        return error(CellError::Ref);
    const int at = lookupPosition(cx, t, Vertical, wanted, approximate ? 1 : 0);
    if (at < 0)
        return error(CellError::NA);
    return value(tableCell(cx, t, Vertical, at, int(index) - 1));
}

Operand match(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const CellValue wanted = r.scalar(0);
    if (wanted.isError())
        return value(wanted);
    const double type = r.num(2, 1);
    if (!r.ok)
        return r.fail();
    if (!a[1].isRef)
        return error(CellError::NA);
    const CellRange &t = a[1].range;
    // A position is a single number, so the area must be one row or one column.
    if (t.rows() > 1 && t.columns() > 1)
        return error(CellError::NA);
    const int mode = type > 0 ? 1 : (type < 0 ? -1 : 0);
    // A single cell counts as vertical. Positions inside are from 0 and the result is from 1, so
    // the first cell gives 1.
    const int at = lookupPosition(cx, t, t.columns() == 1, wanted, mode);
    return at < 0 ? error(CellError::NA) : number(at + 1);
}

Operand index(Args &a, const EvalContext &cx)
{
    if (!a[0].isRef)
        return a.size() <= 3 ? a[0] : error(CellError::Value);
    Reader r{a, cx, {}};
    // A missing row or column reads as 0, which selects the full extent in that direction.
    double row = std::trunc(r.num(1)), col = std::trunc(r.num(2));
    if (!r.ok)
        return r.fail();
    CellRange t = a[0].range;
    // In a one-row area a single number counts columns: INDEX(A1:E1,3) is C1.
    if (a.size() < 3 && t.rows() == 1) {
        col = row;
        row = 1;
    }
    if (row < 0 || col < 0 || row > t.rows() || col > t.columns())
        return error(CellError::Ref);
    // The result is a reference, not a value, so other functions can read it as an area:
    // INDEX(A1:C10,0,2) is B1:B10, which SUM can add up.
    Operand o;
    o.isRef = true;
    o.range = t;
    if (row > 0)
        o.range.row1 = o.range.row2 = t.row1 + int(row) - 1;
    if (col > 0)
        o.range.col1 = o.range.col2 = t.col1 + int(col) - 1;
    if (row == 0 && col == 0 && t.rows() > 1 && t.columns() > 1)
        return error(CellError::Value);
    if (col == 0 && t.columns() == 1)
        o.range.col1 = o.range.col2 = t.col1;
    return o;
}

Operand date(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    double y = std::trunc(r.num(0));
    const double m = std::trunc(r.num(1)), d = std::trunc(r.num(2));
    if (!r.ok)
        return r.fail();
    // Years below 1900 count from 1900, so 24 means 1924.
    if (y >= 0 && y < 1900)
        y += 1900;
    // Keeps the values within what the casts to int and the calendar arithmetic below can take.
    if (y < 0 || y > 9999 || std::fabs(m) > 120000 || std::fabs(d) > 4e6)
        return error(CellError::Num);
    // Months and days may run over. Month 14 of 2024 is February 2025, and day 0 of March 2024 is
    // one day before the first, 29 February. Days are added to the serial number, so they need no
    // calendar logic.
    const QDate first = QDate(int(y), 1, 1).addMonths(int(m) - 1);
    const double serial = dateToSerial(first) + d - 1 - cx.dateOffset;
    if (serial < 0)
        return error(CellError::Num);
    return number(serial);
}

// A serial date argument as a date; false with #NUM! or the argument's error.
bool dateArg(Reader &r, size_t i, QDate &out)
{
    // An earlier failure in the same Reader also ends here with false, so the caller has just
    // r.fail() to return.
    const double serial = r.num(i);
    if (!r.ok)
        return false;
    if (serial < 0 || serial > 2958465) {
        r.ok = false;
        r.failed = CellValue::error_(CellError::Num);
        return false;
    }
    // Serials in cells follow the workbook's date system. The offset is added before the
    // conversion to a date and subtracted wherever a date becomes a serial again.
    out = serialToDate(serial + r.cx.dateOffset);
    return true;
}

enum class Part { Year, Month, Day };

template <Part P> Operand datePart(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    QDate d;
    if (!dateArg(r, 0, d))
        return r.fail();
    return number(P == Part::Year ? d.year() : P == Part::Month ? d.month() : d.day());
}

Operand today(Args &, const EvalContext &cx)
{
    // The time comes from the context, not from the clock, so formulas evaluated with one context
    // agree on the day and the moment.
    return number(dateToSerial(cx.now.date()) - cx.dateOffset);
}

Operand now(Args &, const EvalContext &cx)
{
    return number(dateToSerial(cx.now) - cx.dateOffset);
}

template <bool EndOfMonth> Operand edate(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    QDate d;
    if (!dateArg(r, 0, d))
        return r.fail();
    const double months = std::trunc(r.num(1));
    if (!r.ok)
        return r.fail();
    if (std::fabs(months) > 120000)
        return error(CellError::Num);
    // addMonths() shortens the day where the target month lacks it: 2024-01-31 plus one month is
    // 2024-02-29. For EOMONTH the day is then moved to the end of the month in any case.
    d = d.addMonths(int(months));
    if (EndOfMonth)
        d = QDate(d.year(), d.month(), d.daysInMonth());
    const double serial = dateToSerial(d) - cx.dateOffset;
    return serial < 0 ? error(CellError::Num) : number(serial);
}

Operand text_(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const CellValue v = r.scalar(0);
    const QString format = r.str(1);
    if (!r.ok)
        return r.fail();
    if (v.isError())
        return value(v);
    double x;
    CellValue err;
    // A text that does not read as a number is returned as it is, without the format; one that
    // does is converted and formatted like a number.
    if (v.isText() && !parseNumberText(v.text, x))
        return value(v);
    if (!toNumber(v, x, err))
        return value(err);
    return text(formatValue(x, format, cx.dateOffset));
}

enum class Side { Left, Right };

template <Side S> Operand leftRight(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const QString s = r.str(0);
    const double n = std::trunc(r.num(1, 1));
    if (!r.ok)
        return r.fail();
    if (n < 0)
        return error(CellError::Value);
    // The smaller value is chosen while both are doubles, since a huge count would not fit the
    // cast. Asking for more than there is gives the whole text.
    const qsizetype k = qsizetype(std::min<double>(n, double(s.size())));
    return text(S == Side::Left ? s.left(k) : s.right(k));
}

Operand mid(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const QString s = r.str(0);
    const double start = std::trunc(r.num(1)), n = std::trunc(r.num(2));
    if (!r.ok)
        return r.fail();
    if (start < 1 || n < 0)
        return error(CellError::Value);
    // Positions count from 1. Starting past the end is not an error but gives an empty text, while
    // MID("abcdef",2,3) is "bcd".
    if (start > double(s.size()))
        return text({});
    return text(s.mid(qsizetype(start) - 1, qsizetype(std::min<double>(n, double(s.size())))));
}

Operand len(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const QString s = r.str(0);
    // Counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts as
    // two. LEFT, RIGHT and MID cut by the same units.
    return r.ok ? number(double(s.size())) : r.fail();
}

template <QString (*F)(const QString &)> Operand textMap(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const QString s = r.str(0);
    return r.ok ? text(F(s)) : r.fail();
}

QString upper(const QString &s)
{
    return s.toUpper();
}
QString lower(const QString &s)
{
    return s.toLower();
}
QString trim(const QString &s)
{
    QString out;
    bool space = false;
    for (QChar c : s) {
        if (c == u' ') {
            // A space is only remembered, and written when another character follows. Leading ones
            // are dropped because nothing has been written yet, trailing ones because nothing
            // follows, and runs shrink to one: "  a   b " becomes "a b". Tabs and other white
            // space are kept.
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

Operand substitute(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    QString s = r.str(0);
    const QString from = r.str(1), to = r.str(2);
    // Zero means that no occurrence was named and all are replaced; given explicitly it is refused
    // below.
    const double instance = a.size() > 3 ? std::trunc(r.num(3)) : 0;
    if (!r.ok)
        return r.fail();
    if (a.size() > 3 && instance < 1)
        return error(CellError::Value);
    if (from.isEmpty())
        return text(s);
    if (instance == 0)
        return text(s.replace(from, to));
    qsizetype at = -1, searchFrom = 0;
    // Steps to the wanted occurrence, each search starting after the previous hit so that hits do
    // not overlap. For the second "a" in "aXaXa" the hits are at 0 and 2, and only the one at 2 is
    // replaced. With too few hits the text is returned unchanged.
    for (int i = 0; i < instance; ++i) {
        at = s.indexOf(from, searchFrom);
        if (at < 0)
            return text(s);
        searchFrom = at + from.size();
    }
    return text(s.replace(at, from.size(), to));
}

Operand concatenate(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    QString s;
    // Each argument contributes one value, so an area is reduced to a single cell by the context
    // and its cells are not joined.
    for (size_t i = 0; i < a.size(); ++i)
        s += r.str(i);
    return r.ok ? text(s) : r.fail();
}

Operand value_(Args &a, const EvalContext &cx)
{
    Reader r{a, cx, {}};
    const CellValue v = r.scalar(0);
    if (v.isError())
        return value(v);
    // Logical values are not taken as numbers here: they fall through to #VALUE!.
    if (v.isNumber() || v.isEmpty())
        return number(v.number);
    double x;
    if (v.isText() && parseNumberText(v.text, x))
        return number(x);
    return error(CellError::Value);
}

Operand isblank(Args &a, const EvalContext &cx)
{
    // Only a reference can be blank, so a value written directly or computed gives FALSE even when
    // it is empty.
    return boolean(a[0].isRef && cx.scalar(a[0]).isEmpty());
}

Operand isnumber(Args &a, const EvalContext &cx)
{
    // An error in the argument is not passed on but answered with FALSE, as this function and
    // ISERROR exist to test values.
    return boolean(cx.scalar(a[0]).isNumber());
}

Operand iserror(Args &a, const EvalContext &cx)
{
    return boolean(cx.scalar(a[0]).isError());
}

// The limits are what callFunction() checks before the call. The functions index their first
// minArgs arguments without a test of their own, so a limit set too low here would let them read
// past the vector.
struct Function {
    const char *name;
    int minArgs;
    int maxArgs;
    Fn fn;
};

constexpr int Many = 255;

// A function's place in this table is the index that the parser stores in Node::function and
// callFunction() takes, so an index is meaningful only together with this table.
const Function Functions[] = {
    {"SUM", 1, Many, sum},
    {"AVERAGE", 1, Many, average},
    {"MIN", 1, Many, extreme<false>},
    {"MAX", 1, Many, extreme<true>},
    {"COUNT", 1, Many, count},
    {"COUNTA", 1, Many, counta},
    {"COUNTIF", 2, 2, countif},
    {"SUMIF", 2, 3, sumif},
    {"IF", 1, 3, if_},
    {"IFERROR", 2, 2, iferror},
    {"AND", 1, Many, logical<true>},
    {"OR", 1, Many, logical<false>},
    {"NOT", 1, 1, not_},
    {"ROUND", 2, 2, round_<Rounding::Nearest>},
    {"ROUNDUP", 2, 2, round_<Rounding::Up>},
    {"ROUNDDOWN", 2, 2, round_<Rounding::Down>},
    {"INT", 1, 1, unaryMath<floor_>},
    {"ABS", 1, 1, unaryMath<abs_>},
    {"MOD", 2, 2, mod},
    {"POWER", 2, 2, power},
    {"SQRT", 1, 1, sqrt_},
    {"VLOOKUP", 3, 4, lookup<true>},
    {"HLOOKUP", 3, 4, lookup<false>},
    {"INDEX", 2, 3, index},
    {"MATCH", 2, 3, match},
    {"DATE", 3, 3, date},
    {"YEAR", 1, 1, datePart<Part::Year>},
    {"MONTH", 1, 1, datePart<Part::Month>},
    {"DAY", 1, 1, datePart<Part::Day>},
    {"TODAY", 0, 0, today},
    {"NOW", 0, 0, now},
    {"EDATE", 2, 2, edate<false>},
    {"EOMONTH", 2, 2, edate<true>},
    {"TEXT", 2, 2, text_},
    {"LEFT", 1, 2, leftRight<Side::Left>},
    {"RIGHT", 1, 2, leftRight<Side::Right>},
    {"MID", 3, 3, mid},
    {"LEN", 1, 1, len},
    {"UPPER", 1, 1, textMap<upper>},
    {"LOWER", 1, 1, textMap<lower>},
    {"TRIM", 1, 1, textMap<trim>},
    {"SUBSTITUTE", 3, 4, substitute},
    {"CONCATENATE", 1, Many, concatenate},
    {"VALUE", 1, 1, value_},
    {"ISBLANK", 1, 1, isblank},
    {"ISNUMBER", 1, 1, isnumber},
    {"ISERROR", 1, 1, iserror},
};

} // namespace

int functionIndex(QStringView name)
{
    for (int i = 0; i < int(std::size(Functions)); ++i)
        if (name.compare(QLatin1String(Functions[i].name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList functionNames()
{
    QStringList names;
    for (const Function &f : Functions)
        names << QString::fromLatin1(f.name);
    return names;
}

Operand callFunction(int i, std::vector<Operand> &args, const EvalContext &context)
{
    // The index must be one that functionIndex() found; -1 for an unknown function has to be dealt
    // with before the call.
    const Function &f = Functions[i];
    if (int(args.size()) < f.minArgs || int(args.size()) > f.maxArgs)
        return error(CellError::Value);
    return f.fn(args, context);
}

} // namespace arvena::office
