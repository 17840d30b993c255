// The small C-library and SDK helpers: their answers and what they do when a
// guest address does not lead to usable memory.
#include "StubTestSupport.h"
#include "stubs/Stubs.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// Calls each helper stub with prepared registers and guest memory, mostly from tables of cases,
// and compares v0 and the bytes written with the expected ones. Memory is filled with a marker
// before a call where it matters whether the stub wrote there. Addresses near the end of RAM and
// outside it check that a helper refuses or stops instead of running on.
constexpr uint32_t kUnmapped = 0x50000000;  // outside RAM and scratchpad
// First address past the 64 MB of RAM; kRamEnd - 1 is still valid.
constexpr uint32_t kRamEnd = 0x4000000;

class SdkHelperStubsTest : public StubTest {};

TEST_F(SdkHelperStubsTest, FixedAnswers)
{
    struct Case { void (*stub)(uint8_t*, R5900Context*, PS2Runtime*); int64_t result; };
    for (const Case c : {Case{ps2_stubs::returnOneStub, 1}, Case{ps2_stubs::padFixedAnswer, 512}}) {
        // The upper half of v0 is dirtied so that a stub setting just the lower half is caught.
        ctx.gpr[guest_reg::v0].u64[1] = 0x55;
        c.stub(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.result);
        EXPECT_EQ(v0High(), 0u);
    }
    // emptyStub must leave v0 as it was, so it starts from a value that no default would give.
    ctx.gpr[guest_reg::v0].s64[0] = 77;
    ps2_stubs::emptyStub(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 77);
}

TEST_F(SdkHelperStubsTest, ClearGuestRecordTable)
{
    struct Case { uint32_t address; int64_t result; };
    // 0x20100040 is a mirror of 0x100040, which the mask 0x3FFFFFF yields. At kRamEnd - 64 half of
    // the 128-byte record would lie outside RAM, so the call answers -1.
    for (const Case c : {Case{0x100000, 0}, Case{0x20100040, 0}, Case{kRamEnd - 64, -1}, Case{kUnmapped, -1}}) {
        // Skipped for refused addresses: filling 130 bytes from kRamEnd - 64 would overrun RAM.
        if (c.result == 0)
            std::memset(rdram + (c.address & 0x3FFFFFF), 0xAB, 130);
        setArgs({0, c.address});
        ps2_stubs::clearGuestRecord128(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.result) << std::hex << c.address;
        if (c.result == 0) {
            const uint8_t* at = rdram + (c.address & 0x3FFFFFF);
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ(at[i], 0) << i;
            // The first byte after the record keeps its marker, so the clear stops at exactly 128.
            EXPECT_EQ(at[128], 0xAB);
        }
    }
}

TEST_F(SdkHelperStubsTest, DivideSigned64Table)
{
    struct Case { int64_t a, b, quotient; };
    // Quotients round toward zero, so -100 / 7 is -14. Division by zero answers 0, and INT64_MIN /
    // -1, which has no 64-bit result, stays INT64_MIN.
    const Case cases[] = {{100, 7, 14}, {-100, 7, -14}, {int64_t(0x500000000), 2, int64_t(0x280000000)},
                          {5, 0, 0}, {INT64_MIN, -1, INT64_MIN}, {-9, -1, 9}};
    for (const Case& c : cases) {
        // Set as whole 64-bit registers, because 0x500000000 does not fit in 32 bits.
        ctx.gpr[guest_reg::a0].s64[0] = c.a;
        ctx.gpr[guest_reg::a1].s64[0] = c.b;
        ps2_stubs::divideSigned64(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.quotient) << c.a << "/" << c.b;
        // v1 holds the upper word of the quotient, sign-extended: 2 for 0x280000000 and -1 for
        // -14.
        EXPECT_EQ(ctx.gpr[guest_reg::v1].s64[0], int32_t(uint64_t(c.quotient) >> 32));
    }
}

TEST_F(SdkHelperStubsTest, MbtowcTable)
{
    putString(0x1000, "A");
    putWord(0x2000, 0xFFFFFFFF);
    struct Case { uint32_t wide, source, count; int64_t result; uint32_t stored; };
    // 0x1001 is the terminator of "A", so it stores 0 and answers 0. A null destination still
    // answers 1, a null source or a count of 0 answers 0, and an unmapped source gives -1.
    const Case cases[] = {{0x2000, 0x1000, 1, 1, 'A'}, {0x2000, 0x1001, 4, 0, 0},  {0, 0x1000, 1, 1, 0},
                          {0x2000, 0, 1, 0, 0},        {0x2000, 0x1000, 0, 0, 0}, {0x2000, kUnmapped, 1, -1, 0}};
    for (const Case& c : cases) {
        putWord(0x2000, 0xFFFFFFFF);
        setArgs({0, c.wide, c.source, c.count});
        ps2_stubs::mbtowc(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.result) << std::hex << c.source;
        uint32_t word;
        std::memcpy(&word, rdram + 0x2000, 4);
        // A 0 is stored for the terminator but not for a null source or a zero count, so the
        // result alone does not tell whether the marker survives.
        const bool stores = c.wide != 0 && c.source != 0 && c.count > 0 && c.result >= 0;
        EXPECT_EQ(word, stores ? c.stored : 0xFFFFFFFF) << std::hex << c.source;
    }
}

