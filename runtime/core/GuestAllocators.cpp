/*
 * Keeps the region arena as an address-ordered list of blocks that cover it without gaps, and
 * hands out guest stacks by lowering a single top mark. A region request splits the first free
 * block that fits; a free marks its block and merges free neighbours. Each allocator guards its
 * state with its own mutex, and the helpers ending in Locked expect the caller to hold it. The
 * region list is built on first use, so the starting values can still be restored before that.
 */
#include "GuestAllocators.h"

#include "GuestMemoryMap.h"

#include <algorithm>
#include <bit>

uint32_t effectiveGuestAlignment(uint32_t alignment)
{
    return (std::has_single_bit(alignment) && alignment > 16) ? alignment : 16;
}

void GuestRegionAllocator::ensureArenaLocked()
{
    if (initialized_)
        return;
    regions_.clear();
    regions_.push_back({base_, kGuestRegionArenaEnd - base_, true});
    initialized_ = true;
}

uint32_t GuestRegionAllocator::allocate(uint32_t size, uint32_t alignment)
{
    std::lock_guard lock(mutex_);
    ensureArenaLocked();
    return allocateLocked(size, alignment);
}

uint32_t GuestRegionAllocator::allocateLocked(uint32_t size, uint32_t alignment)
{
    if (size == 0 || size > 0xFFFFFFF0u)
        return 0;
    const uint64_t rounded = (uint64_t(size) + 15) & ~uint64_t(15);
    const uint64_t align = effectiveGuestAlignment(alignment);

    for (size_t i = 0; i < regions_.size(); ++i) {
        const GuestRegion r = regions_[i];
        if (!r.free)
            continue;
        // The sums are 64-bit, so rounding up near the top of the 32-bit range cannot wrap to a
        // low address.
        const uint64_t aligned = (uint64_t(r.start) + align - 1) & ~(align - 1);
        const uint64_t end = uint64_t(r.start) + r.size;
        if (aligned > 0xFFFFFFFFull || aligned + rounded > end)
            continue;

        // Up to three pieces replace the block, which keeps the list ordered and without gaps. For
        // a free block at 0x3700010, size 20 and alignment 64, they are 0x30 free bytes, 32 used
        // bytes at 0x3700040, and the free rest.
        std::vector<GuestRegion> replacement;
        if (aligned > r.start)
            replacement.push_back({r.start, uint32_t(aligned - r.start), true});
        replacement.push_back({uint32_t(aligned), uint32_t(rounded), false});
        if (aligned + rounded < end)
            replacement.push_back({uint32_t(aligned + rounded), uint32_t(end - aligned - rounded), true});
        regions_.erase(regions_.begin() + i);
        regions_.insert(regions_.begin() + i, replacement.begin(), replacement.end());
        return uint32_t(aligned);
    }
    return 0;
}

void GuestRegionAllocator::free(uint32_t address)
{
    if (address == 0)
        return;
    std::lock_guard lock(mutex_);
    ensureArenaLocked();
    freeLocked(address);
}

void GuestRegionAllocator::freeLocked(uint32_t address)
{
    const uint32_t key = address & guest_memory::kRamMask;
    auto used = std::find_if(regions_.begin(), regions_.end(),
                             [key](const GuestRegion& r) { return !r.free && r.start == key; });
    if (used == regions_.end())
        return;
    used->free = true;

    // The index stays put after a merge, so the grown block is compared with its next neighbour
    // too; a block freed between two free ones ends as one.
    for (size_t j = 1; j < regions_.size();) {
        GuestRegion& prev = regions_[j - 1];
        const GuestRegion& cur = regions_[j];
        if (prev.free && cur.free && uint64_t(prev.start) + prev.size == cur.start) {
            prev.size += cur.size;
            regions_.erase(regions_.begin() + j);
        } else {
            ++j;
        }
    }
}

void GuestRegionAllocator::restoreConstructionValuesIfUnused()
{
    std::lock_guard lock(mutex_);
    // Once the list exists, blocks may have been handed out, so it must be kept.
    if (initialized_)
        return;
    regions_.clear();
    base_ = kGuestRegionArenaBase;
}

std::vector<GuestRegion> GuestRegionAllocator::regions() const
{
    std::lock_guard lock(mutex_);
    return regions_;
}

uint32_t GuestStackAllocator::allocate(uint32_t size, uint32_t alignment)
{
    if (size == 0)
        return 0;
    // A size that would wrap when rounded becomes the largest value, which the comparison with top
    // then refuses.
    const uint32_t rounded = size < 0xFFFFFFF1u ? (size + 15) & ~15u : 0xFFFFFFFFu;
    const uint32_t align = effectiveGuestAlignment(alignment);

    std::lock_guard lock(mutex_);
    const uint32_t top = std::min(top_, kGuestStackRegionTop) & ~15u;
    if (top <= rounded)
        return 0;
    // Rounding down aligns the stack's low end. From top 0x4000000, size 0x1000 with alignment 16
    // gives newTop 0x3FFF000 and returns 0x3FFFFF0.
    const uint32_t newTop = (top - rounded) & ~(align - 1);
    if (newTop < low_ || newTop >= top)
        return 0;
    top_ = newTop;
    return top - 16;
}

void GuestStackAllocator::resetForImage(uint32_t imageEnd)
{
    std::lock_guard lock(mutex_);
    top_ = kGuestStackRegionTop;
    // Leaves at least 0x1000 bytes above the image, rounded up to 16: an image end of 0x3F12345
    // gives 0x3F13350. An image ending well below the stack region leaves low_ at the region's own
    // start.
    const uint32_t imageBound = std::min<uint64_t>((uint64_t(imageEnd) + 0x100F) & 0x7FFFFF0, kGuestStackRegionTop);
    low_ = std::max(kGuestStackRegionLow, imageBound);
}

uint32_t GuestStackAllocator::lowBound() const
{
    std::lock_guard lock(mutex_);
    return low_;
}

uint32_t GuestStackAllocator::top() const
{
    std::lock_guard lock(mutex_);
    return top_;
}
