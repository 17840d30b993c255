// The guest memory map, read alike by generated code and the runtime: the RAM
// window with its mask and mirrors, the scratchpad and the device windows.
#pragma once

#include <cstdint>

namespace guest_memory {

// RAM: the 64 MiB window generated code addresses directly. Every view of RAM
// reaches its byte through the mask.
inline constexpr uint32_t kRamSize = 0x4000000;
inline constexpr uint32_t kRamMask = kRamSize - 1;

// Mirrors of RAM: kuseg's 0x20000000-0x3FFFFFFF (the uncached and accelerated
// views) under the RAM mask, and kseg0/kseg1 seen through 29 physical bits;
// kseg2 and kseg3 are no view of RAM.
inline constexpr uint32_t kRamMirrorBase = 0x20000000u;
inline constexpr uint32_t kRamMirrorEnd = 0x3FFFFFFFu;
inline constexpr uint32_t kKernelSegments = 0x80000000u;
inline constexpr uint32_t kLastDirectAddress = 0xBFFFFFFFu;
inline constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

// The scratchpad: 16 KiB answering at 0x70000000 in every segment (bit 31
// ignored), so 0xF0000100 is its byte 0x100.
inline constexpr uint32_t kScratchpadSize = 0x4000;
inline constexpr uint32_t kScratchpadBase = 0x70000000u;
inline constexpr uint32_t kScratchpadAddressMask = 0x7FFFFFFFu & ~(kScratchpadSize - 1);

// The windows the runtime serves: the EE's I/O registers, the VU memories
// (VU0 micro and data memory, VU1 micro and data memory) and the GS's
// privileged registers.
inline constexpr uint32_t kEeIoBase = 0x10000000u;
inline constexpr uint32_t kEeIoSize = 0x10000u;
inline constexpr uint32_t kVuWindowBase = 0x11000000u;
inline constexpr uint32_t kVuWindowSize = 0x10000u;
inline constexpr uint32_t kGsPrivilegedBase = 0x12000000u;
inline constexpr uint32_t kGsPrivilegedSize = 0x2000u;

}  // namespace guest_memory
