// What the host reports about the machine and the process: priority, CPUs,
// the processor's name and the working set.
// The per-thread load of a watched section is the VU1 watchdog's
// (Vu1Watchdog.h).
#pragma once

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
