// SIF registers, command handlers and the IOP's commands to the EE, and SIF
// DMA into a fake IOP's memory with its notices and the channel-5 interrupt.
#include "kernel/EeKernel.h"
#include "SifTestSupport.h"
#include "kernel/Syscalls.h"
#include "stubs/GuestMemory.h"
#include "stubs/Stubs.h"

#include <gtest/gtest.h>

using namespace sif_test;
using lyr_test::kModuleBase;

namespace {

// The handler addresses are offsets into the test module. Nothing is compiled there: a host
// function becomes guest code once setFunction ties it to one of them.
constexpr uint32_t kDmacHandler = kModuleBase + 0x10;
constexpr uint32_t kCommandHandler = kModuleBase + 0x20;
constexpr uint32_t kMainAfter = kModuleBase + 0x30;
// Guest address of the transfer list handed to sceSifSetDma, filled by putRecord.
constexpr uint32_t kRecords = 0x200000;
constexpr uint32_t kDmacChannelSif0 = 5;

// Guest functions are plain function pointers and cannot capture the fixture, so the handler
// leaves what it saw in these globals. SetUp clears them, which makes an empty handlerArgs mean
// that the handler has not run.
std::vector<uint32_t> handlerArgs;
std::vector<uint8_t> handlerPacket;

// Takes the packet copy's address in a0 and the value given at registration in a1. It reads 16
// bytes without checking a length, so it fits only packets of at least that size.
void commandHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t copy = ctx->gpr[guest_reg::a0].u32[0];
    handlerArgs = {copy, ctx->gpr[guest_reg::a1].u32[0]};
    // The bytes are saved while the handler runs, because the copy is released when it returns and
    // its address may then be handed out again.
    handlerPacket.assign(rdram + copy, rdram + copy + 16);
    // A pc of 0 marks the guest function as returned.
    ctx->pc = 0;
}

// Code for guest thread 1: it only asks for the stop that lets runScheduler return to the test.
void stopRun(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    runtime->requestStop();
}

void noop(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->pc = 0;
}

class SifCommandsTest : public SifTest {
protected:
    void SetUp() override
    {
        SifTest::SetUp();
        setFunction(kDmacHandler, noop);
        setFunction(kCommandHandler, commandHandler);
        setFunction(kMainAfter, stopRun);
        handlerArgs.clear();
        handlerPacket.clear();
    }

    // Calls a stub directly on the host, without the scheduler, and hands back v0. The check on
    // the upper 64 bits requires that a stub leaves nothing in the high half of the 128-bit
    // register, even when the answer is negative.
    int64_t stub(GuestFunction fn, std::initializer_list<uint32_t> args)
    {
        setArgs(args);
        fn(rdram, &call, runtime.get());
        EXPECT_EQ(call.gpr[guest_reg::v0].u64[1], 0u);
        return v0();
    }

    // Writes one 16-byte record of four words: source, destination, size and a zero. Index 1
    // therefore lands at 0x200010, and the list has no gaps.
    void putRecord(uint32_t index, uint32_t source, uint32_t destination, int32_t size)
    {
        const uint32_t at = kRecords + 16 * index;
        putWord(at, source);
        putWord(at + 4, destination);
        putWord(at + 8, uint32_t(size));
        putWord(at + 12, 0);
    }

    size_t queuedCalls() { return kernel->pendingGuestCalls.size(); }
};

TEST_F(SifCommandsTest, RegistersStartAsTheLibraryLeavesThemAndSetAnswersThePreviousValue)
{
    using namespace ps2_stubs;
    EXPECT_EQ(stub(sceSifGetReg, {4}), 0x20000);
    EXPECT_EQ(stub(sceSifGetReg, {2}), 0);
    EXPECT_EQ(stub(sceSifGetReg, {0x80000001u}), 0);
    // Each set answers what it replaces: 0 for the untouched register, then the 5 that the first
    // call stored.
    EXPECT_EQ(stub(sceSifSetReg, {7, 5}), 0);
    EXPECT_EQ(stub(sceSifSetReg, {7, 9}), 5);
    EXPECT_EQ(stub(sceSifGetReg, {7}), 9);
    stub(sceSifSetReg, {8, 0xFFFFFFFEu});
    // A register holds 32 bits and is sign-extended when read, so 0xFFFFFFFE comes back as -2 and
    // not as 4294967294.
    EXPECT_EQ(stub(sceSifGetReg, {8}), -2);
    // The set call answers 0 without keeping the value, so the read after it still gives 0 and not
    // 5.
    EXPECT_EQ(stub(sceSifSetSregStub, {1, 5}), 0);
    EXPECT_EQ(stub(sceSifGetSreg, {1}), 0);

    // sceSifInitCmd clears what the game set and the handlers with it.
    stub(sceSifAddCmdHandler, {3, kCommandHandler, 0});
    EXPECT_EQ(stub(sceSifInitCmd, {}), 0);
    EXPECT_EQ(stub(sceSifGetReg, {7}), 0);
    EXPECT_EQ(stub(sceSifGetReg, {4}), 0x20000);
    const uint8_t packet[16] = {};
    // The packet has an acceptable size and its handler address has code, so a refusal here shows
    // that command 3 lost its registration.
    EXPECT_FALSE(ps2_stubs::dispatchSifCommand(rdram, runtime.get(), 3, packet, sizeof(packet)));
}

