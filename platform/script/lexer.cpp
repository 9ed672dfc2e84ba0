/*
 * Turns script text into a token list in one forward pass. tokenize builds a Lexer on the source;
 * its loop skips blanks and comments, notes the position, then picks a scanner by the next
 * character. The scanners share the read index and the line counters, which advance() moves
 * together, so positions stay right only while each step goes through it. The first malformed
 * token ends the pass with a CompileError. The keyword table serves both directions, from word to
 * token and from token to its name in messages.
 */
#include "platform/script/lexer.h"

#include <cmath>

namespace arvena::script {

namespace {

struct Keyword {
    const char *text;
    Tok kind;
};

// Words stand here in upper case because keywordKind compares them exactly; its callers convert
// the word first. tokenName searches the same table by kind, so a new keyword needs one entry here
// besides its Tok value.
const Keyword kKeywords[] = {
    {"AND", Tok::And},         {"ARRAY", Tok::Array},
    {"BEGIN", Tok::Begin},     {"CASE", Tok::Case},
    {"CONST", Tok::Const},     {"DIV", Tok::Div},
    {"DO", Tok::Do},           {"DOWNTO", Tok::Downto},
    {"ELSE", Tok::Else},       {"END", Tok::End_},
    {"EXCEPT", Tok::Except},   {"FINALLY", Tok::Finally},
    {"FOR", Tok::For},         {"FUNCTION", Tok::Function},
    {"IF", Tok::If},           {"IN", Tok::In},
    {"MOD", Tok::Mod},         {"NIL", Tok::Nil},
    {"NOT", Tok::Not},         {"OF", Tok::Of},
    {"OR", Tok::Or},           {"PROCEDURE", Tok::Procedure},
    {"PROGRAM", Tok::Program}, {"REPEAT", Tok::Repeat},
    {"SHL", Tok::Shl},         {"SHR", Tok::Shr},
    {"THEN", Tok::Then},       {"TO", Tok::To},
    {"TRY", Tok::Try},         {"UNTIL", Tok::Until},
    {"USES", Tok::Uses},       {"VAR", Tok::Var},
    {"WHILE", Tok::While},     {"WITH", Tok::With},
    {"XOR", Tok::Xor},
};

// The keyword's token for an upper-case word, Tok::Identifier for any other.
Tok keywordKind(const QString &upper)
{
    for (const Keyword &k : kKeywords)
        if (upper == QLatin1String(k.text))
            return k.kind;
    return Tok::Identifier;
}

bool isIdentStart(QChar c)
{
    // isLetter goes by Unicode, so names may contain Polish letters.
    return c == QLatin1Char('_') || c.isLetter();
}

bool isIdentChar(QChar c)
{
    return c == QLatin1Char('_') || c.isLetterOrNumber();
}

bool isDigit(QChar c)
{
    // ASCII digits only, narrower than isLetterOrNumber, since the runs collected with this test
    // go on to Qt's number conversions.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            skipBlanksAndComments();
            Token t;
            // Taken after the blanks and before the scan, so it names the token's first character.
            // At the end of the source the token keeps its default kind End, which closes the list
            // even for an empty script.
            t.pos = here();
            if (m_i >= m_s.size()) {
                out.push_back(t);
                return out;
            }
            scan(t);
            out.push_back(std::move(t));
        }
    }

private:
    // Lines and columns count from 1: with m_lineStart at 10 and m_i at 12 the column is 3.
    Position here() const { return {m_line, int(m_i - m_lineStart) + 1}; }
    // Past the end this yields a null character, which matches no digit, quote or symbol, so the
    // scanners can look ahead without testing the length.
    QChar peek(qsizetype ahead = 0) const { return m_i + ahead < m_s.size() ? m_s.at(m_i + ahead) : QChar(); }
    // Needs m_i to be inside the source, as at() takes only a valid index. Only a line feed starts
    // a new line; a carriage return is an ordinary character here.
    void advance()
    {
        if (m_s.at(m_i) == QLatin1Char('\n')) {
            ++m_line;
            m_lineStart = m_i + 1;
        }
        ++m_i;
    }
    [[noreturn]] void fail(const QString &message, Position pos) const { throw CompileError(message, pos); }

    void skipBlanksAndComments()
    {
        while (m_i < m_s.size()) {
            const QChar c = peek();
            if (c.isSpace()) {
                advance();
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                while (m_i < m_s.size() && peek() != QLatin1Char('\n'))
                    advance();
            } else if (c == QLatin1Char('{')) {
                skipUntil(QStringLiteral("}"));
            } else if (c == QLatin1Char('(') && peek(1) == QLatin1Char('*')) {
                skipUntil(QStringLiteral("*)"));
            } else {
                return;
            }
        }
    }

