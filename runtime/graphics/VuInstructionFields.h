// Instruction fields of the vector units' upper and lower words, and the
// opcodes: the one decoder of the interpreter and the recompiler.
#pragma once

#include <cstdint>

namespace vu_fields {

// Pair bits of the upper word.
inline constexpr uint32_t kIBit = 1u << 31;
// The microprogram ends after one more pair, the delay slot, has run.
inline constexpr uint32_t kEBit = 1u << 30;
inline constexpr uint32_t kMBit = 1u << 29;
inline constexpr uint32_t kDBit = 1u << 28;
inline constexpr uint32_t kTBit = 1u << 27;

// A MOVE with an empty dest mask: opcode 0x40, function 0x3C and bits 10..6 = 0x0C give extended
// code 0x0C * 4 + 0 = 0x30, which is kMove.
inline constexpr uint32_t kLowerNop = 0x8000033C;
// The largest word whose lower opcode is still 0x40: bits 31..25 hold 0x40 and all lower bits are
// set.
inline constexpr uint32_t kLowerHighest = 0x81FFFFFF;

// The write mask: bit 3 is x and bit 0 is w, the order componentBit produces.
inline uint32_t dest(uint32_t w) { return (w >> 21) & 0xF; }
inline uint32_t ft(uint32_t w) { return (w >> 16) & 0x1F; }
inline uint32_t fs(uint32_t w) { return (w >> 11) & 0x1F; }
inline uint32_t fd(uint32_t w) { return (w >> 6) & 0x1F; }
// Integer register numbers take 4 bits of the 5-bit slots that ft, fs and fd use, as there are 16
// integer and 32 float registers.
inline uint32_t it(uint32_t w) { return (w >> 16) & 0xF; }
inline uint32_t is(uint32_t w) { return (w >> 11) & 0xF; }
inline uint32_t id(uint32_t w) { return (w >> 6) & 0xF; }
inline uint32_t bc(uint32_t w) { return w & 3; }
inline uint32_t upperOpcode(uint32_t w) { return w & 0x3F; }
// Joins bits 10..6 with the low two bits into one 7-bit code. It is meaningful only when the low
// six bits are 0x3C..0x3F: bits 10..6 = 0x0D with function 0x3D give 0x0D * 4 + 1 = 0x35, kSqi.
inline uint32_t extendedCode(uint32_t w) { return ((w >> 6) & 0x1F) * 4 + (w & 3); }
inline uint32_t lowerOpcode(uint32_t w) { return (w >> 25) & 0x7F; }
inline uint32_t lowerFunction(uint32_t w) { return w & 0x3F; }
// fsf and ftf lie in the same four bits as dest, so an instruction uses either the mask or the two
// selectors.
inline uint32_t fsf(uint32_t w) { return (w >> 21) & 3; }
inline uint32_t ftf(uint32_t w) { return (w >> 23) & 3; }
// Sign extension by flipping the sign bit and subtracting it: 0x1F gives 0x0F - 0x10 = -1, and
// 0x0F gives 0x1F - 0x10 = 15.
inline int32_t imm5(uint32_t w) { return int32_t(((w >> 6) & 0x1F) ^ 0x10) - 0x10; }
inline int32_t imm11(uint32_t w) { return int32_t((w & 0x7FF) ^ 0x400) - 0x400; }
// The top bit is stored apart, at bit 21, and is moved down to bit 11. The result is unsigned.
inline uint32_t imm12(uint32_t w) { return ((w >> 21) & 1) << 11 | (w & 0x7FF); }
// The upper four bits come from the dest position and the result is unsigned: 0xF there with 0x7FF
// below gives 0x7FFF.
inline uint32_t imm15(uint32_t w) { return ((w >> 21) & 0xF) << 11 | (w & 0x7FF); }
inline uint32_t imm24(uint32_t w) { return w & 0xFFFFFF; }

// The component mask bit of component c (x = 0 .. w = 3).
inline constexpr uint32_t componentBit(uint32_t c) { return 8u >> c; }
// The one component fsf (or ftf) selects, as a dest mask.
inline uint32_t fsfMask(uint32_t w) { return componentBit(fsf(w)); }
inline uint32_t ftfMask(uint32_t w) { return componentBit(ftf(w)); }

// Lower opcodes (bits 31..25).
enum LowerOpcode : uint32_t {
    kLq = 0x00, kSq = 0x01, kIlw = 0x04, kIsw = 0x05, kIaddiu = 0x08, kIsubiu = 0x09,
    kFceq = 0x10, kFcset = 0x11, kFcand = 0x12, kFcor = 0x13, kFseq = 0x14, kFsset = 0x15,
    kFsand = 0x16, kFsor = 0x17, kFmeq = 0x18, kFmand = 0x1A, kFmor = 0x1B, kFcget = 0x1C,
    kB = 0x20, kBal = 0x21, kJr = 0x24, kJalr = 0x25, kIbeq = 0x28, kIbne = 0x29,
    // kLowerGroup is not an instruction itself: lowerFunction, and for 0x3C..0x3F also
    // extendedCode, tell its members apart.
    kIbltz = 0x2C, kIbgtz = 0x2D, kIblez = 0x2E, kIbgez = 0x2F, kLowerGroup = 0x40,
};

// Functions of the 0x40 group.
enum LowerFunction : uint32_t { kIadd = 0x30, kIsub = 0x31, kIaddi = 0x32, kIand = 0x34, kIor = 0x35 };

// Extended lower codes (0x40 group, functions 0x3C..0x3F).
enum LowerExtended : uint32_t {
    kMove = 0x30, kMr32 = 0x31, kLqi = 0x34, kSqi = 0x35, kLqd = 0x36, kSqd = 0x37,
    kDiv = 0x38, kSqrt = 0x39, kRsqrt = 0x3A, kWaitq = 0x3B, kMtir = 0x3C, kMfir = 0x3D,
    kIlwr = 0x3E, kIswr = 0x3F, kRnext = 0x40, kRget = 0x41, kRinit = 0x42, kRxor = 0x43,
    kMfp = 0x64, kXtop = 0x68, kXitop = 0x69, kXgkick = 0x6C,
    kEsadd = 0x70, kErsadd = 0x71, kEleng = 0x72, kErleng = 0x73, kEatanxy = 0x74, kEatanxz = 0x75,
    kEsum = 0x76, kEsqrt = 0x78, kErsqrt = 0x79, kErcpr = 0x7A, kWaitp = 0x7B, kEsin = 0x7C,
    kEatan = 0x7D, kEexp = 0x7E,
};

// Extended upper codes (opcodes 0x3C..0x3F) that are not bc/Q/I groups.
enum UpperExtended : uint32_t {
    // The conversions and the Bc entry are the first codes of groups of four. In kMulaBc the low
    // two bits are the broadcast component, so it covers 0x18..0x1B.
    kItof0 = 0x10, kFtoi0 = 0x14, kMulaBc = 0x18, kMulaq = 0x1C, kAbs = 0x1D, kMulai = 0x1E,
    kClip = 0x1F, kOpmula = 0x2E, kUpperNop = 0x2F, kUpperNop2 = 0x30,
};

}  // namespace vu_fields

