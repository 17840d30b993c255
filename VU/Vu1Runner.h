// The VU1 runner: the runtime's side of the VU recompiler. It keeps vuJit1 in
// step with the runtime's VU1 memories, runs each program in time slices with
// a force stop, and keeps the run statistics and the slow-run lines.
#pragma once

#include "graphics/GraphicsHooks.h"

#include <cstdint>
#include <functional>

struct Vu1RunResult {
    uint32_t stopBits = 0;  // VPU_STAT bits 9 and 10
    uint64_t cycles = 0;
};

// The runs since the last calibrateTsc; 0 while VU1 runs on the interpreter.
struct Vu1Stats {
    uint32_t runs = 0;
    uint64_t totalNanos = 0;
    uint64_t maxNanos = 0;
    uint32_t slowRuns = 0;
    uint32_t programChanges = 0;
    uint64_t codeBytes = 0;
    uint32_t cacheResets = 0;
};

inline constexpr uint32_t kVu1SliceCycles = 3'000'000;
inline constexpr uint32_t kVu1MaxSlices = 8;

Vu1RunResult runVu1OnVuJit(const vaxo::host::Vu1Run& run);
// The game layer's entry: the stop bits alone.
uint32_t runVu1OnVuJitStopBits(vaxo::host::Vu1Run run);
// roundingMode is the MXCSR rounding field (0 nearest, 1 down, 2 up, 3 toward
// zero).
void setVu1XgkickSink(int roundingMode, std::function<void(const uint8_t*, uint32_t)> sink);
void vu1XgkickCallback(const uint8_t* data, uint32_t size, void* user);
uint8_t* vuJitMemory(uint8_t block);
Vu1Stats calibrateTsc();

// For tests: the TSC rate (0 until calibrated) and the slow-run line count.
void setVu1TscNanosPerTick(double nanosPerTick);
uint32_t vu1SlowLinesPrinted();
void setVu1SlowLinesPrinted(uint32_t count);
// Forgets the remembered memories, so the next run resets vuJit1.
void forgetVu1Memories();
