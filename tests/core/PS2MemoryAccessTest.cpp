/*
 * Checks PS2Memory by guest address: which block an address reaches, which widths and alignments
 * it takes, and what an access leaves behind elsewhere, such as register values, code generations
 * and marks on modified code. Many checks write by one route and look by another, through the
 * public host arrays and registers, so an error shared by a read and its matching write still
 * shows. Faults come as exceptions, whose text errorOf() returns. Each fixture object has its own
 * newly initialized memory.
 */
#include "PS2Memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

using ::testing::HasSubstr;

namespace {

class PS2MemoryAccessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m->initialize()); }

    // An empty result means that no exception was thrown; types other than std::runtime_error pass
    // through.
    std::string errorOf(const std::function<void()>& access)
    {
        try {
            access();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    std::unique_ptr<PS2Memory> m = std::make_unique<PS2Memory>();
};

// Gives first, first + 1 and so on from the lowest address up: 0x40 gives 0x40 to 0x4F.
__m128i bytes16(uint8_t first)
{
    alignas(16) uint8_t b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = uint8_t(first + i);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

bool equal128(__m128i a, __m128i b)
{
    // Each equal byte becomes 0xFF and gives one bit of the mask, so 0xFFFF means that all 16
    // match.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xFFFF;
}

}  // namespace

TEST_F(PS2MemoryAccessTest, EveryWidthRoundTripsThroughEachBlock)
{
    struct Block {
        const char* name;
        uint32_t address;  // a 16-aligned guest address inside the block
        const uint8_t* host;
    };
    // The address and the host pointer are written out separately, so the mapping itself is
    // tested: 0x1100BFF0 is 0x3FF0 past the VU1 code base 0x11008000, the last quadword before the
    // VU1 data.
    const Block blocks[] = {
        {"RAM", 0x00100000, m->rdram + 0x100000},
        {"RAM via kseg0", 0x80200000, m->rdram + 0x200000},
        {"RAM mirror", 0x30300000, m->rdram + 0x300000},
        {"scratchpad", 0x70000100, m->scratchpad + 0x100},
        {"scratchpad kseg3 view", 0xF0000200, m->scratchpad + 0x200},
        {"VU0 code", 0x11000010, m->vu0Code + 0x10},
        {"VU0 data", 0x11004020, m->vu0Data + 0x20},
        {"VU1 code", 0x1100BFF0, m->vu1Code + 0x3FF0},
        {"VU1 data", 0x1100C000, m->vu1Data},
    };
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.name);
        const uint32_t a = b.address;
        // The four stores are naturally aligned and do not overlap: offsets 0, 2, 4 and 8 of one
        // quadword.
        m->write8(a, 0x81);
        m->write16(a + 2, 0xA1B2);
        m->write32(a + 4, 0xC1D2E3F4);
        m->write64(a + 8, 0x0102030405060708ull);
        EXPECT_EQ(m->read8(a), 0x81);
        EXPECT_EQ(m->read16(a + 2), 0xA1B2);
        EXPECT_EQ(m->read32(a + 4), 0xC1D2E3F4u);
        EXPECT_EQ(m->read64(a + 8), 0x0102030405060708ull);
        // Little-endian, as in the guest.
        EXPECT_EQ(b.host[2], 0xB2);
        EXPECT_EQ(b.host[8], 0x08);
        m->write128(a, bytes16(0x40));
        EXPECT_TRUE(equal128(m->read128(a), bytes16(0x40)));
        EXPECT_EQ(b.host[15], 0x4F);
    }
}

