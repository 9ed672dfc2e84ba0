#pragma once
// Errors of the services layer. Each service reports one kind of failure one
// way: either in its return value (a count, an id of 0, an empty text, a
// false) when the caller is expected to go on, or by throwing (the
// `Exception` family, wrapped in `AppError` where the service knows what the
// user was doing), never both for the same failure. Windows catch what is
// thrown and hand it to the application error dialog.
#include "platform/system/exception.h"

namespace arvena {

// An error wrapped by code that knows what the user was doing: the message
// is the underlying error's, InfoMessage the user-facing text and SQL the
// failing statement when the raiser sets it. The underlying error's kind and
// origin are kept too, so that the details never come out empty.
class AppError : public Exception {
public:
    AppError(const std::exception &cause, QString infoMessage, QString sql = {},
             SourcePlace where = SourcePlace::current());
    AppError(QString message, QString infoMessage, QString sql = {}, SourcePlace where = SourcePlace::current());

    const QString &InfoMessage() const noexcept { return m_infoMessage; }
    const QString &SQL() const noexcept { return m_sql; }
    // The type of the underlying error, as a C++ name ("std::bad_alloc").
    const QString &causeKind() const noexcept { return m_causeKind; }
    // Where the underlying error was raised ("file.cpp:12, function"); where
    // it was wrapped when it is not one of ours.
    const QString &causeOrigin() const noexcept { return m_causeOrigin; }

    // The message of any exception as the system shows it.
    static QString messageOf(const std::exception &e);
    // The type name of any exception.
    static QString kindOf(const std::exception &e);
    // Where one of our exceptions was raised; empty for any other.
    static QString originOf(const std::exception &e);
    static QString originOf(const SourcePlace &where);

private:
    QString m_infoMessage;
    QString m_sql;
    QString m_causeKind;
    QString m_causeOrigin;
};

} // namespace arvena
