/*
 * Exercises PS2Memory through its whole life: construction, initialize, address translation,
 * freeing and failed allocation. Tests built on the fixture start with a memory that is already
 * initialized, while the plain ones build their own because they look at the state before
 * initialize, at two memories at once, or at a hook or size that must be chosen first. The
 * published scratchpad pointer and the VU1 memory hook are shared by the whole process, so a test
 * that sets either has to leave it cleared for the next.
 */
#include "PS2Memory.h"

#include "graphics/GraphicsHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

class PS2MemoryTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test dereferences blocks that
    // were never allocated.
    void SetUp() override { ASSERT_TRUE(memory->initialize()); }
    std::unique_ptr<PS2Memory> memory = std::make_unique<PS2Memory>();
};

}  // namespace

TEST(PS2MemoryConstruction, StartsEmpty)
{
    PS2Memory memory;
    EXPECT_EQ(memory.rdram, nullptr);
    EXPECT_EQ(memory.scratchpad, nullptr);
    EXPECT_EQ(memory.vu1Data, nullptr);
    EXPECT_EQ(memory.gsCsr().load(), 0u);
    EXPECT_TRUE(memory.codeRegions.empty());
}

TEST_F(PS2MemoryTest, TranslatesFixedSegments)
{
    struct Case {
        uint32_t in, out;
    };
    // The scratchpad window is 0x4000 bytes long: 0x70001234 becomes the bare offset 0x1234, while
    // 0x70004000, the first address past it, comes back unchanged. For 0x80000000 to 0xBFFFFFFF
    // the top three bits are dropped, so 0xBFFFFFFF gives 0x1FFFFFFF.
    const Case cases[] = {
        {0x70001234, 0x1234},     {0xF0001234, 0x1234},     {0x30100000, 0x100000},
        {0x80100000, 0x100000},   {0xA0100000, 0x100000},   {0x1FC00000, 0x1FC00000},
        {0x12001000, 0x12001000}, {0x20000010, 0x10},       {0x70004000, 0x70004000},
        {0x00000000, 0x00000000}, {0xBFFFFFFF, 0x1FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memory->translateAddress(c.in), c.out) << std::hex << c.in;
}

TEST_F(PS2MemoryTest, TlbMissThrowsWithAddress)
{
    // EXPECT_THROW would check only the exception's type; catching by hand lets the address in the
    // message be compared too.
    try {
        memory->translateAddress(0xC0000000);
        FAIL() << "expected a TLB miss";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TLB miss for address: 0xc0000000");
    }
}

TEST_F(PS2MemoryTest, TlbEntriesMapPages)
{
    // Page frame 0x100 stands for 0x100000, and the low 12 bits 0xABC are added to it. With a zero
    // mask the entry covers 4 KiB, so 0xC0001000 already misses.
    ASSERT_TRUE(memory->setTlbEntry(3, 0xC0000000, 0x100, 0, true));
    EXPECT_EQ(memory->translateAddress(0xC0000ABC), 0x100ABCu);
    EXPECT_THROW(memory->translateAddress(0xC0001000), std::runtime_error);

    // A page mask widens the match and the offset by its bits 13-24.
    ASSERT_TRUE(memory->setTlbEntry(4, 0xD0000000, 0x200, 0x6000, true));
    EXPECT_EQ(memory->translateAddress(0xD0002FFC), 0x202FFCu);

    // The first matching valid entry wins; invalid ones are skipped.
    ASSERT_TRUE(memory->setTlbEntry(0, 0xC0000000, 0x300, 0, false));
    EXPECT_EQ(memory->translateAddress(0xC0000010), 0x100010u);
    ASSERT_TRUE(memory->setTlbEntry(1, 0xC0000FFF, 0x400, 0, true));  // low bits are masked off
    // Entry 1 now wins over entry 3, although 3 was set earlier: the search goes by index, not by
    // order of insertion.
    EXPECT_EQ(memory->translateAddress(0xC0000010), 0x400010u);

    // Valid indexes are 0 to 47.
    EXPECT_FALSE(memory->setTlbEntry(48, 0xC0000000, 1, 0, true));
}

TEST_F(PS2MemoryTest, SetUpProgramsDisplayDefaults)
{
    EXPECT_EQ(memory->gsPrivileged[kGsDisplay1] >> 32, 0x001BF27Fu);
    EXPECT_EQ(memory->gsPrivileged[kGsDispfb1], 0x1400u);
    EXPECT_EQ(memory->gsPrivileged[kGsDispfb2], 0x1400u);
    EXPECT_EQ(memory->gsPrivileged[kGsDisplay2], 0x001BF27F00000000ull);
    EXPECT_EQ(memory->gsPrivileged[kGsPmode], 0u);
    // Checked first because the comparison below would also pass if both pointers were null.
    EXPECT_NE(publishedScratchpad(), nullptr);
    EXPECT_EQ(publishedScratchpad(), memory->scratchpad);
}

TEST_F(PS2MemoryTest, SecondInitializeDiscardsState)
{
    memory->rdram[0x100] = 0x5A;
    memory->rdram[0x3FFFFFF] = 0x5A;
    memory->scratchpad[0x10] = 1;
    memory->ioRegisters[0x10003000] = 7;
    memory->setTlbEntry(47, 0xC0000000, 1, 0, true);
    memory->registerCodeRegion(0x100000, 0x100100);
    memory->timers[1].count = 99;
    memory->gsCsr().store(0x1F);
    // Unlike the rest of the state, this counter is not reset but moves on by one, so a value kept
    // from before the second initialize no longer matches.
    const uint64_t generation = memory->vu1CodeGeneration.load();

    ASSERT_TRUE(memory->initialize());
    EXPECT_EQ(memory->rdram[0x100], 0);
    EXPECT_EQ(memory->rdram[0x3FFFFFF], 0);
    EXPECT_EQ(memory->scratchpad[0x10], 0);
    EXPECT_TRUE(memory->ioRegisters.empty());
    // Without the size check, an empty table would pass the loop below.
    EXPECT_EQ(memory->tlb.size(), 48u);
    for (const TlbEntry& e : memory->tlb)
        EXPECT_FALSE(e.valid);
    EXPECT_TRUE(memory->codeRegions.empty());
    EXPECT_EQ(memory->timers[1].count, 0u);
    EXPECT_EQ(memory->gsCsr().load(), 0u);
    EXPECT_EQ(memory->vu1CodeGeneration.load(), generation + 1);
}

TEST_F(PS2MemoryTest, FreeBlocksClearsPointers)
{
    // The fixture destroys this object afterwards, so the destructor must also cope with blocks
    // that are already gone.
    memory->freeBlocks();
    EXPECT_EQ(memory->rdram, nullptr);
    EXPECT_EQ(memory->gsLocalMemory, nullptr);
    EXPECT_EQ(memory->vu1Code, nullptr);
    EXPECT_EQ(publishedScratchpad(), nullptr);
    memory->freeBlocks();  // twice is harmless
}

TEST(PS2MemoryScratchpad, TearingDownAnOlderMemoryKeepsTheNewerOnePublished)
{
    auto older = std::make_unique<PS2Memory>();
    ASSERT_TRUE(older->initialize());
    PS2Memory newer;
    ASSERT_TRUE(newer.initialize());
    // The newer memory has replaced the published pointer by now, so the older one's destructor
    // may clear it only if it still points to its own scratchpad.
    older.reset();
    EXPECT_EQ(publishedScratchpad(), newer.scratchpad);
    newer.freeBlocks();
    EXPECT_EQ(publishedScratchpad(), nullptr);
}

TEST(PS2MemoryVu1Hook, UsesHookBlocksAndLeavesThemAlone)
{
    static uint8_t code[kVu1MemorySize];
    static uint8_t data[kVu1MemorySize];
    // Static arrays start out as zero, so without these fills the zero checks below would prove
    // nothing.
    std::memset(code, 0xCC, sizeof(code));
    std::memset(data, 0xDD, sizeof(data));
    setVu1MemoryHook([](bool isCode) { return isCode ? code : data; });
    {
        PS2Memory memory;
        ASSERT_TRUE(memory.initialize());
        EXPECT_EQ(memory.vu1Code, code);
        EXPECT_EQ(memory.vu1Data, data);
        EXPECT_EQ(code[0], 0);  // zeroed by set-up
        EXPECT_EQ(data[kVu1MemorySize - 1], 0);
    }  // the destructor must not free the hook's static blocks
    {
        // The blocks stay the hook's even when the hook is gone by the time
        // memory is torn down.
        PS2Memory memory;
        ASSERT_TRUE(memory.initialize());
        setVu1MemoryHook(nullptr);
    }
    PS2Memory own;
    ASSERT_TRUE(own.initialize());
    EXPECT_NE(own.vu1Code, code);
    // Our own blocks are freed even when a hook appears later.
    setVu1MemoryHook([](bool isCode) { return isCode ? code : data; });
    own.freeBlocks();
    // Left installed, the hook would hand these arrays to memories created by later tests.
    setVu1MemoryHook(nullptr);
    EXPECT_EQ(own.vu1Code, nullptr);
}

TEST(PS2MemoryAllocation, FailureFreesEverything)
{
    PS2Memory memory;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(memory.initialize(~0ull >> 1));  // far more than any host has
    const std::string err = testing::internal::GetCapturedStderr();
    // Found anywhere: a sanitizer's allocator writes a warning line of its own first.
    EXPECT_NE(err.find("Error initializing PS2 memory: "), std::string::npos) << err;
    EXPECT_EQ(memory.rdram, nullptr);
    EXPECT_EQ(memory.scratchpad, nullptr);
    EXPECT_EQ(publishedScratchpad(), nullptr);
}
