#pragma once
#include <QString>

#include <exception>
#include <string>

namespace arvena {

// The base exception of the programs: carries the message text exactly as the
// system reports it.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

} // namespace arvena
