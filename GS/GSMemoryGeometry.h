// The geometry of GS local memory: its size and its division into pages,
// blocks and columns. Header-only, so the runtime's GS device and the bridge
// read the same facts as the renderers.
#pragma once

#include <cstdint>

inline constexpr uint32_t kGSMemorySize = 4 * 1024 * 1024;
inline constexpr uint32_t kGSPageSize = 8192;
inline constexpr uint32_t kGSBlockSize = 256;
inline constexpr uint32_t kGSColumnSize = 64;
inline constexpr uint32_t kGSBlocksPerPage = kGSPageSize / kGSBlockSize;      // 32
inline constexpr uint32_t kGSColumnsPerBlock = kGSBlockSize / kGSColumnSize;  // 4
inline constexpr uint32_t kGSPageCount = kGSMemorySize / kGSPageSize;         // 512
inline constexpr uint32_t kGSBlockCount = kGSMemorySize / kGSBlockSize;       // 16384
inline constexpr uint32_t kGSBlockMask = kGSBlockCount - 1;
// An index of 32-bit words or of 16-bit halfwords wraps inside the memory.
inline constexpr uint32_t kGSWordMask = kGSMemorySize / 4 - 1;
inline constexpr uint32_t kGSHalfwordMask = kGSMemorySize / 2 - 1;

// Buffer coordinates wrap at 2048 in x and in y.
inline constexpr int32_t kGSCoordinateEdge = 2048;
