#pragma once
#include <QString>

#include <exception>
#include <source_location>
#include <string>

namespace arvena {

// The base exception of the programs: carries the message text exactly as the
// system reports it, and the place that raised it, so that an error without a
// message can still be traced.
class Exception : public std::exception {
public:
    explicit Exception(QString message, std::source_location where = std::source_location::current())
        : m_message(std::move(message)), m_utf8(m_message.toStdString()), m_where(where)
    {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }
    const std::source_location &where() const noexcept { return m_where; }

private:
    QString m_message;
    std::string m_utf8;
    std::source_location m_where;
};

} // namespace arvena
