/*
 * Turns GS codes into printable names and answers yes-or-no questions about pairs of pixel
 * formats. Most names come from bounds-checked lookups in constant arrays, and the strings are
 * static, so callers never free them. The pair questions read 64 by 64 bit matrices built at
 * compile time from short pair lists, with a row for the first format and a bit for the second.
 * The renderer queries read the active configuration on each call; nothing here writes shared
 * state, so call order does not matter.
 */
#include "GSPsm.h"

#include "GSActiveConfig.h"

#include <array>
#include <initializer_list>
#include <iterator>

namespace {

// Renderer code of the software renderer.
constexpr int32_t kSoftwareRendererCode = 13;

// N is deduced from the array, so adding a name widens the accepted range by itself. With four
// names, 3 gives the last one and 4 gives an empty string rather than null, which keeps the result
// fit for a %s argument.
template <size_t N>
const char* NameOf(const char* const (&names)[N], uint32_t value)
{
    return value < N ? names[value] : "";
}

using PsmRows = std::array<uint64_t, 64>;

struct PsmPair {
    uint32_t a, b;
};

// Evaluated at compile time for the tables below, so a listed code above 63 stops the build
// instead of writing out of range. The diagonal makes every code related to itself, including
// codes that name no format. With symmetric set, a pair needs listing in one order only.
constexpr PsmRows MakeRows(bool diagonal, std::initializer_list<PsmPair> pairs, bool symmetric)
{
    PsmRows rows{};
    if (diagonal)
        for (uint32_t m = 0; m < 64; m++)
            rows[m] |= uint64_t{1} << m;
    for (const PsmPair& p : pairs) {
        // The one must be 64 bits wide: PSM_Z_32 is 48, beyond what an int shift can reach. Using
        // OR lets several pairs share a row and makes duplicates harmless.
        rows[p.a] |= uint64_t{1} << p.b;
        if (symmetric)
            rows[p.b] |= uint64_t{1} << p.a;
    }
    return rows;
}

constexpr PsmRows kSameLayout = MakeRows(
    true, {{PSM_C_32, PSM_C_24}, {PSM_C_16, PSM_C_16S}, {PSM_Z_32, PSM_Z_24}, {PSM_Z_16, PSM_Z_16S}}, true);

// A set bit means the formats do not collide, so the diagonal stays clear: a format shares bits
// with itself. PSM_P_8H against either 4-bit high format is absent because those lie inside the
// same top byte.
constexpr PsmRows kDisjointBits = MakeRows(false,
                                           {{PSM_C_24, PSM_P_8H},
                                            {PSM_C_24, PSM_P_4HL},
                                            {PSM_C_24, PSM_P_4HH},
                                            {PSM_Z_24, PSM_P_8H},
                                            {PSM_Z_24, PSM_P_4HL},
                                            {PSM_Z_24, PSM_P_4HH},
                                            {PSM_P_4HL, PSM_P_4HH}},
                                           true);

// Both directions are written out, so one can be changed without the other. The relation is not
// transitive: PSM_C_24 and PSM_P_8H each pair with PSM_C_32 but not with each other.
constexpr PsmRows kReusable = MakeRows(true,
                                       {{PSM_C_32, PSM_C_24},
                                        {PSM_C_32, PSM_P_8H},
                                        {PSM_C_32, PSM_P_4HL},
                                        {PSM_C_32, PSM_P_4HH},
                                        {PSM_C_24, PSM_C_32},
                                        {PSM_P_8H, PSM_C_32},
                                        {PSM_P_4HL, PSM_C_32},
                                        {PSM_P_4HH, PSM_C_32},
                                        {PSM_Z_32, PSM_Z_24},
                                        {PSM_Z_24, PSM_Z_32}},
                                       false);

// Masking keeps both the index and the shift below 64 for any input, so code 0x40 is answered as
// 0x00.
bool Bit(const PsmRows& rows, uint32_t a, uint32_t b) { return (rows[a & 63] >> (b & 63)) & 1; }

}  // namespace

const char* GSPsmName(uint32_t psm)
{
    switch (psm) {
    case PSM_C_32: return "C_32";
    case PSM_C_24: return "C_24";
    case PSM_C_16: return "C_16";
    case PSM_C_16S: return "C_16S";
    case PSM_PS24: return "PS24";
    case PSM_P_8: return "P_8";
    case PSM_P_4: return "P_4";
    case PSM_P_8H: return "P_8H";
    case PSM_P_4HL: return "P_4HL";
    case PSM_P_4HH: return "P_4HH";
    case PSM_Z_32: return "Z_32";
    case PSM_Z_24: return "Z_24";
    case PSM_Z_16: return "Z_16";
    case PSM_Z_16S: return "Z_16S";
    default: return "BAD_PSM";
    }
}

bool GSPsmIsValid(uint32_t psm)
{
    // Relies on BAD_PSM being the only name that starts with B; a new format name must not begin
    // with that letter. No masking happens here, so 0x40 is invalid although the pair tests accept
    // it as 0x00.
    return GSPsmName(psm)[0] != 'B';
}

const char* GSAlphaTestName(uint32_t atst)
{
    static constexpr const char* kNames[] = {"NEVER", "ALWAYS", "LESS", "LEQUAL", "EQUAL", "GEQUAL", "GREATER",
                                             "NOTEQUAL"};
    return NameOf(kNames, atst);
}

const char* GSAlphaFailName(uint32_t afail)
{
    static constexpr const char* kNames[] = {"KEEP", "FB_ONLY", "ZB_ONLY", "RGB_ONLY"};
    return NameOf(kNames, afail);
}

