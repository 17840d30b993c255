// The hardware renderer's software fallback and its per-game fix table: GIF
// streams through a hardware renderer whose draws go to the fallback (or to
// the before-draw fix), held byte for byte to the software renderer on the
// same streams, with the texture cache and transfer list it tells.
#include "GSRendererHWFallbackSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace gsstate;
using namespace swtest;
using namespace fallbacktest;

// The generated-code region lives as long as the process; whole stacks, so
// the suppression sees frames of libraries built without frame pointers.
extern "C" const char* __lsan_default_suppressions() { return "leak:CodeRegion.cpp\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

// The software renderer on the GS thread over the same stream.
std::vector<uint8_t> SoftwareMemory(const GifStream& s, bool mipmaps)
{
    InitSoftwareVertexConverters();
    isa_native::GSRendererSW sw(0);
    sw.mipmapping = mipmaps;
    std::memset(sw.mem.memoryBase, 0, kGSMemorySize);
    sw.TransferGIFPath3(s.Data(), s.Units());
    sw.FlushForReason(GSFlushIdle);
    sw.SyncWorkers();
    return {sw.mem.memoryBase, sw.mem.memoryBase + kGSMemorySize};
}

GifStream Flat()
{
    GifStream s;
    Common(s);
    for (uint32_t i = 0; i < 6; i++)
        Sprite(s, GS_SPRITE, 3 + 19 * i, 5 + 9 * i, 40 + 17 * i, 60 + 13 * i, 30 * i);
    s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, Rgbaq(30, 90, 200, 0x80)}, {kXYZ2, Xyz(10 * 16, 10 * 16, 0)},
          {kXYZ2, Xyz(160 * 16, 40 * 16, 0)}, {kXYZ2, Xyz(60 * 16, 200 * 16, 0)}});
    return s;
}

GifStream Textured()
{
    GifStream s;
    Common(s);
    UploadRandomImage(s, kTbp, 1, 64, 64, 3);
    s.AD({{kTEX0_1, Tex0(kTbp, 1, PSM_C_32, 6, 6, 1, 0)}, {kTEX1_1, 0}, {kCLAMP_1, Clamp(0, 0, 0, 0)},
          {kTEXFLUSH, 0}});
    Sprite(s, GS_SPRITE | 0x10 | 0x100, 10, 20, 140, 110);
    Sprite(s, GS_SPRITE | 0x10 | 0x100, 100, 120, 164, 184);
    return s;
}

GifStream Mipmapped()
{
    GifStream s;
    Common(s);
    UploadRandomImage(s, kTbp, 1, 64, 64, 4);
    UploadRandomImage(s, 0x1800, 1, 32, 32, 5);
    // MXL 1, MMIN 4 (nearest of the nearest level), K chosen for level 1.
    const uint64_t tex1 = uint64_t{1} << 2 | uint64_t{4} << 6 | uint64_t{16} << 32;
    s.AD({{kTEX0_1, Tex0(kTbp, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, tex1},
          {kMIPTBP1_1, 0x1800 | uint64_t{1} << 14}, {kCLAMP_1, Clamp(1, 1, 0, 0)}, {kTEXFLUSH, 0}});
    // STQ with Q varying, so that the level of detail is computed.
    s.AD({{kPRIM, GS_TRIANGLESTRIP | 0x10}, {kST, St(0, 0)}, {kRGBAQ, Rgbaq(128, 128, 128, 128, 1.0f)},
          {kXYZ2, Xyz(0, 0, 0)}, {kST, St(2.0f, 0)}, {kRGBAQ, Rgbaq(128, 128, 128, 128, 2.0f)},
          {kXYZ2, Xyz(200 * 16, 0, 0)}, {kST, St(0, 1.0f)}, {kRGBAQ, Rgbaq(128, 128, 128, 128, 1.0f)},
          {kXYZ2, Xyz(0, 100 * 16, 0)}});
    return s;
}

GifStream AlphaTested()
{
    GifStream s;
    // Alpha GEQUAL 0x40, failed pixels kept out of the frame.
    Common(s, TestReg(1, 5, 0x40, 0, 0, 1, 1));
    for (uint32_t i = 0; i < 8; i++) {
        s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, Rgbaq(25 * i, 200, 50, 0x20 * (i % 4))},
              {kXYZ2, Xyz((4 + 19 * i) * 16, (6 + 11 * i) * 16, 0)},
              {kXYZ2, Xyz((70 + 11 * i) * 16, (90 + 7 * i) * 16, 0)}});
    }
    return s;
}

