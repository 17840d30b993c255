// The hardware renderer on the OpenGL device (surfaceless EGL on llvmpipe) at
// native scale against the CPU reference (a PS2GsDevice drawing with
// GSCpuBackend) on the same hand-made GIF packets: every target read back
// into GS memory, the buffers each fixture names compared within 1 LSB per
// channel on at most 0.5 % of their pixels (rasterisation edges), exactly for
// fills and moves. Fixtures whose triangles the two sample differently, or
// that draw from mip levels (which the CPU reference lacks), are compared
// with the software renderer instead. The renderer under test is a
// parameter; the reference run against itself and against a deliberately
// wrong drawing proves the harness.
#include "GLDeviceTestSupport.h"
#include "GSPsm.h"
#include "GSRendererHWEmulationSupport.h"
#include "GSRendererRuns.h"
#include "GSRendererSWSupport.h"
#include "Renderers/HW/GSRendererHW.h"
#include "graphics/PS2GsDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace gsstate;
using namespace swtest;

namespace {

using Memory = std::vector<uint8_t>;

// ---- What is compared ----

// A buffer of 32-bit pixels (C_32 or Z_32) in whole pages from `block`.
struct Region {
    const char* what;
    uint32_t block, pages;
    bool exact;
};

struct Tolerance {
    int lsb = 1;
    double share = 0.005;
};

struct Comparison {
    size_t pixels = 0, beyond = 0, changed = 0;
    int worst = 0;
    std::string first;
};

Comparison Compare(const Memory& got, const Memory& want, const Memory& before, const Region& r)
{
    Comparison c;
    const size_t begin = size_t(r.block) * kGSBlockSize, end = begin + size_t(r.pages) * 32 * kGSBlockSize;
    for (size_t at = begin; at + 4 <= end && at + 4 <= want.size(); at += 4) {
        int worst = 0;
        for (int ch = 0; ch < 4; ch++)
            worst = std::max(worst, std::abs(int(got[at + ch]) - int(want[at + ch])));
        c.pixels++;
        c.changed += std::memcmp(&want[at], &before[at], 4) != 0;
        c.worst = std::max(c.worst, worst);
        if (worst > (r.exact ? 0 : Tolerance{}.lsb) && c.beyond++ == 0)
            c.first = "byte " + std::to_string(at) + " got " + std::to_string(got[at]) + "," +
                      std::to_string(got[at + 1]) + "," + std::to_string(got[at + 2]) + "," +
                      std::to_string(got[at + 3]) + " want " + std::to_string(want[at]) + "," +
                      std::to_string(want[at + 1]) + "," + std::to_string(want[at + 2]) + "," +
                      std::to_string(want[at + 3]);
    }
    return c;
}

bool Within(const Comparison& c, const Region& r)
{
    return c.beyond == 0 || (!r.exact && double(c.beyond) <= Tolerance{}.share * double(c.pixels));
}

// The C_32 pixel (x, y) of the buffer at block `bp`, `bw` pages wide.
uint32_t Pixel(const Memory& m, int x, int y, uint32_t bp, uint32_t bw)
{
    uint32_t v;
    std::memcpy(&v, &m[size_t(GSLocalMemory::Format(PSM_C_32).PixelIndex(x, y, bp, bw)) * 4], 4);
    return v;
}

// ---- Fixtures ----

constexpr uint32_t kFrameWidth = 4;  // 256 pixels, 4 pages a row
constexpr uint32_t kZbp = 0x40;      // page 64, block 0x800: page-aligned depth

void Environment(GifStream& s, uint32_t fbp = 0, uint32_t fbw = kFrameWidth, uint64_t test = TestReg(0, 0, 0, 0, 0, 1, 1),
                 bool zwrite = false, uint32_t fbmsk = 0)
{
    s.AD({{kFRAME_1, Frame(fbp, fbw, PSM_C_32, fbmsk)}, {kSCISSOR_1, Scissor(0, fbw * 64 - 1, 0, 127)},
          {kXYOFFSET_1, 0}, {kTEST_1, test}, {kZBUF_1, Zbuf(kZbp, PSM_Z_32, !zwrite)}, {kPRMODECONT, 1},
          {kALPHA_1, 0}, {kDTHE, 0}, {kCOLCLAMP, 1}, {kPABE, 0}, {kFBA_1, 0}, {kTEXA, 0x80 | uint64_t{0x80} << 32},
          {kTEX1_1, 0}, {kCLAMP_1, Clamp(1, 1, 0, 0)}});
}

void FlatSprite(GifStream& s, uint64_t prim, int x0, int y0, int x1, int y1, uint64_t rgbaq, uint32_t z = 0)
{
    s.AD({{kPRIM, prim}, {kRGBAQ, rgbaq}, {kXYZ2, Xyz(x0 * 16, y0 * 16, z)}, {kXYZ2, Xyz(x1 * 16, y1 * 16, z)}});
}

void UvSprite(GifStream& s, uint64_t prim, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1)
{
    s.AD({{kPRIM, prim | 0x110}, {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kUV, Uv(u0 * 16, v0 * 16)},
          {kXYZ2, Xyz(x0 * 16, y0 * 16, 0)}, {kUV, Uv(u1 * 16, v1 * 16)}, {kXYZ2, Xyz(x1 * 16, y1 * 16, 0)}});
}

// A Gouraud quad over (0, 0) to (w, h) as a triangle strip, one colour a corner.
void GouraudQuad(GifStream& s, int w, int h, const uint64_t (&corners)[4])
{
    s.AD({{kPRIM, GS_TRIANGLESTRIP | 8}, {kRGBAQ, corners[0]}, {kXYZ2, Xyz(0, 0, 0)}, {kRGBAQ, corners[1]},
          {kXYZ2, Xyz(w * 16, 0, 0)}, {kRGBAQ, corners[2]}, {kXYZ2, Xyz(0, h * 16, 0)}, {kRGBAQ, corners[3]},
          {kXYZ2, Xyz(w * 16, h * 16, 0)}});
}

GifStream Clear()
{
    GifStream s;
    Environment(s, 0, kFrameWidth, TestReg(0, 0, 0, 0, 0, 1, 1), true);
    FlatSprite(s, GS_SPRITE, 0, 0, 256, 128, Rgbaq(0x30, 0x60, 0x90, 0x40), 0x123456);
    return s;
}

GifStream FlatSprites()
{
    GifStream s;
    Environment(s);
    for (int i = 0; i < 12; i++)
        FlatSprite(s, GS_SPRITE, 3 + 17 * i, 5 + 7 * i, 40 + 17 * i, 30 + 8 * i, Rgbaq(20 * i, 255 - 9 * i, 7 * i, 0x80));
    return s;
}

GifStream FlatTriangles()
{
    GifStream s;
    Environment(s);
    for (int i = 0; i < 8; i++)
        s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, Rgbaq(30 * i, 90, 255 - 30 * i, 0x80)},
              {kXYZ2, Xyz((10 + 20 * i) * 16, 10 * 16, 0)}, {kXYZ2, Xyz((60 + 20 * i) * 16, (30 + 5 * i) * 16, 0)},
              {kXYZ2, Xyz((20 + 15 * i) * 16, (100 + 3 * i) * 16, 0)}});
    return s;
}

