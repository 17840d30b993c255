// The heap allocations of a bench program so far, counted by the global
// operator new that CountedAllocations.cpp puts in every program that links
// bench_counted_allocations ("allocs" counters).
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint64_t> allocations;
