// The slots of a ring of GPU queries read back in order: at most one slot
// open (the frame being measured) and up to kSlots closed ones whose results
// are awaited, so that reading a result never waits for the GPU. The timing
// and pipeline-statistics queries of both devices go round such rings; the
// query objects themselves are the device's.
#pragma once

#include <cstdint>

struct GpuQueryRing {
    static constexpr uint8_t kSlots = 5;

    uint8_t readIndex = 0;   // the oldest awaited result
    uint8_t writeIndex = 0;  // the open slot, or the next to open
    uint8_t inFlight = 0;
    bool open = false;

    bool CanOpen() const { return !open && inFlight < kSlots; }
    // The open slot's queries have ended: its result is awaited.
    void Close()
    {
        writeIndex = static_cast<uint8_t>((writeIndex + 1) % kSlots);
        open = false;
        inFlight++;
    }
    // The oldest awaited result has been read.
    void Retire()
    {
        readIndex = static_cast<uint8_t>((readIndex + 1) % kSlots);
        inFlight--;
    }
    void Reset() { *this = {}; }
};