GifStream GouraudTriangles()
{
    GifStream s;
    Environment(s);
    for (int i = 0; i < 6; i++)
        s.AD({{kPRIM, GS_TRIANGLELIST | 8}, {kRGBAQ, Rgbaq(255, 0, 40 * i, 0x80)}, {kXYZ2, Xyz((10 + 30 * i) * 16, 8 * 16, 0)},
              {kRGBAQ, Rgbaq(0, 255, 0, 0x80)}, {kXYZ2, Xyz((90 + 25 * i) * 16, (40 + 9 * i) * 16, 0)},
              {kRGBAQ, Rgbaq(0, 0, 255, 0x80)}, {kXYZ2, Xyz((30 + 20 * i) * 16, (120 + i) * 16, 0)}});
    return s;
}

GifStream TexturedSprites()
{
    GifStream s;
    UploadRandomImage(s, 0x1000, 1, 64, 64, 3);
    Environment(s);
    s.AD({{kTEX0_1, Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEXFLUSH, 0}});
    for (int i = 0; i < 3; i++)
        UvSprite(s, GS_SPRITE, 10 + 80 * i, 20 + 20 * i, 74 + 80 * i, 84 + 20 * i, 0, 0, 64, 64);
    // MODULATE by a colour other than 1.0.
    s.AD({{kTEX0_1, Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 0)}});
    s.AD({{kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, Rgbaq(64, 200, 128, 100)}, {kUV, 0}, {kXYZ2, Xyz(0, 0, 0)},
          {kUV, Uv(32 * 16, 32 * 16)}, {kXYZ2, Xyz(32 * 16, 32 * 16, 0)}});
    return s;
}

