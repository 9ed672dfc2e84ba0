#pragma once
// Statements that move large bytea values. The driver sends and receives
// bytea as hexadecimal text: twice the bytes on the wire and several copies
// in memory. These go to the server in binary form instead, on the same
// connection and under the same rules for a lost connection as execute().
// Everything else goes through execute().
#include "platform/db/connection.h"

#include <QByteArrayView>

#include <memory>

struct pg_result;

namespace arvena::db {

// The rows of a statement run by executeBinary, every column in binary form.
class BinaryResult {
public:
    int rowCount() const;
    bool isNull(int row, int column) const;
    // The value as the server sent it: a bytea's content, a text's UTF-8.
    // Valid while this result (or a copy of it) lives.
    QByteArrayView bytes(int row, int column) const;
    QString text(int row, int column) const;
    // The value of an int2, int4 or int8 column.
    qint64 integer(int row, int column) const;

private:
    friend BinaryResult executeBinary(const QSqlDatabase &, const QString &, const QVariantList &, Access);
    std::shared_ptr<pg_result> m_result;
};

// Runs one statement whose placeholders are $1, $2, ...: a QByteArray value
// is bound as a bytea in binary form, straight from its buffer; any other
// value as its text, a null QVariant as NULL. Throws DatabaseError /
// ConnectionLost as execute() does.
BinaryResult executeBinary(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                           Access access = Access::Write);

} // namespace arvena::db
