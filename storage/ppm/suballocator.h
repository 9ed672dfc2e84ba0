#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace arvena::ppm {

namespace sizeclass {
constexpr int kIndexCount = 38;

// Units of each size class: 1-4, then steps of 2, 3 and 4 up to 128.
inline constexpr std::array<uint8_t, kIndexCount> kIndexToUnits = [] {
    std::array<uint8_t, kIndexCount> t{};
    int i = 0;
    for (int u = 1; u <= 4; ++u)
        t[i++] = uint8_t(u);
    for (int u = 6; u <= 12; u += 2)
        t[i++] = uint8_t(u);
    for (int u = 15; u <= 24; u += 3)
        t[i++] = uint8_t(u);
    for (int u = 28; u <= 128; u += 4)
        t[i++] = uint8_t(u);
    return t;
}();

// The smallest class that holds n + 1 units, at [n].
inline constexpr std::array<uint8_t, 128> kUnitsToIndex = [] {
    std::array<uint8_t, 128> t{};
    int i = 0;
    for (int k = 0; k < 128; ++k) {
        if (kIndexToUnits[i] < k + 1)
            ++i;
        t[k] = uint8_t(i);
    }
    return t;
}();
} // namespace sizeclass

// Frees a heap from calloc, or unmaps one of `mapped` bytes.
struct HeapDeleter {
    size_t mapped = 0;
    void operator()(uint8_t *p) const;
};

// The model's heap: 12-byte units in 38 size classes, addressed by 32-bit
// offsets (0 means none). Contexts come from the top, state arrays from the
// bottom; the lowest 16384 units are kept back until the two ends meet.
class SubAllocator {
public:
    static constexpr uint32_t kUnitSize = 12;
    static constexpr int kIndexCount = sizeclass::kIndexCount;

    // Allocates a zero-filled heap; throws std::bad_alloc when it cannot.
    // largePages asks the system for 2 MiB pages, which spare the page-table
    // walks of a model spread over the whole heap; each page is cleared whole
    // on first touch, so they only pay off for a long input.
    explicit SubAllocator(size_t bytes, bool largePages = false);

    uint8_t *base() const { return m_heap.get(); }

    // Forgets every allocation (the bytes stay as they are).
    void init();

    // The two fast paths are inline: the model calls them for nearly every symbol.
    uint32_t allocContext()
    {
        if (m_highUnit != m_lowUnit) {
            m_highUnit -= kUnitSize;
            return m_highUnit;
        }
        return allocUnits(1);
    }
    uint32_t allocUnits(int units)
    {
        const int index = sizeclass::kUnitsToIndex[units - 1];
        if (m_freeList[index])
            return removeNode(index);
        const uint32_t bytes = kUnitSize * sizeclass::kIndexToUnits[index];
        if (m_highUnit - m_lowUnit >= bytes) {
            m_lowUnit += bytes;
            return m_lowUnit - bytes;
        }
        return allocUnitsRare(index);
    }
    // Room for one more unit when the class changes; 0 when the heap is full.
    uint32_t expandUnits(uint32_t offset, int oldUnits);
    uint32_t shrinkUnits(uint32_t offset, int oldUnits, int newUnits);
    void freeUnits(uint32_t offset, int units);

private:
    void insertNode(uint32_t offset, int index)
    {
        std::memcpy(base() + offset, &m_freeList[index], sizeof(uint32_t));
        m_freeList[index] = offset;
    }
    uint32_t removeNode(int index)
    {
        const uint32_t offset = m_freeList[index];
        std::memcpy(&m_freeList[index], base() + offset, sizeof(uint32_t));
        return offset;
    }
    void splitBlock(uint32_t offset, int oldIndex, int newIndex);
    uint32_t allocUnitsRare(int index);

    std::unique_ptr<uint8_t, HeapDeleter> m_heap;
    uint32_t m_size = 0;
    uint32_t m_lowUnit = 0;
    uint32_t m_highUnit = 0;
    uint32_t m_lastBreath = 0;
    uint32_t m_freeList[kIndexCount] = {};
};

} // namespace arvena::ppm