GifStream TexturedTriangles()
{
    GifStream s;
    UploadRandomImage(s, 0x1000, 1, 64, 64, 4);
    Environment(s);
    s.AD({{kTEX0_1, Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEXFLUSH, 0}});
    // One quad as two STQ triangles, 1:1 texels.
    const float q = 1.0f;
    s.AD({{kPRIM, GS_TRIANGLESTRIP | 0x10}, {kRGBAQ, Rgbaq(128, 128, 128, 128, q)}, {kST, St(0, 0)},
          {kXYZ2, Xyz(20 * 16, 20 * 16, 0)}, {kST, St(1, 0)}, {kXYZ2, Xyz(84 * 16, 20 * 16, 0)},
          {kST, St(0, 1)}, {kXYZ2, Xyz(20 * 16, 84 * 16, 0)}, {kST, St(1, 1)}, {kXYZ2, Xyz(84 * 16, 84 * 16, 0)}});
    return s;
}

// A random background (colour and alpha), then one 6 x 6 sprite per blend
// equation over the selectors the emulation grid covers (A, B, C, D 0 to 3,
// the reserved 3 included) with FIX 0x50, each in its own colour and alpha;
// COLCLAMP on.
GifStream BlendGrid()
{
    GifStream s;
    UploadRandomImage(s, 0, kFrameWidth, 256, 128, 7);
    Environment(s);
    int cell = 0;
    for (uint32_t a = 0; a < 4; a++)
        for (uint32_t b = 0; b < 4; b++)
            for (uint32_t c = 0; c < 4; c++)
                for (uint32_t d = 0; d < 4; d++, cell++) {
                    const int x = 8 * (cell % 32), y = 8 * (cell / 32);
                    s.AD({{kALPHA_1, AlphaWord(a, b, c, d, 0x50)}});
                    FlatSprite(s, GS_SPRITE | 0x40, x, y, x + 6, y + 6,
                               Rgbaq((40 + 7 * cell) % 256, (255 + 3 * cell) % 256, (17 * cell) % 256, (cell * 37) % 0xA0));
                }
    return s;
}

// Every alpha test (ATST 0 to 7) with every fail action (AFAIL 0 to 3), AREF
// 0x40, each cell four sprites of alpha 0x20 to 0x80 over a random
// background, with depth written.
GifStream AlphaTestGrid()
{
    GifStream s;
    UploadRandomImage(s, 0, kFrameWidth, 256, 128, 8);
    Environment(s, 0, kFrameWidth, TestReg(0, 0, 0, 0, 0, 1, 1), true);
    int cell = 0;
    for (uint32_t atst = 0; atst < 8; atst++)
        for (uint32_t afail = 0; afail < 4; afail++, cell++) {
            s.AD({{kTEST_1, TestReg(1, atst, 0x40, afail, 0, 1, 1)}});
            const int x = 32 * (cell % 8), y = 32 * (cell / 8);
            for (int q = 0; q < 4; q++)
                FlatSprite(s, GS_SPRITE, x + 8 * q, y, x + 8 * q + 8, y + 24,
                           Rgbaq(200 - 6 * cell, 30 * q, 5 * cell, 0x20 + 0x20 * uint32_t(q)), 0x1000 + 0x100 * uint32_t(cell));
        }
    return s;
}

