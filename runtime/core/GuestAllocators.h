// Host-side allocators of guest-addressable memory at the top of the 64 MiB RAM
// window, above anything the game's image and heap use: a first-fit region
// allocator over [0x3700000, 0x3F00000) and a downward stack allocator over
// [0x3F00000, 0x4000000). Both return guest physical addresses; 0 is failure.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct GuestRegion {
    uint32_t start;
    uint32_t size;  // a multiple of 16
    bool free;
};

inline constexpr uint32_t kGuestRegionArenaBase = 0x3700000;
inline constexpr uint32_t kGuestRegionArenaEnd = 0x3F00000;
inline constexpr uint32_t kGuestStackRegionLow = 0x3F00000;
inline constexpr uint32_t kGuestStackRegionTop = 0x4000000;

// Alignments that are powers of two above 16 are honoured; anything else is 16.
uint32_t effectiveGuestAlignment(uint32_t alignment);

class GuestRegionAllocator {
public:
    uint32_t allocate(uint32_t size, uint32_t alignment);
    // Frees the used block starting at the address (any RAM mirror of it);
    // anything else, a double free included, is ignored.
    void free(uint32_t address);

    // Used by the ELF loader: forget everything when nothing was set up yet.
    void restoreConstructionValuesIfUnused();

    std::vector<GuestRegion> regions() const;

private:
    void ensureArenaLocked();
    uint32_t allocateLocked(uint32_t size, uint32_t alignment);
    void freeLocked(uint32_t address);

    mutable std::mutex mutex_;
    std::vector<GuestRegion> regions_;
    uint32_t base_ = kGuestRegionArenaBase;
    bool initialized_ = false;
};

class GuestStackAllocator {
public:
    // Returns the initial stack pointer, 16 bytes below the new stack's top.
    uint32_t allocate(uint32_t size, uint32_t alignment);

    // Used by the ELF loader: stacks start again at the top and never reach
    // into an image that ends at imageEnd.
    void resetForImage(uint32_t imageEnd);

    uint32_t lowBound() const;
    uint32_t top() const;

private:
    mutable std::mutex mutex_;
    uint32_t low_ = kGuestStackRegionLow;
    uint32_t top_ = kGuestStackRegionTop;
};