GifStream Blended()
{
    GifStream s = Flat();
    // (Cs - Cd) x As + Cd, Gouraud triangles over the sprites.
    s.AD({{kALPHA_1, 0 | (1 << 2) | (0 << 4) | (1 << 6)}});
    s.AD({{kPRIM, GS_TRIANGLELIST | 8 | 0x40}, {kRGBAQ, Rgbaq(255, 0, 40, 0x40)}, {kXYZ2, Xyz(5 * 16, 8 * 16, 0)},
          {kRGBAQ, Rgbaq(0, 255, 0, 0x70)}, {kXYZ2, Xyz(230 * 16, 40 * 16, 0)}, {kRGBAQ, Rgbaq(0, 0, 255, 0x10)},
          {kXYZ2, Xyz(60 * 16, 250 * 16, 0)}});
    return s;
}

GifStream Dithered()
{
    GifStream s;
    Common(s);
    s.AD({{kFRAME_1, Frame(0, kFbw, PSM_C_16)}, {kDTHE, 1}, {kDIMX, 0x1357246013572460ull}});
    s.AD({{kPRIM, GS_TRIANGLELIST | 8}, {kRGBAQ, Rgbaq(255, 10, 40, 0x80)}, {kXYZ2, Xyz(5 * 16, 8 * 16, 0)},
          {kRGBAQ, Rgbaq(3, 255, 7, 0x80)}, {kXYZ2, Xyz(230 * 16, 40 * 16, 0)}, {kRGBAQ, Rgbaq(9, 1, 255, 0x80)},
          {kXYZ2, Xyz(60 * 16, 250 * 16, 0)}});
    return s;
}

struct Fixture {
    const char* name;
    GifStream (*build)();
    bool mipmaps;
};

class FallbackDifferential : public testing::TestWithParam<Fixture> {};

