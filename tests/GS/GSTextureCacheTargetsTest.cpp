// Render and depth targets on the recording device: lookup, conversion
// between kinds, adapting a found target, preload and the batched upload.
#include "EmuLog.h"
#include "GSActiveConfig.h"
#include "GSDrawTypes.h"
#include "GSState.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Target = GSTextureCache::Target;
using Request = GSTextureCache::TargetSizeRequest;

// At 64x32 pixels a page, this is 10 by 14 pages, or 140 pages of 32 blocks, 4480 blocks in
// PSM_C_32. Many expected numbers below come from these figures. kSize is the same size in the
// form the cache calls take.
const GSRect kScreen = {0, 0, 640, 448};
const int32_t kSize[2] = {640, 448};

// The messages of one test.
struct Log {
    // The lines are static because the callback is a lambda without captures and cannot reach an
    // object. Only one Log can therefore be in use at a time, and the constructor empties what an
    // earlier one left.
    static inline std::vector<std::string> lines;
    Log()
    {
        lines.clear();
        // The text arrives as a view, so it is copied into a string and stays readable after the
        // logging call returns.
        EmuLog::setHostCallback(4, [](int, int, std::string_view text) { lines.emplace_back(text); });
    }
    ~Log() { EmuLog::setHostCallback(0, nullptr); }
    bool Has(std::string_view text) const
    {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

uint64_t Layout(uint32_t bp, uint32_t bw, uint32_t psm) { return MakeTex0(bp, bw, psm, 0, 0); }

// The parts of a lookup that the tests vary. The other members default to a used colour target
// over the whole screen with nothing masked or preserved, but tex0 has no useful default and must
// be given.
struct Lookup {
    uint64_t tex0;
    int kind = 0;
    bool used = true;
    uint32_t fbmsk = 0;
    bool preserveRgb = false, preserveAlpha = false;
    GSRect rect = kScreen;
    GSTextureCache::Source* src = nullptr;
};

Target* Find(GSTextureCache& tc, const Lookup& l, float scale = 1.0f)
{
    return tc.FindTarget(l.tex0, kSize, scale, l.kind, l.used, l.fbmsk, false, l.preserveRgb, l.preserveAlpha, &l.rect,
                         false, false, false, l.src, nullptr, -1);
}

// Adds up the textures of listed targets only. A test that leaves a source or a caller holding a
// counted texture of its own must add those bytes before comparing with targetBytes.
uint64_t SumOfTargets(GSTextureCache& tc)
{
    uint64_t sum = 0;
    for (auto& list : tc.targets)
        for (uint16_t i = list.First(); i; i = list.Next(i))
            sum += GSTextureCache::TextureBytes(list[i]->texture);
    return sum;
}

// ---- Small operations ----

struct DepthCase {
    uint32_t value;
    int sourceBits, depthBits;
    float expected;
};

TEST(TargetClearColorToDepth, ConvertsByBitDepth)
{
    // The scale is 2 to the power of -32 for every depth format, so a 24-bit or 16-bit depth fills
    // only the bottom of the 0 to 1 range. It is a power of two, so multiplying by it adds no
    // rounding and the results can be compared exactly.
    constexpr float k = 1.0f / 4294967296.0f;
    // In the packed case, 0x80F8F8F8 gives 31 in each of three 5-bit fields plus the alpha bit,
    // which makes 0xFFFF. 0x00000008 leaves 1 in the lowest field. A 32-bit source with 16-bit
    // depth is not packed: its low 16 bits are taken as they are.
    const DepthCase cases[] = {
        {0xFFFFFFFF, 32, 32, 1.0f},  // rounds up to exactly one
        {0x80000000, 32, 32, 0.5f},
        {0xAB123456, 32, 24, 0x123456 * k},  // the top byte is ignored
        {0x00123456, 32, 24, 0x123456 * k},
        {0x80F8F8F8, 16, 16, 0xFFFF * k},    // packed to RGB5A1 first
        {0x00000008, 16, 16, 1 * k},
        {0x12345678, 32, 16, 0x5678 * k},
    };
    for (const DepthCase& c : cases)
        EXPECT_EQ(GSTextureCache::ClearColorToDepth(c.value, c.sourceBits, c.depthBits), c.expected)
            << std::hex << c.value << " " << c.sourceBits << "/" << c.depthBits;
}

TEST(TargetClampValidRect, LeavesAnUnsetRectangleAndItsDrawnOneAlone)
{
    Target t(0, 10, PSM_C_32, 0);
    t.drawn = {10, 20, 700, 500};
    t.ClampValidRect({0, 0, 64, 64});
    EXPECT_EQ(t.drawn, (GSRect{10, 20, 700, 500}));
    EXPECT_FALSE(t.ValidRectSet());

    // With a valid rectangle set, both rectangles are cut. The drawn one keeps its own corner at
    // 10,20 and only its far edges move in to 320,224. The end block has to follow the smaller
    // valid rectangle.
    t.valid = {0, 0, 640, 448};
    t.ClampValidRect({0, 0, 320, 224});
    EXPECT_EQ(t.valid, (GSRect{0, 0, 320, 224}));
    EXPECT_EQ(t.drawn, (GSRect{10, 20, 320, 224}));
    EXPECT_EQ(t.endBlock, GSLocalMemory::LastBlockOfRect(0, 10, PSM_C_32, t.valid));
}

// ---- FindTarget ----

TEST(TargetFind, TheFirstListedTargetAtTheBaseWins)
{
    TextureCacheRig rig;
    Target* older = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    Target* newer = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    // AddTarget puts each new target at the front of its list, so the one added last is met first.
    EXPECT_EQ(Find(*rig.cache, {Layout(0, 10, PSM_C_32)}), newer);
    EXPECT_EQ(rig.cache->targets[0].size(), 2u);
    (void)older;
}

// Lists of 1 to 6 targets with two at the lookup's base in every pair of
// places: the one nearer the front wins, whatever the list's length.
TEST(TargetFind, TheFrontMostOfTwoAtTheBaseWinsAtAnyPlace)
{
    for (int n = 1; n <= 6; n++) {
        for (int a = 0; a < n; a++) {
            // Starting b at a includes the case of a single target at the base.
            for (int b = a; b < n; b++) {
                TextureCacheRig rig;
                std::vector<Target*> front;  // front[0] is the list's first
                // Targets are added from the back to the front, so the one for place 0 goes in
                // last and ends up first in the list.
                for (int k = n - 1; k >= 0; k--) {
                    // The other bases go up to 0xA00. Each of those targets spans 0x1180 blocks
                    // and so covers 0x1000 without starting there, which must not be enough to win
                    // the lookup.
                    const uint32_t bp = (k == a || k == b) ? 0x1000u : static_cast<uint32_t>(k) * 0x200;
                    Target* t = rig.AddTarget(bp, 10, PSM_C_32, 0, 640, 448);
                    t->colorValid = 1;
                    front.insert(front.begin(), t);
                }
                const GSRect draw = {0, 0, 64, 64};
                Lookup l{Layout(0x1000, 10, PSM_C_32)};
                l.used = false;
                l.rect = draw;
                EXPECT_EQ(Find(*rig.cache, l), front[a]) << n << " " << a << " " << b;
            }
        }
    }
}

// The lookup asks for width 10 where a target of width 5 and age 1 sits. It finds nothing either
// way, but the old target must stay listed while the caller's source was made from it, because
// removing it would take away the target that source depends on.
TEST(TargetFind, AnOtherWidthTargetOfAgeOneIsDroppedUnlessItParentsTheSource)
{
    for (bool parent : {false, true}) {
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0, 5, PSM_C_32, 0, 320, 448);
        t->age = 1;
        Lookup l{Layout(0, 10, PSM_C_32)};
        if (parent)
            l.src = rig.AddSource(MakeTex0(0, 5, PSM_C_32, 8, 8), t);
        EXPECT_EQ(Find(*rig.cache, l), nullptr);
        EXPECT_EQ(rig.cache->targets[0].size(), parent ? 1u : 0u) << parent;
        EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
    }
}

TEST(TargetFind, ADepthLookupConvertsARenderTargetOfAgeZero)
{
    for (bool isolation : {false, true}) {
        ConfigGuard guard;
        ActiveGSConfig.DepthIsolation = isolation;
        TextureCacheRig rig;
        Target* rt = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
        rt->colorValid = 1;
        rt->texture->state = GSTexture::ContentState::Valid;  // drawn
        Lookup l{Layout(0, 10, PSM_Z_32), 1};
        l.rect = {0, 0, 320, 224};  // leaves some of the colour: a copy is made
        Target* ds = Find(*rig.cache, l);
        // With depth isolation on, the lookup must not touch the colour target: nothing is made,
        // and its colour stays valid.
        if (isolation) {
            EXPECT_EQ(ds, nullptr);
            EXPECT_EQ(rt->colorValid, 1);
            EXPECT_TRUE(rig.cache->targets[1].empty());
            continue;
        }
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(ds->kind, 1);
        EXPECT_EQ(ds->texture->format, GSTexture::PixelFormat::DepthStencil);
        // The new depth target takes over the whole valid rectangle of the colour target, not just
        // the 320x224 of this lookup.
        EXPECT_EQ(ds->valid, kScreen);
        EXPECT_EQ(ds->otherKindColor, 1);
        EXPECT_EQ(rt->colorValid, 0);  // the lookup's preserveRgb
        EXPECT_EQ(rig.cache->targets[0].size(), 1u);
        ASSERT_FALSE(rig.device->stretches.empty());
        const RecordedStretch& s = rig.device->stretches.back();
        EXPECT_EQ(s.source, rt->texture);
        EXPECT_EQ(ConvertCopyShader(s.word), ShaderConvert::RGBA8_TO_DEPTH32);
        EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
    }
}

// A clear that was never carried out is passed on as a value and not as a copy. A depth of 0.5 is
// 0x80000000 in 32 bits, which is the expected PSM_C_32 colour. The low 16 bits of that value are
// zero, so the 16-bit case expects 0.
TEST(TargetFind, APendingDepthClearBecomesTheColourClear)
{
    struct Case {
        uint32_t depthPsm, colourPsm, expected;
    };
    for (const Case c : {Case{PSM_Z_32, PSM_C_32, 0x80000000u}, Case{PSM_Z_16, PSM_C_16, 0u}}) {
        TextureCacheRig rig;
        Target* ds = rig.AddTarget(0, 10, c.depthPsm, 1, 640, 448, GSTexture::PixelFormat::DepthStencil);
        ds->colorValid = 1;
        GSDevice::SetPendingClearDepth(ds->texture, 0.5f);
        Lookup l{Layout(0, 10, c.colourPsm)};
        l.used = false;
        l.rect = {0, 0, 64, 64};
        Target* rt = Find(*rig.cache, l);
        ASSERT_NE(rt, nullptr);
        EXPECT_EQ(rt->kind, 0);
        EXPECT_EQ(rt->texture->state, GSTexture::ContentState::Cleared);
        EXPECT_EQ(rt->texture->clearColor, c.expected) << std::hex << c.depthPsm;
    }
}

TEST(TargetFind, OnlyTheSameBaseIsFoundWithoutTextureInsideTarget)
{
    TextureCacheRig rig;
    rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    // Block 0x500 is 1280, or four page rows of 10 pages with 32 blocks each. The lookup therefore
    // starts at row 128 of the listed target, well inside it.
    Lookup l{Layout(0x500, 10, PSM_C_32)};
    l.used = false;
    l.fbmsk = 0xFFFFFFFF;
    EXPECT_EQ(Find(*rig.cache, l), nullptr);
    EXPECT_EQ(rig.cache->targets[0].size(), 1u);
}

// ---- NewTarget and the size limit ----

TEST(TargetNew, SizesPastTheDeviceMaximumAreRefusedWithTheMessage)
{
    TextureCacheRig rig;
    rig.device->features.maxTextureSize = 4096;
    Log log;
    const uint64_t bytes = rig.cache->targetBytes;
    EXPECT_EQ(rig.cache->NewTarget(Layout(0, 10, PSM_C_32), 640, 999999, 1.0f, 0, true), nullptr);
    // The limit applies to the scaled size: 3000 rows would fit into 4096, but 6000 at scale 2 do
    // not.
    EXPECT_EQ(rig.cache->NewTarget(Layout(0, 10, PSM_C_32), 640, 3000, 2.0f, 0, true), nullptr);
    EXPECT_TRUE(log.Has("Failed to allocate 640x999999"));
    // A refused target leaves neither bytes in the total nor an entry in the list.
    EXPECT_EQ(rig.cache->targetBytes, bytes);
    EXPECT_TRUE(rig.cache->targets[0].empty());

    // At scale 1.5 the texture is 960x672 while the unscaled size stays 640x448. The format has no
    // stored alpha, so alphaMax starts at 128. The total counts four bytes for each texel.
    Target* t = rig.cache->NewTarget(Layout(0, 10, PSM_C_24), 640, 448, 1.5f, 0, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->texture->width, 960);
    EXPECT_EQ(t->texture->height, 672);
    EXPECT_EQ(t->unscaledSize[1], 448);
    EXPECT_EQ(t->alphaMax, 128);
    EXPECT_EQ(t->is32Bit, 1);
    EXPECT_EQ(rig.cache->targetBytes, 960u * 672 * 4);
}

// ---- AdaptTarget ----

Target* Adapt(TextureCacheRig& rig, Target* t, uint64_t tex0, float scale, int kind, bool keepScale = false,
              const GSRect& rect = kScreen, bool used = true)
{
    // Asks for a 640x448 target at the given scale and passes the draw rectangle along. Nothing is
    // masked, preserved or preloaded, so only the layout, scale, kind and use differ between the
    // tests.
    Request req;
    req.size[0] = kSize[0];
    req.size[1] = kSize[1];
    req.scale = scale;
    return rig.cache->AdaptTarget(req, t, tex0, kSize, kind, used, 0, false, false, false, false, &rect, false,
                                  keepScale, nullptr);
}

// Asking for scale 1 from a target held at 2 makes a new 640x448 texture through one filtered
// downsample and marks the target as downscaled. With keepScale set, the same request must leave
// the texture, its size and its scale alone.
TEST(TargetAdapt, ScaleTwoToOneIsDownsampledUnlessTheScaleIsKept)
{
    for (bool keep : {false, true}) {
        ConfigGuard guard;
        ActiveGSConfig.UpscaleFactor = 2.0f;
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 1280, 896);
        t->unscaledSize[0] = 640;
        t->unscaledSize[1] = 448;
        t->valid = kScreen;
        t->scale = 2.0f;
        GSTexture* old = t->texture;
        ASSERT_EQ(Adapt(rig, t, Layout(0, 10, PSM_C_32), 1.0f, 0, keep), t);
        EXPECT_EQ(rig.device->CountCalls("DownsampleTextureFiltered"), keep ? 0u : 1u);
        EXPECT_EQ(t->scale, keep ? 2.0f : 1.0f);
        EXPECT_EQ(t->texture == old, keep);
        EXPECT_EQ(t->texture->width, keep ? 1280 : 640);
        EXPECT_EQ(t->downscaled, keep ? 0 : 1);
        EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
    }
}

