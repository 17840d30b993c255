#include "GraphicsFixture.h"

#include "graphics/DmaRegisters.h"
#include "graphics/GraphicsPathStats.h"

#include <cstring>
#include <functional>

using namespace lyr_test;

namespace {

constexpr uint32_t kChainBase = 0x10000;

class DmaControllerTest : public GraphicsTest {
protected:
    void startChain(uint32_t channel, uint32_t tadr, uint32_t chcrExtra = 0)
    {
        m->writeIORegister(channel + dma::kTadr, tadr);
        m->writeIORegister(channel, chcrExtra | 1u << dma::kChcrModShift | dma::kChcrStr);
    }
    Bytes qwordOf(uint8_t marker) { return Bytes(16, marker); }
};

}  // namespace

TEST_F(DmaControllerTest, RegisterStores)
{
    // Timer MODE: writing 1 clears EQUF, OVFF stays, the count enable changes
    // so the fraction goes.
    m->timers[0].mode = 0xC00;
    m->timers[0].remainder = 7;
    m->writeIORegister(0x10000010, 0x480);
    EXPECT_EQ(m->timers[0].mode, 0x880u);
    EXPECT_EQ(m->timers[0].remainder, 0u);
    EXPECT_EQ(m->ioRegisters.count(0x10000010), 0u);

    // D_STAT: CIS is cleared and CIM toggled by ones; bit 31 follows both.
    m->ioRegisters[dma::kDStat] = 0x4;
    m->writeIORegister(dma::kDStat, 0x00010004);
    EXPECT_EQ(reg(dma::kDStat), 0x00010000u);
    m->ioRegisters[dma::kDStat] = 0x2;
    m->writeIORegister(dma::kDStat, 0x00020000);
    EXPECT_EQ(reg(dma::kDStat), 0x80020002u);
    m->writeIORegister(dma::kDStat, 0x00020000);
    EXPECT_EQ(reg(dma::kDStat), 0x00000002u);

    // CSR: SIGNAL and FINISH clear on ones, the rest of the low word is taken,
    // the high word kept.
    m->gsCsr().store(0x1234567800002003ull);
    m->write32(0x12001000, 0x1);
    EXPECT_EQ(m->gsCsr().load(), 0x1234567800000002ull);
    m->write32(0x12001004, 0xAB);
    EXPECT_EQ(m->gsCsr().load(), 0x000000AB00000002ull);

    // IPU_CTRL: bit 31 is never stored; RST clears the command, BP and TOP.
    m->ioRegisters[kIpuCmd] = 5;
    m->ioRegisters[kIpuBp] = 6;
    m->ioRegisters[kIpuTop] = 7;
    m->writeIORegister(kIpuCtrl, 0xC0000001);
    EXPECT_EQ(reg(kIpuCtrl), 0x40000001u);
    EXPECT_EQ(reg(kIpuCmd) | reg(kIpuBp) | reg(kIpuTop), 0u);
}

TEST_F(DmaControllerTest, Vif1ResetClearsStateAndReleasesHeldPath3)
{
    m->vif1Regs.stat = 0x3FC0;
    m->vif1Regs.cycle = 0x0404;
    m->vif1Regs.row[2] = 9;
    m->vif1Regs.directRemaining = 3;
    m->vif1Carry = {1, 2, 3};
    const Bytes packet = gifPacket(1, 0, 0x42);
    m->path3Masked = true;
    m->submitGifPacket(GifPathId::PATH3, packet.data(), uint32_t(packet.size()), false, false);
    EXPECT_TRUE(hooked.empty());

    m->writeIORegister(0x10003C10, 0x8);  // STC: STAT bits 8-13
    EXPECT_EQ(m->vif1Regs.stat, 0xC0u);
    m->writeIORegister(0x10003C30, 0x1FFFF);  // MARK clears MRK
    EXPECT_EQ(m->vif1Regs.mark, 0xFFFFu);
    EXPECT_EQ(m->vif1Regs.stat, 0x80u);

    m->writeIORegister(0x10003C10, 0x1);  // RST
    EXPECT_EQ(m->vif1Regs.cycle, 0u);
    EXPECT_EQ(m->vif1Regs.row[2], 0u);
    EXPECT_EQ(m->vif1Regs.directRemaining, 0u);
    EXPECT_TRUE(m->vif1Carry.empty());
    EXPECT_FALSE(m->path3Masked.load());
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].data, packet);
    ASSERT_EQ(device.size(), 1u);
}

TEST_F(DmaControllerTest, Vif1ChainWithTagTransferDeliversTheTagsBetweenTheData)
{
    // cnt (QWC 2), ref (QWC 1), end (QWC 0): 8 + 32 + 8 + 16 + 8 bytes. The
    // first tag's upper half opens a DIRECT of four qwords that takes the next
    // 64 bytes of the stream, so the hook shows exactly what VIF1 received.
    const uint32_t t0 = kChainBase;
    storeTag(t0, dmaTag(2, dma::kCnt), uint64_t(0xAAAAAAAAu) << 32 | vifCode(0x50, 0, 4));
    store(t0 + 16, Bytes(32, 0x01).data(), 32);
    storeTag(t0 + 48, dmaTag(1, dma::kRef, 0x20000), 0x0202020202020202ull);
    store(0x20000, Bytes(16, 0x03).data(), 16);
    const uint64_t endTag = dmaTag(0, dma::kEnd) | 0x5u << 26;  // PCE bits show in TAG
    storeTag(t0 + 64, endTag, uint64_t(vifCode(0x07, 0, 0x77)) << 32);
    m->writeIORegister(dma::kVif1 + dma::kQwc, 9);

    startChain(dma::kVif1, t0, dma::kChcrTte);

    Bytes stream;
    put64(stream, uint64_t(0xAAAAAAAAu) << 32 | vifCode(0x50, 0, 4));
    append(stream, Bytes(32, 0x01));
    put64(stream, 0x0202020202020202ull);
    append(stream, Bytes(16, 0x03));
    put64(stream, uint64_t(vifCode(0x07, 0, 0x77)) << 32);
    ASSERT_EQ(stream.size(), 72u);
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].path, 2u);
    EXPECT_EQ(hooked[0].data, Bytes(stream.begin() + 4, stream.begin() + 68));
    EXPECT_EQ(m->vif1Regs.mark, 0x77u);

    const uint32_t chcr = reg(dma::kVif1);
    EXPECT_EQ(chcr & dma::kChcrStr, 0u);
    EXPECT_EQ(chcr >> 16, uint32_t(endTag >> 16) & 0xFFFF);
    EXPECT_EQ(reg(dma::kVif1 + dma::kTadr), t0 + 64);
    EXPECT_EQ(reg(dma::kVif1 + dma::kQwc), 0u);
    EXPECT_EQ(reg(dma::kDStat), 0x2u);
    EXPECT_EQ(m->takePendingDmaInterrupts(), std::vector<uint32_t>{1});
}

