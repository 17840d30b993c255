// The five micro-mode tables that lead an instruction word to its handler,
// the sub-table dispatchers and the handler of unassigned encodings.
#pragma once

#include <array>
#include <cstdint>

namespace vuJit {

struct VuJitState;

// Pass 0 analysis, 1 emission, 3 flag look-ahead; the word is `code`.
using MicroOpHandler = void (*)(VuJitState& state, int32_t pass);

inline constexpr int32_t kPassAnalyse = 0;
inline constexpr int32_t kPassEmit = 1;
inline constexpr int32_t kPassFlagLookAhead = 3;

// The lower NOP (MOVE with an empty mask): unassigned yet never reported.
inline constexpr uint32_t kLowerNopWord = 0x8000033C;

extern const std::array<MicroOpHandler, 64> upperTable;
extern const std::array<std::array<MicroOpHandler, 32>, 4> upperExtTables;
extern const std::array<MicroOpHandler, 128> lowerTable;
extern const std::array<MicroOpHandler, 64> lowerGroupTable;
extern const std::array<std::array<MicroOpHandler, 32>, 4> lowerGroupExtTables;

extern const char branchNames[16][8];

void unknownOpcode(VuJitState& state, int32_t pass);
void upperExt0(VuJitState& state, int32_t pass);
void upperExt1(VuJitState& state, int32_t pass);
void upperExt2(VuJitState& state, int32_t pass);
void upperExt3(VuJitState& state, int32_t pass);
void lowerGroup(VuJitState& state, int32_t pass);
void lowerGroupExt0(VuJitState& state, int32_t pass);
void lowerGroupExt1(VuJitState& state, int32_t pass);
void lowerGroupExt2(VuJitState& state, int32_t pass);
void lowerGroupExt3(VuJitState& state, int32_t pass);

// Upper sub-table 3 slot 0x0B: nothing in any pass.
void vuJit_NOP(VuJitState& state, int32_t pass);

// Branches and jumps.
void vuJit_B(VuJitState& state, int32_t pass);
void vuJit_BAL(VuJitState& state, int32_t pass);
void vuJit_JR(VuJitState& state, int32_t pass);
void vuJit_JALR(VuJitState& state, int32_t pass);
void vuJit_IBEQ(VuJitState& state, int32_t pass);
void vuJit_IBNE(VuJitState& state, int32_t pass);
void vuJit_IBLTZ(VuJitState& state, int32_t pass);
void vuJit_IBGTZ(VuJitState& state, int32_t pass);
void vuJit_IBLEZ(VuJitState& state, int32_t pass);
void vuJit_IBGEZ(VuJitState& state, int32_t pass);

// The block compiler's two calls per pair.
void dispatchUpper(VuJitState& state, uint32_t word, int32_t pass);
void dispatchLower(VuJitState& state, uint32_t word, int32_t pass);

} // namespace vuJit
