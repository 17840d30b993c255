// SSE and AVX instruction forms: one encoder for both encodings, the
// generic operation wrappers and the move helpers. With SSE a destination
// that differs from the first source gets an automatic register move.
#pragma once

#include "VectorIsa.h"
#include "emitter/x86Encoding.h"
#include "emitter/x86SimdInfo.h"

#include <concepts>

namespace x86Emitter {

// 1 selects the VEX encodings; written once before the first compilation.
extern uint8_t xEmitUseVex;
// The VU1 runner's choice: VEX from the AVX level up.
inline void xEmitChooseEncoding(const VectorIsaInfo& isa)
{
    xEmitUseVex = isa.level >= VectorIsaAvx ? 1 : 0;
}

// The caller writes the immediate bytes afterwards.
void EmitSIMDImpl(SimdOpInfo info, const xRegister& dst, const xRegister& src1, const xRegister& src2,
                  int32_t immediateBytes);
void EmitSIMDImpl(SimdOpInfo info, const xRegister& dst, const xRegister& src1, const xIndirect& src2,
                  int32_t immediateBytes);
// The shifts by immediate: the info's digit is the ModRM reg field.
void EmitSIMDDigitImpl(SimdOpInfo info, const xRegister& dst, const xRegister& src, int32_t immediateBytes);

// The second source is a register or a memory operand.
template <typename Source>
concept xSimdSource = std::same_as<Source, xRegister> || std::same_as<Source, xIndirect>;

template <xSimdSource Source>
inline void xEmitSimd(SimdOpInfo info, const xRegister& dst, const Source& src)
{
    EmitSIMDImpl(info, dst, dst, src, 0);
}
template <xSimdSource Source>
inline void xEmitSimd(SimdOpInfo info, const xRegister& dst, const xRegister& src1, const Source& src2)
{
    EmitSIMDImpl(info, dst, src1, src2, 0);
}
template <xSimdSource Source>
inline void xEmitSimd(SimdOpInfo info, const xRegister& dst, const Source& src, uint8_t imm)
{
    EmitSIMDImpl(info, dst, dst, src, 1);
    xWrite8(imm);
}
template <xSimdSource Source>
inline void xEmitSimd(SimdOpInfo info, const xRegister& dst, const xRegister& src1, const Source& src2, uint8_t imm)
{
    EmitSIMDImpl(info, dst, src1, src2, 1);
    xWrite8(imm);
}
// [mem] <- reg through the store form (opcode + 1) of a move.
void xEmitSimdStore(SimdOpInfo loadInfo, const xIndirect& mem, const xRegister& reg);

inline void xEmitSimdShift(const xSimdShift& op, const xRegister& dst, const xRegister& src, uint8_t count)
{
    EmitSIMDDigitImpl(op.byImmediate, dst, src, 1);
    xWrite8(count);
}
inline void xEmitSimdShift(const xSimdShift& op, const xRegister& dst, const xRegister& src,
                           const xRegister& countReg)
{
    EmitSIMDImpl(op.byRegister, dst, src, countReg, 0);
}
inline void xEmitCompare(const xSimdCompare& op, const xRegister& dst, const xRegister& src1,
                         const xRegister& src2)
{
    xEmitSimd(op.info, dst, src1, src2, static_cast<uint8_t>(op.predicate));
}
inline void xEmitCmpps(const xRegister& dst, const xRegister& src1, const xRegister& src2,
                       xComparePredicate predicate)
{
    xEmitCompare({xCMPPS, predicate}, dst, src1, src2);
}
inline void xEmitCmpss(const xRegister& dst, const xRegister& src1, const xRegister& src2,
                       xComparePredicate predicate)
{
    xEmitCompare({xCMPSS, predicate}, dst, src1, src2);
}
inline void xEmitShufps(const xRegister& dst, const xRegister& src1, const xRegister& src2, uint8_t imm)
{
    xEmitSimd(xSHUFPS, dst, src1, src2, imm);
}
inline void xEmitCvtdq2ps(const xRegister& dst, const xRegister& src) { xEmitSimd(xCVTDQ2PS, dst, src); }
inline void xEmitCvttps2dq(const xRegister& dst, const xRegister& src) { xEmitSimd(xCVTTPS2DQ, dst, src); }
inline void xEmitInsertps(const xRegister& dst, const xRegister& src1, const xRegister& src2, uint8_t imm)
{
    xEmitSimd(xINSERTPS, dst, src1, src2, imm);
}

// Register moves: nothing when both are the same register.
void xEmitMovaps(const xRegister& dst, const xRegister& src);
// dst = src2's low lane over src1's upper lanes.
void xEmitMovss(const xRegister& dst, const xRegister& src1, const xRegister& src2);
void xEmitMovssLoad(const xRegister& dst, const xIndirect& mem);
void xEmitMovssStore(const xIndirect& mem, const xRegister& src);
// The aligned form for an absolute address aligned to the register width,
// the unaligned form otherwise.
void xEmitLoadVector(const xSimdMove& op, const xRegister& reg, const xIndirect& mem);
void xEmitStoreVector(const xSimdMove& op, const xIndirect& mem, const xRegister& reg);
// MOVD/MOVQ between register files; MOVQ when the general register or the
// memory operand is 64-bit.
void xEmitMovd(const xRegister& dst, const xRegister& src);
void xEmitMovd(const xRegister& dst, const xIndirect& src);
void xEmitMovd(const xIndirect& dst, const xRegister& src);
inline void xEmitMovq(const xRegister& dst, const xRegister& src) { xEmitMovd(dst, src); }
inline void xEmitMovq(const xRegister& dst, const xIndirect& src) { xEmitMovd(dst, src.withWidth(8)); }
inline void xEmitMovq(const xIndirect& dst, const xRegister& src) { xEmitMovd(dst.withWidth(8), src); }
inline void xEmitMovmskps(const xRegister& dst, const xRegister& src) { EmitSIMDImpl(xMOVMSKPS, dst, dst, src, 0); }
inline void xEmitPmovmskb(const xRegister& dst, const xRegister& src) { EmitSIMDImpl(xPMOVMSKB, dst, dst, src, 0); }
void xEmitExtractps(const xIndirect& mem, const xRegister& src, uint8_t imm);
void xEmitLdmxcsr(const xIndirect& mem);
void xEmitVzeroupper();

} // namespace x86Emitter
