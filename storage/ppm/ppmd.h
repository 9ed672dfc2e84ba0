#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace arvena::ppm {

// Codes `size` bytes (at least 1) with a PPMd variant G model of the given order
// (2 to 16) and memory (1 to 256 MiB), returning the payload: the 4-byte
// parameter word, then the range coder's bytes. Throws
// arvena::Exception("PPM Compression error") on failure. The payload may be
// longer than n + n / 20 + 50 bytes for incompressible data: it is never cut.
std::vector<uint8_t> compress(const uint8_t *data, size_t size, int order, int memoryMiB);

// Decodes a payload into at most `expectedSize` bytes. Returns false on any
// failure (wrong variant, damaged or truncated data, more output than expected,
// empty output); never throws.
bool decompress(const uint8_t *payload, size_t size, size_t expectedSize, std::vector<uint8_t> &out);

// The parameter word that starts a payload coded with this order and memory.
uint32_t parameterWord(int order, int memoryMiB);

} // namespace arvena::ppm
