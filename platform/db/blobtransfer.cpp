/*
 * Runs statements through libpq directly, on the connection that the Qt driver already holds.
 * executeBinary checks the sizes, lays the values out as the parallel arrays of PQexecParams and
 * makes the call inside runGuarded, reporting a failure with its cause and SQLSTATE. The reply is
 * kept as one shared PGresult, which copies of BinaryResult hold together and decode only when a
 * value is read.
 */
#include "platform/db/blobtransfer.h"

#include "platform/db/guardedrun.h"

#include <QtEndian>

#include <libpq-fe.h>

#include <limits>
#include <vector>

namespace arvena::db {

namespace {

constexpr Oid ByteaType = 17;

// The values as libpq takes them; the buffers stay with `values` or `texts`.
struct Parameters {
    std::vector<QByteArray> texts;
    std::vector<const char *> data;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;

    explicit Parameters(const QVariantList &values)
    {
        texts.reserve(values.size());
        for (const QVariant &v : values) {
            // A null pointer is how libpq recognises NULL, whatever the format and length say.
            if (v.isNull()) {
                add(nullptr, 0, 0, 0);
            } else if (v.typeId() == QMetaType::QByteArray) {
                // Refers to the array inside the variant, so the blob is not copied; `values`
                // therefore has to outlive these parameters.
                const QByteArray &bytes = *static_cast<const QByteArray *>(v.constData());
                add(bytes.constData(), bytes.size(), 1, ByteaType);
            } else {
                // Type 0 lets the server infer the type from the placeholder's place in the
                // statement. For text format libpq ignores the length and reads up to the
                // terminating zero, which QByteArray supplies.
                const QByteArray &text = texts.emplace_back(v.toString().toUtf8());
                add(text.constData(), text.size(), 0, 0);
            }
        }
    }
    void add(const char *value, qsizetype length, int format, Oid type)
    {
        data.push_back(value);
        lengths.push_back(int(length));
        formats.push_back(format);
        types.push_back(type);
    }
};

QString trimmedMessage(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

} // namespace

int BinaryResult::rowCount() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

bool BinaryResult::isNull(int row, int column) const
{
    // libpq also reports a row or column out of range as null, so bytes() gives an empty view for
    // it.
    return !m_result || PQgetisnull(m_result.get(), row, column);
}

QByteArrayView BinaryResult::bytes(int row, int column) const
{
    if (isNull(row, column))
        return {};
    return QByteArrayView(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QString BinaryResult::text(int row, int column) const
{
    const QByteArrayView value = bytes(row, column);
    return QString::fromUtf8(value.data(), value.size());
}

qint64 BinaryResult::integer(int row, int column) const
{
    // The width alone picks the type, and the bytes come in network order: 01 02 is 258. NULL has
    // size 0 and gives 0, so use isNull() to tell it from a stored zero. A column of another type
    // that happens to be 2, 4 or 8 bytes wide would be misread as a number.
    const QByteArrayView value = bytes(row, column);
    switch (value.size()) {
    case 2:
        return qFromBigEndian<qint16>(value.data());
    case 4:
        return qFromBigEndian<qint32>(value.data());
    case 8:
        return qFromBigEndian<qint64>(value.data());
    default:
        return 0;
    }
}

BinaryResult executeBinary(const QSqlDatabase &db, const QString &sql, const QVariantList &values, Access access)
{
    // A parameter's length is an int in libpq.
    for (const QVariant &v : values)
        if (v.typeId() == QMetaType::QByteArray && v.toByteArray().size() > std::numeric_limits<int>::max())
            throw DatabaseError(QStringLiteral("Wartość jest zbyt duża, aby zapisać ją w bazie danych."), sql);
    // Parameters, statement and result live outside the lambda, so they stay valid however often
    // runGuarded calls it.
    const Parameters parameters(values);
    const QByteArray statement = sql.toUtf8();
    BinaryResult result;
    runGuarded(db, sql, access, [&](Failure &failure) {
        // Looked up inside the lambda, so each call uses the handle that the connection has at
        // that moment.
        PGconn *conn = pgConnection(db);
        if (!conn) {
            failure.cause = QStringLiteral("Brak połączenia z bazą danych.");
            return false;
        }
        // The final 1 asks for every column in binary form, which integer() depends on.
        std::shared_ptr<PGresult> r(PQexecParams(conn, statement.constData(), int(parameters.data.size()),
                                                 parameters.types.data(), parameters.data.data(),
                                                 parameters.lengths.data(), parameters.formats.data(), 1),
                                    PQclear);
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            result.m_result = std::move(r);
            return true;
        }
        // Without a result object, the message is found only on the connection, and there is no
        // SQLSTATE to read.
        failure.cause = trimmedMessage(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn));
        if (r)
            failure.sqlState = QString::fromLatin1(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE));
        return false;
    });
    return result;
}

} // namespace arvena::db
