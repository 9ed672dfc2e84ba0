// Feeds arbitrary bytes to the container reader as stored bytes of a memory
// container, then reads, seeks, writes and shrinks so that the repair and
// block placement paths run on hostile input too.
#include "tests/fuzz/storage/exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    arvena::fuzz::run(data, size);
    return 0;
}
