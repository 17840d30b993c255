// XGKICK: a chain of GIF packets in VU1 data memory reaches the GIF as one
// PATH1 packet; broken tags and oversized chains end the program with the
// fault line.
#include "VuGifChain.h"

#include "graphics/GraphicsPathStats.h"
#include "graphics/GraphicsHooks.h"

#include <gtest/gtest.h>

#include <string>

using namespace lyr::test;
namespace vuasm = lyr::test::vu;

namespace {

// The trailer sits one quadword past the EOP packet, so a transfer that reads too far shows up as
// a larger packet. The kick counter outlives a single test, so only its growth by one is checked.
TEST(VuXgkick, ThreePacketChainIsOneSubmitOnPath1)
{
    std::vector<uint32_t> hookPaths;
    setGifPacketHook([&](uint32_t path, const uint8_t*, uint32_t) { hookPaths.push_back(path); });
    const uint32_t kicksBefore = graphicsPathStats().vu1Xgkicks.load();
    VuTestRig rig;
    const std::vector<uint32_t> chain = threePacketChain();
    putWords(rig, 0x100, chain);
    // Something after the EOP packet that must not be sent.
    const uint32_t trailer[4] = {1, 2, 3, 4};
    // The chain is counted in 32-bit words, so a quarter of its size is the quadword just behind
    // it.
    rig.putQuadword(0x100 + uint32_t(chain.size() / 4), trailer);
    kickFrom(rig, 0x100);
    rig.end();
    rig.start();
    // The hook writes to a local vector by reference, so it is removed before the first ASSERT can
    // leave the test.
    setGifPacketHook(nullptr);
    ASSERT_EQ(rig.packets.size(), 1u);
    ASSERT_EQ(rig.packets[0].size(), chain.size() * 4);
    EXPECT_EQ(std::memcmp(rig.packets[0].data(), chain.data(), chain.size() * 4), 0);
    EXPECT_EQ(hookPaths, std::vector<uint32_t>{1});
    EXPECT_EQ(graphicsPathStats().vu1Xgkicks.load(), kicksBefore + 1);
}

TEST(VuXgkick, ChainWrapsAroundTheEndOfDataMemory)
{
    VuTestRig rig;
    std::vector<uint32_t> words;
    appendGifPacket(words, 3, true, kGifPacked, 1, 3);  // 4 quadwords from 0x3FE
    // Quadword 0x3FE is byte 0x3FE0, which leaves 32 bytes before the end of memory. The other 32
    // bytes, from word 8 on, go to address 0.
    std::memcpy(&rig.data[0x3FE0], words.data(), 32);
    std::memcpy(&rig.data[0], words.data() + 8, 32);
    kickFrom(rig, 0x3FE);
    rig.end();
    rig.start();
    ASSERT_EQ(rig.packets.size(), 1u);
    ASSERT_EQ(rig.packets[0].size(), 64u);
    EXPECT_EQ(std::memcmp(rig.packets[0].data(), words.data(), 64), 0);
}

TEST(VuXgkick, UntimedTransferIsSentBeforeALaterStoreLands)
{
    VuTestRig rig;
    const std::vector<uint32_t> chain = threePacketChain();
    putWords(rig, 0x100, chain);
    rig.setVf(2, f32(0x11111111), f32(0x22222222), f32(0x33333333), f32(0x44444444));
    kickFrom(rig, 0x100);
    // The store address is vi1 + 6, that is quadword 0x100 + 6 = 0x106 or byte 0x1060, the word
    // checked at the end.
    rig.program.pair(vuasm::kUpperNop, vuasm::lower("SQ", {.dest = vuasm::XYZW, .fs = 2, .ft = 1, .imm = 6}));
    rig.end();
    rig.start();
    ASSERT_EQ(rig.packets.size(), 1u);
    EXPECT_EQ(std::memcmp(rig.packets[0].data(), chain.data(), chain.size() * 4), 0);
    EXPECT_EQ(rig.dataWord(0x1060), 0x11111111u);  // the store did land, after the transfer
}

TEST(VuXgkick, SecondKickWaitsForTheFirstTransfer)
{
    VuTestRig rig;
    const std::vector<uint32_t> chain = threePacketChain();
    putWords(rig, 0x100, chain);
    kickFrom(rig, 0x100);
    // vi1 still holds the start of the chain, so both kicks send the same data and two packets
    // must arrive.
    rig.program.pair(vuasm::kUpperNop, vuasm::lower("XGKICK", {.fs = 1}));
    rig.end();
    rig.start();
    EXPECT_EQ(rig.packets.size(), 2u);
}

// One broken tag and the instruction word, as hex text, that the fault line must show for it.
struct KickFault {
    const char* name;
    uint32_t nloop;
    uint32_t flg;
    uint32_t nreg;
    const char* word;
};

class VuXgkickFaults : public ::testing::TestWithParam<KickFault> {};

// The captured text is compared whole, so a second line on stderr would fail the test as well.
// Neither a packet nor a part of one may go out.
TEST_P(VuXgkickFaults, EndTheProgramWithTheFaultLine)
{
    const KickFault& c = GetParam();
    VuTestRig rig;
    std::vector<uint32_t> words;
    appendGifPacket(words, c.nloop, true, c.flg, c.nreg, 0);
    putWords(rig, 0x10, words);
    kickFrom(rig, 0x10);
    rig.program.pair(vuasm::kUpperNop, vuasm::lower("IADDIU", {.ft = 5, .imm = 1}));
    rig.program.pair(vuasm::kUpperNop, vuasm::lower("IADDIU", {.ft = 6, .imm = 1}));
    rig.end();
    ::testing::internal::CaptureStderr();
    rig.start();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("[VU1 reserved lower] cycle=2 pc=0x10 instruction=0x") + c.word + "\n");
    EXPECT_TRUE(rig.packets.empty());
    EXPECT_TRUE(rig.vu->halted());
    // The fault came in the cycle step after the kick: the next pair still ran.
    EXPECT_EQ(rig.vu->regs.vi[5], 0);
    EXPECT_EQ(rig.vu->regs.vi[6], 0);
}