TEST_F(SdkHelperStubsTest, MemchrTable)
{
    putString(0x3000, "hello");
    // The two letters and their terminator fill the last three bytes of RAM, so the search with
    // count 100 has to stop at the end.
    putString(kRamEnd - 3, "ab");
    struct Case { uint32_t address, byte, count; int64_t result; };
    // 'o' is at index 4 and so just outside a count of 4. Only the low byte of the searched value
    // counts, which makes 0x165 find 'e'.
    const Case cases[] = {{0x3000, 'l', 5, 0x3002},      {0x3000, 'z', 5, 0},        {0x3000, 'o', 4, 0},
                          {0x3000, 0x100 | 'e', 5, 0x3001}, {kRamEnd - 3, 'x', 100, 0}, {kUnmapped, 'a', 5, 0}};
    for (const Case& c : cases) {
        setArgs({c.address, c.byte, c.count});
        ps2_stubs::memchr(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.result) << std::hex << c.address << " " << c.byte;
    }
}

TEST_F(SdkHelperStubsTest, RemPio2fTable)
{
    struct Case { float x; uint32_t out; int64_t n; bool stores; };
    // n is the nearest number of quarter turns: 3.0 / (pi / 2) is about 1.91, so n is 2 and the
    // rest about -0.14. An unmapped output still answers n.
    const Case cases[] = {{0.5f, 0x4000, 0, true}, {3.0f, 0x4000, 2, true}, {-1.6f, 0x4000, -1, true},
                          {3.0f, kUnmapped, 2, false}};
    for (const Case& c : cases) {
        putWord(0x4000, 0x12345678);
        putWord(0x4004, 0x12345678);
        // The angle is a float argument, passed as raw bits in f12, while the output address goes
        // in a0.
        ctx.fpr[12] = std::bit_cast<uint32_t>(c.x);
        setArgs({c.out});
        ps2_stubs::remPio2f(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.n) << c.x;
        float rest;
        uint32_t tail;
        std::memcpy(&rest, rdram + 0x4000, 4);
        std::memcpy(&tail, rdram + 0x4004, 4);
        if (c.stores) {
            EXPECT_NEAR(rest, c.x - float(c.n) * float(std::numbers::pi / 2), 1e-6f) << c.x;
            // The result is a pair of floats, and the second one must be written as zero.
            EXPECT_EQ(tail, 0u);
        } else {
            EXPECT_EQ(tail, 0x12345678u);
        }
    }
}

TEST_F(SdkHelperStubsTest, RemPio2fSaturatesCountsWithoutA32BitValue)
{
    struct Case { float x; int64_t n; };
    // 3.0e38 / (pi / 2) is far beyond 32 bits, so the count sticks at the limit with the sign of
    // x; NaN gives 0.
    const Case cases[] = {{std::numeric_limits<float>::infinity(), INT32_MAX},
                          {-std::numeric_limits<float>::infinity(), INT32_MIN},
                          {3.0e38f, INT32_MAX},
                          {-3.0e38f, INT32_MIN},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        ctx.fpr[12] = std::bit_cast<uint32_t>(c.x);
        setArgs({0x4000});
        ps2_stubs::remPio2f(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.n) << c.x;
    }
}

TEST_F(SdkHelperStubsTest, FrameBufferPagesTable)
{
    // Without a GS reset the library runs in frame mode: pages are doubled.
    struct Case { uint32_t format, width, height; int64_t pages; };
    // The format 0 cases fit pages of 64x32 pixels and the format 2 case 64x64, both rounded up:
    // 65x1 takes 2 x 1 pages, doubled to 4. Width 0xFFFF, which is -1 as a signed 16-bit number,
    // answers 0 like an empty width.
    const Case cases[] = {{0, 640, 448, 2 * 10 * 14}, {2, 640, 448, 2 * 10 * 7}, {0, 65, 1, 2 * 2 * 1},
                          {0, 0, 448, 0},             {0, 0xFFFF, 448, 0}};
    for (const Case& c : cases) {
        setArgs({c.format, 0, c.width, c.height});
        ps2_stubs::gsFrameBufferPages(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), c.pages) << c.width << "x" << c.height;
    }
}

TEST_F(SdkHelperStubsTest, DefLoadImageFillsTheRecordOrRefuses)
{
    setArgs({0x5000, 0x100, 10, 0, 0, 0, 64, 32});
    ps2_stubs::sceGsSetDefLoadImage(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 7);
    // Just 16 bytes remain before the end of RAM, too few for the record, so the call refuses with
    // -1.
    setArgs({kRamEnd - 16, 0x100, 10, 0, 0, 0, 64, 32});
    ps2_stubs::sceGsSetDefLoadImage(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), -1);
}

}  // namespace
