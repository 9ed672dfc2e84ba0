/*
 * Computes a formula's value by walking its node tree recursively. evaluate starts evalNode at the
 * root, and evalNode hands back operands that are either values or still unread references.
 * Operators collapse references to one cell through EvalContext::scalar, while function calls
 * receive them as ranges. Failures travel as ordinary error values, and the conversion helpers
 * report them through a false return plus an error output.
 */
#include "platform/office/evaluator.h"

#include <cmath>

namespace arvena::office {

namespace {

// Overflow and undefined results become a Num error here, so infinity or NaN does not leave
// arithmetic as a number: 1e308 * 10 yields Num.
CellValue numberResult(double v)
{
    if (!std::isfinite(v))
        return CellValue::error_(CellError::Num);
    return CellValue::number_(v);
}

CellValue arithmetic(Op op, const CellValue &a, const CellValue &b)
{
    double x, y;
    CellValue error;
    // The left operand is converted first and short-circuits the right, so when both hold errors
    // the left one is returned.
    if (!toNumber(a, x, error) || !toNumber(b, y, error))
        return error;
    switch (op) {
    case Op::Add:
        return numberResult(x + y);
    case Op::Sub:
        return numberResult(x - y);
    case Op::Mul:
        return numberResult(x * y);
    case Op::Div:
        // Must precede the division, since numberResult would report the resulting infinity as Num
        // instead of Div0. An empty divisor converts to 0 and lands here too.
        if (y == 0)
            return CellValue::error_(CellError::Div0);
        return numberResult(x / y);
    case Op::Pow:
        if (x == 0 && y < 0)
            return CellValue::error_(CellError::Div0);
        // std::pow(0, 0) returns 1, so this case has to be caught before the call.
        if (x == 0 && y == 0)
            return CellValue::error_(CellError::Num);
        return numberResult(std::pow(x, y));
    default:
        break;
    }
    return CellValue::error_(CellError::Value);
}

CellValue comparison(Op op, const CellValue &a, const CellValue &b)
{
    // compareValues ranks errors like numbers, so they must be returned before it is called.
    if (a.isError())
        return a;
    if (b.isError())
        return b;
    const int c = compareValues(a, b);
    switch (op) {
    case Op::Eq:
        return CellValue::boolean(c == 0);
    case Op::Ne:
        return CellValue::boolean(c != 0);
    case Op::Lt:
        return CellValue::boolean(c < 0);
    case Op::Le:
        return CellValue::boolean(c <= 0);
    case Op::Gt:
        return CellValue::boolean(c > 0);
    default:
        return CellValue::boolean(c >= 0);
    }
}

Operand evalNode(const Node &n, const EvalContext &cx);

CellValue binary(const Node &n, const EvalContext &cx)
{
    const CellValue a = cx.scalar(evalNode(n.args[0], cx));
    const CellValue b = cx.scalar(evalNode(n.args[1], cx));
    switch (n.op) {
    case Op::Concat:
        if (a.isError())
            return a;
        if (b.isError())
            return b;
        return CellValue::text_(toText(a) + toText(b));
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
        return comparison(n.op, a, b);
    default:
        return arithmetic(n.op, a, b);
    }
}

CellValue unary(const Node &n, const EvalContext &cx)
{
    const CellValue a = cx.scalar(evalNode(n.args[0], cx));
    double x;
    CellValue error;
    // Conversion happens for every unary operator, including the default branch, so text "5" comes
    // out as the number 5.
    if (!toNumber(a, x, error))
        return error;
    switch (n.op) {
    case Op::Neg:
        return CellValue::number_(-x);
    case Op::Percent:
        return CellValue::number_(x / 100);
    default:
        return CellValue::number_(x);
    }
}

Operand evalNode(const Node &n, const EvalContext &cx)
{
    switch (n.kind) {
    case Node::Kind::Value:
        return Operand::of(n.value);
    case Node::Kind::Missing:
        return Operand::of({});
    case Node::Kind::Ref: {
        Operand o;
        o.isRef = true;
        o.range = n.ref;
        // A negative sheet index means the reference named no sheet, so it resolves to the sheet
        // in the context.
        if (o.range.sheet < 0)
            o.range.sheet = cx.sheet;
        return o;
    }
    case Node::Kind::Paren:
        return evalNode(n.args[0], cx);
    case Node::Kind::Unary:
        return Operand::of(unary(n, cx));
    case Node::Kind::Binary:
        return Operand::of(binary(n, cx));
    case Node::Kind::Call: {
        if (n.function < 0)
            return Operand::of(CellValue::error_(CellError::Name));
        std::vector<Operand> args;
        args.reserve(n.args.size());
        // Arguments are all evaluated before the call, but references are not reduced to a scalar,
        // so the function can still see whole ranges.
        for (const Node &a : n.args)
            args.push_back(evalNode(a, cx));
        return callFunction(n.function, args, cx);
    }
    }
    return Operand::of(CellValue::error_(CellError::Value));
}

} // namespace

// Reduces an operand to one value. A single cell is read directly; a one-column range yields the
// cell on the context's row, and a one-row range the cell in its column. With row 5, a range
// covering rows 1 to 10 of column 2 gives row 5, column 2. Anything else is a Value error.
CellValue EvalContext::scalar(const Operand &o) const
{
    if (!o.isRef)
        return o.value;
    const CellRange &r = o.range;
    if (r.row1 == r.row2 && r.col1 == r.col2)
        return cells.valueAt(r.sheet, r.row1, r.col1);
    if (r.col1 == r.col2 && row >= r.row1 && row <= r.row2)
        return cells.valueAt(r.sheet, row, r.col1);
    if (r.row1 == r.row2 && col >= r.col1 && col <= r.col2)
        return cells.valueAt(r.sheet, r.row1, col);
    return CellValue::error_(CellError::Value);
}

// Trims only the lower right corner to the sheet's extent. A range starting beyond it comes back
// inverted, for example row1 50 with row2 10, so callers must treat row2 < row1 or col2 < col1 as
// empty.
CellRange EvalContext::clamp(const CellRange &r) const
{
    const CellRange e = cells.extent(r.sheet);
    CellRange c = r;
    c.row2 = std::min(r.row2, e.row2);
    c.col2 = std::min(r.col2, e.col2);
    return c;
}

CellValue evaluate(const Node &root, const EvalContext &context)
{
    CellValue v = context.scalar(evalNode(root, context));
    // A formula that ends on an empty cell shows 0, not blank.
    if (v.isEmpty())
        return CellValue::number_(0);
    return v;
}

// Accepts plain numbers, percentages and ISO dates: "12.5%" gives 0.125 and a date gives its
// serial number. On failure out is left untouched.
bool parseNumberText(QStringView text, double &out)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool percent = false;
    if (t.endsWith(u'%')) {
        percent = true;
        t.chop(1);
    }
    bool ok = false;
    double v = t.toDouble(&ok);
    // Dates are tried only without a percent sign, so a date followed by % is rejected.
    if (!ok && !percent) {
        const QDate d = QDate::fromString(t.toString(), Qt::ISODate);
        if (!d.isValid())
            return false;
        v = dateToSerial(d);
        ok = true;
    }
    if (!ok || !std::isfinite(v))
        return false;
    out = percent ? v / 100 : v;
    return true;
}