// A 16-bit page has 64 rows and a 32-bit page 32, both in the same 32 blocks. The 448 rows of
// PSM_C_16 fill 7 page rows, and in PSM_C_32 those hold only 224 rows. The valid rectangle and the
// end block must both follow.
TEST(TargetAdapt, A16BitTargetUsedAs32BitHalvesItsHeight)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_16, 0, 640, 448);
    ASSERT_EQ(Adapt(rig, t, Layout(0, 10, PSM_C_32), 1.0f, 0, false, {0, 0, 640, 224}), t);
    EXPECT_EQ(t->valid, (GSRect{0, 0, 640, 224}));
    EXPECT_EQ(t->Psm(), static_cast<uint32_t>(PSM_C_32));
    EXPECT_EQ(t->endBlock, GSLocalMemory::LastBlockOfRect(0, 10, PSM_C_32, {0, 0, 640, 224}));
    ASSERT_EQ(rig.device->stretches.size(), 1u);
    EXPECT_EQ(rig.device->stretches[0].destinationRect.y1, 224.0f);
    EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
}

// A drawn target taken by a plain draw in the other layout goes back to GS
// memory first. Where a dirty area says GS memory is newer, it stays so,
// whether the upload before the write-back could be made or not.
TEST(TargetAdapt, TheWriteBackBeforeALayoutChangeKeepsGSMemoryUnderDirtyAreas)
{
    for (bool uploadFails : {false, true}) {
        SCOPED_TRACE(uploadFails);
        TextureCacheRig rig;
        FillMemory(rig.memory, 5);
        // A copy of memory from before the write-back. Under the dirty area it is the only record
        // of what must still be there.
        const std::vector<uint32_t> before(rig.memory.Words(), rig.memory.Words() + kGSMemorySize / 4);
        Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
        FillTexture(t->texture, 6);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        t->drawn = {0, 0, 64, 64};
        t->AddDirtyArea({0, 0, 32, 32}, PSM_C_32, 10, 0xF, 0);
        auto* tex = static_cast<RecordingTexture*>(t->texture);
        // Taken before the layout change, which may put another texture in this one's place.
        std::vector<uint32_t> drawnTexels;
        for (int32_t y = 0; y < 64; y++)
            for (int32_t x = 0; x < 64; x++)
                drawnTexels.push_back(tex->Pixel32(x, y));
        rig.device->failCreates = uploadFails ? 2 : 0;  // the pool tries twice
        ASSERT_EQ(Adapt(rig, t, Layout(0, 10, PSM_C_16), 1.0f, 0, false, {0, 0, 64, 64}), t);
        const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
        int wrong = 0;
        for (int32_t y = 0; y < 64; y++)
            for (int32_t x = 0; x < 64; x++) {
                // Only the top left 32x32 pixels were marked dirty, so there the old memory must
                // survive. The rest of the drawn 64x64 pixels must come from the texture.
                const bool newerInMemory = x < 32 && y < 32;
                const uint32_t want = newerInMemory ? before[f.PixelIndex(x, y, 0, 10)] : drawnTexels[y * 64 + x];
                wrong += f.ReadPixel(rig.memory, x, y, 0, 10) != want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(t->Psm(), static_cast<uint32_t>(PSM_C_16));
        // After the write-back GS memory holds the newest data, so the target must still have an
        // upload waiting in its new layout.
        EXPECT_FALSE(t->dirty.empty());
    }
}

// A 32-bit depth buffer used as Z_16 keeps its 32-bit data, and a guest
// read takes it back to Z_32 for good. Its rows then reach twice as far into
// GS memory: a later write there, past where the Z_16 rows ended, is newer
// than the target and marks it.
TEST(TargetAdapt, ADepthTargetTakenBackTo32BitsCoversTheMemoryOfItsRows)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_Z_32, 1, 640, 224, GSTexture::PixelFormat::DepthStencil);
    t->is32Bit = t->colorValid = 1;
    ASSERT_EQ(Adapt(rig, t, Layout(0, 10, PSM_Z_16), 1.0f, 1, false, {0, 0, 640, 448}), t);
    ASSERT_EQ(t->Psm(), static_cast<uint32_t>(PSM_Z_16));
    rig.cache->InvalidateForGuestRead(0, 10, PSM_Z_32, {0, 0, 64, 32}, false);
    ASSERT_EQ(t->Psm(), static_cast<uint32_t>(PSM_Z_32));
    EXPECT_EQ(t->endBlock, GSLocalMemory::LastBlockOfRect(0, 10, PSM_Z_32, t->valid));
    // The page row of Z_32 rows 256-287, past 448 rows of Z_16.
    const uint32_t pastTheOldEnd = 8 * 10 * 32;
    // Confirms that the write below starts beyond the old range: 448 rows of Z_16 take 7 page
    // rows, or 2240 blocks, and the write starts at block 2560.
    ASSERT_GT(pastTheOldEnd, GSLocalMemory::LastBlockOfRect(0, 10, PSM_Z_16, t->valid));
    rig.cache->InvalidateWrittenMemory(GSAddressHelper::Make(pastTheOldEnd, 10, PSM_Z_32), {0, 0, 64, 32}, true);
    ASSERT_FALSE(rig.cache->targets[1].empty());
    // The written block is 8 page rows of 10 pages from the base, so the dirty rows start at 8 *
    // 32 = 256. An end block left over from Z_16 would make the cache miss this write.
    EXPECT_EQ(t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), 640, 448), (GSRect{0, 256, 64, 288}));
}

