#include "GSPerfCounters.h"

GSPerfCounters::GSPerfCounters() : counters{}, averages{}, frame(0), periodFrames(0), spriteCopies(0) {}

void GSPerfCounters::Reset()
{
    for (int i = 0; i < kCount; i++) {
        counters[i] = 0;
        averages[i] = 0;
    }
    frame = 0;
    periodFrames = 0;
}
