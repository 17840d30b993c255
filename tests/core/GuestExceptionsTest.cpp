/*
 * Checks how a guest exception rewrites the context: cause, status, epc and the pc of the handler.
 * The first tests raise exceptions directly on a context built for the case; the fixture tests go
 * through the runtime's guarded reads and writes, which turn a bad address into such an exception
 * instead of letting a host error escape. The last test covers a guarded store that also takes the
 * queued DMA interrupts.
 */
#include "RuntimeFixture.h"

#include <cstring>

using namespace lyr_test;

namespace {

constexpr uint32_t kExcCodeMask = 0x7C;

uint32_t excCode(const R5900Context& ctx)
{
    // The code sits in bits 2 to 6 of cause: 0x24 gives 9.
    return (ctx.cause & kExcCodeMask) >> 2;
}

R5900Context contextAt(uint32_t pc, uint32_t status, bool delaySlot = false, uint32_t branchPc = 0)
{
    R5900Context ctx{};
    resetR5900Context(ctx);
    ctx.pc = pc;
    ctx.status = status;
    ctx.inDelaySlot = delaySlot;
    ctx.branchPc = branchPc;
    return ctx;
}

}  // namespace

TEST(GuestExceptions, EntryRules)
{
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t status;
        bool delaySlot;
        uint32_t epc, cause, statusAfter, vector;
    };
    // Without BEV (bit 22 of status), code 2 goes to 0x80000000 and the other codes here, 3
    // included, to 0x80000080; with it, both codes tried go to 0xBFC00200. EXL, bit 1, is added to
    // the status: 0x10001 becomes 0x10003.
    const Case cases[] = {
        {"overflow", 12, 0x10001, false, 0x200000, 12 << 2, 0x10003, 0x80000080},
        {"overflow in a delay slot", 12, 0x10001, true, 0x1FFFF8, (12 << 2) | 0x80000000u, 0x10003, 0x80000080},
        {"BEV set", 4, 0x410001, false, 0x200000, 4 << 2, 0x410003, 0xBFC00200},
        {"TLB refill code", 2, 0x10001, false, 0x200000, 2 << 2, 0x10003, 0x80000000},
        {"TLB refill code with BEV", 2, 0x400000, false, 0x200000, 2 << 2, 0x400002, 0xBFC00200},
        {"code 3", 3, 0x10001, false, 0x200000, 3 << 2, 0x10003, 0x80000080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The branch address is given in each case but counts only in a delay slot. It is 8 below
        // pc, not 4, so an epc worked out as pc - 4 would fail.
        R5900Context ctx = contextAt(0x200000, c.status, c.delaySlot, 0x1FFFF8);
        raiseGuestException(nullptr, &ctx, c.code);
        EXPECT_EQ(ctx.epc, c.epc);
        EXPECT_EQ(ctx.cause, c.cause);
        EXPECT_EQ(ctx.status, c.statusAfter);
        EXPECT_EQ(ctx.pc, c.vector);
        EXPECT_EQ(ctx.inDelaySlot, 0);
    }
}

TEST(GuestExceptions, RaisingAgainKeepsOtherCauseBitsAndRewritesEpc)
{
    R5900Context ctx = contextAt(0x200000, 0x10001);
    ctx.cause = 0x00000C00 | (7 << 2) | 0x80000000u;  // pending interrupts, stale code and BD
    raiseGuestException(nullptr, &ctx, 12);
    // Code 7 (0x1C) and the delay slot bit give way to 12 << 2 = 0x30, while 0xC00 stays.
    EXPECT_EQ(ctx.cause, 0x00000C00u | (12 << 2));
    // The first exception moved pc to its vector; a new value shows that the second one stores epc
    // again.
    ctx.pc = 0x200010;
    raiseGuestException(nullptr, &ctx, 4);
    EXPECT_EQ(ctx.cause, 0x00000C00u | (4 << 2));
    EXPECT_EQ(ctx.epc, 0x200010u);  // written even though EXL was already set
    EXPECT_EQ(ctx.badVAddr, 0u);
}

TEST(GuestExceptions, BreakAndLoadLinkedState)
{
    PS2Runtime runtime;
    R5900Context ctx = contextAt(0x200000, 0x10001, true, 0x1FFFFC);
    runtime.raiseBreakException(nullptr, &ctx);
    // Code 9 shifted by 2 is 0x24; bit 31 marks the delay slot, so epc names the branch.
    EXPECT_EQ(ctx.cause, 0x24u | 0x80000000u);
    EXPECT_EQ(ctx.epc, 0x1FFFFCu);
    EXPECT_EQ(ctx.pc, 0x80000080u);

    R5900Context bev = contextAt(0x200000, 0x400000);
    runtime.raiseBreakException(nullptr, &bev);
    EXPECT_EQ(bev.pc, 0xBFC00200u);

    ctx.linkState[0] = 1;
    ctx.linkState[1] = 0x1234;
    clearLoadLinkedState(&runtime, &ctx);
    EXPECT_EQ(ctx.linkState[0], 0u);
    EXPECT_EQ(ctx.linkState[1], 0u);
}

class GuardedEntryTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ctx->pc = 0x100040;
    }
};

TEST_F(GuardedEntryTest, FaultsBecomeAddressErrors)
{
    struct Case {
        const char* name;
        uint32_t code;
        std::function<uint64_t(PS2Runtime&, R5900Context*)> access;
    };
    // A TLB miss ends here like a misaligned address, as code 4 for a load and 5 for a store, not
    // as a refill code. The store lambdas use the comma operator to return 0, so loads and stores
    // share one check of the result.
    const Case cases[] = {
        {"read16 odd", 4, [](PS2Runtime& r, R5900Context* c) { return r.guardedRead16(nullptr, c, 0x70000001); }},
        {"read32 misaligned", 4, [](PS2Runtime& r, R5900Context* c) { return r.guardedRead32(nullptr, c, 0x10000002); }},
        {"read64 misaligned", 4, [](PS2Runtime& r, R5900Context* c) { return r.guardedRead64(nullptr, c, 0x70000004); }},
        {"read8 TLB miss", 4, [](PS2Runtime& r, R5900Context* c) { return r.guardedRead8(nullptr, c, 0xC0000000); }},
        {"read128 misaligned", 4,
         [](PS2Runtime& r, R5900Context* c) {
             alignas(16) uint64_t v[2];
             _mm_store_si128(reinterpret_cast<__m128i*>(v), r.guardedRead128(nullptr, c, 0x70000008));
             // A nonzero bit in either half makes the case fail.
             return v[0] | v[1];
         }},
        {"write8 TLB miss", 5,
         [](PS2Runtime& r, R5900Context* c) { return r.guardedWrite8(nullptr, c, 0xE0000000, 1), uint64_t(0); }},
        {"write16 odd", 5,
         [](PS2Runtime& r, R5900Context* c) { return r.guardedWrite16(nullptr, c, 0x1003, 1), uint64_t(0); }},
        {"write32 misaligned", 5,
         [](PS2Runtime& r, R5900Context* c) { return r.guardedWrite32(nullptr, c, 0x1002, 1), uint64_t(0); }},
        {"write64 misaligned", 5,
         [](PS2Runtime& r, R5900Context* c) { return r.guardedWrite64(nullptr, c, 0x1004, 1), uint64_t(0); }},
        {"write128 misaligned", 5,
         [](PS2Runtime& r, R5900Context* c) {
             alignas(16) const uint8_t value[16] = {1};
             return r.guardedWrite128(nullptr, c, 0x1008, value), uint64_t(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left pc at the vector and changed cause and status, so each case starts
        // from a reset context.
        resetR5900Context(*ctx);
        ctx->pc = 0x100040;
        EXPECT_EQ(c.access(*runtime, ctx), 0u);
        EXPECT_EQ(excCode(*ctx), c.code);
        EXPECT_EQ(ctx->epc, 0x100040u);
        EXPECT_EQ(ctx->cause & 0x80000000u, 0u);
        EXPECT_EQ(ctx->pc, 0x80000080u);
    }
}

TEST_F(GuardedEntryTest, FaultInADelaySlotNamesTheBranch)
{
    ctx->inDelaySlot = 1;
    ctx->branchPc = 0x10003C;
    runtime->guardedWrite32(rdram, ctx, 0x70000002, 5);
    EXPECT_EQ(excCode(*ctx), 5u);
    EXPECT_EQ(ctx->epc, 0x10003Cu);
    EXPECT_NE(ctx->cause & 0x80000000u, 0u);
    EXPECT_EQ(ctx->inDelaySlot, 0);
}

TEST_F(GuardedEntryTest, GoodAccessesLeaveTheContextAlone)
{
    runtime->guardedWrite32(rdram, ctx, 0x70000010, 0xDEADBEEF);
    alignas(16) const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    runtime->guardedWrite128(rdram, ctx, 0x70000020, bytes);
    EXPECT_EQ(runtime->guardedRead32(rdram, ctx, 0x70000010), 0xDEADBEEFu);
    EXPECT_EQ(runtime->guardedRead8(rdram, ctx, 0x7000002F), 16);
    EXPECT_EQ(runtime->guardedRead64(rdram, ctx, 0x70000020), 0x0807060504030201ull);
    EXPECT_EQ(ctx->cause, 0u);
    EXPECT_EQ(ctx->pc, 0x100040u);
}

TEST_F(GuardedEntryTest, Write32RaisesPendingDmacInterrupts)
{
    runtime->memory.queueDmaInterrupt(2);
    // A plain RAM address is enough: the 32-bit guarded store takes the pending interrupts itself,
    // so none is left afterwards. The 16-bit store below leaves its interrupt queued.
    runtime->guardedWrite32(rdram, ctx, 0x1000, 1);
    EXPECT_TRUE(runtime->memory.takePendingDmaInterrupts().empty());

    runtime->memory.queueDmaInterrupt(1);
    runtime->guardedWrite16(rdram, ctx, 0x1000, 1);
    EXPECT_EQ(runtime->memory.takePendingDmaInterrupts(), std::vector<uint32_t>{1});
}