// A Z_32 value may use the top byte that Z_24 lacks, and alphaMax tells whether it does. At 0 that
// byte is already clear and no copy is needed. At 200 the texture must pass through the shader
// that drops it, and alphaMax is 0 in both cases afterwards.
TEST(TargetAdapt, Z32ReadAsZ24DropsTheUpperByteOnlyWithAlpha)
{
    for (int32_t alphaMax : {0, 200}) {
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0, 10, PSM_Z_32, 1, 640, 448, GSTexture::PixelFormat::DepthStencil);
        t->alphaMax = alphaMax;
        t->colorValid = 1;
        ASSERT_EQ(Adapt(rig, t, Layout(0, 10, PSM_Z_24), 1.0f, 1, false, {0, 0, 64, 64}), t);
        const bool copied = !rig.device->stretches.empty() &&
                            ConvertCopyShader(rig.device->stretches[0].word) == ShaderConvert::DEPTH32_TO_DEPTH24;
        EXPECT_EQ(copied, alphaMax > 0);
        EXPECT_EQ(t->alphaMax, 0);
        EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
    }
}

// The draw covers the whole valid rectangle, so uploading the waiting area would be wasted work
// and it is dropped. The texture then holds nothing to keep: it is marked Cleared when upscaled
// and Dirty at scale 1.
TEST(TargetAdapt, ACoveringDrawDropsDirtyAreasAndClearsOrDirtiesTheTexture)
{
    for (float scale : {1.0f, 2.0f}) {
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, static_cast<int32_t>(640 * scale),
                                  static_cast<int32_t>(448 * scale));
        t->unscaledSize[0] = 640;
        t->unscaledSize[1] = 448;
        t->scale = scale;
        t->valid = kScreen;
        t->AddDirtyArea({0, 0, 64, 32}, PSM_C_32, 10, 0xF, 0);
        ASSERT_EQ(Adapt(rig, t, Layout(0, 10, PSM_C_32), scale, 0), t);
        EXPECT_TRUE(t->dirty.empty());
        EXPECT_EQ(t->texture->state,
                  scale > 1.0f ? GSTexture::ContentState::Cleared : GSTexture::ContentState::Dirty);
    }
}

