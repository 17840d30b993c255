/*
 * Calls the memory and string stubs as guest code would, with arguments in registers and results
 * in $v0, and checks what they do at region ends. The two groups differ there: block functions
 * carry on at RAM offset 0, while string functions stop at the end of the region and write a
 * warning. Pointers that resolve to nothing are tried as well. Argument registers stay loaded
 * between calls, so several tests run a second stub on the arguments of the one before.
 */
#include "StubTestSupport.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class MemoryStringStubsTest : public StubTest {};

TEST_F(MemoryStringStubsTest, MemcpyClampsOversizedCopiesAndReturnsDestination)
{
    rdram[0x10] = 0x5A;
    setArgs({0x80000000, 0x10, 0x5000000});
    ctx.gpr[guest_reg::a0].u64[1] = 0x1234;  // $v0 takes all 128 bits of $a0
    testing::internal::CaptureStderr();
    ps2_stubs::memcpy(rdram, &ctx, nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("[memcpy] size clamp from 0x5000000 to 0x4000000"));
    // $v0 is the destination exactly as passed, segment bits included, unlike the RAM offsets that
    // the search functions answer.
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[0], ctx.gpr[guest_reg::a0].u64[0]);
    EXPECT_EQ(v0High(), 0x1234u);
    // 0x80000000 is RAM offset 0, so the byte from 0x10 arrives here.
    EXPECT_EQ(rdram[0], 0x5A);
}

TEST_F(MemoryStringStubsTest, BlockFunctionsContinueAtRamOffsetZeroPastTheEndOfRam)
{
    // 16 of the 32 bytes fit before the end of RAM and the other 16 land at offsets 0 to 15. The
    // bytes on either side, 0x3FFFFEF and 16, must stay 0.
    setArgs({0x03FFFFF0, 0xAB, 0x20});
    ps2_stubs::memset(rdram, &ctx, nullptr);
    EXPECT_EQ(rdram[0x3FFFFEF], 0);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(rdram[0x3FFFFF0 + i], 0xAB);
        EXPECT_EQ(rdram[i], 0xAB);
    }
    EXPECT_EQ(rdram[16], 0);

    // 0x83FFFFF8 masks to 0x3FFFFF8, so eight bytes are cleared at the end of RAM and eight at its
    // start. The 0xAB left by the memset marks both borders.
    setArgs({0x83FFFFF8, 0x10});
    ps2_stubs::memclr(rdram, &ctx, nullptr);
    EXPECT_EQ(rdram[0x3FFFFF7], 0xAB);
    EXPECT_EQ(rdram[0x3FFFFF8], 0);
    EXPECT_EQ(rdram[7], 0);
    EXPECT_EQ(rdram[8], 0xAB);
}

TEST_F(MemoryStringStubsTest, CopiesPastTheEndOfTheScratchpadContinueAtRamOffsetZero)
{
    // Numbering the bytes from 1 makes each destination byte show which source byte it came from.
    for (uint32_t i = 0; i < 0x20; ++i)
        rdram[0x1000 + i] = uint8_t(i + 1);
    // The scratchpad has 16 bytes left at 0x3FF0; source bytes 17 to 32 go to the start of RAM.
    setArgs({0x70003FF0, 0x1000, 0x20});
    ps2_stubs::memcpy(rdram, &ctx, nullptr);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(memory.scratchpad[0x3FF0 + i], i + 1);
        EXPECT_EQ(rdram[i], i + 17);
    }

    // memmove reads the scratchpad's end and the RAM start the same way.
    setArgs({0x2000, 0x70003FF8, 0x10});
    ps2_stubs::memmove(rdram, &ctx, nullptr);
    // Scratchpad byte 0x3FF8 holds 9 from the copy above. After eight bytes the source moves on to
    // RAM offset 0, which holds 17.
    EXPECT_EQ(rdram[0x2000], 9);
    EXPECT_EQ(rdram[0x2008], 17);
}

