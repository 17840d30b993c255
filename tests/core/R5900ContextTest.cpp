/*
 * Checks the start values of the register context, its alignment in heap arrays, and the rule that
 * turns a guest pc into a function table slot. The slot test walks a table of pcs at and around
 * both ends of the range.
 */
#include "R5900Context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

TEST(R5900Context, ResetValues)
{
    auto ctx = std::make_unique<R5900Context>();
    // Junk goes in first, so a field that the reset leaves untouched shows up instead of passing
    // as a fresh zero.
    std::memset(ctx.get(), 0xA5, sizeof(R5900Context));
    resetR5900Context(*ctx);

    for (const auto& r : ctx->gpr)
        EXPECT_EQ(r.u64[0] | r.u64[1], 0u);
    EXPECT_EQ(ctx->pc, 0u);
    EXPECT_EQ(ctx->vf[0].f[0], 0.0f);
    EXPECT_EQ(ctx->vf[0].f[3], 1.0f);
    EXPECT_EQ(ctx->vf[1].f[3], 0.0f);
    EXPECT_EQ(ctx->q, 1.0f);
    for (float lane : ctx->vuUnitVector.f)
        EXPECT_EQ(lane, 1.0f);
    EXPECT_EQ(ctx->random, 47u);
    EXPECT_EQ(ctx->status, 0x10001u);
    EXPECT_EQ(ctx->prid, 0x2E20u);
    EXPECT_EQ(ctx->cause, 0u);
    EXPECT_EQ(ctx->fcr31, 0u);
    EXPECT_EQ(ctx->inDelaySlot, 0u);
}

TEST(R5900Context, HeapCopiesKeepAlignment)
{
    // Contexts are copied whole per guest thread; aligned new must honour 16.
    auto ctx = std::make_unique<R5900Context[]>(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&ctx[i]) % 16, 0u);
}

TEST(GuestFunctionTable, SlotIndexRule)
{
    struct Case {
        uint32_t pc;
        int64_t slot;
    };
    // A slot is the distance from the base divided by 4: (0x3D900C - 0x100000) / 4 = 746499, the
    // last one.
    const Case cases[] = {
        {0x100000, 0},
        {0x100004, 1},
        {0x3D900C, 746499},
        {0x3D9010, -1},  // end is exclusive
        {0x0FFFFC, -1},
        {0x100002, -1},  // not 4-aligned
        {0xFFFFFFFC, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guestFunctionSlot(kGuestFunctionTableBasePc, kGuestFunctionTableEntryCount, c.pc), c.slot)
            << std::hex << c.pc;
}
