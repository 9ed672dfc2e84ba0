#pragma once
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace arvena::documents {

// Colours a type's script as the language reads it: reserved words bold,
// comments ("//", "{ }", "(* *)", the last two across lines), texts in
// quotes with their "#" character codes, and numbers.
class ScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    enum Kind {
        Keyword,
        Comment,
        Text,
        Number
    };
    explicit ScriptHighlighter(QTextDocument *document);

    const QTextCharFormat &format(Kind kind) const { return m_formats[kind]; }

protected:
    void highlightBlock(const QString &line) override;

private:
    // Block states: inside a comment that ends with "}" or with "*)".
    enum State {
        Plain = -1,
        BraceComment = 1,
        ParenComment = 2
    };
    // Formats a comment from `from`, its opening `opening` characters long;
    // returns where it ends (the line's end when it goes on).
    qsizetype comment(const QString &line, qsizetype from, qsizetype opening, State state);
    qsizetype text(const QString &line, qsizetype from);

    QTextCharFormat m_formats[4];
};

} // namespace arvena::documents