TEST_F(MemoryStringStubsTest, MemmoveHandlesOverlapInBothDirections)
{
    // Moving up by two needs the tail copied first, or the source buffered: a plain forward copy
    // would give "0101010101".
    putString(0x3000, "0123456789");
    setArgs({0x3002, 0x3000, 8});
    ps2_stubs::memmove(rdram, &ctx, nullptr);
    EXPECT_EQ(stringAt(0x3000), "0101234567");
    setArgs({0x3000, 0x3002, 8});
    // Moving down is the opposite case: a copy from the tail would give "6767676767".
    ps2_stubs::memmove(rdram, &ctx, nullptr);
    EXPECT_EQ(stringAt(0x3000), "0123456767");
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u32[0], 0x3000u);
}

TEST_F(MemoryStringStubsTest, MemcmpAnswersTheFirstDifferenceOfUnsignedBytes)
{
    struct Case {
        uint8_t first[4];
        uint8_t second[4];
        uint32_t size;
        int64_t expected;
    };
    // The result is the difference itself, not just its sign. 0x01 against 0xFF gives 1 - 255 =
    // -254, where signed bytes would give 2. Size 0 answers 0 although the bytes differ.
    const Case cases[] = {
        {{0x01}, {0xFF}, 1, -254},
        {{0xFF}, {0x01}, 1, 254},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, 4, 0},
        {{1, 2, 3, 9}, {1, 2, 3, 4}, 4, 5},
        {{1}, {2}, 0, 0},
    };
    for (const Case& c : cases) {
        std::memcpy(rdram + 0x4000, c.first, 4);
        std::memcpy(rdram + 0x5000, c.second, 4);
        setArgs({0x4000, 0x5000, c.size});
        ps2_stubs::memcmp(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.expected);
        // A negative result is sign-extended to 64 bits and no further; the upper half of $v0 is
        // zero.
        EXPECT_EQ(v0High(), 0u);
    }
}

TEST_F(MemoryStringStubsTest, StringFunctionsWorkInPlace)
{
    putString(0x100010, "abcdef");
    putString(0x2000, "xyz");
    putString(0, "zero");

    // Address 0 is an ordinary string for strlen, not a null pointer.
    setArgs({0});
    ps2_stubs::strlen(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 4);

    // Matches are reported as RAM offsets, whatever segment the string was given in.
    setArgs({0x80100010, 'c'});
    ps2_stubs::strchr(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0x100012);
    setArgs({0x100010, 'q'});
    ps2_stubs::strchr(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0);
    putString(0x100020, "a/b/c");
    setArgs({0x100020, '/'});
    ps2_stubs::strrchr(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0x100023);
    // Searching for 0 finds the terminator, five bytes into "a/b/c".
    setArgs({0x100020, 0});
    ps2_stubs::strrchr(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0x100025);
    setArgs({0x100010, 0x2000});
    ps2_stubs::strstr(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0);
    // The registers still hold the haystack and needle addresses of the failed search; just the
    // needle's text changes, and "cde" is found at index 2.
    putString(0x2000, "cde");
    ps2_stubs::strstr(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0x100012);

    setArgs({0x3000, 0x100010});
    ps2_stubs::strcpy(rdram, &ctx, nullptr);
    EXPECT_EQ(stringAt(0x3000), "abcdef");
    // Appends to what strcpy left at 0x3000, and strncat below continues from this result, so the
    // three calls depend on their order.
    setArgs({0x3000, 0x2000});
    ps2_stubs::strcat(rdram, &ctx, nullptr);
    EXPECT_EQ(stringAt(0x3000), "abcdefcde");
    setArgs({0x3000, 0x100010, 2});
    ps2_stubs::strncat(rdram, &ctx, nullptr);
    EXPECT_EQ(stringAt(0x3000), "abcdefcdeab");
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u32[0], 0x3000u);

    // The 0x7F fill makes the padding visible: a count of 6 writes "cde" and three zeros, and the
    // seventh byte must survive.
    std::memset(rdram + 0x5000, 0x7F, 8);
    setArgs({0x5000, 0x2000, 6});
    ps2_stubs::strncpy(rdram, &ctx, nullptr);
    EXPECT_EQ(std::memcmp(rdram + 0x5000, "cde\0\0\0\x7F", 7), 0);
}

