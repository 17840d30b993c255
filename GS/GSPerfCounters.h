// The GS renderer's statistics block: sums of the current averaging period,
// the averages of the last one, and the frame bookkeeping.
#pragma once

#include <cstdint>
#include <string>

class GSPerfCounters {
public:
    // Ids 6-12 differ by renderer: the hardware renderers count copies,
    // uploads, barriers and passes; the software renderer its fill rate and
    // sync points.
    enum Counter : uint32_t {
        Prim = 0,
        Draw = 1,
        DrawCalls = 2,
        Readbacks = 3,
        Swizzle = 4,
        Unswizzle = 5,
        TextureCopies = 6,
        TextureUploads = 7,
        Barriers = 8,
        RenderPasses = 9,
        TextureCopiesROV = 10,
        DrawCallsROV = 11,
        BarriersROV = 12,
        Fillrate = 6,
        SyncPoint = 7,
    };
    static constexpr int kCount = 13;
    static constexpr int kSoftwareCount = 8;

    GSPerfCounters();
    // Everything but the sprite-copy counter.
    void Reset();

    void Add(Counter c, double amount) { counters[c] += amount; }
    double Get(Counter c) const { return counters[c]; }

    // One frame ended; idle frames do not count towards the averages.
    void EndFrame(bool idle);
    // Averages of the period (when it had frames), then a new period.
    void Update();
    // a's counters minus b's; every other field 0.
    static GSPerfCounters Difference(const GSPerfCounters& a, const GSPerfCounters& b);
    // "Name: value" lines (GSStatCounterName), 13 for a hardware renderer, 8 for the software
    // one, values with their fraction dropped. Nothing when the file cannot
    // be opened.
    static void Dump(const double values[kCount], const std::string& path, bool hardware);

    double counters[kCount];
    double averages[kCount];
    uint64_t frame;
    uint32_t periodFrames;
    uint32_t spriteCopies;  // read and cleared by the renderer at V-sync
};

// Where the devices count (draw calls, uploads, readbacks, passes): the
// block of the renderer in use, so its averages and dumps hold them; a
// block of its own while no renderer is in use.
GSPerfCounters& GSDevicePerfCounters();
// The renderer in use names its block; null goes back to the own one.
void GSSetDevicePerfCounters(GSPerfCounters* block);
