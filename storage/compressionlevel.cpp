/*
 * Picks the block size by strength and not by coder: 512 KiB, 1 MiB or 1.5 MiB, with eclNone
 * getting 1 MiB.
 */
#include "storage/compressionlevel.h"

namespace arvena {

int32_t blockSizeForLevel(TECLCompressionLevel level)
{
    switch (level) {
    case zlibFastest:
    case ppmFastest:
    case bzipFastest:
        return 0x80000;
    case ppmMax:
    case zlibMax:
    case bzipMax:
        return 0x180000;
    default:
        return 0x100000;
    }
}

} // namespace arvena
