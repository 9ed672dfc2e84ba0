// Feeds arbitrary bytes to the container reader as stored bytes of a memory
// container, then reads, seeks, writes and shrinks so that the repair and
// block placement paths run on hostile input too. The first byte picks the
// password and the steps.
#include "storage/eclmemorystream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace arvena;

namespace {

void readAll(TECLMemoryStream &stream)
{
    std::vector<uint8_t> buffer(0x10000);
    stream.seek(0, soBeginning);
    while (stream.read(buffer.data(), int64_t(buffer.size())) > 0) {
    }
}

void exercise(TECLMemoryStream &stream, uint8_t mode)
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
        stream.saveToStream(out, (mode & 32) != 0);
    }
    readAll(stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const QString password = (mode & 1) ? QStringLiteral("fuzz") : QString();
    try {
        TECLMemoryStream stream(password, zlibMax);
        TMemoryStream source(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
        stream.compressedDataStream()->loadFromStream(source);
        exercise(stream, mode);
    } catch (const Exception &) {
        // Every failure the container reports is one of its exceptions.
    }
    return 0;
}
