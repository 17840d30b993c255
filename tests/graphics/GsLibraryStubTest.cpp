// The DMA and GS library stubs over a bound runtime: their register stores,
// the packets they write and send, and the image read-back's bounds.
#include "RuntimeFixture.h"
#include "graphics/DmaChainRecord.h"
#include "graphics/DmaRegisters.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/Vif1Worker.h"
#include "stubs/GuestMemory.h"
#include "stubs/Stubs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using lyr_test::RuntimeTest;

namespace {

constexpr uint32_t kBuffer = 0x200000, kRecord = 0x210000, kDestination = 0x220000;
constexpr uint32_t kVif1 = 0x10009000, kTags = 0x1000000, kZeros = 0x1800000;

class GsLibraryStubs : public RuntimeTest {
protected:
    void args(std::initializer_list<uint32_t> values)
    {
        static constexpr int kRegs[8] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3,
                                         guest_reg::t0, guest_reg::t1, guest_reg::t2, guest_reg::t3};
        int i = 0;
        for (uint32_t v : values)
            ctx->gpr[kRegs[i++]].u64[0] = v;
        for (; i < 8; ++i)
            ctx->gpr[kRegs[i]].u64[0] = 0;
    }
    int64_t result() const { return ctx->gpr[guest_reg::v0].s64[0]; }
    uint64_t qword(uint32_t address, int half = 0) const
    {
        uint64_t v;
        std::memcpy(&v, rdram + address + 8 * half, 8);
        return v;
    }

    // A VIF1 transfer past its first slice, after D_CTRL is stored and the
    // guest perhaps stops the channel: what the busy query and the wait say.
    struct SlicedSyncCase {
        const char* name;
        uint32_t dctrl;  // stored once the first slice moved
        bool stopped;
        int64_t busy, waited;
    };
    void expectSyncAfterFirstSlice(const SlicedSyncCase& c)
    {
        runtime->memory.writeIORegister(dma::kDCtrl, c.dctrl);
        if (c.stopped)
            runtime->memory.writeIORegister(kVif1, 0x4);
        args({1});
        ps2_stubs::sceGsSyncPath(rdram, ctx, runtime.get());
        EXPECT_EQ(result() & 1, c.busy) << "VIF1's start bit";
        args({0});
        ps2_stubs::sceGsSyncPath(rdram, ctx, runtime.get());
        EXPECT_EQ(result(), c.waited);
    }
};

TEST_F(GsLibraryStubs, DmaPutEnvTable)
{
    struct Case {
        uint8_t bytes[4];
        int64_t result;
        uint32_t ctrlBits;  // D_CTRL bits 1-7 and 9-10 after the call; refusals keep it whole
    } cases[] = {
        {{0, 0, 1, 0}, 0, 2u << 2 | 0x600},
        {{3, 6, 2, 3}, 0, 3u << 4 | 3u << 6 | 3u << 2 | 2u | 2u << 8},
        {{5, 2, 0, 1}, 0, 1u << 4 | 2u << 6 | 2u},
        {{0, 10, 0, 0}, -2, 0},
        {{10, 0, 0, 0}, -1, 0},
        {{0, 0, 11, 0}, -3, 0},
        {{0, 0, 0, 7}, -4, 0},
    };
    for (const Case& c : cases) {
        runtime->memory.writeIORegister(dma::kDCtrl, 0x7FF);
        const uint32_t before = runtime->memory.readIORegister(dma::kDCtrl);
        std::memcpy(rdram + kBuffer, c.bytes, 4);
        const uint32_t words[4] = {0x11, 0x22, 0x30000, 0xFFF0};
        std::memcpy(rdram + kBuffer + 4, words, 16);
        args({kBuffer});
        ps2_stubs::sceDmaPutEnv(rdram, ctx, runtime.get());
        EXPECT_EQ(result(), c.result) << int(c.bytes[0]) << int(c.bytes[1]) << int(c.bytes[2]) << int(c.bytes[3]);
        const uint32_t after = runtime->memory.readIORegister(dma::kDCtrl);
        EXPECT_EQ(c.result == 0 ? after & 0x6FE : after, c.result == 0 ? c.ctrlBits : before);
        if (c.result == 0) {
            EXPECT_EQ(runtime->memory.readIORegister(dma::kDRbor), 0x30000u);
            EXPECT_EQ(runtime->memory.readIORegister(dma::kDRbsr), 0xFFF0u);
        }
    }
}

