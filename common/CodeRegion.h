// The one block of readable, writable and executable memory in which the VU
// recompiler and the software renderer's code generator place their code.
// Callers name places by fixed offsets, so each generator has its own window;
// the region's first byte is offset 0xAFF0000. It lies within reach of 32-bit
// displacements from the program's static data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CodeRegion {

inline constexpr size_t kSize = 0x8110000;
inline constexpr uint64_t kFirstOffset = 0xAFF0000;
inline constexpr uint64_t kVuMemoryOffset = 0xAFF0000;     // 16 KiB per VU unit
inline constexpr uint64_t kVu1CodeOffset = 0xB000000;      // VU1 code cache
inline constexpr uint64_t kVu1CodeEnd = 0xF000000 - 0x300000;
inline constexpr uint64_t kSoftwareCodeOffset = 0xF100000;  // software renderer
inline constexpr uint64_t kEndOffset = 0x13100000;
// Offsets callers may ask for (both ends included).
inline constexpr uint64_t kFirstAddressableOffset = 0xB000000;

// Reserves on first use; null when reservation failed.
uint8_t* base();
uint8_t* reserve();
// base + offset - kFirstOffset; ends the process for an offset outside
// [kFirstAddressableOffset, kEndOffset].
uint8_t* address(uint64_t offset);

// True when every byte of the region is within a signed 32-bit displacement
// of every byte of the program's static image.
bool withinReachOfStaticData(const uint8_t* regionBase);

} // namespace CodeRegion