// NREG 0 counts as 16 registers, so the PACKED case asks for 0x7FFF * 16 * 16 bytes, about 8 MiB.
// The IMAGE case has 0x1000 * 16 = 65,536 bytes of data and passes the limit only through its
// 16-byte tag. The name field becomes the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, VuXgkickFaults,
                         ::testing::Values(KickFault{"Flg3", 1, kGifDisabled, 1, "fffffff8"},
                                           KickFault{"PackedOver64KiB", 0x7FFF, kGifPacked, 0, "fffffffb"},
                                           KickFault{"ImageOver64KiB", 0x1000, kGifImage, 0, "fffffffb"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VuXgkick, ChainWithoutEopStopsAt64KiB)
{
    VuTestRig rig;
    // Empty PACKED tags without EOP everywhere: the chain never ends.
    std::vector<uint32_t> words;
    // A tag with NLOOP 0 has no data, so the next quadword is the next tag. The walk wraps at the
    // end of memory and meets the same tags again until the size limit stops it.
    for (uint32_t q = 0; q < VuTestRig::kMemorySize / 16; ++q)
        appendGifPacket(words, 0, false, kGifPacked, 1, 0);
    putWords(rig, 0, words);
    kickFrom(rig, 0);
    rig.end();
    ::testing::internal::CaptureStderr();
    rig.start();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("instruction=0xfffffffb"), std::string::npos);
    EXPECT_TRUE(rig.packets.empty());
}

TEST(VuXgkick, WithoutDataMemoryNothingHappens)
{
    VuTestRig rig;
    kickFrom(rig, 0);
    rig.end();
    rig.program.copyTo(rig.micro.data(), VuTestRig::kMemorySize);
    // The program is started by hand because the data pointer and its size must be null and zero.
    // The kick is then dropped without a fault.
    rig.vu->startProgram(rig.micro.data(), VuTestRig::kMemorySize, nullptr, 0, nullptr, &rig.memory, 0, 0, 0,
                         0x10000);
    EXPECT_TRUE(rig.packets.empty());
    EXPECT_FALSE(rig.vu->halted());
    // Four instruction pairs of 8 bytes each: the program ran on to its end.
    EXPECT_EQ(rig.vu->regs.pc, 32u);
}

}  // namespace
