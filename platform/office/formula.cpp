/*
 * Turns the text of a formula into a tree of Nodes and back again, and moves or walks such trees.
 * parseFormula() runs a recursive-descent Parser in which one method stands for one level of
 * binding, from comparisons down to single operands, while a shared position advances through the
 * text. Sheet names become indexes and defined names are replaced by their parsed definitions
 * during parsing, so the tree depends on the FormulaContext it was built with. formulaText()
 * prints a tree using the sheet list it is given, shiftFormula() returns a moved copy, and
 * forEachRef() visits the references. Text that is not a formula ends in an OfficeError, whereas
 * unknown names and sheets become error values inside the tree.
 */
#include "platform/office/formula.h"

#include "platform/office/officeerror.h"

namespace arvena::office {

namespace {

// Being noreturn, this can end a function that returns a Node on its failing path without a dummy
// return value.
[[noreturn]] void syntaxError(const QString &text)
{
    throw OfficeError(QStringLiteral("Nieprawidłowa formuła: %1").arg(text));
}

// The dollar sign belongs to a word so that "$B$3" is read in one piece; ":" and "!" do not, so
// they end the word before a second corner or after a sheet name.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\\' || c == u'$' || c == u'?';
}

// Each parsing method starts at m_pos and leaves it just past what it consumed. The text and the
// context are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const QString &text, const FormulaContext &context, int depth)
        : m_text(text), m_context(context), m_depth(depth)
    {}

