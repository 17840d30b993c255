// What the host reports about the machine and the process: priority, CPUs,
// the processor's name, the working set, and the VU1 runner's statistics.
// The per-thread load of a watched section is the VU1 watchdog's
// (Vu1Watchdog.h).
#pragma once

#include "Vu1Runner.h"

#include <cstdint>
#include <string>

namespace kelvanegs {

// Raises the process a step above normal; false when refused.
bool raiseProcessPriority();
// The CPUs this process may run on; 0 when unknown.
int processCpuCount();
// The processor brand string, trimmed; "unknown" when there is none.
std::string processorName();
// The 48 bytes of a brand string, trailing blanks and NULs and then leading
// blanks removed; "unknown" when nothing is left.
std::string trimProcessorBrand(const char* brand48);
// Resident bytes of the process; 0 when unknown.
std::uint64_t workingSetBytes();

// VU1 on its own thread: setting 1 always, -1 (automatic) with 2 or more CPUs.
bool startsVu1Thread(std::int32_t setting, int cpus);

} // namespace kelvanegs

// The VU1 runner's statistics since the last call (its calibrateTsc); 0 while
// VU1 runs on the interpreter.
void takeVu1RunnerStats(Vu1Stats& stats);
