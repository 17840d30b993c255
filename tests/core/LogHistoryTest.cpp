/*
 * Checks the bounded log history: recordLogLine() adds numbered lines, logRuntimeLine() also
 * writes them to standard output, and logHistorySnapshot() gives the lines kept, oldest first. The
 * history still holds lines from earlier tests in the same process, so the checks use its tail or
 * relative numbers.
 */
#include "LogHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// The history is process-wide, so this test runs alone in its own fixture
// order: it only relies on relative sequence numbers.
TEST(LogHistory, KeepsTheLast4096WithSequenceNumbers)
{
    const auto before = logHistorySnapshot();
    const uint64_t base = before.empty() ? 0 : before.back().sequence;

    recordLogLine("");  // gets no sequence number
    for (int i = 1; i <= 5000; ++i)
        recordLogLine("line " + std::to_string(i));

    const auto history = logHistorySnapshot();
    ASSERT_EQ(history.size(), 4096u);
    // Of 5000 lines the last 4096 remain, so the oldest is 5000 - 4096 + 1 = 905; the empty line
    // used up no number.
    EXPECT_EQ(history.front().sequence, base + 905);
    EXPECT_EQ(history.front().text, "line 905");
    EXPECT_EQ(history.back().sequence, base + 5000);
    EXPECT_EQ(history.back().text, "line 5000");
}

TEST(LogHistory, LogRuntimeLineWritesUnchangedAndRecords)
{
    testing::internal::CaptureStdout();
    logRuntimeLine("no line end");
    std::ostringstream composed;
    composed << "value=" << 42 << '\n';
    logRuntimeLine(composed);
    logRuntimeLine("");  // flushes, records nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no line endvalue=42\n");

    const auto history = logHistorySnapshot();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2].text, "no line end");
    EXPECT_EQ(history.back().text, "value=42\n");
}

TEST(LogHistory, SequenceNumbersStayUniqueAcrossThreads)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                recordLogLine("t" + std::to_string(t));
        });
    for (auto& w : writers)
        w.join();
    const auto history = logHistorySnapshot();
    // Neighbours must differ by exactly one, which holds only if numbering a line and adding it
    // act as one step across threads.
    for (size_t i = 1; i < history.size(); ++i)
        ASSERT_EQ(history[i].sequence, history[i - 1].sequence + 1);
}
