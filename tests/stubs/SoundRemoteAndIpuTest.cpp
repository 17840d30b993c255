// The sound remote's command sequences and sceIpuInit's register writes.
#include "PS2Runtime.h"
#include "StubTestSupport.h"
#include "stubs/IpuInit.h"
#include "stubs/SoundRemote.h"
#include "stubs/Stubs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kStreamStart = 0x80E0, kPosition = 0x8100, kOneShot = 0x80D0, kOneShotStatus = 0x80F0;

class SoundRemoteTest : public StubTest {
protected:
    void SetUp() override
    {
        StubTest::SetUp();
        resetSdRemoteState();
    }

    // $a1 command, $a2 channel, $a3 mode, $t0-$t2 values 1-3.
    int64_t remote(uint32_t command, uint32_t channel, uint32_t mode, uint32_t v1 = 0, uint32_t v2 = 0,
                   uint32_t v3 = 0)
    {
        setArgs({0, command, channel, mode, v1, v2, v3});
        ps2_stubs::sceSdRemote(rdram, &ctx, nullptr);
        EXPECT_EQ(v0High(), 0u);
        return v0();
    }
};

TEST_F(SoundRemoteTest, StreamPositionsAdvanceByAKilobyteAndWrapWithTheHalfBufferBit)
{
    struct Case {
        uint32_t mode;
        std::vector<int64_t> queries;
    };
    const Case cases[] = {
        {0, {0x100400, 0x100800, 0x100C00, 0x100000}},
        {0x10, {0x100400, 0x1100800, 0x1100C00, 0x100000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remote(kStreamStart, 0, c.mode, 0x100000, 0x1000, 0), 0);
        std::vector<int64_t> got;
        for (size_t i = 0; i < c.queries.size(); ++i)
            got.push_back(remote(kPosition, 0, 0));
        EXPECT_EQ(got, c.queries) << "mode " << c.mode;
    }
}

TEST_F(SoundRemoteTest, StartsStopsAndArgumentsFromTheStack)
{
    EXPECT_EQ(remote(kStreamStart, 1, 0, 0x100000, 0x1000, 0x100800), 0);
    EXPECT_EQ(remote(kPosition, 3, 0), 0x100C00);  // channel 3 is channel 1
    EXPECT_EQ(remote(kStreamStart, 1, 0, 0x100000, 0x1000, 0x102000), 0);
    EXPECT_EQ(remote(kPosition, 1, 0), 0x100400);  // started outside the buffer: at 0

    // Value 2 of 0 in $t1 and on the stack refuses the start; the stream runs on.
    putWord(0x1FFF000 + 20, 0);
    EXPECT_EQ(remote(kStreamStart, 1, 0, 0x200000, 0, 0), -1);
    EXPECT_EQ(remote(kPosition, 1, 0), 0x100800);
    EXPECT_EQ(remote(kStreamStart, 1, 2), 0x100800);  // stop answers the last position
    EXPECT_EQ(remote(kPosition, 1, 0), 0);

    // A value of 0 in a register is taken from the stack.
    putWord(0x1FFF000 + 16, 0x200000);
    putWord(0x1FFF000 + 20, 0x2000);
    EXPECT_EQ(remote(kStreamStart, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(remote(kPosition, 0, 0), 0x200400);

    EXPECT_EQ(remote(kOneShot, 0, 0, 0, 0, 0x800), 0x800);
    EXPECT_EQ(remote(kOneShot, 0, 0x8, 0, 0, 0x800), 0);
    EXPECT_EQ(remote(kOneShotStatus, 0, 0), 1);
    EXPECT_EQ(remote(0x8010, 0, 0, 5, 5, 5), 0);

    setArgs({});
    ps2_stubs::sceSdRemoteInit(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0);
    EXPECT_EQ(remote(kPosition, 0, 0), 0);
}

TEST_F(SoundRemoteTest, AStackWordAtTheEndOfRamIsReadAcrossTheWrap)
{
    ctx.gpr[guest_reg::sp].u64[0] = 0x3FFFFF0 - 2;  // $sp+16 is 2 bytes before the end
    rdram[0x3FFFFFE] = 0x00;
    rdram[0x3FFFFFF] = 0x10;
    rdram[0] = 0x30;
    rdram[1] = 0x00;
    EXPECT_EQ(remote(kOneShot, 0, 0, 0, 0, 0), 0);  // value 3 from $sp+24, zero
    putWord(0x3FFFFF0 - 2 + 20, 0x1000);
    EXPECT_EQ(remote(kStreamStart, 0, 0, 0, 0x1000, 0), 0);
    EXPECT_EQ(remote(kPosition, 0, 0), (0x301000 + 0x400) & 0xFFFFFF);
}

// Records the IPU writes in order: 32-bit writes as their value, FIFO
// quadwords as their first byte.
class RecordingIpuWriter : public IpuRegisterWriter {
public:
    void write32(uint32_t address, uint32_t value) override { writes.push_back({address, value}); }
    void write128(uint32_t address, const __m128i& value) override
    {
        writes.push_back({address, uint32_t(_mm_cvtsi128_si32(value)) & 0xFF});
    }
    std::vector<std::pair<uint32_t, uint32_t>> writes;
};

TEST(IpuInitTest, TheElevenStepsComeInTheLibrarysOrderWithTheGamesTables)
{
    PS2Runtime runtime;
    ASSERT_TRUE(runtime.memory.initialize());
    uint8_t* rdram = runtime.memory.rdram;
    for (uint32_t i = 0; i < 7; ++i)
        std::memset(rdram + 0x1721E0 + 16 * i, int(0xA0 + i), 16);
    R5900Context ctx;
    resetR5900Context(ctx);
    RecordingIpuWriter writer;
    finishIpuInit(rdram, ctx, runtime, writer);
    constexpr uint32_t cmd = 0x10002000, ctrl = 0x10002010, fifo = 0x10007010;
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {ctrl, 0x40000000}, {cmd, 0},          {fifo, 0xA0},       {fifo, 0xA1},       {fifo, 0xA2},
        {fifo, 0xA3},       {fifo, 0xA4},      {fifo, 0xA4},       {fifo, 0xA4},       {fifo, 0xA4},
        {cmd, 0x50000000},  {cmd, 0x58000000}, {fifo, 0xA5},       {fifo, 0xA6},       {cmd, 0x60000000},
        {cmd, 0x90000000},  {ctrl, 0x40000000}, {cmd, 0},
    };
    EXPECT_EQ(writer.writes, expected);
    EXPECT_EQ(ctx.gpr[guest_reg::v0].s64[0], 0);

    // Through the stub, twice: the guest then reads the command register as 0.
    for (int i = 0; i < 2; ++i) {
        ctx.gpr[guest_reg::v0].s64[0] = 9;
        ps2_stubs::sceIpuInit(rdram, &ctx, &runtime);
        EXPECT_EQ(ctx.gpr[guest_reg::v0].s64[0], 0);
        EXPECT_EQ(runtime.memory.read32(cmd), 0u);
    }
    // Without a runtime the stub leaves $v0 alone.
    ctx.gpr[guest_reg::v0].s64[0] = 9;
    ps2_stubs::sceIpuInit(rdram, &ctx, nullptr);
    EXPECT_EQ(ctx.gpr[guest_reg::v0].s64[0], 9);
}

}  // namespace
