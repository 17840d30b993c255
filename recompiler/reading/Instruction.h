// Decoded R5900 instructions: the opcode list with each opcode's static facts,
// and the record the decoder fills for one instruction word.
#pragma once

#include <cstdint>
#include <string_view>

namespace recomp {

// How an instruction's operands are written (the disassembler's layouts).
enum class OperandFormat : uint8_t {
    None, Word, RdRsRt, RdRtRs, RdRtSa, RtRsSImm, RtRsUImm, RtUImm, Rd, Rs, RsSImm,
    MulRdRsRt, DivRsRt, Mem, MemFt, MemVf, CacheOp, BranchRsRt, BranchRs, BranchCop,
    Jump, JumpRegister, JumpLinkRegister, SyscallCode, BreakCode, TrapRsRt, Cop0Move,
    FpuGpr, FpuControl, FpuFdFsFt, FpuFdFt, FpuFdFs, FpuFsFt,
    RdRs, RdRt, RsRt, Pmfhl, Pmthl,
    VuGprMove, VuControl, VuBc, VuQ, VuThree, VuAccBc, VuAccQ, VuAcc, VuTwo, VuDivide, VuSqrt, VuCall,
};

// The translation file responsible for an instruction.
enum class InstructionClass : uint8_t { Integer, Memory, Control, System, Fpu, Mmi, Vu0, Unknown };

inline constexpr uint32_t kBranch = 1u << 0;         // conditional branch
inline constexpr uint32_t kLikely = 1u << 1;         // delay slot only on the taken path
inline constexpr uint32_t kLink = 1u << 2;           // writes a return address
inline constexpr uint32_t kJump = 1u << 3;           // J, JAL
inline constexpr uint32_t kRegisterJump = 1u << 4;   // JR, JALR
inline constexpr uint32_t kEntersRuntime = 1u << 5;  // may call into the runtime

enum class Opcode : uint16_t {
#define OP(id, mnemonic, format, cls, flags) id,
#include "Opcodes.inc"
#undef OP
    Count
};

inline constexpr size_t kOpcodeCount = size_t(Opcode::Count);

struct OpcodeInfo {
    std::string_view mnemonic;
    OperandFormat format;
    InstructionClass cls;
    uint32_t flags;
};

const OpcodeInfo& opcodeInfo(Opcode op);

struct Instruction {
    uint32_t address = 0;
    uint32_t word = 0;
    Opcode op = Opcode::Invalid;

    uint8_t rs() const { return (word >> 21) & 31; }
    uint8_t rt() const { return (word >> 16) & 31; }
    uint8_t rd() const { return (word >> 11) & 31; }
    uint8_t sa() const { return (word >> 6) & 31; }
    uint8_t fs() const { return rd(); }
    uint8_t ft() const { return rt(); }
    uint8_t fd() const { return sa(); }
    uint16_t uimm() const { return uint16_t(word); }
    int32_t simm() const { return int16_t(word); }
    // VU0 macro fields: the lane mask (x = bit 3 ... w = bit 0 of the field), the
    // broadcast lane, and the scalar lanes of VDIV, VSQRT and VRSQRT.
    uint8_t vuMask() const { return (word >> 21) & 15; }
    uint8_t vuBroadcast() const { return word & 3; }
    uint8_t vuFsLane() const { return (word >> 21) & 3; }
    uint8_t vuFtLane() const { return (word >> 23) & 3; }
    // Branch and jump destinations, absolute.
    uint32_t branchTarget() const { return address + 4 + uint32_t(simm() * 4); }
    uint32_t jumpTarget() const { return ((address + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2); }

    const OpcodeInfo& info() const { return opcodeInfo(op); }
    bool hasDelaySlot() const { return (info().flags & (kBranch | kJump | kRegisterJump)) != 0; }
    bool isNop() const { return word == 0; }
    // The absolute destination of a branch or J/JAL.
    uint32_t staticTarget() const { return (info().flags & kJump) ? jumpTarget() : branchTarget(); }
};

}  // namespace recomp
