#include "emitter/x86Simd.h"

#include "emitter/x86Report.h"

#include <utility>

namespace x86Emitter {

uint8_t xEmitUseVex = 0;

namespace {

constexpr uint8_t kLegacyPrefix[4] = {0, 0x66, 0xF3, 0xF2};
constexpr SimdOpInfo kAutoMove[3] = {xMOVAPS_LOAD, xMOVDQA_LOAD, xMOVAPD_LOAD};

bool IsGeneral64(const xRegister& reg)
{
    return !reg.isVector() && reg.width == 8;
}

bool SameRegister(const xRegister& a, const xRegister& b)
{
    return a.id == b.id;
}

// One instruction in the selected encoding. reg is the ModRM reg-field
// operand (a register, or {0, digit}); vvvv < 0 means none (1111); exactly
// one of rmReg and rmMem is given.
void Encode(SimdOpInfo info, const xRegister& reg, int32_t vvvv, const xRegister* rmReg, const xIndirect* rmMem,
            int32_t immediateBytes, bool wide, bool vex)
{
    const uint32_t pp = Prefix(info);
    const uint32_t map = Map(info);
    const bool rmIs64 = rmReg ? IsGeneral64(*rmReg) : rmMem->width == 8;
    bool w;
    if (info & (kWReg | kWRm))
        w = ((info & kWReg) && IsGeneral64(reg)) || ((info & kWRm) && rmIs64);
    else
        w = vex && (info & kWVex);
    const uint8_t r = reg.isExtended() ? 1 : 0;
    const uint8_t xb = rmReg ? (rmReg->isExtended() ? 1 : 0) : xRexIndexBase(*rmMem);

    if (vex) {
        const uint8_t vvvvBits = static_cast<uint8_t>(vvvv < 0 ? 0xF : (~vvvv & 0xF));
        const uint8_t lpp = static_cast<uint8_t>((wide ? 4 : 0) | pp);
        if (map == 1 && xb == 0 && !w) {
            xWrite8(0xC5);
            xWrite8(static_cast<uint8_t>((r ^ 1) << 7 | vvvvBits << 3 | lpp));
        } else {
            xWrite8(0xC4);
            xWrite8(static_cast<uint8_t>((r ^ 1) << 7 | (~xb & 3) << 5 | map));
            xWrite8(static_cast<uint8_t>((w ? 0x80 : 0) | vvvvBits << 3 | lpp));
        }
    } else {
        if (pp)
            xWrite8(kLegacyPrefix[pp]);
        xEmitRexBits(static_cast<uint8_t>((w ? 8 : 0) | r << 2 | xb), false);
        xWrite8(0x0F);
        if (map == 2)
            xWrite8(0x38);
        else if (map == 3)
            xWrite8(0x3A);
    }
    xWrite8(Opcode(info));
    if (rmReg)
        xEmitModRMReg(static_cast<uint32_t>(reg.id), *rmReg);
    else
        xEmitModRM(static_cast<uint32_t>(reg.id), *rmMem, immediateBytes);
}

bool IsWide(const xRegister& a, const xRegister& b, const xRegister& c)
{
    return a.width == 32 || b.width == 32 || c.width == 32;
}

void LegacyAutoMove(SimdOpInfo info, const xRegister& dst, const xRegister& src)
{
    Encode(kAutoMove[MoveType(info) % 3], dst, -1, &src, nullptr, 0, false, false);
}

// MOVAPS/MOVUPS are a byte shorter than the 66- and F3-prefixed moves and
// move the same bits; an unaligned move stays unaligned.
SimdOpInfo LegacyVectorMove(SimdOpInfo info, bool store)
{
    const uint8_t op = Opcode(info);
    const bool aligned = op == 0x28 || op == 0x29 || ((op == 0x6F || op == 0x7F) && Prefix(info) == 1);
    const SimdOpInfo load = aligned ? xMOVAPS_LOAD : xMOVUPS_LOAD;
    return store ? xSimdStoreForm(load) : load;
}

bool IsAlignedAbsolute(const xIndirect& mem, const xRegister& reg)
{
    return !mem.hasRegisters() && (mem.displacement & (reg.width - 1)) == 0;
}

} // namespace

void EmitSIMDImpl(SimdOpInfo info, const xRegister& dst, const xRegister& src1In, const xRegister& src2In,
                  int32_t immediateBytes)
{
    xRegister src1 = IsSingleSource(info) ? dst : src1In;
    xRegister src2 = src2In;
    if (xEmitUseVex) {
        // Keeps the two-byte prefix possible: an extended register is only
        // free to go into vvvv.
        if (IsCommutative(info) && Map(info) == 1 && src2.isExtended() && !src1.isExtended())
            std::swap(src1, src2);
        Encode(info, dst, IsSingleSource(info) ? -1 : src1.id, &src2, nullptr, immediateBytes,
               IsWide(dst, src1, src2), true);
        return;
    }
    if (!SameRegister(dst, src1) && SameRegister(dst, src2)) {
        if (IsCommutative(info))
            std::swap(src1, src2);
        else
            LYR_EMITTER_REPORT("SSE4 auto mov would destroy the second source!");
    }
    if (!SameRegister(dst, src1))
        LegacyAutoMove(info, dst, src1);
    Encode(info, dst, -1, &src2, nullptr, immediateBytes, false, false);
}

void EmitSIMDImpl(SimdOpInfo info, const xRegister& dst, const xRegister& src1In, const xIndirect& src2,
                  int32_t immediateBytes)
{
    const xRegister src1 = IsSingleSource(info) ? dst : src1In;
    if (xEmitUseVex) {
        Encode(info, dst, IsSingleSource(info) ? -1 : src1.id, nullptr, &src2, immediateBytes,
               IsWide(dst, src1, dst), true);
        return;
    }
    if (!SameRegister(dst, src1)) {
        if (IsCommutative(info)) {
            // dst = [mem] op src1 saves the move of src1.
            Encode(xMOVAPS_LOAD, dst, -1, nullptr, &src2, 0, false, false);
            Encode(info, dst, -1, &src1, nullptr, immediateBytes, false, false);
            return;
        }
        LegacyAutoMove(info, dst, src1);
    }
    Encode(info, dst, -1, nullptr, &src2, immediateBytes, false, false);
}

void EmitSIMDDigitImpl(SimdOpInfo info, const xRegister& dst, const xRegister& src, int32_t immediateBytes)
{
    const xRegister digit{0, static_cast<int32_t>(DigitOf(info))};
    if (xEmitUseVex) {
        Encode(info, digit, dst.id, &src, nullptr, immediateBytes, IsWide(dst, src, src), true);
        return;
    }
    if (!SameRegister(dst, src))
        LegacyAutoMove(info, dst, src);
    Encode(info, digit, -1, &dst, nullptr, immediateBytes, false, false);
}

void xEmitSimdStore(SimdOpInfo loadInfo, const xIndirect& mem, const xRegister& reg)
{
    Encode(xSimdStoreForm(loadInfo) | k1, reg, -1, nullptr, &mem, 0, reg.width == 32, xEmitUseVex);
}

void xEmitMovaps(const xRegister& dst, const xRegister& src)
{
    if (dst == src)
        return;
    const bool wide = IsWide(dst, src, src);
    if (xEmitUseVex && src.isExtended() && !dst.isExtended())
        Encode(xSimdStoreForm(xMOVAPS_LOAD), src, -1, &dst, nullptr, 0, wide, true);
    else
        Encode(xMOVAPS_LOAD, dst, -1, &src, nullptr, 0, wide, xEmitUseVex);
}

void xEmitMovss(const xRegister& dst, const xRegister& src1, const xRegister& src2)
{
    if (src1 == src2) {
        xEmitMovaps(dst, src1);
        return;
    }
    if (xEmitUseVex && src2.isExtended() && !dst.isExtended())
        Encode(xSimdStoreForm(xMOVSS), src2, src1.id, &dst, nullptr, 0, false, true);
    else
        EmitSIMDImpl(xMOVSS, dst, src1, src2, 0);
}

void xEmitMovssLoad(const xRegister& dst, const xIndirect& mem)
{
    EmitSIMDImpl(xMOVSS | k1, dst, dst, mem, 0);
}

void xEmitMovssStore(const xIndirect& mem, const xRegister& src)
{
    xEmitSimdStore(xMOVSS, mem, src);
}

void xEmitLoadVector(const xSimdMove& op, const xRegister& reg, const xIndirect& mem)
{
    SimdOpInfo info = IsAlignedAbsolute(mem, reg) ? op.alignedLoad : op.unalignedLoad;
    if (!xEmitUseVex)
        info = LegacyVectorMove(info, false);
    Encode(info | k1, reg, -1, nullptr, &mem, 0, reg.width == 32, xEmitUseVex);
}

void xEmitStoreVector(const xSimdMove& op, const xIndirect& mem, const xRegister& reg)
{
    SimdOpInfo info = IsAlignedAbsolute(mem, reg) ? op.alignedStore : op.unalignedStore;
    if (!xEmitUseVex)
        info = LegacyVectorMove(info, true);
    Encode(info | k1, reg, -1, nullptr, &mem, 0, reg.width == 32, xEmitUseVex);
}

void xEmitMovd(const xRegister& dst, const xRegister& src)
{
    if (dst.isVector())
        EmitSIMDImpl(xMOVD_TO_XMM, dst, dst, src, 0);
    else
        EmitSIMDImpl(xMOVD_FROM_XMM, src, src, dst, 0);
}

void xEmitMovd(const xRegister& dst, const xIndirect& src)
{
    EmitSIMDImpl(xMOVD_TO_XMM, dst, dst, src, 0);
}

void xEmitMovd(const xIndirect& dst, const xRegister& src)
{
    EmitSIMDImpl(xMOVD_FROM_XMM, src, src, dst, 0);
}

void xEmitExtractps(const xIndirect& mem, const xRegister& src, uint8_t imm)
{
    EmitSIMDImpl(xEXTRACTPS, src, src, mem, 1);
    xWrite8(imm);
}

void xEmitLdmxcsr(const xIndirect& mem)
{
    Encode(xLDMXCSR, xRegister{0, static_cast<int32_t>(DigitOf(xLDMXCSR))}, -1, nullptr, &mem, 0, false,
           xEmitUseVex);
}

void xEmitVzeroupper()
{
    xWrite8(0xC5);
    xWrite8(0xF8);
    xWrite8(0x77);
}

} // namespace x86Emitter