TEST_P(FallbackDifferential, SameMemoryAsTheSoftwareRenderer)
{
    const Fixture& f = GetParam();
    const GifStream s = f.build();
    const std::vector<uint8_t> expected = SoftwareMemory(s, f.mipmaps);

    FallbackRig rig(f.mipmaps);
    // A target and source over the frame, made before the draws: the
    // fallback's writes must send the cache back to GS memory for them.
    const GSTextureCache::Target* t = rig.FrameTargetWithSource(0, kFbw, PSM_C_32);
    rig.Send(s);
    ASSERT_FALSE(rig.r->results.empty());
    for (bool drawn : rig.r->results)
        EXPECT_TRUE(drawn);
    const std::vector<uint8_t> actual = rig.Memory();
    size_t differing = 0, touched = 0;
    for (size_t i = 0; i < kGSMemorySize; i++) {
        differing += actual[i] != expected[i];
        touched += expected[i] != 0;
    }
    EXPECT_GT(touched, 0u);
    EXPECT_EQ(differing, 0u) << "of " << touched << " written bytes";
    EXPECT_FALSE(rig.SourcesLeft());
    EXPECT_TRUE(rig.TargetReadsMemoryAgain(t));
    EXPECT_EQ(rig.SoftwareDraws(), static_cast<int32_t>(rig.r->results.size()));
    // The mip-mapped fixture reads its second level from slot 1.
    EXPECT_EQ(rig.r->SoftwareStore().m_sw_textures[1] != nullptr, f.mipmaps);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FallbackDifferential,
                         testing::Values(Fixture{"flat", Flat, false}, Fixture{"textured", Textured, false},
                                         Fixture{"mipmapped", Mipmapped, true},
                                         Fixture{"alpha_tested", AlphaTested, false},
                                         Fixture{"blended", Blended, false}, Fixture{"dithered", Dithered, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The fallback's own cases ----

TEST(SoftwareFallback, DeclinedOrEmptyDrawChangesNothing)
{
    // The state never flushes a draw under an inverted scissor: the inverted
    // ones are set as the fallback is called, as a fix could meet them.
    struct Case {
        const char* name;
        uint32_t fbmsk;
        int32_t scissor[4];
    };
    const Case cases[] = {
        {"frame fully masked, no depth write", 0xFFFFFFFF, {0, 0, 256, 256}},
        {"scissor x inverted", 0, {200, 0, 101, 256}},
        {"scissor y inverted", 0, {0, 90, 256, 11}},
    };
    for (const Case& c : cases) {
        FallbackRig rig;
        GSTextureCache::Target* t = rig.FrameTargetWithSource(0, kFbw, PSM_C_32);
        const size_t transfers = rig.r->recentTransfers.size();
        rig.r->beforeCall = [&](FallbackRenderer& r) { std::copy(c.scissor, c.scissor + 4, r.context->pixelScissor); };
        GifStream s;
        Common(s, TestReg(0, 0, 0, 0, 0, 1, 1), c.fbmsk);
        Sprite(s, GS_SPRITE, 10, 10, 120, 120);
        const std::vector<uint8_t> before = rig.Memory();
        rig.Send(s);
        ASSERT_EQ(rig.r->results.size(), 1u) << c.name;
        EXPECT_FALSE(rig.r->results[0]) << c.name;
        EXPECT_EQ(rig.Memory(), before) << c.name;
        EXPECT_EQ(rig.r->recentTransfers.size(), transfers) << c.name;
        ASSERT_FALSE(g_texture_cache->targets[0].empty()) << c.name;
        EXPECT_TRUE(t->dirty.empty()) << c.name;
        EXPECT_TRUE(rig.SourcesLeft()) << c.name;
        EXPECT_EQ(rig.SoftwareDraws(), 0) << c.name;
    }
}

TEST(SoftwareFallback, FrameMaskChoosesTheInvalidatedLayout)
{
    // Only alpha written: sources reading the colour stay; alpha kept: the
    // colour is what changed; a whole write drops them all.
    struct Case {
        uint32_t fbmsk;
        uint32_t sourcePsm;
        bool sourceStays;
    };
    const Case cases[] = {
        {0x00FFFFFF, PSM_C_24, true},
        {0x00FFFFFF, PSM_P_8H, false},
        {0xFF000000, PSM_P_8H, true},
        {0xFF000000, PSM_C_24, false},
        {0, PSM_C_24, false},
    };
    for (const Case& c : cases) {
        FallbackRig rig;
        rig.FrameTargetWithSource(0, kFbw, c.sourcePsm);
        GifStream s;
        Common(s, TestReg(0, 0, 0, 0, 0, 1, 1), c.fbmsk);
        Sprite(s, GS_SPRITE, 0, 0, 64, 32);
        rig.Send(s);
        ASSERT_EQ(rig.r->results, std::vector<bool>{true});
        EXPECT_EQ(rig.SourcesLeft(), c.sourceStays)
            << std::hex << c.fbmsk << " " << c.sourcePsm;
    }
}

TEST(SoftwareFallback, RecordsTheBoxOnlyWhenAsked)
{
    struct Case {
        const char* name;
        uint64_t prim;
        std::vector<std::pair<uint32_t, uint32_t>> points;  // pixels
        GSRect box;
    };
    const Case cases[] = {
        {"one point", GS_POINTLIST, {{17, 9}}, {17, 9, 18, 10}},
        {"vertical line", GS_LINELIST, {{30, 4}, {30, 40}}, {30, 4, 31, 40}},
        {"sprite past the scissor", GS_SPRITE, {{200, 200}, {300, 280}}, {200, 200, 256, 256}},
    };
    for (const Case& c : cases) {
        for (bool record : {true, false}) {
            FallbackRig rig;
            rig.r->record = record;
            GifStream s;
            Common(s);
            s.AD({{kPRIM, c.prim}, {kRGBAQ, Rgbaq(255, 255, 255, 0x80)}});
            for (const auto& [x, y] : c.points)
                s.AD({{kXYZ2, Xyz(x * 16, y * 16, 0)}});
            rig.Send(s);
            ASSERT_EQ(rig.r->results, std::vector<bool>{true}) << c.name;
            if (!record) {
                EXPECT_TRUE(rig.r->recentTransfers.empty()) << c.name;
                continue;
            }
            ASSERT_EQ(rig.r->recentTransfers.size(), 1u) << c.name;
            const GSTransferRecord& t = rig.r->recentTransfers[0];
            EXPECT_EQ(t.rect, c.box) << c.name;
            EXPECT_EQ(t.kind, 0u);
            EXPECT_EQ(t.bitbltbuf.DBP, 0u);
            EXPECT_EQ(t.bitbltbuf.DBW, kFbw);
            EXPECT_EQ(t.bitbltbuf.DPSM, PSM_C_32);
            EXPECT_EQ(t.bitbltbuf.SBP, 0u);
            EXPECT_EQ(t.drawSerial, GSState::drawSerial);
            EXPECT_EQ(GSState::lastTransferSerial, GSState::drawSerial);
        }
    }
}

TEST(SoftwareFallback, PointsPastTheScissorStayOutside)
{
    // One point inside, one rounding to the column just past the scissor:
    // the draw's box lies inside the scissor once clamped, the points do not.
    FallbackRig rig;
    GifStream s;
    Common(s);
    s.AD({{kPRIM, GS_POINTLIST}, {kRGBAQ, Rgbaq(255, 255, 255, 0x80)}, {kXYZ2, Xyz(100 * 16, 20 * 16, 0)},
          {kXYZ2, Xyz(255 * 16 + 10, 20 * 16, 0)}});
    rig.Send(s);
    ASSERT_EQ(rig.r->results, std::vector<bool>{true});
    EXPECT_NE(Pixel(rig.r->mem, 0, kFbw, 100, 20), 0u);
    for (int x = 254; x < 258; x++)
        EXPECT_EQ(Pixel(rig.r->mem, 0, kFbw, x, 20), 0u) << x;
}

TEST(SoftwareFallback, SecondTextureReusesSlotZero)
{
    FallbackRig rig;
    GSTextureCacheSW::Texture* first = nullptr;
    rig.r->afterDraw = [&](FallbackRenderer& r) {
        GSTextureCacheSW::Texture* t = r.SoftwareStore().m_sw_textures[0].get();
        ASSERT_NE(t, nullptr);
        if (!first)
            first = t;
        EXPECT_EQ(t, first);
    };
    GifStream s;
    Common(s);
    UploadRandomImage(s, kTbp, 1, 64, 64, 7);
    UploadRandomImage(s, 0x2000, 2, 128, 32, 8);
    s.AD({{kTEX0_1, Tex0(kTbp, 1, PSM_C_32, 6, 6, 1, 1)}, {kCLAMP_1, Clamp(1, 1, 0, 0)}, {kTEXFLUSH, 0}});
    Sprite(s, GS_SPRITE | 0x10 | 0x100, 0, 0, 64, 64);
    s.AD({{kTEX0_1, Tex0(0x2000, 2, PSM_C_32, 7, 5, 1, 1)}, {kTEXFLUSH, 0}});
    Sprite(s, GS_SPRITE | 0x10 | 0x100, 64, 64, 192, 96, 0x80, 128, 32);
    rig.Send(s);
    ASSERT_EQ(rig.r->results, (std::vector<bool>{true, true}));
    // The second sprite shows the second texture, read again from GS memory.
    for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 128; x += 13)
            EXPECT_EQ(Pixel(rig.r->mem, 0, kFbw, 64 + x, 64 + y), Pixel(rig.r->mem, 0x2000, 2, x, y)) << x << "," << y;
}

TEST(SoftwareFallback, HugeTextureSizesDrawWithoutOversizedCopies)
{
    // TW and TH beyond 10 read as single texels; the copy never grows past
    // 1024 x 1024 and the draw completes.
    FallbackRig rig;
    GifStream s;
    Common(s);
    s.AD({{kTEX0_1, Tex0(kTbp, 63, PSM_C_32, 15, 15, 1, 1)}, {kCLAMP_1, Clamp(0, 0, 0, 0)}, {kTEXFLUSH, 0}});
    Sprite(s, GS_SPRITE | 0x10 | 0x100, 0, 0, 200, 200, 0x80, 4000, 4000);
    rig.Send(s);
    ASSERT_EQ(rig.r->results, std::vector<bool>{true});
    const GSTextureCacheSW::Texture* t = rig.r->SoftwareStore().m_sw_textures[0].get();
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->BufferBytes(), size_t{1024} * 1024 * 4 * 4);
}

// A 2000-pixel anti-aliased line fills the rasterizer's edge buffer; run
// under the sanitizers, nothing may be written past it.
TEST(SoftwareFallback, LongAntiAliasedLine)
{
    FallbackRig rig;
    GifStream s;
    s.AD({{kFRAME_1, Frame(0, 32, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 2047, 0, 2047)}, {kXYOFFSET_1, 0},
          {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x2000, PSM_Z_32, true)}, {kPRMODECONT, 1},
          {kALPHA_1, 0 | (1 << 2) | (0 << 4) | (1 << 6)}, {kCOLCLAMP, 1}});
    // LINE with AA1 and alpha blending: every pixel of the line an edge entry.
    s.AD({{kPRIM, GS_LINELIST | 0x40 | 0x80}, {kRGBAQ, Rgbaq(255, 128, 0, 0x80)}, {kXYZ2, Xyz(16 * 3, 16 * 5, 0)},
          {kXYZ2, Xyz(16 * 2003, 16 * 700, 0)}});
    rig.Send(s);
    ASSERT_EQ(rig.r->results, std::vector<bool>{true});
    // Both ends were drawn: the walk went on past the full buffer.
    int nearStart = 0, nearEnd = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++)
            nearStart += Pixel(rig.r->mem, 0, 32, x, y) != 0;
    for (int y = 690; y < 710; y++)
        for (int x = 1990; x < 2010 && x < 2048; x++)
            nearEnd += Pixel(rig.r->mem, 0, 32, x, y) != 0;
    EXPECT_GT(nearStart, 0);
    EXPECT_GT(nearEnd, 0);
}

} // namespace

namespace {

// A slot reset for a level whose row pitch grew (the first level got wider)
// while its own size stayed: the copy must grow with it.
TEST(SoftwareFallback, SlotResetToAWiderPitchGrowsItsCopy)
{
    FallbackRig rig;
    const uint64_t tex0 = Tex0(kTbp, 1, PSM_C_32, 0, 0);
    GSTextureCacheSW::Texture t(rig.r->mem, 3, tex0, 0);
    ASSERT_TRUE(t.Update({0, 0, 8, 8}));
    const size_t small = t.BufferBytes();
    t.Reset(8, tex0, 0);
    EXPECT_GT(t.BufferBytes(), small);
    // Under the address sanitizer a kept small copy fails here.
    EXPECT_TRUE(t.Update({0, 0, 8, 8}));
}

} // namespace
