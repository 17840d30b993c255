/*
 * Checks that a trace word is found by plain, case-sensitive substring search, and that the
 * environment variable behind it is consulted at the time of asking.
 */
#include "TraceWords.h"

#include <gtest/gtest.h>

namespace {

struct TraceCase {
    const char* trace;
    const char* word;
    bool wanted;
};

TEST(TraceWords, AWordAnywhereInTheTextSwitchesItOn)
{
    const TraceCase cases[] = {
        {nullptr, "synth", false},
        {"", "synth", false},
        {"synth", "synth", true},
        {"pad,synth heap", "synth", true},
        {"padsynthheap", "synth", true},
        // A longer word holds the shorter one; the shorter does not hold it.
        {"synthcmd", "synth", true},
        {"synth", "synthcmd", false},
        {"SYNTH", "synth", false},
        {"gsstat", "gsstats", false},
    };
    // The trace pointer may be null, as for an unset variable; the message guards against
    // streaming it.
    for (const TraceCase& c : cases)
        EXPECT_EQ(TraceTextHas(c.trace, c.word), c.wanted) << (c.trace ? c.trace : "(unset)") << " / " << c.word;
}

TEST(TraceWords, RequestedReadsTheVariableAsItIsNow)
{
    ::setenv("LY1_TRACE", "files gsstats", 1);
    EXPECT_TRUE(TraceRequested("gsstats"));
    EXPECT_FALSE(TraceRequested("synth"));
    ::unsetenv("LY1_TRACE");
    // The same word was on a moment ago, so an answer remembered from the first call would fail
    // here.
    EXPECT_FALSE(TraceRequested("gsstats"));
}

} // namespace
