#pragma once
#include "platform/script/types.h"

#include <QString>

#include <vector>

namespace arvena::script {

enum class Tok : quint8 {
    End,
    Identifier, // text: upper case; raw: as written
    Integer,
    Float,
    String,
    // symbols
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Assign,
    Colon,
    Semicolon,
    Comma,
    Dot,
    DotDot,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Caret,
    At,
    // keywords
    And,
    Array,
    Begin,
    Case,
    Const,
    Div,
    Do,
    Downto,
    Else,
    End_,
    Except,
    Finally,
    For,
    Function,
    If,
    In,
    Mod,
    Nil,
    Not,
    Of,
    Or,
    Procedure,
    Program,
    Repeat,
    Shl,
    Shr,
    Then,
    To,
    Try,
    Until,
    Uses,
    Var,
    While,
    With,
    Xor,
};

struct Token {
    Tok kind = Tok::End;
    Position pos;
    QString text; // identifiers in upper case, string literals decoded
    QString raw;  // identifiers as written
    qint64 integer = 0;
    double number = 0;
};

// Splits a script into tokens. Identifiers and keywords ignore letter case;
// comments are //, { } and (* *); strings are '...' with '' for a quote and
// #n / #$n character codes. Throws CompileError on a malformed token.
class CompileError {
public:
    CompileError(QString message, Position pos) : m_message(std::move(message)), m_pos(pos) {}
    const QString &message() const { return m_message; }
    const Position &position() const { return m_pos; }

private:
    QString m_message;
    Position m_pos;
};

std::vector<Token> tokenize(const QString &source);

QString tokenName(Tok kind);

// Whether a word is a reserved word of the language, in any letter case.
bool isKeyword(const QString &word);

} // namespace arvena::script