    void skipUntil(const QString &close)
    {
        const Position start = here();
        // The search starts behind the opening mark, so the star in "(*)" cannot also serve as the
        // closing one. The first closing mark ends the comment, so comments of one kind do not
        // nest.
        const qsizetype end = m_s.indexOf(close, m_i + (close.size() == 1 ? 1 : 2));
        if (end < 0)
            fail(QStringLiteral("Niezakończony komentarz"), start);
        // Steps through the comment instead of jumping to its end, so that the line feeds in it
        // are counted.
        while (m_i < end + close.size())
            advance();
    }

    void scan(Token &t)
    {
        const QChar c = peek();
        if (isIdentStart(c))
            return identifier(t);
        // A "$" without a hex digit behind it is no number; it falls through to symbol(), which
        // rejects it.
        if (isDigit(c) || (c == QLatin1Char('$') && isHex(peek(1))))
            return number(t);
        if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
            return string(t);
        symbol(t);
    }

    static bool isHex(QChar c)
    {
        return isDigit(c) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    }

    void identifier(Token &t)
    {
        const qsizetype start = m_i;
        while (m_i < m_s.size() && isIdentChar(peek()))
            advance();
        t.raw = m_s.mid(start, m_i - start);
        t.text = t.raw.toUpper();
        t.kind = keywordKind(t.text);
    }

