#pragma once
// The errors of the database layer; when they are thrown is said at the top
// of connection.h.
#include "platform/system/exception.h"

#include <QString>

namespace arvena::db {

// A statement or a connection failed; message() is the server's or driver's
// text, sql() the statement (empty for connecting).
class DatabaseError : public Exception {
public:
    explicit DatabaseError(QString message, QString sql = {}, SourcePlace where = SourcePlace::current());
    const QString &sql() const noexcept { return m_sql; }

private:
    QString m_sql;
};

// The server refused the statement because the signed-in user lacks the right
// (SQLSTATE NoRightState, raised by the server's rights checks); message() is
// the program's "no right" text.
inline constexpr char NoRightState[] = "AR001";
class NoRight : public DatabaseError {
public:
    explicit NoRight(QString sql = {}, SourcePlace where = SourcePlace::current());

protected:
    NoRight(QString message, QString sql, SourcePlace where);
};

// The server's own refusal, SQLSTATE InsufficientPrivilegeState: above all a
// row that its row-level security keeps from the user (a write whose new row
// he could not see). message() is the program's Polish text, never the
// server's; reason() keeps the server's text for the details.
inline constexpr char InsufficientPrivilegeState[] = "42501";
class WriteRefused : public NoRight {
public:
    explicit WriteRefused(QString reason, QString sql = {}, SourcePlace where = SourcePlace::current());
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

// The connection was lost under a statement. message() says so in Polish and
// whether the connection is back (then the user may simply repeat what he
// did); reason() is the driver's text of the loss or of the failed reopening.
class ConnectionLost : public DatabaseError {
public:
    ConnectionLost(bool restored, QString reason, QString sql = {}, SourcePlace where = SourcePlace::current());
    bool restored() const noexcept { return m_restored; }
    const QString &reason() const noexcept { return m_reason; }

private:
    bool m_restored;
    QString m_reason;
};

} // namespace arvena::db
