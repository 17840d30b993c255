// The host's monotonic clock in nanoseconds, for the runtime's timings and
// the kernel's host clock.
#pragma once

#include <chrono>
#include <cstdint>

inline uint64_t steadyNanoseconds()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
