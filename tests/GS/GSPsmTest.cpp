// Register field names, pixel-format relations and renderer-type queries.
#include "GSActiveConfig.h"
#include "GSPsm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the decoders that turn GS register fields into names, the relations between pixel
// formats, and the queries for the active renderer. The name decoders share one table of function
// pointers and expected strings, so a single loop tests them all, in range and past the end. The
// format relations are compared with short lists of pairs over every combination of 6-bit codes,
// which also pins down the answers for codes that have no format. The last test changes the global
// configuration and has to put it back.
struct NameTable {
    const char* function;
    // One plain signature for all decoders; a function with more arguments needs a wrapper to fit
    // the table.
    const char* (*name)(uint32_t);
    std::vector<std::string> names;
};

// These wrappers fix the second argument, so the hardware and software lists become two separate
// table rows.
const char* StatHardware(uint32_t i) { return GSStatCounterName(i, true); }
const char* StatSoftware(uint32_t i) { return GSStatCounterName(i, false); }

}  // namespace

TEST(GSPsm, FieldNamesAndEmptyPastTheirLists)
{
    const NameTable tables[] = {
        {"ATST", GSAlphaTestName, {"NEVER", "ALWAYS", "LESS", "LEQUAL", "EQUAL", "GEQUAL", "GREATER", "NOTEQUAL"}},
        {"AFAIL", GSAlphaFailName, {"KEEP", "FB_ONLY", "ZB_ONLY", "RGB_ONLY"}},
        {"WM", GSWrapModeName, {"REPEAT", "CLAMP", "REGION_CLAMP", "REGION_REPEAT"}},
        {"ZTST", GSDepthTestName, {"NEVER", "ALWAYS", "GEQUAL", "GREATER"}},
        {"PRIM",
         GSPrimitiveTypeName,
         {"POINT", "LINE", "LINESTRIP", "TRIANGLE", "TRIANGLESTRIP", "TRIANGLEFAN", "SPRITE", "INVALID"}},
        {"class", GSPrimitiveClassName, {"POINT", "LINE", "TRIANGLE", "SPRITE", "INVALID"}},
        {"MMAG", GSMagFilterName, {"NEAREST", "LINEAR"}},
        {"MMIN",
         GSMinFilterName,
         {"NEAREST", "LINEAR", "NEAREST_MIPMAP_NEAREST", "NEAREST_MIPMAP_LINEAR", "LINEAR_MIPMAP_NEAREST",
          "LINEAR_MIPMAP_LINEAR"}},
        {"LCM", GSLodModeName, {"Formula", "K"}},
        {"MSK", GSScanMaskName, {"Normal", "Reserved", "Even prohibited", "Odd prohibited"}},
        {"DATM", GSDestAlphaModeName, {"0 pass", "1 pass"}},
        {"TFX", GSTexFunctionName, {"MODULATE", "DECAL", "HIGHLIGHT", "HIGHLIGHT2"}},
        {"TCC", GSTexColorComponentName, {"RGB", "RGBA"}},
        {"AC", GSPrimSourceName, {"PRMODE", "PRIM"}},
        {"stats hw",
         StatHardware,
         {"Prim", "Draw", "DrawCalls", "Readbacks", "Swizzle", "Unswizzle", "TextureCopies", "TextureUploads",
          "Barriers", "RenderPasses", "TextureCopiesROV", "DrawCallsROV", "BarriersROV"}},
        {"stats sw",
         StatSoftware,
         {"Prim", "Draw", "DrawCalls", "Readbacks", "Swizzle", "Unswizzle", "Fillrate", "SyncPoint"}},
    };
    for (const NameTable& t : tables) {
        for (uint32_t v = 0; v < t.names.size(); v++)
            EXPECT_EQ(t.name(v), t.names[v]) << t.function << " " << v;
        // The first code past the list, a larger one and the largest 32-bit value must each give
        // an empty string, not a null pointer or a read beyond the names.
        for (uint32_t v : {static_cast<uint32_t>(t.names.size()), 63u, 0xFFFFFFFFu})
            EXPECT_STREQ(t.name(v), "") << t.function << " " << v;
    }
}

