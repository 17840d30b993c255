// The memory routines shared by all generated functions: the test that sends
// an access to the runtime's guarded entry points, and the fast-path accesses
// of the 64 MiB RAM window, which wrap byte by byte at its end.
#pragma once

#include "GuestMemoryMap.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace guest_memory {

// kseg2 and kseg3 are always slow; kseg0/kseg1 are seen through 29 bits.
inline constexpr uint32_t kPlainRamTopNibbles = 0x555u;

// Lanes: BIOS ROM (4 MiB), scratchpad (16 KiB), EE I/O registers (64 KiB),
// GS privileged registers (8 KiB); a lane matches when (p & mask) == value.
alignas(16) inline constexpr uint32_t kSlowPathMask[4] = {
    0x7FC00000u, kScratchpadAddressMask, 0x7FFFFFFFu & ~(kEeIoSize - 1), 0x7FFFFFFFu & ~(kGsPrivilegedSize - 1)};
alignas(16) inline constexpr uint32_t kSlowPathValue[4] = {0x1FC00000u, kScratchpadBase, kEeIoBase, kGsPrivilegedBase};

}  // namespace guest_memory

// True when the access must go through the runtime instead of plain RAM.
inline bool requiresSlowPath(uint32_t address)
{
    using namespace guest_memory;
    // Every device window has bit 28 of its physical address set, and the
    // kseg0/kseg1 views keep that bit: an address of kuseg, kseg0 or kseg1
    // with bit 28 clear (top nibble 0, 2, 4, 6, 8 or 0xA) is plain RAM, the
    // common case, and leaves after one shift and one bit test.
    if ((kPlainRamTopNibbles >> (address >> 28)) & 1u) [[likely]]
        return false;
    if (address > kLastDirectAddress)
        return true;
    const uint32_t physical = address < kKernelSegments ? address : (address & kPhysicalMask);
    const __m128i masked = _mm_and_si128(_mm_set1_epi32(int(physical)),
                                         _mm_load_si128(reinterpret_cast<const __m128i*>(kSlowPathMask)));
    const __m128i match = _mm_cmpeq_epi32(masked, _mm_load_si128(reinterpret_cast<const __m128i*>(kSlowPathValue)));
    if (_mm_movemask_epi8(match) != 0)
        return true;
    return physical - kVuWindowBase < kVuWindowSize;
}

// A 16-byte store at any RAM offset; past the window's end it wraps to offset 0.
inline void storeQuadWrapped(uint8_t* rdram, uint32_t address, const void* value)
{
    const uint32_t offset = address & guest_memory::kRamMask;
    if (offset < guest_memory::kRamSize - 15) {
        std::memcpy(rdram + offset, value, 16);
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    for (uint32_t i = 0; i < 16; ++i)
        rdram[(address + i) & guest_memory::kRamMask] = bytes[i];
}

namespace guest_memory {

// Fast-path load of 1, 2, 4 or 8 bytes at any alignment, least significant
// byte first when it wraps.
template <typename T>
inline T loadRam(const uint8_t* rdram, uint32_t address)
{
    const uint32_t offset = address & kRamMask;
    if (offset <= kRamSize - sizeof(T)) {
        T value;
        std::memcpy(&value, rdram + offset, sizeof(T));
        return value;
    }
    uint64_t value = 0;
    for (uint32_t i = 0; i < sizeof(T); ++i)
        value |= uint64_t(rdram[(address + i) & kRamMask]) << (8 * i);
    return T(value);
}

template <typename T>
inline void storeRam(uint8_t* rdram, uint32_t address, T value)
{
    const uint32_t offset = address & kRamMask;
    if (offset <= kRamSize - sizeof(T)) {
        std::memcpy(rdram + offset, &value, sizeof(T));
        return;
    }
    for (uint32_t i = 0; i < sizeof(T); ++i)
        rdram[(address + i) & kRamMask] = uint8_t(uint64_t(value) >> (8 * i));
}

// A 16-byte-aligned quadword never crosses the window's end.
inline __m128i loadRamQuad(const uint8_t* rdram, uint32_t alignedAddress)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rdram + (alignedAddress & kRamMask)));
}

}  // namespace guest_memory