TEST_F(DmaControllerTest, CallAndReturnFollowTheAddressStack)
{
    struct Case {
        const char* name;
        uint32_t asp;  // on entry, with ASR0 and ASR1 preset
        std::vector<uint8_t> markers;
        uint32_t aspAfter;
        uint32_t asr0After;
    };
    // Chain: T: call QWC1 -> S; S: ret QWC1; T+32: ret QWC1; P0: end QWC1
    // (ASR0 preset), P1: ret QWC1 (ASR1 preset).
    const uint32_t t = kChainBase, s = 0x30000, p0 = 0x40000, p1 = 0x50000;
    auto build = [&] {
        storeTag(t, dmaTag(1, dma::kCall, s));
        store(t + 16, qwordOf(1).data(), 16);
        storeTag(s, dmaTag(1, dma::kRet));
        store(s + 16, qwordOf(2).data(), 16);
        storeTag(t + 32, dmaTag(1, dma::kRet));
        store(t + 48, qwordOf(3).data(), 16);
        storeTag(p0, dmaTag(1, dma::kEnd));
        store(p0 + 16, qwordOf(4).data(), 16);
        storeTag(p1, dmaTag(1, dma::kRet));
        store(p1 + 16, qwordOf(5).data(), 16);
    };
    const Case cases[] = {
        // ASP 0: call pushes T+32 into ASR0; ret pops it; the last ret (ASP 0)
        // sends its data and ends.
        {"asp0", 0, {1, 2, 3}, 0, t + 32},
        // ASP 2: call jumps without storing; S's ret pops ASR1 (P1), whose ret
        // pops ASR0 (P0), which ends.
        {"asp2", 2, {1, 2, 5, 4}, 0, p0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooked.clear();
        build();
        m->writeIORegister(dma::kGif + dma::kAsr0, p0);
        m->writeIORegister(dma::kGif + dma::kAsr1, p1);
        startChain(dma::kGif, t, c.asp << dma::kChcrAspShift);
        ASSERT_EQ(hooked.size(), 1u);
        ASSERT_EQ(hooked[0].data.size(), 16 * c.markers.size());
        for (size_t i = 0; i < c.markers.size(); ++i)
            EXPECT_EQ(hooked[0].data[16 * i], c.markers[i]) << i;
        EXPECT_EQ((reg(dma::kGif) >> dma::kChcrAspShift) & 3, c.aspAfter);
        EXPECT_EQ(reg(dma::kGif + dma::kAsr0), c.asr0After);
    }
}

// A CALL or RET whose data lies in no memory (it would follow the tag, past
// RDRAM's end) stops the walk before the tag runs: TADR stays on it and the
// address stack is as the chain left it, so the stored registers show one
// chain state. A CALL that ran and then stopped had pushed its return.
TEST_F(DmaControllerTest, ACallOrReturnWhoseDataCannotBeReadLeavesTheAddressStack)
{
    const uint32_t last = uint32_t(m->ramSize()) - 16, callee = 0x30000, back = 0x40000;
    struct Case {
        const char* name;
        uint64_t tag;
        uint32_t asp;  // on entry, with ASR0 = back
    } cases[] = {
        {"call with ASP 0", dmaTag(1, dma::kCall, callee), 0},
        {"call with ASP 1", dmaTag(1, dma::kCall, callee), 1},
        {"ret with ASP 1", dmaTag(1, dma::kRet), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooked.clear();
        storeTag(kChainBase, dmaTag(1, dma::kCnt));
        store(kChainBase + 16, qwordOf(7).data(), 16);
        storeTag(kChainBase + 32, dmaTag(0, dma::kNext, last));
        storeTag(last, c.tag);
        m->writeIORegister(dma::kGif + dma::kAsr0, back);
        m->writeIORegister(dma::kGif + dma::kAsr1, 0);
        testing::internal::CaptureStderr();
        startChain(dma::kGif, kChainBase, c.asp << dma::kChcrAspShift);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(reg(dma::kGif + dma::kTadr), last);
        EXPECT_EQ((reg(dma::kGif) >> dma::kChcrAspShift) & 3, c.asp);
        EXPECT_EQ(reg(dma::kGif + dma::kAsr0), back);
        EXPECT_EQ(reg(dma::kGif + dma::kAsr1), 0u);
        EXPECT_EQ(reg(dma::kGif) >> 16, uint32_t(dmaTag(0, dma::kNext, last) >> 16) & 0xFFFF)
            << "TAG holds the last tag that ran";
        ASSERT_EQ(hooked.size(), 1u);
        EXPECT_EQ(hooked[0].data, qwordOf(7));
    }
}

TEST_F(DmaControllerTest, ChainsThatEndEarly)
{
    // 5,000 cnt tags without data: the walk stops after 4,096.
    for (uint32_t i = 0; i < 5000; ++i)
        storeTag(kChainBase + 16 * i, dmaTag(0, dma::kCnt));
    startChain(dma::kGif, kChainBase);
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), kChainBase + 4096 * 16);
    EXPECT_NE(reg(dma::kGif) & dma::kChcrStr, 0u);  // nothing gathered, nothing completes
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());

    // A tag in RDRAM's last 8 bytes cannot be read.
    const uint32_t last = uint32_t(m->ramSize()) - 8;
    startChain(dma::kVif0, last);
    EXPECT_EQ(reg(dma::kVif0 + dma::kTadr), last);

    // A next tag into no memory ends the walk at that address.
    storeTag(kChainBase, dmaTag(0, dma::kNext, 0x7FFF0000));
    startChain(dma::kVif0, kChainBase);
    EXPECT_EQ(reg(dma::kVif0 + dma::kTadr), 0x7FFF0000u);
    EXPECT_TRUE(hooked.empty());
}

