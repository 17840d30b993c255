// The one-test fast path of generated loads and stores: plain RAM at an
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

}  // namespace
