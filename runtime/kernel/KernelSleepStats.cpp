/*
 * Adds up sleep time in an atomic, read and zeroed in one step.
 */
#include "KernelSleepStats.h"

#include <atomic>

namespace {
std::atomic<uint64_t> sleptNs{0};
}

void addKernelSleepNanoseconds(uint64_t ns) { sleptNs.fetch_add(ns, std::memory_order_relaxed); }

uint64_t takeKernelSleepNanoseconds() { return sleptNs.exchange(0, std::memory_order_relaxed); }