TEST_F(DmaControllerTest, StartsThatMoveNothing)
{
    // DMAE 0: the store keeps STR and nothing runs.
    const Bytes packet = gifPacket(1, 0, 9);
    store(0x2000, packet.data(), packet.size());
    m->writeIORegister(dma::kGif + dma::kMadr, 0x2000);
    m->writeIORegister(dma::kGif + dma::kQwc, 2);
    m->writeIORegister(dma::kDCtrl, 0);
    m->writeIORegister(dma::kGif, dma::kChcrStr);
    EXPECT_TRUE(hooked.empty());
    EXPECT_EQ(reg(dma::kGif), dma::kChcrStr);

    // QWC 0: no completion and no interrupt; the read ends STR.
    m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae);
    m->writeIORegister(dma::kGif + dma::kQwc, 0);
    m->writeIORegister(dma::kGif, dma::kChcrStr);
    EXPECT_TRUE(hooked.empty());
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());
    EXPECT_EQ(reg(dma::kGif), dma::kChcrStr);
    EXPECT_EQ(m->readIORegister(dma::kGif), 0u);
    EXPECT_EQ(reg(dma::kGif), 0u);

    // A normal block: one packet, completion with bit 2.
    m->writeIORegister(dma::kGif + dma::kQwc, 2);
    m->writeIORegister(dma::kGif, dma::kChcrStr);
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].data, packet);
    EXPECT_EQ(m->takePendingDmaInterrupts(), std::vector<uint32_t>{2});
    EXPECT_EQ(m->readIORegister(kGifStat) >> 24, 2u);  // FQC
}

TEST_F(DmaControllerTest, GifRecordsWaitForAConsumer)
{
    m->gifPacketBatch = nullptr;
    const Bytes packet = gifPacket(1, 0, 9);
    store(0x2000, packet.data(), packet.size());
    m->writeIORegister(dma::kGif + dma::kMadr, 0x2000);
    m->writeIORegister(dma::kGif + dma::kQwc, 2);
    m->writeIORegister(dma::kGif, dma::kChcrStr);
    EXPECT_EQ(m->gifDmaRecords.size(), 1u);
    EXPECT_TRUE(hooked.empty());

    m->gifPacketBatch = &batch;
    m->deliverDmaChains();
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].data, packet);
    EXPECT_EQ(m->takePendingDmaInterrupts(), std::vector<uint32_t>{2});
}

TEST_F(DmaControllerTest, ScratchpadTagsAndData)
{
    // Tags in the scratchpad (TADR bit 31); a ref with SPR takes scratchpad data.
    const uint32_t spr = kScratchpadBase;
    storeTag(spr + 0x100, dmaTag(1, dma::kRef, 0x200, false, true));
    store(spr + 0x200, qwordOf(7).data(), 16);
    storeTag(spr + 0x110, dmaTag(1, dma::kEnd));
    store(spr + 0x120, qwordOf(8).data(), 16);
    startChain(dma::kGif, 0x80000100);
    ASSERT_EQ(hooked.size(), 1u);
    ASSERT_EQ(hooked[0].data.size(), 32u);
    EXPECT_EQ(hooked[0].data[0], 7);
    EXPECT_EQ(hooked[0].data[16], 8);
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), spr + 0x110);
}

TEST_F(DmaControllerTest, ScratchpadTransfersWrapInTheScratchpad)
{
    Bytes data(32);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i + 1);
    store(0x2000, data.data(), data.size());
    m->writeIORegister(dma::kToSpr + dma::kMadr, 0x2000);
    m->writeIORegister(dma::kToSpr + dma::kSadr, 0x3FF0);
    m->writeIORegister(dma::kToSpr + dma::kQwc, 2);
    m->writeIORegister(dma::kToSpr, dma::kChcrStr);
    EXPECT_EQ(std::memcmp(m->scratchpad + 0x3FF0, data.data(), 16), 0);
    EXPECT_EQ(std::memcmp(m->scratchpad, data.data() + 16, 16), 0);
    EXPECT_EQ(reg(dma::kToSpr + dma::kMadr), 0x2020u);
    EXPECT_EQ(reg(dma::kToSpr + dma::kSadr), 0x10u);
    EXPECT_EQ(reg(dma::kToSpr + dma::kQwc), 0u);

    m->writeIORegister(dma::kFromSpr + dma::kMadr, 0x3000);
    m->writeIORegister(dma::kFromSpr + dma::kSadr, 0x3FF0);
    m->writeIORegister(dma::kFromSpr + dma::kQwc, 2);
    m->writeIORegister(dma::kFromSpr, dma::kChcrStr);
    EXPECT_EQ(std::memcmp(m->rdram + 0x3000, data.data(), 32), 0);
    EXPECT_EQ(m->takePendingDmaInterrupts(), (std::vector<uint32_t>{9, 8}));
    EXPECT_EQ(reg(dma::kDStat) & 0x3FF, 0x300u);

    // A block that would run past RDRAM moves nothing.
    m->writeIORegister(dma::kToSpr + dma::kMadr, uint32_t(m->ramSize()) - 16);
    m->writeIORegister(dma::kToSpr + dma::kQwc, 2);
    m->writeIORegister(dma::kToSpr, dma::kChcrStr);
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());
}