// Without alpha in the target there are no values to rescale, so setting the flag must not cost a
// copy or a new texture.
TEST(TargetAdapt, RtaCorrectionWithoutAlphaOnlySetsTheFlag)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    GSTexture* before = t->texture;
    t->ApplyRtaCorrection();
    EXPECT_EQ(t->alphaCorrected, 1);
    EXPECT_EQ(t->texture, before);
    EXPECT_TRUE(rig.device->stretches.empty());
}

// ---- Preload ----

GSTransferRecord Transfer(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r, uint32_t kind)
{
    // Fields not set here stay zero, including the transfer number, so a test that depends on a
    // transfer's age must fill that in. The record carries the current draw serial, as if it had
    // been made just before the draw. In these tests kind 0 is a host upload and kind 3 a fill.
    GSTransferRecord rec{};
    rec.bitbltbuf.DBP = bp;
    rec.bitbltbuf.DBW = bw;
    rec.bitbltbuf.DPSM = psm;
    rec.drawSerial = GSState::drawSerial;
    rec.rect = r;
    rec.kind = kind;
    return rec;
}

TEST(TargetPreload, APreloadedTargetIsOneDirtyAreaAndConsumesAFill)
{
    TextureCacheRig rig;
    rig.renderer.transfers.push_back(Transfer(0, 10, PSM_C_32, kScreen, 3));
    const uint64_t tex0 = Layout(0, 10, PSM_C_32);
    Target* t = rig.cache->NewTarget(tex0, 640, 448, 1.0f, 0, true);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(rig.cache->PreloadTarget(tex0, kSize, kSize, false, true, false, &kScreen, t, nullptr));
    // The whole screen must become a single area. The fill it covers is taken off the transfer
    // list, so a later target cannot use it again.
    ASSERT_EQ(t->dirty.size(), 1u);
    EXPECT_EQ(t->dirty[0].rect, kScreen);
    EXPECT_TRUE(rig.renderer.transfers.empty());
    EXPECT_EQ(t->valid, kScreen);
}

TEST(TargetPreload, AHostUploadOfTheExactRangeSetsTheValidRectangle)
{
    TextureCacheRig rig;
    rig.renderer.transfers.push_back(Transfer(0, 10, PSM_C_32, kScreen, 0));
    const uint64_t tex0 = Layout(0, 10, PSM_C_32);
    Target* t = rig.cache->NewTarget(tex0, 640, 448, 1.0f, 0, true);
    // Both this size and the draw rectangle are smaller than the upload. A valid rectangle of the
    // whole screen can therefore only have come from the transfer record.
    const int32_t validSize[2] = {640, 224};
    const GSRect draw = {0, 0, 64, 64};
    EXPECT_FALSE(rig.cache->PreloadTarget(tex0, kSize, validSize, false, false, false, &draw, t, nullptr));
    EXPECT_EQ(t->valid, kScreen);
    EXPECT_TRUE(rig.renderer.transfers.empty());
    EXPECT_EQ(t->dirty.size(), 1u);
}

