// The GS renderer's statistics block: sums of the current averaging period,
// the averages of the last one, and the frame bookkeeping.
#pragma once

#include <cstdint>

class GSPerfCounters {
public:
    enum Counter : uint32_t { Prim = 0, Draw = 1, DrawCalls = 2, Readbacks = 3, Swizzle = 4, Unswizzle = 5, SyncPoint = 7 };
    static constexpr int kCount = 13;

    GSPerfCounters();
    // Everything but the sprite-copy counter.
    void Reset();

    void Add(Counter c, double amount) { counters[c] += amount; }
    double Get(Counter c) const { return counters[c]; }

    double counters[kCount];
    double averages[kCount];
    uint64_t frame;
    uint32_t periodFrames;
    uint32_t spriteCopies;  // read and cleared by the renderer at V-sync
};