TEST_F(DmaControllerTest, MfifoDrainResumesAHalfWrittenBlock)
{
    const uint32_t ring = 0x100000;
    m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 3u << dma::kDCtrlMfdShift);  // GIF drains
    m->writeIORegister(dma::kDRbor, ring);
    m->writeIORegister(dma::kDRbsr, 0xFFF0);
    m->writeIORegister(dma::kFromSpr + dma::kMadr, ring);
    startChain(dma::kGif, ring);  // the ring is empty: nothing to read
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), ring);
    EXPECT_TRUE(hooked.empty());

    // The producer writes a cnt tag of 4 qwords and only 2 of them.
    storeTag(kScratchpadBase, dmaTag(4, dma::kCnt));
    const Bytes first = gifPacket(1, 0, 0x11), second = gifPacket(1, 0, 0x22);
    store(kScratchpadBase + 16, first.data(), 32);
    store(kScratchpadBase + 48, second.data(), 32);
    storeTag(kScratchpadBase + 80, dmaTag(0, dma::kEnd));
    auto produce = [&](uint32_t sadr, uint32_t qwc) {
        m->writeIORegister(dma::kFromSpr + dma::kSadr, sadr);
        m->writeIORegister(dma::kFromSpr + dma::kQwc, qwc);
        m->writeIORegister(dma::kFromSpr, dma::kChcrStr);
    };
    produce(0, 3);
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].data, first);
    EXPECT_EQ(reg(dma::kGif + dma::kQwc), 2u);
    EXPECT_NE(reg(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_EQ(m->takePendingDmaInterrupts(), std::vector<uint32_t>{8});

    // The rest of the block and the end tag finish the drain.
    produce(48, 3);
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[1].data, second);
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), ring + 96);  // past the end tag: MADR
    EXPECT_EQ(reg(dma::kFromSpr + dma::kMadr), ring + 96);
    EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_EQ(m->takePendingDmaInterrupts(), (std::vector<uint32_t>{8, 2}));
    EXPECT_EQ(std::memcmp(m->rdram + ring + 16, first.data(), 32), 0);
}

TEST_F(DmaControllerTest, MfifoRingsOutsideRdramAreRefused)
{
    struct Case {
        uint32_t rbor, rbsr;
    };
    const Case cases[] = {
        {0x7FF0000, 0xFFF0},    // past RDRAM
        {0x100000, 0x1230},     // not a power of two minus 16
        {0xFFFF0000, 0xFFF0},   // not physical
    };
    for (const Case& c : cases) {
        m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 3u << dma::kDCtrlMfdShift);
        m->writeIORegister(dma::kDRbor, c.rbor);
        m->writeIORegister(dma::kDRbsr, c.rbsr);
        m->writeIORegister(dma::kGif + dma::kTadr, c.rbor);
        m->writeIORegister(dma::kGif, 1u << dma::kChcrModShift | dma::kChcrStr);
        m->writeIORegister(dma::kFromSpr + dma::kMadr, c.rbor + 0xFF0);
        m->writeIORegister(dma::kFromSpr + dma::kQwc, 0x400);
        m->writeIORegister(dma::kFromSpr, dma::kChcrStr);
        m->drainMfifo();
    }
    SUCCEED();  // under the sanitizers: nothing read or written outside RDRAM
}

TEST_F(DmaControllerTest, Vif1DrainsTheRingWithTagTransferAndRefs)
{
    // VIF1 drains (MFD 2): a cnt whose upper half carries VIF commands, a ref
    // to data outside the ring, and an end; written by one fromSPR transfer.
    const uint32_t ring = 0x200000;
    m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 2u << dma::kDCtrlMfdShift);
    m->writeIORegister(dma::kDRbor, ring);
    m->writeIORegister(dma::kDRbsr, 0x3FF0);
    m->writeIORegister(dma::kFromSpr + dma::kMadr, ring);
    startChain(dma::kVif1, ring, dma::kChcrTte);

    Bytes refData;
    put32(refData, vifCode(0x20));
    put32(refData, 0x13572468);  // STMASK
    put64(refData, 0);
    store(0x300000, refData.data(), refData.size());
    storeTag(kScratchpadBase, dmaTag(1, dma::kCnt), uint64_t(vifCode(0x07, 0, 0x31)) << 32);
    Bytes row;
    put32(row, vifCode(0x01, 0, 0x0203));  // STCYCL in the cnt's data
    put32(row, 0);
    put64(row, 0);
    store(kScratchpadBase + 16, row.data(), 16);
    storeTag(kScratchpadBase + 32, dmaTag(1, dma::kRef, 0x300000));
    storeTag(kScratchpadBase + 48, dmaTag(0, dma::kEnd));
    m->writeIORegister(dma::kFromSpr + dma::kSadr, 0);
    m->writeIORegister(dma::kFromSpr + dma::kQwc, 4);
    m->writeIORegister(dma::kFromSpr, dma::kChcrStr);

    EXPECT_EQ(m->vif1Regs.mark, 0x31u);
    EXPECT_EQ(m->vif1Regs.cycle, 0x0203u);
    EXPECT_EQ(m->vif1Regs.mask, 0x13572468u);
    EXPECT_EQ(reg(dma::kVif1 + dma::kTadr), ring + 64);
    EXPECT_EQ(reg(dma::kVif1) & dma::kChcrStr, 0u);
    EXPECT_EQ(m->takePendingDmaInterrupts(), (std::vector<uint32_t>{8, 1}));
    EXPECT_EQ(graphicsPathStats().mfifoTags[dma::kRef].exchange(0), 1u);
}

