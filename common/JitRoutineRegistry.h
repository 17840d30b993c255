// The profiler symbol-map hook for run-time generated routines.
#pragma once

#include <cstddef>
#include <cstdint>

// Called after each generated routine; this system keeps no symbol map.
void RegisterJitRoutine(const void* start, size_t size, const char* namePrefix, uint64_t key);
