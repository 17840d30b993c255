// The IOP bus's address views, registers and DMA completion, and the heap's
// placement, including the fall back to freed holes below the cursor.
#include "iop/IopBus.h"

#include <gtest/gtest.h>

using namespace vaxo::iop;

// Checks how the bus maps addresses, tracks written bytes and reports finished sound transfers,
// and how its heap places blocks. Each test, and each row of the tables, builds a fresh bus, so
// addresses and cursors start from known values. The heap is reached through the bus because the
// two share state: allocating marks bytes as written and freeing takes the marks away.
TEST(IopBusTest, KernelSegmentsAliasRamAndMarkTheSameBytes)
{
    IopBus bus;
    bus.write32(0x80001000, 0x11223344);
    EXPECT_EQ(bus.read32(0xA0001000), 0x11223344u);
    EXPECT_EQ(bus.read32(0x1000), 0x11223344u);
    EXPECT_TRUE(bus.isWritten(0x1000, 4));
    // One byte never written is enough to fail the range, while an empty range passes.
    EXPECT_FALSE(bus.isWritten(0x1000, 5));
    EXPECT_TRUE(bus.isWritten(0x1000, 0));
    // The second byte lies past the end of the 2 MB of RAM.
    EXPECT_FALSE(bus.isWritten(0x1FFFFF, 2));
}

TEST(IopBusTest, UnalignedReadAtTheEndOfRamTakesItsUpperBytesFromTheRegisterMap)
{
    IopBus bus;
    bus.write16(0x1FFFFE, 0xBEEF);
    // The upper two bytes come from address 0x200000, which holds nothing yet and reads as zero.
    EXPECT_EQ(bus.read32(0x1FFFFE), 0x0000BEEFu);
    bus.write32(0x200000, 0x00005A5A);
    EXPECT_EQ(bus.read32(0x1FFFFE), 0x5A5ABEEFu);
}

TEST(IopBusTest, InterruptRegisters)
{
    IopBus bus;
    EXPECT_EQ(bus.read32(kIopICtrl), 1u);
    bus.write32(kIopICtrl, 0xFFFFFFFE);
    // Bit 0 of the written value is clear and the bits above it do not read back.
    EXPECT_EQ(bus.read32(kIopICtrl), 0u);
    bus.write32(kIopIMask, 0x1234);
    EXPECT_EQ(bus.read32(kIopIMask), 0x1234u);
    // I_STAT is only acknowledged, never set: a byte write ANDs the merged word.
    bus.write8(kIopIStat + 1, 0x01);
    EXPECT_EQ(bus.read32(kIopIStat), 0u);
    EXPECT_EQ(bus.read8(0x1F801075), 0x12u);
}

TEST(IopBusTest, SoundDmaStartLooksFinishedAndLeavesAPendingInterrupt)
{
    struct Case {
        uint32_t control, blockValue, status, interrupt;
        uint64_t delay;
    };
    // A block value of 0x10 by 0x10 and one of plain 0x100 both expect 512 cycles, and zero still
    // expects 64, so the interrupt is never due at once.
    const Case cases[] = {
        {0x1F8010C8, 0x00100010, 0x1F900344, 36, 512},
        {0x1F8010C8, 0, 0x1F900344, 36, 64},
        {0x1F801508, 0x00000100, 0x1F900744, 40, 512},
    };
    for (const Case& c : cases) {
        IopBus bus;
        // The block register goes first, because writing the control word starts the transfer.
        bus.write32(c.control - 4, c.blockValue);
        bus.write32(c.control, 0x01000000);
        EXPECT_EQ(bus.read32(c.control), 0u);
        EXPECT_EQ(bus.read32(c.status), 0x80u);
        // Taking the completion also clears it, so one start gives one interrupt.
        IopDmaCompletion taken = bus.takePendingDmaInterrupt();
        EXPECT_TRUE(taken.pending);
        EXPECT_EQ(taken.interrupt, c.interrupt);
        EXPECT_EQ(taken.delay, c.delay);
        EXPECT_FALSE(bus.takePendingDmaInterrupt().pending);
    }
}

TEST(IopBusTest, BlockOperationsStayInsideRam)
{
    IopBus bus;
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // These eight bytes end exactly at the end of RAM; starting one byte later fails.
    EXPECT_TRUE(bus.writeBlock(0x801FFFF8, bytes, 8));
    EXPECT_FALSE(bus.writeBlock(0x1FFFF9, bytes, 8));
    // An empty block may sit at the end address 0x200000 but not beyond it, and a null pointer is
    // accepted for length zero.
    EXPECT_FALSE(bus.readBlock(0x200001, bytes, 0));
    EXPECT_TRUE(bus.readBlock(0x200000, nullptr, 0));
    EXPECT_FALSE(bus.readBlock(0x100, nullptr, 4));
    EXPECT_TRUE(bus.clearBlock(0x1FFFF8, 8));
    EXPECT_EQ(bus.read32(0x1FFFF8), 0u);
    bus.writeBlock(0x2000, "abc\0def", 8);
    EXPECT_EQ(bus.readString(0x2000, 64), "abc");
    EXPECT_EQ(bus.readString(0x2000, 2), "ab");
}

