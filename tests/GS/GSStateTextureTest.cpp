// TEX0 application with its CLUT loads, the texture-size fitting and the mip
// level queries.
#include "GSPsm.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

using namespace gsstate;

namespace {

// tw and th are base-2 logarithms, so 6 means 64 texels, while tbw counts units of 64 texels. TCC
// and TFX have no parameter and stay 0.
uint64_t Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t cbp, uint32_t cpsm,
              uint32_t cld, uint32_t csm = 0, uint32_t csa = 0)
{
    return tbp | (uint64_t{tbw} << 14) | (uint64_t{psm} << 20) | (uint64_t{tw} << 26) | (uint64_t{th} << 30) |
           (uint64_t{cbp} << 37) | (uint64_t{cpsm} << 51) | (uint64_t{csm} << 55) | (uint64_t{csa} << 56) |
           (uint64_t{cld} << 61);
}

void Feed(GSState& gs, const GifStream& s) { gs.TransferGIFPath3(s.Data(), s.Units()); }

}  // namespace

TEST(GSStateTexture, ClutLoadsAndFlushes)
{
    RecordingRenderer gs;
    // The palette is written directly to memory, so no transfer or flush takes part. Entry i holds
    // 0xFF000000 | i in a 16 x 16 block of pixels.
    for (uint32_t i = 0; i < 256; i++)
        GSLocalMemory::Format(PSM_C_32).WritePixel(gs.mem, static_cast<int>(i % 16), static_cast<int>(i / 16),
                                                   0xFF000000 | i, 0x3000, 1);
    GifStream s;
    BasicSetup(s);
    s.AD({{kPRIM, GS_SPRITE | 0x10}, {kTEX0_1, Tex0(0x1000, 2, PSM_P_8, 6, 6, 0x3000, 0, 1)},
          {kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(320, 320, 0)}});
    Feed(gs, s);
    // The buffer holds 16-bit halves, and this is the low half of entry 5.
    EXPECT_EQ(gs.mem.clut.ClutBuffer()[5], 5u);
    EXPECT_FALSE(gs.clutReads.empty());
    EXPECT_TRUE(gs.draws.empty());
    // CLD 1 with another CLUT: the queued palette draw goes first with reason 8.
    GifStream t;
    t.AD({{kTEX0_1, Tex0(0x1000, 2, PSM_P_8, 6, 6, 0x3020, 0, 1)}});
    Feed(gs, t);
    ASSERT_EQ(gs.draws.size(), 1u);
    // The flush must come before the load, or the queued sprite would be drawn with the new
    // palette.
    EXPECT_EQ(gs.draws[0].reason, GSFlushClutChange);
    // CLD 0 twice: no load, no flush.
    const size_t reads = gs.clutReads.size();
    // The sprite queued here would show up as a second draw if either TEX0 write flushed.
    GifStream u;
    u.AD({{kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(320, 320, 0)},
          {kTEX0_1, Tex0(0x1000, 2, PSM_P_8, 6, 6, 0x3020, 0, 0)}, {kTEX0_1, Tex0(0x1000, 2, PSM_P_8, 6, 6, 0x3020, 0, 0)}});
    Feed(gs, u);
    EXPECT_EQ(gs.clutReads.size(), reads);
    EXPECT_EQ(gs.draws.size(), 1u);
    // The reserved CPSM bits are cleared.
    GifStream v;
    v.AD({{kTEX0_1, Tex0(0x1000, 2, PSM_C_32, 6, 6, 0, 0xF, 0)}});
    Feed(gs, v);
    // The write clears bits 0 and 2 of the field, so binary 1111 becomes 1010.
    EXPECT_EQ(TEX0Register(gs.env.ctxt[0].TEX0).CPSM, 0xAu);
}

TEST(GSStateTexture, DirtyBitOnlyForTheDrawnContext)
{
    RecordingRenderer gs;
    GifStream s;
    BasicSetup(s);
    s.AD({{kPRIM, GS_SPRITE}, {kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(16, 16, 0)},
          {kTEX0_2, Tex0(0x500, 1, 0, 5, 5, 0, 0, 0)}});
    Feed(gs, s);
    // The sprite uses context 1, so a change to context 2's TEX0 cannot affect it and must not
    // cause a flush.
    EXPECT_EQ(gs.dirtyRegisters & kDirtyTex0, 0u);
    GifStream t;
    t.AD({{kTEX0_1, Tex0(0x500, 1, 0, 5, 5, 0, 0, 0)}});
    Feed(gs, t);
    EXPECT_EQ(gs.dirtyRegisters & kDirtyTex0, kDirtyTex0);
    // TEXFLUSH is not seen while TEX0 is dirty.
    GifStream f;
    f.AD({{kTEXFLUSH, 0}});
    Feed(gs, f);
    EXPECT_EQ(gs.texFlushPending, 0);
}

