/*
 * Translates container headers between structs and their little-endian bytes and keeps the
 * growable block index. Each toBytes writes the offsets that the matching fromBytes reads, so a
 * change to one needs the same change in the other. The index holds headers and positions in two
 * parallel vectors whose length is the capacity, while m_itemCount tells how many entries are in
 * use.
 */
#include "storage/eclheaders.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace arvena {

namespace {

uint32_t getU32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int32_t getI32(const uint8_t *p)
{
    return static_cast<int32_t>(getU32(p));
}

void putI32(uint8_t *p, int32_t v)
{
    putU32(p, static_cast<uint32_t>(v));
}

} // namespace

bool TECLStreamHeader::hasSignature() const
{
    return std::memcmp(signature, "AACS", 4) == 0;
}

TECLStreamHeader TECLStreamHeader::fromBytes(const uint8_t *b)
{
    TECLStreamHeader h;
    std::memcpy(h.signature, b, 4);
    h.BlockSize = getI32(b + 4);
    h.Crc32 = getI32(b + 8);
    h.NumBlocks = getI32(b + 12);
    h.version = std::bit_cast<float>(getU32(b + 16));
    h.compressionLevel = b[20];
    h.CrcMode = b[21];
    h.EncMethod = b[22];
    // Offset 23 is not a multiple of four, so the field is put together byte by byte instead of
    // being read through an int32_t pointer.
    h.CustomHeaderSize = getI32(b + 23);
    h.reserved = b[27];
    std::memcpy(h.controlBlock, b + 28, ControlBlockSize);
    return h;
}

void TECLStreamHeader::toBytes(uint8_t *b) const
{
    std::memcpy(b, signature, 4);
    putI32(b + 4, BlockSize);
    putI32(b + 8, Crc32);
    putI32(b + 12, NumBlocks);
    putU32(b + 16, std::bit_cast<uint32_t>(version));
    b[20] = compressionLevel;
    b[21] = CrcMode;
    b[22] = EncMethod;
    putI32(b + 23, CustomHeaderSize);
    b[27] = reserved;
    std::memcpy(b + 28, controlBlock, ControlBlockSize);
}

TECLHeader TECLHeader::fromBytes(const uint8_t *b)
{
    return {getU32(b), getU32(b + 4), getU32(b + 8), getU32(b + 12)};
}

void TECLHeader::toBytes(uint8_t *b) const
{
    putU32(b, packedSize);
    putU32(b + 4, trueSize);
    putU32(b + 8, Crc32);
    putU32(b + 12, nextHeaderNo);
}

void TECLHeadersArray::setCapacity(int32_t capacity)
{
    m_items.resize(static_cast<size_t>(capacity));
    m_positions.resize(static_cast<size_t>(capacity));
    m_items.shrink_to_fit();
    m_positions.shrink_to_fit();
}

// Growth doubles the step up to MaxAllocBy: in a fresh index the first append raises the step to
// 200 and allocates 200 entries, and the 201st raises it to 400 and allocates 600. Storage shrinks
// only when more than m_deAllocBy entries would be spare. A negative size counts as 0.
void TECLHeadersArray::SetSize(int32_t newSize)
{
    newSize = std::max(newSize, 0);
    if (newSize == 0) {
        m_items = {};
        m_positions = {};
        m_itemCount = 0;
        return;
    }
    const int32_t capacity = AllocItemCount();
    if (newSize > capacity) {
        m_allocBy = std::min(m_allocBy * 2, MaxAllocBy);
        setCapacity(std::max(newSize, capacity + m_allocBy));
    } else if (newSize < m_itemCount && capacity - newSize > m_deAllocBy) {
        m_deAllocBy = std::min(m_deAllocBy * 2, MaxAllocBy);
        setCapacity(newSize);
    }
    // Entries past the new count are zero, so that growing again starts clean.
    for (int32_t i = newSize; i < std::min(m_itemCount, AllocItemCount()); ++i) {
        m_items[size_t(i)] = {};
        m_positions[size_t(i)] = 0;
    }
    m_itemCount = newSize;
}

void TECLHeadersArray::AppendItem(const TECLHeader &header, uint32_t position)
{
    const int32_t i = m_itemCount;
    SetSize(i + 1);
    m_items[size_t(i)] = header;
    m_positions[size_t(i)] = position;
}

// The binary search needs ascending positions. With 128, 644 and 900, position 700 gives entry 1;
// position 50 lies before the first entry and still gives 0.
int32_t TECLHeadersArray::FindPosition(uint32_t position) const
{
    if (m_itemCount == 0)
        return 0;
    const auto begin = m_positions.begin();
    const auto it = std::upper_bound(begin, begin + m_itemCount, position);
    return it == begin ? 0 : static_cast<int32_t>(it - begin) - 1;
}

} // namespace arvena
