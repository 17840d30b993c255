// GS local memory as the CPU back end addresses it: per-start-block swizzle
// tables, one read and one write routine per pixel storage mode, and the
// one-page cache that texture fetches and CLUT loads read through.
#pragma once

#include "GS/GSMemoryGeometry.h"

#include <cstdint>

inline constexpr uint32_t kGsPageCacheEmpty = 0xFFFFFFFF;

using GsPixelReader = uint32_t (*)(const uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y);
using GsPixelWriter = void (*)(uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y,
                               uint32_t value);

struct GsPageCache {
    alignas(64) uint8_t bytes[kGSPageSize];
    uint32_t offset = kGsPageCacheEmpty;
};

// Builds the address tables; any thread, any number of times (built once).
void buildGsSwizzleTables();

// The routines of a supported PSM, or a reader answering 0 and a writer doing
// nothing for every other code.
GsPixelReader gsPixelReader(uint32_t psm);
GsPixelWriter gsPixelWriter(uint32_t psm);

// Reads one pixel through the cache, refilling it when the page differs.
uint32_t readPixelThroughPageCache(GsPageCache& cache, const uint8_t* image, uint32_t psm, uint32_t base,
                                   uint32_t width, uint32_t x, uint32_t y);
