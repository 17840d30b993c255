// Dispatch: table slots reach their handlers, sub-tables are chosen by the
// right bits, and unassigned words mark the pair and log in the emit pass.
#include "VuAnalysisFixture.h"

#include "emitter/x86Emitter.h"

#include <algorithm>

namespace {

using namespace vuJit;

// Checks the recompiler's opcode dispatch at three levels: the table entries themselves, the mark
// an analyse pass leaves on the current pair, and the log line an emit pass writes. The later
// tests feed whole instruction words through dispatchUpper and dispatchLower, so they also cover
// how a word's bits select a slot and then a sub-table.
class VuOpcodeTablesTest : public vu_test::VuAnalysisFixture {};

TEST_F(VuOpcodeTablesTest, AssignedSlotsHoldTheirHandlers)
{
    // The last three rows pin unassigned slots: they hold unknownOpcode rather than a null
    // pointer.
    struct Slot {
        MicroOpHandler actual;
        MicroOpHandler expected;
    } slots[] = {
        {lowerTable[0x20], vuJit_B},       {lowerTable[0x21], vuJit_BAL},     {lowerTable[0x24], vuJit_JR},
        {lowerTable[0x25], vuJit_JALR},    {lowerTable[0x28], vuJit_IBEQ},    {lowerTable[0x29], vuJit_IBNE},
        {lowerTable[0x2C], vuJit_IBLTZ},   {lowerTable[0x2D], vuJit_IBGTZ},   {lowerTable[0x2E], vuJit_IBLEZ},
        {lowerTable[0x2F], vuJit_IBGEZ},   {lowerTable[0x40], lowerGroup},    {upperTable[0x3C], upperExt0},
        {upperTable[0x3D], upperExt1},     {upperTable[0x3E], upperExt2},     {upperTable[0x3F], upperExt3},
        {lowerGroupTable[0x3C], lowerGroupExt0}, {lowerGroupTable[0x3D], lowerGroupExt1},
        {lowerGroupTable[0x3E], lowerGroupExt2}, {lowerGroupTable[0x3F], lowerGroupExt3},
        {upperExtTables[3][0x0B], vuJit_NOP},    {upperTable[0x30], unknownOpcode},
        {upperExtTables[0][0x0C], unknownOpcode}, {lowerTable[0x7F], unknownOpcode},
    };
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i].actual, slots[i].expected) << i;
    EXPECT_STREQ(branchNames[kBranchJalr], "JALR");
    EXPECT_STREQ(branchNames[15], "N/A");
}

TEST_F(VuOpcodeTablesTest, UnassignedWordsMarkThePairExceptTheLowerNop)
{
    // An upper word picks its slot by the low six bits, and an extension slot picks again by the
    // bits from 6 up: 0x2FF gives 0x3F, then 0x0B, which is vuJit_NOP.
    struct Case {
        bool upper;
        uint32_t word;
        bool bad;
    } cases[] = {
        {true, 0x30, true},
        {true, kLowerNopWord, false},  // upper sub-table 0 slot 0x0C
        {false, kLowerNopWord, false},
        {true, 0x2FF, false},  // upper NOP
        {false, 0x40u << 25 | 0x19u << 6 | 0x3D, true},  // group sub-table 1 slot 0x19
        {false, 0x7Fu << 25, true},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh fixture, so a mark set by one row cannot carry into a row
        // that expects none.
        SetUp();
        if (c.upper)
            dispatchUpper(state, c.word, kPassAnalyse);
        else
            dispatchLower(state, c.word, kPassAnalyse);
        EXPECT_EQ(pair().badOpcode, c.bad) << std::hex << c.word;
    }
}

TEST_F(VuOpcodeTablesTest, EmitPassLogsUnknownWordsWithTheUnitAndAddress)
{
    EmuLog::setHostCallback(3, [](int, int, std::string_view text) { vu_test::loggedLines().emplace_back(text); });
    alignas(16) uint8_t code[64];
    x86Emitter::xSetPtr(code);
    // The pc counts 32-bit words, two to a pair: 0x41 lies in pair 0x20, whose byte address is the
    // 0100 in the expected text.
    state.analysis.pc = 0x41;
    dispatchUpper(state, 0x30, kPassEmit);
    dispatchUpper(state, kLowerNopWord, kPassEmit);
    // Neither the lower NOP word nor the look-ahead pass may log, which leaves one line from three
    // dispatches.
    dispatchUpper(state, 0x30, kPassFlagLookAhead);
    EXPECT_EQ(x86Emitter::xGetPtr(), code) << "nothing emitted";
    // The line's own newline ends it; the log splits there.
    EXPECT_EQ(std::count_if(vu_test::loggedLines().begin(), vu_test::loggedLines().end(),
                            [](const std::string& line) { return !line.empty(); }),
              1);
    EXPECT_TRUE(logged("vuJit1: Unknown Micro VU opcode called (30) [0100]"));
}

} // namespace
