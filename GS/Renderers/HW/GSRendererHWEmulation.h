// What the hardware renderer needs to emulate the GS pixel pipeline on a GPU:
// the blend table that maps the GS equation (A - B) * C + D onto a blend unit,
// the destination-alpha plan of one draw, and the GS test codes these read.
#pragma once

#include "GSRegisterFields.h"

#include <array>
#include <cstdint>

// One row of the blend table, for the selectors 27A + 9B + 3C + D.
struct HWBlendTableEntry {
    enum Flags : uint16_t {
        ResultIsCd = 0x0001,
        HwSrcOneDstFactor = 0x0002,
        HwSrcAlphaDstFactor = 0x0004,
        HwSrcDouble = 0x0008,
        SecondPassAlphaAboveOne = 0x0010,
        SecondPassAdNoAddend = 0x0020,
        SecondPassAdHalfFix = 0x0040,
        SecondPassAdInverse = 0x0080,
        SecondPassAdAddSource = 0x0100,
        SecondPassAdInverseSource = 0x0200,
        MixCandidate = 0x0400,
        MixSourceDouble = 0x0800,
        MixInverseSource = 0x1000,
        Accumulate = 0x2000,
        NoDestinationColor = 0x4000,
        NeedsShader = 0x8000,
        // The flags that let a second blend pass finish the equation.
        SecondPassFlags = 0x03F8,
    };

    uint16_t flags;
    uint8_t op;   // BlendSelector::Op
    uint8_t src;  // BlendSelector::Factor
    uint8_t dst;
    uint8_t pad;
};
static_assert(sizeof(HWBlendTableEntry) == 6);

// Selector codes of the GS blend: A, B and D pick Cs, Cd or 0; C picks As,
// Ad or FIX. Code 3 is reserved on the console and read as 0 (or FIX).
enum HWBlendSelector : uint8_t { kBlendCs = 0, kBlendCd = 1, kBlendZero = 2 };
enum HWBlendFactorSelector : uint8_t { kBlendAs = 0, kBlendAd = 1, kBlendFix = 2 };

extern const std::array<HWBlendTableEntry, 81> HWBlendTable;

inline const HWBlendTableEntry& HWBlendTableLookup(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return HWBlendTable[27 * a + 9 * b + 3 * c + d];
}

// How one draw emulates the destination-alpha test; with none of the last
// three set the method is the plain stencil test.
struct DateEmulationPlan {
    bool enabled = false;
    bool full = false;
    bool primIdTracking = false;
    bool stencilOne = false;
};

// GS TEST codes as the emulation reads them.
namespace GSTestCode {
enum Atst : uint32_t {
    Never = kAtstNever, Always = kAtstAlways, Less = kAtstLess, Lequal = kAtstLequal, Equal = kAtstEqual,
    Gequal = kAtstGequal, Greater = kAtstGreater, Notequal = kAtstNotequal
};
enum Afail : uint32_t { Keep = kAfailKeep, FbOnly = kAfailFbOnly, ZbOnly = kAfailZbOnly, RgbOnly = kAfailRgbOnly };
enum Ztst : uint32_t { ZNever = kZtstNever, ZAlways = kZtstAlways, ZGequal = kZtstGequal, ZGreater = kZtstGreater };
}  // namespace GSTestCode

// Values of the renderer's alpha-test mode after SetupAlphaTest.
enum HWAlphaTestMode : int32_t {
    kAlphaTestOff = 0,
    kAlphaTestDiscard = 1,
    kAlphaTestOnePass = 2,
    kAlphaTestDepthSecondPass = 3,
    kAlphaTestDualSourceSecondPass = 4,
    kAlphaTestInvertedSecondPass = 5,
    kAlphaTestNeverPasses = 6,
    kAlphaTestNothingDrawn = 7,
};
