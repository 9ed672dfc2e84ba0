#pragma once
// The steps the container fuzzer runs on arbitrary stored bytes; the unit
// tests replay the inputs it once failed on through the same steps.
#include "storage/eclmemorystream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arvena::fuzz {

inline void readAll(TECLMemoryStream &stream)
{
    std::vector<uint8_t> buffer(0x10000);
    stream.seek(0, soBeginning);
    while (stream.read(buffer.data(), int64_t(buffer.size())) > 0) {
    }
}

inline void exercise(TECLMemoryStream &stream, uint8_t mode)
{
    readAll(stream);
    const int64_t size = stream.size();
    uint8_t small[100];
    stream.seek(size / 2, soBeginning);
    stream.read(small, sizeof small);
    stream.seek(-5, soEnd);
    stream.read(small, sizeof small);
    // Writes recode every block behind a block that grows; keep each run short.
    if (size > 0x800000)
        return;
    if (mode & 2) {
        stream.seek(size / 3, soBeginning);
        stream.write("fuzzing!", 8);
    }
    if (mode & 4)
        stream.setSize(size / 2);
    if (mode & 8) {
        stream.seek(size + 3, soBeginning);
        stream.write("x", 1);
    }
    if (mode & 16) {
        TMemoryStream out;
        stream.SaveToStream(out, (mode & 32) != 0);
    }
    readAll(stream);
}

// The first byte picks the password and the steps; the rest are the stored
// bytes. Returns false when the container reported one of its errors.
inline bool run(const uint8_t *data, size_t size)
{
    if (size < 1)
        return true;
    const uint8_t mode = data[0];
    const QString password = (mode & 1) ? QStringLiteral("fuzz") : QString();
    try {
        TECLMemoryStream stream(password, zlibMax);
        TMemoryStream source(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
        stream.compressedDataStream()->LoadFromStream(source);
        exercise(stream, mode);
    } catch (const Exception &) {
        return false;
    }
    return true;
}

} // namespace arvena::fuzz
