// Random target requests from guest FRAME/ZBUF values (bases near the end of
// memory, any width and PSM, large rectangles) on the sanitized GS library:
// the lists and byte totals stay consistent and nothing leaves its buffer.
#include "GSActiveConfig.h"
#include "GSState.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

using Target = GSTextureCache::Target;

// The corner lies from -32 to 2167 on each axis and the size from -16 to 683, so some rectangles
// are empty or inverted and others start left of or above the target. The list in braces is
// evaluated left to right, which keeps the sequence for a seed fixed.
GSRect RandomRect(std::mt19937& rng)
{
    const int32_t x0 = static_cast<int32_t>(rng() % 2200) - 32, y0 = static_cast<int32_t>(rng() % 2200) - 32;
    return {x0, y0, x0 + static_cast<int32_t>(rng() % 700) - 16, y0 + static_cast<int32_t>(rng() % 700) - 16};
}

uint64_t Layout(uint32_t bp, uint32_t bw, uint32_t psm) { return MakeTex0(bp, bw, psm, 0, 0); }

// Walks both lists until index 0, which ends a list, and adds up the texture bytes. One set serves
// both kinds, so a target that sits in both lists fails as well. An ASSERT here leaves only this
// function, so the caller has to check HasFatalFailure.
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
    // A source made from a target counts when it holds a texture of its own. A shared texture was
    // already added with its target, and counting it again would make the sum too large.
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
        // Half of the bases fall in the last 0x400 blocks, 0x3C00 to 0x3FFF, where all but the
        // smallest targets run past the end of memory. The rest are spread over the whole range.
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
            // From the last argument to the first, as the seeds were first drawn.
            const int dsOffset = (rng() & 1) ? 0 : -1;
            const bool keepScale = rng() & 1, distinct = rng() & 1, shuffle = rng() & 1;
            const bool preserveAlpha = rng() & 1, preserveRgb = rng() & 1, preload = rng() & 1;
            const uint32_t fbmsk = rng();
            // The only random draw left inside the call is the one for its fifth argument. C++
            // does not fix the order in which arguments are evaluated, so a second draw here could
            // change what a seed produces.
            Target* t = tc.FindTarget(
                Layout(bp, bw, psm), size, scale, kind, rng() & 1, fbmsk, preload, preserveRgb, preserveAlpha, &r,
                shuffle, distinct, keepScale, nullptr,
                kind == 0 && !tc.targets[1].empty() ? tc.targets[1][tc.targets[1].First()] : nullptr, dsOffset);
            // Writing valid directly leaves the stored end block behind, so it is worked out
            // again. That is done only when the random rectangle counts as set.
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
            // From the last argument to the first, as the seeds were first drawn.
            const bool preserve = rng() & 1, preload = rng() & 1, forDisplay = rng() & 1;
            const uint32_t fbmsk = rng();
            // The low 32 bits of TEX0 hold the base, width and format, so the cast loses none of
            // them. The size can be zero and the call may return null, in which case no dirty area
            // is added.
            if (Target* t = tc.CreateTargetForDraw(static_cast<uint32_t>(Layout(bp, bw, psm)), size, valid, scale, kind,
                                                   rng() & 1, fbmsk, forDisplay, preload, preserve, r, nullptr))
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
            // The texture sizes are exponents from 0 to 11, so a side reaches 2048 texels, twice
            // the device maximum set above.
            const uint32_t th = rng() % 12;  // before the width, as the seeds were first drawn
            // About half of the returned sources are removed at once. The others stay in the
            // source map, so the consistency check also has textures outside the target lists to
            // count.
            if (GSTextureCache::Source* s =
                    tc.PreloadTargetPages(MakeTex0(bp, bw, psm, rng() % 12, th), 0, region, scale))
                if (rng() & 1)
                    tc.RemoveSource(s);
            if (listed)
                tc.MergeOverlappingTargets(listed, nullptr);
            break;
        }
        default:
            if (listed) {
                const uint32_t flag = rng() & 1;  // before the mask, as the seeds were first drawn
                listed->AddDirtyArea(r, psm, bw, rng() & 15, flag);
                // An upload may fail for these inputs, so its result is dropped. What counts is
                // that the lists and the byte total still agree afterwards.
                static_cast<void>(listed->UploadDirtyAreas(rng() & 1));
            }
            break;
        }
        if (listed && (rng() & 3) == 0)
            listed->age++;
        GSState::AdvanceDrawSerial();
        rig.device->stretches.clear();
        // The reported number holds both the step and the operation: 1234 means step 123,
        // operation 4.
        ExpectConsistent(tc, step * 10 + static_cast<int>(op));
        if (HasFatalFailure())
            return;
    }
  }
}