    void number(Token &t)
    {
        const Position pos = here();
        const qsizetype start = m_i;
        bool ok = false;
        if (peek() == QLatin1Char('$')) {
            advance();
            while (m_i < m_s.size() && isHex(peek()))
                advance();
            // Read as unsigned so that all 64 bits can be written: $FFFFFFFFFFFFFFFF becomes -1. A
            // value that needs more bits is refused.
            const quint64 v = m_s.mid(start + 1, m_i - start - 1).toULongLong(&ok, 16);
            if (!ok)
                fail(QStringLiteral("Stała całkowita jest zbyt duża"), pos);
            t.kind = Tok::Integer;
            t.integer = qint64(v);
            return;
        }
        while (isDigit(peek()))
            advance();
        bool isFloat = false;
        // The point belongs to the number only when a digit follows. That keeps ranges whole:
        // "1..5" gives the integer 1, DotDot and the integer 5.
        if (peek() == QLatin1Char('.') && isDigit(peek(1))) {
            isFloat = true;
            advance();
            while (isDigit(peek()))
                advance();
        }
        // An "e" counts as an exponent only with a digit behind it or behind its sign; otherwise
        // it is left to start the next token. The two steps below take the "e" and the sign or
        // first digit, both already checked: "2e-7" leaves just the 7 for the loop.
        if (peek().toLower() == QLatin1Char('e')
            && (isDigit(peek(1))
                || ((peek(1) == QLatin1Char('+') || peek(1) == QLatin1Char('-')) && isDigit(peek(2))))) {
            isFloat = true;
            advance();
            advance();
            while (isDigit(peek()))
                advance();
        }
        const QString text = m_s.mid(start, m_i - start);
        if (isFloat) {
            t.kind = Tok::Float;
            t.number = text.toDouble(&ok);
            if (!ok || !std::isfinite(t.number))
                fail(QStringLiteral("Nieprawidłowa stała zmiennoprzecinkowa"), pos);
            return;
        }
        t.kind = Tok::Integer;
        // A minus sign is a token of its own, so the text here has digits only and the largest
        // constant is 9223372036854775807.
        t.integer = text.toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("Stała całkowita jest zbyt duża"), pos);
    }

    // Joins quoted parts and character codes that touch each other into one token: 'ab'#$41'c'
    // gives abAc. A blank between two parts ends the token.
    void string(Token &t)
    {
        t.kind = Tok::String;
        for (;;) {
            if (peek() == QLatin1Char('\'')) {
                quoted(t.text);
            } else if (peek() == QLatin1Char('#')) {
                charCode(t.text);
            } else {
                return;
            }
        }
    }

    void quoted(QString &out)
    {
        const Position pos = here();
        advance();
        for (;;) {
            if (m_i >= m_s.size() || peek() == QLatin1Char('\n') || peek() == QLatin1Char('\r'))
                fail(QStringLiteral("Niezakończony tekst"), pos);
            // The first quote is stepped over before the next character is looked at. If that is a
            // quote too, the pair stands for one and is appended below, so 'it''s' gives it's;
            // otherwise the part is complete.
            if (peek() == QLatin1Char('\'')) {
                advance();
                if (peek() != QLatin1Char('\''))
                    return;
            }
            out += peek();
            advance();
        }
    }

    void charCode(QString &out)
    {
        const Position pos = here();
        advance();
        const bool hex = peek() == QLatin1Char('$');
        if (hex)
            advance();
        const qsizetype start = m_i;
        while (m_i < m_s.size() && (hex ? isHex(peek()) : isDigit(peek())))
            advance();
        bool ok = false;
        // Without a digit after the mark the text is empty, the conversion fails and the same
        // error is raised as for a code above the Unicode range.
        const uint code = m_s.mid(start, m_i - start).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code > 0x10FFFF)
            fail(QStringLiteral("Nieprawidłowy kod znaku"), pos);
        // A code above 0xFFFF becomes two UTF-16 units, so #$1F600 adds two characters to the
        // text's length.
        const char32_t c = code;
        out += QString::fromUcs4(&c, 1);
    }

    void symbol(Token &t)
    {
        const QChar c = peek(), n = peek(1);
        auto two = [&](Tok k) {
            t.kind = k;
            advance();
            advance();
        };
        auto one = [&](Tok k) {
            t.kind = k;
            advance();
        };
        // Where a longer symbol starts with the same character it is tested first, so ":=" is not
        // split into Colon and Equal. The default branch throws, so a token that returns from here
        // has its kind set.
        switch (c.unicode()) {
        case '+':
            return one(Tok::Plus);
        case '-':
            return one(Tok::Minus);
        case '*':
            return one(Tok::Star);
        case '/':
            return one(Tok::Slash);
        case '=':
            return one(Tok::Equal);
        case '<':
            if (n == QLatin1Char('>'))
                return two(Tok::NotEqual);
            if (n == QLatin1Char('='))
                return two(Tok::LessEqual);
            return one(Tok::Less);
        case '>':
            if (n == QLatin1Char('='))
                return two(Tok::GreaterEqual);
            return one(Tok::Greater);
        case ':':
            if (n == QLatin1Char('='))
                return two(Tok::Assign);
            return one(Tok::Colon);
        case ';':
            return one(Tok::Semicolon);
        case ',':
            return one(Tok::Comma);
        case '.':
            if (n == QLatin1Char('.'))
                return two(Tok::DotDot);
            return one(Tok::Dot);
        case '(':
            return one(Tok::LParen);
        case ')':
            return one(Tok::RParen);
        case '[':
            return one(Tok::LBracket);
        case ']':
            return one(Tok::RBracket);
        case '^':
            return one(Tok::Caret);
        case '@':
            return one(Tok::At);
        default:
            fail(QStringLiteral("Niedozwolony znak '%1'").arg(c), here());
        }
    }

    // Only a reference: the source must outlive the Lexer, as it does in tokenize.
    const QString &m_s;
    qsizetype m_i = 0;
    int m_line = 1;
    qsizetype m_lineStart = 0;
};

} // namespace

std::vector<Token> tokenize(const QString &source)
{
    return Lexer(source).run();
}

bool isKeyword(const QString &word)
{
    return keywordKind(word.toUpper()) != Tok::Identifier;
}

QString tokenName(Tok kind)
{
    // Indexed by the Tok value, so the order must match the enum from End to At, the entry for At
    // being number 26. Later values are keywords and are looked up in the table below.
    static const char *const symbols[] = {"koniec pliku",
                                          "identyfikator",
                                          "stała całkowita",
                                          "liczba",
                                          "tekst",
                                          "+",
                                          "-",
                                          "*",
                                          "/",
                                          "=",
                                          "<>",
                                          "<",
                                          "<=",
                                          ">",
                                          ">=",
                                          ":=",
                                          ":",
                                          ";",
                                          ",",
                                          ".",
                                          "..",
                                          "(",
                                          ")",
                                          "[",
                                          "]",
                                          "^",
                                          "@"};
    const int k = int(kind);
    if (k < int(sizeof symbols / sizeof *symbols))
        return QString::fromUtf8(symbols[k]);
    for (const Keyword &kw : kKeywords)
        if (kw.kind == kind)
            return QString::fromLatin1(kw.text).toLower();
    return {};
}

} // namespace arvena::script