// A 64 x 64 texture drawn at block 0x1000 (Gouraud), then sampled into the frame.
GifStream RenderThenSample()
{
    GifStream s;
    Environment(s, 0x80, 1);
    GouraudQuad(s, 64, 64, {Rgbaq(255, 0, 0, 0x80), Rgbaq(0, 255, 0, 0x40), Rgbaq(0, 0, 255, 0x20), Rgbaq(255, 255, 255, 0x80)});
    Environment(s);
    s.AD({{kTEX0_1, Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEXFLUSH, 0}});
    UvSprite(s, GS_SPRITE, 100, 20, 164, 84, 0, 0, 64, 64);
    return s;
}

// A target at block 0x1000 (a grid of flat sprites) read as 8-bit indices
// through an identity CLUT into the frame, alpha masked off (FBMSK
// 0xFF000000). One sprite per row pair of each 8-pixel column reads the
// texels that hold its pixels' blue bytes (every other row pair with the
// halves of its columns swapped, as the 8-bit layout stores them), so the
// frame receives the target's blue channel.
GifStream ChannelShuffle()
{
    GifStream s;
    // Entry i where a CSM 1 load reads it: bits 3 and 4 of its place swapped.
    std::vector<uint8_t> clut(256 * 4);
    for (uint32_t i = 0; i < 256; i++) {
        const uint32_t at = (i & ~0x18u) | (i & 8) << 1 | (i & 16) >> 1;
        for (int c = 0; c < 4; c++)
            clut[at * 4 + c] = uint8_t(i);
    }
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x1800, 1, PSM_C_32)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 16)}, {kTRXDIR, 0}});
    s.Image(clut);
    UploadRandomImage(s, 0, kFrameWidth, 256, 128, 9);
    Environment(s, 0x80, 1);
    for (int y = 0; y < 32; y += 4)
        for (int x = 0; x < 64; x += 8) {
            const uint32_t n = uint32_t(x / 8 + 2 * y);
            FlatSprite(s, GS_SPRITE, x, y, x + 8, y + 4, Rgbaq(37 * n % 256, 91 * n % 256, (53 * n + 11) % 256, 0x80));
        }
    Environment(s, 0, 1, TestReg(0, 0, 0, 0, 0, 1, 1), false, 0xFF000000u);
    s.AD({{kTEX0_1, Tex0(0x1000, 2, PSM_P_8, 7, 6, 1, 1) | uint64_t{0x1800} << 37 | uint64_t{1} << 61},
          {kTEXFLUSH, 0}});
    for (int k = 0; k < 16; k++)
        for (int x = 0; x < 64; x += 8) {
            const int y = 2 * k, v = 4 * k;
            if (k % 2 == 0) {
                UvSprite(s, GS_SPRITE, x, y, x + 8, y + 2, 2 * x + 8, v, 2 * x + 16, v + 2);
            } else {
                UvSprite(s, GS_SPRITE, x, y, x + 4, y + 2, 2 * x + 12, v, 2 * x + 16, v + 2);
                UvSprite(s, GS_SPRITE, x + 4, y, x + 8, y + 2, 2 * x + 8, v, 2 * x + 12, v + 2);
            }
        }
    return s;
}

