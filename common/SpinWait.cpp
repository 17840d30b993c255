/*
 * Busy-waits in groups of pauses whose cost is measured against the high-resolution timer, and
 * turns the environment's spin limit into nanoseconds. The limit is parsed during static
 * initialization, while the group cost stays zero until the first calibration. Waiters add up what
 * CalibratedSpin returns and compare the sum with the limit, so both must stay in nanoseconds.
 */
#include "Threading.h"

#include "GSLog.h"
#include "HiResTimer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <immintrin.h>

namespace {

std::atomic<uint32_t> g_spinUnit{0};
std::atomic<uint32_t> g_spinLimit{ParseSpinLimit(std::getenv("WAIT_SPIN_MICROSECONDS"))};

inline void MultiPause()
{
    for (int i = 0; i < 8; i++)
        _mm_pause();
}

} // namespace

uint32_t ParseSpinLimit(const char* microseconds)
{
    if (!microseconds)
        return 50000;
    // Read as atoi reads, but a number too large for an int saturates
    // instead of being undefined. A negative value would wrap to seconds of
    // spinning per wait.
    const long long parsed = std::strtoll(microseconds, nullptr, 10);
    // The upper bound, 4294968, is just enough for the product to exceed UINT32_MAX and saturate
    // below, and small enough that the multiplication cannot overflow.
    const int64_t clamped = std::clamp<long long>(parsed, 0, UINT32_MAX / 1000 + 1);
    return static_cast<uint32_t>(std::min<int64_t>(clamped * 1000, UINT32_MAX));
}

void CalibrateSpin()
{
    const uint64_t frequency = HiResTimer::frequency();
    // Let the core leave any low-power state before measuring.
    const uint64_t warmUpEnd = HiResTimer::now() + frequency / 100;
    while (HiResTimer::now() < warmUpEnd)
        MultiPause();

    // Interruptions only lengthen a round, so the smallest cost is kept.
    uint32_t best = UINT32_MAX;
    for (int round = 0; round < 5; round++) {
        uint32_t shift = 6;
        uint64_t elapsed;
        for (;;) {
            const uint64_t groups = 1ull << shift;
            const uint64_t start = HiResTimer::now();
            for (uint64_t i = 0; i < groups; i++)
                MultiPause();
            elapsed = HiResTimer::now() - start;
            if (elapsed > 100)
                break;
            shift++;
        }
        // Adding 1 keeps the unit nonzero, since zero means uncalibrated and would make
        // CalibratedSpin loop forever: 5000 ns over 64 groups gives 78 + 1 = 79.
        const uint32_t cost = static_cast<uint32_t>(((elapsed * 1000000000ull) / frequency) >> shift) + 1;
        best = std::min(best, cost);
    }
    g_spinUnit.store(best);
    LogDebugFormat("MultiPause time: %uns", best);
}

uint32_t CalibratedSpin()
{
    uint32_t unit = g_spinUnit.load(std::memory_order_relaxed);
    if (unit == 0) {
        CalibrateSpin();
        unit = g_spinUnit.load(std::memory_order_relaxed);
    }
    uint32_t spun = 0;
    // With a unit of 79, seven groups run and 553 is returned.
    while (spun < 500) {
        MultiPause();
        spun += unit;
    }
    return spun;
}

uint32_t SpinUnitNanoseconds()
{
    return g_spinUnit.load(std::memory_order_relaxed);
}

uint32_t SpinLimitNanoseconds()
{
    return g_spinLimit.load(std::memory_order_relaxed);
}

void SetSpinLimitNanoseconds(uint32_t nanoseconds)
{
    g_spinLimit.store(nanoseconds, std::memory_order_relaxed);
}