// The older target has 896 rows, 28 page rows or 8960 blocks, so its middle is block 4480 at row
// 448. A new target starting there gets the lower half by one texture copy, and the older one is
// cut back to its upper 448 rows.
TEST(TargetPreload, TheLowerHalfOfATargetWhoseMiddleIsTheBaseMovesUp)
{
    TextureCacheRig rig;
    Target* old = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 896);
    old->drawn = old->valid;
    old->colorValid = 1;
    FillTexture(old->texture, 7);
    // Read before the preload, from row 3 of the lower half. The same texel must turn up in row 3
    // of the new target.
    const uint32_t lower = static_cast<RecordingTexture*>(old->texture)->Pixel32(5, 448 + 3);
    const uint32_t middle = 0 + ((old->UnwrappedEndBlock() + 1) >> 1);
    ASSERT_EQ(middle, 4480u);
    const uint64_t tex0 = Layout(middle, 10, PSM_C_32);
    Target* t = rig.cache->NewTarget(tex0, 640, 448, 1.0f, 0, true);
    rig.cache->PreloadTarget(tex0, kSize, kSize, false, false, true, &kScreen, t, nullptr);
    EXPECT_EQ(rig.device->CountCalls("CopyTextureRect"), 1u);
    EXPECT_EQ(static_cast<RecordingTexture*>(t->texture)->Pixel32(5, 3), lower);
    EXPECT_EQ(old->valid, kScreen);
    EXPECT_EQ(t->colorValid, 1);
}

TEST(TargetPreload, AnOlderTargetStartingInsideHandsItsPixelsOverAndGoes)
{
    TextureCacheRig rig;
    Target* old = rig.AddTarget(0x500, 10, PSM_C_32, 0, 640, 128);  // from row 128 of the new one
    old->colorValid = old->alphaHighValid = 1;
    old->texture->state = GSTexture::ContentState::Valid;
    FillTexture(old->texture, 9);
    // The older target is gone after the preload, so its texel has to be read now.
    const uint32_t sample = static_cast<RecordingTexture*>(old->texture)->Pixel32(5, 7);
    const uint64_t tex0 = Layout(0, 10, PSM_C_32);
    Target* t = rig.cache->NewTarget(tex0, 640, 448, 1.0f, 0, true);
    rig.cache->PreloadTarget(tex0, kSize, kSize, false, false, true, &kScreen, t, nullptr);
    ASSERT_EQ(rig.cache->targets[0].size(), 1u);
    // Row 7 of the older target becomes row 135 here, since its base lies 128 rows into the new
    // one.
    EXPECT_EQ(static_cast<RecordingTexture*>(t->texture)->Pixel32(5, 128 + 7), sample);
    EXPECT_EQ(t->colorValid, 1);
    EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
}

// The new depth target starts 128 rows into an older one. At level 0 the older target is cut to
// the rows above it and the new one keeps its own base. At level 1 the new target moves to the
// older base, takes its whole rectangle and contents, and grows to 448 rows.
TEST(TargetPreload, ADepthTargetInsideAnOlderOneCutsItOrTakesItsPlace)
{
    for (uint8_t level : {0, 1}) {
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = level;
        TextureCacheRig rig;
        Target* old = rig.AddTarget(0, 10, PSM_Z_32, 1, 640, 448, GSTexture::PixelFormat::DepthStencil);
        old->colorValid = 1;
        const uint64_t tex0 = Layout(0x500, 10, PSM_Z_32);
        const int32_t size[2] = {640, 128};
        const GSRect draw = {0, 0, 640, 128};
        Target* t = rig.cache->NewTarget(tex0, 640, 128, 1.0f, 1, true);
        rig.cache->PreloadTarget(tex0, size, size, false, false, false, &draw, t, nullptr);
        if (level == 0) {
            EXPECT_EQ(old->valid, (GSRect{0, 0, 640, 128}));
            EXPECT_EQ(t->BaseBlock(), 0x500u);
        } else {
            EXPECT_EQ(t->BaseBlock(), 0u);
            EXPECT_EQ(t->valid, kScreen);
            EXPECT_EQ(t->colorValid, 1);
            EXPECT_EQ(old->colorValid, 0);
            EXPECT_EQ(old->otherKindColor, 1);
            EXPECT_EQ(t->texture->height, 448);
        }
        EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
    }
}

TEST(TargetPreload, ADepthTargetMeetingFewerThan16BlocksOfALaterOneLeavesIt)
{
    struct Case {
        uint32_t laterBase;
        bool kept;
    };
    // The two bases stand on either side of the limit: the later target at block 20 stays listed
    // beside the new one, and the one at block 16 is removed.
    for (const Case c : {Case{20, true}, Case{16, false}}) {
        TextureCacheRig rig;
        rig.AddTarget(c.laterBase, 1, PSM_Z_32, 1, 64, 32, GSTexture::PixelFormat::DepthStencil);
        const uint64_t tex0 = Layout(0, 1, PSM_Z_32);
        const int32_t size[2] = {64, 40};
        const GSRect draw = {0, 0, 64, 40};
        Target* t = rig.cache->NewTarget(tex0, 64, 40, 1.0f, 1, true);
        rig.cache->PreloadTarget(tex0, size, size, false, false, false, &draw, t, nullptr);
        EXPECT_EQ(rig.cache->targets[1].size(), c.kept ? 2u : 1u) << c.laterBase;
    }
}

// ---- Batched upload ----

TEST(TargetUpload, DirtyAreasGoInOneBatchNormalisedByTheUnionWithTheirMasks)
{
    TextureCacheRig rig;
    // The index stays below 0x100000 for 4 MB of memory, so it never reaches the top byte. Every
    // word therefore carries alpha 0x40 and still has a colour of its own.
    for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
        rig.memory.Words()[i] = 0x40000000u | i;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 1280, 896);
    t->unscaledSize[0] = 640;
    t->unscaledSize[1] = 448;
    t->scale = 2.0f;
    t->valid = kScreen;
    t->AddDirtyArea({0, 0, 64, 32}, PSM_C_32, 10, 0xF, 0);
    t->AddDirtyArea({128, 64, 192, 96}, PSM_C_32, 10, 0x7, 0);
    ASSERT_TRUE(t->UploadDirtyAreas(false));
    EXPECT_TRUE(t->dirty.empty());
    ASSERT_EQ(rig.device->stretches.size(), 2u);
    const RecordedStretch& a = rig.device->stretches[0];
    const RecordedStretch& b = rig.device->stretches[1];
    // The two areas together span 192x96 pixels, and source coordinates are fractions of that: the
    // first ends at 64/192 and 32/96. Destinations are in texels at scale 2, so x from 128 to 192
    // becomes 256 to 384.
    EXPECT_EQ(a.sourceRect, (GSRectF{0, 0, 64 / 192.0f, 32 / 96.0f}));
    EXPECT_EQ(a.destinationRect, (GSRectF{0, 0, 128, 64}));
    EXPECT_EQ(b.sourceRect, (GSRectF{128 / 192.0f, 64 / 96.0f, 1, 1}));
    EXPECT_EQ(b.destinationRect, (GSRectF{256, 128, 384, 192}));
    EXPECT_EQ(ConvertCopyWriteMask(a.word), 0xFu);
    EXPECT_EQ(ConvertCopyWriteMask(b.word), 0x7u);
    // The alpha of the area that wrote it widens the target's range.
    EXPECT_EQ(t->alphaMax, 0x40);
    // The areas cover only part of the valid rectangle, so the range may grow but not shrink: the
    // old minimum of 0 must stay.
    EXPECT_EQ(t->alphaMin, 0);
}

