#include "storage/ppm/ppmd.h"

// Placeholder until the PPM coder lands: the PPM levels have no coder.
namespace arvena::ppm {

std::vector<uint8_t> compress(const uint8_t *, size_t, int, int)
{
    return {};
}

bool decompress(const uint8_t *, size_t, size_t, std::vector<uint8_t> &)
{
    return false;
}

} // namespace arvena::ppm
