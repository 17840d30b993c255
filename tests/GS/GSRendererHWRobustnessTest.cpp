// Random GIF streams through the hardware renderer, built with the address
// and undefined-behaviour sanitizers: uploads, moves, draws (sized, judged,
// expanded, shuffles detected and rewritten, drawn on the CPU or filled)
// and V-syncs touch nothing outside GS memory and the state's buffers, and
// leave the cache's lists and byte totals consistent.
#include "GSActiveConfig.h"
#include "GSRandomGif.h"
#include "GSRendererHWTestSupport.h"
#include "Renderers/Common/HWDrawHelpers.h"

#include <gtest/gtest.h>

// The code region generated code runs from is never released; the stack of
// its area object's allocation may hold no CodeRegion.cpp frame to match
// (draws the software fallback renders reach it here).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:CodeRegion.cpp\nleak:SharedMemoryMappingArea::CreateNear\n";
}

namespace {

// Runs the draw analysis of every flushed draw; the rewrites on a copy of
// nothing but the queue the state hands over.
class AnalysingRenderer final : public GSRendererHW {
public:
    void DrawPrimitives() override
    {
        CaptureDrawContext();
        int32_t size[2];
        GetValidSize(nullptr, false, size);
        EXPECT_LE(size[0], 2047);
        EXPECT_LE(size[1], 2047);
        IsChannelShuffleDraw();
        NextDrawBlendsIntoSameFrame();
        DrawWritesColor();
        BlendUsesSourceColour();
        BlendUsesSourceAlpha();
        TextureIsDrawTarget(TEX0Register(m_draw_ctx.TEX0).TBP0, false);
        TextureWasJustFilled({0, 0, 16, 16});
        DetectTextureShuffle();
        if (m_texture_shuffle.mask > 0x1FF)
            ADD_FAILURE() << "shuffle mask " << m_texture_shuffle.mask;
        if (m_split_clear.pages ? !ContinueLargeClear() : false)
            FinishLargeClear();
        else if (IsClearCandidate())
            TryLargeClear();
        if (vertexTrace.primClass == 3 && TryFoldSplitDraw(m_draw_ctx.TEX0, {0, 0, 640, 448}))
            ApplyPendingSplit();
        m_split_shuffle = {};
        if (m_texture_shuffle.kind)
            ConvertTextureShuffleDraw(nullptr, nullptr);
        else if (CanDrawSpriteOnCpu())
            DrawSpriteIntoLocalMemory();
        else if (vertexTrace.primClass == 3 && (drawSerial & 1))
            TryFillClear(false, false, true, 0x3FFF, false, false, true, 0x3FFF);
        else if (vertexTrace.primClass == 3)
            ExpandSpritesToTriangles();
        else if (vertexTrace.primClass == 1)
            ExpandLineIndices();
        draws++;
    }
    int draws = 0;
};

void ExpectConsistent(GSTextureCache& tc)
{
    uint64_t targets = 0, sources = 0, fromTargets = 0;
    for (int kind = 0; kind < 2; kind++) {
        FastList<GSTextureCache::Target*>& list = tc.targets[kind];
        for (uint16_t i = list.First(); i; i = list.Next(i)) {
            ASSERT_NE(list[i]->texture, nullptr);
            EXPECT_EQ(list[i]->kind, kind);
            targets += GSTextureCache::TextureBytes(list[i]->texture);
        }
    }
    for (const GSTextureCache::Source* s : tc.sourceMap.sources) {
        if (!s->texture || s->shared || s->hashEntry)
            continue;
        (s->fromTarget ? fromTargets : sources) += GSTextureCache::TextureBytes(s->texture);
    }
    EXPECT_EQ(tc.targetBytes, targets + fromTargets);
    EXPECT_LE(sources, tc.sourceBytes);
}

// 400 random streams with a V-sync after every fourth, the cache checked
// after each.
void RunRandomStreams(GSRendererHW& r)
{
    const auto privileged = std::make_unique<GSPrivilegedRegisters>();
    r.SetPrivilegedRegisters(privileged.get());
    for (uint32_t seed = 1; seed <= 400; seed++) {
        const std::vector<uint8_t> s = gsrandom::Stream(seed, 24);
        r.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
        r.FlushForReason(GSFlushIdle);
        if (seed % 4 == 0)
            r.OnVSync(0, true, seed % 8 == 0);
        ExpectConsistent(*g_texture_cache);
    }
    r.SetPrivilegedRegisters(nullptr);
}

TEST(GSRendererHWRobustness, RandomStreamsKeepTheCacheConsistent)
{
    ConfigGuard guard;
    GSSetCurrentDevice(std::make_unique<RecordingDevice>());
    {
        AnalysingRenderer r;
        RunRandomStreams(r);
        EXPECT_GT(r.draws, 100) << r.draws;
    }
    GSSetCurrentDevice(nullptr);
}

TEST(GSRendererHWRobustness, RandomStreamsThroughTheWholeDrawPath)
{
    ConfigGuard guard;
    auto owned = std::make_unique<RecordingDevice>();
    RecordingDevice* device = owned.get();
    GSSetCurrentDevice(std::move(owned));
    int issued = 0;
    device->onHardwareDraw = [&issued](const HWDrawSetup& s) {
        issued++;
        EXPECT_TRUE(s.rt || s.ds);
    };
    {
        GSRendererHW r;
        RunRandomStreams(r);
    }
    EXPECT_GT(issued, 50) << issued;
    GSSetCurrentDevice(nullptr);
}

// A batch's deferred draw keeps its temporaries until it is issued: a
// renderer destroyed before that gives them back (the leak checker sees
// any it keeps).
TEST(GSRendererHWRobustness, DestroyedRendererReturnsTheDeferredDrawsTemporaries)
{
    auto owned = std::make_unique<RecordingDevice>();
    RecordingDevice* device = owned.get();
    GSSetCurrentDevice(std::move(owned));
    const uint32_t pooled = device->targetPool.size();
    {
        GSRendererHW r;
        r.m_hazard_copy = device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color, false);
        r.m_held_depth = device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color, false);
        ASSERT_NE(r.m_hazard_copy, nullptr);
        ASSERT_NE(r.m_held_depth, nullptr);
    }
    EXPECT_EQ(device->targetPool.size(), pooled + 2);
    GSSetCurrentDevice(nullptr);
}

// A full-barrier piece is fitted into the draw area; an inverted area (from
// a draw whose bounds and scissor do not meet) gives an empty piece.
TEST(GSRendererHWRobustness, PieceCopyAreaOfAnInvertedDrawAreaIsEmpty)
{
    const struct {
        GSRect area, piece;
    } cases[] = {{{10, 10, 2, 2}, {0, 0, 64, 64}}, {{10, 0, 2, 64}, {4, 4, 8, 8}}, {{0, 0, 32, 32}, {40, 40, 80, 80}}};
    for (const auto& c : cases) {
        HWDrawSetup setup;
        std::vector<GSRect> boxes{c.piece};
        setup.drawarea = c.area;
        setup.drawlist_bbox = &boxes;
        const GSRect r = HWDrawHelpers::PieceCopyArea(setup, 0);
        EXPECT_TRUE(r.IsEmpty()) << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
        EXPECT_GE(r.x0, c.area.x0);
        EXPECT_GE(r.y0, c.area.y0);
    }
}

}  // namespace