    ParsedFormula parse()
    {
        ParsedFormula result;
        result.root = comparison();
        skipSpace();
        // Anything left over is an error: in "1 2" the tree is complete after the 1, and the 2
        // makes the whole text invalid.
        if (m_pos != m_text.size())
            syntaxError(m_text);
        result.unsupported = m_unsupported;
        return result;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool peek(QStringView s)
    {
        // Spaces are consumed even when the token does not match, so a failed test can still move
        // m_pos, though never past anything but spaces.
        skipSpace();
        return QStringView(m_text).mid(m_pos).startsWith(s);
    }
    bool accept(QStringView s)
    {
        if (!peek(s))
            return false;
        m_pos += s.size();
        return true;
    }
    void expect(QStringView s)
    {
        if (!accept(s))
            syntaxError(m_text);
    }
    void enter()
    {
        // Bounds the recursion through signs, parentheses and calls, so a text with thousands of
        // "(" ends in an error and not in an exhausted stack. Callers decrease m_nesting again on
        // success; after a throw the parser is not used further.
        if (++m_nesting > 100)
            syntaxError(m_text);
    }

    static Node binary(Op op, Node l, Node r)
    {
        Node n;
        n.kind = Node::Kind::Binary;
        n.op = op;
        n.args.push_back(std::move(l));
        n.args.push_back(std::move(r));
        return n;
    }

    Node comparison()
    {
        Node left = concat();
        for (;;) {
            Op op;
            // The two-character operators come first, because accepting "<" from "<=" would leave
            // a "=" where an operand is expected.
            if (accept(u"<>"))
                op = Op::Ne;
            else if (accept(u"<="))
                op = Op::Le;
            else if (accept(u">="))
                op = Op::Ge;
            else if (accept(u"="))
                op = Op::Eq;
            else if (accept(u"<"))
                op = Op::Lt;
            else if (accept(u">"))
                op = Op::Gt;
            else
                return left;
            left = binary(op, std::move(left), concat());
        }
    }
    Node concat()
    {
        Node left = additive();
        while (accept(u"&"))
            left = binary(Op::Concat, std::move(left), additive());
        return left;
    }
    Node additive()
    {
        // The loop folds to the left, so "5-2-1" becomes (5-2)-1 = 2. The other binary levels
        // build their trees the same way.
        Node left = multiplicative();
        for (;;) {
            if (accept(u"+"))
                left = binary(Op::Add, std::move(left), multiplicative());
            else if (accept(u"-"))
                left = binary(Op::Sub, std::move(left), multiplicative());
            else
                return left;
        }
    }
    Node multiplicative()
    {
        Node left = power();
        for (;;) {
            if (accept(u"*"))
                left = binary(Op::Mul, std::move(left), power());
            else if (accept(u"/"))
                left = binary(Op::Div, std::move(left), power());
            else
                return left;
        }
    }
    Node power()
    {
        // Both operands come from percent(), which reads signs itself. A sign therefore binds
        // tighter than the power, "-2^2" being (-2)^2 = 4, and repeated powers group to the left,
        // "2^3^2" being (2^3)^2 = 64.
        Node left = percent();
        while (accept(u"^"))
            left = binary(Op::Pow, std::move(left), percent());
        return left;
    }
    Node percent()
    {
        Node n = unary();
        // A postfix operator that may repeat: each "%" wraps the node so far, including its sign,
        // so "-5%" is the percent of -5.
        while (accept(u"%")) {
            Node p;
            p.kind = Node::Kind::Unary;
            p.op = Op::Percent;
            p.args.push_back(std::move(n));
            n = std::move(p);
        }
        return n;
    }
    Node unary()
    {
        Op op;
        if (accept(u"-"))
            op = Op::Neg;
        else if (accept(u"+"))
            op = Op::Plus;
        else
            return primary();
        enter();
        Node n;
        n.kind = Node::Kind::Unary;
        n.op = op;
        // Recursing into unary() accepts chains such as "--3", one nesting level per sign.
        n.args.push_back(unary());
        --m_nesting;
        return n;
    }

    Node primary()
    {
        skipSpace();
        if (m_pos >= m_text.size())
            syntaxError(m_text);
        const QChar c = m_text[m_pos];
        if (c == u'(') {
            ++m_pos;
            enter();
            Node n;
            // Parentheses stay in the tree as their own node. formulaText() relies on that: it
            // prints operators without working out where precedence needs brackets.
            n.kind = Node::Kind::Paren;
            n.args.push_back(comparison());
            expect(u")");
            --m_nesting;
            return n;
        }
        if (c == u'"')
            return stringLiteral();
        if (c == u'#')
            return errorLiteral();
        if (c.isDigit()) {
            // "2:4" is a range of rows, not a number.
            const qsizetype save = m_pos;
            Node rows;
            if (wholeLines(word(), rows))
                return rows;
            // word() has already moved past the digits, and in "2.5" past the point as well, so
            // the number must be read again from its first digit.
            m_pos = save;
        }
        // The point needs a digit after it to start a number; otherwise it counts as a name
        // character and goes to identifier().
        if (c.isDigit() || (c == u'.' && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit()))
            return numberLiteral();
        if (c == u'\'')
            return quotedSheetRef();
        if (isNameChar(c))
            return identifier();
        syntaxError(m_text);
    }

    Node stringLiteral()
    {
        QString s;
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size())
                syntaxError(m_text);
            const QChar c = m_text[m_pos++];
            if (c == u'"') {
                // Two quotes in a row stand for one quote inside the text: "a""b" yields a"b. A
                // single one closes the literal, and reaching the end of the text first is an
                // error.
                if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                    s += u'"';
                    ++m_pos;
                    continue;
                }
                break;
            }
            s += c;
        }
        Node n;
        n.value = CellValue::text_(s);
        return n;
    }

    Node errorLiteral()
    {
        for (const char *e : {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}) {
            const QString s = QString::fromLatin1(e);
            // Case is ignored in the formula, but parseError() receives the spelling from the
            // list, so "#ref!" and "#REF!" give the same value.
            if (QStringView(m_text).mid(m_pos).startsWith(s, Qt::CaseInsensitive)) {
                m_pos += s.size();
                Node n;
                CellError err;
                parseError(s, err);
                n.value = CellValue::error_(err);
                return n;
            }
        }
        syntaxError(m_text);
    }

    Node numberLiteral()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.'))
            ++m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == u'E' || m_text[m_pos] == u'e')) {
            // Looks ahead with a separate position, so the exponent is taken only when a digit
            // follows. "2E+3" is 2000, while in "2E+" the number ends after the 2 and the letter
            // stays unread.
            qsizetype p = m_pos + 1;
            if (p < m_text.size() && (m_text[p] == u'+' || m_text[p] == u'-'))
                ++p;
            if (p < m_text.size() && m_text[p].isDigit()) {
                m_pos = p;
                while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                    ++m_pos;
            }
        }
        bool ok = false;
        const double v = QStringView(m_text).mid(start, m_pos - start).toDouble(&ok);
        if (!ok)
            syntaxError(m_text);
        Node n;
        n.value = CellValue::number_(v);
        return n;
    }

    int sheetIndex(const QString &name)
    {
        for (int i = 0; i < m_context.sheets.size(); ++i)
            if (m_context.sheets[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        // -1 is not available for this, since in a Node it already means the formula's own sheet.
        return -2; // no such sheet: #REF!
    }

    Node quotedSheetRef()
    {
        QString name;
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size())
                syntaxError(m_text);
            const QChar c = m_text[m_pos++];
            if (c == u'\'') {
                // A doubled apostrophe is one apostrophe of the name: 'It''s'!A1 refers to the
                // sheet It's. quoteSheet() writes names the same way.
                if (m_pos < m_text.size() && m_text[m_pos] == u'\'') {
                    name += u'\'';
                    ++m_pos;
                    continue;
                }
                break;
            }
            name += c;
        }
        if (m_pos >= m_text.size() || m_text[m_pos] != u'!')
            syntaxError(m_text);
        ++m_pos;
        return sheetRef(sheetIndex(name));
    }

    QString word()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    Node sheetRef(int sheet)
    {
        const qsizetype start = m_pos;
        const QString first = word();
        Node n;
        // The reference is read even when the sheet is unknown, so that m_pos moves past it and
        // the rest of the formula still parses with #REF! in its place. Only a cell, an area or
        // whole lines may follow the "!".
        if (!cellRef(first, n) && !wholeLines(first, n))
            syntaxError(m_text.mid(start));
        n.ref.sheet = sheet;
        if (sheet == -2)
            return refError();
        return n;
    }

    static Node refError()
    {
        Node n;
        n.value = CellValue::error_(CellError::Ref);
        return n;
    }

    // One cell ("$B$3") into the first corner of `n`, optionally followed
    // by ":" and the second corner.
    bool cellRef(const QString &first, Node &n)
    {
        int row, col;
        if (!parseCell(first, row, col))
            return false;
        n.kind = Node::Kind::Ref;
        // The flags are ordered row1, col1, row2, col2, while the text has the column first. A
        // leading dollar therefore sets abs[1], and one found later sets abs[0]: "$B3" fixes only
        // the column.
        n.abs[1] = first.startsWith(u'$');
        n.abs[0] = first.indexOf(u'$', 1) > 0;
        // A single cell has equal corners with equal flags; otherwise shiftFormula() would move
        // one corner and leave the other.
        n.abs[2] = n.abs[0];
        n.abs[3] = n.abs[1];
        n.ref.row1 = n.ref.row2 = row;
        n.ref.col1 = n.ref.col2 = col;
        const qsizetype save = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == u':') {
            ++m_pos;
            const QString second = word();
            int row2, col2;
            if (!parseCell(second, row2, col2)) {
                // Goes back to before the ":" and keeps the single cell; no operator takes a ":",
                // so the formula fails as a whole afterwards.
                m_pos = save;
                return true;
            }
            n.isArea = true;
            n.abs[3] = second.startsWith(u'$');
            n.abs[2] = second.indexOf(u'$', 1) > 0;
            n.ref.row2 = row2;
            n.ref.col2 = col2;
            // Corners are stored lowest first, and each dollar travels with its coordinate:
            // "B$3:A1" is kept as A1:B$3. Rows and columns are swapped independently, as the text
            // may name any two opposite corners.
            if (row2 < row) {
                std::swap(n.ref.row1, n.ref.row2);
                std::swap(n.abs[0], n.abs[2]);
            }
            if (col2 < col) {
                std::swap(n.ref.col1, n.ref.col2);
                std::swap(n.abs[1], n.abs[3]);
            }
        }
        return true;
    }

    // "$C" (a column) or "$3" (a row), counted from 0.
    static bool lineIndex(const QString &s, bool columns, int &index, bool &absolute)
    {
        absolute = s.startsWith(u'$');
        const QStringView text = QStringView(s).mid(absolute ? 1 : 0);
        // The length limit also keeps the sum below within an int: at most three letters or seven
        // digits.
        if (text.isEmpty() || text.size() > (columns ? 3 : 7))
            return false;
        int value = 0;
        for (QChar ch : text) {
            // isLetter() and isDigit() accept other alphabets too, but the arithmetic below holds
            // only for A to Z and 0 to 9.
            if (ch.unicode() >= 128 || !(columns ? ch.isLetter() : ch.isDigit()))
                return false;
            // Letters count from 1 in base 26: "AB" is 1 * 26 + 2 = 28, which becomes index 27.
            value = columns ? value * 26 + (ch.toUpper().unicode() - u'A' + 1) : value * 10 + (ch.unicode() - u'0');
        }
        if (value < 1 || value > (columns ? MaxColumns : MaxRows))
            return false;
        index = value - 1;
        return true;
    }

    // "A:C" (whole columns) or "2:4" (whole rows).
    bool wholeLines(const QString &first, Node &n)
    {
        for (const bool columns : {true, false}) {
            int from, to;
            bool abs1, abs2;
            if (!lineIndex(first, columns, from, abs1) || m_pos >= m_text.size() || m_text[m_pos] != u':')
                continue;
            const qsizetype save = m_pos++;
            if (!lineIndex(word(), columns, to, abs2)) {
                m_pos = save;
                continue;
            }
            // The node is written only once both ends have been read, so a failed attempt leaves
            // it as it was for the caller's next try.
            n.kind = Node::Kind::Ref;
            n.isArea = true;
            int &low = columns ? n.ref.col1 : n.ref.row1, &high = columns ? n.ref.col2 : n.ref.row2;
            low = std::min(from, to);
            high = std::max(from, to);
            (columns ? n.ref.row1 : n.ref.col1) = 0;
            (columns ? n.ref.row2 : n.ref.col2) = (columns ? MaxRows : MaxColumns) - 1;
            const int fixed = columns ? 0 : 1; // the other dimension does not move
            // Marking the full dimension absolute keeps it at full length when the formula is
            // copied. "$A:C" gets the flags true, true, true, false: only its second column can
            // move.
            n.abs[fixed] = n.abs[fixed + 2] = true;
            n.abs[1 - fixed] = abs1;
            n.abs[3 - fixed] = abs2;
            return true;
        }
        return false;
    }

    Node identifier()
    {
        const qsizetype start = m_pos;
        const QString w = word();
        // The order of tests decides what a word means. "!" makes it a sheet and "(" a function,
        // even for a name shaped like a cell such as LOG10; after that come cells, whole lines,
        // logical values, and defined names last.
        if (m_pos < m_text.size() && m_text[m_pos] == u'!') {
            ++m_pos;
            return sheetRef(sheetIndex(w));
        }
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == u'(') {
            ++m_pos;
            return call(w);
        }
        Node n;
        if (cellRef(w, n) || wholeLines(w, n))
            return n;
        if (w.compare(u"TRUE", Qt::CaseInsensitive) == 0 || w.compare(u"FALSE", Qt::CaseInsensitive) == 0) {
            // Only TRUE or FALSE can arrive here, so a length of four means TRUE.
            n.value = CellValue::boolean(w.size() == 4);
            return n;
        }
        if (w.isEmpty())
            syntaxError(m_text.mid(start));
        return definedName(w);
    }

    Node definedName(const QString &name)
    {
        const std::optional<QString> definition =
            m_context.definedName ? m_context.definedName(name) : std::nullopt;
        // The depth limit ends names that refer to themselves, directly or in a circle. Such a
        // name, like an unknown one, gives #NAME? but keeps its spelling, which formulaText()
        // prints in place of the error.
        if (!definition || m_depth > 8) {
            Node n;
            n.value = CellValue::error_(CellError::Name);
            n.name = name;
            return n;
        }
        QString text = *definition;
        if (text.startsWith(u'='))
            text.remove(0, 1);
        // The definition gets its own parser and position, but is one level deeper in m_depth. A
        // syntax error in it fails the outer formula too.
        Parser inner(text, m_context, m_depth + 1);
        ParsedFormula parsed = inner.parse();
        m_unsupported += parsed.unsupported;
        Node n = std::move(parsed.root);
        if (n.kind == Node::Kind::Ref) {
            // A name points to the same place wherever the formula is copied. The stored name also
            // makes refText() print the name and shiftFormula() leave the node alone.
            n.abs[0] = n.abs[1] = n.abs[2] = n.abs[3] = true;
            n.name = name;
        }
        return n;
    }

    Node call(QString name)
    {
        enter();
        Node n;
        n.kind = Node::Kind::Call;
        if (name.startsWith(u"_xlfn.", Qt::CaseInsensitive))
            name.remove(0, 6);
        n.name = name.toUpper();
        n.function = functionIndex(n.name);
        // An unknown function is not a syntax error: the node keeps function -1 and its arguments,
        // and the name is reported once to the caller in ParsedFormula::unsupported.
        if (n.function < 0 && !m_unsupported.contains(n.name))
            m_unsupported.append(n.name);
        if (!accept(u")")) {
            do {
                skipSpace();
                // Only peeks, as the separator itself is consumed by the loop. "IF(A1,,2)" gives
                // three arguments with a Missing one in the middle, and "F(1,)" ends with a
                // Missing one; "F()" has none.
                if (peek(u",") || peek(u")")) {
                    Node missing;
                    missing.kind = Node::Kind::Missing;
                    n.args.push_back(std::move(missing));
                } else {
                    n.args.push_back(comparison());
                }
            } while (accept(u","));
            expect(u")");
        }
        --m_nesting;
        return n;
    }

    const QString &m_text;
    const FormulaContext &m_context;
    int m_depth;
    qsizetype m_pos = 0;
    int m_nesting = 0;
    QStringList m_unsupported;
};