bool toNumber(const CellValue &v, double &out, CellValue &error)
{
    switch (v.type) {
    case CellValue::Type::Empty:
        out = 0;
        return true;
    case CellValue::Type::Number:
    case CellValue::Type::Boolean:
        out = v.number;
        return true;
    case CellValue::Type::Text:
        if (parseNumberText(v.text, out))
            return true;
        error = CellValue::error_(CellError::Value);
        return false;
    case CellValue::Type::Error:
        error = v;
        return false;
    }
    return false;
}

// Text must spell TRUE or FALSE in any case; "1" is a Value error here although toNumber would
// accept it. Other types go through toNumber, where nonzero is true.
bool toBool(const CellValue &v, bool &out, CellValue &error)
{
    if (v.isText()) {
        const bool isTrue = v.text.compare(u"TRUE", Qt::CaseInsensitive) == 0;
        if (!isTrue && v.text.compare(u"FALSE", Qt::CaseInsensitive) != 0) {
            error = CellValue::error_(CellError::Value);
            return false;
        }
        out = isTrue;
        return true;
    }
    double x;
    if (!toNumber(v, x, error))
        return false;
    out = x != 0;
    return true;
}

QString toText(const CellValue &v)
{
    return v.toText();
}

// Orders by type before content: numbers, then text, then booleans. Text is never parsed, so 5
// sorts below "3" (rank 0 against 1).
int compareValues(const CellValue &a, const CellValue &b)
{
    auto rank = [](const CellValue &v, const CellValue &other) {
        // An empty cell borrows the other side's type, so both ranks match and the contents
        // decide; empty against 0 follows the numeric path.
        CellValue::Type t = v.type == CellValue::Type::Empty ? other.type : v.type;
        switch (t) {
        case CellValue::Type::Text:
            return 1;
        case CellValue::Type::Boolean:
            return 2;
        default:
            return 0;
        }
    };
    const int ra = rank(a, b), rb = rank(b, a);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 1) {
        const int c = a.text.compare(b.text, Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double x = a.number, y = b.number;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace arvena::office