TEST_F(GsLibraryStubs, SetDefDrawEnvDefaultsTo640By448)
{
    args({kBuffer, 0, 0, 0});
    ps2_stubs::sceGsSetDefDrawEnv(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), 8);
    EXPECT_EQ(qword(kBuffer, 1), 0x4Cu);
    EXPECT_EQ((qword(kBuffer) >> 16) & 0x3F, 10u);                              // FRAME_1 FBW
    EXPECT_EQ(qword(kBuffer + 32), uint64_t(1728 << 4) | uint64_t(1824 << 4) << 32);  // XYOFFSET_1
    EXPECT_EQ(qword(kBuffer + 48), uint64_t(639) << 16 | uint64_t(447) << 48);  // SCISSOR_1
    EXPECT_EQ(qword(kBuffer + 112), 0x30000u);                                  // TEST_1: ZTE, ZTST ALWAYS

    // 640 x 448 in PSMCT16 (pages of 64 rows), a depth test: doubled page count.
    args({kBuffer, 2, 640, 448, 2, 0x31});
    ps2_stubs::sceGsSetDefDrawEnv(rdram, ctx, runtime.get());
    EXPECT_EQ(qword(kBuffer + 16), uint64_t(10 * 7 * 2) | uint64_t(0x01) << 24);  // (zpsm << 24) & 0xFFFFFFF
    EXPECT_EQ(qword(kBuffer + 112), 1u << 16 | 2u << 17);
}

TEST_F(GsLibraryStubs, ExecStoreImageReadsTheRectangleIntoABoundedDestination)
{
    // 16 x 16 PSMCT16 pixels at block 500, uploaded through the device.
    std::vector<uint8_t> pixels(512);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> packet(96 + 512);
    const uint64_t head[12] = {0x1000000000008004ull, 0xE, uint64_t(500) << 32 | uint64_t(1) << 48 | uint64_t(2) << 56,
                               0x50, 0, 0x51, 16 | uint64_t(16) << 32, 0x52, 0, 0x53,
                               uint64_t(32) | uint64_t(2) << 58 | 1ull << 15, 0};
    std::memcpy(packet.data(), head, sizeof head);
    std::memcpy(packet.data() + 96, pixels.data(), 512);
    runtime->gsDevice.processGifPacket(packet.data(), uint32_t(packet.size()));

    args({kRecord, 500, 1, 2, 0, 0, 16, 16});
    ps2_stubs::sceGsSetDefStoreImage(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), 7);
    std::memset(rdram + kDestination, 0xEE, 600);
    args({kRecord, kDestination});
    ps2_stubs::sceGsExecStoreImage(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(std::memcmp(rdram + kDestination, pixels.data(), 512), 0);
    EXPECT_EQ(rdram[kDestination + 512], 0xEE);

    // A destination too close to the end of RAM for 512 bytes is refused.
    args({kRecord, kGuestRamBytes - 100});
    ps2_stubs::sceGsExecStoreImage(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), -1);
}