TEST(GSPsm, PsmNamesAndValidity)
{
    const struct {
        uint32_t psm;
        const char* name;
    } known[] = {{0x00, "C_32"}, {0x01, "C_24"}, {0x02, "C_16"}, {0x0A, "C_16S"}, {0x12, "PS24"},
                 {0x13, "P_8"},  {0x14, "P_4"},  {0x1B, "P_8H"}, {0x24, "P_4HL"}, {0x2C, "P_4HH"},
                 {0x30, "Z_32"}, {0x31, "Z_24"}, {0x32, "Z_16"}, {0x3A, "Z_16S"}};
    int valid = 0;
    // Going up to 127 covers codes above the 6-bit range as well. Names and validity do not wrap:
    // 0x40 is BAD_PSM although 0x00 is C_32.
    for (uint32_t psm = 0; psm < 128; psm++) {
        const char* expected = "BAD_PSM";
        for (const auto& k : known)
            if (k.psm == psm)
                expected = k.name;
        EXPECT_STREQ(GSPsmName(psm), expected) << psm;
        EXPECT_EQ(GSPsmIsValid(psm), std::string(expected) != "BAD_PSM") << psm;
        valid += GSPsmIsValid(psm);
    }
    // The count must equal the number of rows in the known table, so a format added to the decoder
    // has to be added there and here.
    EXPECT_EQ(valid, 14);
    EXPECT_TRUE(GSPsmIsValid(0x3A));
    EXPECT_FALSE(GSPsmIsValid(0x3B));
    EXPECT_STREQ(GSPsmName(0x03), "BAD_PSM");
}

TEST(GSPsm, RelationMatricesHoldTheirPairsBothWays)
{
    // Pairs given as (a, b); same layout and disjoint bits are symmetric.
    const std::vector<std::pair<uint32_t, uint32_t>> sameLayout = {
        {PSM_C_32, PSM_C_24}, {PSM_C_16, PSM_C_16S}, {PSM_Z_32, PSM_Z_24}, {PSM_Z_16, PSM_Z_16S}};
    const std::vector<std::pair<uint32_t, uint32_t>> disjoint = {
        {PSM_C_24, PSM_P_8H}, {PSM_C_24, PSM_P_4HL}, {PSM_C_24, PSM_P_4HH}, {PSM_Z_24, PSM_P_8H},
        {PSM_Z_24, PSM_P_4HL}, {PSM_Z_24, PSM_P_4HH}, {PSM_P_4HL, PSM_P_4HH}};
    // This list is matched in the given order only, unlike the two above, so each pair is written
    // out in both directions.
    const std::vector<std::pair<uint32_t, uint32_t>> reusable = {
        {PSM_C_32, PSM_C_24},  {PSM_C_32, PSM_P_8H},  {PSM_C_32, PSM_P_4HL}, {PSM_C_32, PSM_P_4HH},
        {PSM_C_24, PSM_C_32},  {PSM_P_8H, PSM_C_32},  {PSM_P_4HL, PSM_C_32}, {PSM_P_4HH, PSM_C_32},
        {PSM_Z_32, PSM_Z_24},  {PSM_Z_24, PSM_Z_32}};
    auto listed = [](const std::vector<std::pair<uint32_t, uint32_t>>& pairs, uint32_t a, uint32_t b,
                     bool symmetric) {
        for (auto [x, y] : pairs)
            if ((x == a && y == b) || (symmetric && x == b && y == a))
                return true;
        return false;
    };
    // All 64 x 64 pairs are tried, including codes without a format; for layout and reuse those
    // match nothing but themselves.
    for (uint32_t a = 0; a < 64; a++) {
        for (uint32_t b = 0; b < 64; b++) {
            EXPECT_EQ(GSPsmSameLayout(a, b), a == b || listed(sameLayout, a, b, true)) << a << " " << b;
            // Sharing bits is the default answer: a pair that is not listed as disjoint counts as
            // sharing, even when one of its codes is unassigned.
            EXPECT_EQ(GSPsmSharesBits(a, b), !listed(disjoint, a, b, true)) << a << " " << b;
            EXPECT_EQ(GSPsmReusable(a, b), a == b || listed(reusable, a, b, false)) << a << " " << b;
            // A row holds one bit for each partner format, and a set bit marks a disjoint partner.
            // The row of C_24 has the bit for P_8H set, while the row of C_32 is 0 because it
            // shares bits with every format.
            EXPECT_EQ(GSPsmBitClear(b, GSPsmCompatRow(a)), GSPsmSharesBits(a, b));
        }
    }
    EXPECT_FALSE(GSPsmSharesBits(PSM_C_24, PSM_P_8H));
    EXPECT_TRUE(GSPsmSharesBits(PSM_C_32, PSM_P_8H));
    EXPECT_EQ(GSPsmCompatRow(PSM_C_32), 0u);
    // Codes past 63 are answered from their own rows.
    EXPECT_EQ(GSPsmCompatRow(PSM_C_24 + 64), GSPsmCompatRow(PSM_C_24));

    EXPECT_TRUE(GSPsmBitsOverlap(100, PSM_C_32, 100, PSM_P_8H));
    EXPECT_FALSE(GSPsmBitsOverlap(100, PSM_C_24, 100, PSM_P_8H));
    // Equal formats are not enough: the two address arguments count too, and 100 and 101 do not
    // overlap here.
    EXPECT_FALSE(GSPsmBitsOverlap(100, PSM_C_32, 101, PSM_C_32));
}

