// The hardware renderer's split clears: which strip draws open and continue
// a run, across the end of GS memory too, and the frame width of the whole.
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A constant-colour C_32 strip (FBW 1) at fbp of the given rows; the next
// draw's context (recorded at the last kick) is the same with FBP next.
void ClearStrip(HWRendererRig& rig, uint32_t fbp, int32_t rows, uint32_t next)
{
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 64, rows, 0, 0, 0, 0}}, 0);
    r.vertexTrace.equal = 0xFFFFFFFF;
    r.coverageMode = 3;
    FRAMERegister frame;
    frame.FBP = fbp;
    frame.FBW = 1;
    r.context->FRAME = frame.u64;
    r.context->ZBUF = ZBUFRegister(uint64_t{1} << 32).u64;  // ZMSK
    const int32_t rect[4] = {0, 0, 64, rows};
    std::copy(rect, rect + 4, r.drawRect);
    r.CaptureDrawContext();
    r.env.ctxt[0] = *r.context;
    frame.FBP = next;
    r.env.ctxt[0].FRAME = frame.u64;
    r.drawnContextIndex = 0;
    r.dirtyRegisters = kDirtyFrame;
}

TEST(GSRendererHWSplitClear, OpensOnlyFromAThousandTwentyFourRows)
{
    for (int32_t rows : {1023, 1024}) {
        HWRendererRig rig;
        ClearStrip(rig, 0, rows, 32);
        EXPECT_EQ(rig.renderer->TryLargeClear(), rows == 1024) << rows;
    }
}

TEST(GSRendererHWSplitClear, ContinuesAcrossTheEndOfMemory)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    ClearStrip(rig, 480, 1024, 0);
    uint32_t pages = 0;
    EXPECT_TRUE(r.ClearContinuesInNextDraw({0, 0, 64, 1024}, &pages));
    EXPECT_EQ(pages, 32u);
    ASSERT_TRUE(r.TryLargeClear());
    EXPECT_EQ(r.m_split_clear.pages, 32u);
    ClearStrip(rig, 0, 1024, 33);  // the next draw leaves the run
    EXPECT_FALSE(r.ContinueLargeClear());
    EXPECT_EQ(r.m_split_clear.pages, 64u);
    r.FinishLargeClear();
    EXPECT_EQ(r.m_split_clear.pages, 0u);
    EXPECT_EQ(r.vertexQueue->tail, 2u);
    // FBW 1 with a blank display: the width comes from the display's rule;
    // the clear stays inside GS memory and is its own scissor.
    EXPECT_LE(r.drawRect[2], 2048);
    EXPECT_LE(r.drawRect[3], 2048);
    EXPECT_GT(FRAMERegister(r.m_draw_ctx.FRAME).FBW, 1u);
    EXPECT_EQ(r.context->pixelScissor[2], r.drawRect[2]);
    EXPECT_EQ(r.context->pixelScissor[3], r.drawRect[3]);
}

TEST(GSRendererHWSplitClear, FrameWidthFromACachedTarget)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    ClearStrip(rig, 0, 1024, 32);
    r.drawnContextIndex = -1;
    r.m_split_clear.pages = 40;
    AddTestTarget(rig.cache(), *rig.device, 0, 10, PSM_C_32, 0, 640, 448);
    uint64_t word = r.m_draw_ctx.FRAME;
    EXPECT_FALSE(r.DeduceFrameWidth(word, true));
    EXPECT_TRUE(r.DeduceFrameWidth(word, false));
    EXPECT_EQ(FRAMERegister(word).FBW, 10u);
}

}  // namespace
