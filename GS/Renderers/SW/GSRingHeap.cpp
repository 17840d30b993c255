/*
 * Carves blocks out of a ring by moving one offset forward, starting over at the front when a
 * block would run past the end. Place books a block's bytes in useCount and one count per touched
 * quarter in quarterUse; Free takes both back through the ring pointer stored ahead of the prefix.
 * When a needed quarter is taken, Allocate switches to a fresh ring, and the old one lives until
 * its last block is freed. nextOffset is not atomic, so calls to Allocate on one heap must not
 * overlap.
 */
#include "GSRingHeap.h"

#include "Assertions.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint64_t kQuarterFull = 0xFFFF;
// A request past this would need a ring beyond any machine's memory.
constexpr uint32_t kShiftLimit = 40;

uint64_t QuarterBit(uint64_t q)
{
    return uint64_t{1} << (16 * q);
}

} // namespace

GSRingHeap::GSRingHeap() : m_ring(NewRing(kFirstShift))
{
    if (!m_ring)
        AbortAfterFailedCheck();  // the assertion handler was told; a heap without a ring cannot work
}

GSRingHeap::~GSRingHeap()
{
    DropRingUse(m_ring, 1);
}

GSRingHeap::Ring* GSRingHeap::NewRing(uint32_t shift)
{
    const uint64_t bytes = uint64_t{4} << shift;
    // 64 rather than 32: offsets aligned to 64 are then 64-aligned addresses.
    void* memory = shift <= kShiftLimit ? std::aligned_alloc(64, bytes) : nullptr;
    if (!memory) {
        char message[96];
        std::snprintf(message, sizeof(message), "GSRingHeap: failed to allocate a ring of %llu bytes",
                      static_cast<unsigned long long>(bytes));
        ReportAssertionFailure("GS/Renderers/SW/GSRingHeap", __LINE__, "GSRingHeap::Allocate", message);
        return nullptr;
    }
    Ring* ring = new (memory) Ring{};
    ring->useCount.store(1, std::memory_order_relaxed);
    ring->quarterUse.store(0, std::memory_order_relaxed);
    ring->size = bytes;
    ring->nextOffset = kHeaderSize;
    ring->quarterShift = shift;
    return ring;
}

void GSRingHeap::ReleaseRing(Ring* ring)
{
    ring->~Ring();
    std::free(ring);
}

void GSRingHeap::DropRingUse(Ring* ring, uint64_t amount)
{
    if (ring->useCount.fetch_sub(amount, std::memory_order_acq_rel) == amount)
        ReleaseRing(ring);
}

void* GSRingHeap::Place(Ring* ring, uint64_t size, uint64_t alignMask, uint64_t prefix)
{
    const uint32_t s = ring->quarterShift;
    const uint64_t cur = ring->nextOffset;
    const uint64_t curQ = (cur - 1) >> s;
    // The ring pointer and prefix go in front of the aligned payload. From offset 64 with prefix 8
    // and alignMask 31, the pointer lands at 80, the prefix at 88 and the payload at 96.
    uint64_t pos = (cur + prefix + 8 + alignMask) & ~alignMask;
    uint64_t startQ = (pos - prefix - 8) >> s;
    uint64_t endQ = (pos + size - 1) >> s;
    bool wrapped = false;
    if (endQ >= 4) {
        pos = (kHeaderSize + prefix + 8 + alignMask) & ~alignMask;
        startQ = (pos - prefix - 8) >> s;
        endQ = (pos + size - 1) >> s;
        wrapped = true;
    }
    // Each quarter the block touches is counted once. A quarter past the last
    // used byte must be empty; the quarter in use must not be at its limit.
    const uint64_t use = ring->quarterUse.load(std::memory_order_acquire);
    uint64_t mask = 0;
    for (uint64_t q = startQ; q <= endQ; q++) {
        const uint64_t count = (use >> (16 * q)) & 0xFFFF;
        const bool mustBeEmpty = wrapped || q > curQ;
        if (mustBeEmpty ? count != 0 : count == kQuarterFull)
            return nullptr;
        mask |= QuarterBit(q);
    }
    ring->nextOffset = pos + size;
    ring->quarterUse.fetch_add(mask, std::memory_order_relaxed);
    ring->useCount.fetch_add(size + prefix + 8, std::memory_order_relaxed);
    uint8_t* base = reinterpret_cast<uint8_t*>(ring);
    *reinterpret_cast<Ring**>(base + pos - prefix - 8) = ring;
    return base + pos - prefix;
}

void* GSRingHeap::Allocate(uint64_t size, uint64_t alignMask, uint64_t prefix)
{
    const uint64_t total = size + prefix + 8;
    if (total <= m_ring->size / 2) {
        if (void* block = Place(m_ring, size, alignMask, prefix))
            return block;
    }
    uint32_t j = m_ring->quarterShift;
    // The new ring is twice the first size that holds the request, so a block fills at most half
    // of it: 100000 bytes stop at j = 15 (131072) and get a ring of 262144.
    while (j <= kShiftLimit && total > (uint64_t{4} << j))
        j++;
    uint32_t shift = j + 1;
    if (j >= kLargestShift && total <= (uint64_t{2} << j)) {
        shift = j;
        std::fprintf(stderr, "GSRingHeap: Refusing to grow to %umb\n", 4u << (j - 19));
    }
    Ring* ring = NewRing(shift);
    if (!ring)
        return nullptr;
    Ring* old = std::exchange(m_ring, ring);
    DropRingUse(old, 1);
    return Place(ring, size, alignMask, prefix);
}

void GSRingHeap::Free(void* block, uint64_t size)
{
    uint8_t* start = static_cast<uint8_t*>(block) - 8;
    Ring* ring = *reinterpret_cast<Ring**>(start);
    const uint64_t off = static_cast<uint64_t>(start - reinterpret_cast<uint8_t*>(ring));
    const uint32_t s = ring->quarterShift;
    // A block of at most half a ring touches up to three quarters, and its midpoint then lies in
    // the middle one. The OR merges equal quarters, so the mask matches what Place added.
    const uint64_t mask = QuarterBit((off >> s) & 3) | QuarterBit(((off + (size + 8) / 2) >> s) & 3) |
                          QuarterBit(((off + size + 7) >> s) & 3);
    ring->quarterUse.fetch_sub(mask, std::memory_order_release);
    DropRingUse(ring, size + 8);
}
