#pragma once
#include "storage/compressionlevel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arvena {

// The 128-byte stream header at offset 0 of a container. Kept unpacked in
// memory; fromBytes/toBytes give the little-endian byte layout.
struct TECLStreamHeader {
    static constexpr int Size = 128;
    static constexpr int ControlBlockSize = 100;

    char signature[4] = {'A', 'A', 'C', 'S'};
    int32_t BlockSize = 0;
    int32_t Crc32 = 0;
    int32_t NumBlocks = 0;
    float version = 5.92f;
    uint8_t compressionLevel = 0;
    uint8_t CrcMode = 0;
    uint8_t EncMethod = 0;
    int32_t CustomHeaderSize = 0;
    uint8_t reserved = 0;
    uint8_t controlBlock[ControlBlockSize] = {};

    bool hasSignature() const;
    static TECLStreamHeader fromBytes(const uint8_t *bytes);
    void toBytes(uint8_t *bytes) const;
};

// The 16-byte header in front of each block's payload.
struct TECLHeader {
    static constexpr int Size = 16;

    uint32_t packedSize = 0;
    uint32_t trueSize = 0;
    uint32_t Crc32 = 0;
    uint32_t nextHeaderNo = 0;

    static TECLHeader fromBytes(const uint8_t *bytes);
    void toBytes(uint8_t *bytes) const;
};

// The block index: each block's header and the offset at which it lies.
class TECLHeadersArray {
public:
    int32_t ItemCount() const { return m_itemCount; }
    int32_t AllocItemCount() const { return static_cast<int32_t>(m_items.size()); }

    TECLHeader &Items(int32_t i) { return m_items[static_cast<size_t>(i)]; }
    const TECLHeader &Items(int32_t i) const { return m_items[static_cast<size_t>(i)]; }
    uint32_t &Positions(int32_t i) { return m_positions[static_cast<size_t>(i)]; }
    uint32_t Positions(int32_t i) const { return m_positions[static_cast<size_t>(i)]; }

    // New entries are zero.
    void SetSize(int32_t newSize);
    void AppendItem(const TECLHeader &header, uint32_t position);
    // The last entry whose offset is not above `position` (0 when empty).
    int32_t FindPosition(uint32_t position) const;

private:
    void setCapacity(int32_t capacity);

    std::vector<TECLHeader> m_items;
    std::vector<uint32_t> m_positions;
    int32_t m_itemCount = 0;
    int32_t m_allocBy = 100;
    int32_t m_deAllocBy = 100;
    static constexpr int32_t MaxAllocBy = 10000;
};

} // namespace arvena