TEST(IopBusTest, ResetClearsEverything)
{
    IopBus bus;
    bus.write32(0x100, 7);
    bus.write32(0x1F800010, 9);
    bus.write32(0x1F801450, 3);
    bus.heap().allocate(64, 0);
    bus.reset();
    EXPECT_EQ(bus.read32(0x100), 0u);
    EXPECT_FALSE(bus.isWritten(0x100, 1));
    EXPECT_EQ(bus.read32(0x1F800010), 0u);
    EXPECT_EQ(bus.read32(0x1F801450), 0u);
    EXPECT_EQ(bus.heap().cursor(), kIopHeapBase);
    EXPECT_TRUE(bus.heap().blocks().empty());
}

TEST(IopHeapTest, PlacementFromTheCursor)
{
    IopBus bus;
    IopHeap& heap = bus.heap();
    EXPECT_EQ(heap.allocate(0, 0), 0x120000u);
    // The empty request took room of its own, so the next address aligned to 64 is 0x120040.
    EXPECT_EQ(heap.allocate(1, 64), 0x120040u);
    EXPECT_TRUE(heap.free(0x120000));
    EXPECT_FALSE(heap.free(0x120000));
    EXPECT_EQ(heap.allocate(16, 4), 0x120050u);  // room above the cursor comes first
    EXPECT_EQ(heap.findBlock(0x12004F), 0x120040u);
    EXPECT_FALSE(heap.findBlock(0x120000).has_value());
    // The freed hole at 0x120000 is not counted: the one-byte block took 16 bytes, the next one
    // ends at 0x120060, and the rest is free.
    EXPECT_EQ(heap.freeSpace(), kIopHeapEnd - 0x120060);
}

TEST(IopHeapTest, FixedAddressRequests)
{
    IopBus bus;
    IopHeap& heap = bus.heap();
    EXPECT_EQ(heap.allocate(32, 0), 0x120000u);
    // The three refusals are an address inside a live block, one below the heap's base, and a
    // block that would run past its end.
    EXPECT_EQ(heap.allocate(16, 0, 0x120010), 0u);
    EXPECT_EQ(heap.allocate(16, 0, 0x11FFF0), 0u);
    EXPECT_EQ(heap.allocate(32, 0, 0x1EFFF0), 0u);
    EXPECT_TRUE(heap.free(0x120000));
    EXPECT_EQ(heap.allocate(16, 0, 0x120010), 0x120010u);
    EXPECT_EQ(heap.cursor(), 0x120020u);
}

TEST(IopHeapTest, SizesAtTheHeapsLimit)
{
    struct Case {
        uint32_t size;
        uint32_t expected;
    };
    // 0x120000 + 0xD0000 is exactly the heap's end. The last two sizes would wrap to zero if
    // rounded up to 16 in 32 bits, so they must be refused first.
    const Case cases[] = {{0xD0000, 0x120000}, {0xD0001, 0}, {0xFFFFFFFF, 0}, {0xFFFFFFF1, 0}};
    for (const Case& c : cases) {
        IopBus bus;
        EXPECT_EQ(bus.heap().allocate(c.size, 0), c.expected) << std::hex << c.size;
    }
}

TEST(IopHeapTest, ChurnReusesFreedHolesOnceTheCursorReachesTheEnd)
{
    IopBus bus;
    IopHeap& heap = bus.heap();
    // Far more than the heap's size passes through it, never more than two
    // blocks live at once.
    uint32_t previous = heap.allocate(0x10000, 16);
    // The heap holds 13 blocks of this size, so 101 allocations succeed only if holes are reused;
    // the new block is taken before the old one is freed.
    for (int i = 0; i < 100; ++i) {
        const uint32_t next = heap.allocate(0x10000, 16);
        ASSERT_NE(next, 0u) << i;
        ASSERT_TRUE(heap.free(previous));
        previous = next;
    }
    EXPECT_EQ(heap.blocks().size(), 1u);
}

TEST(IopHeapTest, AFreedBlockKeepsItsBytesButNotItsWrittenMarks)
{
    IopBus bus;
    const uint32_t block = bus.heap().allocate(64, 16);
    // Allocation alone marks the whole block, before any store to it.
    EXPECT_TRUE(bus.isWritten(block, 64));
    bus.write32(block, 0xCAFEF00D);
    bus.heap().free(block);
    EXPECT_FALSE(bus.isWritten(block, 1));
    EXPECT_EQ(bus.read32(block), 0xCAFEF00Du);
}
