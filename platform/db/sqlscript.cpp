/*
 * Cuts a script into statements in one pass from left to right, then runs them in order through
 * execute(). At each position the splitter jumps over a whole comment, literal or dollar quote, or
 * else moves on by one character, so a semicolon it meets itself ends a statement. An unclosed
 * construct runs to the end of the text. No transaction is opened here: whether earlier statements
 * survive a later failure depends on the caller or the script.
 */
#include "platform/db/sqlscript.h"

#include "platform/db/connection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace arvena::db {

namespace {

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Length of the dollar-quote tag ("$tag$") starting at i, or 0 when none starts there.
qsizetype dollarTagLength(QStringView t, qsizetype i)
{
    // A dollar sign after an identifier character belongs to that name, so a$b$ opens no quote.
    if (i > 0 && isIdentChar(t[i - 1]))
        return 0;
    qsizetype j = i + 1;
    if (j < t.size() && t[j].isDigit())
        return 0; // $1 is a parameter
    while (j < t.size() && (t[j].isLetterOrNumber() || t[j] == QLatin1Char('_')))
        ++j;
    // The length counts both dollar signs: 2 for $$, 4 for $fn$.
    return (j < t.size() && t[j] == QLatin1Char('$')) ? j - i + 1 : 0;
}

// Index just past the string literal opening at i (quote at i).
qsizetype skipQuoted(QStringView t, qsizetype i, QChar quote, bool backslashEscapes)
{
    for (qsizetype j = i + 1; j < t.size(); ++j) {
        if (backslashEscapes && t[j] == QLatin1Char('\\')) {
            ++j;
        } else if (t[j] == quote) {
            // In 'it''s' the pair is stepped over and the literal ends at the last quote.
            if (j + 1 < t.size() && t[j + 1] == quote)
                ++j; // doubled quote
            else
                return j + 1;
        }
    }
    return t.size();
}

qsizetype skipBlockComment(QStringView t, qsizetype i)
{
    int depth = 0;
    for (qsizetype j = i; j + 1 < t.size(); ++j) {
        if (t[j] == QLatin1Char('/') && t[j + 1] == QLatin1Char('*')) {
            ++depth;
            ++j;
        } else if (t[j] == QLatin1Char('*') && t[j + 1] == QLatin1Char('/')) {
            ++j;
            if (--depth == 0)
                return j + 1;
        }
    }
    return t.size();
}

bool isEscapeStringPrefix(QStringView t, qsizetype i)
{
    // The E must stand alone: a longer word that merely ends in e does not turn on backslash
    // escapes.
    return i > 0 && (t[i - 1] == QLatin1Char('E') || t[i - 1] == QLatin1Char('e')) && (i < 2 || !isIdentChar(t[i - 2]));
}

} // namespace

QStringList splitSqlStatements(QStringView t)
{
    QStringList out;
    qsizetype start = 0;
    // Set once the current piece holds more than blanks and comments; this is why ";;" yields
    // nothing.
    bool content = false;
    auto flush = [&](qsizetype end) {
        // The semicolon at end is left out, while comments before or inside the statement stay in
        // its text.
        if (content)
            out << t.mid(start, end - start).trimmed().toString();
        start = end + 1;
        content = false;
    };
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t[i];
        const QChar next = i + 1 < t.size() ? t[i + 1] : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype nl = t.indexOf(QLatin1Char('\n'), i);
            i = nl < 0 ? t.size() : nl + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i = skipBlockComment(t, i);
        } else if (c == QLatin1Char('\'')) {
            i = skipQuoted(t, i, c, isEscapeStringPrefix(t, i));
            content = true;
        } else if (c == QLatin1Char('"')) {
            i = skipQuoted(t, i, c, false);
            content = true;
        } else if (c == QLatin1Char('$') && dollarTagLength(t, i) > 0) {
            const qsizetype len = dollarTagLength(t, i);
            // Only the identical tag closes the quote, so $$ inside $fn$ … $fn$ is plain text.
            const qsizetype close = t.indexOf(t.mid(i, len), i + len);
            i = close < 0 ? t.size() : close + len;
            content = true;
        } else if (c == QLatin1Char(';')) {
            flush(i);
            ++i;
        } else {
            if (!c.isSpace())
                content = true;
            ++i;
        }
    }
    // The last statement may lack its semicolon.
    flush(t.size());
    return out;
}

void runSqlScript(const QSqlDatabase &db, QStringView text)
{
    const QStringList statements = splitSqlStatements(text);
    for (qsizetype n = 0; n < statements.size(); ++n) {
        try {
            execute(db, statements[n]);
        } catch (const ConnectionLost &) {
            // Must come before the DatabaseError handler, its base class, or callers would lose
            // restored().
            throw;
        } catch (const DatabaseError &e) {
            throw DatabaseError(QStringLiteral("%1 (instrukcja %2: %3)")
                                    .arg(e.message())
                                    .arg(n + 1)
                                    .arg(statements[n].left(80).simplified()),
                                statements[n]);
        }
    }
}

} // namespace arvena::db
