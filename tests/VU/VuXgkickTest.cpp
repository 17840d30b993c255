// XGKICK: a whole packet, a packet wrapping at the end of data memory, and
// the gradual transfer's chunks and end.
#include "VuTestSupport.h"

#include "EmuHost.h"
#include "VuXgkick.h"

#include <vector>

namespace {

using namespace vu_test;

// Calls the whole-packet and gradual transfer callbacks directly and checks the blocks that reach
// the sink. The fixture registers collect, which appends a copy of a block to g_blocks, and points
// vuRegs[1].mem at its own patterned memory. Both g_blocks and the VU registers outlive a test, so
// SetUp clears the blocks and TearDown detaches the memory.
std::vector<std::vector<uint8_t>> g_blocks;
void collect(const uint8_t* data, uint32_t size, void*)
{
    g_blocks.emplace_back(data, data + size);
}

class VuXgkickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_blocks.clear();
        XgkickSink::setCallback(&collect, nullptr);
        vuJit::vuRegs[1].mem = memories.data;
        // 13 is odd, so 256 neighbouring bytes all differ and a block taken a few bytes off fails
        // the comparison.
        for (uint32_t i = 0; i < 0x4000; ++i)
            memories.data[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    void TearDown() override
    {
        XgkickSink::setCallback(nullptr, nullptr);
        vuJit::vuRegs[1].mem = nullptr;
        vuJit::vuRegs[1].xgkickActive = 0;
    }

    // An IMAGE tag of nloop quadwords at `address`.
    void tag(uint32_t address, uint32_t nloop, bool eop)
    {
        // nloop must stay under 0x8000 to keep off the EOP bit; nloop 3 with eop gives
        // 0x0800000000008003.
        const uint64_t value = nloop | (eop ? 1ull << 15 : 0) | (2ull << 58);
        std::memcpy(memories.data + address, &value, 8);
    }

    Vu1Memories memories;
};

TEST_F(VuXgkickTest, WrappingPacketReachesTheSinkAsOneBlock)
{
    tag(0x3FE0, 3, true);  // 64 bytes from 0x3FE0: 32 at the end, 32 from 0
    // The three values share their low ten bits, 0x3FE, and 0x3FE * 16 = 0x3FE0; the higher bits
    // must not move the address.
    for (uint32_t value : {0x3FEu, 0x7FEu, 0xFFFFFBFEu}) {
        g_blocks.clear();
        vuJit::XgkickPacketCallback(value);
        ASSERT_EQ(g_blocks.size(), 1u) << value;
        ASSERT_EQ(g_blocks[0].size(), 64u);
        EXPECT_EQ(std::memcmp(g_blocks[0].data(), memories.data + 0x3FE0, 32), 0);
        EXPECT_EQ(std::memcmp(g_blocks[0].data() + 32, memories.data, 32), 0);
    }
}

TEST_F(VuXgkickTest, TooLargePacketSendsNothing)
{
    // A tag and its 15 quadwords take 256 bytes, so each tag leads to the next, and without an EOP
    // the chain runs round the whole memory.
    for (uint32_t address = 0; address < 0x4000; address += 0x100)
        tag(address, 15, false);
    testing::internal::CaptureStderr();
    vuJit::XgkickPacketCallback(0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g_blocks.empty());
}

TEST_F(VuXgkickTest, GradualTransferSendsWhatTheCyclesAllowAndEndsWithThePacket)
{
    tag(0x100, 5, true);  // 96 bytes
    vuJit::VuRegisters& vu1 = vuJit::vuRegs[1];
    vu1.xgkickActive = 1;
    vu1.xgkickAddr = 0x100;
    // With no bytes left over, the callback has to take the packet's size from the tag at
    // xgkickAddr.
    vu1.xgkickBytesLeft = 0;
    // A cycle pays for 8 bytes: 5 cycles send 40 of the 96, leaving 56 and the address at 0x100 +
    // 40 = 0x128.
    vu1.xgkickCycles = 5;
    vuJit::XgkickGradualCallback(false);
    ASSERT_EQ(g_blocks.size(), 1u);
    EXPECT_EQ(g_blocks[0].size(), 40u);
    EXPECT_EQ(vu1.xgkickCycles, 0);
    EXPECT_EQ(vu1.xgkickBytesLeft, 56u);
    EXPECT_EQ(vu1.xgkickAddr, 0x128u);

    vu1.xgkickCycles = 1;  // under 2: waits
    vuJit::XgkickGradualCallback(false);
    EXPECT_EQ(g_blocks.size(), 1u);

    const uint64_t cycles = vu1.cycle;
    // The one cycle held would pay for 8 bytes, yet true sends the remaining 56 and moves
    // vu1.cycle on by 7.
    vuJit::XgkickGradualCallback(true);
    ASSERT_EQ(g_blocks.size(), 2u);
    EXPECT_EQ(g_blocks[1].size(), 56u);
    EXPECT_EQ(std::memcmp(g_blocks[1].data(), memories.data + 0x128, 56), 0);
    EXPECT_EQ(vu1.cycle - cycles, 56u / 8);
    EXPECT_EQ(vu1.xgkickActive, 0u) << "the EOP packet ends the transfer";
    EXPECT_EQ(vu1.xgkickBytesLeft, 0u);
}

TEST_F(VuXgkickTest, InactiveTransferDoesNothing)
{
    vuJit::vuRegs[1].xgkickActive = 0;
    vuJit::XgkickGradualCallback(true);
    EXPECT_TRUE(g_blocks.empty());
}

} // namespace
