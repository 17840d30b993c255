/*
 * Exercises a block of memory that holds generated machine code: where it lies, how offsets map
 * into it, that code written there runs, and that an offset outside it ends the process.
 */
#include "CodeRegion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int g_staticData = 0;

TEST(CodeRegion, IsReservedOnceNearTheProgramImage)
{
    uint8_t* base = CodeRegion::base();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(CodeRegion::base(), base);
    EXPECT_TRUE(CodeRegion::withinReachOfStaticData(base));
    const int64_t distance = reinterpret_cast<intptr_t>(base) - reinterpret_cast<intptr_t>(&g_staticData);
    // The furthest point counts, not the start: base itself when the region lies below the static
    // data, base plus kSize when it lies above. Within 2 GiB, a signed 32-bit displacement can
    // span the distance.
    EXPECT_LT(distance < 0 ? -distance : distance + static_cast<int64_t>(CodeRegion::kSize), INT64_C(0x7FFFFFFF));

    // Offsets are not counted from base: 0xB000000 lies 0x10000 bytes in. The end offset
    // 0x13100000, one past the last byte, is still accepted.
    EXPECT_EQ(CodeRegion::address(0xB000000), base + 0x10000);
    EXPECT_EQ(CodeRegion::address(0x13100000), base + CodeRegion::kSize);
    // Every window is writable.
    std::memset(base, 0xAB, 0x10000);
    CodeRegion::address(CodeRegion::kVu1CodeEnd)[-1] = 1;
    CodeRegion::address(CodeRegion::kEndOffset)[-1] = 2;
}

TEST(CodeRegion, RunsGeneratedCode)
{
    // mov eax, 0x2A; ret
    const uint8_t code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
    uint8_t* target = CodeRegion::address(CodeRegion::kSoftwareCodeOffset);
    ASSERT_NE(target, nullptr);
    std::memcpy(target, code, sizeof(code));
    __builtin___clear_cache(reinterpret_cast<char*>(target), reinterpret_cast<char*>(target + sizeof(code)));
    auto function = reinterpret_cast<int (*)()>(target);
    EXPECT_EQ(function(), 42);

    const uint8_t ret[] = {0xC3};
    uint8_t* vuCode = CodeRegion::address(CodeRegion::kVu1CodeOffset);
    std::memcpy(vuCode, ret, 1);
    reinterpret_cast<void (*)()>(vuCode)();
}

TEST(CodeRegionDeathTest, OffsetsOutsideTheRegionEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Refused although the 0x10000 bytes below offset 0xB000000 belong to the block.
    EXPECT_DEATH(CodeRegion::address(0xAFFFFFF), "^\\[kelvane\\] code region at affffff was not reserved\n");
    EXPECT_DEATH(CodeRegion::address(0x13100001), "^\\[kelvane\\] code region at 13100001 was not reserved\n");
    EXPECT_DEATH(CodeRegion::address(0x7000000), "code region at 7000000 was not reserved");
}

} // namespace
