/*
 * Checks page-granular mapping inside one reserved address area and the report made for an
 * unaligned size. The tests create an area, map shared or private memory at chosen addresses, then
 * compare the returned pointer, the mapping count and the table of free ranges. That table goes
 * from start offset to end offset, so splits and merges show up exactly. Protections are checked
 * by touching the pages in a child process that has to die.
 */
#include "Assertions.h"
#include "HostSys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Placeholders = std::map<size_t, size_t>;

TEST(SharedMemoryMappingArea, ViewsOfOneSharedMemoryAliasTheSameBytes)
{
    constexpr size_t kBlock = 0x10000;
    const SharedMemoryHandle memory = HostSys::CreateSharedMemory("alias", kBlock);
    ASSERT_NE(memory, kNoSharedMemory);
    auto area = SharedMemoryMappingArea::Create(kBlock * 4);
    ASSERT_TRUE(area);
    for (size_t i = 0; i < 4; i++)
        ASSERT_EQ(area->Map(memory, 0, area->base() + i * kBlock, kBlock, kPageReadWrite), area->base() + i * kBlock);
    EXPECT_EQ(area->mappingCount(), 4u);
    EXPECT_TRUE(area->freePlaceholders().empty());

    area->base()[5] = 0x5A;
    EXPECT_EQ(area->base()[kBlock * 3 + 5], 0x5A);
    // The write starts 8 bytes before the end of the third view and runs 8 bytes into the fourth,
    // so it needs the views to be contiguous. In the shared block it fills the last 8 bytes and
    // bytes 0 to 7, hence byte 7 of the first view changes too.
    std::memset(area->base() + kBlock * 2 + kBlock - 8, 0xC3, 16);
    EXPECT_EQ(area->base()[kBlock * 3 + 7], 0xC3);
    EXPECT_EQ(area->base()[8 - 1], 0xC3);
    HostSys::DestroySharedMemory(memory);
}

TEST(SharedMemoryMappingArea, MappingSplitsTheFreeRangeItLandsIn)
{
    auto area = SharedMemoryMappingArea::Create(0x10000);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->pageCount(), 16u);
    EXPECT_EQ(area->freePlaceholders(), (Placeholders{{0, 0x10000}}));

    uint8_t* fresh = area->Map(kNoSharedMemory, 0, area->base() + 0x1000, 0x2000, kPageReadWrite);
    ASSERT_EQ(fresh, area->base() + 0x1000);
    // The second number is an end, not a size: mapping 0x1000 to 0x3000 leaves 0 to 0x1000 and
    // 0x3000 to 0x10000.
    EXPECT_EQ(area->freePlaceholders(), (Placeholders{{0, 0x1000}, {0x3000, 0x10000}}));
    EXPECT_EQ(fresh[0], 0);
    fresh[0x1FFF] = 1;

    // Already mapped or outside the area: refused, nothing changes.
    EXPECT_EQ(area->Map(kNoSharedMemory, 0, area->base() + 0x2000, 0x2000, kPageReadWrite), nullptr);
    EXPECT_EQ(area->Map(kNoSharedMemory, 0, area->base() + 0x10000, 0x1000, kPageReadWrite), nullptr);
    // The size is one byte over a page here; in the next call the address is 0x10 past a page
    // start. Both ranges are otherwise free.
    EXPECT_EQ(area->Map(kNoSharedMemory, 0, area->base() + 0x4000, 0x1001, kPageReadWrite), nullptr);
    EXPECT_EQ(area->Map(kNoSharedMemory, 0, area->base() + 0x4010, 0x1000, kPageReadWrite), nullptr);
    EXPECT_EQ(area->mappingCount(), 1u);

    // A view that cannot be made leaves its range free and reserved.
    constexpr SharedMemoryHandle kClosedHandle = 1 << 20;
    EXPECT_EQ(area->Map(kClosedHandle, 0, area->base() + 0x8000, 0x1000, kPageReadWrite), nullptr);
    EXPECT_EQ(area->freePlaceholders(), (Placeholders{{0, 0x1000}, {0x3000, 0x10000}}));
    EXPECT_EQ(area->mappingCount(), 1u);

    EXPECT_TRUE(area->Unmap(fresh, 0x2000));
    EXPECT_FALSE(area->Unmap(fresh, 0x2000));
    // The freed range joins its neighbours on both sides, leaving one entry again.
    EXPECT_EQ(area->freePlaceholders(), (Placeholders{{0, 0x10000}}));

    ASSERT_TRUE(area->Map(kNoSharedMemory, 0, area->base(), 0x10000, kPageReadWriteExecute));
    EXPECT_TRUE(area->freePlaceholders().empty());
}

AssertionChoice IgnoreQuietly(const char*)
{
    return AssertionChoice::Ignore;
}

TEST(SharedMemoryMappingArea, UnalignedSizesAssertBeforeReserving)
{
    // Answering Ignore lets Create carry on past the failed check and still return an area.
    SetAssertionPrompt(IgnoreQuietly);
    ::testing::internal::CaptureStderr();
    auto area = SharedMemoryMappingArea::Create(0x1001);
    const std::string console = ::testing::internal::GetCapturedStderr();
    SetAssertionPrompt(nullptr);
    EXPECT_EQ(console, "common/Windows/WinHostSys:148: assertion failed in function static "
                       "SharedMemoryMappingArea::Create: Size is page aligned\n");
    EXPECT_TRUE(area);
}

TEST(SharedMemoryMappingAreaDeathTest, ProtectionsHold)
{
    // In this style the child runs the test again from its start, so it builds its own area before
    // the fatal access.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto area = SharedMemoryMappingArea::Create(0x3000);
    ASSERT_TRUE(area);
    uint8_t* readOnly = area->Map(kNoSharedMemory, 0, area->base(), 0x1000, kPageReadOnly);
    uint8_t* none = area->Map(kNoSharedMemory, 0, area->base() + 0x1000, 0x1000, PageAccess{});
    ASSERT_TRUE(readOnly && none);
    EXPECT_EQ(readOnly[10], 0);
    // Volatile keeps the compiler from dropping accesses whose results go unused.
    volatile uint8_t* target = readOnly;
    EXPECT_DEATH(target[10] = 1, "");
    volatile uint8_t* hidden = none;
    EXPECT_DEATH((void)hidden[0], "");
    EXPECT_DEATH((void)static_cast<volatile uint8_t*>(area->base())[0x2000], "");
}

} // namespace