namespace {

constexpr uint32_t kMfifoRing = 0x200000, kMfifoRingMask = 0x1FFFF0, kMfifoData = 0x800000;

// The bytes the hook received, joined.
Bytes hookedStream(const std::vector<RecordedPacket>& hooked)
{
    Bytes out;
    for (const RecordedPacket& p : hooked)
        append(out, p.data);
    return out;
}

// Each qword of [from, from + bytes) holds its own address: any piece out of
// place or repeated shows.
void fillWithAddresses(uint8_t* rdram, uint32_t from, uint32_t bytes)
{
    for (uint32_t a = from; a < from + bytes; a += 16) {
        const uint64_t words[2] = {a, ~uint64_t(a)};
        std::memcpy(rdram + a, words, 16);
    }
}

constexpr uint32_t kRefQwc = 0xFFFF, kRefStep = 0x1000, kRefBlock = kRefQwc * 16;

// refs tags of 0xFFFF qwords each from kMfifoData + i * kRefStep at `at`, each
// qword of the data holding its address, then an end tag, whose address is
// answered.
uint32_t storeRefChain(PS2Memory& m, uint32_t at, uint32_t refs)
{
    fillWithAddresses(m.rdram, kMfifoData, kRefBlock + refs * kRefStep);
    for (uint32_t i = 0; i <= refs; ++i) {
        const uint64_t tag[2] = {i < refs ? dmaTag(kRefQwc, dma::kRef, kMfifoData + i * kRefStep) : dmaTag(0, dma::kEnd),
                                 0};
        std::memcpy(m.rdram + at + 16 * i, tag, 16);
    }
    return at + 16 * refs;
}

// What such a chain sends, in order.
Bytes refChainStream(const PS2Memory& m, uint32_t refs)
{
    Bytes want;
    for (uint32_t i = 0; i < refs; ++i) {
        const uint8_t* from = m.rdram + kMfifoData + i * kRefStep;
        want.insert(want.end(), from, from + kRefBlock);
    }
    return want;
}

void useMfifoRing(PS2Memory& m, uint32_t producer)
{
    m.writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 3u << dma::kDCtrlMfdShift);
    m.writeIORegister(dma::kDRbor, kMfifoRing);
    m.writeIORegister(dma::kDRbsr, kMfifoRingMask);
    m.writeIORegister(dma::kFromSpr + dma::kMadr, producer);
}

}  // namespace

TEST_F(DmaControllerTest, MfifoStraightChainLongerThanAFrameRunsToItsEnd)
{
    // 40 refs of 0xFFFF qwords from distinct addresses, then an end: about
    // 40 MiB from one drain, all of it, in order, and the end finishes the
    // channel.
    constexpr uint32_t kRefs = 40;
    const uint32_t endTag = storeRefChain(*m, kMfifoRing, kRefs);
    useMfifoRing(*m, endTag + 16);
    startChain(dma::kGif, kMfifoRing);

    const Bytes want = refChainStream(*m, kRefs);
    const Bytes got = hookedStream(hooked);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the stream is out of order";
    for (const RecordedPacket& p : hooked)
        EXPECT_LE(p.data.size(), 8u << 20) << "one piece holds a bounded part of the stream";
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), endTag + 16);
    EXPECT_EQ(reg(dma::kGif + dma::kMadr), endTag + 16);
    EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_EQ(reg(kGifStat) >> 24 & 0x1F, 16u);
    EXPECT_EQ(m->takePendingDmaInterrupts(), std::vector<uint32_t>{2});
}

TEST_F(DmaControllerTest, MfifoLoopingChainStopsAtTheRoundLimitAndGoesOnFromThere)
{
    // ref A, ref B, next back to A: the chain never ends. A drain reads
    // 65,536 tags, 21,846 loops less the last two tags, so it stops after A
    // with the channel running; the guest's CHCR read sees it idle, and the
    // next drain starts with B. What a drain gathers reaches the channel in
    // pieces of bounded size.
    constexpr uint32_t kQwc = 0x40, kBlock = kQwc * 16, kA = kMfifoData, kB = kMfifoData + 0x10000;
    fillWithAddresses(m->rdram, kA, kBlock);
    fillWithAddresses(m->rdram, kB, kBlock);
    storeTag(kMfifoRing, dmaTag(kQwc, dma::kRef, kA));
    storeTag(kMfifoRing + 16, dmaTag(kQwc, dma::kRef, kB));
    storeTag(kMfifoRing + 32, dmaTag(0, dma::kNext, kMfifoRing));
    m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 3u << dma::kDCtrlMfdShift);
    m->writeIORegister(dma::kDRbor, kMfifoRing);
    m->writeIORegister(dma::kDRbsr, kMfifoRingMask);
    m->writeIORegister(dma::kFromSpr + dma::kMadr, kMfifoRing + 48);

    struct Drain {
        uint32_t first;  // the block the drain starts with
        uint32_t blocks;
        uint32_t tadr;   // where it stops
    };
    const Drain drains[] = {{kA, 43691, kMfifoRing + 16}, {kB, 43691, kMfifoRing + 32}};
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        hooked.clear();
        device.clear();
        if (d == 0) {
            startChain(dma::kGif, kMfifoRing);
        } else {
            EXPECT_EQ(m->readIORegister(dma::kGif) & dma::kChcrStr, 0u) << "the guest sees the channel idle";
            m->drainMfifo();
        }
        EXPECT_GT(hooked.size(), 1u);
        for (const RecordedPacket& p : hooked)
            ASSERT_LE(p.data.size(), 8u << 20);
        const Bytes got = hookedStream(hooked);
        ASSERT_EQ(got.size(), uint64_t(drains[d].blocks) * kBlock);
        const uint32_t other = drains[d].first == kA ? kB : kA;
        for (uint32_t b = 0; b < drains[d].blocks; ++b) {
            const uint32_t from = b % 2 ? other : drains[d].first;
            ASSERT_EQ(std::memcmp(got.data() + uint64_t(b) * kBlock, m->rdram + from, kBlock), 0) << "block " << b;
        }
        EXPECT_EQ(reg(dma::kGif + dma::kTadr), drains[d].tadr);
        EXPECT_EQ(reg(dma::kGif + dma::kQwc), 0u);
        EXPECT_NE(reg(dma::kGif) & dma::kChcrStr, 0u) << "a loop never ends the channel";
        EXPECT_TRUE(m->takePendingDmaInterrupts().empty());
    }
}

