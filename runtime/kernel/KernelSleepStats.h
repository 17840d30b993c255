// Time the EE kernel's scheduler spent asleep waiting for its next event, for
// the host's frame reports.
#pragma once

#include <cstdint>

void addKernelSleepNanoseconds(uint64_t ns);
// Takes the nanoseconds gathered since the last call and starts again from 0.
uint64_t takeKernelSleepNanoseconds();
