// Local-to-local moves done by the texture cache on the OpenGL device
// (surfaceless EGL on llvmpipe), read back into GS memory and compared with
// the same move copied pixel by pixel in GS memory: exactly equal.
#include "GLDeviceTestSupport.h"
#include "GSPsm.h"
#include "Renderers/HW/GSTextureCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using CacheTarget = GSTextureCache::Target;

class GLMoveTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        Open();
        GSSetCurrentDevice(std::move(device));
        std::mt19937 rng(66);
        for (uint32_t i = 0; i < kGSMemorySize / 4; i++) {
            // Alpha over the whole byte: a target holding alpha above 0x80
            // must keep it uncorrected.
            memory.Words()[i] = rng();
        }
        cache = std::make_unique<GSTextureCache>(memory, nullptr);
        g_texture_cache = cache.get();
    }
    void TearDown() override
    {
        g_texture_cache = nullptr;
        cache.reset();
        GSSetCurrentDevice(nullptr);
        GLDeviceTest::TearDown();
    }
    // A target holding GS memory's contents of its buffer.
    CacheTarget* Held(uint32_t bp, uint32_t bw, uint32_t psm, int32_t w, int32_t h)
    {
        const uint64_t layout = bp | (static_cast<uint64_t>(bw) << 14) | (static_cast<uint64_t>(psm) << 20);
        CacheTarget* t = cache->NewTarget(layout, w, h, 1.0f, 0, false);
        EXPECT_NE(t, nullptr);
        t->AddDirtyArea({0, 0, w, h}, psm, bw, GSPsmChannelBits(psm), 0);
        EXPECT_TRUE(t->UploadDirtyAreas(false));
        t->ExtendValidRect({0, 0, w, h}, true);
        t->UpdateEndBlock();
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        return t;
    }
    // The move in GS memory, pixel by pixel.
    void CpuMove(GSLocalMemory& m, uint32_t sbp, uint32_t sbw, uint32_t spsm, int32_t sx, int32_t sy, uint32_t dbp,
                 uint32_t dbw, uint32_t dpsm, int32_t dx, int32_t dy, int32_t w, int32_t h)
    {
        const GSPixelFormatDesc& s = GSLocalMemory::Format(spsm);
        const GSPixelFormatDesc& d = GSLocalMemory::Format(dpsm);
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                d.WritePixel(m, dx + x, dy + y, s.ReadPixel(m, sx + x, sy + y, sbp, sbw), dbp, dbw);
    }

    GSLocalMemory memory;
    std::unique_ptr<GSTextureCache> cache;
};

struct MoveCase {
    const char* name;
    uint32_t psm;
    int32_t sx, sy, dx, dy, w, h;
};

class GLMoveCases : public GLMoveTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(GLMoveCases, EqualsTheMemoryCopyExactly)
{
    const MoveCase& c = GetParam();
    CacheTarget* src = Held(0, 2, PSM_C_32, 128, 64);
    CacheTarget* dst = Held(0x1000, 2, PSM_C_32, 128, 64);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    // The reference is the memory copy on GS memory itself, which then
    // goes back to what the targets were made from.
    const std::vector<uint8_t> original(memory.memoryBase, memory.memoryBase + kGSMemorySize);
    CpuMove(memory, 0, 2, c.psm, c.sx, c.sy, 0x1000, 2, c.psm, c.dx, c.dy, c.w, c.h);
    const std::vector<uint8_t> expected(memory.memoryBase, memory.memoryBase + kGSMemorySize);
    std::memcpy(memory.memoryBase, original.data(), kGSMemorySize);

    ASSERT_TRUE(cache->MoveLocalToLocal(0, 2, c.psm, c.sx, c.sy, 0x1000, 2, c.psm, c.dx, c.dy, c.w, c.h));
    cache->ReadTargetToMemory(dst, {0, 0, 128, 64});
    const uint8_t* got = memory.BlockPointer(0x1000);
    const uint8_t* want = expected.data() + 0x1000 * kGSBlockSize;
    // The destination buffer: 128 x 64 at 32 bits, 4 pages.
    size_t diff = 0, first = ~size_t(0);
    for (size_t i = 0; i < 4 * 8192; i++)
        if (got[i] != want[i]) {
            diff++;
            first = std::min(first, i);
        }
    EXPECT_EQ(diff, 0u) << "first at " << first << " orig " << int(original[0x1000 * 256 + first]) << " got "
                        << int(got[first]) << " want " << int(want[first]);
}

// Buffers one page wide copy page by page into the targets' own layouts:
// the source's pages 1 and 2 sit side by side and one row down in a target
// two pages wide.
TEST_F(GLMoveTest, NarrowPagesEqualTheMemoryCopyExactly)
{
    CacheTarget* src = Held(0, 2, PSM_C_32, 128, 64);
    CacheTarget* dst = Held(0x1000, 1, PSM_C_32, 64, 128);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    const std::vector<uint8_t> original(memory.memoryBase, memory.memoryBase + kGSMemorySize);
    CpuMove(memory, 32, 1, PSM_C_32, 0, 0, 0x1000, 1, PSM_C_32, 0, 32, 64, 64);
    const std::vector<uint8_t> expected(memory.memoryBase, memory.memoryBase + kGSMemorySize);
    std::memcpy(memory.memoryBase, original.data(), kGSMemorySize);

    ASSERT_TRUE(cache->CopyNarrowPages(32, 1, PSM_C_32, 0, 0, 0x1000, 1, PSM_C_32, 0, 32, 64, 64));
    cache->ReadTargetToMemory(dst, {0, 0, 64, 128});
    EXPECT_EQ(std::memcmp(memory.BlockPointer(0x1000), expected.data() + 0x1000 * kGSBlockSize, 4 * 8192), 0);
}

INSTANTIATE_TEST_SUITE_P(Moves, GLMoveCases,
                         testing::Values(MoveCase{"wholePage", PSM_C_32, 0, 0, 0, 0, 64, 32},
                                         MoveCase{"offsetRect", PSM_C_32, 8, 4, 40, 20, 16, 8},
                                         MoveCase{"alphaOnly", PSM_P_8H, 0, 0, 64, 32, 64, 32}),
                         [](const testing::TestParamInfo<MoveCase>& i) { return std::string(i.param.name); });

}  // namespace
