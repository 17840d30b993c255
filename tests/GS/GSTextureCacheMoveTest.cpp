// Local-to-local moves between cached targets on the recording device:
// refusals, the copies' channels, the continuation of a split move and the
// in-place channel shift.
#include "GSActiveConfig.h"
#include "GSPsm.h"
#include "GSRendererHWTestSupport.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include <gtest/gtest.h>

namespace {

using Target = GSTextureCache::Target;

RecordingTexture* Tex(const Target* t) { return static_cast<RecordingTexture*>(t->texture); }

struct MoveRig {
    HWRendererRig rig;
    GSTextureCache& cache = rig.cache();
    Target* Add(uint32_t bp, uint32_t bw, uint32_t psm, int32_t w, int32_t h, uint32_t seed)
    {
        Target* t = AddTestTarget(cache, *rig.device, bp, bw, psm, 0, w, h);
        FillTexture(t->texture, seed);
        return t;
    }
};

struct Refusal {
    const char* name;
    uint32_t spsm, dpsm;
    float dstScale;
    int32_t dy, h;
    bool withSource;
};

class MoveRefused : public testing::TestWithParam<Refusal> {};

TEST_P(MoveRefused, LeavesTheCopyToMemory)
{
    const Refusal& c = GetParam();
    MoveRig m;
    if (c.withSource)
        m.Add(0, 2, PSM_C_32, 128, 64, 1);
    Target* dst = m.Add(0x1000, 2, PSM_C_32, 128, 1024, 2);
    dst->scale = c.dstScale;
    const std::vector<uint8_t> before = Tex(dst)->pixels;
    EXPECT_FALSE(m.cache.MoveLocalToLocal(0, 2, c.spsm, 0, 0, 0x1000, 2, c.dpsm, 0, c.dy, 64, c.h));
    EXPECT_EQ(Tex(dst)->pixels, before);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveRefused,
    testing::Values(Refusal{"scaleMismatch", PSM_C_32, PSM_C_32, 2.0f, 0, 32, true},
                    Refusal{"pastHeight1280", PSM_C_32, PSM_C_32, 1.0f, 1250, 64, true},
                    Refusal{"bppDiffers", PSM_C_32, PSM_C_16, 1.0f, 0, 32, true},
                    Refusal{"paletteNotP8H", PSM_P_8, PSM_P_8, 1.0f, 0, 32, true},
                    Refusal{"noSourceTarget", PSM_C_32, PSM_C_32, 1.0f, 0, 32, false}),
    [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(Move, BetweenTargetsCopiesTheRectangle)
{
    MoveRig m;
    Target* src = m.Add(0, 2, PSM_C_32, 128, 64, 1);
    Target* dst = m.Add(0x1000, 2, PSM_C_32, 128, 64, 2);
    ASSERT_TRUE(m.cache.MoveLocalToLocal(0, 2, PSM_C_32, 8, 4, 0x1000, 2, PSM_C_32, 40, 20, 16, 8));
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 16; x++)
            ASSERT_EQ(Tex(dst)->Pixel32(40 + x, 20 + y), Tex(src)->Pixel32(8 + x, 4 + y)) << x << "," << y;
}

// A target whose dirty areas over the move cannot be uploaded (no texture
// for the upload): the move is left to GS memory, the destination keeps its
// texels and both keep their areas.
TEST(Move, DirtyAreasThatCouldNotUploadLeaveTheCopyToMemory)
{
    for (const bool dirtySource : {true, false}) {
        MoveRig m;
        Target* src = m.Add(0, 2, PSM_C_32, 128, 64, 1);
        Target* dst = m.Add(0x1000, 2, PSM_C_32, 128, 64, 2);
        Target* dirty = dirtySource ? src : dst;
        dirty->AddDirtyArea({0, 0, 32, 16}, PSM_C_32, 2, 15, 0);
        const std::vector<uint8_t> before = Tex(dst)->pixels;
        m.rig.device->failAllCreates = true;
        EXPECT_FALSE(m.cache.MoveLocalToLocal(0, 2, PSM_C_32, 0, 0, 0x1000, 2, PSM_C_32, 0, 0, 64, 32)) << dirtySource;
        m.rig.device->failAllCreates = false;
        EXPECT_EQ(Tex(dst)->pixels, before) << dirtySource;
        EXPECT_FALSE(dirty->dirty.empty()) << dirtySource;
    }
}

TEST(Move, P8HToP8HCopiesOnlyAlpha)
{
    MoveRig m;
    Target* src = m.Add(0, 2, PSM_C_32, 128, 64, 1);
    Target* dst = m.Add(0x1000, 2, PSM_C_32, 128, 64, 2);
    const std::vector<uint8_t> before = Tex(dst)->pixels;
    ASSERT_TRUE(m.cache.MoveLocalToLocal(0, 2, PSM_P_8H, 0, 0, 0x1000, 2, PSM_P_8H, 0, 0, 64, 32));
    for (int32_t y = 0; y < 32; y += 7)
        for (int32_t x = 0; x < 64; x += 5) {
            const uint32_t old = before[(y * 128 + x) * 4] | before[(y * 128 + x) * 4 + 1] << 8 |
                                 before[(y * 128 + x) * 4 + 2] << 16;
            EXPECT_EQ(Tex(dst)->Pixel32(x, y) & 0xFFFFFF, old);
            EXPECT_EQ(Tex(dst)->Pixel32(x, y) >> 24, Tex(src)->Pixel32(x, y) >> 24);
        }
}

TEST(Move, SplitMoveContinuesThroughTheRememberedTargets)
{
    MoveRig m;
    Target* src = m.Add(0, 2, PSM_C_32, 128, 64, 1);
    Target* dst = m.Add(0x1000, 2, PSM_C_32, 128, 64, 2);
    ASSERT_TRUE(m.cache.MoveLocalToLocal(0, 2, PSM_C_32, 0, 0, 0x1000, 2, PSM_C_32, 0, 0, 64, 32));
    EXPECT_EQ(m.cache.lastMove.sourceEnd, 32);
    EXPECT_EQ(m.cache.lastMove.destinationEnd, 0x1020);
    // The second page of both buffers, addressed from its own block.
    ASSERT_TRUE(m.cache.MoveLocalToLocal(32, 2, PSM_C_32, 0, 0, 0x1020, 2, PSM_C_32, 0, 0, 64, 32));
    EXPECT_EQ(Tex(dst)->Pixel32(64, 0), Tex(src)->Pixel32(64, 0));
    EXPECT_EQ(Tex(dst)->Pixel32(127, 31), Tex(src)->Pixel32(127, 31));
}

// Buffers one page wide: each page goes to its place in the targets' own
// layouts, in one batch (the source's second and third pages sit side by
// side and one row down in a target two pages wide).
TEST(Move, NarrowBuffersCopyPageByPage)
{
    MoveRig m;
    Target* src = m.Add(0, 2, PSM_C_32, 128, 64, 1);
    Target* dst = m.Add(0x1000, 1, PSM_C_32, 64, 128, 2);
    src->UpdateEndBlock();
    dst->UpdateEndBlock();
    const size_t stretches = m.rig.device->stretches.size();
    ASSERT_TRUE(m.cache.MoveLocalToLocal(32, 1, PSM_C_32, 0, 0, 0x1000, 1, PSM_C_32, 0, 32, 64, 64));
    EXPECT_EQ(m.rig.device->stretches.size() - stretches, 2u);
    for (int32_t y = 0; y < 32; y += 3)
        for (int32_t x = 0; x < 64; x += 5) {
            ASSERT_EQ(Tex(dst)->Pixel32(x, 32 + y), Tex(src)->Pixel32(64 + x, y)) << x << "," << y;
            ASSERT_EQ(Tex(dst)->Pixel32(x, 64 + y), Tex(src)->Pixel32(x, 32 + y)) << x << "," << y;
        }
    // The copied pages are newer than GS memory: a read-back takes them.
    EXPECT_TRUE(TargetGeometry::Contains(dst->drawn, GSRect{0, 32, 64, 96}));
    // Off a page boundary the general move takes it.
    EXPECT_FALSE(m.cache.CopyNarrowPages(32, 1, PSM_C_32, 0, 8, 0x1000, 1, PSM_C_32, 0, 32, 64, 32));
}

TEST(Move, OverlapInOneTargetGoesThroughATemporary)
{
    MoveRig m;
    Target* t = m.Add(0, 2, PSM_C_32, 128, 64, 1);
    const std::vector<uint8_t> before = Tex(t)->pixels;
    const size_t copies = m.rig.device->CountCalls("CopyTextureRect");
    ASSERT_TRUE(m.cache.MoveLocalToLocal(0, 2, PSM_C_32, 0, 0, 0, 2, PSM_C_32, 4, 2, 32, 16));
    EXPECT_EQ(m.rig.device->CountCalls("CopyTextureRect") - copies, 2u);
    const auto old = [&](int32_t x, int32_t y) {
        const uint8_t* p = &before[(y * 128 + x) * 4];
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
    };
    EXPECT_EQ(Tex(t)->Pixel32(4, 2), old(0, 0));
    EXPECT_EQ(Tex(t)->Pixel32(35, 17), old(31, 15));
}

TEST(Move, C16ShiftByEightPixelsWritesOnePairOfChannels)
{
    for (const bool left : {true, false}) {
        MoveRig m;
        Target* t = m.Add(0, 2, PSM_C_32, 128, 64, 1);
        uint8_t mask = 0;
        m.rig.device->onHardwareDraw = [&](const HWDrawSetup& s) { mask = s.colormask; };
        const int32_t sx = left ? 16 : 8, dx = left ? 8 : 16;
        ASSERT_TRUE(m.cache.MoveLocalToLocal(0, 2, PSM_C_16, sx, 0, 0, 2, PSM_C_16, dx, 0, 32, 16)) << left;
        EXPECT_EQ(mask, left ? 0x3 : 0xC);
        if (!left) {
            EXPECT_EQ(t->alphaMax, 255);
        }
    }
}

TEST(Move, C16OverC32TargetOtherThanEightPixelsIsRefused)
{
    MoveRig m;
    m.Add(0, 2, PSM_C_32, 128, 64, 1);
    int draws = 0;
    m.rig.device->onHardwareDraw = [&](const HWDrawSetup&) { draws++; };
    EXPECT_FALSE(m.cache.MoveLocalToLocal(0, 2, PSM_C_16, 16, 0, 0, 2, PSM_C_16, 4, 0, 32, 16));
    EXPECT_EQ(draws, 0);
}

// The targets listed at block bp, of one kind.
std::vector<Target*> TargetsAt(GSTextureCache& cache, int kind, uint32_t bp)
{
    std::vector<Target*> found;
    FastList<Target*>& list = cache.targets[kind];
    for (uint16_t i = list.First(); i; i = list.Next(i))
        if (list[i]->BaseBlock() == bp)
            found.push_back(list[i]);
    return found;
}

// A move into a base that holds a target the lookup by width misses: the
// same kind at another width is adapted (not doubled), the other kind is
// converted into the move's kind, one of another bpp is dropped, and a
// stale one (GS memory newer over the whole area) is replaced.
TEST(Move, DestinationBaseHoldingAnotherTarget)
{
    enum class Expect { Reused, Converted, Replaced };
    struct Case {
        const char* name;
        int kind;
        uint32_t psm, bw;
        bool dirtyOverArea;
        Expect expect;
    };
    for (const Case c : {Case{"same kind, wider", 0, PSM_C_32, 4, false, Expect::Reused},
                         Case{"depth of the same bpp", 1, PSM_Z_32, 2, false, Expect::Converted},
                         Case{"depth of another bpp", 1, PSM_Z_16, 2, false, Expect::Replaced},
                         Case{"same kind, wider, stale", 0, PSM_C_32, 4, true, Expect::Replaced}}) {
        MoveRig m;
        Target* src = m.Add(0, 2, PSM_C_32, 128, 64, 1);
        Target* old = AddTestTarget(m.cache, *m.rig.device, 0x1000, c.bw, c.psm, c.kind, 64 * c.bw, 64,
                                    c.kind ? GSTexture::PixelFormat::DepthStencil : GSTexture::PixelFormat::Color);
        FillTexture(old->texture, 2);
        old->texture->state = GSTexture::ContentState::Valid;
        old->colorValid = 1;
        if (c.dirtyOverArea)
            old->AddDirtyArea({0, 0, 256, 64}, c.psm, c.bw, 15, 0);
        const uint32_t converts = static_cast<uint32_t>(m.rig.device->stretches.size());
        ASSERT_TRUE(m.cache.MoveLocalToLocal(0, 2, PSM_C_32, 8, 4, 0x1000, 2, PSM_C_32, 0, 0, 64, 32)) << c.name;
        const std::vector<Target*> colour = TargetsAt(m.cache, 0, 0x1000);
        ASSERT_EQ(colour.size(), 1u) << c.name;
        Target* dst = colour[0];
        // The adapted target keeps its own width; a new one has the move's.
        EXPECT_EQ(dst->TEX0.TBW, c.expect == Expect::Reused ? c.bw : 2u) << c.name;
        if (c.kind == 1) {
            EXPECT_TRUE(TargetsAt(m.cache, 1, 0x1000).empty()) << c.name;
        }
        EXPECT_EQ(m.rig.device->stretches.size() > converts, c.expect == Expect::Converted) << c.name;
        for (int32_t y = 0; y < 32; y += 5)
            for (int32_t x = 0; x < 64; x += 7)
                ASSERT_EQ(Tex(dst)->Pixel32(x, y), Tex(src)->Pixel32(8 + x, 4 + y)) << c.name << " " << x << "," << y;
    }
}

}  // namespace
