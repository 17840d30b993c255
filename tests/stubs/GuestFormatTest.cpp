/*
 * Drives the guest formatter through the sprintf, snprintf and printf stubs, then through
 * formatGuestVarargs and buildConversionSpec directly. A test writes its strings into guest RAM,
 * loads arguments into registers or stack words, calls the stub and compares the text and the
 * length in $v0. The fixture's render does those steps for sprintf, so a table row needs just a
 * format, its argument slots and the expected text.
 */
#include "StubTestSupport.h"
#include "stubs/GuestFormat.h"
#include "stubs/Stubs.h"

#include <bit>
#include <vector>

namespace {

// The buffers lie 0x1000 bytes apart, so text rendered to kOut must fit in 4096 bytes with its
// terminator or it runs into the format.
constexpr uint32_t kOut = 0x10000;
constexpr uint32_t kFormat = 0x11000;
constexpr uint32_t kText = 0x12000;

// The guest passes a double as two 32-bit slots, low word first: 2.5 has the bits
// 0x4004000000000000, so its slots are 0 and 0x40040000.
uint32_t lowHalf(double d)
{
    return uint32_t(std::bit_cast<uint64_t>(d));
}

uint32_t highHalf(double d)
{
    return uint32_t(std::bit_cast<uint64_t>(d) >> 32);
}

class GuestFormatTest : public StubTest {
protected:
    // sprintf with the format and up to six register slots after it
    // ($a2-$a3, $t0-$t3) and further slots on the guest stack.
    std::string render(const std::string& format, std::vector<uint32_t> slots, std::vector<uint32_t> stack = {})
    {
        putString(kFormat, format);
        std::vector<uint32_t> regs = {kOut, kFormat};
        regs.insert(regs.end(), slots.begin(), slots.end());
        // Zeroes the unused registers so nothing is left from an earlier call. Two fixed arguments
        // plus six slots make eight; a seventh slot would be dropped here and belongs in stack.
        regs.resize(8, 0);
        setArgs({regs[0], regs[1], regs[2], regs[3], regs[4], regs[5], regs[6], regs[7]});
        // Stack arguments begin 16 bytes above $sp, one word each: stack[0] is at sp + 16,
        // stack[1] at sp + 20.
        const uint32_t sp = ctx.gpr[guest_reg::sp].u32[0];
        for (size_t i = 0; i < stack.size(); ++i)
            putWord(sp + 16 + 4 * uint32_t(i), stack[i]);
        ps2_stubs::sprintf(rdram, &ctx, nullptr);
        return stringAt(kOut);
    }
};

TEST_F(GuestFormatTest, DirectivesRenderAsTheConsoleLibraryDoes)
{
    putString(kText, "guest");
    // With a zero byte at address 0, the "(null)" expected for a zero pointer must come from the
    // formatter, not from RAM.
    rdram[0] = 0;
    struct Case {
        const char* format;
        std::vector<uint32_t> slots;
        const char* expected;
    };
    // h and hh do not narrow: 0x12345 prints as 74565. Eight-byte values start at an even slot, so
    // in "%d %lld" the 3 is in $a2, $a3 is skipped and the pair is in $t0 and $t1. %n still uses
    // up its slot, and unknown directives are copied as they stand.
    const std::vector<Case> cases = {
        {"plain", {}, "plain"},
        {"%d|%i|%u", {uint32_t(-5), 7, uint32_t(-1)}, "-5|7|4294967295"},
        {"%hhx %hd %ld %zu", {0x1234, 0x12345, 0xFFFFFFFF, 3}, "1234 74565 -1 3"},
        {"[%08x] [%-5X] [%+d] [% d] [%#o]", {0xbeef, 0xab, 5, 5, 8}, "[0000beef] [AB   ] [+5] [ 5] [010]"},
        {"%c%c%c", {'a', 0x142, 'c'}, "aBc"},
        {"[%s] [%.3s] [%8s] [%-8s]", {kText, kText, kText, kText}, "[guest] [gue] [   guest] [guest   ]"},
        {"%s %.3s", {0, 0}, "(null) (nu"},
        {"[%*d] [%-*d] [%*d]", {4, 7, uint32_t(-6), 8, uint32_t(-6), 9}, "[   7] [8     ] [9     ]"},
        // A negative "*" precision counts as none: the whole string, the plain number.
        {"[%.*s] [%.*d] [%.*d]", {uint32_t(-1), kText, 3, 5, uint32_t(-2), 0}, "[guest] [005] [0]"},
        {"%p|%12p|%-20p|", {0x1234ABCD, 0x10, 0xFF}, "000000001234ABCD|0000000000000010|00000000000000FF    |"},
        {"%d%n%d", {1, 0x3000, 2}, "12"},
        {"100%% %q %5!", {}, "100% %q %5!"},
        {"%5", {}, "%5"},
        {"end %", {}, "end %"},
        {"%.3f", {lowHalf(3.14159), highHalf(3.14159)}, "3.142"},
        {"%d %f", {1, 0xDEAD, lowHalf(2.5), highHalf(2.5)}, "1 2.500000"},  // the double skips slot 3
        {"%Lf %e", {lowHalf(0.5), highHalf(0.5), lowHalf(1e10), highHalf(1e10)}, "0.500000 1.000000e+10"},
        // "L" changes nothing, also where the host's long double would print other digits.
        {"%La %a %LA", {lowHalf(1.5), highHalf(1.5), lowHalf(1.5), highHalf(1.5), lowHalf(0.1), highHalf(0.1)},
         "0x1.8p+0 0x1.8p+0 0X1.999999999999AP-4"},
        {"%lld %llx", {0xFFFFFFFF, 0x7FFFFFFF, 0x89ABCDEF, 0x01234567}, "9223372036854775807 123456789abcdef"},
        {"%d %lld", {3, 0, 0xFFFFFFFF, 0xFFFFFFFF}, "3 -1"},
        {"%jd", {5, 0}, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string text = render(c.format, c.slots);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(v0(), int64_t(text.size()));
    }
    // %n stores nothing.
    EXPECT_EQ(rdram[0x3000], 0);
}

TEST_F(GuestFormatTest, HugeWidthsAndPrecisionsAreBounded)
{
    // Without a bound these would make the host build strings of gigabytes.
    for (const std::string format : {"%*d", "%2147483647d", "%.2147483647d"}) {
        SCOPED_TRACE(format);
        putString(kFormat, format);
        // For "%*d" 0x7FFFFFFF is the width and 7 the value; for the other two formats it is the
        // value itself.
        setArgs({kOut, 16, kFormat, 0x7FFFFFFF, 7, 0, 0, 0});
        ps2_stubs::snprintf(rdram, &ctx, nullptr);
        // $v0 gives the length of the whole bounded text, while the 16-byte buffer receives 15
        // characters and a terminator.
        EXPECT_EQ(v0(), 4096);
        EXPECT_EQ(stringAt(kOut).size(), 15u);
    }
}

TEST_F(GuestFormatTest, ArgumentsBeyondTheRegistersComeFromTheGuestStack)
{
    // printf's fixed argument is only the format: slots 1-7 are registers.
    putString(kFormat, "%d %d %d %d %d %d %d %d %d %d");
    setArgs({kFormat, 1, 2, 3, 4, 5, 6, 7});
    const uint32_t sp = ctx.gpr[guest_reg::sp].u32[0];
    putWord(sp + 16, 8);
    putWord(sp + 20, 9);
    putWord(sp + 24, 10);
    testing::internal::CaptureStdout();
    ps2_stubs::printf(rdram, &ctx, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 2 3 4 5 6 7 8 9 10");
    // Nine digits, nine spaces and the two characters of "10".
    EXPECT_EQ(v0(), 20);

    // A double after six integers starts at the stack's first pair.
    EXPECT_EQ(render("%d %d %d %d %d %d %g", {1, 2, 3, 4, 5, 6}, {lowHalf(0.25), highHalf(0.25)}),
              "1 2 3 4 5 6 0.25");
    EXPECT_EQ(render("%d %d %d %d %d %d %d", {1, 2, 3, 4, 5, 6}, {77}), "1 2 3 4 5 6 77");
}

TEST_F(GuestFormatTest, VaListArgumentsAreWordsWithAlignedDoubles)
{
    putString(kText, "va");
    // Starting at 0x20004 puts the word after the string pointer at 0x2000C, which is not a
    // multiple of 8, so reading the double has to skip it.
    const uint32_t list = 0x20004;
    putWord(list, 42);
    putWord(list + 4, kText);
    // The double is aligned up to 0x20010.
    putWord(0x20010, lowHalf(1.5));
    putWord(0x20014, highHalf(1.5));
    // The first call takes this word as the width and the word at 0x2001C, which reads as 0, as
    // the value. The second call starts over at the list's first word and prints -3 as the value.
    putWord(0x20018, uint32_t(-3));
    // A width of -3 from the list left-justifies the next word.
    EXPECT_EQ(formatGuestVarargs(rdram, nullptr, "%d %s %.1f %*d|", list), "42 va 1.5 0  |");
    EXPECT_EQ(formatGuestVarargs(rdram, nullptr, "%d %s %.1f %d", list), "42 va 1.5 -3");
}

TEST(ConversionSpecTest, RebuildsTheHostSpecification)
{
    ConversionSpec zeroPadded;
    zeroPadded.flags = "0";
    zeroPadded.widthGiven = true;
    zeroPadded.width = 8;
    EXPECT_EQ(buildConversionSpec(zeroPadded, 'x', "ll"), "%08llx");

    ConversionSpec negative;
    negative.widthGiven = true;
    negative.width = -6;
    negative.precisionGiven = true;
    negative.precision = -1;
    // A negative width brings its own minus sign, so the "-" flag set below must not add a second
    // one. A precision of -1 marked as given becomes ".0" here; it is not dropped as a negative
    // "*" precision is.
    EXPECT_EQ(buildConversionSpec(negative, 's', ""), "%-6.0s");
    negative.flags = "-";
    EXPECT_EQ(buildConversionSpec(negative, 'd', "ll"), "%-6.0lld");
}

}  // namespace