TEST_F(MemoryStringStubsTest, ComparisonsHaveTheSignTheGuestExpects)
{
    // count matters to strncmp alone, and sign is its expected sign. caseInsensitive is the exact
    // value strcasecmp must return, not merely a sign.
    struct Case {
        const char* first;
        const char* second;
        uint32_t count;
        int sign;
        int caseInsensitive;
    };
    const Case cases[] = {
        {"abc", "abc", 3, 0, 0},
        {"abc", "abd", 3, -1, -1},
        {"abd", "abc", 3, 1, 1},
        {"abcx", "abcy", 3, 0, -1},  // strncmp stops at the count
        {"ABC", "abc", 3, -1, 0},
        {"abc", "abcd", 4, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        putString(0x6000, c.first);
        putString(0x7000, c.second);
        // Loaded once for the three stubs, which therefore have to leave $a0 to $a2 unchanged.
        setArgs({0x6000, 0x7000, c.count});
        ps2_stubs::strcmp(rdram, &ctx, nullptr);
        const int64_t full = v0();
        // The sign for strcmp is worked out from the full strings, because the table's sign stops
        // at count: "abcx" and "abcy" are equal for strncmp but not here.
        EXPECT_EQ((full > 0) - (full < 0), std::string(c.first) < c.second ? -1 : (std::string(c.first) > c.second));
        ps2_stubs::strncmp(rdram, &ctx, nullptr);
        EXPECT_EQ((v0() > 0) - (v0() < 0), c.sign);
        ps2_stubs::strcasecmp(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.caseInsensitive);
    }
    // Guest address 0 reads as an empty string for strcasecmp.
    putString(0x6000, "a");
    setArgs({0, 0x6000});
    rdram[0] = 0;
    ps2_stubs::strcasecmp(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), -1);
}

