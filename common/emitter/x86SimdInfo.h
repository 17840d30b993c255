// The 32-bit descriptions of the emitter's SSE/AVX instruction forms and the
// records built from them (operations, shifts, comparisons, moves).
#pragma once

#include <cstdint>

namespace x86Emitter {

// bits 0-7 opcode; 8-9 prefix / VEX.pp; 10-14 map / VEX.mmmmm; 15-16 the
// type of the SSE automatic move; 17-19 ModRM digit; 20 commutative; 21 single
// source; 22 W from the reg-field operand; 23 W from the rm operand; 24 VEX.W.
using SimdOpInfo = uint32_t;

namespace simd {
inline constexpr uint32_t kNp = 0 << 8, k66 = 1 << 8, kF3 = 2 << 8, kF2 = 3 << 8;
inline constexpr uint32_t k0F = 1 << 10, k0F38 = 2 << 10, k0F3A = 3 << 10;
inline constexpr uint32_t kFloat = 0 << 15, kInt = 1 << 15, kDouble = 2 << 15;
inline constexpr uint32_t kC = 1 << 20;  // commutative
inline constexpr uint32_t k1 = 1 << 21;  // single source
inline constexpr uint32_t kWReg = 1 << 22, kWRm = 1 << 23, kWVex = 1 << 24;
constexpr uint32_t Digit(uint32_t digit) { return digit << 17; }

constexpr uint8_t Opcode(SimdOpInfo info) { return static_cast<uint8_t>(info); }
constexpr uint32_t Prefix(SimdOpInfo info) { return info >> 8 & 3; }
constexpr uint32_t Map(SimdOpInfo info) { return info >> 10 & 31; }
constexpr uint32_t MoveType(SimdOpInfo info) { return info >> 15 & 3; }
constexpr uint32_t DigitOf(SimdOpInfo info) { return info >> 17 & 7; }
constexpr bool IsCommutative(SimdOpInfo info) { return (info & kC) != 0; }
constexpr bool IsSingleSource(SimdOpInfo info) { return (info & k1) != 0; }
} // namespace simd

constexpr SimdOpInfo xSimdOp(uint32_t prefixAndMap, uint8_t opcode, uint32_t flags = 0)
{
    return prefixAndMap | opcode | flags;
}

// An operation with a register-count and an immediate-count form.
struct xSimdShift {
    SimdOpInfo byRegister;
    SimdOpInfo byImmediate;
};
// Packed and scalar forms of one operation (0 where a form does not exist).
struct xSimdFamily {
    SimdOpInfo ps = 0, pd = 0, ss = 0, sd = 0;
};
// CMPPS/CMPSS predicates.
enum xComparePredicate : uint8_t {
    xCmpEQ = 0, xCmpLT = 1, xCmpLE = 2, xCmpUNORD = 3, xCmpNEQ = 4, xCmpNLT = 5, xCmpNLE = 6, xCmpORD = 7,
};
struct xSimdCompare {
    SimdOpInfo info;
    xComparePredicate predicate;
};
// Loads and stores of a whole register.
struct xSimdMove {
    SimdOpInfo alignedLoad, alignedStore, unalignedLoad, unalignedStore;
};

using namespace simd;

// Integer logic
inline constexpr SimdOpInfo xPAND = xSimdOp(k66 | k0F, 0xDB, kC | kInt);
inline constexpr SimdOpInfo xPANDN = xSimdOp(k66 | k0F, 0xDF, kInt);
inline constexpr SimdOpInfo xPOR = xSimdOp(k66 | k0F, 0xEB, kC | kInt);
inline constexpr SimdOpInfo xPXOR = xSimdOp(k66 | k0F, 0xEF, kC | kInt);
inline constexpr SimdOpInfo xPTEST = xSimdOp(k66 | k0F38, 0x17, k1);

// Shifts
constexpr xSimdShift xSimdShiftOp(uint8_t byRegister, uint8_t byImmediate, uint32_t digit)
{
    return {xSimdOp(k66 | k0F, byRegister, kInt), xSimdOp(k66 | k0F, byImmediate, kInt | Digit(digit))};
}
inline constexpr xSimdShift xPSRAW = xSimdShiftOp(0xE1, 0x71, 4);
inline constexpr xSimdShift xPSRAD = xSimdShiftOp(0xE2, 0x72, 4);
inline constexpr xSimdShift xPSRLW = xSimdShiftOp(0xD1, 0x71, 2);
inline constexpr xSimdShift xPSRLD = xSimdShiftOp(0xD2, 0x72, 2);
inline constexpr xSimdShift xPSRLQ = xSimdShiftOp(0xD3, 0x73, 2);
inline constexpr xSimdShift xPSLLW = xSimdShiftOp(0xF1, 0x71, 6);
inline constexpr xSimdShift xPSLLD = xSimdShiftOp(0xF2, 0x72, 6);
inline constexpr xSimdShift xPSLLQ = xSimdShiftOp(0xF3, 0x73, 6);

// Integer add/sub
inline constexpr SimdOpInfo xPADDB = xSimdOp(k66 | k0F, 0xFC, kC | kInt);
inline constexpr SimdOpInfo xPADDW = xSimdOp(k66 | k0F, 0xFD, kC | kInt);
inline constexpr SimdOpInfo xPADDD = xSimdOp(k66 | k0F, 0xFE, kC | kInt);
inline constexpr SimdOpInfo xPADDQ = xSimdOp(k66 | k0F, 0xD4, kC | kInt);
inline constexpr SimdOpInfo xPADDSB = xSimdOp(k66 | k0F, 0xEC, kC | kInt);
inline constexpr SimdOpInfo xPADDSW = xSimdOp(k66 | k0F, 0xED, kC | kInt);
inline constexpr SimdOpInfo xPADDUSB = xSimdOp(k66 | k0F, 0xDC, kC | kInt);
inline constexpr SimdOpInfo xPADDUSW = xSimdOp(k66 | k0F, 0xDD, kC | kInt);
inline constexpr SimdOpInfo xPSUBB = xSimdOp(k66 | k0F, 0xF8, kInt);
inline constexpr SimdOpInfo xPSUBW = xSimdOp(k66 | k0F, 0xF9, kInt);
inline constexpr SimdOpInfo xPSUBD = xSimdOp(k66 | k0F, 0xFA, kInt);
inline constexpr SimdOpInfo xPSUBQ = xSimdOp(k66 | k0F, 0xFB, kInt);
inline constexpr SimdOpInfo xPSUBSB = xSimdOp(k66 | k0F, 0xE8, kInt);
inline constexpr SimdOpInfo xPSUBSW = xSimdOp(k66 | k0F, 0xE9, kInt);
inline constexpr SimdOpInfo xPSUBUSB = xSimdOp(k66 | k0F, 0xD8, kInt);
inline constexpr SimdOpInfo xPSUBUSW = xSimdOp(k66 | k0F, 0xD9, kInt);

// Integer multiply. PMADDUBSW multiplies unsigned bytes of the first source
// by signed bytes of the second, so its sources may not be exchanged.
inline constexpr SimdOpInfo xPMULLW = xSimdOp(k66 | k0F, 0xD5, kC | kInt);
inline constexpr SimdOpInfo xPMULHW = xSimdOp(k66 | k0F, 0xE5, kC | kInt);
inline constexpr SimdOpInfo xPMULHUW = xSimdOp(k66 | k0F, 0xE4, kC | kInt);
inline constexpr SimdOpInfo xPMULUDQ = xSimdOp(k66 | k0F, 0xF4, kC | kInt);
inline constexpr SimdOpInfo xPMADDWD = xSimdOp(k66 | k0F, 0xF5, kC | kInt);
inline constexpr SimdOpInfo xPMULHRSW = xSimdOp(k66 | k0F38, 0x0B, kC | kInt);
inline constexpr SimdOpInfo xPMULLD = xSimdOp(k66 | k0F38, 0x40, kC | kInt);
inline constexpr SimdOpInfo xPMULDQ = xSimdOp(k66 | k0F38, 0x28, kC | kInt);
inline constexpr SimdOpInfo xPMADDUBSW = xSimdOp(k66 | k0F38, 0x04, kInt);

// Integer sign/abs
inline constexpr SimdOpInfo xPABSB = xSimdOp(k66 | k0F38, 0x1C, k1);
inline constexpr SimdOpInfo xPABSW = xSimdOp(k66 | k0F38, 0x1D, k1);
inline constexpr SimdOpInfo xPABSD = xSimdOp(k66 | k0F38, 0x1E, k1);
inline constexpr SimdOpInfo xPSIGNB = xSimdOp(k66 | k0F38, 0x08, kInt);
inline constexpr SimdOpInfo xPSIGNW = xSimdOp(k66 | k0F38, 0x09, kInt);
inline constexpr SimdOpInfo xPSIGND = xSimdOp(k66 | k0F38, 0x0A, kInt);

// Integer compare
inline constexpr SimdOpInfo xPCMPEQB = xSimdOp(k66 | k0F, 0x74, kC | kInt);
inline constexpr SimdOpInfo xPCMPEQW = xSimdOp(k66 | k0F, 0x75, kC | kInt);
inline constexpr SimdOpInfo xPCMPEQD = xSimdOp(k66 | k0F, 0x76, kC | kInt);
inline constexpr SimdOpInfo xPCMPGTB = xSimdOp(k66 | k0F, 0x64, kInt);
inline constexpr SimdOpInfo xPCMPGTW = xSimdOp(k66 | k0F, 0x65, kInt);
inline constexpr SimdOpInfo xPCMPGTD = xSimdOp(k66 | k0F, 0x66, kInt);

// Integer min/max
inline constexpr SimdOpInfo xPMINUB = xSimdOp(k66 | k0F, 0xDA, kC | kInt);
inline constexpr SimdOpInfo xPMINSW = xSimdOp(k66 | k0F, 0xEA, kC | kInt);
inline constexpr SimdOpInfo xPMINSB = xSimdOp(k66 | k0F38, 0x38, kC | kInt);
inline constexpr SimdOpInfo xPMINSD = xSimdOp(k66 | k0F38, 0x39, kC | kInt);
inline constexpr SimdOpInfo xPMINUW = xSimdOp(k66 | k0F38, 0x3A, kC | kInt);
inline constexpr SimdOpInfo xPMINUD = xSimdOp(k66 | k0F38, 0x3B, kC | kInt);
inline constexpr SimdOpInfo xPMAXUB = xSimdOp(k66 | k0F, 0xDE, kC | kInt);
inline constexpr SimdOpInfo xPMAXSW = xSimdOp(k66 | k0F, 0xEE, kC | kInt);
inline constexpr SimdOpInfo xPMAXSB = xSimdOp(k66 | k0F38, 0x3C, kC | kInt);
inline constexpr SimdOpInfo xPMAXSD = xSimdOp(k66 | k0F38, 0x3D, kC | kInt);
inline constexpr SimdOpInfo xPMAXUW = xSimdOp(k66 | k0F38, 0x3E, kC | kInt);
inline constexpr SimdOpInfo xPMAXUD = xSimdOp(k66 | k0F38, 0x3F, kC | kInt);

// Shuffles (PSHUF* and SHUFPS take an immediate)
inline constexpr SimdOpInfo xPSHUFD = xSimdOp(k66 | k0F, 0x70, k1 | kInt);
inline constexpr SimdOpInfo xPSHUFLW = xSimdOp(kF2 | k0F, 0x70, k1 | kInt);
inline constexpr SimdOpInfo xPSHUFHW = xSimdOp(kF3 | k0F, 0x70, k1 | kInt);
inline constexpr SimdOpInfo xPSHUFB = xSimdOp(k66 | k0F38, 0x00, kInt);
inline constexpr SimdOpInfo xSHUFPS = xSimdOp(k0F, 0xC6);

// Unpack/pack
inline constexpr SimdOpInfo xPUNPCKLBW = xSimdOp(k66 | k0F, 0x60, kInt);
inline constexpr SimdOpInfo xPUNPCKLWD = xSimdOp(k66 | k0F, 0x61, kInt);
inline constexpr SimdOpInfo xPUNPCKLDQ = xSimdOp(k66 | k0F, 0x62, kInt);
inline constexpr SimdOpInfo xPUNPCKLQDQ = xSimdOp(k66 | k0F, 0x6C, kInt);
inline constexpr SimdOpInfo xPUNPCKHBW = xSimdOp(k66 | k0F, 0x68, kInt);
inline constexpr SimdOpInfo xPUNPCKHWD = xSimdOp(k66 | k0F, 0x69, kInt);
inline constexpr SimdOpInfo xPUNPCKHDQ = xSimdOp(k66 | k0F, 0x6A, kInt);
inline constexpr SimdOpInfo xPUNPCKHQDQ = xSimdOp(k66 | k0F, 0x6D, kInt);
inline constexpr SimdOpInfo xPACKSSWB = xSimdOp(k66 | k0F, 0x63, kInt);
inline constexpr SimdOpInfo xPACKSSDW = xSimdOp(k66 | k0F, 0x6B, kInt);
inline constexpr SimdOpInfo xPACKUSWB = xSimdOp(k66 | k0F, 0x67, kInt);
inline constexpr SimdOpInfo xPACKUSDW = xSimdOp(k66 | k0F38, 0x2B, kInt);
inline constexpr SimdOpInfo xUNPCKHPS = xSimdOp(k0F, 0x15);
inline constexpr SimdOpInfo xUNPCKLPS = xSimdOp(k0F, 0x14);
inline constexpr SimdOpInfo xUNPCKHPD = xSimdOp(k66 | k0F, 0x15, kDouble);
inline constexpr SimdOpInfo xUNPCKLPD = xSimdOp(k66 | k0F, 0x14, kDouble);

// Float logic
inline constexpr SimdOpInfo xANDPS = xSimdOp(k0F, 0x54, kC);
inline constexpr SimdOpInfo xANDPD = xSimdOp(k66 | k0F, 0x54, kC);
inline constexpr SimdOpInfo xORPS = xSimdOp(k0F, 0x56, kC);
inline constexpr SimdOpInfo xORPD = xSimdOp(k66 | k0F, 0x56, kC);
inline constexpr SimdOpInfo xXORPS = xSimdOp(k0F, 0x57, kC);
inline constexpr SimdOpInfo xXORPD = xSimdOp(k66 | k0F, 0x57, kC);
inline constexpr SimdOpInfo xANDNPS = xSimdOp(k0F, 0x55);
inline constexpr SimdOpInfo xANDNPD = xSimdOp(k66 | k0F, 0x55);

// Float arithmetic
inline constexpr SimdOpInfo xADDPS = xSimdOp(k0F, 0x58, kC);
inline constexpr SimdOpInfo xADDPD = xSimdOp(k66 | k0F, 0x58, kC);
inline constexpr SimdOpInfo xADDSS = xSimdOp(kF3 | k0F, 0x58);
inline constexpr SimdOpInfo xADDSD = xSimdOp(kF2 | k0F, 0x58);
inline constexpr SimdOpInfo xSUBPS = xSimdOp(k0F, 0x5C);
inline constexpr SimdOpInfo xSUBPD = xSimdOp(k66 | k0F, 0x5C);
inline constexpr SimdOpInfo xSUBSS = xSimdOp(kF3 | k0F, 0x5C);
inline constexpr SimdOpInfo xSUBSD = xSimdOp(kF2 | k0F, 0x5C);
inline constexpr SimdOpInfo xMULPS = xSimdOp(k0F, 0x59, kC);
inline constexpr SimdOpInfo xMULPD = xSimdOp(k66 | k0F, 0x59, kC);
inline constexpr SimdOpInfo xMULSS = xSimdOp(kF3 | k0F, 0x59);
inline constexpr SimdOpInfo xMULSD = xSimdOp(kF2 | k0F, 0x59);
inline constexpr SimdOpInfo xDIVPS = xSimdOp(k0F, 0x5E);
inline constexpr SimdOpInfo xDIVPD = xSimdOp(k66 | k0F, 0x5E);
inline constexpr SimdOpInfo xDIVSS = xSimdOp(kF3 | k0F, 0x5E);
inline constexpr SimdOpInfo xDIVSD = xSimdOp(kF2 | k0F, 0x5E);
inline constexpr SimdOpInfo xHADDPS = xSimdOp(kF2 | k0F, 0x7C);
inline constexpr SimdOpInfo xHADDPD = xSimdOp(k66 | k0F, 0x7C);
inline constexpr SimdOpInfo xDPPS = xSimdOp(k66 | k0F3A, 0x40, kC);
inline constexpr SimdOpInfo xDPPD = xSimdOp(k66 | k0F3A, 0x41, kC);
inline constexpr xSimdFamily xMULF{xMULPS, xMULPD, xMULSS, xMULSD};
inline constexpr xSimdFamily xDIVF{xDIVPS, xDIVPD, xDIVSS, xDIVSD};

// Float min/max
inline constexpr SimdOpInfo xMINPS = xSimdOp(k0F, 0x5D);
inline constexpr SimdOpInfo xMINPD = xSimdOp(k66 | k0F, 0x5D, kDouble);
inline constexpr SimdOpInfo xMINSS = xSimdOp(kF3 | k0F, 0x5D);
inline constexpr SimdOpInfo xMINSD = xSimdOp(kF2 | k0F, 0x5D, kDouble);
inline constexpr SimdOpInfo xMAXPS = xSimdOp(k0F, 0x5F);
inline constexpr SimdOpInfo xMAXPD = xSimdOp(k66 | k0F, 0x5F, kDouble);
inline constexpr SimdOpInfo xMAXSS = xSimdOp(kF3 | k0F, 0x5F);
inline constexpr SimdOpInfo xMAXSD = xSimdOp(kF2 | k0F, 0x5F, kDouble);
inline constexpr xSimdFamily xMINF{xMINPS, xMINPD, xMINSS, xMINSD};
inline constexpr xSimdFamily xMAXF{xMAXPS, xMAXPD, xMAXSS, xMAXSD};

// Roots, reciprocals, rounding (ROUND* take an immediate)
inline constexpr SimdOpInfo xSQRTPS = xSimdOp(k0F, 0x51, k1);
inline constexpr SimdOpInfo xSQRTSS = xSimdOp(kF3 | k0F, 0x51);
inline constexpr SimdOpInfo xSQRTPD = xSimdOp(k66 | k0F, 0x51, k1);
inline constexpr SimdOpInfo xSQRTSD = xSimdOp(kF2 | k0F, 0x51);
inline constexpr SimdOpInfo xRSQRTPS = xSimdOp(k0F, 0x52, k1);
inline constexpr SimdOpInfo xRSQRTSS = xSimdOp(kF3 | k0F, 0x52);
inline constexpr SimdOpInfo xRCPPS = xSimdOp(k0F, 0x53, k1);
inline constexpr SimdOpInfo xRCPSS = xSimdOp(kF3 | k0F, 0x53);
inline constexpr SimdOpInfo xROUNDPS = xSimdOp(k66 | k0F3A, 0x08, k1);
inline constexpr SimdOpInfo xROUNDPD = xSimdOp(k66 | k0F3A, 0x09, k1);
inline constexpr SimdOpInfo xROUNDSS = xSimdOp(k66 | k0F3A, 0x0A);
inline constexpr SimdOpInfo xROUNDSD = xSimdOp(k66 | k0F3A, 0x0B);

// Compare (CMPPS/CMPSS take the predicate as their immediate)
inline constexpr SimdOpInfo xCMPPS = xSimdOp(k0F, 0xC2);
inline constexpr SimdOpInfo xCMPSS = xSimdOp(kF3 | k0F, 0xC2);
inline constexpr SimdOpInfo xCOMISS = xSimdOp(k0F, 0x2F, k1);
inline constexpr SimdOpInfo xCOMISD = xSimdOp(k66 | k0F, 0x2F, k1);
inline constexpr SimdOpInfo xUCOMISS = xSimdOp(k0F, 0x2E, k1);
inline constexpr SimdOpInfo xUCOMISD = xSimdOp(k66 | k0F, 0x2E, k1);

// Blends (immediate)
inline constexpr SimdOpInfo xBLENDPS = xSimdOp(k66 | k0F3A, 0x0C);
inline constexpr SimdOpInfo xBLENDPD = xSimdOp(k66 | k0F3A, 0x0D, kDouble);
inline constexpr SimdOpInfo xPBLENDW = xSimdOp(k66 | k0F3A, 0x0E, kInt);

// Moves: the load forms; a store form is the opcode + 1.
inline constexpr SimdOpInfo xMOVAPS_LOAD = xSimdOp(k0F, 0x28, k1);
inline constexpr SimdOpInfo xMOVUPS_LOAD = xSimdOp(k0F, 0x10, k1);
inline constexpr SimdOpInfo xMOVDQA_LOAD = xSimdOp(k66 | k0F, 0x6F, k1);
inline constexpr SimdOpInfo xMOVDQU_LOAD = xSimdOp(kF3 | k0F, 0x6F, k1);
inline constexpr SimdOpInfo xMOVAPD_LOAD = xSimdOp(k66 | k0F, 0x28, k1);
inline constexpr SimdOpInfo xMOVUPD_LOAD = xSimdOp(k66 | k0F, 0x10, k1);
// MOVDQA/MOVDQU stores are 7F, not opcode + 1.
constexpr SimdOpInfo xSimdStoreForm(SimdOpInfo load)
{
    return Opcode(load) == 0x6F ? (load & ~0xFFu) | 0x7F : load + 1;
}
constexpr xSimdMove xSimdMoveRecord(SimdOpInfo aligned, SimdOpInfo unaligned)
{
    return {aligned, xSimdStoreForm(aligned), unaligned, xSimdStoreForm(unaligned)};
}
inline constexpr xSimdMove xMOVAPS = xSimdMoveRecord(xMOVAPS_LOAD, xMOVAPS_LOAD);
inline constexpr xSimdMove xMOVUPS = xSimdMoveRecord(xMOVUPS_LOAD, xMOVUPS_LOAD);
inline constexpr xSimdMove xMOVDQA = xSimdMoveRecord(xMOVDQA_LOAD, xMOVDQA_LOAD);
inline constexpr xSimdMove xMOVDQU = xSimdMoveRecord(xMOVDQU_LOAD, xMOVDQU_LOAD);
inline constexpr xSimdMove xMOVAPD = xSimdMoveRecord(xMOVAPD_LOAD, xMOVAPD_LOAD);
inline constexpr xSimdMove xMOVUPD = xSimdMoveRecord(xMOVUPD_LOAD, xMOVUPD_LOAD);
inline constexpr xSimdMove xMOVAPS_MOVUPS = xSimdMoveRecord(xMOVAPS_LOAD, xMOVUPS_LOAD);
inline constexpr xSimdMove xMOVDQA_MOVDQU = xSimdMoveRecord(xMOVDQA_LOAD, xMOVDQU_LOAD);
inline constexpr xSimdMove xMOVAPD_MOVUPD = xSimdMoveRecord(xMOVAPD_LOAD, xMOVUPD_LOAD);
inline constexpr SimdOpInfo xMOVSS = xSimdOp(kF3 | k0F, 0x10);
inline constexpr SimdOpInfo xMOVHPS = xSimdOp(k0F, 0x16);
inline constexpr SimdOpInfo xMOVLPS = xSimdOp(k0F, 0x12);
inline constexpr SimdOpInfo xMOVSLDUP = xSimdOp(kF3 | k0F, 0x12, k1);
inline constexpr SimdOpInfo xMOVSHDUP = xSimdOp(kF3 | k0F, 0x16, k1);
inline constexpr SimdOpInfo xPMOVSXBW = xSimdOp(k66 | k0F38, 0x20, k1);
inline constexpr SimdOpInfo xPMOVZXBW = xSimdOp(k66 | k0F38, 0x30, k1);

// Between register files; W follows the general register (MOVQ)
inline constexpr SimdOpInfo xMOVD_TO_XMM = xSimdOp(k66 | k0F, 0x6E, k1 | kWRm);
inline constexpr SimdOpInfo xMOVD_FROM_XMM = xSimdOp(k66 | k0F, 0x7E, k1 | kWRm);
inline constexpr SimdOpInfo xMOVMSKPS = xSimdOp(k0F, 0x50, k1);
inline constexpr SimdOpInfo xPMOVMSKB = xSimdOp(k66 | k0F, 0xD7, k1);

// Conversions
inline constexpr SimdOpInfo xCVTDQ2PS = xSimdOp(k0F, 0x5B, k1);
inline constexpr SimdOpInfo xCVTTPS2DQ = xSimdOp(kF3 | k0F, 0x5B, k1);

// Insert/extract (immediate)
inline constexpr SimdOpInfo xINSERTPS = xSimdOp(k66 | k0F3A, 0x21);
inline constexpr SimdOpInfo xEXTRACTPS = xSimdOp(k66 | k0F3A, 0x17, k1);

// Control
inline constexpr SimdOpInfo xLDMXCSR = xSimdOp(k0F, 0xAE, k1 | Digit(2));

} // namespace x86Emitter
