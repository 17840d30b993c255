/*
 * Reads the monotonic clock as a single nanosecond count and converts between ticks, seconds and
 * nanoseconds. Only differences between readings have meaning, since the clock's starting point is
 * unspecified.
 */
#include "HiResTimer.h"

#include <ctime>

namespace {

// The monotonic clock counts nanoseconds, so one tick is one nanosecond.
constexpr uint64_t kTicksPerSecond = 1000000000ull;
constexpr double kTicksPerNanosecond = 1.0;

} // namespace

uint64_t HiResTimer::now()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * kTicksPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

void HiResTimer::nowInto(uint64_t* out)
{
    *out = now();
}

double HiResTimer::ticksToSeconds(uint64_t ticks)
{
    return static_cast<double>(ticks) / kTicksPerNanosecond / 1e9;
}

uint64_t HiResTimer::nanosecondsToTicks(double nanoseconds)
{
    // The cast drops the fraction, so 1.9 gives 1; the input must not be negative.
    return static_cast<uint64_t>(nanoseconds * kTicksPerNanosecond);
}

double HiResTimer::nanosecondsSince(uint64_t start)
{
    // start must be an earlier reading: the subtraction is unsigned, and a later one would wrap to
    // a huge value.
    return static_cast<double>(now() - start) / kTicksPerNanosecond;
}

uint64_t HiResTimer::frequency()
{
    return kTicksPerSecond;
}
