#pragma once
// Little-endian integers appended to the bytes of the binary formats (zip,
// compound files, BIFF records).
#include <QByteArray>

namespace arvena::office {

inline void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

inline void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

} // namespace arvena::office