// A transfer moves at most one slice of 64 MiB; a chain with more stops
// between tags with the channel running, reads running to the guest (a guest
// that took it for idle would start its next transfer over the rest), and
// goes on at the next V-blank until it ends, with one interrupt at its end.
TEST_F(DmaControllerTest, SourceChainsPastASliceRunToTheirEndAcrossVblanks)
{
    struct Case {
        uint32_t refs;
        uint32_t calls;  // the start and the V-blanks it takes
    } cases[] = {{40, 1}, {150, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refs);
        hooked.clear();
        const uint32_t endTag = storeRefChain(*m, kChainBase, c.refs);
        startChain(dma::kGif, kChainBase);
        uint32_t calls = 1;
        for (; m->takePendingDmaInterrupts().empty() && calls < 10; ++calls) {
            EXPECT_NE(m->readIORegister(dma::kGif) & dma::kChcrStr, 0u) << "the guest sees the channel running";
            m->continueDmaTransfers();
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(m->readIORegister(dma::kGif) & dma::kChcrStr, 0u) << "the finished chain reads idle";
        const Bytes want = refChainStream(*m, c.refs);
        const Bytes got = hookedStream(hooked);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "the stream is out of order";
        for (const RecordedPacket& p : hooked)
            EXPECT_LE(p.data.size(), 64u << 20);
        EXPECT_EQ(reg(dma::kGif + dma::kTadr), endTag);
        EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
        m->continueDmaTransfers();
        EXPECT_TRUE(m->takePendingDmaInterrupts().empty()) << "a finished chain goes on no more";
    }
}

// A guest that stops a chain between its slices (CHCR stored without STR)
// ends it there: nothing more moves and no interrupt comes.
TEST_F(DmaControllerTest, AChainStoppedBetweenItsSlicesGoesNoFurther)
{
    constexpr uint32_t kRefs = 100;
    storeRefChain(*m, kChainBase, kRefs);
    startChain(dma::kGif, kChainBase);
    const uint64_t first = hookedStream(hooked).size();
    EXPECT_LT(first, uint64_t(kRefs) * kRefBlock);
    m->writeIORegister(dma::kGif, 1u << dma::kChcrModShift);
    m->continueDmaTransfers();
    EXPECT_EQ(hookedStream(hooked).size(), first);
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());
}

namespace {

// Runs a chain on its channel from its start through the V-blanks until its
// interrupt comes; answers the calls it took, 10 when it never ended.
uint32_t runChainToItsEnd(PS2Memory& m, const std::function<void()>& start)
{
    start();
    uint32_t calls = 1;
    for (; m.takePendingDmaInterrupts().empty() && calls < 10; ++calls)
        m.continueDmaTransfers();
    return calls;
}

}  // namespace

// A CALL or RET tag that would pass the slice starts the next one: the
// address stack moves once, when the tag runs.
TEST_F(DmaControllerTest, CallAndReturnThatStartTheNextSliceMoveTheStackOnce)
{
    constexpr uint32_t kRefs = 64, kCallee = 0x100000, kQwc = 0x100;
    struct Piece {
        uint32_t at;
        uint32_t qwc;
    };
    auto data = [&](std::vector<Piece>& pieces, uint32_t at, uint32_t qwc) {
        fillWithAddresses(m->rdram, at, qwc * 16);
        pieces.push_back({at, qwc});
    };
    struct Case {
        const char* name;
        // Stores the chain from kChainBase after the refs; answers its end tag.
        std::function<uint32_t(std::vector<Piece>&)> build;
        bool refsInCallee;
    };
    const Case cases[] = {
        {"the call starts the slice: refs, call QWC 0x100 to a ret QWC 1, ret QWC 1",
         [&](std::vector<Piece>& pieces) {
             const uint32_t call = kChainBase + 16 * kRefs, ret = call + 16 + kQwc * 16;
             storeTag(call, dmaTag(kQwc, dma::kCall, kCallee));
             data(pieces, call + 16, kQwc);
             storeTag(kCallee, dmaTag(1, dma::kRet));
             data(pieces, kCallee + 16, 1);
             storeTag(ret, dmaTag(1, dma::kRet));
             data(pieces, ret + 16, 1);
             return ret;
         },
         false},
        {"the ret starts the slice: call to refs and a ret QWC 0x100, cnt QWC 1, end",
         [&](std::vector<Piece>& pieces) {
             const uint32_t ret = kCallee + 16 * kRefs;
             storeTag(kChainBase, dmaTag(0, dma::kCall, kCallee));
             storeTag(ret, dmaTag(kQwc, dma::kRet));
             data(pieces, ret + 16, kQwc);
             storeTag(kChainBase + 16, dmaTag(1, dma::kCnt));
             data(pieces, kChainBase + 32, 1);
             storeTag(kChainBase + 48, dmaTag(0, dma::kEnd));
             return kChainBase + 48;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooked.clear();
        storeRefChain(*m, c.refsInCallee ? kCallee : kChainBase, kRefs);
        std::vector<Piece> pieces;
        const uint32_t endTag = c.build(pieces);
        EXPECT_EQ(runChainToItsEnd(*m, [&] { startChain(dma::kGif, kChainBase); }), 2u);

        Bytes want = refChainStream(*m, kRefs);
        for (const Piece& p : pieces)
            want.insert(want.end(), m->rdram + p.at, m->rdram + p.at + p.qwc * 16);
        const Bytes got = hookedStream(hooked);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "the stream is out of order";
        EXPECT_EQ(reg(dma::kGif + dma::kTadr), endTag);
        EXPECT_EQ(reg(dma::kGif) >> dma::kChcrAspShift & 3, 0u);
        EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
    }
}

// D_CTRL.DMAE 0 runs nothing, and a chain or MFIFO drain between its slices
// waits with its start bit: once DMAE is set again it goes on to its end.
TEST_F(DmaControllerTest, AChainWaitsBetweenItsSlicesWhileTheControllerIsDisabled)
{
    constexpr uint32_t kRefs = 100;
    struct Case {
        const char* name;
        uint32_t tags;
        uint32_t dctrl;  // besides DMAE
    } cases[] = {{"source chain", kChainBase, 0}, {"MFIFO drain", kMfifoRing, 3u << dma::kDCtrlMfdShift}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooked.clear();
        const uint32_t endTag = storeRefChain(*m, c.tags, kRefs);
        if (c.tags == kMfifoRing)
            useMfifoRing(*m, endTag + 16);
        m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | c.dctrl);
        startChain(dma::kGif, c.tags);
        const uint64_t first = hookedStream(hooked).size();
        ASSERT_LT(first, uint64_t(kRefs) * kRefBlock);

        m->writeIORegister(dma::kDCtrl, c.dctrl);
        m->continueDmaTransfers();
        EXPECT_EQ(hookedStream(hooked).size(), first) << "nothing runs while disabled";
        EXPECT_NE(reg(dma::kGif) & dma::kChcrStr, 0u);
        EXPECT_TRUE(m->takePendingDmaInterrupts().empty());

        m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | c.dctrl);
        EXPECT_EQ(runChainToItsEnd(*m, [&] { m->continueDmaTransfers(); }), 1u);
        const Bytes want = refChainStream(*m, kRefs);
        const Bytes got = hookedStream(hooked);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "the stream is out of order";
        EXPECT_EQ(reg(dma::kGif + dma::kTadr), c.tags == kMfifoRing ? endTag + 16 : endTag);
        EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
    }
}

