// How the guest V-blank rate follows the monitor: the first whole divisor
// (1 to 6) of the monitor rate within 1% of the console's 59.94 Hz field
// rate, else 59.94 Hz itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanegs {

inline constexpr double kConsoleFieldRate = 60000.0 / 1001.0;

double vblankRateForMonitor(double monitorHz);
// Whole nanoseconds of one V-blank at that rate.
std::int64_t vblankPeriodNs(double rateHz);

// The main thread's time for one presented frame, in milliseconds, kept for
// the run summary that LY1_STATS prints at exit.
struct FrameTimes {
    float events = 0, gs = 0, present = 0, waiting = 0;
};
// The summary line: frames per second from the first present to the last,
// and the median and 95th percentile of each part; empty below two frames.
std::string runSummary(const std::vector<FrameTimes>& frames, std::int64_t firstPresentNs,
                       std::int64_t lastPresentNs);

} // namespace kelvanegs
