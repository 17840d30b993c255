// The heavy scene's first frames: both paths carry packets every frame, and
// the software renderer draws them into most of the displayed frame.
#include "GSActiveConfig.h"
#include "GSLocalMemory.h"
#include "HeavySceneRun.h"
#include "Renderers/SW/GSRendererSW.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kFrames = 3;

TEST(HeavyScene, EveryFrameGoesOutOnBothPaths)
{
    const std::vector<HeavySceneFrame> frames = RunHeavyScene(kFrames);
    ASSERT_EQ(frames.size(), kFrames);
    for (uint32_t f = 0; f < kFrames; f++) {
        SCOPED_TRACE(f);
        size_t path1 = 0, path3 = 0;
        for (const HeavyScenePacket& p : frames[f])
            (p.path == 1 ? path1 : path3) += p.data.size();
        // 60 batches of 30 vertices, two quadwords each and a tag.
        EXPECT_GE(path1, 60u * (30u * 32u + 16u));
        EXPECT_GE(path3, 2000u * 80u);
    }

    ActiveGSConfig.RendererCode = 13;
    InitSoftwareVertexConverters();
    isa_native::GSRendererSW renderer(2);
    for (const HeavySceneFrame& frame : frames)
        TransferHeavySceneFrame(renderer, frame);
    renderer.FlushForReason(GSFlushIdle);
    renderer.SyncWorkers();
    // The clear is a dark blue; the draws leave few of its pixels.
    size_t cleared = 0;
    for (int y = 0; y < 448; y++)
        for (int x = 0; x < 640; x++)
            cleared += (GSLocalMemory::Format(0).ReadPixel(renderer.mem, x, y, 0, 10) & 0xFFFFFF) == 0x281414;
    EXPECT_LT(cleared, 640u * 448u / 2);
}

} // namespace