TEST_F(GsLibraryStubs, SyncPathAndResetGraph)
{
    args({0});
    ps2_stubs::sceGsSyncPath(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), 0);
    args({1});
    ps2_stubs::sceGsSyncPath(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), 0);

    uint64_t* priv = runtime->memory.gsPrivileged;
    const std::vector<uint64_t> before(priv, priv + kGsPrivilegedCount);
    args({1, 1, 2, 0});  // mode 1: nothing at all
    ps2_stubs::sceGsResetGraph(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(std::vector<uint64_t>(priv, priv + kGsPrivilegedCount), before);
    EXPECT_EQ(gsLibraryInterlaceFlag(), 0);

    args({0, 1, 2, 1});
    ps2_stubs::sceGsResetGraph(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(priv[kGsPmode], 0x8005u);
    EXPECT_EQ(priv[kGsSmode2], 3u);
    EXPECT_EQ(priv[kGsSmode1], 0x740824504ull);
    EXPECT_EQ(priv[kGsSyncv], 0xC7800601A01801ull);
    EXPECT_EQ(priv[kGsDispfb1], 0x1400u);
    EXPECT_EQ(priv[kGsDisplay2], 0x1BF27F00000000ull);
    EXPECT_EQ(gsLibraryInterlaceFlag(), 1);
    // Neither SCISSOR_2 nor ALPHA_1 took a display value.
    EXPECT_EQ(runtime->gsDevice.context(1).SCAX1, 639);
    EXPECT_EQ(runtime->gsDevice.context(0).ALPHA, 0u);

    args({});
    ps2_stubs::sceGsGetGParam(rdram, ctx, runtime.get());
    const uint32_t block = uint32_t(result());
    ASSERT_NE(block, 0u);
    uint16_t params[4];
    std::memcpy(params, rdram + block, 8);
    EXPECT_EQ(params[0], 1);
    EXPECT_EQ(params[1], 2);
    EXPECT_EQ(params[2], 1);
    setGsLibraryInterlaceFlag(0);
}

// A VIF1 chain of ref tags, each sending 1 MiB of VIF NOPs, then an end.
void storeVif1RefChain(uint8_t* rdram, uint32_t refs)
{
    std::memset(rdram + kZeros, 0, 0x100000);
    auto tag = [&](uint32_t at, uint64_t value) { std::memcpy(rdram + at, &value, 8); };
    for (uint32_t i = 0; i < refs; ++i)
        tag(kTags + 16 * i, 0xFFFFu | uint64_t(3) << 28 | uint64_t(kZeros) << 32);
    tag(kTags + 16 * refs, uint64_t(7) << 28);
}

// A VIF1 chain with more data than one transfer moves goes on at the coming
// V-blanks: the busy query says so, and the wait runs the rest of it before
// it answers, since the guest goes on as if the path were idle; the end's
// interrupt is raised before it answers, not left for a later store. A
// chain held by DMAE 0 cannot end, and the wait says so; one the guest
// stopped (CHCR stored with STR clear) has ended, DMAE or not.
TEST_F(GsLibraryStubs, SyncPathWaitsForAChainPastOneSlice)
{
    constexpr uint32_t kRefs = 70;
    PS2Memory& memory = runtime->memory;
    storeVif1RefChain(rdram, kRefs);
    const SlicedSyncCase cases[] = {
        {"DMAE set", dma::kDCtrlDmae, false, 1, 0},
        {"DMAE clear", 0, false, 1, -1},
        {"stopped with DMAE clear", 0, true, 0, 0},
    };
    for (const SlicedSyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        memory.writeIORegister(dma::kDCtrl, dma::kDCtrlDmae);
        memory.writeIORegister(kVif1 + dma::kTadr, kTags);
        testing::internal::CaptureStderr();  // the held chain of the case before is replaced
        memory.writeIORegister(kVif1, 0x104);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(memory.readIORegister(kVif1 + dma::kTadr), kTags + 16 * kRefs) << "one slice moved";
        expectSyncAfterFirstSlice(c);
        if (c.dctrl) {
            EXPECT_EQ(memory.readIORegister(kVif1 + dma::kTadr), kTags + 16 * kRefs);
            EXPECT_NE(memory.readIORegister(dma::kDStat) & 2, 0u);
        }
        EXPECT_TRUE(memory.takePendingDmaInterrupts().empty()) << "an interrupt was left queued";
        // Stops a held chain, and clears the interrupt bit for the next case.
        memory.writeIORegister(kVif1, 0x4);
        memory.writeIORegister(dma::kDStat, 2);
    }
}

constexpr uint32_t kMfifoRefs = 70, kMfifoEnd = kTags + 16 * (kMfifoRefs + 1);

// VIF1 drains a 64 KiB ring at kTags holding the ref chain, written up to its
// end tag, and the start sends the first slice of it.
void startSlicedMfifoDrain(uint8_t* rdram, PS2Memory& memory)
{
    storeVif1RefChain(rdram, kMfifoRefs);
    memory.writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 2u << dma::kDCtrlMfdShift);
    memory.writeIORegister(dma::kDRbor, kTags);
    memory.writeIORegister(dma::kDRbsr, 0xFFF0);
    memory.writeIORegister(dma::kFromSpr + dma::kMadr, kMfifoEnd);
    memory.writeIORegister(kVif1 + dma::kTadr, kTags);
    memory.writeIORegister(kVif1, 0x104);
}

