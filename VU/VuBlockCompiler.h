// The block compiler's parts that others call or tests drive: the analysis
// pass over one block and the program's tracked byte ranges of micro memory.
#pragma once

#include <cstdint>

namespace vuJit {

struct VuJitState;
struct PipelineState;
struct MicroBlock;

// Keeps the byte ranges of micro memory the current program's code depends
// on, and copies them into the program's words for the next search.
void trackProgramRange(VuJitState& state, uint32_t pc, bool isStart);

// The largest block: one pair for a one-pair entry state, else all of micro
// memory.
uint32_t blockEndCount(const VuJitState& state, const PipelineState& entry);

// The analysis pass of the block at `startPc` (bytes) entered with the state
// of `entryBlock` (the stored block), as far as the handlers built so far
// describe it; no flag-instance choice yet. Fills the pairs' records and
// leaves the relaxed end state in the analysis pState.
void analyseBlock(VuJitState& state, uint32_t startPc, MicroBlock& entryBlock);

} // namespace vuJit
