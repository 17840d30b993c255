// Frame pacing: the V-blank rate for the monitor, and the hitch and pace
// reports from fed frame statistics.
#include "kernel/EeKernel.h"
#include "SdlHostFixture.h"

#include "HostPacing.h"

namespace {

using host_test::SdlHostFixture;
using namespace kelvanegs;

// A monitor rate that is a whole multiple of 60 or 59.94 gives that base rate: 240 / 4 = 60,
// 119.88 / 2 = 59.94. Rates with no such divisor, such as 75 and 144, and a rate below the base,
// such as 30, fall back to kConsoleFieldRate.
TEST(HostPacingTest, VblankRateFollowsMonitorDivisors)
{
    const std::pair<double, double> cases[] = {
        {60.0, 60.0}, {59.94, 59.94}, {240.0, 60.0}, {120.0, 60.0}, {75.0, kConsoleFieldRate},
        {144.0, kConsoleFieldRate}, {119.88, 59.94}, {30.0, kConsoleFieldRate},
    };
    for (auto [monitor, expected] : cases)
        EXPECT_NEAR(vblankRateForMonitor(monitor), expected, 1e-9) << monitor;
    // The period is rounded to the nearest nanosecond: 1e9 / 60 is 16666666.67, so truncation
    // would fail here by one.
    EXPECT_EQ(vblankPeriodNs(60.0), 16666667);
    EXPECT_EQ(vblankPeriodNs(kConsoleFieldRate), 16683333);
}

TEST(HostPacingTest, RunSummaryGivesRateAndMedians)
{
    // No frames, or a single one, spans no interval, so there is no rate to give and the summary
    // stays empty.
    EXPECT_EQ(runSummary({}, 0, 0), "");
    EXPECT_EQ(runSummary({{1, 2, 3, 4}}, 0, 1'000'000'000), "");
    std::vector<FrameTimes> frames;
    // GS takes the values 0 to 99, so the figures show which sorted sample is picked: index 50 for
    // the median and index 95 for the 95% column. Present has 95 samples of 1.0 and then 9.0, so
    // index 95 is the first slow one.
    for (int i = 0; i < 100; ++i)
        frames.push_back({0.5f, float(i), i < 95 ? 1.0f : 9.0f, 2.0f});
    // 100 frames over 99 intervals of 20 ms.
    EXPECT_EQ(runSummary(frames, 1'000'000'000, 2'980'000'000),
              "[gs] run: 100 frames in 1.98 s, 50.00 fps; main thread per frame, median (95%) ms: events 0.50 "
              "(0.50), GS 50.00 (95.00), present 1.00 (9.00), waiting 2.00 (2.00)\n");
}

// Drives reportFrame directly with made-up V-blank records and present times, so that intervals
// are exact and no real clock takes part.
class HostReportsTest : public SdlHostFixture {
protected:
    // A V-blank record payload with the given EE statistics.
    std::vector<std::uint8_t> record(std::uint64_t dispfb1, const std::uint32_t* stats = nullptr)
    {
        // The payload starts zeroed, and the statistics sit right behind the privileged block.
        // Passing kPrivilegedBlockBytes as the size to feed therefore cuts them off.
        std::vector<std::uint8_t> r(kVblankPayloadBytes, 0);
        std::memcpy(r.data() + kBlockDispfb1, &dispfb1, 8);
        // Copies kEeFrameStatsCount words, so the caller's array must have at least that many.
        if (stats)
            std::memcpy(r.data() + kPrivilegedBlockBytes, stats, kEeFrameStatsCount * 4);
        return r;
    }

    std::string feed(std::uint64_t frame, std::int64_t presentEnd, const std::vector<std::uint8_t>& r,
                     std::uint64_t size = kVblankPayloadBytes)
    {
        // The frame counter must be set before the report, because the start-up limits and the
        // printed frame number come from it.
        host->setFrameCounterForTest(frame);
        testing::internal::CaptureStderr();
        host->reportFrame(r.data(), size, presentEnd);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(HostReportsTest, VsyncOffLeavesTheVblankPeriod)
{
    settings.vu1Thread = 0;
    settings.vsync = false;
    // The period is read before start-up, so a change made by either initializeHost or
    // reportVBlankRate would show.
    const std::int64_t before = runtime.eeKernel().vblankPeriodNs();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(initializeHost());
    host->reportVBlankRate();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(runtime.eeKernel().vblankPeriodNs(), before);
    EXPECT_EQ(log.find("[host] monitor at"), std::string::npos);
}

TEST_F(HostReportsTest, HitchLineForSlowIntervalFromFrame61)
{
    makeHost();
    // Times are in microseconds and counts are plain: 17000 prints as 17.0 ms, while the 2 and 3
    // are VRAM reads and VU1 programs. The values differ from one another so that a swapped column
    // fails.
    const std::uint32_t stats[kEeFrameStatsCount] = {17000, 1000, 500, 2, 3, 4000, 2500, 700, 9000, 0, 300};
    const auto r = record(1, stats);
    EXPECT_EQ(feed(59, 1'000'000'000, r), "");
    EXPECT_EQ(feed(60, 1'030'000'000, r), "");  // slow, but before frame 61
    // 1.060 s - 1.030 s gives the 30.0 ms. Frames 60 and 61 both repeat the picture of frame 59,
    // hence "same picture for 2".
    const std::string line = feed(61, 1'060'000'000, r);
    EXPECT_EQ(line.rfind("[hitch] frame 61: 30.0 ms since the last (GS 0.0, present 0.0;", 0), 0u) << line;
    EXPECT_NE(line.find("EE: VBlank after 17.0 ms, asleep 9.0 ms of it, waited 1.0 ms, VRAM reads 2 waited 0.5 ms, "
                        "VU1 3 programs 4.0 ms, longest 2.5, waited for the VU1 thread 0.3 ms, disc reads 0.7 ms; "
                        "same picture for 2)\n"),
              std::string::npos)
        << line;
    EXPECT_EQ(feed(62, 1'070'000'000, r), "");  // 10 ms: no hitch
    // A record without statistics reports zeros in the EE columns.
    const std::string bare = feed(63, 1'100'000'000, record(1), kPrivilegedBlockBytes);
    EXPECT_NE(bare.find("EE: VBlank after 0.0 ms"), std::string::npos) << bare;
}

TEST_F(HostReportsTest, HitchThresholdZeroDisablesIntervalRule)
{
    // The variable must be in place before initializeHost, which the host is set up by.
    environment["LY1_HITCH_MS"] = "0";
    settings.vu1Thread = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(initializeHost());
    // Ends the capture of the start-up messages. GoogleTest allows one stderr capture at a time,
    // and feed starts its own.
    testing::internal::GetCapturedStderr();
    const auto r = record(1);
    feed(100, 1'000'000'000, r);
    // Half a second between frames would be far over a normal limit, yet nothing is printed.
    EXPECT_EQ(feed(101, 1'500'000'000, r), "");
}

TEST_F(HostReportsTest, HitchAllReportsProgramsFromTheCacheAndShadersAlwaysCount)
{
    environment["LY1_HITCH_ALL"] = "1";
    settings.vu1Thread = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(initializeHost());
    testing::internal::GetCapturedStderr();
    const auto r = record(1);
    feed(10, 1'000'000'000, r);
    // One program taken from the cache, costing 0.5 ms, is enough for a line at an ordinary 10 ms
    // interval.
    bridge->statistics.programsFromCache = {1, 0.5};
    const std::string line = feed(11, 1'010'000'000, r);
    EXPECT_NE(line.find("[hitch] frame 11: 10.0 ms since the last"), std::string::npos) << line;
    EXPECT_NE(line.find("1 from the cache 0.5 ms"), std::string::npos) << line;
    // The cache figures of frame 11 are not reported a second time.
    EXPECT_EQ(feed(12, 1'020'000'000, r), "");

    // A compiled shader is reported from the first frames, hitch-all or not.
    bridge->statistics.shadersCompiled = {2, 3.0};
    EXPECT_NE(feed(13, 1'030'000'000, r).find("shaders 2 compiled 3.0 ms"), std::string::npos);
}

TEST_F(HostReportsTest, PaceLineEverySixHundredVblanksFromFrame300)
{
    makeHost();
    std::uint32_t stats[kEeFrameStatsCount] = {16000, 0, 0, 0, 2, 0, 0, 0, 4000, 1000, 0};
    std::string all;
    std::int64_t t = 1'000'000'000;
    all += feed(299, t, record(1, stats));  // before the window: only the last present time
    for (std::uint64_t frame = 300; frame < 900; ++frame) {
        // Even frames add 16 ms and odd ones 18 ms, which gives a mean of 17.00, a deviation of
        // 1.00 and a longest interval of 18.0, under the 20 ms mark.
        t += frame % 2 ? 18'000'000 : 16'000'000;  // 17 +- 1 ms
        // Changing the display address at frame 450 and back at 451 makes two new pictures, so 600
        // - 2 = 598 are repeats.
        all += feed(frame, t, record(frame == 450 ? 2 : 1, stats));
    }
    const std::size_t at = all.find("[pace] ");
    ASSERT_NE(at, std::string::npos) << all;
    const std::string line = all.substr(at, all.find('\n', at) - at);
    // Working time is the V-blank time less the time asleep: 16.0 - 4.0 = 12.0 ms.
    EXPECT_EQ(line.rfind("[pace] frame 899, last 600 VBlanks: 598 repeated the picture, 0 shown over 20 ms "
                         "(longest 18.0), every 17.00 ms +- 1.00; GS 0.0 ms avg, 0.0 max; present 0.0 avg, 0.0 max; "
                         "EE 16.0 avg, longest 16.0, working 12.0 avg, 12.0 max; VU1 0.0 ms, 2 programs a frame",
                         0),
              0u)
        << line;
    // Frames 300 to 899 are exactly 600 V-blanks, so the window closes once, on the last frame
    // fed.
    EXPECT_EQ(host->paceReportCount(), 1u);
}

} // namespace
