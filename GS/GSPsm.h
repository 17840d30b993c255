// The GS's pixel storage modes (the codes in GSPsmCodes.h): the relations
// between them that the texture cache, the renderers and the primitive
// analysis consult, the symbolic names of GS register field values for the
// dumps, and the renderer-type queries.
#pragma once

#include "GSPsmCodes.h"

#include <cstdint>

// "C_32" ... "Z_16S"; "BAD_PSM" for every other code.
const char* GSPsmName(uint32_t psm);
// True exactly for the fourteen codes above.
bool GSPsmIsValid(uint32_t psm);

// Register field names; "" for a value outside the field's list.
const char* GSAlphaTestName(uint32_t atst);
const char* GSAlphaFailName(uint32_t afail);
const char* GSWrapModeName(uint32_t wm);
const char* GSDepthTestName(uint32_t ztst);
const char* GSPrimitiveTypeName(uint32_t prim);
const char* GSPrimitiveClassName(uint32_t primClass);
const char* GSMagFilterName(uint32_t mmag);
const char* GSMinFilterName(uint32_t mmin);
const char* GSLodModeName(uint32_t lcm);
const char* GSScanMaskName(uint32_t msk);
const char* GSDestAlphaModeName(uint32_t datm);
const char* GSTexFunctionName(uint32_t tfx);
const char* GSTexColorComponentName(uint32_t tcc);
const char* GSPrimSourceName(uint32_t ac);
// Names of the performance counter entries, which differ between the
// hardware and the software renderer.
const char* GSStatCounterName(uint32_t index, bool hardware);

// Pixel-format relations. Rows are 64 bits, bit n of row m answering for the
// pair (m, n); codes are taken modulo 64.
uint64_t GSPsmCompatRow(uint32_t psm);  // formats whose bits are disjoint from psm's
bool GSPsmBitClear(uint32_t n, uint64_t row);
// False when the two formats use different bits of the same 32-bit word.
bool GSPsmSharesBits(uint32_t psmA, uint32_t psmB);
bool GSPsmBitsOverlap(uint32_t baseA, uint32_t psmA, uint32_t baseB, uint32_t psmB);
bool GSPsmSameLayout(uint32_t psmA, uint32_t psmB);
// A texture of one format may serve for the other.
bool GSPsmReusable(uint32_t psmA, uint32_t psmB);

// Channels a format stores: 1 R, 2 G, 4 B, 8 A.
inline constexpr uint32_t kGSChannelR = 1, kGSChannelG = 2, kGSChannelB = 4, kGSChannelA = 8;
// Inline: the auto-flush test of the vertex kicks asks for every textured
// primitive.
inline uint32_t GSPsmChannelBits(uint32_t psm)
{
    switch (psm) {
    case PSM_P_8H:
    case PSM_P_4HL:
    case PSM_P_4HH: return kGSChannelA;
    case PSM_C_24:
    case PSM_Z_24: return kGSChannelR | kGSChannelG | kGSChannelB;
    default: return kGSChannelR | kGSChannelG | kGSChannelB | kGSChannelA;
    }
}
// The format's channels minus those whose eight FBMSK bits are all set.
inline uint32_t GSPsmChannelBitsWithFbmsk(uint32_t psm, uint32_t fbmsk)
{
    uint32_t masked = 0;
    for (uint32_t c = 0; c < 4; c++)
        masked |= static_cast<uint32_t>(((fbmsk >> (8 * c)) & 0xFF) == 0xFF) << c;
    return GSPsmChannelBits(psm) & ~masked;
}

// The renderer type setting (a renderer code, -1 automatic).
int32_t GSGetRendererType();
bool GSIsHardwareRenderer();
