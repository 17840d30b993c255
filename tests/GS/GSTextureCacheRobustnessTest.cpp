// Random guest layouts through the texture cache's translations, dirty
// marking, readback and level reads, on the sanitized GS library: every
// answer stays inside GS memory, the buffers and the texture.
#include "GSActiveConfig.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

GSRect RandomRect(std::mt19937& rng)
{
    const int32_t x0 = static_cast<int32_t>(rng() % 4200) - 64, y0 = static_cast<int32_t>(rng() % 4200) - 64;
    return {x0, y0, x0 + static_cast<int32_t>(rng() % 4096), y0 + static_cast<int32_t>(rng() % 4096)};
}

TEST(TextureCacheRobustness, RandomLayoutsStayInBounds)
{
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    std::mt19937 rng(1234);
    for (int i = 0; i < 1500; i++) {
        const uint32_t psm = rng() & 63, tpsm = rng() & 63, bw = rng() & 63, tbw = rng() & 63;
        const uint32_t bp = rng() & 0x3FFF, tbp = rng() & 0x3FFF, tend = rng() & 0x3FFF;
        const GSRect r = RandomRect(rng), v = RandomRect(rng);
        tc.TranslatePages(tbp, tend, tbw, tpsm, v, bp, psm, bw, r, (i & 1) != 0);
        GSTextureCache::CanTranslatePages(bp, bw, psm, r, tbp, tpsm, tbw);
        if (i % 8 == 0)
            tc.TranslateRectMemoised({psm, bp, bw, r, tpsm, tbp, tbw, v});

        auto* t = new GSTextureCache::Target(tbp, tbw, tpsm, static_cast<int32_t>(rng() & 1));
        // The height before the width, as the seeds were first drawn.
        const int32_t height = 64 + static_cast<int32_t>(rng() % 192);
        t->texture = rig.device->AcquireRenderTarget(64 + static_cast<int32_t>(rng() % 192), height,
                                                     GSTexture::PixelFormat::Color, false);
        t->unscaledSize[0] = static_cast<int32_t>(rng() % 4096);
        t->unscaledSize[1] = static_cast<int32_t>(rng() % 4096);
        t->scale = (rng() & 1) ? 1.0f : 2.0f;
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        t->valid = v;
        t->UpdateEndBlock();
        tc.AdoptTarget(t);
        if (i % 4 == 0)
            tc.AddDirtyRectFromWrite(bp, psm, bw, t, r);
        tc.TranslateRectIntoTarget(bp, bw, psm, r, t);
        if (i % 16 == 0)
            tc.ReadTargetToMemory(t, r);
        tc.RemoveTarget(t);

        if (i % 16 == 0) {
            TEX0Register tex0(static_cast<uint64_t>(rng()) | (static_cast<uint64_t>(rng()) << 32));
            bool indexed = (rng() & 1) != 0;
            // A call's arguments from the last to the first, as the seeds were first drawn.
            const uint64_t region = static_cast<uint64_t>(rng()) | (static_cast<uint64_t>(rng()) << 32);
            tc.LookupHashCache(tex0, TEXARegister(rng()), indexed, nullptr, nullptr, region);
            const uint32_t th = rng() % 9, tw = rng() % 9, sourceBw = rng() & 63;
            GSTextureCache::Source* s = rig.AddSource(MakeTex0(rng() & 0x3FFF, sourceBw, psm, tw, th));
            s->region = static_cast<uint64_t>(rng()) | (static_cast<uint64_t>(rng()) << 32);
            s->pending = {RandomRect(rng), RandomRect(rng)};
            s->UploadPending(2, static_cast<int32_t>(rng() % 8));
            s->RefreshLayer(static_cast<int32_t>(rng() % 8));
            tc.RemoveSource(s);
        }
    }
    EXPECT_EQ(tc.targets[0].size() + tc.targets[1].size(), 0u);
    EXPECT_EQ(tc.targetBytes, 0u);
}

// The lookup and invalidation fuzz target's seeds, then random records with
// plausible operation bytes, under the sanitizers.
TEST(TextureCacheRobustness, LookupAndInvalidationRecords)
{
    for (const auto& entry : std::filesystem::directory_iterator(TEXTURE_CACHE_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::mt19937 rng(99);
    std::vector<uint8_t> input(33 * 48);
    for (int round = 0; round < 200; round++) {
        for (uint8_t& b : input)
            b = static_cast<uint8_t>(rng());
        // Small layouts and widths often enough to meet each other.
        for (size_t at = 0; at + 33 <= input.size(); at += 33) {
            if (rng() & 1) {
                input[at + 1] = static_cast<uint8_t>(rng() & 0xE0);
                input[at + 2] = static_cast<uint8_t>(0x10 + (rng() & 3));
                input[at + 3] = static_cast<uint8_t>(rng() & 3);
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

}  // namespace
