/*
 * Hands out address ranges of IOP RAM from a list of blocks, first above a cursor that only reset
 * moves back, then from holes left by frees. Both the normal and the fixed path of allocate end in
 * take, which records the block and marks it on the bus; free undoes both. The constructor leaves
 * the cursor at 0, so reset has to run before the first allocation.
 */
#include "IopHeap.h"

#include "IopBus.h"
#include "IopMemoryMap.h"

#include <algorithm>

namespace vaxo::iop {

namespace {

constexpr uint32_t kHeapGranule = 16;
constexpr uint32_t kMinimumAlignment = 4;

uint64_t alignUp(uint64_t value, uint64_t alignment)
{
    // Works for powers of two only: 0x1234 with alignment 16 gives 0x1240.
    return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

void IopHeap::reset()
{
    heapBlocks.clear();
    heapCursor = kIopHeapBase;
}

bool IopHeap::overlapsAny(uint64_t start, uint64_t end) const
{
    // Ranges are half-open, so blocks that merely touch do not overlap. The sum is done in 64 bits
    // so that it cannot wrap.
    return std::any_of(heapBlocks.begin(), heapBlocks.end(), [&](const Block& b) {
        return start < uint64_t(b.start) + b.size && b.start < end;
    });
}

// First place at or above the candidate that no block overlaps; the walk
// starts over after each move, as a block earlier in the list may now overlap.
std::optional<uint64_t> IopHeap::placeFrom(uint64_t candidate, uint64_t size, uint64_t alignment) const
{
    candidate = alignUp(candidate, alignment);
    for (bool moved = true; moved;) {
        moved = false;
        for (const Block& b : heapBlocks) {
            if (candidate < uint64_t(b.start) + b.size && b.start < candidate + size) {
                // Each move lands at or beyond the end of the block in the way, so the candidate
                // only grows and the walk ends.
                candidate = alignUp(uint64_t(b.start) + b.size, alignment);
                moved = true;
                break;
            }
        }
        if (candidate + size > kIopHeapEnd)
            return std::nullopt;
    }
    return candidate;
}

uint32_t IopHeap::take(uint32_t start, uint32_t size)
{
    // Nothing is checked here; the caller must have shown that the range lies in the heap and is
    // free.
    heapBlocks.push_back({start, size});
    bus.markWritten(start, size, true);
    return start;
}

uint32_t IopHeap::allocate(uint32_t size, uint32_t alignment, std::optional<uint32_t> fixedAddress)
{
    // Rounds up to whole granules in 64 bits, so a size near 4 GiB cannot wrap: 0 and 1 give 16,
    // 16 stays 16, 17 gives 32.
    const uint64_t rounded = size == 0 ? kHeapGranule : ((uint64_t(size) - 1) & ~uint64_t(kHeapGranule - 1)) + kHeapGranule;
    if (rounded > kIopHeapEnd - kIopHeapBase)
        return 0;
    if (fixedAddress) {
        // A fixed request ignores the alignment and leaves the cursor alone; later normal requests
        // step round the block in placeFrom.
        const uint64_t start = *fixedAddress;
        if (start < kIopHeapBase || start + rounded > kIopHeapEnd || overlapsAny(start, start + rounded))
            return 0;
        return take(uint32_t(start), uint32_t(rounded));
    }
    const uint64_t align = alignment < 5 ? kMinimumAlignment : alignment;
    // Above the cursor first; the cursor never moves back, so when that is
    // full the freed holes below it are tried from the heap's start.
    std::optional<uint64_t> placed = placeFrom(heapCursor, rounded, align);
    if (!placed)
        placed = placeFrom(kIopHeapBase, rounded, align);
    if (!placed)
        return 0;
    // A block placed in a hole ends below the cursor, so the maximum keeps the cursor where it
    // was.
    heapCursor = uint32_t(std::max<uint64_t>(heapCursor, *placed + rounded));
    return take(uint32_t(*placed), uint32_t(rounded));
}

bool IopHeap::free(uint32_t start)
{
    // Only the exact start of a block frees it; an address inside one answers false.
    auto found = std::find_if(heapBlocks.begin(), heapBlocks.end(), [&](const Block& b) { return b.start == start; });
    if (found == heapBlocks.end())
        return false;
    // The bus is told before the erase, which invalidates found.
    bus.markWritten(found->start, found->size, false);  // the bytes keep their values
    heapBlocks.erase(found);
    return true;
}

uint32_t IopHeap::freeSpace() const
{
    // Counts only the space above the cursor; freed holes below it are left out, though allocate
    // can still use them.
    return heapCursor > kIopHeapEnd ? 0 : kIopHeapEnd - heapCursor;
}

const IopHeap::Block* IopHeap::blockHolding(uint32_t address) const
{
    for (const Block& b : heapBlocks)
        if (b.start <= address && uint64_t(address) < uint64_t(b.start) + b.size)
            return &b;
    return nullptr;
}

std::optional<uint32_t> IopHeap::findBlock(uint32_t address) const
{
    if (const Block* b = blockHolding(address))
        return b->start;
    return std::nullopt;
}

}  // namespace vaxo::iop
