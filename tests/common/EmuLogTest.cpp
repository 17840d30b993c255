/*
 * Follows log messages from the printf-style and format-style writers to the callback the host
 * installs. The callback appends each line it receives to a shared list, which the tests then
 * compare with what should have passed the level threshold. The fixture empties that list before
 * each test and removes the callback after it, because the callback is global to the process.
 */
#include "EmuLog.h"
#include "GSLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Received {
    int level;
    int colour;
    std::string text;
};

std::mutex g_receivedMutex;
std::vector<Received> g_received;

void Collect(int level, int colour, std::string_view text)
{
    std::lock_guard lock(g_receivedMutex);
    // The view is turned into an owned string, since the text need not outlive the call.
    g_received.push_back({level, colour, std::string(text)});
}

std::vector<std::string> Texts()
{
    std::vector<std::string> texts;
    for (const Received& r : g_received)
        texts.push_back(r.text);
    return texts;
}

class EmuLogTest : public ::testing::Test {
protected:
    void SetUp() override { g_received.clear(); }
    void TearDown() override
    {
        EmuLog::setHostCallback(0, nullptr);
    }
};

TEST_F(EmuLogTest, NothingIsDeliveredBeforeTheHostCallbackIsInstalled)
{
    EXPECT_EQ(EmuLog::maxLevel(), 0);
    EmuLog::writeFmt(1, 12, "lost {}", 1);
    GSInfoPrintf("lost %d", 2);
    EmuLog::setHostCallback(2, Collect);
    EXPECT_EQ(EmuLog::maxLevel(), 2);
    // Messages written before there was a callback are lost, not queued for it.
    EXPECT_TRUE(g_received.empty());
    // A null callback brings the level down to 0 even though 2 is passed with it.
    EmuLog::setHostCallback(2, nullptr);
    EXPECT_EQ(EmuLog::maxLevel(), 0);
}

TEST_F(EmuLogTest, MultiLineTextsArriveOneLineAtATime)
{
    EmuLog::setHostCallback(2, Collect);
    // Every newline separates two lines, so one at the end adds an empty line and a lone "\n"
    // gives two.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"\n", {"", ""}},
        {"one line", {"one line"}},
    };
    for (const auto& [text, lines] : cases) {
        g_received.clear();
        EmuLog::writeLine(1, 0, text);
        EXPECT_EQ(Texts(), lines) << text;
    }
}

TEST_F(EmuLogTest, LevelsReachTheHostSinkUpToItsThreshold)
{
    EmuLog::setHostCallback(2, Collect);
    // The GS printf functions deliver at level 3 whatever their severity, so at threshold 2 even
    // this error is held back. Just the two writeFmt calls at levels 1 and 2 get through.
    GSErrorPrintf("gs error %d", 1);
    GSWarningPrintf("gs warning");
    EmuLog::writeFmt(1, kLogColourError, "failed: {}", "device");
    EmuLog::writeFmt(2, kLogColourWarning, "careful");
    EmuLog::writeFmt(3, 0, "info");
    LogDebugFormat("developer");
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].text, "failed: device");
    EXPECT_EQ(g_received[0].level, 1);
    EXPECT_EQ(g_received[0].colour, kLogColourError);
    EXPECT_EQ(g_received[1].text, "careful");

    g_received.clear();
    EmuLog::setHostCallback(3, Collect);
    GSErrorPrintf("gs error %d", 1);
    GSColorPrintf(8, "coloured");
    EmuLog::writeFmt(1, kLogColourError, "failed");
    GSDevErrorPrintf("developer error");
    GSDevWarningPrintf("developer warning");
    // Threshold 3 lets the GS messages in, but both developer messages are still dropped. A GS
    // error is told apart by its colour, as its level is 3.
    ASSERT_EQ(g_received.size(), 3u);
    EXPECT_EQ(g_received[0].text, "gs error 1");
    EXPECT_EQ(g_received[0].level, 3);
    EXPECT_EQ(g_received[0].colour, kLogColourError);
    EXPECT_EQ(g_received[1].colour, 8);
    EXPECT_EQ(g_received[2].text, "failed");
}

TEST_F(EmuLogTest, EmptyPrintfResultsAreDroppedButEmptyFmtResultsAreNot)
{
    EmuLog::setHostCallback(3, Collect);
    GSInfoPrintf("%s", "");
    EXPECT_TRUE(g_received.empty());
    EmuLog::writeFmt(3, 0, "");
    EXPECT_EQ(Texts(), std::vector<std::string>{""});
}

TEST_F(EmuLogTest, LongPrintfMessagesArriveWhole)
{
    EmuLog::setHostCallback(3, Collect);
    // With its terminator, 511 characters fill 512 bytes exactly and 512 need one more, so the
    // lengths test both sides of that size and one far beyond it.
    for (size_t length : {511u, 512u, 4000u}) {
        g_received.clear();
        const std::string text(length, 'm');
        GSInfoPrintf("%s", text.c_str());
        ASSERT_EQ(g_received.size(), 1u);
        EXPECT_EQ(g_received[0].text, text);
    }
}

TEST_F(EmuLogTest, DefaultHostLevelFollowsLY1_GS_LOG)
{
    ::unsetenv("LY1_GS_LOG");
    EXPECT_EQ(EmuLog::defaultHostLevel(), 2);
    ::setenv("LY1_GS_LOG", "1", 1);
    // The variable is looked up on each call, so the change takes effect at once.
    EXPECT_EQ(EmuLog::defaultHostLevel(), 3);
    ::unsetenv("LY1_GS_LOG");
}

} // namespace
