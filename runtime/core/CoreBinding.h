// The VU1 dump settings and writer used by the VU1 start paths.
#pragma once

#include <cstdint>

class PS2Runtime;

// True only when VAXO_VU1_DUMP and VAXO_VU1_DUMP_RANGE are set and the range
// reads as "first-last".
bool readVu1DumpRange(uint64_t& firstFrame, uint64_t& lastFrame);

// Writes VU1 micro memory and appends one run record for the current frame
// when the dump is enabled and the frame lies in its range. kind: 0 start,
// 1 continue. The settings are read once per process.
void dumpVu1Microprogram(PS2Runtime& runtime, uint32_t kind, uint32_t pc, uint32_t top, uint32_t itop);
