// The bridge's map of the privileged block and the runtime's decoding of guest
// addresses must name the same register at every offset: vsync hands the
// block to the GS by the one, the game writes it by the other.
#include "PrivilegedBlock.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace kelvanegs;

TEST(PrivilegedBlock, EachSlotIsTheRegisterTheRuntimeDecodesAtItsOffset)
{
    std::set<int> seen;
    for (const PrivilegedBlockSlot& s : kPrivilegedBlockSlots) {
        EXPECT_LT(s.offset, kPrivilegedBlockBytes);
        EXPECT_EQ(gsPrivilegedSlotForAddress(kGsPrivilegedBase + s.offset), int(s.slot)) << std::hex << s.offset;
        EXPECT_TRUE(seen.insert(int(s.slot)).second) << "slot " << s.slot << " twice";
    }
    // Every slot a guest address reaches is in the block.
    EXPECT_EQ(seen.size(), size_t(kGsPrivilegedCount) - 1);
    EXPECT_EQ(seen.count(kGsVblankCount), 0u);
}

TEST(PrivilegedBlock, AddressesBetweenTheRegistersAreNone)
{
    for (uint32_t address : {kGsPrivilegedBase - 0x10, kGsPrivilegedBase + 0x08, kGsPrivilegedBase + 0xF0,
                             kGsPrivilegedBase + 0xFF0, kGsPrivilegedBase + 0x1020, kGsPrivilegedBase + 0x1050,
                             kGsPrivilegedBase + 0x1090, kGsPrivilegedEnd - 0xF})
        EXPECT_EQ(gsPrivilegedSlotForAddress(address), -1) << std::hex << address;
}

}  // namespace