const char* GSWrapModeName(uint32_t wm)
{
    static constexpr const char* kNames[] = {"REPEAT", "CLAMP", "REGION_CLAMP", "REGION_REPEAT"};
    return NameOf(kNames, wm);
}

const char* GSDepthTestName(uint32_t ztst)
{
    static constexpr const char* kNames[] = {"NEVER", "ALWAYS", "GEQUAL", "GREATER"};
    return NameOf(kNames, ztst);
}

const char* GSPrimitiveTypeName(uint32_t prim)
{
    static constexpr const char* kNames[] = {"POINT",         "LINE",        "LINESTRIP", "TRIANGLE",
                                             "TRIANGLESTRIP", "TRIANGLEFAN", "SPRITE",    "INVALID"};
    return NameOf(kNames, prim);
}

// The numbering differs from that of GSPrimitiveTypeName: 2 is TRIANGLE here but LINESTRIP there,
// so the two codes must not be interchanged.
const char* GSPrimitiveClassName(uint32_t primClass)
{
    static constexpr const char* kNames[] = {"POINT", "LINE", "TRIANGLE", "SPRITE", "INVALID"};
    return NameOf(kNames, primClass);
}

const char* GSMagFilterName(uint32_t mmag)
{
    static constexpr const char* kNames[] = {"NEAREST", "LINEAR"};
    return NameOf(kNames, mmag);
}

const char* GSMinFilterName(uint32_t mmin)
{
    static constexpr const char* kNames[] = {"NEAREST",
                                             "LINEAR",
                                             "NEAREST_MIPMAP_NEAREST",
                                             "NEAREST_MIPMAP_LINEAR",
                                             "LINEAR_MIPMAP_NEAREST",
                                             "LINEAR_MIPMAP_LINEAR"};
    return NameOf(kNames, mmin);
}

const char* GSLodModeName(uint32_t lcm)
{
    static constexpr const char* kNames[] = {"Formula", "K"};
    return NameOf(kNames, lcm);
}

const char* GSScanMaskName(uint32_t msk)
{
    static constexpr const char* kNames[] = {"Normal", "Reserved", "Even prohibited", "Odd prohibited"};
    return NameOf(kNames, msk);
}

const char* GSDestAlphaModeName(uint32_t datm)
{
    static constexpr const char* kNames[] = {"0 pass", "1 pass"};
    return NameOf(kNames, datm);
}

const char* GSTexFunctionName(uint32_t tfx)
{
    static constexpr const char* kNames[] = {"MODULATE", "DECAL", "HIGHLIGHT", "HIGHLIGHT2"};
    return NameOf(kNames, tfx);
}

const char* GSTexColorComponentName(uint32_t tcc)
{
    static constexpr const char* kNames[] = {"RGB", "RGBA"};
    return NameOf(kNames, tcc);
}

const char* GSPrimSourceName(uint32_t ac)
{
    static constexpr const char* kNames[] = {"PRMODE", "PRIM"};
    return NameOf(kNames, ac);
}

// The lists agree for indices 0 to 5 and then part: 6 is TextureCopies for hardware but Fillrate
// for software. Indices 8 to 12 have a name for hardware only. The order must follow that of the
// counters being labelled.
const char* GSStatCounterName(uint32_t index, bool hardware)
{
    static constexpr const char* kHardware[] = {"Prim",          "Draw",           "DrawCalls",  "Readbacks",
                                                "Swizzle",       "Unswizzle",      "TextureCopies",
                                                "TextureUploads", "Barriers",      "RenderPasses",
                                                "TextureCopiesROV", "DrawCallsROV", "BarriersROV"};
    static constexpr const char* kSoftware[] = {"Prim",    "Draw",      "DrawCalls", "Readbacks",
                                                "Swizzle", "Unswizzle", "Fillrate",  "SyncPoint"};
    return hardware ? NameOf(kHardware, index) : NameOf(kSoftware, index);
}

uint64_t GSPsmCompatRow(uint32_t psm)
{
    return kDisjointBits[psm & 63];
}

bool GSPsmBitClear(uint32_t n, uint64_t row)
{
    return ((row >> (n & 63)) & 1) == 0;
}

// Looks for a clear bit in the disjoint row. Row 1 (PSM_C_24) is 0x101008000000, with bits 27, 36
// and 44 set, so PSM_P_8H (27) gives false. Row 0 is empty, so PSM_C_32 shares bits with
// everything, as does any unlisted code.
bool GSPsmSharesBits(uint32_t psmA, uint32_t psmB)
{
    return GSPsmBitClear(psmB, GSPsmCompatRow(psmA));
}

// Buffers are matched by equal base alone; size and extent play no part.
bool GSPsmBitsOverlap(uint32_t baseA, uint32_t psmA, uint32_t baseB, uint32_t psmB)
{
    return baseA == baseB && GSPsmSharesBits(psmA, psmB);
}

bool GSPsmSameLayout(uint32_t psmA, uint32_t psmB)
{
    return Bit(kSameLayout, psmA, psmB);
}

bool GSPsmReusable(uint32_t psmA, uint32_t psmB)
{
    return Bit(kReusable, psmA, psmB);
}

int32_t GSGetRendererType()
{
    return ActiveGSConfig.RendererCode;
}

// Every code except the software one counts as hardware, including the automatic setting of -1.
bool GSIsHardwareRenderer()
{
    return GSGetRendererType() != kSoftwareRendererCode;
}
