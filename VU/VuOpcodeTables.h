// The five micro-mode tables that lead an instruction word to its handler,
// the sub-table dispatchers and the handler of unassigned encodings.
#pragma once

#include "emitter/x86Operands.h"
#include "graphics/VuInstructionFields.h"

#include <array>
#include <cstdint>

namespace vuJit {

// Decodes VU micro-mode instructions by table: an entry point takes the instruction word, and an
// indexed function pointer leads either to an instruction's handler or to a sub-table dispatcher
// that indexes once more. Handlers and dispatchers share one signature, so both can fill a slot
// and a caller need not tell them apart. That signature carries no word, so everything behind the
// first lookup works from what the shared state holds. The same route serves analysis, emission
// and flag look-ahead, with the pass number handed along.
struct VuJitState;

// Pass 0 analysis, 1 emission, 3 flag look-ahead; the word is `code`.
using MicroOpHandler = void (*)(VuJitState& state, int32_t pass);

// The pass values are not contiguous, so they cannot serve as a loop range or an array index; 2
// has no name here.
inline constexpr int32_t kPassAnalyse = 0;
inline constexpr int32_t kPassEmit = 1;
inline constexpr int32_t kPassFlagLookAhead = 3;

// The lower NOP (MOVE with an empty mask): unassigned yet never reported.
inline constexpr uint32_t kLowerNopWord = vu_fields::kLowerNop;

// Sixty-four entries match the low six bits of an upper word. The upper NOP 0x000002FF has 0x3F
// there, one of the four values 0x3C to 0x3F that the instruction set reserves for the extended
// groups.
extern const std::array<MicroOpHandler, 64> upperTable;
// The first index is the group, from the low two bits, and the second is bits 6 to 10. For
// 0x000002FF that gives group 3, slot 0x0B.
extern const std::array<std::array<MicroOpHandler, 32>, 4> upperExtTables;
// Indexed by the top seven bits of a lower word. A MOVE such as 0x8000033C shifted right by 25
// gives 0x40, the encoding shared by the whole lower group, so its low bits must be decoded next.
extern const std::array<MicroOpHandler, 128> lowerTable;
// Second step for that group, by the low six bits: 0x8000033C gives 0x3C, which again stands for
// an extended group rather than an instruction.
extern const std::array<MicroOpHandler, 64> lowerGroupTable;
// Third and last step, laid out like the upper sub-tables: 0x8000033C selects group 0, slot 0x0C.
extern const std::array<std::array<MicroOpHandler, 32>, 4> lowerGroupExtTables;

// Each row is a fixed eight-byte array, so a name has room for seven characters and its
// terminator.
extern const char branchNames[16][8];

// Having the handler signature, it can fill unassigned slots, which spares a lookup any null test.
void unknownOpcode(VuJitState& state, int32_t pass);
// The four dispatchers differ in the sub-table they stand for; the group number is in the
// function, so only the slot remains to be decoded.
void upperExt0(VuJitState& state, int32_t pass);
void upperExt1(VuJitState& state, int32_t pass);
void upperExt2(VuJitState& state, int32_t pass);
void upperExt3(VuJitState& state, int32_t pass);
// Leads from the seven-bit table into the six-bit one, a level the upper side does not have.
void lowerGroup(VuJitState& state, int32_t pass);
void lowerGroupExt0(VuJitState& state, int32_t pass);
void lowerGroupExt1(VuJitState& state, int32_t pass);
void lowerGroupExt2(VuJitState& state, int32_t pass);
void lowerGroupExt3(VuJitState& state, int32_t pass);

// Upper sub-table 3 slot 0x0B: nothing in any pass.
void vuJit_NOP(VuJitState& state, int32_t pass);

// The upper FMAC family.
void vuJit_ADDbc(VuJitState& state, int32_t pass);
void vuJit_SUBbc(VuJitState& state, int32_t pass);
void vuJit_MADDbc(VuJitState& state, int32_t pass);
// The w field has its own handler here, apart from the other broadcast forms; a change to the
// shared one may be needed in both.
void vuJit_MADDw(VuJitState& state, int32_t pass);
void vuJit_MSUBbc(VuJitState& state, int32_t pass);
// Maximum and minimum leave the MAC and status flags alone in the VU instruction set, unlike the
// additions and multiplications around them.
void vuJit_MAXbc(VuJitState& state, int32_t pass);
void vuJit_MINIbc(VuJitState& state, int32_t pass);
void vuJit_MULbc(VuJitState& state, int32_t pass);
// The q forms read the Q register, whose current and pending values share XMM15 with P;
// state.qInstance tells which Q lane is current.
void vuJit_MULq(VuJitState& state, int32_t pass);
void vuJit_MAXi(VuJitState& state, int32_t pass);
void vuJit_MULi(VuJitState& state, int32_t pass);
void vuJit_MINIi(VuJitState& state, int32_t pass);
void vuJit_ADDq(VuJitState& state, int32_t pass);
void vuJit_MADDq(VuJitState& state, int32_t pass);
void vuJit_ADDi(VuJitState& state, int32_t pass);
void vuJit_MADDi(VuJitState& state, int32_t pass);
void vuJit_SUBq(VuJitState& state, int32_t pass);
void vuJit_MSUBq(VuJitState& state, int32_t pass);
void vuJit_SUBi(VuJitState& state, int32_t pass);
void vuJit_MSUBi(VuJitState& state, int32_t pass);
void vuJit_ADD(VuJitState& state, int32_t pass);
// The multiply-add forms also read the accumulator, so they depend on the last instruction that
// wrote it, not just on their two operands.
void vuJit_MADD(VuJitState& state, int32_t pass);
void vuJit_MUL(VuJitState& state, int32_t pass);
void vuJit_MAX(VuJitState& state, int32_t pass);
void vuJit_SUB(VuJitState& state, int32_t pass);
void vuJit_MSUB(VuJitState& state, int32_t pass);
void vuJit_MINI(VuJitState& state, int32_t pass);
void vuJit_ADDAbc(VuJitState& state, int32_t pass);
// The A forms write the accumulator instead of a VF register.
void vuJit_SUBAbc(VuJitState& state, int32_t pass);
void vuJit_MADDAbc(VuJitState& state, int32_t pass);
void vuJit_MSUBAbc(VuJitState& state, int32_t pass);
void vuJit_MULAbc(VuJitState& state, int32_t pass);
void vuJit_MULAw(VuJitState& state, int32_t pass);
void vuJit_MULAq(VuJitState& state, int32_t pass);
void vuJit_MULAi(VuJitState& state, int32_t pass);
void vuJit_ADDAq(VuJitState& state, int32_t pass);
void vuJit_MADDAq(VuJitState& state, int32_t pass);
void vuJit_ADDAi(VuJitState& state, int32_t pass);
void vuJit_MADDAi(VuJitState& state, int32_t pass);
void vuJit_SUBAq(VuJitState& state, int32_t pass);
void vuJit_MSUBAq(VuJitState& state, int32_t pass);
void vuJit_SUBAi(VuJitState& state, int32_t pass);
void vuJit_MSUBAi(VuJitState& state, int32_t pass);
void vuJit_ADDA(VuJitState& state, int32_t pass);
void vuJit_MADDA(VuJitState& state, int32_t pass);
void vuJit_MULA(VuJitState& state, int32_t pass);
void vuJit_SUBA(VuJitState& state, int32_t pass);
void vuJit_MSUBA(VuJitState& state, int32_t pass);
// Conversions, ABS, CLIP and the outer product.
void vuJit_ITOF0(VuJitState& state, int32_t pass);
// The number is the count of fraction bits: ITOF4 turns the integer 24 into 1.5, and FTOI4 turns
// 1.5 back into 24.
void vuJit_ITOF4(VuJitState& state, int32_t pass);
void vuJit_ITOF12(VuJitState& state, int32_t pass);
void vuJit_ITOF15(VuJitState& state, int32_t pass);
void vuJit_FTOI0(VuJitState& state, int32_t pass);
void vuJit_FTOI4(VuJitState& state, int32_t pass);
void vuJit_FTOI12(VuJitState& state, int32_t pass);
void vuJit_FTOI15(VuJitState& state, int32_t pass);
void vuJit_ABS(VuJitState& state, int32_t pass);
void vuJit_CLIP(VuJitState& state, int32_t pass);
void vuJit_OPMULA(VuJitState& state, int32_t pass);
// Completes the outer product that OPMULA starts in the accumulator, so the accumulator must
// survive between the two.
void vuJit_OPMSUB(VuJitState& state, int32_t pass);
// Integer, load and store.
void vuJit_IADD(VuJitState& state, int32_t pass);
void vuJit_ISUB(VuJitState& state, int32_t pass);
void vuJit_IAND(VuJitState& state, int32_t pass);
void vuJit_IOR(VuJitState& state, int32_t pass);
void vuJit_IADDI(VuJitState& state, int32_t pass);
void vuJit_IADDIU(VuJitState& state, int32_t pass);
void vuJit_ISUBIU(VuJitState& state, int32_t pass);
void vuJit_ILW(VuJitState& state, int32_t pass);
void vuJit_ILWR(VuJitState& state, int32_t pass);
void vuJit_ISW(VuJitState& state, int32_t pass);
void vuJit_ISWR(VuJitState& state, int32_t pass);
void vuJit_LQ(VuJitState& state, int32_t pass);
void vuJit_LQI(VuJitState& state, int32_t pass);
// Decrements the address register before the access, whereas LQI increments it afterwards.
void vuJit_LQD(VuJitState& state, int32_t pass);
void vuJit_SQ(VuJitState& state, int32_t pass);
void vuJit_SQI(VuJitState& state, int32_t pass);
void vuJit_SQD(VuJitState& state, int32_t pass);
// The FDIV unit.
void vuJit_DIV(VuJitState& state, int32_t pass);
// Division-unit status bits reach the status flag separately from the FMAC results: a program end
// merges state.fdivStatus into the chosen instance when a division is still due.
void vuJit_SQRT(VuJitState& state, int32_t pass);
void vuJit_RSQRT(VuJitState& state, int32_t pass);
void vuJit_WAITQ(VuJitState& state, int32_t pass);
// Moves and the random-number register.
void vuJit_MOVE(VuJitState& state, int32_t pass);
void vuJit_MR32(VuJitState& state, int32_t pass);
void vuJit_MFIR(VuJitState& state, int32_t pass);
void vuJit_MTIR(VuJitState& state, int32_t pass);
void vuJit_RINIT(VuJitState& state, int32_t pass);
void vuJit_RGET(VuJitState& state, int32_t pass);
void vuJit_RNEXT(VuJitState& state, int32_t pass);
void vuJit_RXOR(VuJitState& state, int32_t pass);
// Flag instructions.
void vuJit_FSAND(VuJitState& state, int32_t pass);
// Status flags live in host registers in an internal layout, and program ends convert them with
// emitStatusToVu before storing them.
void vuJit_FSOR(VuJitState& state, int32_t pass);
void vuJit_FSEQ(VuJitState& state, int32_t pass);
void vuJit_FSSET(VuJitState& state, int32_t pass);
void vuJit_FMAND(VuJitState& state, int32_t pass);
void vuJit_FMOR(VuJitState& state, int32_t pass);
void vuJit_FMEQ(VuJitState& state, int32_t pass);
void vuJit_FCAND(VuJitState& state, int32_t pass);
void vuJit_FCOR(VuJitState& state, int32_t pass);
void vuJit_FCEQ(VuJitState& state, int32_t pass);
void vuJit_FCGET(VuJitState& state, int32_t pass);
void vuJit_FCSET(VuJitState& state, int32_t pass);
// EFU, P, XTOP/XITOP and XGKICK.
void vuJit_ESADD(VuJitState& state, int32_t pass);
void vuJit_ERSADD(VuJitState& state, int32_t pass);
void vuJit_ELENG(VuJitState& state, int32_t pass);
void vuJit_ERLENG(VuJitState& state, int32_t pass);
void vuJit_EATANxy(VuJitState& state, int32_t pass);
void vuJit_EATANxz(VuJitState& state, int32_t pass);
void vuJit_ESUM(VuJitState& state, int32_t pass);
void vuJit_ESQRT(VuJitState& state, int32_t pass);
void vuJit_ERSQRT(VuJitState& state, int32_t pass);
void vuJit_ERCPR(VuJitState& state, int32_t pass);
void vuJit_ESIN(VuJitState& state, int32_t pass);
void vuJit_EATAN(VuJitState& state, int32_t pass);
void vuJit_EEXP(VuJitState& state, int32_t pass);
void vuJit_MFP(VuJitState& state, int32_t pass);
void vuJit_WAITP(VuJitState& state, int32_t pass);
void vuJit_XTOP(VuJitState& state, int32_t pass);
void vuJit_XITOP(VuJitState& state, int32_t pass);
// The transfer can fall due after this instruction; emitDueKick then takes its address from
// state.xgkickViBackup, not from the live VI register.
void vuJit_XGKICK(VuJitState& state, int32_t pass);
// The FMAC family's second operand (Ft, a broadcast field, I or Q); ftTemp is
// a register the flag update may clobber, or empty.
void setupFtOperand(VuJitState& state, x86Emitter::xRegister& ft, x86Emitter::xRegister& ftTemp, int form, int clampSet);

// Branches and jumps.
void vuJit_B(VuJitState& state, int32_t pass);
void vuJit_BAL(VuJitState& state, int32_t pass);
void vuJit_JR(VuJitState& state, int32_t pass);
void vuJit_JALR(VuJitState& state, int32_t pass);
void vuJit_IBEQ(VuJitState& state, int32_t pass);
// A conditional branch right behind an integer write can need the register's old value, which is
// why program ends carry viBackupReg into the continue state.
void vuJit_IBNE(VuJitState& state, int32_t pass);
void vuJit_IBLTZ(VuJitState& state, int32_t pass);
void vuJit_IBGTZ(VuJitState& state, int32_t pass);
void vuJit_IBLEZ(VuJitState& state, int32_t pass);
void vuJit_IBGEZ(VuJitState& state, int32_t pass);

// The block compiler's two calls per pair.
void dispatchUpper(VuJitState& state, uint32_t word, int32_t pass);
// Takes the word as an argument although the handlers do not, so the state's `code` must hold it
// before a table entry runs.
void dispatchLower(VuJitState& state, uint32_t word, int32_t pass);

} // namespace vuJit