TEST_F(SifCommandsTest, IopHeapAndResetWithoutServicesAnswerTheirFailureValues)
{
    runtime->setIopSide(nullptr);
    EXPECT_EQ(stub(ps2_stubs::sceSifAllocIopHeap, {256}), 0);
    EXPECT_EQ(stub(ps2_stubs::sceSifFreeIopHeap, {0x1000}), -1);
    EXPECT_EQ(stub(ps2_stubs::sceSifResetIop, {}), 1);
}

TEST_F(SifCommandsTest, CommandPacketsReachOnlyARegisteredHandlerWithCodeThroughAFreedCopy)
{
    // 113 bytes let one buffer serve the too-long case as well as the shorter ones. Counting from
    // 1 keeps zeros out of the packet, so an uncopied byte would not match by chance.
    std::vector<uint8_t> packet(113);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = uint8_t(i + 1);
    stub(ps2_stubs::sceSifAddCmdHandler, {0x12, kCommandHandler, 0xABC0});
    stub(ps2_stubs::sceSifAddCmdHandler, {0x13, kModuleBase + 0x40, 0});  // no code there
    struct Case {
        uint32_t id;
        size_t size;
        bool accepted;
    };
    // Every row fails for its own reason: 15 bytes is too short, 113 too long, 0x99 has no
    // handler, and 0x13 has one whose address holds no code.
    for (const Case& c : {Case{0x12, 15, false}, Case{0x12, 113, false}, Case{0x99, 16, false},
                          Case{0x13, 16, false}}) {
        EXPECT_EQ(ps2_stubs::dispatchSifCommand(rdram, runtime.get(), c.id, packet.data(), c.size), c.accepted)
            << "id " << c.id << " size " << c.size;
    }
    EXPECT_FALSE(ps2_stubs::dispatchSifCommand(rdram, runtime.get(), 0x12, nullptr, 16));
    // A refused packet must leave no call behind, otherwise the count of 1 below would prove
    // nothing.
    EXPECT_EQ(queuedCalls(), 0u);

    ASSERT_TRUE(ps2_stubs::dispatchSifCommand(rdram, runtime.get(), 0x12, packet.data(), 16));
    ASSERT_EQ(queuedCalls(), 1u);
    EXPECT_EQ(kernel->pendingGuestCalls.front().kind, kCallSifCommandHandler);
    // The queued call carries the command id as its tag.
    EXPECT_EQ(kernel->pendingGuestCalls.front().tag, 0x12u);
    EXPECT_TRUE(handlerArgs.empty());  // queued, not run

    // Thread 1 does nothing but stop the run, so the recorded arguments can only come from the
    // queued handler, which the scheduler ran before it returned.
    thread(1).context.pc = kMainAfter;
    kernel->runScheduler();
    ASSERT_EQ(handlerArgs.size(), 2u);
    EXPECT_EQ(handlerArgs[0] % 16, 0u);
    EXPECT_EQ(handlerArgs[1], 0xABC0u);
    EXPECT_EQ(handlerPacket, std::vector<uint8_t>(packet.begin(), packet.begin() + 16));
    // The copy went back to the allocator when the handler returned.
    EXPECT_EQ(runtime->allocateGuestRegion(16, 16), handlerArgs[0]);
}

