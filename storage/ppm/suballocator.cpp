/*
 * Manages one block of memory as units addressed by offset. Requests are met from the free list of
 * their size class, then from the gap between the two ends, and last by releasing the held-back
 * units and splitting larger blocks. A free block keeps the link to the next one in its own first
 * four bytes, so freeing overwrites data there.
 */
#include "storage/ppm/suballocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace arvena::ppm {

namespace {

// Unit 0 is never handed out, so that offset 0 can stand for "none".
constexpr uint32_t kHeapStart = SubAllocator::kUnitSize;
constexpr uint32_t kHeldBackUnits = 128 * 128;

using sizeclass::kIndexToUnits;
using sizeclass::kUnitsToIndex;

constexpr uint32_t indexBytes(int index)
{
    return SubAllocator::kUnitSize * kIndexToUnits[index];
}

constexpr size_t kLargePage = size_t(2) << 20;

// Maps fresh zero pages on a large-page boundary, as a large page must start
// on one; nullptr when the system has no room.
uint8_t *mapAligned(size_t bytes)
{
    void *p = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned != start)
        munmap(p, aligned - start);
    // The start moved up by less than a large page, so this tail has a length above zero and needs
    // no test.
    munmap(reinterpret_cast<void *>(aligned + bytes), start + kLargePage - aligned);
    // Only advice: without large pages the heap works the same on small ones.
    madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<uint8_t *>(aligned);
}

} // namespace

void HeapDeleter::operator()(uint8_t *p) const
{
    if (mapped)
        munmap(p, mapped);
    else
        std::free(p);
}

SubAllocator::SubAllocator(size_t bytes, bool largePages)
{
    // The lower bound leaves a gap of at least 256 units beside the held-back ones; the upper one
    // keeps offsets within 32 bits.
    if (bytes < (kHeldBackUnits + 256) * kUnitSize || bytes > 0xF0000000u)
        throw std::bad_alloc();
    // Both hand out fresh zero pages without touching them all up front.
    const size_t total = kHeapStart + bytes;
    if (largePages) {
        const size_t mapped = (total + kLargePage - 1) & ~(kLargePage - 1);
        m_heap = std::unique_ptr<uint8_t, HeapDeleter>(mapAligned(mapped), HeapDeleter{mapped});
    } else {
        m_heap.reset(static_cast<uint8_t *>(std::calloc(1, total)));
    }
    if (!m_heap)
        throw std::bad_alloc();
    m_size = uint32_t(bytes);
    init();
}

void SubAllocator::init()
{
    std::memset(m_freeList, 0, sizeof(m_freeList));
    m_lowUnit = kHeapStart;
    // Only whole units count: 1 MiB gives 87381 units, of which 70997 lie in the gap after the
    // held-back 16384.
    m_highUnit = kHeapStart + kUnitSize * (m_size / kUnitSize);
    m_lastBreath = m_lowUnit;
    m_lowUnit += kHeldBackUnits * kUnitSize;
}

void SubAllocator::splitBlock(uint32_t offset, int oldIndex, int newIndex)
{
    uint32_t p = offset + indexBytes(newIndex);
    int diff = kIndexToUnits[oldIndex] - kIndexToUnits[newIndex];
    const int i = kUnitsToIndex[diff - 1];
    // The tail may fit no class exactly. Cutting 24 units to 1 leaves 23, which goes back as 21
    // and 2. Classes lie at most 4 apart, so the rest is 1 to 3 units and has its own class.
    if (kIndexToUnits[i] != diff) {
        insertNode(p, i - 1);
        p += indexBytes(i - 1);
        diff -= kIndexToUnits[i - 1];
    }
    insertNode(p, kUnitsToIndex[diff - 1]);
}

uint32_t SubAllocator::allocUnitsRare(int index)
{
    if (m_lastBreath) {
        for (uint32_t i = 0; i < 128; ++i)
            insertNode(m_lastBreath + i * 128 * kUnitSize, kIndexCount - 1);
        m_lastBreath = 0;
    }
    for (int i = index + 1; i < kIndexCount; ++i) {
        if (m_freeList[i]) {
            const uint32_t block = removeNode(i);
            splitBlock(block, i, index);
            return block;
        }
    }
    return 0;
}

uint32_t SubAllocator::expandUnits(uint32_t offset, int oldUnits)
{
    const int oldIndex = kUnitsToIndex[oldUnits - 1];
    // Five units already occupy a block of 6, so a sixth needs no move.
    if (oldIndex == kUnitsToIndex[oldUnits])
        return offset;
    const uint32_t result = allocUnits(oldUnits + 1);
    if (result) {
        // Copy before freeing, as the free-list link overwrites the start of the old block. When
        // allocation fails, the old block stays valid and in use.
        std::memcpy(base() + result, base() + offset, indexBytes(oldIndex));
        insertNode(offset, oldIndex);
    }
    return result;
}

uint32_t SubAllocator::shrinkUnits(uint32_t offset, int oldUnits, int newUnits)
{
    const int oldIndex = kUnitsToIndex[oldUnits - 1];
    const int newIndex = kUnitsToIndex[newUnits - 1];
    if (oldIndex == newIndex)
        return offset;
    // A ready block of the right size leaves the larger one whole; splitting in place is the
    // fallback.
    if (m_freeList[newIndex]) {
        const uint32_t result = removeNode(newIndex);
        std::memcpy(base() + result, base() + offset, indexBytes(newIndex));
        insertNode(offset, oldIndex);
        return result;
    }
    splitBlock(offset, oldIndex, newIndex);
    return offset;
}

void SubAllocator::freeUnits(uint32_t offset, int units)
{
    insertNode(offset, kUnitsToIndex[units - 1]);
}

} // namespace arvena::ppm