TEST(TargetUpload, ASingleAreaOverTheValidRectangleTakesItsAlphaRange)
{
    TextureCacheRig rig;
    for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
        rig.memory.Words()[i] = 0x40000000u | (i & 0xFFFFFF);
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    // A range wider than the uploaded data. The area covers everything valid, so no old texel is
    // left and the range must shrink to exactly 0x40.
    t->alphaMin = 5;
    t->alphaMax = 250;
    t->AddDirtyArea(kScreen, PSM_C_32, 10, 0xF, 0);
    ASSERT_TRUE(t->UploadDirtyAreas(true));
    EXPECT_EQ(t->alphaMin, 0x40);
    EXPECT_EQ(t->alphaMax, 0x40);
    EXPECT_EQ(t->alphaInexact, 0);
    EXPECT_EQ(static_cast<RecordingTexture*>(t->texture)->Pixel32(0, 0), rig.memory.Words()[0]);
}

// An area larger than the unswizzle buffer (2048 x 1536 of C_32 is 12 MB)
// goes up whole, in bands of 1152 rows, not left as the pooled texture held
// it. At width 1 a row of 2048 pixels crosses 32 pages, so the second band
// reads pages (up to 79) the first (up to 66) does not.
TEST(TargetUpload, AnAreaLargerThanTheUnswizzleBufferGoesUpWhole)
{
    struct Case {
        const char* what;
        int32_t height;
        uint32_t mask;
        bool hotTexel;  // alpha 0x40 all over but 0x90 at the last pixel
    };
    // 1536 rows are already one band of 1152 and a second of 384. 1541 rows also end inside a
    // block, which is 8 rows high. Mask 0x7 leaves alpha out, so that case must not compare it.
    const Case cases[] = {
        {"scanned", 1536, 0xF, false},
        {"into the mapping", 1536, 0x7, false},
        {"off the block rows", 1541, 0xF, false},
        {"alpha of the second band", 1536, 0xF, true},
    };
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
    for (const Case& c : cases) {
        TextureCacheRig rig;
        const int32_t w = 2048, h = c.height;
        if (c.hotTexel) {
            for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
                rig.memory.Words()[i] = 0x40000000u | (i & 0xFFFFFF);
            // At width 1, pixel 2047,1535 lies on page 47 + 31 = 78. The first band ends at page
            // 66, so only the second band can find this alpha, and a range taken from the first
            // band alone would stop at 0x40.
            f.WritePixel(rig.memory, w - 1, h - 1, 0x90123456u, 0, 1);
        } else {
            FillMemory(rig.memory, 11);
        }
        Target* t = rig.AddTarget(0, 1, PSM_C_32, 0, w, h);
        t->AddDirtyArea({0, 0, w, h}, PSM_C_32, 1, c.mask, 0);
        ASSERT_TRUE(t->UploadDirtyAreas(!c.hotTexel)) << c.what;
        if (c.hotTexel) {
            EXPECT_EQ(t->alphaMin, 0x40);
            EXPECT_EQ(t->alphaMax, 0x90);
            // Doubled, 0x90 would saturate: the upload stays uncorrected.
            EXPECT_EQ(t->alphaCorrected, 0);
        }
        const uint32_t bits = c.mask == 0xF ? 0xFFFFFFFFu : 0x00FFFFFFu;
        auto* tex = static_cast<RecordingTexture*>(t->texture);
        // The rows lie on both sides of a block edge (7 and 8) and of the band edge (1151 and
        // 1152), and include the last row, where a band placed or cut wrongly would show.
        for (const int32_t y : {0, 7, 8, 1151, 1152, 1535, h - 1})
            for (const int32_t x : {0, 1, 1000, 2047})
                ASSERT_EQ(tex->Pixel32(x, y) & bits, f.ReadPixel(rig.memory, x, y, 0, 1) & bits)
                    << c.what << " " << x << "," << y;
    }
}

}  // namespace

// ---- Width rearrangement ----

namespace {

// The valid rectangle before and after a change from width 10 to newWidth, and the number of page
// copies it should take.
struct RearrangeCase {
    uint32_t newWidth;
    GSRect valid;
    GSRect expected;
    size_t pages;
};

class TargetRearrange : public testing::TestWithParam<RearrangeCase> {};

TEST_P(TargetRearrange, PagesMoveToTheirPlacesForTheNewWidth)
{
    const RearrangeCase c = GetParam();
    ConfigGuard guard;
    ActiveGSConfig.TargetRearrange = true;
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    t->valid = c.valid;
    t->texture->state = GSTexture::ContentState::Valid;
    FillTexture(t->texture, 3);
    auto* before = static_cast<RecordingTexture*>(t->texture);
    // A texel 5 across and 9 down inside page 7. At width 5 it is expected at 133,41, in column 2
    // of row 1. At width 20 the page stays in row 0 and the texel at 453,9.
    const uint32_t page7 = before->Pixel32(7 * 64 + 5, 9);
    rig.cache->RearrangeTarget(t, c.newWidth, false);
    EXPECT_EQ(t->valid, c.expected);
    EXPECT_EQ(t->unscaledSize[0], c.expected.x1);
    EXPECT_EQ(t->unscaledSize[1], c.expected.y1);
    EXPECT_EQ(t->TEX0.TBW, c.newWidth);
    EXPECT_EQ(rig.device->stretches.size(), c.pages);
    // Page 7 of the buffer, at column 7 mod w and row 7 / w.
    auto* after = static_cast<RecordingTexture*>(t->texture);
    EXPECT_EQ(after->Pixel32((7 % c.newWidth) * 64 + 5, (7 / c.newWidth) * 32 + 9), page7);
    // The caller's source keeps the old texture, and its bytes stay counted.
    EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache) + GSTextureCache::TextureBytes(before));
    // The last argument of RearrangeTarget was false, so the old texture was not released. The
    // test stands in for the caller that still holds it and has to give it back.
    rig.device->ReturnToPool(before);
}

// The full screen has 140 pages. At width 5 they make 28 page rows, or 896 pixel rows, and at
// width 20 they make 7, or 224.
INSTANTIATE_TEST_SUITE_P(Widths, TargetRearrange,
                         testing::Values(RearrangeCase{5, kScreen, {0, 0, 320, 896}, 140},
                                         RearrangeCase{20, kScreen, {0, 0, 1280, 224}, 140},
                                         RearrangeCase{5, {0, 0, 320, 448}, {0, 0, 320, 416}, 70}));

}  // namespace