// A random image at block 0x2000 moved (in GS memory, no target there) to
// block 0x3000 at an offset.
GifStream MoveInMemory()
{
    GifStream s;
    UploadRandomImage(s, 0x2000, 2, 128, 64, 10);
    s.AD({{kBITBLTBUF, Bitbltbuf(0x2000, 2, PSM_C_32, 0x3000, 2, PSM_C_32)}, {kTRXPOS, Trxpos(8, 4, 24, 12)},
          {kTRXREG, Trxreg(80, 40)}, {kTRXDIR, 2}});
    return s;
}

// A drawn target moved to another drawn target (the GPU move).
GifStream MoveBetweenTargets()
{
    GifStream s;
    Environment(s, 0x100, 2);
    FlatSprite(s, GS_SPRITE, 0, 0, 128, 64, Rgbaq(10, 20, 30, 0x40));
    FlatSprite(s, GS_SPRITE, 16, 8, 90, 50, Rgbaq(200, 100, 50, 0x80));
    Environment(s, 0x180, 2);
    FlatSprite(s, GS_SPRITE, 0, 0, 128, 64, Rgbaq(0x55, 0x66, 0x77, 0x10));
    s.AD({{kBITBLTBUF, Bitbltbuf(0x2000, 2, PSM_C_32, 0x3000, 2, PSM_C_32)}, {kTRXPOS, Trxpos(8, 4, 24, 12)},
          {kTRXREG, Trxreg(80, 40)}, {kTRXDIR, 2}});
    return s;
}

// A 16 x 16 8-bit texture through an uploaded 256-entry CLUT, DECAL.
GifStream ClutTexture()
{
    GifStream s;
    UploadRandomImage(s, 0x1800, 1, 16, 16, 11);
    std::vector<uint8_t> indices(16 * 16);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = uint8_t(i * 7);
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x1000, 1, PSM_P_8)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 16)}, {kTRXDIR, 0}});
    s.Image(indices);
    Environment(s);
    s.AD({{kTEX0_1, Tex0(0x1000, 1, PSM_P_8, 4, 4, 1, 1) | uint64_t{0x1800} << 37 | uint64_t{1} << 61},
          {kTEXFLUSH, 0}});
    UvSprite(s, GS_SPRITE, 8, 8, 72, 72, 0, 0, 16, 16);
    return s;
}

// A CLUT drawn by sprites (a target), then read by a 4-bit texture at CSA 3.
GifStream PaletteFromTargetCsa3()
{
    GifStream s;
    std::vector<uint8_t> indices(16 * 16 / 2);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = uint8_t(i * 13);
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x1000, 1, PSM_P_4)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 16)}, {kTRXDIR, 0}});
    s.Image(indices);
    Environment(s, 0xC0, 1);
    for (int i = 0; i < 8; i++)
        FlatSprite(s, GS_SPRITE, 2 * i, 0, 2 * i + 2, 16, Rgbaq(30 * i, 255 - 30 * i, 90, 0x80));
    Environment(s);
    s.AD({{kTEX0_1, Tex0(0x1000, 1, PSM_P_4, 4, 4, 1, 1) | uint64_t{0x1800} << 37 | uint64_t{3} << 56 |
                        uint64_t{1} << 61},
          {kTEXFLUSH, 0}});
    UvSprite(s, GS_SPRITE, 8, 8, 72, 72, 0, 0, 16, 16);
    return s;
}

// A CLUT drawn in a 320-pixel-wide target and read as CSM 1 from COU 2 (32
// pixels), COV 3 by an 8-bit texture.
GifStream PaletteFromTargetCsm1()
{
    GifStream s;
    std::vector<uint8_t> indices(16 * 16);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = uint8_t(i * 3 + 1);
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x1000, 1, PSM_P_8)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 16)}, {kTRXDIR, 0}});
    s.Image(indices);
    Environment(s, 0xC0, 5);
    GouraudQuad(s, 320, 8, {Rgbaq(255, 0, 0, 0x80), Rgbaq(0, 255, 0, 0x40), Rgbaq(0, 0, 255, 0x20), Rgbaq(255, 255, 0, 0x80)});
    Environment(s);
    s.AD({{kTEXCLUT, 5 | 2 << 6 | 3 << 12},
          {kTEX0_1, Tex0(0x1000, 1, PSM_P_8, 4, 4, 1, 1) | uint64_t{0x1800} << 37 | uint64_t{1} << 55 |
                        uint64_t{1} << 61},
          {kTEXFLUSH, 0}});
    UvSprite(s, GS_SPRITE, 8, 8, 72, 72, 0, 0, 16, 16);
    return s;
}

