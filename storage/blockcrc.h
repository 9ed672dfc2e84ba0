#pragma once
#include <cstddef>
#include <cstdint>

namespace arvena {

// The container's block CRC: reflected table of 0xEDB88320, register from 0
// and no final complement, so it differs from the common CRC-32.
uint32_t blockCrc(const void *data, size_t size, uint32_t crc = 0);

} // namespace arvena
