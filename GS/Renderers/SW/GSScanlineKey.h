// The 64-bit selector of the software rasterizer's per-pixel routines: every
// decision the scanline code makes for one draw. Equal keys share routines, so
// the draw set-up leaves every bit a draw does not need at 0.
#pragma once

#include <cstdint>
#include <string>

union GSScanlineKey {
    struct {
        // Word 0.
        uint32_t fpsm : 2;   // frame pixel class: 0 32-bit, 1 24-bit, 2 16-bit, 3 none
        uint32_t zpsm : 2;   // depth pixel class, same coding
        uint32_t ztst : 2;   // GS ZTST
        uint32_t atst : 3;   // GS ATST
        uint32_t afail : 2;  // GS AFAIL
        uint32_t iip : 1;
        uint32_t tfx : 3;    // 4 = no texture
        uint32_t tcc : 1;
        uint32_t fst : 1;
        uint32_t ltf : 1;
        uint32_t tlu : 1;
        uint32_t fge : 1;
        uint32_t date : 1;
        uint32_t abe : 1;
        uint32_t aba : 2;
        uint32_t abb : 2;
        uint32_t abc : 2;
        uint32_t abd : 2;
        uint32_t pabe : 1;
        uint32_t aa1 : 1;
        // Word 1.
        uint32_t fwrite : 1;
        uint32_t ftest : 1;
        uint32_t rfb : 1;
        uint32_t zwrite : 1;
        uint32_t ztest : 1;
        uint32_t zoverflow : 1;
        uint32_t zclamp : 1;
        uint32_t wms : 2;
        uint32_t wmt : 2;
        uint32_t datm : 1;
        uint32_t colclamp : 1;
        uint32_t fba : 1;
        uint32_t dthe : 1;
        uint32_t prim : 2;  // 0 point, 1 line, 2 triangle, 3 sprite
        uint32_t edge : 1;
        uint32_t tw : 3;    // texture row pitch exponent minus 3
        uint32_t lcm : 1;
        uint32_t mmin : 2;
        uint32_t notest : 1;
        uint32_t zequal : 1;
        uint32_t debugBreak : 1;
        uint32_t : 5;
    };
    struct {
        uint32_t word0;
        uint32_t word1;
    };
    uint64_t key;

    static constexpr uint32_t kInitialWord0 = 0x3FC0404F;
    static constexpr uint32_t kPrimShift = 15;
    static constexpr uint32_t kSetupMask0 = 0x0009F800;
    static constexpr uint32_t kSetupMask1 = 0x0301803B;
    static constexpr uint64_t kEdgeClear = 0xFFFDFFF7FFFFFFFFull;  // clears zwrite and edge
    static constexpr uint64_t kEdgeSet = 0x0002000000000000ull;

    // The key the draw set-up starts from for a primitive class.
    static GSScanlineKey Initial(uint32_t primClass)
    {
        GSScanlineKey k;
        k.key = kInitialWord0 | static_cast<uint64_t>((primClass & 3) << kPrimShift) << 32;
        return k;
    }
    static GSScanlineKey FromValue(uint64_t value)
    {
        GSScanlineKey k;
        k.key = value;
        return k;
    }

    // fwrite and ftest as one number: non-zero when the frame is touched.
    uint32_t fb() const { return word1 & 3; }
    // zwrite and ztest as one number: non-zero when depth is touched.
    uint32_t zb() const { return (word1 >> 3) & 3; }

    GSScanlineKey EdgeKey() const { return FromValue((key & kEdgeClear) | kEdgeSet); }
    GSScanlineKey SetupKey() const
    {
        return FromValue((word0 & kSetupMask0) | static_cast<uint64_t>(word1 & kSetupMask1) << 32);
    }
};
static_assert(sizeof(GSScanlineKey) == 8);

// The key's text form, as the draw-scanline choice file comments its lines.
std::string SelectorToString(GSScanlineKey key);
