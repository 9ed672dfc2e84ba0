// Feeds arbitrary payloads to the PPM decoder. The memory field of the
// parameter word is cut down to at most 4 MiB so that runs stay fast and
// small heaps (with their model restarts) are reached often.
#include "storage/ppm/ppmd.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> payload(data, data + size);
    if (payload.size() >= 2)
        payload[1] = uint8_t((payload[1] & 0xF0) | (payload[1] & 0x03));
    std::vector<uint8_t> out;
    const size_t limit = 1 << 16;
    if (arvena::ppm::decompress(payload.data(), payload.size(), limit, out) && (out.empty() || out.size() > limit))
        std::abort();
    return 0;
}
