#pragma once
#include "platform/system/exception.h"

namespace arvena {

// An error wrapped by code that knows what the user was doing: the message
// is the underlying error's, InfoMessage the user-facing text and SQL the
// failing statement when the raiser sets it.
class AppError : public Exception {
public:
    AppError(const std::exception &cause, QString infoMessage, QString sql = {});
    AppError(QString message, QString infoMessage, QString sql = {});

    const QString &InfoMessage() const noexcept { return m_infoMessage; }
    const QString &SQL() const noexcept { return m_sql; }

    // The message of any exception as the system shows it.
    static QString messageOf(const std::exception &e);

private:
    QString m_infoMessage;
    QString m_sql;
};

} // namespace arvena
