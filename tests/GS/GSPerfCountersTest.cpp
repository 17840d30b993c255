// The renderer statistics block: frame ends, averaging, difference and dump.
#include "GSPerfCounters.h"
#include "GSPsm.h"
#include "HostFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Exercises a block of renderer statistics. Add builds up sums during a period, EndFrame counts
// each frame and notes whether it was idle, and Update turns the sums into averages per non-idle
// frame before clearing them. The other tests cover Difference, which subtracts one block from
// another, and Dump, which writes an array of values as text under one of two name lists.
TEST(GSPerfCounters, AveragesOverFramesThatWereNotIdle)
{
    GSPerfCounters p;
    p.Add(GSPerfCounters::Draw, 30);
    for (int i = 0; i < 3; i++)
        p.EndFrame(false);
    p.EndFrame(true);
    EXPECT_EQ(p.frame, 4u);
    EXPECT_EQ(p.periodFrames, 3u);
    p.Update();
    // The 30 draws are divided by the 3 non-idle frames, not by all 4, which gives 10.
    EXPECT_EQ(p.averages[GSPerfCounters::Draw], 10.0);
    EXPECT_EQ(p.counters[GSPerfCounters::Draw], 0.0);
    EXPECT_EQ(p.periodFrames, 0u);

    // 32 idle frames: the averages stay, the sums are cleared anyway.
    p.Add(GSPerfCounters::Draw, 5);
    for (int i = 0; i < 32; i++)
        p.EndFrame(true);
    p.Update();
    EXPECT_EQ(p.averages[GSPerfCounters::Draw], 10.0);
    EXPECT_EQ(p.counters[GSPerfCounters::Draw], 0.0);

    p.spriteCopies = 7;
    p.Reset();
    EXPECT_EQ(p.frame, 0u);
    EXPECT_EQ(p.averages[GSPerfCounters::Draw], 0.0);
    // Reset clears the frame count and the averages but leaves spriteCopies alone.
    EXPECT_EQ(p.spriteCopies, 7u);
}

TEST(GSPerfCounters, Difference)
{
    GSPerfCounters a, b;
    a.Add(GSPerfCounters::Prim, 10);
    a.Add(GSPerfCounters::BarriersROV, 4);
    b.Add(GSPerfCounters::Prim, 3);
    a.frame = 9;
    a.averages[0] = 5;
    a.spriteCopies = 2;
    // Only counters are subtracted; the frame count, averages and spriteCopies set on a do not
    // carry over.
    const GSPerfCounters d = GSPerfCounters::Difference(a, b);
    EXPECT_EQ(d.Get(GSPerfCounters::Prim), 7.0);
    EXPECT_EQ(d.Get(GSPerfCounters::BarriersROV), 4.0);
    EXPECT_EQ(d.frame, 0u);
    EXPECT_EQ(d.averages[0], 0.0);
    EXPECT_EQ(d.spriteCopies, 0u);
}

TEST(GSPerfCounters, DumpLines)
{
    const std::string path = (std::filesystem::temp_directory_path() / "lyr_gs_perf_dump.txt").string();
    // Values are cut to whole numbers, so 2.9 is written as 2, and the negative last one comes out
    // as 0.
    double values[GSPerfCounters::kCount] = {2.9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -3};
    GSPerfCounters::Dump(values, path, true);
    EXPECT_EQ(HostFile::readAllText(path.c_str()),
              "Prim: 2\nDraw: 1\nDrawCalls: 2\nReadbacks: 3\nSwizzle: 4\nUnswizzle: 5\nTextureCopies: 6\n"
              "TextureUploads: 7\nBarriers: 8\nRenderPasses: 9\nTextureCopiesROV: 10\nDrawCallsROV: 11\n"
              "BarriersROV: 0\n");
    GSPerfCounters::Dump(values, path, false);
    // The shorter list gives slots 6 and 7 other names and ends there. The second dump replaces
    // the file's text instead of adding to it.
    EXPECT_EQ(HostFile::readAllText(path.c_str()),
              "Prim: 2\nDraw: 1\nDrawCalls: 2\nReadbacks: 3\nSwizzle: 4\nUnswizzle: 5\nFillrate: 6\nSyncPoint: 7\n");
    std::filesystem::remove(path);
    GSPerfCounters::Dump(values, "/nonexistent-folder/perf.txt", true);  // nothing, no crash
    // 13 and 8 are the first indices past the two lists.
    EXPECT_STREQ(GSStatCounterName(13, true), "");
    EXPECT_STREQ(GSStatCounterName(8, false), "");
}
