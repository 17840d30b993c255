// The console's clock rates: the EE's, the bus clock its timers count and the
// IOP's, which the runtime advances in step with the EE. Header-only.
#pragma once

#include <cstdint>

inline constexpr uint64_t kEeClockHz = 294'912'000;
inline constexpr uint64_t kBusClockHz = kEeClockHz / 2;
inline constexpr uint64_t kBusClockDiv16Hz = kBusClockHz / 16;
inline constexpr uint64_t kBusClockDiv256Hz = kBusClockHz / 256;

// The EE's clock runs eight cycles to one of the IOP's.
inline constexpr uint64_t kEeCyclesPerIopCycle = 8;
inline constexpr uint64_t kIopClockHz = kEeClockHz / kEeCyclesPerIopCycle;
