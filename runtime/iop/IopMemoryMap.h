// The IOP's physical memory map and the fixed RAM areas the emulator uses:
// the module arena, the heap and the stacks of nested guest calls.
#pragma once

#include <cstdint>

namespace vaxo::iop {

inline constexpr uint32_t kIopPhysicalMask = 0x1FFFFFFF;
inline constexpr uint32_t kIopRamSize = 0x200000;
inline constexpr uint32_t kIopScratchpadBase = 0x1F800000;
inline constexpr uint32_t kIopScratchpadSize = 0x400;
inline constexpr uint32_t kIopScratchpadWindowMask = 0x1FFFFC00;

inline constexpr uint32_t kIopIStat = 0x1F801070;
inline constexpr uint32_t kIopIMask = 0x1F801074;
inline constexpr uint32_t kIopICtrl = 0x1F801078;

inline constexpr uint32_t kIopModuleArenaBase = 0x10000;
inline constexpr uint32_t kIopModuleArenaLast = 0x11FFFF;
inline constexpr uint32_t kIopHeapBase = 0x120000;
inline constexpr uint32_t kIopHeapEnd = 0x1F0000;

inline constexpr uint32_t iopPhysical(uint32_t address) { return address & kIopPhysicalMask; }

}  // namespace vaxo::iop