TEST(TargetRearrangeDepth, Z24IsCopiedThroughDepthCopyWithDepthWrite)
{
    ConfigGuard guard;
    ActiveGSConfig.TargetRearrange = true;
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_Z_24, 1, 640, 448, GSTexture::PixelFormat::DepthStencil);
    // Swaps the texture from AddTarget for a real depth stencil of the device. The exchange goes
    // around the cache, so the byte total stays right only because both textures are the same
    // size.
    rig.device->ReturnToPool(t->texture);
    t->texture = rig.device->AcquireDepthStencil(640, 448, false);  // of the same bytes
    rig.cache->RearrangeTarget(t, 5, true);
    ASSERT_EQ(rig.device->stretches.size(), 140u);
    EXPECT_EQ(ConvertCopyShader(rig.device->stretches[0].word), ShaderConvert::DEPTH_COPY);
    EXPECT_NE(rig.device->stretches[0].word & (1u << 16), 0u);
    EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
}

// Each pass lacks one of the two conditions: the setting is off while the width differs, or it is
// on while the width is already 10. The waiting dirty area must survive, which shows that the call
// returned before uploading anything.
TEST(TargetRearrangeLimits, NoChangeWithoutTheFlagOrAtTheSameWidth)
{
    for (bool flag : {false, true}) {
        ConfigGuard guard;
        ActiveGSConfig.TargetRearrange = flag;
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
        t->AddDirtyArea({0, 0, 64, 32}, PSM_C_32, 10, 0xF, 0);
        rig.cache->RearrangeTarget(t, flag ? 10 : 5, true);
        EXPECT_EQ(t->dirty.size(), 1u);
        EXPECT_EQ(t->TEX0.TBW, 10u);
    }
}

TEST(TargetRearrangeLimits, AWidthOfOneForManyPagesIsRefusedPastTheDeviceMaximum)
{
    ConfigGuard guard;
    ActiveGSConfig.TargetRearrange = true;
    TextureCacheRig rig;
    rig.device->features.maxTextureSize = 4096;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 640);  // 200 pages: 6400 rows at width 1
    GSTexture* before = t->texture;
    const uint64_t bytes = rig.cache->targetBytes;
    Log log;
    rig.cache->RearrangeTarget(t, 1, true);
    // One message: the rearrangement's own warning.
    EXPECT_TRUE(log.Has("TC: Failed to create target for rearrangement of 0!"));
    EXPECT_FALSE(log.Has("Failed to allocate 64x6400"));
    EXPECT_EQ(t->texture, before);
    EXPECT_EQ(t->valid, (GSRect{0, 0, 640, 640}));
    EXPECT_EQ(t->TEX0.TBW, 10u);
    EXPECT_EQ(rig.cache->targetBytes, bytes);
    // The one creation is the target's own texture from AddTarget. The refusal has to come before
    // the device is asked for another.
    EXPECT_EQ(rig.device->CountCalls("CreateTextureObject"), 1u);
}

// ---- Page preloading and merging ----

TEST(TargetMerge, PagesFromTwoTargetsAndGSMemoryMakeOneSource)
{
    ConfigGuard guard;
    ActiveGSConfig.PageFill = true;
    TextureCacheRig rig;
    FillMemory(rig.memory, 11);
    Target* top = rig.AddTarget(0, 2, PSM_C_32, 0, 128, 32);      // pages 0 and 1
    Target* second = rig.AddTarget(64, 2, PSM_C_32, 0, 64, 32);   // page 2
    FillTexture(top->texture, 1);
    FillTexture(second->texture, 2);
    top->texture->state = second->texture->state = GSTexture::ContentState::Valid;
    // The exponents 7 and 7 ask for 128x128 texels, which at width 2 is 2 by 4 pages. Pages 0 to 2
    // come from the two targets, and the other five are filled from GS memory because PageFill is
    // on.
    GSTextureCache::Source* s =
        rig.cache->PreloadTargetPages(MakeTex0(0, 2, PSM_C_32, 7, 7), 0, GSTextureCache::SourceRegion{}, 1.0f);
    ASSERT_NE(s, nullptr);
    auto* merged = static_cast<RecordingTexture*>(s->texture);
    ASSERT_EQ(merged->width, 128);
    ASSERT_EQ(merged->height, 128);
    EXPECT_EQ(rig.device->stretches.size(), 8u);  // 2 + 1 target pages, 5 from memory
    auto px = [](GSTexture* t, int32_t x, int32_t y) { return static_cast<RecordingTexture*>(t)->Pixel32(x, y); };
    EXPECT_EQ(px(merged, 5, 5), px(top->texture, 5, 5));
    EXPECT_EQ(px(merged, 69, 7), px(top->texture, 69, 7));
    // Page 2 is the first page of the second row, so texel 5,5 of the second target appears 32
    // rows further down.
    EXPECT_EQ(px(merged, 5, 37), px(second->texture, 5, 5));
    std::vector<uint32_t> page(128 * 128);
    rig.memory.ReadTexture(GSAddressHelper::Make(0, 2, PSM_C_32), {0, 0, 128, 128},
                           reinterpret_cast<uint8_t*>(page.data()), 128 * 4, TEXARegister());
    // Texel 69,37 is on page 3 and texel 3,100 on page 6. Neither target covers those pages, so
    // both must equal GS memory read in the same layout.
    EXPECT_EQ(px(merged, 69, 37), page[37 * 128 + 69]);
    EXPECT_EQ(px(merged, 3, 100), page[100 * 128 + 3]);
    EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache) + GSTextureCache::TextureBytes(merged));
}

namespace {

// A drawn target two pages into a wider one drawn before it.
std::pair<Target*, Target*> AddNewerTargetTwoPagesIn(TextureCacheRig& rig)
{
    // Block 64 is two pages of 32 blocks past the base of the wider target. The higher lastDraw
    // makes this target the newer of the two, so its pixels are the ones to keep.
    Target* inner = rig.AddTarget(64, 10, PSM_C_32, 0, 128, 32);
    inner->drawn = inner->valid;
    inner->colorValid = 1;
    inner->lastDraw = 2;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    t->lastDraw = 1;
    return {inner, t};
}

}  // namespace

