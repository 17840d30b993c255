// Process-wide counters of the graphics data path: GIF packets per path, MFIFO
// tags per ID, VIF1 commands per code and VU1 XGKICKs. The present trace takes
// and clears them.
#pragma once

#include <atomic>
#include <cstdint>

struct GraphicsPathStats {
    std::atomic<uint32_t> gifPackets[4] = {};  // indexed by GifPathId
    std::atomic<uint32_t> mfifoTags[8] = {};
    std::atomic<uint32_t> vif1Commands[128] = {};
    std::atomic<uint32_t> vu1Xgkicks{0};

    static uint32_t take(std::atomic<uint32_t>& counter) { return counter.exchange(0, std::memory_order_relaxed); }
    static void bump(std::atomic<uint32_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }
};

GraphicsPathStats& graphicsPathStats();