TEST(GSStateTexture, MipBasesFromMtba)
{
    RecordingRenderer gs;
    GifStream s;
    // TEX1 sets MTBA first, because the mip bases are worked out when TEX0 is written.
    s.AD({{kTEX1_1, 1u << 9}, {kTEX0_1, Tex0(0x100, 4, PSM_C_32, 8, 8, 0, 0, 0)}});
    Feed(gs, s);
    const MIPTBPRegister m(gs.env.ctxt[0].MIPTBP1);
    // S = 8 << 16 = 512 KiB: level 1 after 1024 blocks.
    EXPECT_EQ(m.TBP1, 0x100u + 1024);
    EXPECT_EQ(m.TBW1, 2u);
    // Each level takes a quarter of the blocks of the one before: 1024 for 256 x 256 texels, then
    // 256, then 64. The buffer width halves from 4 to 2 to 1 and stops at 1.
    EXPECT_EQ(m.TBP2, 0x100u + 1024 + 256);
    EXPECT_EQ(m.TBW2, 1u);
    EXPECT_EQ(m.TBP3, 0x100u + 1024 + 256 + 64);
    EXPECT_EQ(m.TBW3, 1u);
    // C_32 with TW 10 leaves MIPTBP1 alone.
    GifStream t;
    // MTBA is still set from the first packet, so the zero survives only if this TEX0 write
    // derives no bases.
    t.AD({{kMIPTBP1_1, 0}, {kTEX0_1, Tex0(0x100, 4, PSM_C_32, 10, 8, 0, 0, 0)}});
    Feed(gs, t);
    EXPECT_EQ(gs.env.ctxt[0].MIPTBP1, 0u);
}

TEST(GSStateTexture, FitTextureSizeTable)
{
    struct Case {
        const char* name;
        uint32_t tw, th, wms, wmt, minu, maxu, minv, maxv;
        float rect[4];
        bool linear;
        uint32_t expectTw, expectTh;
    };
    // A size is the power of two that covers the texels reached. Clamped to 300 it needs 512,
    // hence 9. Region repeat reaches 0x0F | 0x100 = 271, also 9. Region clamp ends at 200 and 40,
    // hence 8 and 6, so a size can grow as well as shrink. Sizes adding up to 18 are not reduced,
    // though 10 texels would fit in 16.
    const Case cases[] = {
        {"sum 20 clamp to 300", 10, 10, 1, 1, 0, 0, 0, 0, {0, 0, 300, 300}, false, 9, 9},
        {"sum 18 unchanged", 9, 9, 1, 1, 0, 0, 0, 0, {0, 0, 10, 10}, false, 9, 9},
        {"region repeat reaches 0x10F", 6, 6, 3, 1, 0x0F, 0x100, 0, 0, {0, 0, 10, 10}, false, 9, 6},
        {"repeat below zero keeps size", 10, 10, 0, 0, 0, 0, 0, 0, {-5, -5, 3, 3}, false, 10, 10},
        {"small reach floors at 3", 10, 10, 1, 1, 0, 0, 0, 0, {0, 0, 2, 2}, false, 3, 3},
        {"region clamp", 5, 5, 2, 2, 0, 200, 0, 40, {0, 0, 500, 500}, true, 8, 6},
    };
    for (const Case& c : cases) {
        GSDrawContext ctx{};
        ctx.TEX0 = Tex0(0, 1, 0, c.tw, c.th, 0, 0, 0);
        CLAMPRegister clamp;
        clamp.WMS = c.wms;
        clamp.WMT = c.wmt;
        clamp.MINU = c.minu;
        clamp.MAXU = c.maxu;
        clamp.MINV = c.minv;
        clamp.MAXV = c.maxv;
        ctx.CLAMP = clamp.u64;
        const TEX0Register r(ctx.FitTextureSize(c.rect, c.linear, false));
        EXPECT_EQ(r.TW, c.expectTw) << c.name;
        EXPECT_EQ(r.TH, c.expectTh) << c.name;
        // With the last argument true, the register comes back unchanged whatever the coverage.
        EXPECT_EQ(ctx.FitTextureSize(c.rect, c.linear, true), ctx.TEX0) << c.name;
    }
}

TEST(GSStateTexture, Tex0ForMipLevel)
{
    RecordingRenderer gs;
    GifStream s;
    // Three level bases are packed here, 0x111 with width 2, then 0x222 and 0x333. TEX0 gives the
    // base level a size of 256 x 4.
    s.AD({{kMIPTBP1_1, 0x111 | (uint64_t{2} << 14) | (uint64_t{0x222} << 20) | (uint64_t{0x333} << 40)},
          {kTEX0_1, Tex0(0x100, 4, PSM_C_32, 8, 2, 0, 0, 0)}});
    Feed(gs, s);
    const TEX0Register l0(gs.GetTex0ForMipLevel(0));
    EXPECT_EQ(l0.TBP0, 0x100u);
    const TEX0Register l1(gs.GetTex0ForMipLevel(1));
    EXPECT_EQ(l1.TBP0, 0x111u);
    EXPECT_EQ(l1.TBW, 2u);
    EXPECT_EQ(l1.TW, 7u);
    EXPECT_EQ(l1.TH, 1u);
    const TEX0Register l3(gs.GetTex0ForMipLevel(3));
    EXPECT_EQ(l3.TBP0, 0x333u);
    // The height exponent would be 2 - 3 = -1 and stops at 0, one texel.
    EXPECT_EQ(l3.TH, 0u);
    // A level out of range falls back to the base level's address.
    const TEX0Register bad(gs.GetTex0ForMipLevel(9));
    EXPECT_EQ(bad.TBP0, 0x100u);
    // TEX1 is not written in this test, so setting mip bases alone does not turn mip levels on.
    EXPECT_FALSE(gs.UsesMipLevels());
}