TEST(TargetMerge, ANewerTargetTwoPagesInIsCopiedTwoPageWidthsRight)
{
    ConfigGuard guard;
    ActiveGSConfig.TextureInsideTargetLevel = 1;
    TextureCacheRig rig;
    const auto [inner, t] = AddNewerTargetTwoPagesIn(rig);
    FillTexture(inner->texture, 5);
    inner->texture->state = GSTexture::ContentState::Valid;
    // Read before the merge, which removes the inner target from the list.
    const uint32_t sample = static_cast<RecordingTexture*>(inner->texture)->Pixel32(5, 6);
    rig.cache->MergeOverlappingTargets(t, nullptr);
    EXPECT_EQ(rig.cache->targets[0].size(), 1u);
    // Only the colour of the inner target is marked valid, so the alpha byte is left out of the
    // comparison. Two pages of 64 pixels put the copy at x 128, and the drawn rectangle moves by
    // the same amount.
    EXPECT_EQ(static_cast<RecordingTexture*>(t->texture)->Pixel32(128 + 5, 6) & 0x00FFFFFF, sample & 0x00FFFFFF);
    EXPECT_EQ(t->drawn, (GSRect{128, 0, 256, 32}));
    EXPECT_EQ(t->colorValid, 1);
    EXPECT_EQ(rig.cache->targetBytes, SumOfTargets(*rig.cache));
}

// The caller's source of a merged-away target follows the merged one: a
// source sampling the old texture keeps it, a source with its own copy keeps
// the copy (it does not take the target's texels in its place).
TEST(TargetMerge, TheCallersSourceFollowsTheMergedTarget)
{
    for (const bool sharing : {true, false}) {
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = 1;
        TextureCacheRig rig;
        const auto [inner, t] = AddNewerTargetTwoPagesIn(rig);
        // The merge removes the inner target, so its texture pointer has to be saved beforehand
        // for the comparison.
        GSTexture* innerTexture = inner->texture;
        // In the second pass the source is made without a target and so gets a texture of its own.
        // It is then tied to the inner target by hand, like a source that copied from it.
        GSTextureCache::Source* s = rig.AddSource(MakeTex0(64, 10, PSM_C_32, 7, 5), sharing ? inner : nullptr);
        s->target = inner;
        s->fromTarget = 1;
        GSTexture* own = s->texture;
        rig.cache->MergeOverlappingTargets(t, s);
        ASSERT_EQ(rig.cache->targets[0].size(), 1u) << sharing;
        EXPECT_EQ(s->target, t);
        EXPECT_EQ(s->texture, sharing ? innerTexture : own) << sharing;
        // The merged target has another texture than the one the source keeps, so the source must
        // no longer be marked as sharing.
        EXPECT_FALSE(s->shared);
    }
}

TEST(TargetCreate, AZeroHeightMakesNothing)
{
    TextureCacheRig rig;
    const int32_t size[2] = {640, 0};
    EXPECT_EQ(rig.cache->CreateTargetForDraw(static_cast<uint32_t>(Layout(0, 10, PSM_C_32)), size, size, 1.0f, 0,
                                             true, 0, false, true, false, kScreen, nullptr),
              nullptr);
    EXPECT_TRUE(rig.cache->targets[0].empty());
    // The zero height must be caught before the device is asked for a texture.
    EXPECT_EQ(rig.device->creates, 0);
}

namespace {

// With the draw's alpha masked, a preloaded target's alpha bytes are valid
// only when an upload of its layout is found among the last 100 transfers.
struct AlphaFromUploadCase {
    const char* name;
    uint32_t bp, bw, psm;
    GSRect rect;
    int64_t behind;         // transfers between the upload and now
    int64_t newerBehind;    // a later unrelated upload, or -1 for none
    uint8_t high, low;
};

class TargetCreateAlpha : public ::testing::TestWithParam<AlphaFromUploadCase> {};

TEST_P(TargetCreateAlpha, FollowsTheNewestMatchingUpload)
{
    const AlphaFromUploadCase& c = GetParam();
    TextureCacheRig rig;
    // The counter is static and shared by all tests. It is put back right after the call, before
    // an ASSERT could leave the test early.
    const int64_t savedCount = GSState::transferCount;
    GSState::transferCount = 1000;
    GSTransferRecord rec = Transfer(c.bp, c.bw, c.psm, c.rect, 0);
    rec.transferNumber = GSState::transferCount - c.behind;
    rig.renderer.transfers.push_back(rec);
    if (c.newerBehind >= 0) {
        // An upload to another base, which can never match the target. It only makes the newest
        // transfer on record more recent than the matching one.
        GSTransferRecord other = Transfer(0x2000, 4, PSM_C_32, {0, 0, 64, 32}, 0);
        other.transferNumber = GSState::transferCount - c.newerBehind;
        rig.renderer.transfers.push_back(other);
    }
    // The mask 0xFF000000 keeps the draw from writing alpha, so the alpha flags depend on the
    // transfers alone. Colour is not masked and must be valid in every case.
    Target* t = rig.cache->CreateTargetForDraw(static_cast<uint32_t>(Layout(0, 10, PSM_C_32)), kSize, kSize, 1.0f, 0,
                                               true, 0xFF000000, false, true, false, kScreen, nullptr);
    GSState::transferCount = savedCount;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->alphaHighValid, c.high);
    EXPECT_EQ(t->alphaLowValid, c.low);
    EXPECT_EQ(t->colorValid, 1);
}

// A width of 20 still matches when the upload covers the target: 224 rows are 7 page rows of 20,
// the same 140 pages, while 64 rows give only 40. The last two cases show that the limit of 100
// applies to the newest transfer: an upload 300 back is still found behind one that is 50 back,
// but not behind one that is 150 back.
INSTANTIATE_TEST_SUITE_P(
    Uploads, TargetCreateAlpha,
    ::testing::Values(AlphaFromUploadCase{"C32", 0, 10, PSM_C_32, kScreen, 5, -1, 1, 1},
                      AlphaFromUploadCase{"C24SharesTheLayout", 0, 10, PSM_C_24, kScreen, 5, -1, 1, 1},
                      AlphaFromUploadCase{"P4HHIsAnotherLayout", 0, 10, PSM_P_4HH, kScreen, 5, -1, 0, 0},
                      AlphaFromUploadCase{"OtherBase", 0x800, 10, PSM_C_32, kScreen, 5, -1, 0, 0},
                      AlphaFromUploadCase{"WiderRowsCoveringTheTarget", 0, 20, PSM_C_32, {0, 0, 1280, 224}, 5, -1, 1, 1},
                      AlphaFromUploadCase{"WiderButShort", 0, 20, PSM_C_32, {0, 0, 1280, 64}, 5, -1, 0, 0},
                      AlphaFromUploadCase{"OldUploadReachedPastANewOne", 0, 10, PSM_C_32, kScreen, 300, 50, 1, 1},
                      AlphaFromUploadCase{"OldUploadBehindAnOldOne", 0, 10, PSM_C_32, kScreen, 300, 150, 0, 0}),
    [](const ::testing::TestParamInfo<AlphaFromUploadCase>& i) { return std::string(i.param.name); });

}  // namespace