namespace vu_fields {

// The arithmetic forms shared by the upper opcodes 0x00..0x2F and the
// extended upper codes 0x00..0x2F (the ACC forms).
enum class UpperOp : uint8_t { Add, Sub, Madd, Msub, Max, Mini, Mul, Opmsub };
enum class UpperOperand : uint8_t { Broadcast, Q, I, Ft };

struct UpperForm {
    UpperOp op;
    UpperOperand operand;
};

// Takes codes 0x00..0x2F only. For the extended set, callers must first sort out the codes that
// mean something else there: 0x1D, for example, gives Max here but is kAbs in UpperExtended, and
// 0x10..0x17 hold the conversions.
inline UpperForm upperForm(uint32_t code)
{
    if (code < 0x1C) {
        static constexpr UpperOp groups[7] = {UpperOp::Add, UpperOp::Sub, UpperOp::Madd, UpperOp::Msub,
                                              UpperOp::Max, UpperOp::Mini, UpperOp::Mul};
        // Each group spans four codes, one per broadcast component: 0x0A >> 2 = 2 is Madd, and its
        // low bits, 2, select z.
        return {groups[code >> 2], UpperOperand::Broadcast};
    }
    switch (code) {
    case 0x1C: return {UpperOp::Mul, UpperOperand::Q};
    case 0x1D: return {UpperOp::Max, UpperOperand::I};
    case 0x1E: return {UpperOp::Mul, UpperOperand::I};
    case 0x1F: return {UpperOp::Mini, UpperOperand::I};
    case 0x20: return {UpperOp::Add, UpperOperand::Q};
    case 0x21: return {UpperOp::Madd, UpperOperand::Q};
    case 0x22: return {UpperOp::Add, UpperOperand::I};
    case 0x23: return {UpperOp::Madd, UpperOperand::I};
    case 0x24: return {UpperOp::Sub, UpperOperand::Q};
    case 0x25: return {UpperOp::Msub, UpperOperand::Q};
    case 0x26: return {UpperOp::Sub, UpperOperand::I};
    case 0x27: return {UpperOp::Msub, UpperOperand::I};
    case 0x28: return {UpperOp::Add, UpperOperand::Ft};
    case 0x29: return {UpperOp::Madd, UpperOperand::Ft};
    case 0x2A: return {UpperOp::Mul, UpperOperand::Ft};
    case 0x2B: return {UpperOp::Max, UpperOperand::Ft};
    case 0x2C: return {UpperOp::Sub, UpperOperand::Ft};
    case 0x2D: return {UpperOp::Msub, UpperOperand::Ft};
    case 0x2E: return {UpperOp::Opmsub, UpperOperand::Ft};
    // Anything above 0x2F would land here too, so the range must be checked before the call.
    default: return {UpperOp::Mini, UpperOperand::Ft};  // 0x2F
    }
}

inline bool readsAcc(UpperOp op) { return op == UpperOp::Madd || op == UpperOp::Msub || op == UpperOp::Opmsub; }
// Max and Mini leave the MAC and status flags as they were.
inline bool setsFlags(UpperOp op) { return op != UpperOp::Max && op != UpperOp::Mini; }

}  // namespace vu_fields

namespace vu_fields {

// Cycles until a division or EFU result lands.
inline constexpr uint8_t kDivLatency = 7;
inline constexpr uint8_t kSqrtLatency = 7;
inline constexpr uint8_t kRsqrtLatency = 13;

// Expects an extended lower code. Codes that start no EFU operation, such as kWaitp, give 0.
inline uint8_t efuLatency(uint32_t code)
{
    switch (code) {
    case kEsadd: return 11;
    case kErsadd:
    case kEleng:
    case kErsqrt: return 18;
    case kErleng: return 24;
    case kEatanxy:
    case kEatanxz:
    case kEatan: return 54;
    case kEsum:
    case kEsqrt:
    case kErcpr: return 12;
    case kEsin: return 29;
    case kEexp: return 44;
    default: return 0;
    }
}

}  // namespace vu_fields