// A target made for a draw in the frame's first rows, then grown by a
// separate (blended) draw further down: the background between the two stays
// what GS memory holds.
GifStream GrownTarget()
{
    GifStream s;
    UploadRandomImage(s, 0, kFrameWidth, 256, 128, 12);
    Environment(s);
    FlatSprite(s, GS_SPRITE, 240, 8, 256, 24, Rgbaq(200, 40, 90, 0x80));
    s.AD({{kALPHA_1, AlphaWord(0, 2, 2, 2, 0x80)}});
    FlatSprite(s, GS_SPRITE | 0x40, 0, 40, 8, 48, Rgbaq(30, 160, 220, 0x60));
    return s;
}

// The colour of one quadrant (0 top left to 3 bottom right) of a mip level.
uint32_t FixedLodTexel(uint32_t level, uint32_t quadrant)
{
    return (40 + 60 * quadrant) | (30 + 80 * level) << 8 | (255 - 40 * quadrant - 50 * level) << 16 | 0x80u << 24;
}

// A 32 x 32 texture with two mip levels (MIPTBP1), each level four quadrants
// of its own colours, drawn at the fixed levels 0, 1 and 2 (LCM 1, K 0, 1.0
// and 2.0, nearest), UV-addressed in the top row and ST-addressed below.
GifStream FixedLodSprites()
{
    constexpr uint32_t kLevelBlock[3] = {0x1000, 0x1040, 0x1080};
    GifStream s;
    for (uint32_t level = 0; level < 3; level++) {
        const uint32_t size = 32 >> level;
        std::vector<uint8_t> texels(size * size * 4);
        for (uint32_t v = 0; v < size; v++)
            for (uint32_t u = 0; u < size; u++) {
                const uint32_t texel = FixedLodTexel(level, (u >= size / 2) + 2 * (v >= size / 2));
                std::memcpy(&texels[(v * size + u) * 4], &texel, 4);
            }
        s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kLevelBlock[level], 1, PSM_C_32)}, {kTRXPOS, 0},
              {kTRXREG, Trxreg(size, size)}, {kTRXDIR, 0}});
        s.Image(texels);
    }
    Environment(s);
    s.AD({{kTEX0_1, Tex0(kLevelBlock[0], 1, PSM_C_32, 5, 5, 1, 1)},
          {kMIPTBP1_1, kLevelBlock[1] | uint64_t{1} << 14 | uint64_t{kLevelBlock[2]} << 20 | uint64_t{1} << 34},
          {kTEXFLUSH, 0}});
    for (uint32_t level = 0; level < 3; level++) {
        // LCM, MXL 2, MMIN 2 (nearest level, nearest texel), K = level in 7.4.
        s.AD({{kTEX1_1, 1 | 2 << 2 | 2 << 6 | uint64_t{16 * level} << 32}});
        const int x = 8 + 48 * int(level);
        UvSprite(s, GS_SPRITE, x, 8, x + 32, 40, 0, 0, 32, 32);
        s.AD({{kPRIM, GS_SPRITE | 0x10}, {kRGBAQ, Rgbaq(128, 128, 128, 128, 1.0f)}, {kST, St(0, 0)},
              {kXYZ2, Xyz(x * 16, 56 * 16, 0)}, {kST, St(1, 1)}, {kXYZ2, Xyz((x + 32) * 16, 88 * 16, 0)}});
    }
    return s;
}