QString quoteSheet(const QString &name)
{
    // A leading digit, an empty name or any character outside letters, digits, "_" and "." calls
    // for quotes: Dane 2024 becomes 'Dane 2024'.
    bool plain = !name.isEmpty() && !name[0].isDigit();
    for (QChar c : name)
        plain = plain && (c.isLetterOrNumber() || c == u'_' || c == u'.');
    if (plain)
        return name;
    QString quoted = name;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString corner(int row, int col, bool absRow, bool absCol)
{
    return (absCol ? QStringLiteral("$") : QString()) + columnName(col) + (absRow ? QStringLiteral("$") : QString()) +
           QString::number(row + 1);
}

QString refText(const Node &n, const QStringList &sheets)
{
    // A defined name wins over the area it stands for, so the formula prints as it was entered.
    if (!n.name.isEmpty())
        return n.name;
    QString s;
    if (n.ref.sheet >= 0 && n.ref.sheet < sheets.size())
        s = quoteSheet(sheets[n.ref.sheet]) + u'!';
    const auto dollar = [&](int i) { return n.abs[i] ? QStringLiteral("$") : QString(); };
    // Whole columns are recognised by their span alone, so an area spelled out from the first to
    // the last row also prints as "A:C". The row flags are not printed here, as that form has no
    // place for them.
    if (n.isArea && n.ref.row1 == 0 && n.ref.row2 == MaxRows - 1)
        return s + dollar(1) + columnName(n.ref.col1) + u':' + dollar(3) + columnName(n.ref.col2);
    if (n.isArea && n.ref.col1 == 0 && n.ref.col2 == MaxColumns - 1)
        return s + dollar(0) + QString::number(n.ref.row1 + 1) + u':' + dollar(2) + QString::number(n.ref.row2 + 1);
    s += corner(n.ref.row1, n.ref.col1, n.abs[0], n.abs[1]);
    if (n.isArea)
        s += u':' + corner(n.ref.row2, n.ref.col2, n.abs[2], n.abs[3]);
    return s;
}

const char *opText(Op op)
{
    // Indexed by the numeric value of Op, so the order must follow the enum exactly, with the
    // signs and the percent after the binary operators.
    static const char *const texts[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", "<=", ">", ">=", "-", "+", "%"};
    return texts[int(op)];
}

} // namespace

ParsedFormula parseFormula(const QString &text, const FormulaContext &context, int maxLength)
{
    if (text.size() > maxLength)
        throw OfficeError(QStringLiteral("Formuła jest zbyt długa."));
    Parser parser(text, context, 0);
    return parser.parse();
}

QString formulaText(const Node &n, const QStringList &sheets)
{
    switch (n.kind) {
    case Node::Kind::Value:
        if (n.value.isText()) {
            QString s = n.value.text;
            s.replace(u'"', QStringLiteral("\"\""));
            return u'"' + s + u'"';
        }
        // An error value carrying a name comes from definedName(): the name could not be resolved
        // and is written back unchanged.
        if (n.value.isError() && !n.name.isEmpty())
            return n.name;
        return n.value.toText();
    case Node::Kind::Ref:
        return refText(n, sheets);
    case Node::Kind::Missing:
        return {};
    case Node::Kind::Paren:
        return u'(' + formulaText(n.args[0], sheets) + u')';
    case Node::Kind::Unary:
        if (n.op == Op::Percent)
            return formulaText(n.args[0], sheets) + u'%';
        return QString::fromLatin1(opText(n.op)) + formulaText(n.args[0], sheets);
    case Node::Kind::Binary:
        return formulaText(n.args[0], sheets) + QString::fromLatin1(opText(n.op)) + formulaText(n.args[1], sheets);
    case Node::Kind::Call: {
        QStringList args;
        for (const Node &a : n.args)
            args << formulaText(a, sheets);
        return n.name + u'(' + args.join(u',') + u')';
    }
    }
    return {};
}

Node shiftFormula(const Node &node, int rows, int cols)
{
    Node n = node;
    if (n.kind == Node::Kind::Ref && n.name.isEmpty()) {
        // Whole columns and whole rows are marked absolute in the other
        // dimension by the parser.
        if (!n.abs[0])
            n.ref.row1 += rows;
        if (!n.abs[1])
            n.ref.col1 += cols;
        if (!n.abs[2])
            n.ref.row2 += rows;
        if (!n.abs[3])
            n.ref.col2 += cols;
        // One corner off the sheet turns the whole reference into #REF!: A1 moved up by one row
        // gets row1 = -1, while $A1 moved by two rows and three columns is simply $A3.
        if (n.ref.row1 < 0 || n.ref.col1 < 0 || n.ref.row2 >= MaxRows || n.ref.col2 >= MaxColumns) {
            Node error;
            error.value = CellValue::error_(CellError::Ref);
            return error;
        }
        return n;
    }
    // Other nodes only pass the shift down. A reference with a name has no arguments, so it comes
    // through here unmoved.
    for (Node &a : n.args)
        a = shiftFormula(a, rows, cols);
    return n;
}

void forEachRef(const Node &node, const std::function<void(const Node &)> &f)
{
    // Named references are reported as well, with the area they resolved to. A parent comes before
    // its arguments, and the node passed is the one in the tree, not a copy.
    if (node.kind == Node::Kind::Ref)
        f(node);
    for (const Node &a : node.args)
        forEachRef(a, f);
}

} // namespace arvena::office
