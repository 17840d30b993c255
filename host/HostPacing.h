// How the guest V-blank rate follows the monitor: the first whole divisor
// (1 to 6) of the monitor rate within 1% of the console's 59.94 Hz field
// rate, else 59.94 Hz itself.
#pragma once

#include <cstdint>

namespace kelvanegs {

inline constexpr double kConsoleFieldRate = 60000.0 / 1001.0;

double vblankRateForMonitor(double monitorHz);
// Whole nanoseconds of one V-blank at that rate.
std::int64_t vblankPeriodNs(double rateHz);

} // namespace kelvanegs