TEST_F(PS2MemoryAccessTest, MisalignedAndUnmappedAccesses)
{
    EXPECT_EQ(errorOf([&] { m->read16(0x100001); }), "Unaligned 16-bit read at address: 0x100001");
    EXPECT_EQ(errorOf([&] { m->write32(0x100002, 0); }), "Unaligned 32-bit write at address: 0x100002");
    EXPECT_EQ(errorOf([&] { m->read64(0x70000004); }), "Unaligned 64-bit read at address: 0x70000004");
    EXPECT_EQ(errorOf([&] { m->write128(0x12001008, bytes16(0)); }), "Unaligned 128-bit write at address: 0x12001008");
    EXPECT_EQ(errorOf([&] { m->read8(0xC0000000); }), "TLB miss for address: 0xc0000000");
    EXPECT_EQ(errorOf([&] { m->read8(0x100001); }), "");

    // The BIOS range, IOP RAM, holes and the VU gap read 0 and drop stores.
    for (uint32_t a : {0x1FC00000u, 0xBFC00000u, 0x1C000000u, 0x11001000u, 0x11003FF0u, 0x14000000u, 0x12002000u}) {
        SCOPED_TRACE(a);
        m->write32(a, 0xFFFFFFFF);
        m->write128(a, bytes16(1));
        EXPECT_EQ(m->read32(a), 0u);
        EXPECT_EQ(m->read8(a), 0u);
        EXPECT_TRUE(equal128(m->read128(a), _mm_setzero_si128()));
    }
    EXPECT_TRUE(m->ioRegisters.empty());
}

TEST_F(PS2MemoryAccessTest, SmallerRamWindowReportsOutOfBounds)
{
    PS2Memory small;
    ASSERT_TRUE(small.initialize(0x100000));
    // With a 1 MiB window, 0x100000 is the first address past the end. The message names the
    // address as the guest gave it, kseg0 bits included, and a byte read there gives 0 instead of
    // throwing.
    EXPECT_EQ(errorOf([&] { small.read32(0x100000); }), "read32 rdram out-of-bounds at address: 0x100000");
    EXPECT_EQ(errorOf([&] { small.write128(0x80100000, bytes16(0)); }),
              "write128 rdram out-of-bounds at address: 0x80100000");
    EXPECT_EQ(small.read8(0x100000), 0);
}

TEST_F(PS2MemoryAccessTest, VuCodeStoresAdvanceTheirGeneration)
{
    const uint64_t vu0 = m->vu0CodeGeneration;
    const uint64_t vu1 = m->vu1CodeGeneration;
    m->write32(0x11008000, 1);
    EXPECT_EQ(m->vu1CodeGeneration, vu1 + 1);
    // Stores to the data blocks, VU1's and VU0's, must not count as code changes.
    m->write32(0x1100C000, 1);
    m->write128(0x11004000, bytes16(0));
    EXPECT_EQ(m->vu1CodeGeneration, vu1 + 1);
    EXPECT_EQ(m->vu0CodeGeneration, vu0);
    m->write8(0x11000000, 1);
    EXPECT_EQ(m->vu0CodeGeneration, vu0 + 1);
}

TEST_F(PS2MemoryAccessTest, PrivilegedGsRegisters)
{
    m->gsPrivileged[kGsCsr] = 0x0000000500000007ull;
    EXPECT_EQ(m->read32(0x12001000), 7u);
    EXPECT_EQ(m->read32(0x12001004), 5u);
    EXPECT_EQ(m->read32(0xB2001000), 0u);  // only the kuseg addresses reach the registers
    EXPECT_EQ(m->read64(0x12001000), 0x0000000500000007ull);
    EXPECT_EQ(m->read32(0x12000084), 0x001BF27Fu);  // DISPLAY1's high word after set-up
    EXPECT_EQ(m->read32(0x12000070), 0x1400u);
    EXPECT_EQ(m->read64(0x12000008), 0u);
    EXPECT_EQ(m->read8(0x12001000), 0u);

    // CSR: bits 0-1 are cleared where ones are written, the rest take the value.
    m->write32(0x12001000, 3);
    EXPECT_EQ(m->gsPrivileged[kGsCsr], 0x0000000500000000ull);
    m->write32(0x12001000, 0xF0);
    EXPECT_EQ(m->gsPrivileged[kGsCsr], 0x00000005000000F0ull);
    m->write32(0x12001004, 9);
    EXPECT_EQ(m->gsPrivileged[kGsCsr], 0x00000009000000F0ull);
    m->gsPrivileged[kGsCsr] = 3;
    // Low word 3 with 1 written: bit 0 is cleared and bit 1 stays, which leaves 2; the high word
    // becomes 1.
    m->write64(0x12001000, 0x100000001ull);
    EXPECT_EQ(m->gsPrivileged[kGsCsr], 0x100000002ull);

    m->write32(0x120000E4, 0xAB);
    m->write32(0x120000E0, 0xCD);
    EXPECT_EQ(m->gsPrivileged[kGsBgcolor], 0x000000AB000000CDull);
    m->write64(0x12001080, 0x1122334455667788ull);
    EXPECT_EQ(m->gsPrivileged[kGsSiglblid], 0x1122334455667788ull);
    m->write64(0x12001088, 1);  // no register there
    m->write16(0x12000000, 1);  // GS registers are not reached by 16-bit stores
    EXPECT_EQ(m->gsPrivileged[kGsPmode], 0u);
}

