#pragma once
#include <QString>

#include <exception>
#include <string>

namespace arvena {

// The place in the source that raised an error, taken at the call site like
// SourcePlace, which not every compiler we build with has yet.
class SourcePlace {
public:
    static constexpr SourcePlace current(const char *file = __builtin_FILE(), int line = __builtin_LINE(),
                                         const char *function = __builtin_FUNCTION()) noexcept
    {
        return SourcePlace(file, line, function);
    }
    constexpr const char *file_name() const noexcept { return m_file; }
    constexpr int line() const noexcept { return m_line; }
    constexpr const char *function_name() const noexcept { return m_function; }

private:
    constexpr SourcePlace(const char *file, int line, const char *function) noexcept
        : m_file(file), m_line(line), m_function(function)
    {}
    const char *m_file;
    int m_line;
    const char *m_function;
};

// The base exception of the programs: carries the message text exactly as the
// system reports it, and the place that raised it, so that an error without a
// message can still be traced.
class Exception : public std::exception {
public:
    explicit Exception(QString message, SourcePlace where = SourcePlace::current())
        : m_message(std::move(message)), m_utf8(m_message.toStdString()), m_where(where)
    {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }
    const SourcePlace &where() const noexcept { return m_where; }

private:
    QString m_message;
    std::string m_utf8;
    SourcePlace m_where;
};

} // namespace arvena
