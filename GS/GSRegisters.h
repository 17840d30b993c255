// GS register values as records of named bit fields over the 64-bit value.
// The layouts are the console's; the same bits are kept in save states.
#pragma once

#include <cstdint>

#define GS_REGISTER_RECORD(name, fields)                                                                   \
    union name {                                                                                          \
        struct {                                                                                          \
            fields                                                                                        \
        };                                                                                                \
        uint64_t u64;                                                                                     \
        uint32_t u32[2];                                                                                  \
        constexpr name() : u64(0) {}                                                                      \
        constexpr explicit name(uint64_t v) : u64(v) {}                                                   \
    };                                                                                                    \
    static_assert(sizeof(name) == 8)

GS_REGISTER_RECORD(TEX0Register,
    uint64_t TBP0 : 14; uint64_t TBW : 6; uint64_t PSM : 6; uint64_t TW : 4; uint64_t TH : 4;
    uint64_t TCC : 1; uint64_t TFX : 2; uint64_t CBP : 14; uint64_t CPSM : 4; uint64_t CSM : 1;
    uint64_t CSA : 5; uint64_t CLD : 3;);

GS_REGISTER_RECORD(TEXCLUTRegister,
    uint64_t CBW : 6; uint64_t COU : 6; uint64_t COV : 10; uint64_t : 42;);

GS_REGISTER_RECORD(TEXARegister,
    uint64_t TA0 : 8; uint64_t : 7; uint64_t AEM : 1; uint64_t : 16; uint64_t TA1 : 8; uint64_t : 24;);

GS_REGISTER_RECORD(FRAMERegister,
    uint64_t FBP : 9; uint64_t : 7; uint64_t FBW : 6; uint64_t : 2; uint64_t PSM : 6; uint64_t : 2;
    uint64_t FBMSK : 32;);

GS_REGISTER_RECORD(ZBUFRegister,
    uint64_t ZBP : 9; uint64_t : 15; uint64_t PSM : 6; uint64_t : 2; uint64_t ZMSK : 1; uint64_t : 31;);

GS_REGISTER_RECORD(BITBLTBUFRegister,
    uint64_t SBP : 14; uint64_t : 2; uint64_t SBW : 6; uint64_t : 2; uint64_t SPSM : 6; uint64_t : 2;
    uint64_t DBP : 14; uint64_t : 2; uint64_t DBW : 6; uint64_t : 2; uint64_t DPSM : 6; uint64_t : 2;);

GS_REGISTER_RECORD(TRXPOSRegister,
    uint64_t SSAX : 11; uint64_t : 5; uint64_t SSAY : 11; uint64_t : 5; uint64_t DSAX : 11; uint64_t : 5;
    uint64_t DSAY : 11; uint64_t DIRY : 1; uint64_t DIRX : 1; uint64_t : 3;);

GS_REGISTER_RECORD(TRXREGRegister,
    uint64_t RRW : 12; uint64_t : 20; uint64_t RRH : 12; uint64_t : 20;);

GS_REGISTER_RECORD(PRIMRegister,
    uint64_t PRIM : 3; uint64_t IIP : 1; uint64_t TME : 1; uint64_t FGE : 1; uint64_t ABE : 1; uint64_t AA1 : 1;
    uint64_t FST : 1; uint64_t CTXT : 1; uint64_t FIX : 1; uint64_t : 53;);

GS_REGISTER_RECORD(TEX1Register,
    uint64_t LCM : 1; uint64_t : 1; uint64_t MXL : 3; uint64_t MMAG : 1; uint64_t MMIN : 3; uint64_t MTBA : 1;
    uint64_t : 9; uint64_t L : 2; uint64_t : 11; int64_t K : 12; uint64_t : 20;);

GS_REGISTER_RECORD(CLAMPRegister,
    uint64_t WMS : 2; uint64_t WMT : 2; uint64_t MINU : 10; uint64_t MAXU : 10; uint64_t MINV : 10;
    uint64_t MAXV : 10; uint64_t : 20;);

// CLAMP's WMS and WMT. The region modes read only the texels MIN and MAX
// pick out.
constexpr uint32_t kWrapRepeat = 0, kWrapClamp = 1, kWrapRegionClamp = 2, kWrapRegionRepeat = 3;
constexpr bool GSWrapIsRegion(uint64_t wm)
{
    return wm == kWrapRegionClamp || wm == kWrapRegionRepeat;
}
// The repeats read past the texture's edge on their axis.
constexpr bool GSWrapRepeats(uint64_t wm)
{
    return wm == kWrapRepeat || wm == kWrapRegionRepeat;
}
// The plain mode a region mode samples like: region clamp clamps, region
// repeat repeats.
constexpr uint32_t GSWrapPlain(uint64_t wm)
{
    return wm == kWrapRegionClamp ? kWrapClamp : wm == kWrapRegionRepeat ? kWrapRepeat : static_cast<uint32_t>(wm);
}
// The texels a region mode confines one axis to, [lo, hi] from MIN and MAX
// (region repeat: MAX is the base, MIN | MAX the top); false, with nothing
// set, for the other modes.
constexpr bool GSWrapRegionRange(uint64_t wm, int32_t minField, int32_t maxField, int32_t& lo, int32_t& hi)
{
    if (wm == kWrapRegionClamp) {
        lo = minField;
        hi = maxField;
        return true;
    }
    if (wm == kWrapRegionRepeat) {
        lo = maxField;
        hi = minField | maxField;
        return true;
    }
    return false;
}
// CLAMP on both axes: no read goes past the texture's right or bottom edge.
inline bool GSWrapClampsBoth(uint64_t clamp)
{
    const CLAMPRegister c(clamp);
    return c.WMS == kWrapClamp && c.WMT == kWrapClamp;
}

