/*
 * Builds the size query and the exact transfers on the virtual read, write and seek that concrete
 * streams supply.
 */
#include "storage/tstream.h"

namespace arvena {

EReadError::EReadError() : EStreamError(QStringLiteral("Stream read error")) {}
EWriteError::EWriteError() : EStreamError(QStringLiteral("Stream write error")) {}

int64_t TStream::size()
{
    const int64_t pos = seek(0, soCurrent);
    const int64_t end = seek(0, soEnd);
    // Measuring moved the position to the end, so it is put back for the caller.
    seek(pos, soBeginning);
    return end;
}

void TStream::readBuffer(void *buffer, int64_t count)
{
    if (count > 0 && read(buffer, count) != count)
        throw EReadError();
}

void TStream::writeBuffer(const void *buffer, int64_t count)
{
    if (count > 0 && write(buffer, count) != count)
        throw EWriteError();
}

} // namespace arvena
