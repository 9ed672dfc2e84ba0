#include "storage/blockcrc.h"

#include <zlib.h>

namespace arvena {

// zlib's CRC-32 complements its register on entry and exit; complementing
// around it gives the plain register run from `crc` that the format uses.
// No bytes leave the register as it is (zlib answers 0 for a null buffer,
// which the complement would turn into 0xFFFFFFFF).
uint32_t blockCrc(const void *data, size_t size, uint32_t crc)
{
    if (size == 0)
        return crc;
    return ~static_cast<uint32_t>(crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef *>(data), size));
}

} // namespace arvena