TEST_F(SifCommandsTest, DmaRecordsAreCheckedBeforeAnythingIsCopied)
{
    // With a handler on channel 5, each accepted transfer shows up as a queued guest call that the
    // loop can count.
    kernel->addInterruptHandler(1, kDmacChannelSif0, kDmacHandler, true, 0, 0);
    // The mask turns 0x1FFFFFF0 into 0x3FFFFF0, the last 16 bytes of RAM. Together with the 0xA2
    // bytes at offset 0, a transfer across 0x20000000 gets a different value on each side.
    putBytes(0x1FFFFFF0 & 0x3FFFFFF, std::vector<uint8_t>(0x10, 0xA1));
    putBytes(0, std::vector<uint8_t>(0x10, 0xA2));  // 0x20000000 is RAM offset 0 again
    uint8_t* scratchpad = publishedScratchpad();
    ASSERT_NE(scratchpad, nullptr);
    // This is the source of the second record in the two-record case: 0x70000100 is scratchpad
    // offset 0x100.
    std::memset(scratchpad + 0x100, 0x5C, 0x20);

    struct Case {
        const char* what;
        std::vector<SifDmaTransfer> records;
        uint32_t count;  // records handed to the call
        size_t notices;  // 0: refused before any copy
        bool accepted;
    };
    // The expected notices are two per copied record. In the 0x40000000 case the first record is
    // valid and the second ends at 0x40000010, so the whole list has to be refused with nothing
    // copied. The wrapping source would end at 0x10 after 32-bit overflow, and the IOP destination
    // 0x1FFFF0 plus 0x20 ends at 0x200010.
    const std::vector<Case> cases = {
        {"count 0", {{0x1000, 0x1000, 16, 0}}, 0, 0, false},
        {"count 33", {{0x1000, 0x1000, 16, 0}}, 33, 0, false},
        {"size 0 still completes", {{0x1000, 0x1000, 0, 0}}, 1, 0, true},
        {"across 0x20000000", {{0x1FFFFFF0, 0x2000, 0x20, 0}}, 1, 2, true},
        {"two records", {{0x1FFFFFF0, 0x2000, 0x10, 0}, {0x70000100, 0x3000, 0x20, 0}}, 2, 4, true},
        {"reaching 0x40000000", {{0x1000, 0x1000, 16, 0}, {0x3FFFFFF0, 0x1000, 0x20, 0}}, 2, 0, false},
        {"scratchpad mirror", {{0xF0000100, 0x3000, 0x20, 0}}, 1, 0, false},
        {"wrapping source", {{0xFFFFFFF0, 0x1000, 0x20, 0}}, 1, 0, false},
        {"oversized", {{0x1000, 0x1000, 0x4000001, 0}}, 1, 0, false},
        {"outside IOP RAM", {{0x1000, 0x1FFFF0, 0x20, 0}}, 1, 0, false},
    };
    // Accepted calls get consecutive ids, one per call and not per record. Zero means that no call
    // has been accepted yet, as 0 is also the answer to a refusal.
    int32_t lastId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = 0; i < c.records.size(); ++i)
            putRecord(i, c.records[i].source, c.records[i].destination, c.records[i].size);
        // Notices, IOP memory and queued calls are emptied for each row, so that the counts below
        // belong to this call alone.
        iop->notices.clear();
        std::fill(iop->ram.begin(), iop->ram.end(), 0);
        kernel->pendingGuestCalls.clear();

        const int64_t id = stub(ps2_stubs::sceSifSetDma, {kRecords, c.count});
        EXPECT_EQ(id != 0, c.accepted);
        EXPECT_EQ(iop->notices.size(), c.notices);
        // One interrupt call per accepted list, whether it holds two records or a single one of
        // size 0.
        EXPECT_EQ(queuedCalls(), c.accepted ? 1u : 0u);  // the channel-5 handler
        if (!c.accepted) {
            // All of IOP RAM still being zero proves that the checks came before the first byte
            // was copied.
            EXPECT_EQ(std::count(iop->ram.begin(), iop->ram.end(), 0), long(kIopRamBytes));
            continue;
        }
        if (lastId != 0) {
            EXPECT_EQ(id, lastId + 1);
        }
        lastId = int32_t(id);
        // Notices come in pairs, so n / 2 is the record's index. The size 0 case has no notices
        // and skips the body, which also keeps r.size - 1 from wrapping.
        for (size_t n = 0; n + 1 < iop->notices.size(); n += 2) {
            const SifDmaTransfer& r = c.records[n / 2];
            // Comparing the first and last byte covers both sides of a seam: for the source
            // 0x1FFFFFF0 and size 0x20, the last byte is at 0x2000000F, which is RAM offset 0xF.
            for (uint32_t at : {0u, uint32_t(r.size) - 1})
                EXPECT_EQ(iop->ram[r.destination + at], *resolveGuestSpan(rdram, r.source + at).data);
            // Phase 0 comes before phase 1 for each record, and both describe the same transfer.
            EXPECT_EQ(iop->notices[n].phase, 0u);
            EXPECT_EQ(iop->notices[n + 1].phase, 1u);
            for (const SifDmaNotice& notice : {iop->notices[n], iop->notices[n + 1]}) {
                EXPECT_EQ(notice.source, r.source);
                EXPECT_EQ(notice.destination, r.destination);
                EXPECT_EQ(notice.size, uint32_t(r.size));
            }
        }
    }
}

