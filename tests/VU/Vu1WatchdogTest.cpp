// The timed sections and what the watchdog saw of them.
#include "Vu1Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

using namespace Vu1Watchdog;

// Checks how sections of a thread are timed, sampled and put into words. A thread gets its record
// by name, beginSection stamps the start, sampleRound adds looks, and describeThreadLoad ends the
// section and returns its milliseconds, or 0 if it was too short. sampleRound takes the time as an
// argument, so the tests can pretend that 100 ms have passed without waiting.
TEST(Vu1Watchdog, RecordIsOnePerThreadAndName)
{
    ThreadTimingRecord* a = beginThreadTiming("test-a");
    EXPECT_EQ(beginThreadTiming("test-a"), a);
    EXPECT_NE(beginThreadTiming("test-b"), a);
    ThreadTimingRecord* other = nullptr;
    // The thread has ended after join, so its pointer is only compared and not followed.
    std::thread([&] { other = beginThreadTiming("test-a"); }).join();
    EXPECT_NE(other, a);
    EXPECT_EQ(beginThreadTiming("test-a"), a) << "the other thread's exit leaves this record";
}

TEST(Vu1Watchdog, ShortSectionLeavesTextAndLongUnsampledSaysNoLooks)
{
    ThreadTimingRecord* record = beginThreadTiming("test-short");
    std::string text = "untouched";
    beginSection(record);
    // This call also ends the section, which is why the next one returns 0 even with a limit of 0
    // ms.
    EXPECT_EQ(describeThreadLoad(record, 1000.0, text), 0.0);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(describeThreadLoad(record, 0.0, text), 0.0) << "the section already ended";

    beginSection(record);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(describeThreadLoad(record, 1.0, text), 1.0);
    EXPECT_EQ(text, "no looks");
}

TEST(Vu1Watchdog, SampledSectionDescribesTheThreadsLoad)
{
    ThreadTimingRecord* record = beginThreadTiming("test-sampled");
    beginSection(record);
    // A round that sees the section 100 ms old.
    sampleRound(record->sectionStart.load() + 100'000'000);
    {
        std::lock_guard lock(record->mutex);
        ASSERT_EQ(record->sampleCount, 1);
        EXPECT_EQ(record->samples[0].elapsed, 100'000'000);
        EXPECT_GE(record->samples[0].userNanos, 0);
        EXPECT_GE(record->samples[0].pageFaults, 0);
    }
    // Spins and doesn't sleep, so that the thread uses processor time after the sample.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
    while (std::chrono::steady_clock::now() < spinUntil) {
    }
    std::string text;
    EXPECT_GT(describeThreadLoad(record, 0.0, text), 0.0);
    // The sample claims an age of 100 ms while only about 3 ms have passed, so the span may be
    // negative and the pattern allows a minus sign.
    const std::regex described(
        R"(the thread ran [0-9]+ of the last -?[0-9]+ ms \(user [0-9]+, kernel [0-9]+\); -?[0-9]+ page faults in the process meanwhile, memory [0-9]+% used \([0-9]+ MB free\))");
    EXPECT_TRUE(std::regex_match(text, described)) << text;
}

TEST(Vu1Watchdog, SamplesAreSpacedAndCapped)
{
    ThreadTimingRecord* record = beginThreadTiming("test-capped");
    beginSection(record);
    const int64_t start = record->sectionStart.load();
    int64_t now = start + 100'000'000;
    sampleRound(now);
    sampleRound(now + 10'000'000);  // under 50 ms since the last
    {
        std::lock_guard lock(record->mutex);
        EXPECT_EQ(record->sampleCount, 1);
    }
    // Steps of exactly 50 ms are far enough apart to count. With the first sample that makes 31
    // candidates, of which kMaxSamples are kept.
    for (int i = 0; i < 30; ++i)
        sampleRound(now += 50'000'000);
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->sampleCount, kMaxSamples);
}

TEST(Vu1Watchdog, ThreadTimesOfAnUnknownThreadAreUnread)
{
    // Starting from 0 shows that the failed call itself writes the -1.
    int64_t user = 0, kernel = 0;
    EXPECT_FALSE(readThreadTimes(0, user, kernel));
    EXPECT_EQ(user, -1);
    EXPECT_EQ(kernel, -1);
}

} // namespace
