// Random target requests from guest FRAME/ZBUF values (bases near the end of
// memory, any width and PSM, large rectangles) on the sanitized GS library:
// the lists and byte totals stay consistent and nothing leaves its buffer.
#include "GSActiveConfig.h"
#include "GSState.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using Target = GSTextureCache::Target;

GSRect RandomRect(std::mt19937& rng)
{
    const int32_t x0 = static_cast<int32_t>(rng() % 2200) - 32, y0 = static_cast<int32_t>(rng() % 2200) - 32;
    return {x0, y0, x0 + static_cast<int32_t>(rng() % 700) - 16, y0 + static_cast<int32_t>(rng() % 700) - 16};
}

uint64_t Layout(uint32_t bp, uint32_t bw, uint32_t psm) { return MakeTex0(bp, bw, psm, 0, 0); }

void ExpectConsistent(GSTextureCache& tc, int step)
{
    std::set<const Target*> seen;
    uint64_t sum = 0;
    for (int kind = 0; kind < 2; kind++) {
        FastList<Target*>& list = tc.targets[kind];
        for (uint16_t i = list.First(); i; i = list.Next(i)) {
            const Target* t = list[i];
            ASSERT_TRUE(seen.insert(t).second) << "listed twice at step " << step;
            ASSERT_EQ(t->kind, kind) << step;
            sum += GSTextureCache::TextureBytes(t->texture);
        }
    }
    for (const GSTextureCache::Source* s : tc.sourceMap.sources)
        if (s->fromTarget && !s->shared && !s->hashEntry)
            sum += GSTextureCache::TextureBytes(s->texture);
    ASSERT_EQ(tc.targetBytes, sum) << "at step " << step;
}

TEST(TextureCacheTargetsRobustness, RandomRequestsKeepListsAndTotalsConsistent)
{
  for (uint32_t seed = 61; seed < 67; seed++) {
    ConfigGuard guard;
    TextureCacheRig rig;
    rig.device->features.maxTextureSize = 1024;  // host copies of textures stay small
    rig.device->logCalls = false;
    GSTextureCache& tc = *rig.cache;
    std::mt19937 rng(seed);
    for (int step = 0; step < 500; step++) {
        ActiveGSConfig.TextureInsideTargetLevel = static_cast<uint8_t>(rng() % 3);
        ActiveGSConfig.TargetRearrange = rng() & 1;
        ActiveGSConfig.DepthIsolation = (rng() & 7) == 0;
        const uint32_t bp = (rng() & 1) ? (0x3FFF - (rng() & 0x3FF)) & 0x3FFF : rng() & 0x3FFF;
        const uint32_t bw = rng() & 63, psm = rng() & 63;
        const int32_t size[2] = {static_cast<int32_t>(rng() % 1100), static_cast<int32_t>(rng() % 1100)};
        const GSRect r = RandomRect(rng);
        const int kind = rng() & 1;
        const float scale = (rng() & 3) == 0 ? 2.0f : 1.0f;
        Target* listed = nullptr;
        if (!tc.targets[kind].empty())
            listed = tc.targets[kind][tc.targets[kind].First()];
        const uint32_t op = rng() % 6;
        switch (op) {
        case 0:
        case 1: {
            Target* t = tc.FindTarget(Layout(bp, bw, psm), size, scale, kind, rng() & 1, rng(), rng() & 1, rng() & 1,
                                      rng() & 1, &r, rng() & 1, rng() & 1, rng() & 1, nullptr,
                                      kind == 0 && !tc.targets[1].empty() ? tc.targets[1][tc.targets[1].First()]
                                                                          : nullptr,
                                      (rng() & 1) ? 0 : -1);
            if (t && (rng() & 1)) {
                t->valid = r;
                t->drawn = r;
                if (t->ValidRectSet())
                    t->UpdateEndBlock();
            }
            break;
        }
        case 2: {
            const int32_t valid[2] = {size[0] / 2, size[1]};
            if (Target* t = tc.CreateTargetForDraw(static_cast<uint32_t>(Layout(bp, bw, psm)), size, valid, scale,
                                                   kind, rng() & 1, rng(), rng() & 1, rng() & 1, rng() & 1, r,
                                                   nullptr))
                t->AddDirtyArea(r, psm, bw, rng() & 15, 0);
            break;
        }
        case 3:
            if (listed)
                tc.RearrangeTarget(listed, rng() & 63, true);
            break;
        case 4: {
            ActiveGSConfig.PageFill = rng() & 1;
            GSTextureCache::SourceRegion region;
            if (rng() & 1)
                region.SetX(0, static_cast<int32_t>(rng() % 1100));
            if (rng() & 1)
                region.SetY(0, static_cast<int32_t>(rng() % 1100));
            if (GSTextureCache::Source* s =
                    tc.PreloadTargetPages(MakeTex0(bp, bw, psm, rng() % 12, rng() % 12), 0, region, scale))
                if (rng() & 1)
                    tc.RemoveSource(s);
            if (listed)
                tc.MergeOverlappingTargets(listed, nullptr);
            break;
        }
        default:
            if (listed) {
                listed->AddDirtyArea(r, psm, bw, rng() & 15, rng() & 1);
                listed->UploadDirtyAreas(rng() & 1);
            }
            break;
        }
        if (listed && (rng() & 3) == 0)
            listed->age++;
        GSState::AdvanceDrawSerial();
        rig.device->stretches.clear();
        ExpectConsistent(tc, step * 10 + static_cast<int>(op));
        if (HasFatalFailure())
            return;
    }
  }
}

}  // namespace
