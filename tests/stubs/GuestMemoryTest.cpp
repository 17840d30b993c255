/*
 * Checks how guest addresses become host memory and how the string and word readers behave at the
 * edges of RAM, of the scratchpad and of the 32-bit address space. Most tests plant bytes around
 * offset 0 or 0x3FFFFFF, where wrapping shows, and read them back through a helper. The clamp on
 * block sizes and the log sanitizer are checked on their own.
 */
#include "StubTestSupport.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using ::testing::HasSubstr;

class GuestMemoryTest : public StubTest {};

TEST_F(GuestMemoryTest, AddressesResolveToTheirRegionWithTheBytesLeft)
{
    struct Case {
        uint32_t address;
        bool scratchpad;
        uint32_t offset;
        uint32_t span;
        bool unmapped;
    };
    // A RAM span runs to the end of the 64 MB block: 0xBFFFFFF0 masks to 0x3FFFFF0 and leaves 0x10
    // bytes. The scratchpad answers at 0x70000000 and 0xF0000000 for 0x4000 bytes; 0x70004000, one
    // past its end, falls back to RAM offset 0 with unmapped set.
    const Case cases[] = {
        {0x00000000, false, 0, 0x4000000, false},
        {0x00100010, false, 0x100010, 0x4000000 - 0x100010, false},
        {0x03FFFFFF, false, 0x3FFFFFF, 1, false},
        {0x04000010, false, 0x10, 0x4000000 - 0x10, false},  // wraps under the 26-bit mask
        {0x80100000, false, 0x100000, 0x3F00000, false},
        {0xBFFFFFF0, false, 0x3FFFFF0, 0x10, false},
        {0x70000000, true, 0, 0x4000, false},
        {0x70003FF0, true, 0x3FF0, 0x10, false},
        {0xF0000010, true, 0x10, 0x3FF0, false},
        {0x70004000, false, 0, 0x4000000, true},
        {0x40000000, false, 0, 0x4000000, true},
        {0xFFFFFFFC, false, 0, 0x4000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const GuestSpan span = resolveGuestSpan(rdram, c.address);
        uint8_t* base = c.scratchpad ? memory.scratchpad : rdram;
        EXPECT_EQ(span.data, base + c.offset);
        EXPECT_EQ(span.size, c.span);
        EXPECT_EQ(span.unmapped, c.unmapped);
        EXPECT_EQ(guestToHostPointer(rdram, c.address), span.data);
    }
    // Without a RAM base the scratchpad address gives null too, although the scratchpad has its
    // own buffer.
    EXPECT_EQ(guestToHostPointer(nullptr, 0x100000), nullptr);
    EXPECT_EQ(guestToHostPointer(nullptr, 0x70000010), nullptr);
}

TEST_F(GuestMemoryTest, HostPointersOutsideRamMapToZeroWithAWarning)
{
    EXPECT_EQ(hostPtrToPs2Addr(rdram, rdram + 0x123456), 0x123456u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(hostPtrToPs2Addr(rdram, memory.scratchpad + 4), 0u);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Warning: hostPtrToPs2Addr failed - host pointer "));
}

TEST_F(GuestMemoryTest, StringReaderStopsAtTerminatorLimitAndTopOfAddressSpace)
{
    putString(0x1000, "hello");
    EXPECT_EQ(readGuestStringArg(rdram, nullptr, 0x1000, 1024), "hello");
    EXPECT_EQ(readGuestStringArg(rdram, nullptr, 0x1000, 3), "hel");
    EXPECT_EQ(readGuestStringArg(rdram, nullptr, 0, 1024), "");

    // 0xFFFFFFF0 and up resolve to RAM offset 0 byte by byte; the read stops at 2^32.
    rdram[0] = 'x';
    // From 0xFFFFFFF0 to 2^32 there are 16 addresses, and all of them read the 'x' at offset 0.
    EXPECT_EQ(readGuestStringArg(rdram, nullptr, 0xFFFFFFF0, 1024), std::string(16, 'x'));

    // A string that runs over the end of RAM continues at offset 0.
    std::memcpy(rdram + 0x3FFFFFE, "ab", 2);
    putString(0, "cd");
    EXPECT_EQ(readGuestStringArg(rdram, nullptr, 0x3FFFFFE, 1024), "abcd");
    // The limit counts across the wrap: two bytes from the end of RAM and one from its start.
    EXPECT_EQ(readGuestCString(rdram, nullptr, 0x3FFFFFE, 3), "abc");
}

TEST_F(GuestMemoryTest, WordReaderReadsAnyAlignmentAndStraddlesRegionEnds)
{
    putWord(0x2001, 0xAABBCCDD);
    uint32_t word = 0;
    readGuestWord(rdram, nullptr, 0x2001, word);
    EXPECT_EQ(word, 0xAABBCCDDu);

    std::memcpy(rdram + 0x3FFFFFE, "\x11\x22", 2);
    rdram[0] = 0x33;
    rdram[1] = 0x44;
    readGuestWord(rdram, nullptr, 0x3FFFFFE, word);
    // Little-endian: the last two bytes of RAM are the low half and the first two the high half.
    EXPECT_EQ(word, 0x44332211u);

    // An address outside the windows reads the word at RAM offset 0.
    putWord(0, 0xCAFEF00D);
    readGuestWord(rdram, nullptr, 0x40000000, word);
    EXPECT_EQ(word, 0xCAFEF00Du);

    // With no RAM the reader leaves the output as it was, so a caller has to set it beforehand.
    word = 7;
    readGuestWord(nullptr, nullptr, 0x2000, word);
    EXPECT_EQ(word, 7u);
}

TEST_F(GuestMemoryTest, ClampReportsEachOperationAtMostSixteenTimes)
{
    // A size equal to the limit passes unchanged and does not use up one of the sixteen reports
    // counted below.
    EXPECT_EQ(clampGuestMemoryOp(0x4000000, "clamp-probe"), 0x4000000u);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(clampGuestMemoryOp(0x5000000, "clamp-probe"), 0x4000000u);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // The first search needs the full message; later ones match the tag alone, so a wrong text in
    // the first report gives a count of 0.
    for (size_t at = err.find("[clamp-probe] size clamp from 0x5000000 to 0x4000000\n"); at != std::string::npos;
         at = err.find("[clamp-probe]", at + 1))
        ++lines;
    EXPECT_EQ(lines, 16u);
}

TEST(SanitizeForLogTest, KeepsPrintableTextAndLineControls)
{
    // The explicit length keeps the zero byte in the string; without it the text would end after
    // "A".
    EXPECT_EQ(sanitizeForLog(std::string("A\0\x7F\tB", 5)), "A..\tB");
    EXPECT_EQ(sanitizeForLog("a\r\nb\x80\xff"), "a\r\nb..");
}

}  // namespace
