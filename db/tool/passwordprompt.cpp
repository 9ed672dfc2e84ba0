/*
 * Reads a new password from standard input. On a terminal it asks twice through ask(), which holds
 * a NoEcho just while readLine() waits; piped input is taken as a single line with no question.
 */
#include "db/tool/passwordprompt.h"

#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace arvena::dbtool {

namespace {

// Echo off while it lives.
class NoEcho {
public:
    NoEcho()
    {
        // When the settings cannot be read, nothing is changed and the destructor restores
        // nothing.
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_active) {
            termios t = m_saved;
            t.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
        }
    }
    ~NoEcho()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would restore the terminal a second time.
    NoEcho(const NoEcho &) = delete;
    NoEcho &operator=(const NoEcho &) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

// End of input gives nullopt, while an empty line gives an empty string.
std::optional<QString> readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    // Input with CRLF line ends would otherwise leave "\r" in the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

std::optional<QString> ask(QTextStream &prompt, const QString &question)
{
    prompt << question << Qt::flush;
    std::optional<QString> answer;
    {
        NoEcho noEcho;
        answer = readLine();
    }
    // The Enter key was not echoed either, so the line is ended here.
    prompt << Qt::endl;
    return answer;
}

} // namespace

std::optional<QString> readNewPassword(QTextStream &prompt)
{
    if (!isatty(STDIN_FILENO)) {
        auto line = readLine();
        return line && !line->isEmpty() ? line : std::nullopt;
    }
    const auto first = ask(prompt, QStringLiteral("Hasło administratora: "));
    if (!first || first->isEmpty())
        return std::nullopt;
    const auto second = ask(prompt, QStringLiteral("Powtórz hasło: "));
    if (!second || *second != *first) {
        prompt << QStringLiteral("Hasła nie są zgodne.") << Qt::endl;
        return std::nullopt;
    }
    return first;
}

} // namespace arvena::dbtool
