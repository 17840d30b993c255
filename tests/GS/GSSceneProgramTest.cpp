// A recompiled guest program sends a palette-textured scene through the GIF
// DMA channel; the graphics data path hands its packets to the GIF hook, and
// the GS state fed from the hook draws what the program asked for.
#include "GSSceneRun.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

using namespace gsstate;

TEST(GSSceneProgram, TheGuestScene)
{
    RecordingRenderer gs;
    uint32_t packets = 0;
    EXPECT_TRUE(RunGsScene([&](uint32_t path, const uint8_t* d, uint32_t n) {
        packets++;
        if (path == 3)
            gs.TransferGIFPath3(d, n / 16);
    }));
    ASSERT_GT(packets, 0u);

    uint8_t readback[32];
    gs.BeginLocalToHostTransfer(readback, 32);
    gs.ReadbackQuadwords(readback, 2);
    gs.FlushForReason(GSFlushReopen);

    ASSERT_EQ(gs.draws.size(), 2u);
    // The sprites, drawn when the triangles changed PRIM and ALPHA.
    EXPECT_EQ(gs.draws[0].reason, GSFlushContextChange);
    EXPECT_EQ(gs.draws[0].prim & 7, static_cast<uint64_t>(GS_SPRITE));
    EXPECT_EQ(gs.draws[0].indices.size(), 4u);
    EXPECT_EQ(TEX0Register(gs.draws[0].context.TEX0).CBP, 0x2000u);
    EXPECT_EQ(gs.draws[0].vertices[3].X, 768u);
    // The triangles with their blend.
    EXPECT_EQ(gs.draws[1].prim & 7, static_cast<uint64_t>(GS_TRIANGLELIST));
    EXPECT_EQ(gs.draws[1].indices.size(), 6u);
    EXPECT_EQ(gs.draws[1].context.ALPHA, 0x44u);
    EXPECT_EQ(gs.draws[1].vertices[1].RGBA[0], 0x41);
    EXPECT_EQ(gs.draws[1].vertices[1].Y, (53u % 200) << 4);
    // The CLUT holds the uploaded words and the readback the texture's bytes.
    EXPECT_EQ(gs.mem.clut.ClutBuffer()[3], static_cast<uint16_t>(3 * 0x0101));
    // Texture word w holds 0x03020100 + w * 0x01010101.
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(readback[i], static_cast<uint8_t>(i / 4 + i % 4));
}