struct Fixture {
    const char* name;
    GifStream (*build)();
    std::vector<Region> regions;
    // Compared with the software renderer: the hardware renderer samples
    // triangles at pixel corners as it does (the CPU reference at pixel
    // centres), and the CPU reference draws every mip level from level 0.
    bool softwareReference = false;
};

constexpr bool kCorners = true, kMipLevels = true;

const Region kFrame{"frame", 0, 16, false};
const Region kFrameExact{"frame", 0, 16, true};
const Region kDepth{"depth", kZbp * 32, 16, false};
const Region kDepthExact{"depth", kZbp * 32, 16, true};

const std::vector<Fixture>& Fixtures()
{
    static const std::vector<Fixture> fixtures = {
        {"clear", Clear, {kFrameExact, kDepthExact}},
        {"flatSprites", FlatSprites, {kFrameExact}},
        {"flatTriangles", FlatTriangles, {kFrame}, kCorners},  // triangle edges
        {"grownTarget", GrownTarget, {kFrame}},
        {"gouraudTriangles", GouraudTriangles, {kFrame}, kCorners},  // edges, colours one step off
        {"texturedSprites", TexturedSprites, {kFrame}},
        {"texturedTriangles", TexturedTriangles, {kFrame}},
        {"blendGrid", BlendGrid, {kFrame}},
        {"alphaTestGrid", AlphaTestGrid, {kFrame, kDepth}},
        {"renderThenSample", RenderThenSample, {kFrame, {"texture", 0x1000, 2, false}}, kCorners},  // a Gouraud texture
        {"channelShuffle", ChannelShuffle, {{"frame", 0, 1, false}, {"texture", 0x1000, 1, false}}},
        {"moveInMemory", MoveInMemory, {{"destination", 0x3000, 4, true}, {"source", 0x2000, 4, true}}},
        {"moveBetweenTargets", MoveBetweenTargets, {{"destination", 0x3000, 4, true}, {"source", 0x2000, 4, true}}},
        {"clutTexture", ClutTexture, {kFrame}},
        {"fixedLodSprites", FixedLodSprites, {kFrame}, kMipLevels},
        {"paletteFromTargetCsa3", PaletteFromTargetCsa3, {kFrame, {"palette", 0x1800, 1, true}}},
        {"paletteFromTargetCsm1", PaletteFromTargetCsm1, {kFrame, {"palette", 0x1800, 5, false}},
         kCorners},  // a Gouraud palette
    };
    return fixtures;
}

// ---- Renderers under test ----

// Fresh GS memory, the packets, every result in GS memory.
using Renderer = Memory (*)(const GifStream&);

Memory CpuReference(const GifStream& s) { return gsruns::RunCpuBackEnd(s); }

// The reference with every 16th pixel of the frame 2 off in green: beyond 1
// LSB on more than 0.5 % of it.
Memory WrongDrawing(const GifStream& s)
{
    Memory vram = CpuReference(s);
    for (size_t at = 0; at < 16 * 32 * kGSBlockSize; at += 64)
        vram[at + 1] = uint8_t(vram[at + 1] + 2);
    return vram;
}

// The software renderer, which samples triangles at pixel corners as the
// hardware renderer does.
Memory SoftwareRenderer(const GifStream& s) { return gsruns::RunSoftware(s); }

// GSRendererHW on the current device (the OpenGL one) at native scale.
Memory HardwareRenderer(const GifStream& s) { return gsruns::RunHardware(s); }

struct Case {
    const char* renderer;
    Renderer draw, reference;
    size_t fixture;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.renderer << " on " << Fixtures()[c.fixture].name; }

class GLHardwareDifferential : public GLDeviceTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        saved = ActiveGSConfig;
        ActiveGSConfig.UpscaleFactor = 1.0f;
        ActiveGSConfig.paletteFromTargets = 2;
        Open();
        GSSetCurrentDevice(std::move(device));
    }
    void TearDown() override
    {
        GSSetCurrentDevice(nullptr);
        ActiveGSConfig = saved;
        GLDeviceTest::TearDown();
    }
    GSConfig saved;
};

