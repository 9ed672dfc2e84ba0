#pragma once
#include "storage/coderexceptions.h"
#include "storage/compressionlevel.h"

#include <cstdint>
#include <vector>

namespace arvena {

// Codes `size` (>= 1) plain bytes of one block into `payload` (its size is the
// block's packedSize). False when the level has no coder or the payload is
// empty; coder failures raise the coder's exception.
bool CompressBlock(const uint8_t *data, uint32_t size, TECLCompressionLevel level, std::vector<uint8_t> &payload);

// Decodes one payload; `expectedSize` is the block's trueSize. False on any
// failure. A payload that decodes to more than expected yields more than
// `expectedSize` bytes (not necessarily all of them) so the caller sees the
// wrong length without the decoder growing without bound.
bool DecompressBlock(const uint8_t *payload, uint32_t size, TECLCompressionLevel level, uint32_t expectedSize,
                     std::vector<uint8_t> &plain);

} // namespace arvena