// A target that lets its texture go (to the pool or destroyed) while a
// source samples it: the source must follow the target to its new texture.
// The pool is purged at the end, so a pointer left behind is freed memory.
struct TextureSwapCase {
    const char* name;
    float scale;
    // A plain function pointer, so the lambdas in the table capture nothing and return void, which
    // ASSERT macros need. Each one must leave the target with a different texture, or the test
    // fails.
    void (*swap)(TextureCacheRig&, Target*);
};

const TextureSwapCase kTextureSwaps[] = {
    {"ResizeDestroyingTheOld", 1.0f,
     [](TextureCacheRig& rig, Target* t) {
         ASSERT_TRUE(rig.cache->ResizeTexture(t, 640, 896, false, false, {0, 0, 0, 0}, false));
     }},
    {"GrowTowardsADraw", 1.0f,
     [](TextureCacheRig& rig, Target* t) {
         rig.cache->GrowTargetToRect(t, {0, 0, 640, 600}, 0, PSM_C_32, 10);
     }},
    {"RescaleTwoToThree", 2.0f,
     [](TextureCacheRig& rig, Target* t) {
         GSTextureCache::TargetSizeRequest req;
         req.size[0] = 640;
         req.size[1] = 448;
         req.scale = 3.0f;
         const int32_t size[2] = {640, 448};
         const GSRect draw = {0, 0, 640, 448};
         ASSERT_EQ(rig.cache->AdaptTarget(req, t, Layout(0, 10, PSM_C_32), size, 0, true, 0, false, false, false,
                                          false, &draw, false, false, nullptr),
                   t);
         ASSERT_EQ(t->scale, 3.0f);
     }},
    {"RearrangeWidth", 1.0f,
     [](TextureCacheRig& rig, Target* t) {
         // The setting is changed inside the case. The ConfigGuard in the test body outlives this
         // call and puts it back.
         ActiveGSConfig.TargetRearrange = true;
         rig.cache->RearrangeTarget(t, 5, true);
         ASSERT_EQ(t->TEX0.TBW, 5u);
     }},
    {"GrowForTheDisplay", 1.0f,
     [](TextureCacheRig& rig, Target* t) {
         const uint64_t layout = Layout(0, 10, PSM_C_32);
         rig.cache->GrowTargetForDisplay(t, &layout, 640, 512);
     }},
    {"RemoveAlphaCorrection", 1.0f,
     [](TextureCacheRig&, Target* t) {
         t->alphaCorrected = 1;
         t->alphaMax = 0x80;
         t->RemoveRtaCorrection();
     }},
};

class TargetTextureSwap : public ::testing::TestWithParam<TextureSwapCase> {};

// Runs one swap while a source samples the target's texture, then checks that the source has the
// new texture and scale. AddTarget takes the size in texels, so the unscaled size and the scale
// are set by hand: at scale 2 the texture is 1280x896 for a 640x448 target.
TEST_P(TargetTextureSwap, SourcesSharingTheOldTextureFollowTheTarget)
{
    const TextureSwapCase& c = GetParam();
    ConfigGuard guard;
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, static_cast<int32_t>(640 * c.scale),
                              static_cast<int32_t>(448 * c.scale));
    t->unscaledSize[0] = 640;
    t->unscaledSize[1] = 448;
    t->scale = c.scale;
    t->colorValid = 1;
    t->ReplaceValidRect({0, 0, 640, 448});
    GSTextureCache::Source* s = rig.AddSource(MakeTex0(0, 10, PSM_C_32, 10, 9), t);
    s->direct = 1;
    s->scale = c.scale;
    // Kept only to compare addresses. The swap may have destroyed this texture, so it must not be
    // read through afterwards.
    GSTexture* old = t->texture;
    c.swap(rig, t);
    if (HasFatalFailure())
        return;
    ASSERT_NE(t->texture, old) << "the case must replace the texture";
    rig.device->PurgePool();
    EXPECT_EQ(s->texture, t->texture);
    EXPECT_EQ(s->scale, t->scale);
    // Reading the width goes through the source's pointer after the purge, so a pointer to a
    // destroyed texture is really touched here and not just compared.
    EXPECT_GT(s->texture->width, 0);
    // The total is exactly one texture: the old one's bytes are taken off, and the sharing source
    // adds none.
    EXPECT_EQ(rig.cache->targetBytes, GSTextureCache::TextureBytes(t->texture));
}

INSTANTIATE_TEST_SUITE_P(Swaps, TargetTextureSwap, ::testing::ValuesIn(kTextureSwaps),
                         [](const ::testing::TestParamInfo<TextureSwapCase>& i) { return std::string(i.param.name); });

}  // namespace
