/*
 * Registers guest code ranges with PS2Memory, marks writes to them as modified and checks which
 * addresses count as code. A region keeps one bit per 32-bit word, and its end address is
 * exclusive. Results are read from codeRegions and from the log history: a test notes the newest
 * sequence number, acts, then compares only the lines logged after it. The fixture keeps stdout
 * captured for the whole test, so a test body may capture stderr but must not start a second
 * stdout capture.
 */
#include "LogHistory.h"
#include "PS2Memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lines recorded since the given history size.
std::vector<std::string> linesSince(uint64_t lastSequence)
{
    std::vector<std::string> lines;
    for (const LogHistoryEntry& e : logHistorySnapshot())
        if (e.sequence > lastSequence)
            lines.push_back(e.text);
    return lines;
}

uint64_t lastSequence()
{
    const auto history = logHistorySnapshot();
    // The newest entry is last in the snapshot; an empty history counts as 0.
    return history.empty() ? 0 : history.back().sequence;
}

class CodeRegionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(memory.initialize());
        testing::internal::CaptureStdout();
    }
    // Fetching the captured text also restores stdout, so it is needed even though the text is
    // dropped.
    void TearDown() override { testing::internal::GetCapturedStdout(); }
    PS2Memory memory;
};

}  // namespace

TEST_F(CodeRegionTest, RegistrationLogsOnceAndRejectsBadRanges)
{
    const uint64_t before = lastSequence();
    memory.registerCodeRegion(0x100000, 0x3D9010);
    // An identical range is neither logged nor stored again.
    memory.registerCodeRegion(0x100000, 0x3D9010);
    EXPECT_EQ(linesSince(before), std::vector<std::string>{"Registered code region: 100000 - 3d9010\n"});
    EXPECT_EQ(memory.codeRegions.size(), 1u);

    testing::internal::CaptureStderr();
    memory.registerCodeRegion(0x3D9010, 0x100000);
    memory.registerCodeRegion(0x10, 0x10);
    // One byte over the limit that the last registration in this test just meets.
    memory.registerCodeRegion(0, 0x4000001);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Ignoring invalid code region: start=0x3d9010 end=0x100000\n"
              "Ignoring invalid code region: start=0x10 end=0x10\n"
              "Ignoring oversized code region: start=0x0 end=0x4000001\n");
    EXPECT_EQ(memory.codeRegions.size(), 1u);

    memory.registerCodeRegion(0, 0x4000000);  // exactly 64 MiB is allowed
    // The new region contains the first one, yet it is kept as a second entry: overlap is not
    // treated as a duplicate.
    EXPECT_EQ(memory.codeRegions.size(), 2u);
}

TEST_F(CodeRegionTest, MarksEveryOverlappedWord)
{
    memory.registerCodeRegion(0x100000, 0x100020);
    const uint64_t before = lastSequence();
    memory.markCodeModified(0x100000, 16);
    EXPECT_EQ(linesSince(before),
              (std::vector<std::string>{"Marked code at 100000 as modified\n", "Marked code at 100004 as modified\n",
                                        "Marked code at 100008 as modified\n", "Marked code at 10000c as modified\n"}));
    // Sixteen bytes cover four words, so bits 0 to 3 are set.
    EXPECT_EQ(memory.codeRegions[0].modifiedWords[0], 0xFu);
}

TEST_F(CodeRegionTest, MarkingEdges)
{
    memory.registerCodeRegion(0x100000, 0x100020);
    uint64_t before = lastSequence();

    memory.markCodeModified(0x80100000, 4);  // the untranslated address is compared
    memory.markCodeModified(0x100010, 0);
    EXPECT_TRUE(linesSince(before).empty());

    // The write ends at 0x100024, but the region stops at 0x100020, so only the word at 0x10001C
    // is marked.
    memory.markCodeModified(0x10001C, 8);  // runs past the end
    EXPECT_EQ(linesSince(before), std::vector<std::string>{"Marked code at 10001c as modified\n"});

    before = lastSequence();
    memory.markCodeModified(0xFFFFFFF8, 16);  // the sum must not wrap into the region
    memory.markCodeModified(0x10001C, 4);     // logged again although already set
    EXPECT_EQ(linesSince(before), std::vector<std::string>{"Marked code at 10001c as modified\n"});
    // (0x10001C - 0x100000) / 4 = 7, and bit 7 is 0x80. The zero-length write at 0x100010 would
    // have shown up as bit 4.
    EXPECT_EQ(memory.codeRegions[0].modifiedWords[0], 0x80u);
}

TEST_F(CodeRegionTest, IsCodeAddressExcludesEnd)
{
    memory.registerCodeRegion(0x100000, 0x100020);
    EXPECT_TRUE(memory.isCodeAddress(0x100000));
    EXPECT_TRUE(memory.isCodeAddress(0x10001F));
    EXPECT_FALSE(memory.isCodeAddress(0x100020));
    EXPECT_FALSE(memory.isCodeAddress(0xFFFFC));
}