TEST_F(MemoryStringStubsTest, ScratchpadMatchesAreReportedAndAnswerZero)
{
    std::memcpy(memory.scratchpad + 0x100, "key=1", 6);
    // The '=' is there, at 0x70000103, but results are RAM offsets and cannot express a scratchpad
    // address. The answer is the same 0 as for a missing character, and the warning tells the two
    // apart.
    setArgs({0x70000100, '='});
    testing::internal::CaptureStderr();
    ps2_stubs::strchr(rdram, &ctx, nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Warning: hostPtrToPs2Addr failed"));
    EXPECT_EQ(v0(), 0);
}

TEST_F(MemoryStringStubsTest, UnresolvedPointersWriteTheErrorLines)
{
    // Without a scratchpad buffer its window resolves to nothing.
    std::vector<uint8_t> ram(kGuestRamBytes);
    // From here on the stubs are given the local ram, not the fixture's rdram.
    memory.freeBlocks();
    std::memcpy(ram.data() + 0x2000, "abc", 4);
    struct Case {
        void (*stub)(uint8_t*, R5900Context*, PS2Runtime*);
        uint32_t a0, a1;
        const char* line;
        int64_t result;
    };
    // In these rows strcmp answers 1 with its first pointer bad and strncmp -1 with its second.
    // strcpy still returns its destination, and the search functions and strlen return 0.
    const Case cases[] = {
        {ps2_stubs::strcmp, 0x70000000, 0x2000,
         "strcmp error: Invalid address provided. Str1: 0x70000000 (host ptr valid: 0), Str2: 0x2000 (host ptr valid: 1)\n",
         1},
        {ps2_stubs::strncmp, 0x2000, 0xF0000010,
         "strncmp error: Invalid address provided. Str1: 0x2000 (host ptr valid: 1), Str2: 0xf0000010 (host ptr valid: 0)\n",
         -1},
        {ps2_stubs::strcpy, 0x70000000, 0x2000,
         "strcpy error: Invalid address provided. Dest: 0x70000000 (host ptr valid: 0), Src: 0x2000 (host ptr valid: 1)\n",
         0x70000000},
        {ps2_stubs::strstr, 0x2000, 0x70000000,
         "strstr error: Invalid address provided. Haystack: 0x2000 (host ptr valid: 1), Needle: 0x70000000 (host ptr valid: 0)\n",
         0},
        {ps2_stubs::strlen, 0x70000004, 0, "strlen error: Invalid address provided: 0x70000004\n", 0},
        {ps2_stubs::strchr, 0x70000004, 'a', "strchr error: Invalid address provided: 0x70000004\n", 0},
        {ps2_stubs::strrchr, 0x70000004, 'a', "strrchr error: Invalid address provided: 0x70000004\n", 0},
    };
    for (const Case& c : cases) {
        // The 3 is the count that strncmp needs; the other stubs here take no third argument.
        setArgs({c.a0, c.a1, 3});
        testing::internal::CaptureStderr();
        c.stub(ram.data(), &ctx, nullptr);
        // Compared as a whole, so an extra line of output would fail too.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(v0(), c.result);
    }

    // The block functions stop silently.
    setArgs({0x70000000, 0x2000, 4});
    testing::internal::CaptureStderr();
    ps2_stubs::memcpy(ram.data(), &ctx, nullptr);
    ps2_stubs::memcmp(ram.data(), &ctx, nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
    // This is memcmp's answer, as it ran last: -1 when a pointer does not resolve.
    EXPECT_EQ(v0(), -1);
}

TEST_F(MemoryStringStubsTest, StringFunctionsStayInsideTheirRegion)
{
    // An unterminated string at the end of RAM is bounded there.
    std::memset(rdram + 0x3FFFFF0, 'a', 16);
    setArgs({0x3FFFFF0});
    testing::internal::CaptureStderr();
    ps2_stubs::strlen(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 16);

    // A copy into the last bytes of RAM keeps a terminator there and stops.
    putString(0x2000, "overflowing");
    // A guard byte: a string function that wrapped around like the block functions would overwrite
    // it.
    rdram[0] = 'K';
    setArgs({0x3FFFFFC, 0x2000});
    ps2_stubs::strcpy(rdram, &ctx, nullptr);
    // Four bytes are left, so three characters and the terminator fit.
    EXPECT_EQ(std::memcmp(rdram + 0x3FFFFFC, "ove\0", 4), 0);
    EXPECT_EQ(rdram[0], 'K');

    std::memcpy(memory.scratchpad + 0x3FFC, "ab\0", 3);
    setArgs({0x70003FFC, 0x2000});
    ps2_stubs::strcat(rdram, &ctx, nullptr);
    // "ab" already takes two of the last four bytes, which leaves room for one more character and
    // the terminator.
    EXPECT_EQ(std::memcmp(memory.scratchpad + 0x3FFC, "abo\0", 4), 0);

    setArgs({0x70003FFE, 0x2000, 100});
    ps2_stubs::strncpy(rdram, &ctx, nullptr);
    // strncpy fills both remaining bytes with characters and adds no terminator, unlike strcpy and
    // strcat above.
    EXPECT_EQ(std::memcmp(memory.scratchpad + 0x3FFE, "ov", 2), 0);
    EXPECT_EQ(rdram[0], 'K');
    // One capture covers the four calls, so each warning is looked up by its function's name.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("strlen warning: string bounded at the end of guest memory region at 0x3fffff0"));
    EXPECT_THAT(err, HasSubstr("strcpy warning"));
    EXPECT_THAT(err, HasSubstr("strcat warning"));
    EXPECT_THAT(err, HasSubstr("strncpy warning"));
}

TEST_F(MemoryStringStubsTest, CountsThatEndExactlyAtTheRegionEndAreNotBounded)
{
    // The last 16 bytes of RAM hold no terminator, but a count of 16 asks for
    // no more than that.
    std::memset(rdram + 0x3FFFFF0, 'a', 16);
    putString(0x3000, "x");
    testing::internal::CaptureStderr();
    // Reading 16 bytes from 0x3FFFFF0 ends on the last byte of RAM, so the missing terminator is
    // never looked for and no warning is due.
    setArgs({0x2000, 0x3FFFFF0, 16});
    ps2_stubs::strncpy(rdram, &ctx, nullptr);
    setArgs({0x3000, 0x3FFFFF0, 16});
    ps2_stubs::strncat(rdram, &ctx, nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
    EXPECT_EQ(std::memcmp(rdram + 0x2000, std::string(16, 'a').data(), 16), 0);
    EXPECT_EQ(stringAt(0x3000), "x" + std::string(16, 'a'));

    // One more than the region holds is bounded.
    testing::internal::CaptureStderr();
    // The 17th byte would lie past the end of RAM, so this count is cut short and reported.
    setArgs({0x2000, 0x3FFFFF0, 17});
    ps2_stubs::strncpy(rdram, &ctx, nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("strncpy warning: string bounded at the end of guest memory region at 0x3fffff0"));
}

}  // namespace