TEST_F(PS2MemoryAccessTest, EeIoRegistersByWidth)
{
    m->timers[0].count = 0xABCD;
    EXPECT_EQ(m->read8(0x10000001), 0xAB);
    EXPECT_EQ(m->read16(0x10000000), 0xABCD);
    EXPECT_EQ(m->read32(0xB0000000), 0xABCDu);

    // 64-bit reads of kuseg I/O come from the register file, not the timers.
    m->ioRegisters[0x10000004] = 0x55;
    EXPECT_EQ(m->read64(0x10000000), 0x5500000000ull);
    // 0xB0000000 is the kseg1 view of the same registers. There the low word does come from the
    // timer, while the high word is still the 0x55 from the register file.
    EXPECT_EQ(m->read64(0xB0000000), 0x550000ABCDull);

    m->ioRegisters[0x10003800] = 0x11223344;
    // A narrow store changes only its own bytes of the 32-bit entry: offset 2 is bits 16 to 23.
    // The halfword at 0x10003806 fills the upper half of the entry at 0x10003804, whose lower half
    // reads 0 as nothing was stored there.
    m->write8(0x10003802, 0x55);
    EXPECT_EQ(m->ioRegisters[0x10003800], 0x11553344u);
    m->write16(0x10003806, 0xBEEF);
    EXPECT_EQ(m->ioRegisters[0x10003804], 0xBEEF0000u);

    m->write64(0x10003810, 0x0000000200000001ull);
    EXPECT_EQ(m->ioRegisters[0x10003810], 1u);
    EXPECT_EQ(m->ioRegisters[0x10003814], 2u);

    EXPECT_TRUE(equal128(m->read128(0x10003000), _mm_setzero_si128()));
    m->write128(0x10006000, bytes16(0x10));
    EXPECT_EQ(m->ioRegisters[0x10006000], 0x13121110u);
    EXPECT_EQ(m->ioRegisters[0x10006004], 0x17161514u);
    EXPECT_EQ(m->ioRegisters[0x10006008], 0x1B1A1918u);
    EXPECT_EQ(m->ioRegisters[0x1000600C], 0x1F1E1D1Cu);
}

TEST_F(PS2MemoryAccessTest, WideRamStoresMarkCode)
{
    m->registerCodeRegion(0x100000, 0x100100);
    testing::internal::CaptureStdout();
    m->write128(0x100000, bytes16(0));
    m->write32(0x80100000, 1);  // compared untranslated: no mark
    m->write8(0x100010, 1);     // narrow stores do not mark
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Marked code at 100000 as modified\nMarked code at 100004 as modified\nMarked code at 100008 as "
              "modified\nMarked code at 10000c as modified\n");
    // One bit per 32-bit word from the region's start: 16 bytes set bits 0 to 3. The byte store at
    // 0x100010 would have set bit 4.
    EXPECT_EQ(m->codeRegions[0].modifiedWords[0], 0xFull);
}

TEST_F(PS2MemoryAccessTest, MappedKseg2AndTheVifFifos)
{
    // Frame 0x100 of 4 KiB pages is 0x100000, so 0xC0000ABC lands at 0x100ABC; the next page,
    // 0xC0001000, has no entry.
    ASSERT_TRUE(m->setTlbEntry(0, 0xC0000000, 0x100, 0, true));
    m->write32(0xC0000ABC, 0x12345678);
    EXPECT_EQ(m->read32(0x100ABC), 0x12345678u);
    EXPECT_EQ(m->read16(0xC0000ABE), 0x1234);
    EXPECT_EQ(errorOf([&] { m->read32(0xC0001000); }), "TLB miss for address: 0xc0001000");

    // The FIFO windows hand their quadwords to the VIF, not to the register file.
    m->write128(0x10004000, bytes16(1));
    m->write128(0x10005000, bytes16(1));
    EXPECT_TRUE(m->ioRegisters.empty());
}
