#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace arvena::ppm {

// The model's heap: 12-byte units in 38 size classes, addressed by 32-bit
// offsets (0 means none). Contexts come from the top, state arrays from the
// bottom; the lowest 16384 units are kept back until the two ends meet.
class SubAllocator {
public:
    static constexpr uint32_t kUnitSize = 12;
    static constexpr int kIndexCount = 38;

    // Allocates a zero-filled heap; throws std::bad_alloc when it cannot.
    explicit SubAllocator(size_t bytes);

    uint8_t *base() const { return m_heap.get(); }

    // Forgets every allocation (the bytes stay as they are).
    void init();

    uint32_t allocContext();
    uint32_t allocUnits(int units);
    // Room for one more unit when the class changes; 0 when the heap is full.
    uint32_t expandUnits(uint32_t offset, int oldUnits);
    uint32_t shrinkUnits(uint32_t offset, int oldUnits, int newUnits);
    void freeUnits(uint32_t offset, int units);

private:
    struct FreeDeleter {
        void operator()(uint8_t *p) const;
    };

    void insertNode(uint32_t offset, int index);
    uint32_t removeNode(int index);
    void splitBlock(uint32_t offset, int oldIndex, int newIndex);
    uint32_t allocUnitsRare(int index);

    std::unique_ptr<uint8_t, FreeDeleter> m_heap;
    uint32_t m_size = 0;
    uint32_t m_lowUnit = 0;
    uint32_t m_highUnit = 0;
    uint32_t m_lastBreath = 0;
    uint32_t m_freeList[kIndexCount] = {};
};

} // namespace arvena::ppm
