/*
 * Colours a script line by line in one scan from left to right. Each branch of highlightBlock
 * consumes a whole token and moves the index past it, so a quote inside a comment, or a comment
 * sign inside a quoted text, is not looked at again. A comment left open is remembered in the
 * block state, from which the next line resumes. Reserved words are decided by the script lexer's
 * own isKeyword.
 */
#include "documents/windows/scripthighlighter.h"

#include "platform/script/lexer.h"

namespace arvena::documents {

ScriptHighlighter::ScriptHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
{
    m_formats[Keyword].setFontWeight(QFont::Bold);
    m_formats[Keyword].setForeground(QColor(0x00, 0x00, 0x80));
    m_formats[Comment].setFontItalic(true);
    m_formats[Comment].setForeground(QColor(0x00, 0x80, 0x00));
    m_formats[Text].setForeground(QColor(0x00, 0x00, 0xFF));
    m_formats[Number].setForeground(QColor(0x80, 0x00, 0x00));
}

qsizetype ScriptHighlighter::comment(const QString &line, qsizetype from, qsizetype opening, State state)
{
    const QString end = state == BraceComment ? QStringLiteral("}") : QStringLiteral("*)");
    // The search skips the opening, so the star in "(*)" cannot also close the comment; a
    // continued line passes 0 and may close at its first character. For "{ a } b" the brace is
    // found at 4 and 5 is returned.
    const qsizetype at = line.indexOf(end, from + opening);
    const qsizetype stop = at < 0 ? line.size() : at + end.size();
    setFormat(int(from), int(stop - from), m_formats[Comment]);
    // The state is set only for an unclosed comment; otherwise it stays Plain, as highlightBlock
    // set it.
    if (at < 0)
        setCurrentBlockState(state);
    return stop;
}

qsizetype ScriptHighlighter::text(const QString &line, qsizetype from)
{
    // Quoted parts ('' is a quote inside) and #codes, run together.
    qsizetype i = from;
    // For 'it''s'#13 the quoted part takes positions 0 to 6 and the code 7 to 9, so 10 is
    // returned. An unclosed quote runs to the end of the line and does not continue on the next.
    while (i < line.size()) {
        if (line[i] == QLatin1Char('\'')) {
            ++i;
            while (i < line.size()) {
                if (line[i++] != QLatin1Char('\''))
                    continue;
                if (i < line.size() && line[i] == QLatin1Char('\''))
                    ++i;
                else
                    break;
            }
        } else if (line[i] == QLatin1Char('#')) {
            ++i;
            while (i < line.size() && (line[i].isLetterOrNumber() || line[i] == QLatin1Char('$')))
                ++i;
        } else {
            break;
        }
    }
    setFormat(int(from), int(i - from), m_formats[Text]);
    return i;
}

void ScriptHighlighter::highlightBlock(const QString &line)
{
    // A block keeps its state between runs, so without this reset a line whose comment was since
    // closed would still pass it on.
    setCurrentBlockState(Plain);
    qsizetype i = 0;
    if (previousBlockState() == BraceComment || previousBlockState() == ParenComment)
        i = comment(line, 0, 0, State(previousBlockState()));
    while (i < line.size()) {
        const QChar c = line[i];
        // The rest of the line is done, and the state remains Plain because such a comment ends
        // with the line.
        if (line.mid(i, 2) == QLatin1String("//")) {
            setFormat(int(i), int(line.size() - i), m_formats[Comment]);
            return;
        }
        if (c == QLatin1Char('{')) {
            i = comment(line, i, 1, BraceComment);
        } else if (line.mid(i, 2) == QLatin1String("(*")) {
            i = comment(line, i, 2, ParenComment);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            // A "$" counts as a number only with a letter or digit after it. Letters and dots are
            // taken along, so "$FF" and "1.5e3" are each one token.
            i = text(line, i);
        } else if (c.isDigit() || (c == QLatin1Char('$') && i + 1 < line.size() && line[i + 1].isLetterOrNumber())) {
            qsizetype end = i + 1;
            while (end < line.size() && (line[end].isLetterOrNumber() || line[end] == QLatin1Char('.')))
                ++end;
            setFormat(int(i), int(end - i), m_formats[Number]);
            i = end;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // The whole word is read before the test, so a reserved word inside a longer name is
            // not coloured, nor are the digits of a name like x1.
            qsizetype end = i + 1;
            while (end < line.size() && (line[end].isLetterOrNumber() || line[end] == QLatin1Char('_')))
                ++end;
            if (script::isKeyword(line.mid(i, end - i)))
                setFormat(int(i), int(end - i), m_formats[Keyword]);
            i = end;
        } else {
            ++i;
        }
    }
}

} // namespace arvena::documents
