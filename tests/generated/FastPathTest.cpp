// The one-test fast paths of generated loads and stores: plain RAM at an
// address aligned to the access width, and nothing the slow path must see.
#include "GeneratedCode.h"

#include <gtest/gtest.h>

namespace {

template <unsigned Bytes>
void expectFastPathMatchesItsDefinition()
{
    uint32_t middle = 0x12345;
    for (uint32_t nibble = 0; nibble < 16; ++nibble)
        for (uint32_t low = 0; low < 16; ++low) {
            middle = middle * 1103515245u + 12345u;
            const uint32_t address = (nibble << 28) | ((middle << 4) & 0x0FFFFFF0u) | low;
            const bool plain = (guest_memory::kPlainRamTopNibbles >> nibble) & 1u;
            const bool aligned = Bytes == 16 || (address & (Bytes - 1)) == 0;
            EXPECT_EQ(gen::plainRam<Bytes>(address), plain && aligned) << Bytes << " bytes at " << std::hex << address;
            if (gen::plainRam<Bytes>(address)) {
                EXPECT_FALSE(requiresSlowPath(address)) << std::hex << address;
            }
            // The first test takes the kuseg view below the end of RAM, where
            // the address is its own RAM offset; every other view goes on to plainRam.
            const bool direct = plain && aligned && nibble == 0 && address < guest_memory::kRamSize;
            EXPECT_EQ(gen::directRam<Bytes>(address), direct) << Bytes << " bytes at " << std::hex << address;
        }
}

TEST(PlainRamFastPath, TakesAlignedPlainRamOnly)
{
    expectFastPathMatchesItsDefinition<1>();
    expectFastPathMatchesItsDefinition<2>();
    expectFastPathMatchesItsDefinition<4>();
    expectFastPathMatchesItsDefinition<8>();
    expectFastPathMatchesItsDefinition<16>();
}

TEST(PlainRamFastPath, TheDirectTestStopsAtTheEndOfRamAndAtOtherViews)
{
    struct Case {
        uint32_t address;
        bool direct4;
    } cases[] = {{0x00000000u, true},  {0x03FFFFFCu, true},  {0x03FFFFFEu, false}, {0x04000000u, false},
                 {0x00100002u, false}, {0x20100000u, false}, {0x80100000u, false}, {0x10000000u, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(gen::directRam<4>(c.address), c.direct4) << std::hex << c.address;
        EXPECT_EQ(gen::directRam<16>(c.address & ~0xFu), c.address < guest_memory::kRamSize) << std::hex << c.address;
    }
    alignas(16) static uint8_t ram[64];
    gen::directWrite<uint32_t>(ram, 8, 0xA1B2C3D4u);
    EXPECT_EQ(gen::ramRead<uint32_t>(ram, 8), 0xA1B2C3D4u);
    EXPECT_EQ(gen::directRead<uint16_t>(ram, 10), 0xA1B2u);
}

}  // namespace