TEST(GSPsm, ChannelBitsAndFbmsk)
{
    // Channels are the bits 1, 2, 4 and 8 for red, green, blue and alpha. A channel drops out when
    // its whole mask byte is set: 0x00FF00FF removes red and blue, 15 - 1 - 4 = 10, while
    // 0x7F000000 leaves one alpha bit writable and keeps 15. The 16-bit format is masked by the
    // same bytes, so 0x000000FF gives 14.
    const struct {
        uint32_t psm, fbmsk, channels, masked;
    } cases[] = {
        {PSM_C_32, 0, 15, 15},          {PSM_C_32, 0xFF000000, 15, 7}, {PSM_C_32, 0x00FF00FF, 15, 10},
        {PSM_C_32, 0xFFFFFFFF, 15, 0},  {PSM_C_32, 0x7F000000, 15, 15}, {PSM_C_24, 0, 7, 7},
        {PSM_Z_24, 0x0000FF00, 7, 5},   {PSM_P_8H, 0, 8, 8},           {PSM_P_4HL, 0xFF000000, 8, 0},
        {PSM_P_4HH, 0x00FFFFFF, 8, 8},  {PSM_C_16, 0x000000FF, 15, 14}, {0x3F, 0, 15, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GSPsmChannelBits(c.psm), c.channels) << c.psm;
        EXPECT_EQ(GSPsmChannelBitsWithFbmsk(c.psm, c.fbmsk), c.masked) << c.psm << " " << std::hex << c.fbmsk;
    }
    // A mask can take channels away but not add any, so P_8H, which has alpha alone, stays within
    // 8.
    for (uint32_t fbmsk : {0u, 0x12345678u, 0xFFFFFFFFu})
        EXPECT_LE(GSPsmChannelBitsWithFbmsk(PSM_P_8H, fbmsk), 8u);
}

TEST(GSPsm, RendererTypeFollowsTheActiveConfiguration)
{
    // The configuration is shared by the whole test program, so the old code is kept here and
    // restored at the end. EXPECT checks carry on after a failure, so the restoring line is still
    // reached.
    const int8_t saved = ActiveGSConfig.RendererCode;
    // Relies on the starting code being -1; a test that ran earlier in the same process and left
    // another value behind would make this fail.
    EXPECT_EQ(GSGetRendererType(), -1);
    EXPECT_TRUE(GSIsHardwareRenderer());
    ActiveGSConfig.RendererCode = 13;
    EXPECT_EQ(GSGetRendererType(), 13);
    // Of the three codes tried, 13 is the one that is not hardware; -1 and 12 both are.
    EXPECT_FALSE(GSIsHardwareRenderer());
    ActiveGSConfig.RendererCode = 12;
    EXPECT_TRUE(GSIsHardwareRenderer());
    ActiveGSConfig.RendererCode = saved;
}
