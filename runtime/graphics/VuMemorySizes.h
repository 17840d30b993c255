// The sizes of the vector units' memories: VU0 has 4 KiB of micro memory and
// 4 KiB of data memory, VU1 16 KiB of each. Header-only: the runtime's memory,
// the VU interpreter's callers and the VU recompiler size them alike.
#pragma once

#include <cstdint>

inline constexpr uint32_t kVu0MemorySize = 0x1000;
inline constexpr uint32_t kVu1MemorySize = 0x4000;
// Micro memory in 32-bit instruction words.
inline constexpr uint32_t kVu0MicroWords = kVu0MemorySize / 4;
inline constexpr uint32_t kVu1MicroWords = kVu1MemorySize / 4;
