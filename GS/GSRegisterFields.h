// The codes of the GS register fields that the GS state and the renderers
// test against: TEST's alpha test, what a failed alpha test still writes and
// the depth test, TEX0's texture function and largest size, the bits of
// TEXA, PRIM's TME, AA1 and FST, and the alpha that means 1.0. Header-only.
#pragma once

#include <cstdint>

// TEST.ATST
inline constexpr uint32_t kAtstNever = 0, kAtstAlways = 1, kAtstLess = 2, kAtstLequal = 3, kAtstEqual = 4,
                          kAtstGequal = 5, kAtstGreater = 6, kAtstNotequal = 7;
// TEST.AFAIL
inline constexpr uint32_t kAfailKeep = 0, kAfailFbOnly = 1, kAfailZbOnly = 2, kAfailRgbOnly = 3;
// TEST's ATE and ATST bits, and their value for an alpha test that always fails.
inline constexpr uint32_t kTestAteAtstMask = 0xF;
inline constexpr uint32_t kTestAteNever = 0x1;
inline constexpr uint32_t kTestAfailShift = 12;

// An alpha test that always fails and whose failed pixels write no depth
// leaves the depth buffer untouched.
inline constexpr bool AlphaTestBlocksDepthWrite(uint32_t test)
{
    return (test & kTestAteAtstMask) == kTestAteNever && ((test >> kTestAfailShift) & 3) != kAfailZbOnly;
}
// TEST.ZTST
inline constexpr uint32_t kZtstNever = 0, kZtstAlways = 1, kZtstGequal = 2, kZtstGreater = 3;
// PRIM's texture, antialiasing and texel-coordinate bits.
inline constexpr uint64_t kPrimTME = uint64_t{1} << 4;
inline constexpr uint64_t kPrimAA1 = uint64_t{1} << 7;
inline constexpr uint64_t kPrimFST = uint64_t{1} << 8;
// TEX0.TFX
inline constexpr uint32_t kTfxModulate = 0, kTfxDecal = 1, kTfxHighlight = 2, kTfxHighlight2 = 3;
// Past TFX's two bits: the renderers' mark for a draw that samples no texture.
inline constexpr uint32_t kTfxNone = 4;
// TEX0.TW and TH: the GS addresses at most 1024 texels a side, so a larger
// exponent is bad TEX0.
inline constexpr uint32_t kMaxTextureLog2 = 10;
// TEXA's fields: TA0, AEM and TA1.
inline constexpr uint64_t kTexaBits = 0xFF000080FFull;
// An alpha of 128 is 1.0 to the GS: the blend scales by it, and its bit is
// the one the destination-alpha test reads.
inline constexpr int32_t kAlphaOne = 128;
