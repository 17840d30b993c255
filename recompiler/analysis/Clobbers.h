// Which general registers a guest function may hand back changed to its
// caller. A caller keeps the others in its host locals across a direct call
// instead of taking them back from the context.
#pragma once

#include "Analysis.h"

#include <cstdint>

namespace recomp {

// $s0-$s7, $gp, $sp and $fp: what the calling convention has a callee keep.
inline constexpr uint32_t kCalleeSaved = 0x70FF0000u;

// The longest leaf whose body its direct callers run inline: every
// translation unit of the module reads it.
inline constexpr uint32_t kInlineLeafWords = 32;

// Sets every function's clobbers, and which functions are pure leaves and
// what they read. A register counts as kept where each way back to the caller
// leaves it untouched or takes it back from the stack slot the function saved
// it in, with $sp back where it was. Calls through the table or a register,
// system calls and ways out that lead nowhere known may change anything but
// $sp.
void findClobbers(ProgramAnalysis& program);

// The registers whose host locals stay valid across the call whose branch is
// at branchAddress: a direct call keeps what the callee keeps; a call through
// a register keeps the callee-saved ones, for its direct entries only lead to
// functions that keep them. None elsewhere.
uint32_t registersKeptAcrossCall(const ProgramAnalysis& program, const FunctionInfo& caller, uint32_t branchAddress);

// Whether a function's direct entry may serve calls through a register.
bool keepsCalleeSaved(const FunctionInfo& function);

// The direct call at branchAddress, when its callee is a pure leaf: nothing
// but the callee sees the context while it runs.
const FunctionInfo* pureCallee(const ProgramAnalysis& program, const FunctionInfo& caller, uint32_t branchAddress);

}  // namespace recomp