// An MFIFO drain with more than a slice of its ring to send goes on at the
// coming V-blanks too: the busy query says so, and the wait drains the rest
// before it answers, with the end's interrupt raised. DMAE 0 holds it, and
// the wait says so; one the guest stopped has ended, DMAE or not.
TEST_F(GsLibraryStubs, SyncPathWaitsForAnMfifoDrainPastOneSlice)
{
    PS2Memory& memory = runtime->memory;
    constexpr uint32_t kMfd = 2u << dma::kDCtrlMfdShift;
    const SlicedSyncCase cases[] = {
        {"DMAE set", dma::kDCtrlDmae | kMfd, false, 1, 0},
        {"DMAE clear", kMfd, false, 1, -1},
        {"stopped", dma::kDCtrlDmae | kMfd, true, 0, 0},
        {"stopped with DMAE clear", kMfd, true, 0, 0},
    };
    for (const SlicedSyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        startSlicedMfifoDrain(rdram, memory);
        ASSERT_NE(memory.readIORegister(kVif1 + dma::kTadr), kMfifoEnd) << "one slice moved";
        expectSyncAfterFirstSlice(c);
        if (c.dctrl & dma::kDCtrlDmae && !c.stopped) {
            EXPECT_EQ(memory.readIORegister(kVif1 + dma::kTadr), kMfifoEnd);
            EXPECT_NE(memory.readIORegister(dma::kDStat) & 2, 0u);
            EXPECT_EQ(memory.readIORegister(kVif1) & dma::kChcrStr, 0u);
        }
        EXPECT_TRUE(memory.takePendingDmaInterrupts().empty()) << "an interrupt was left queued";
        memory.writeIORegister(kVif1, 0x4);
        memory.writeIORegister(dma::kDStat, 2);
    }
}

// sceDmaReset and a new ring between the slices of a drain: the V-blank that
// follows sends nothing of the old drain through the new ring.
TEST_F(GsLibraryStubs, NewMfifoRingDropsADrainPastOneSlice)
{
    constexpr uint32_t kOtherRing = 0x1400000;
    PS2Memory& memory = runtime->memory;
    startSlicedMfifoDrain(rdram, memory);
    const uint32_t tadr = memory.readIORegister(kVif1 + dma::kTadr);
    ASSERT_NE(tadr, kMfifoEnd) << "one slice moved";
    std::memset(rdram + kOtherRing, 0, 0x10000);
    testing::internal::CaptureStderr();  // the drop is reported, once a run
    args({0});
    ps2_stubs::sceDmaReset(rdram, ctx, runtime.get());
    testing::internal::GetCapturedStderr();
    memory.writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 2u << dma::kDCtrlMfdShift);
    memory.writeIORegister(dma::kDRbor, kOtherRing);
    memory.writeIORegister(dma::kDRbsr, 0xFFF0);
    EXPECT_FALSE(memory.continueDmaTransfers());
    EXPECT_EQ(memory.readIORegister(kVif1 + dma::kTadr), tadr);
    memory.writeIORegister(kVif1, 0x4);
}

// A ring whose next tag leads back to its first ref drains until its rounds
// run out; one wait runs no more of them than a chain has tags, and answers
// -1 with the drain still going at the V-blanks.
TEST_F(GsLibraryStubs, SyncPathWaitOnALoopingMfifoRingIsBounded)
{
    constexpr uint32_t kLoopRefs = 8, kProducer = kTags + 16 * (kLoopRefs + 1);
    PS2Memory& memory = runtime->memory;
    std::memset(rdram + kZeros, 0, 0x10000);
    auto tag = [&](uint32_t at, uint64_t value) { std::memcpy(rdram + at, &value, 8); };
    for (uint32_t i = 0; i < kLoopRefs; ++i)
        tag(kTags + 16 * i, 0xFFFu | uint64_t(3) << 28 | uint64_t(kZeros) << 32);
    tag(kTags + 16 * kLoopRefs, uint64_t(2) << 28 | uint64_t(kTags) << 32);
    memory.writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 2u << dma::kDCtrlMfdShift);
    memory.writeIORegister(dma::kDRbor, kTags);
    memory.writeIORegister(dma::kDRbsr, 0xFFF0);
    memory.writeIORegister(dma::kFromSpr + dma::kMadr, kProducer);
    memory.writeIORegister(kVif1 + dma::kTadr, kTags);
    memory.writeIORegister(kVif1, 0x104);
    args({0});
    ps2_stubs::sceGsSyncPath(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), -1);
    args({1});
    ps2_stubs::sceGsSyncPath(rdram, ctx, runtime.get());
    EXPECT_EQ(result() & 1, 1) << "the drain goes on";
    memory.writeIORegister(kVif1, 0x4);
    args({0});
    ps2_stubs::sceGsSyncPath(rdram, ctx, runtime.get());
    EXPECT_EQ(result(), 0) << "stopped";
}