TEST_F(SifCommandsTest, DmaAcrossTheRamSeamCopiesBothHalvesAndTheSystemCallsAnswerTheSame)
{
    putBytes(0x3FFFFF0, std::vector<uint8_t>(0x10, 0xA1));
    putBytes(0, std::vector<uint8_t>(0x10, 0xA2));
    putRecord(0, 0x1FFFFFF0, 0x2000, 0x20);
    EXPECT_NE(stub(ps2_stubs::sceSifSetDma, {kRecords, 1}), 0);
    // Offset 0x0F is the last byte before the seam and 0x10 the first after it, so the copy has to
    // continue at RAM offset 0.
    EXPECT_EQ(iop->ram[0x200F], 0xA1);
    EXPECT_EQ(iop->ram[0x2010], 0xA2);
    // The system call table leads to the same functions, under a positive number for one and a
    // negative number for the other.
    EXPECT_EQ(ps2_syscalls::findSyscallHandler(0x77), &ps2_stubs::sceSifSetDma);
    EXPECT_EQ(ps2_syscalls::findSyscallHandler(-0x76), &ps2_stubs::sceSifDmaStat);
    EXPECT_EQ(stub(ps2_stubs::sceSifDmaStat, {1}), -1);

    // Without an IOP side no destination is valid.
    runtime->setIopSide(nullptr);
    EXPECT_EQ(stub(ps2_stubs::sceSifSetDma, {kRecords, 1}), 0);
}

}  // namespace

namespace {

// Counts what the runtime forwards; the side owns the IOP clock and its remainder.
class CountingIopSide : public IopSide {
public:
    void reset() override { ++resets; }
    void advanceEeCycles(uint64_t cycles) override { advanced.push_back(cycles); }
    // An IOP cycle lasts 8 EE cycles, so a remainder of 5 leaves 8 - 5 = 3 until the next one, the
    // answer expected below.
    uint64_t eeCycleRemainder() const override { return 5; }
    // The sum makes both arguments visible in one answer: 64 and 16 give 80.
    uint32_t allocHeap(uint32_t size, uint32_t alignment) override { return size + alignment; }
    int resets = 0;
    std::vector<uint64_t> advanced;
};

TEST(IopSideSeamTest, TheRuntimeForwardsToTheInstalledSide)
{
    PS2Runtime runtime;
    runtime.setIopSide(nullptr);
    // These 100 cycles are dropped and not saved up: the side installed later sees only 3, 7 and
    // 16.
    runtime.advanceIop(100);  // nothing installed: no IOP, no clock, no event
    EXPECT_EQ(runtime.iopUnitsUntilEvent(), ~uint64_t(0));
    auto side = std::make_unique<CountingIopSide>();
    // The move hands ownership to the runtime, so this raw pointer is valid only while the side
    // stays installed.
    CountingIopSide* counting = side.get();
    runtime.setIopSide(std::move(side));
    runtime.advanceIop(3);
    runtime.advanceIop(7);
    runtime.advanceIop(16);
    EXPECT_EQ(counting->advanced, (std::vector<uint64_t>{3, 7, 16}));
    // A side that cannot tell how long it stays quiet acts at its next IOP cycle.
    EXPECT_EQ(runtime.iopUnitsUntilEvent(), 3u);
    runtime.resetIop();
    EXPECT_EQ(counting->resets, 1);
    EXPECT_EQ(runtime.allocIopHeap(64, 16), 80u);
    // The counting side does not override this or the two calls below, so they show the defaults
    // of IopSide: no server, nothing loaded, nothing handled.
    EXPECT_FALSE(runtime.hasIopRpcServer(1));
    EXPECT_FALSE(runtime.loadIopModule("x", nullptr, 0).loaded);
    R5900Context ctx{};
    IopRpcRequest request;
    EXPECT_FALSE(runtime.callIopRpc(nullptr, ctx, request).handled);
}

}  // namespace