TEST_P(GLHardwareDifferential, MatchesItsReference)
{
    const Fixture& f = Fixtures()[GetParam().fixture];
    const GifStream s = f.build();
    const Memory want = GetParam().reference(s), got = GetParam().draw(s), before(kGSMemorySize, 0);
    for (const Region& r : f.regions) {
        const Comparison c = Compare(got, want, before, r);
        EXPECT_GT(c.changed, 0u) << r.what << ": the reference drew nothing there";
        EXPECT_TRUE(Within(c, r)) << r.what << ": " << c.beyond << " of " << c.pixels << " pixels beyond "
                                  << (r.exact ? 0 : Tolerance{}.lsb) << " (worst " << c.worst << "), first at "
                                  << c.first;
    }
}

// The comparison fails when it should: a drawing 2 off on every 16th pixel
// of the frame, and 1 off on a single pixel where the comparison is exact.
TEST(GLHardwareDifferentialHarness, TheComparisonFailsOnAWrongDrawing)
{
    for (const Fixture& f : Fixtures()) {
        const GifStream s = f.build();
        const Memory want = CpuReference(s), wrong = WrongDrawing(s), before(kGSMemorySize, 0);
        for (const Region& r : f.regions) {
            if (r.block != 0)
                continue;
            EXPECT_FALSE(Within(Compare(wrong, want, before, r), r)) << f.name << " " << r.what;
        }
        for (const Region& r : f.regions) {
            if (!r.exact)
                continue;
            Memory offByOne = want;
            offByOne[size_t(r.block) * kGSBlockSize + 2] ^= 1;
            EXPECT_FALSE(Within(Compare(offByOne, want, before, r), r)) << f.name << " " << r.what;
        }
    }
}

// The shuffle fixture is one a single-channel shuffle stands for: on the
// CPU reference the frame's colour is the target's blue at every pixel.
TEST(GLHardwareDifferentialHarness, TheChannelShuffleMovesTheTargetsBlue)
{
    const Memory m = CpuReference(ChannelShuffle());
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) {
            const uint32_t blue = Pixel(m, x, y, 0x1000, 1) >> 16 & 0xFF;
            ASSERT_EQ(Pixel(m, x, y, 0, 1) & 0xFFFFFF, blue * 0x010101u) << x << "," << y;
        }
}

// The mip fixture's reference draws each sprite from its own level: the
// centre of every quadrant has that level's colour there.
TEST(GLHardwareDifferentialHarness, TheSoftwareRendererSamplesEachFixedLevel)
{
    const Memory m = SoftwareRenderer(FixedLodSprites());
    for (uint32_t level = 0; level < 3; level++)
        for (int y0 : {8, 56})
            for (uint32_t q = 0; q < 4; q++) {
                const int x = 8 + 48 * int(level) + 8 + 16 * int(q & 1), y = y0 + 8 + 16 * int(q >> 1);
                EXPECT_EQ(Pixel(m, x, y, 0, kFrameWidth), FixedLodTexel(level, q))
                    << "level " << level << " at " << x << "," << y;
            }
}

std::vector<Case> Cases(const char* renderer, Renderer draw)
{
    std::vector<Case> out;
    for (size_t i = 0; i < Fixtures().size(); i++)
        out.push_back({renderer, draw,
                       draw != CpuReference && Fixtures()[i].softwareReference ? SoftwareRenderer : CpuReference, i});
    return out;
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.renderer) + "_" + Fixtures()[info.param.fixture].name;
}

// The reference against itself: every fixture draws, and the same way twice.
INSTANTIATE_TEST_SUITE_P(Reference, GLHardwareDifferential, testing::ValuesIn(Cases("cpu", CpuReference)), CaseName);
INSTANTIATE_TEST_SUITE_P(Hardware, GLHardwareDifferential, testing::ValuesIn(Cases("gl", HardwareRenderer)),
                         CaseName);

}  // namespace