// With the VIF1 worker the wait lets it take each slice before the next
// goes to it: a long chain never piles up in its queue. Each ref's data
// begins with a DIRECT packet, so the worker meets the hook once a ref; the
// first time it dawdles, and its slow-job report says how many jobs the
// wait had queued behind it meanwhile. The worker reports only so many slow
// jobs a process, so this runs in a process of its own, where no earlier
// test has used them up; it exits 0 when every check held.
TEST_F(GsLibraryStubs, SyncPathOnTheWorkerQueuesOneSliceAtATime)
{
    auto queueSlices = [this] {
        constexpr uint32_t kRefs = 130;  // three slices
        PS2Memory& memory = runtime->memory;
        storeVif1RefChain(rdram, kRefs);
        const uint32_t direct = 0x50000001;  // DIRECT, one qword: a GIF tag with EOP
        const uint64_t eop = 1u << 15;
        std::memcpy(rdram + kZeros, &direct, 4);
        std::memcpy(rdram + kZeros + 4, &eop, 8);
        uint32_t packets = 0;
        setGifPacketHook([&](uint32_t path, const uint8_t*, uint32_t) {
            if (path == 2 && packets++ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        Vif1Worker::start(&memory);
        memory.writeIORegister(dma::kDCtrl, dma::kDCtrlDmae);
        memory.writeIORegister(kVif1 + dma::kTadr, kTags);
        testing::internal::CaptureStderr();
        memory.writeIORegister(kVif1, 0x104);
        args({0});
        ps2_stubs::sceGsSyncPath(rdram, ctx, runtime.get());
        Vif1Worker::waitIdle();
        const std::string said = testing::internal::GetCapturedStderr();
        Vif1Worker::stop();
        setGifPacketHook(nullptr);
        std::string fault;
        if (result() != 0)
            fault += "the wait answered " + std::to_string(result()) + "\n";
        if (packets != kRefs)
            fault += std::to_string(packets) + " packets\n";
        if (memory.readIORegister(kVif1 + dma::kTadr) != kTags + 16 * kRefs)
            fault += "the chain did not reach its end\n";
        // Every slow job ran with nothing behind it, the one the hook held first.
        uint32_t reports = 0;
        for (size_t at = said.find(" queued behind it)"); at != std::string::npos;
             at = said.find(" queued behind it)", at + 1), ++reports)
            if (said.substr(said.rfind(' ', at - 1) + 1, at - said.rfind(' ', at - 1) - 1) != "0")
                fault += "a slow job had jobs queued behind it\n";
        if (reports == 0)
            fault += "no slow job was reported\n";
        if (!fault.empty())
            std::fprintf(stderr, "%s%s", fault.c_str(), said.c_str());
        std::_Exit(fault.empty() ? 0 : 1);
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(queueSlices(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// With the VIF1 worker the display registers are written before the stub
// returns, so the guest's own stores that follow are kept.
TEST_F(GsLibraryStubs, ResetGraphOnTheWorkerIsDoneWhenItReturns)
{
    Vif1Worker::start(&runtime->memory);
    uint64_t* priv = runtime->memory.gsPrivileged;
    args({0, 0, 2, 0});
    ps2_stubs::sceGsResetGraph(rdram, ctx, runtime.get());
    EXPECT_EQ(priv[kGsDispfb1], 0x1400u);
    priv[kGsDispfb1] = 4 << 9;
    Vif1Worker::waitIdle();
    EXPECT_EQ(priv[kGsDispfb1], 4u << 9);
    Vif1Worker::stop();
}

}  // namespace