// A new start of a channel whose chain goes on drops the old chain; the new
// one runs whole, with one interrupt, and nothing of the old one follows.
TEST_F(DmaControllerTest, ANewStartReplacesAChainBetweenItsSlices)
{
    constexpr uint32_t kRefs = 100, kNewChain = 0x180000, kNewData = 0x190000;
    storeRefChain(*m, kChainBase, kRefs);
    startChain(dma::kGif, kChainBase);
    ASSERT_LT(hookedStream(hooked).size(), uint64_t(kRefs) * kRefBlock);
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());

    fillWithAddresses(m->rdram, kNewData, 64);
    storeTag(kNewChain, dmaTag(4, dma::kRef, kNewData));
    storeTag(kNewChain + 16, dmaTag(0, dma::kEnd));
    hooked.clear();
    testing::internal::CaptureStderr();
    startChain(dma::kGif, kNewChain);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a new start dropped the rest of a chain"),
              std::string::npos);
    EXPECT_EQ(hookedStream(hooked), Bytes(m->rdram + kNewData, m->rdram + kNewData + 64));
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), kNewChain + 16);
    EXPECT_EQ(m->takePendingDmaInterrupts(), std::vector<uint32_t>{2});

    hooked.clear();
    m->continueDmaTransfers();
    EXPECT_TRUE(hooked.empty()) << "the old chain was dropped";
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), kNewChain + 16);
}

// A start stored while DMAE is 0 runs nothing, but it still replaces the
// chain waiting between its slices: the guest's stores rewrote that chain's
// CHCR and TADR, so once DMAE is set again neither the old chain nor the new
// start goes on.
TEST_F(DmaControllerTest, ANewStartWhileTheControllerIsDisabledDropsAChainBetweenItsSlices)
{
    constexpr uint32_t kRefs = 100, kNewChain = 0x180000, kNewData = 0x190000;
    storeRefChain(*m, kChainBase, kRefs);
    startChain(dma::kGif, kChainBase);
    const uint64_t first = hookedStream(hooked).size();
    ASSERT_LT(first, uint64_t(kRefs) * kRefBlock);

    fillWithAddresses(m->rdram, kNewData, 64);
    storeTag(kNewChain, dmaTag(4, dma::kRef, kNewData));
    storeTag(kNewChain + 16, dmaTag(0, dma::kEnd));
    m->writeIORegister(dma::kDCtrl, 0);
    testing::internal::CaptureStderr();
    startChain(dma::kGif, kNewChain);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, dma::kChcrStr) << "the start waits with its start bit";

    m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae);
    EXPECT_FALSE(m->continueDmaTransfers());
    EXPECT_EQ(hookedStream(hooked).size(), first) << "nothing of either chain moved";
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), kNewChain);
    EXPECT_EQ(m->readIORegister(dma::kGif) & dma::kChcrStr, 0u);
}

// A chain whose next slice stops on data in no memory at its first tag ends
// there: it sent its first slice, so it finishes with its interrupt, as the
// same chain in one pass would.
TEST_F(DmaControllerTest, AChainWhoseNextSliceHoldsNothingEndsAtTheVblank)
{
    constexpr uint32_t kRefs = 64;
    const uint32_t badRef = storeRefChain(*m, kChainBase, kRefs);
    storeTag(badRef, dmaTag(kRefQwc, dma::kRef, 0x7FFF0000));
    const uint32_t calls = runChainToItsEnd(*m, [&] { startChain(dma::kGif, kChainBase); });
    EXPECT_EQ(calls, 2u);
    EXPECT_TRUE(hookedStream(hooked) == refChainStream(*m, kRefs));
    EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), badRef);
}

