#pragma once
#include <cstdint>

namespace arvena {

// The coder of a container's blocks; stored as one byte in the stream header.
enum TECLCompressionLevel : uint8_t {
    eclNone = 0,
    zlibFastest = 1,
    zlibNormal = 2,
    ppmNormal = 3,
    ppmMax = 4,
    zlibMax = 5,
    ppmFastest = 6,
    bzipFastest = 7,
    bzipNormal = 8,
    bzipMax = 9,
};

// Plain bytes per block that a new container of this level gets.
int32_t blockSizeForLevel(TECLCompressionLevel level);

} // namespace arvena
