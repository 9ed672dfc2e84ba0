#pragma once
#include "storage/eclmemorystream.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <functional>

namespace arvena::test {

// The message of the error the step throws; empty when it throws none.
inline QString failure(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}

// Bytes that compress poorly (fixed seed, so runs are repeatable).
inline QByteArray randomBytes(qsizetype size, quint32 seed = 1)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

// Bytes that compress well.
inline QByteArray textBytes(qsizetype size)
{
    static const QByteArray line = "Pismo przychodzace nr 2024/117 od kontrahenta, teczka B-12.\r\n";
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
        bytes += line;
    bytes.truncate(size);
    return bytes;
}

// The stored bytes of a container holding `plain`.
inline QByteArray storeBytes(const QByteArray &plain, const QString &password, TECLCompressionLevel level)
{
    TECLMemoryStream stream(password, level);
    stream.setEncrypted(true);
    TMemoryStream source(plain);
    stream.LoadFromStream(source);
    TMemoryStream stored;
    stream.compressedDataStream()->SaveToStream(stored);
    return stored.bytes();
}

// The plain content of stored bytes, read with SaveToStream.
inline QByteArray loadBytes(const QByteArray &stored, const QString &password, TECLCompressionLevel level = zlibMax)
{
    TECLMemoryStream stream(password, level);
    stream.setEncrypted(true);
    TMemoryStream source(stored);
    stream.compressedDataStream()->LoadFromStream(source);
    TMemoryStream plain;
    stream.SaveToStream(plain);
    return plain.bytes();
}

// Little-endian 32-bit fields of stored bytes.
inline quint32 u32At(const QByteArray &bytes, qsizetype offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uchar(bytes.at(offset + i));
    return v;
}

inline void setU32At(QByteArray &bytes, qsizetype offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(v >> (8 * i));
}

} // namespace arvena::test