// A VIF1 chain with TTE across slices: each tag's upper half reaches VIF1
// once, in its place. The tags carry MARK i; their data are VIF NOPs.
TEST_F(DmaControllerTest, Vif1ChainWithTagTransferGoesOnAcrossSlices)
{
    constexpr uint32_t kRefs = 100, kZeros = 0x1800000;
    std::memset(m->rdram + kZeros, 0, kRefBlock);
    for (uint32_t i = 0; i <= kRefs; ++i)
        storeTag(kChainBase + 16 * i, i < kRefs ? dmaTag(kRefQwc, dma::kRef, kZeros) : dmaTag(0, dma::kEnd),
                 uint64_t(vifCode(0x07, 0, i)) << 32);
    // A slice holds 64 refs with their 8 bytes of tag, not 65.
    constexpr uint32_t kPerSlice = 64;
    startChain(dma::kVif1, kChainBase, dma::kChcrTte);
    EXPECT_EQ(m->vif1Regs.mark, kPerSlice - 1);
    EXPECT_EQ(reg(dma::kVif1 + dma::kTadr), kChainBase + 16 * kPerSlice);
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());

    m->continueDmaTransfers();
    EXPECT_EQ(m->vif1Regs.mark, kRefs);
    EXPECT_EQ(reg(dma::kVif1 + dma::kTadr), kChainBase + 16 * kRefs);
    EXPECT_EQ(reg(dma::kVif1) & dma::kChcrStr, 0u);
    EXPECT_EQ(m->takePendingDmaInterrupts(), std::vector<uint32_t>{1});
}

TEST_F(DmaControllerTest, MfifoDrainPastASliceGoesOnAtTheNextVblank)
{
    // 100 refs of 0xFFFF qwords, then an end, all in the ring: the first
    // drain stops between tags after one slice with the channel running, and
    // the guest sees it running (its ring's data is not all sent); the next
    // V-blank drains the rest, and the end finishes the channel.
    constexpr uint32_t kRefs = 100;
    const uint32_t endTag = storeRefChain(*m, kMfifoRing, kRefs);
    useMfifoRing(*m, endTag + 16);
    startChain(dma::kGif, kMfifoRing);
    const uint64_t first = hookedStream(hooked).size();
    EXPECT_LE(first, uint64_t(64) << 20);
    EXPECT_GT(first, uint64_t(32) << 20);
    EXPECT_NE(reg(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_NE(m->readIORegister(dma::kGif) & dma::kChcrStr, 0u) << "the guest sees the drain running";
    EXPECT_NE(m->read32(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());

    m->continueDmaTransfers();
    const Bytes want = refChainStream(*m, kRefs);
    const Bytes got = hookedStream(hooked);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the stream is out of order";
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), endTag + 16);
    EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_EQ(m->readIORegister(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_EQ(m->takePendingDmaInterrupts(), std::vector<uint32_t>{2});
}

// The 65,536 rounds bound one drain however many slices it takes: a ring
// that loops stops there, reading idle, and waits for the next fill.
TEST_F(DmaControllerTest, MfifoDrainAcrossSlicesStopsAtTheRoundLimit)
{
    // A loop of 1,024 tags: a ref of 0xFFFF qwords, 1,022 refs of one, and a
    // next back to the first. 65,536 rounds are 64 loops, a little more than
    // a slice: the first slice ends at the big ref of loop 63 (round
    // 64,512), and the V-blank runs the rounds left.
    constexpr uint32_t kSmall = 1022, kLoops = 64;
    constexpr uint64_t kLoopBytes = kRefBlock + kSmall * 16;
    uint32_t at = kMfifoRing;
    storeTag(at, dmaTag(kRefQwc, dma::kRef, kMfifoData));
    for (uint32_t i = 0; i < kSmall; ++i)
        storeTag(at += 16, dmaTag(1, dma::kRef, kMfifoData));
    storeTag(at += 16, dmaTag(0, dma::kNext, kMfifoRing));
    useMfifoRing(*m, at + 16);
    startChain(dma::kGif, kMfifoRing);
    EXPECT_EQ(hookedStream(hooked).size(), (kLoops - 1) * kLoopBytes);
    uint32_t vblanks = 0;
    while (m->readIORegister(dma::kGif) & dma::kChcrStr) {
        ASSERT_LT(++vblanks, 3u) << "the drain goes on past its rounds";
        m->continueDmaTransfers();
    }
    EXPECT_EQ(vblanks, 1u);
    EXPECT_EQ(hookedStream(hooked).size(), kLoops * kLoopBytes);
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), kMfifoRing);
    EXPECT_NE(reg(dma::kGif) & dma::kChcrStr, 0u) << "a loop never ends the channel";
    EXPECT_FALSE(m->continueDmaTransfers()) << "nothing goes on before the next fill";
    EXPECT_TRUE(m->takePendingDmaInterrupts().empty());
}

TEST_F(DmaControllerTest, MfifoChcrReadWhileTheDrainWaitsKeepsTheChain)
{
    // The drain meets the producer after one ref and waits; the guest polls
    // CHCR, then fromSPR writes the end tag into the ring.
    fillWithAddresses(m->rdram, kMfifoData, 64);
    storeTag(kMfifoRing, dmaTag(4, dma::kRef, kMfifoData));
    m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 3u << dma::kDCtrlMfdShift);
    m->writeIORegister(dma::kDRbor, kMfifoRing);
    m->writeIORegister(dma::kDRbsr, kMfifoRingMask);
    m->writeIORegister(dma::kFromSpr + dma::kMadr, kMfifoRing + 16);
    startChain(dma::kGif, kMfifoRing);
    ASSERT_EQ(hookedStream(hooked).size(), 64u);
    EXPECT_EQ(m->readIORegister(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_EQ(m->read32(dma::kGif) & dma::kChcrStr, 0u);

    storeTag(kScratchpadBase, dmaTag(0, dma::kEnd));
    m->writeIORegister(dma::kFromSpr + dma::kSadr, 0);
    m->writeIORegister(dma::kFromSpr + dma::kQwc, 1);
    m->writeIORegister(dma::kFromSpr, dma::kChcrStr);
    EXPECT_EQ(reg(dma::kGif + dma::kTadr), kMfifoRing + 32);
    EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
    EXPECT_EQ(m->takePendingDmaInterrupts(), (std::vector<uint32_t>{8, 2}));
    // Once the chain has ended, a read ends the start bit as on any channel.
    m->ioRegisters[dma::kGif] |= dma::kChcrStr;
    m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae);
    m->readIORegister(dma::kGif);
    EXPECT_EQ(reg(dma::kGif) & dma::kChcrStr, 0u);
}