GS_REGISTER_RECORD(MIPTBPRegister,
    uint64_t TBP1 : 14; uint64_t TBW1 : 6; uint64_t TBP2 : 14; uint64_t TBW2 : 6; uint64_t TBP3 : 14;
    uint64_t TBW3 : 6; uint64_t : 4;);

GS_REGISTER_RECORD(XYOFFSETRegister,
    uint64_t OFX : 16; uint64_t : 16; uint64_t OFY : 16; uint64_t : 16;);

GS_REGISTER_RECORD(SCISSORRegister,
    uint64_t SCAX0 : 11; uint64_t : 5; uint64_t SCAX1 : 11; uint64_t : 5; uint64_t SCAY0 : 11; uint64_t : 5;
    uint64_t SCAY1 : 11; uint64_t : 5;);

GS_REGISTER_RECORD(ALPHARegister,
    uint64_t A : 2; uint64_t B : 2; uint64_t C : 2; uint64_t D : 2; uint64_t : 24; uint64_t FIX : 8; uint64_t : 24;);

// ALPHA's selectors: A, B and D pick Cs, Cd or zero; C picks As, Ad or FIX.
constexpr uint32_t kBlendSource = 0, kBlendDest = 1, kBlendZeroOrFix = 2;

// (A - B) x C + D writes the constant 0: A and B both zero, or C is FIX 0;
// and D is zero.
inline bool BlendResultIsZero(const ALPHARegister& a)
{
    return ((a.A == kBlendZeroOrFix && a.B == kBlendZeroOrFix) || (a.C == kBlendZeroOrFix && a.FIX == 0)) &&
           a.D == kBlendZeroOrFix;
}

// The blend writes Cs: the term vanishes and D is Cs, or (Cs - B) x 1.0 + B.
inline bool BlendResultIsSource(const ALPHARegister& a)
{
    return ((a.A == a.B || (a.C == kBlendZeroOrFix && a.FIX == 0)) && a.D == kBlendSource) ||
           (a.A == kBlendSource && a.C == kBlendZeroOrFix && a.B == a.D && a.FIX == 128);
}

GS_REGISTER_RECORD(TESTRegister,
    uint64_t ATE : 1; uint64_t ATST : 3; uint64_t AREF : 8; uint64_t AFAIL : 2; uint64_t DATE : 1;
    uint64_t DATM : 1; uint64_t ZTE : 1; uint64_t ZTST : 2; uint64_t : 45;);

GS_REGISTER_RECORD(TRXDIRRegister,
    uint64_t XDIR : 2; uint64_t : 62;);

// Privileged registers read by the display state.
GS_REGISTER_RECORD(PMODERegister,
    uint64_t EN1 : 1; uint64_t EN2 : 1; uint64_t CRTMD : 3; uint64_t MMOD : 1; uint64_t AMOD : 1; uint64_t SLBG : 1;
    uint64_t ALP : 8; uint64_t : 48;);

GS_REGISTER_RECORD(EXTBUFRegister,
    uint64_t BP : 14; uint64_t BW : 6; uint64_t FBIN : 2; uint64_t WFFMD : 1; uint64_t EMODA : 2; uint64_t EMODC : 2;
    uint64_t : 5; uint64_t WDX : 11; uint64_t WDY : 11; uint64_t : 10;);

GS_REGISTER_RECORD(SMODE1Register,
    uint64_t : 3; uint64_t LC : 7; uint64_t : 3; uint64_t CMOD : 2; uint64_t : 49;);

GS_REGISTER_RECORD(SMODE2Register,
    uint64_t INT : 1; uint64_t FFMD : 1; uint64_t DPMS : 2; uint64_t : 60;);

GS_REGISTER_RECORD(DISPFBRegister,
    uint64_t FBP : 9; uint64_t FBW : 6; uint64_t PSM : 5; uint64_t : 12; uint64_t DBX : 11; uint64_t DBY : 11;
    uint64_t : 10;);

GS_REGISTER_RECORD(DISPLAYRegister,
    uint64_t DX : 12; uint64_t DY : 11; uint64_t MAGH : 4; uint64_t MAGV : 2; uint64_t : 3; uint64_t DW : 12;
    uint64_t DH : 11; uint64_t : 9;);

#undef GS_REGISTER_RECORD
