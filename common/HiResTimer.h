// The emulator code's clock: CLOCK_MONOTONIC in nanosecond ticks.
#pragma once

#include <cstdint>

class HiResTimer {
public:
    static uint64_t now();
    static void nowInto(uint64_t* out);
    static double ticksToSeconds(uint64_t ticks);
    static uint64_t nanosecondsToTicks(double nanoseconds);
    static double nanosecondsSince(uint64_t start);
    // Ticks per second.
    static uint64_t frequency();
};
