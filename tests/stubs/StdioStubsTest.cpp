/*
 * Runs the formatted-output, file, string and math stubs directly against guest RAM and a register
 * context, with a null runtime. A test places strings and arguments, calls a stub, then checks
 * $v0, the bytes written and whatever went to stdout or stderr. Output capture has to start before
 * the call and is read once afterwards. Most diagnostics are compared whole, so their wording, hex
 * format and line feed are part of what is tested.
 */
#include "StubTestSupport.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>

namespace {

using ::testing::HasSubstr;

// The two areas lie 0x1000 bytes apart, so even the 300-byte fill at kOut cannot reach the format
// string.
constexpr uint32_t kOut = 0x10000;
constexpr uint32_t kFormat = 0x11000;

class StdioStubsTest : public StubTest {};

TEST_F(StdioStubsTest, SprintfCutsTheTextAt255Characters)
{
    putString(kFormat, std::string(300, 'x'));
    // The filler is neither zero nor 'x', so a byte the stub wrote can be told from one it left
    // alone.
    std::memset(rdram + kOut, 0x7F, 300);
    setArgs({kOut, kFormat});
    ps2_stubs::sprintf(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 255);
    EXPECT_EQ(stringAt(kOut), std::string(255, 'x'));
    // 255 characters fill offsets 0 to 254 and the terminator takes 255, which makes 256 the first
    // byte that must keep its filler.
    EXPECT_EQ(rdram[kOut + 256], 0x7F);
}

TEST_F(StdioStubsTest, SnprintfWritesAtMostSizeMinusOneAndAnswersTheFullLength)
{
    putString(kFormat, "%s-%d");
    putString(0x12000, "abcdef");
    struct Case {
        uint32_t size;
        const char* written;
    };
    // The full text is 6 + 1 + 2 = 9 characters, the answer for every size. Size 4 leaves "abc"
    // and a terminator, size 1 only the terminator, and size 0 writes nothing, which the null
    // entry marks.
    const Case cases[] = {{0, nullptr}, {1, ""}, {4, "abc"}, {100, "abcdef-42"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Refilled for each case, or the size 0 check would depend on what an earlier case had
        // left.
        std::memset(rdram + kOut, 0x7F, 16);
        setArgs({kOut, c.size, kFormat, 0x12000, 42});
        ps2_stubs::snprintf(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), 9);
        if (c.written)
            EXPECT_EQ(stringAt(kOut), c.written);
        else
            EXPECT_EQ(rdram[kOut], 0x7F);
    }
}

TEST_F(StdioStubsTest, WritesIntoTheScratchpadAndAcrossRegionEnds)
{
    // Guest addresses past the scratchpad resolve to RAM offset 0 one by one,
    // so the rest of the text lands on that byte, the terminator last.
    rdram[1] = 0x5A;
    putString(kFormat, "%s");
    putString(0x12000, "scratch");
    // This is four bytes before the end of the 16 KiB scratchpad. "scra" fits; 't', 'c', 'h' and
    // the terminator then overwrite one another at RAM offset 0. The marker in rdram[1] shows that
    // the writes did not move on from there.
    setArgs({0x70003FFC, kFormat, 0x12000});
    ps2_stubs::sprintf(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 7);
    EXPECT_EQ(std::memcmp(memory.scratchpad + 0x3FFC, "scra", 4), 0);
    EXPECT_EQ(rdram[0], 0);
    EXPECT_EQ(rdram[1], 0x5A);

    // Two bytes before the end of RAM the text wraps instead: "sc" stays at the end, and "ratch"
    // with its terminator makes the six bytes compared at offset 0.
    setArgs({0x03FFFFFE, kFormat, 0x12000});
    ps2_stubs::sprintf(rdram, &ctx, nullptr);
    EXPECT_EQ(std::memcmp(rdram + 0x3FFFFFE, "sc", 2), 0);
    EXPECT_EQ(std::memcmp(rdram, "ratch", 6), 0);
}

TEST_F(StdioStubsTest, FailuresWriteTheirLinesAndAnswerMinusOne)
{
    putString(kFormat, "long text");
    struct Case {
        void (*stub)(uint8_t*, R5900Context*, PS2Runtime*);
        std::vector<uint32_t> args;
        const char* line;
        int64_t result;
    };
    // The destination and format in the messages are kOut and kFormat printed in hex, so changing
    // those constants means changing these lines. fread alone answers 0, as its result is a count
    // of items read.
    const std::vector<Case> cases = {
        {ps2_stubs::printf, {0}, "printf error: Invalid format string address provided: 0x0\n", -1},
        {ps2_stubs::sprintf, {kOut, 0}, "sprintf error: Invalid format address provided. Dest: 0x10000, Format: 0x0\n",
         -1},
        {ps2_stubs::sprintf, {0xFFFFFFFC, kFormat},
         "sprintf error: Failed to write destination buffer at 0xfffffffc\n", -1},
        {ps2_stubs::snprintf, {kOut, 16, 0},
         "snprintf error: Invalid address provided or size is zero. Dest: 0x10000, Format: 0x0, Size: 16\n", -1},
        {ps2_stubs::snprintf, {0xFFFFFFFC, 16, kFormat},
         "snprintf error: Failed to write destination buffer at 0xfffffffc\n", -1},
        {ps2_stubs::fprintf, {0x1234, kFormat},
         "fprintf error: Invalid file handle or format address. Handle: 0x1234 (file valid: 0), Format: 0x11000\n", -1},
        {ps2_stubs::vfprintf, {0x1234, 0},
         "vfprintf error: Invalid file handle or format address. Handle: 0x1234 (file valid: 0), Format: 0x0\n", -1},
        {ps2_stubs::fflush, {0x55}, "fflush error: Invalid file handle 0x55\n", -1},
        {ps2_stubs::fread, {kOut, 4, 10, 0x99},
         "fread error: Invalid arguments. Ptr: 0x10000 (host ptr valid: 1), Handle: 0x99 (file valid: 0), Size: 4, "
         "Count: 10\n",
         0},
    };
    // If 0xFFFFFFFC were folded to 0x3FFFFFC, "long" would fill the last four bytes of RAM and the
    // space after it would land here.
    rdram[0] = 0x5A;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Clears the arguments left by the previous case, together with the upper register halves,
        // which the loop below does not write. The loop relies on $a0 to $a3 being consecutive,
        // and no case has more than four arguments.
        setArgs({0, 0, 0, 0});
        for (size_t i = 0; i < c.args.size(); ++i)
            ctx.gpr[guest_reg::a0 + int(i)].s64[0] = int32_t(c.args[i]);
        testing::internal::CaptureStderr();
        c.stub(rdram, &ctx, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(v0(), c.result);
        EXPECT_EQ(v0High(), 0u);
    }
    // A refused write leaves guest memory untouched.
    EXPECT_EQ(rdram[0], 0x5A);

    // Handle 0 is not treated as an invalid handle: fflush answers 0, unlike 0x55 in the table.
    setArgs({0});
    ps2_stubs::fflush(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0);
}

TEST_F(StdioStubsTest, SprintfNearTheWatchedStateIsTraced)
{
    putString(kFormat, "v=%d");
    // The control character has to appear as '.' in the trace, which shows the first argument as a
    // string although the format reads it with %d.
    putString(0x12000, "s\x01");
    testing::internal::CaptureStdout();
    // The first three addresses share RAM offset 0x1F00000 once masked with 0x3FFFFFF, and each is
    // traced as it was passed. The last lies 0x1A0 bytes further on and must stay out of the
    // trace.
    for (uint32_t destination : {0x01F00000u, 0x81F00000u, 0x05F00000u, 0x01F001A0u}) {
        setArgs({destination, kFormat, 0x12000, 0});
        ps2_stubs::sprintf(rdram, &ctx, nullptr);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("[watch:sprintf] dest=0x1f00000 fmt@0x11000 arg0=0x12000 arg1=0x0 fmt=\"v=%d\" "
                               "s0=\"s.\" s1=\"\"\n"));
    EXPECT_THAT(out, HasSubstr("dest=0x81f00000"));
    EXPECT_THAT(out, HasSubstr("dest=0x5f00000"));
    EXPECT_THAT(out, Not(HasSubstr("dest=0x1f001a0")));
}

TEST_F(StdioStubsTest, PutsWritesTheStringAndALineFeed)
{
    putString(0x12000, "hello guest");
    setArgs({0x12000});
    testing::internal::CaptureStdout();
    ps2_stubs::puts(rdram, &ctx, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello guest\n");
    EXPECT_EQ(v0(), 0);

    // An unterminated string at the end of RAM is refused.
    std::memset(rdram + 0x3FFFFF0, 'z', 16);
    // The sixteen 'z' bytes reach the last byte of RAM, so no terminator is found before the end.
    // Stdout must stay empty: the string is checked before any of it is printed.
    setArgs({0x3FFFFF0});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ps2_stubs::puts(rdram, &ctx, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "puts error: String runs past the end of guest memory at 0x3fffff0\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(v0(), -1);

    // Freeing comes last because rdram still holds the pointer taken in SetUp. After this the test
    // sets registers only, and the scratchpad address no longer resolves.
    memory.freeBlocks();
    setArgs({0x70000000});
    testing::internal::CaptureStderr();
    ps2_stubs::puts(rdram, &ctx, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "puts error: Invalid address provided: 0x70000000\n");
    EXPECT_EQ(v0(), -1);
}

TEST_F(StdioStubsTest, MathHelpersWorkInSinglePrecisionOnTheFloatRegisters)
{
    // The float registers hold raw bits, so values go in and out by bit_cast; a plain assignment
    // would convert 2.0f to the integer 2.
    auto setF = [&](int reg, float value) { ctx.fpr[reg] = std::bit_cast<uint32_t>(value); };
    auto f0 = [&] { return std::bit_cast<float>(ctx.fpr[0]); };
    // A nonzero $a0 makes cosf and sinf add $f13 to $f12, here 0.5 + 0.25 = 0.75. With $a0 at 0
    // further down, $f13 is ignored and the angle is 0.5.
    setArgs({77});
    // A marker: the results go to $f0, and the check after the last sinf shows that no float stub
    // wrote $v0.
    ctx.gpr[guest_reg::v0].u64[0] = 0xABCD;

    setF(12, 2.0f);
    ps2_stubs::sqrtf(rdram, &ctx, nullptr);
    EXPECT_FLOAT_EQ(f0(), std::sqrt(2.0f));
    setF(12, -1.0f);
    ps2_stubs::sqrtf(rdram, &ctx, nullptr);
    EXPECT_TRUE(std::isnan(f0()));

    setF(12, 0.5f);
    setF(13, 0.25f);
    ps2_stubs::cosf(rdram, &ctx, nullptr);
    EXPECT_FLOAT_EQ(f0(), std::cos(0.75f));
    ps2_stubs::sinf(rdram, &ctx, nullptr);
    EXPECT_FLOAT_EQ(f0(), std::sin(0.75f));
    setArgs({0});
    ps2_stubs::sinf(rdram, &ctx, nullptr);
    EXPECT_FLOAT_EQ(f0(), std::sin(0.5f));
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[0], 0xABCDu);

    // Samples the range 0 to 0x7FFF without fixing a sequence, so the generator may change as long
    // as its bounds hold.
    for (int i = 0; i < 1000; ++i) {
        ps2_stubs::rand(rdram, &ctx, nullptr);
        ASSERT_GE(v0(), 0);
        ASSERT_LE(v0(), 0x7FFF);
    }
}

}  // namespace
