// The support header's slow-path test and the wrapped wide stores.
#include "GuestMemoryAccess.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RequiresSlowPath, SendsEveryDeviceWindowToTheRuntime)
{
    struct Case {
        uint32_t address;
        bool slow;
    };
    // Neighbouring addresses pin both edges of a window: 0x1000FFFF is slow while 0x10010000 is
    // not. The same window seen through another top nibble must agree, as 0x9FC01234 and
    // 0xBFC00000 do with 0x1FC00000.
    const Case cases[] = {
        {0x00100000, false}, {0x80100000, false}, {0xA0100000, false}, {0x20100000, false},
        {0x1FBFFFFF, false}, {0x1FC00000, true},  {0xBFC00000, true},  {0x9FC01234, true},
        {0x1000FFFF, true},  {0x10010000, false}, {0x90000000, true},  {0x10000000, true},
        {0x12001FFF, true},  {0x12002000, false}, {0xB2000000, true},
        {0x70003FFF, true},  {0x70004000, false}, {0x70000000, true},  {0xF0000000, true},
        {0xC0000000, true},  {0xFFFFFFFF, true},  {0xBFFFFFFF, true},
        // The whole VU window, VU0 micro memory and VU1 data memory included.
        {0x11000000, true},  {0x11000FFF, true},  {0x11004000, true},  {0x1100BFFF, true},
        {0x1100C000, true},  {0x1100FFFF, true},  {0x11010000, false}, {0x10FFFFFF, false},
        {0x91000000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(requiresSlowPath(c.address), c.slow) << std::hex << c.address;
}

TEST(WrappedStores, WrapByteByBytePastTheEndOfTheWindow)
{
    std::vector<uint8_t> ram(guest_memory::kRamSize, 0);
    uint8_t value[16];
    // Values 1 to 16 are distinct and nonzero, so each byte shows where it landed in the zeroed
    // RAM.
    for (int i = 0; i < 16; ++i)
        value[i] = uint8_t(i + 1);
    // The view bit drops out, giving 0x3FFFFF0; the sixteen bytes end exactly on the last one, so
    // nothing reaches offset 0.
    storeQuadWrapped(ram.data(), 0x83FFFFF0, value);
    EXPECT_EQ(ram[0x3FFFFFF], 16);
    EXPECT_EQ(ram[0], 0);
    storeQuadWrapped(ram.data(), 0x3FFFFF1, value);
    EXPECT_EQ(ram[0x3FFFFF1], 1);
    EXPECT_EQ(ram[0x3FFFFFF], 15);
    EXPECT_EQ(ram[0], 16);

    // Six bytes fit before the end, low byte first; 7 and 8 continue at offsets 0 and 1.
    guest_memory::storeRam<uint64_t>(ram.data(), 0x3FFFFFA, 0x0807060504030201ull);
    EXPECT_EQ(ram[0x3FFFFFA], 1);
    EXPECT_EQ(ram[0x3FFFFFF], 6);
    EXPECT_EQ(ram[0], 7);
    EXPECT_EQ(ram[1], 8);
    EXPECT_EQ(guest_memory::loadRam<uint64_t>(ram.data(), 0x3FFFFFA), 0x0807060504030201ull);
    // The low byte 06 comes from the last offset and the high byte 07 from offset 0.
    EXPECT_EQ(guest_memory::loadRam<uint16_t>(ram.data(), 0xA3FFFFFF), 0x0706u);
}

}  // namespace
