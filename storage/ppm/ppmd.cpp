/*
 * Turns a byte buffer into a PPM payload and back. Both directions build a heap, a model on it and
 * a range coder, then pass one symbol at a time through the model, which drives the coder. The
 * leading word carries order and memory size, so the decoder can set up a matching model, and an
 * end mark after the data stops it.
 */
#include "storage/ppm/ppmd.h"

#include "platform/system/exception.h"
#include "storage/ppm/model.h"

#include <new>

namespace arvena::ppm {

namespace {

constexpr uint32_t kVariant = 6; // G, counted from A

struct Parameters {
    int order;
    int memoryMiB;
};

void writeWord(std::vector<uint8_t> &out, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(w >> (8 * i)));
}

bool readWord(const uint8_t *payload, size_t size, Parameters &p)
{
    if (size < 4)
        return false;
    // The top byte is widened first, as a shift by 24 in plain int could reach the sign bit.
    const uint32_t w = payload[0] | payload[1] << 8 | payload[2] << 16 | uint32_t(payload[3]) << 24;
    // The shift keeps bits 12 to 31, so a word with anything set above the variant is refused too.
    if (w >> 12 != kVariant)
        return false;
    p.order = int(w & 15) + 1;
    p.memoryMiB = int((w >> 4) & 255) + 1;
    return true;
}

size_t heapBytes(int memoryMiB)
{
    return size_t(memoryMiB) << 20;
}

// From about this input size on, large pages save more than clearing them costs.
bool largePagesFor(size_t inputSize)
{
    return inputSize >= (size_t(32) << 10);
}

} // namespace

uint32_t parameterWord(int order, int memoryMiB)
{
    // Both values are stored less one, so 16 fits 4 bits and 256 fits 8: order 8 with 64 MiB gives
    // 7 | 63 << 4 | 6 << 12 = 0x63F7.
    return uint32_t(order - 1) | uint32_t(memoryMiB - 1) << 4 | kVariant << 12;
}

std::vector<uint8_t> compress(const uint8_t *data, size_t size, int order, int memoryMiB)
{
    if (!data || size == 0 || order < 2 || order > Model::kMaxOrder || memoryMiB < 1 || memoryMiB > 256)
        throw Exception(QStringLiteral("PPM Compression error"));
    try {
        std::vector<uint8_t> out;
        // The size the original format reserves; incompressible data grows past it.
        out.reserve(size + size / 20 + 50);
        writeWord(out, parameterWord(order, memoryMiB));
        SubAllocator heap(heapBytes(memoryMiB), largePagesFor(size));
        Model model(order, heap);
        RangeEncoder coder(out);
        for (size_t i = 0; i < size; ++i) {
            if (!model.encode(coder, data[i]))
                throw CoderError();
        }
        // For the end mark false is the expected result, the opposite of a data byte.
        if (model.encode(coder, -1))
            throw CoderError();
        // The encoder stretched out to its capacity; this cuts it back to the bytes written.
        coder.flush();
        return out;
    } catch (const CoderError &) {
    } catch (const std::bad_alloc &) {
    }
    throw Exception(QStringLiteral("PPM Compression error"));
}

bool decompress(const uint8_t *payload, size_t size, size_t expectedSize, std::vector<uint8_t> &out)
{
    out.clear();
    Parameters p;
    if (!payload || expectedSize == 0 || !readWord(payload, size, p))
        return false;
    try {
        SubAllocator heap(heapBytes(p.memoryMiB), largePagesFor(expectedSize));
        Model model(p.order, heap);
        RangeDecoder coder(payload + 4, payload + size);
        out.resize(expectedSize);
        size_t n = 0;
        for (int symbol; (symbol = model.decode(coder)) >= 0;) {
            // Tested before the store, so surplus output fails instead of running past the buffer.
            if (n == expectedSize)
                throw CoderError();
            out[n++] = uint8_t(symbol);
        }
        out.resize(n);
        return n > 0;
    } catch (const CoderError &) {
    } catch (const std::bad_alloc &) {
    }
    out.clear();
    return false;
}

} // namespace arvena::ppm
