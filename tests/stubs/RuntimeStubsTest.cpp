// Stubs that reach the runtime: exit's stop request and the fall-back through
// PS2Memory when an address does not resolve directly.
#include "PS2Runtime.h"
#include "stubs/GuestMemory.h"
#include "stubs/Stubs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class RuntimeStubsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.memory.initialize());
        resetR5900Context(ctx);
    }

    PS2Runtime runtime;
    R5900Context ctx{};
};

TEST_F(RuntimeStubsTest, ExitRequestsAStopAndReturnsZero)
{
    ctx.gpr[guest_reg::v0].u64[0] = 5;
    ctx.gpr[guest_reg::v0].u64[1] = 6;
    ctx.pc = 0x100200;
    ASSERT_FALSE(runtime.isStopRequested());
    ps2_stubs::exit(runtime.memory.rdram, &ctx, &runtime);
    EXPECT_TRUE(runtime.isStopRequested());
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[0], 0u);
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[1], 0u);
    EXPECT_EQ(ctx.pc, 0x100200u);

    // Without a runtime there is nothing to stop; the result is the same.
    ctx.gpr[guest_reg::v0].u64[0] = 5;
    ps2_stubs::exit(nullptr, &ctx, nullptr);
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[0], 0u);
}

TEST_F(RuntimeStubsTest, UnresolvedAddressesAreReadAndWrittenThroughPS2Memory)
{
    // With no RAM base handed in, the stubs fall back on the runtime's memory.
    std::memcpy(runtime.memory.rdram + 0x1000, "fmt %d", 7);
    std::memcpy(runtime.memory.rdram + 0x2000, "\x78\x56\x34\x12", 4);
    EXPECT_EQ(readGuestStringArg(nullptr, &runtime, 0x1000, 64), "fmt %d");
    EXPECT_EQ(readGuestStringArg(nullptr, nullptr, 0x1000, 64), "");
    uint32_t word = 0;
    readGuestWord(nullptr, &runtime, 0x2000, word);
    EXPECT_EQ(word, 0x12345678u);

    ctx.gpr[guest_reg::a0].u64[0] = 0x3000;
    ctx.gpr[guest_reg::a1].u64[0] = 0x1000;
    ctx.gpr[guest_reg::a2].u64[0] = 42;
    ps2_stubs::sprintf(nullptr, &ctx, &runtime);
    EXPECT_EQ(ctx.gpr[guest_reg::v0].s64[0], 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(runtime.memory.rdram + 0x3000), "fmt 42");

    // A kseg2 address without a TLB entry cannot be written.
    ctx.gpr[guest_reg::a0].u64[0] = 0xC0000000;
    ctx.gpr[guest_reg::a1].u64[0] = 16;
    ctx.gpr[guest_reg::a2].u64[0] = 0x1000;
    testing::internal::CaptureStderr();
    ps2_stubs::snprintf(nullptr, &ctx, &runtime);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "snprintf error: Failed to write destination buffer at 0xc0000000\n");
    EXPECT_EQ(ctx.gpr[guest_reg::v0].s64[0], -1);
}

}  // namespace
