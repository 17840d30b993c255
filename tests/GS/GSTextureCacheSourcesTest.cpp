// Texture-cache sources and invalidation on the recording device: the CLAMP
// region, creation from targets and GS memory, the source map, source lookup
// for colour and depth textures, invalidation of written memory and the
// write-back before guest reads; and sources against a plain decode of GS
// memory after random uploads.
#include "GSStateTestSupport.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;
using Region = GSTextureCache::SourceRegion;

uint64_t MakeClamp(uint32_t wms, uint32_t wmt, uint32_t minu, uint32_t maxu, uint32_t minv = 0, uint32_t maxv = 0)
{
    return wms | (wmt << 2) | (static_cast<uint64_t>(minu) << 4) | (static_cast<uint64_t>(maxu) << 14) |
           (static_cast<uint64_t>(minv) << 24) | (static_cast<uint64_t>(maxv) << 34);
}

// Every page list entry of a source, counted per page.
std::vector<int> PageEntries(const GSTextureCache& tc, const Source* s)
{
    std::vector<int> count(kGSPageCount, 0);
    for (uint32_t p = 0; p < kGSPageCount; p++) {
        const FastList<Source*>& list = *tc.sourceMap.pageLists[p];
        for (uint16_t i = list.First(); i; i = list.Next(i))
            count[p] += list[i] == s;
    }
    return count;
}

void ExpectMatchesMemory(TextureCacheRig& rig, const Source* s, const GSRect& r)
{
    auto* tex = static_cast<RecordingTexture*>(s->texture);
    ASSERT_NE(tex, nullptr);
    std::vector<uint32_t> plain(static_cast<size_t>(r.Width()) * r.Height());
    rig.memory.ReadTexture(GSAddressHelper::Make(s->BaseBlock(), static_cast<uint32_t>(s->TEX0.TBW), s->Psm()), r,
                           reinterpret_cast<uint8_t*>(plain.data()), r.Width() * 4, s->TEXA);
    for (int32_t y = r.y0; y < r.y1; y++)
        for (int32_t x = r.x0; x < r.x1; x++)
            ASSERT_EQ(tex->Pixel32(x, y), plain[static_cast<size_t>(y - r.y0) * r.Width() + (x - r.x0)])
                << "psm " << s->Psm() << " at " << x << "," << y;
}

// ---- The region and creation ----

TEST(TextureCacheSources, RegionFromClamp)
{
    struct Case {
        uint64_t clamp;
        bool hasX, hasY;
        int32_t x0, x1, y0, y1;
    };
    // TW = TH = 6: 64 texels a side.
    const Case cases[] = {
        {MakeClamp(2, 0, 0, 63), false, false, 0, 0, 0, 0},      // the whole width
        {MakeClamp(2, 0, 0, 62), true, false, 0, 63, 0, 0},      // one short
        {MakeClamp(2, 2, 8, 23, 4, 100), true, true, 8, 24, 4, 101},
        {MakeClamp(2, 0, 30, 20), false, false, 0, 0, 0, 0},     // MAXU < MINU
        {MakeClamp(3, 0, 15, 32), true, false, 32, 48, 0, 0},    // REPEAT: mask 15, fixed 32
        {MakeClamp(3, 0, 0, 32), false, false, 0, 0, 0, 0},      // mask 0
        {MakeClamp(3, 0, 63, 0), false, false, 0, 0, 0, 0},      // the whole texture repeats
        {MakeClamp(0, 1, 0, 10, 0, 10), false, false, 0, 0, 0, 0},
    };
    const uint64_t tex0 = MakeTex0(0, 1, PSM_C_32, 6, 6);
    for (const Case& c : cases) {
        const Region r = Region::FromClamp(tex0, c.clamp);
        EXPECT_EQ(r.HasX(), c.hasX) << std::hex << c.clamp;
        EXPECT_EQ(r.HasY(), c.hasY) << std::hex << c.clamp;
        if (c.hasX) {
            EXPECT_EQ(r.MinX(), c.x0);
            EXPECT_EQ(r.MaxX(), c.x1);
        }
        if (c.hasY) {
            EXPECT_EQ(r.MinY(), c.y0);
            EXPECT_EQ(r.MaxY(), c.y1);
        }
    }
}

// A source from a target whose dirty areas over the texture cannot be
// uploaded (no texture for the upload) is not made: it would share or copy
// the old texels as current. The areas stay for the next lookup.
TEST(TextureCacheSources, NoSourceFromATargetWhoseDirtyAreasCouldNotUpload)
{
    const struct {
        const char* what;
        uint32_t tbp;
        int32_t x;
    } cases[] = {{"at the base", 0x1000, 0}, {"inside, a page across", 0x1020, 64}};
    for (const auto& c : cases) {
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0x1000, 4, PSM_C_32, 0, 256, 256);
        t->AddDirtyArea({0, 0, 256, 64}, PSM_C_32, 4, 15, 0);
        rig.device->failAllCreates = true;
        Source* s = rig.cache->CreateSource(MakeTex0(c.tbp, 4, PSM_C_32, 6, 6), 0, 0, t, c.x, 0, nullptr, nullptr,
                                            nullptr, {}, false);
        rig.device->failAllCreates = false;
        EXPECT_EQ(s, nullptr) << c.what;
        EXPECT_FALSE(t->dirty.empty()) << c.what;
    }
}

TEST(TextureCacheSources, TargetSharedCopiedOrConverted)
{
    ConfigGuard guard;
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;

    // A Color target at scale 1 is shared, not copied.
    Target* colour = rig.AddTarget(0x1000, 4, PSM_C_32, 0, 256, 256);
    Source* shared = tc.CreateSource(MakeTex0(0x1000, 4, PSM_C_32, 8, 8), 0, 0, colour, 0, 0, nullptr, nullptr,
                                     nullptr, {}, false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->texture, colour->texture);
    EXPECT_TRUE(shared->shared && shared->direct && shared->fromTarget);

    // At an offset inside a 32-bit target: shared, region x [64, 64 + tw).
    Source* inside = tc.CreateSource(MakeTex0(0x1008, 4, PSM_C_32, 6, 6), 0, 0, colour, 64, 0, nullptr, nullptr,
                                     nullptr, {}, false);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->texture, colour->texture);
    const Region r{inside->region};
    EXPECT_EQ(r.MinX(), 64);
    EXPECT_EQ(r.MaxX(), 128);

    // A depth texture is converted with DEPTH32_TO_RGBA8 into a texture of its own.
    Target* depth = rig.AddTarget(0x2000, 4, PSM_Z_32, 1, 256, 256, GSTexture::PixelFormat::DepthStencil);
    rig.device->stretches.clear();
    Source* converted = tc.CreateSource(MakeTex0(0x2000, 4, PSM_C_32, 8, 8), 0, 0, depth, 0, 0, nullptr, nullptr,
                                        nullptr, {}, false);
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(converted->texture, depth->texture);
    EXPECT_FALSE(converted->shared);
    ASSERT_EQ(rig.device->stretches.size(), 1u);
    EXPECT_EQ(rig.device->stretches[0].word, MakeConvertCopyWord(ShaderConvert::DEPTH32_TO_RGBA8));

    // P_8 read from a 16-bit target at its base: an 8-bit index texture of (w, h).
    Target* halves = rig.AddTarget(0x3000, 2, PSM_C_16, 0, 128, 64);
    const size_t before = rig.device->CountCalls("ConvertToPaletteIndexTexture");
    Source* indices = tc.CreateSource(MakeTex0(0x3000, 2, PSM_P_8, 7, 6), 0, 0, halves, 0, 0, nullptr, nullptr,
                                      nullptr, {}, false);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->texture->format, GSTexture::PixelFormat::UNorm8);
    EXPECT_EQ(indices->texture->width, 128);
    EXPECT_EQ(indices->texture->height, 64);
    EXPECT_EQ(rig.device->CountCalls("ConvertToPaletteIndexTexture"), before + 1);

    // Removing the targets removes every source taken from them.
    tc.RemoveTarget(colour);
    tc.RemoveTarget(depth);
    tc.RemoveTarget(halves);
    EXPECT_TRUE(tc.sourceMap.sources.empty());
}

TEST(TextureCacheSources, FailedAllocationIsLoggedAndNull)
{
    TextureCacheRig rig;
    rig.device->failAllCreates = true;
    EXPECT_EQ(rig.cache->CreateSource(MakeTex0(0, 1, PSM_C_32, 6, 6), 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr,
                                      {}, false),
              nullptr);
    EXPECT_TRUE(rig.cache->sourceMap.sources.empty());
}

TEST(TextureCacheSources, WrappingPagesEnterEachListOnce)
{
    ConfigGuard guard;
    ActiveGSConfig.TexturePreloading = 0;
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    struct Case {
        uint64_t tex0;
    };
    // Across the 0x3FFF/0 wrap, and a buffer narrower than the texture whose
    // rows meet the same pages again and again.
    const Case cases[] = {{MakeTex0(0x3FE0, 1, PSM_C_32, 6, 7)}, {MakeTex0(0x3F00, 1, PSM_C_32, 10, 10)}};
    for (const Case& c : cases) {
        Source* s = tc.CreateSource(c.tex0, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, {}, false);
        ASSERT_NE(s, nullptr);
        const std::vector<int> entries = PageEntries(tc, s);
        int pages = 0;
        for (int n : entries) {
            EXPECT_LE(n, 1);
            pages += n;
        }
        EXPECT_GE(pages, 2);
        EXPECT_EQ(entries[kGSPageCount - 1], 1);
        EXPECT_EQ(entries[0], 1);
        tc.RemoveSource(s);
        for (int n : PageEntries(tc, s))
            EXPECT_EQ(n, 0);
    }
}

TEST(TextureCacheSources, UploadAreaUploadsEachBlockOnce)
{
    ConfigGuard guard;
    ActiveGSConfig.TexturePreloading = 0;
    TextureCacheRig rig;
    FillMemory(rig.memory, 5);
    Source* s = rig.cache->CreateSource(MakeTex0(0x400, 2, PSM_C_32, 7, 7), 0, 0, nullptr, 0, 0, nullptr, nullptr,
                                        nullptr, {}, false);
    ASSERT_NE(s, nullptr);
    auto* tex = static_cast<RecordingTexture*>(s->texture);
    const GSRect area = {5, 3, 70, 40};
    s->UploadArea(area, 0);
    const int writes = tex->uploads + tex->maps;
    EXPECT_GT(writes, 0);
    EXPECT_LE(s->pending.size(), 0u);
    s->UploadArea(area, 0);
    EXPECT_EQ(tex->uploads + tex->maps, writes);
    ExpectMatchesMemory(rig, s, {0, 0, 72, 40});
}

TEST(TextureCacheSources, MipLayersUploadOncePerLayout)
{
    ConfigGuard guard;
    ActiveGSConfig.TexturePreloading = 0;
    TextureCacheRig rig;
    FillMemory(rig.memory, 6);
    const int32_t mips[2] = {0, 1};
    Source* s = rig.cache->CreateSource(MakeTex0(0x400, 2, PSM_C_32, 7, 7), 0, 0, nullptr, 0, 0, mips, nullptr,
                                        nullptr, {}, false);
    ASSERT_NE(s, nullptr);
    auto* tex = static_cast<RecordingTexture*>(s->texture);
    const uint64_t level1 = MakeTex0(0x800, 1, PSM_C_32, 6, 6);
    s->SetMipLayer(level1, {0, 0, 64, 64}, 1);
    const int uploads = tex->uploads;
    EXPECT_GT(uploads, 0);
    EXPECT_EQ(s->validLayers & 2, 2);
    EXPECT_EQ(s->TEX0.u64, MakeTex0(0x400, 2, PSM_C_32, 7, 7));  // level 0's TEX0 back in place
    s->SetMipLayer(level1, {0, 0, 64, 64}, 1);
    EXPECT_EQ(tex->uploads, uploads);
    s->SetMipLayer(MakeTex0(0x900, 1, PSM_C_32, 6, 6), {0, 0, 64, 64}, 1);
    EXPECT_GT(tex->uploads, uploads);
    const int after = tex->uploads;
    s->SetMipLayer(level1, {0, 0, 64, 64}, 7);  // no such level
    EXPECT_EQ(tex->uploads, after);
}

// ---- Lookups ----

struct LookupRig : TextureCacheRig {
    Source* Find(uint64_t tex0, const GSRect& area, uint64_t clamp = 0, bool shuffle = false, uint64_t frame = 0)
    {
        return cache->FindSourceForDraw(tex0, 0, clamp, area, nullptr, frame,
                                        {.otherKind = true, .possibleShuffle = shuffle});
    }
};

TEST(TextureCacheLookup, SizeLimitAndOddLayouts)
{
    LookupRig rig;
    const uint64_t wide = MakeTex0(0, 16, PSM_C_32, 11, 6);
    EXPECT_EQ(rig.Find(wide, {0, 0, 64, 64}, MakeClamp(1, 0, 0, 0)), nullptr);
    EXPECT_NE(rig.Find(wide, {0, 0, 64, 64}, MakeClamp(2, 0, 0, 100)), nullptr);

    // TBW 40 with an undefined PSM: a temporary source straight from memory.
    const uint32_t undefined = 0x07;
    ASSERT_FALSE(GSPsmIsValid(undefined));
    Source* odd = rig.Find(MakeTex0(0x100, 40, undefined, 6, 6), {0, 0, 64, 64});
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(rig.cache->TemporarySource(), odd);
    EXPECT_FALSE(odd->inMap);
}

TEST(TextureCacheLookup, CachedSourceIsFoundAgain)
{
    LookupRig rig;
    FillMemory(rig.memory, 2);
    const uint64_t tex0 = MakeTex0(0x800, 2, PSM_C_16, 7, 6);
    Source* first = rig.Find(tex0, {0, 0, 128, 64});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.Find(tex0, {0, 0, 128, 64}), first);
    ExpectMatchesMemory(rig, first, {0, 0, 128, 64});
    // Another TEXA is another texture for a 16-bit format.
    Source* other =
        rig.cache->FindSourceForDraw(tex0, 0x8000000000ull, 0, {0, 0, 128, 64}, nullptr, 0, {.otherKind = true});
    EXPECT_NE(other, first);
}

TEST(TextureCacheLookup, SourceFromATargetMatchesOnTex0Alone)
{
    ConfigGuard guard;
    LookupRig rig;
    Target* t = rig.AddTarget(0x1000, 4, PSM_C_16, 0, 256, 64);
    t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
    t->alphaMin = 0;
    t->alphaMax = 0x80;  // 1-bit alpha both ways
    const uint64_t tex0 = MakeTex0(0x1000, 4, PSM_C_16, 8, 6);
    Source* s = rig.Find(tex0, {0, 0, 256, 64});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->target, t);
    // Another TEXA still finds it, with its alpha expanded through the new TEXA.
    TEXARegister texa;
    texa.TA0 = 0x20;
    texa.TA1 = 0x90;
    texa.AEM = 1;
    EXPECT_EQ(rig.cache->FindSourceForDraw(tex0, texa.u64, 0, {0, 0, 256, 64}, nullptr, 0, {.otherKind = true}), s);
    EXPECT_EQ(s->alphaMin, 0);
    EXPECT_EQ(s->alphaMax, 0x90);
    // Sampling past the target's end drops it at texture-inside-target level 2.
    ActiveGSConfig.TextureInsideTargetLevel = 2;
    s->layerHash[6] = 0xDEAD;  // marks the old record, whatever address a new one gets
    Source* past = rig.Find(tex0, {0, 0, 256, 256});
    ASSERT_NE(past, nullptr);
    EXPECT_NE(past->layerHash[6], 0xDEADu);
    EXPECT_EQ(rig.cache->sourceMap.sources.size(), 1u);
}

// Kept, the source would be sampled past its target's texture: it is
// dropped whatever the texture-inside-target level.
TEST(TextureCacheLookup, SourceReadPastItsTargetsEndIsDroppedAtEveryLevel)
{
    for (uint8_t level : {0, 1, 2}) {
        SCOPED_TRACE(int(level));
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = level;
        LookupRig rig;
        Target* t = rig.AddTarget(0x1000, 4, PSM_C_16, 0, 256, 64);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        const uint64_t tex0 = MakeTex0(0x1000, 4, PSM_C_16, 8, 8);
        Source* s = rig.Find(tex0, {0, 0, 256, 64});
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->target, t);
        EXPECT_EQ(rig.Find(tex0, {0, 0, 256, 64}), s);
        s->layerHash[6] = 0xDEAD;  // marks the old record, whatever address a new one gets
        Source* past = rig.Find(tex0, {0, 0, 256, 256});
        ASSERT_NE(past, nullptr);
        EXPECT_NE(past->layerHash[6], 0xDEADu);
        EXPECT_EQ(rig.cache->sourceMap.sources.size(), 1u);
    }
}

// A draw reading its own frame past the target's end: the walk does not
// grow a target it draws into, so below level 2 a source dropped for that
// would come back as short and be made anew on every draw. Level 2 drops it.
TEST(TextureCacheLookup, OwnFrameReadPastTheTargetKeepsItsSourceBelowLevelTwo)
{
    for (const auto& [level, kept] : {std::pair<uint8_t, bool>{0, true}, {1, true}, {2, false}}) {
        SCOPED_TRACE(int(level));
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = level;
        LookupRig rig;
        Target* t = rig.AddTarget(0x1000, 4, PSM_C_16, 0, 256, 64);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        const uint64_t tex0 = MakeTex0(0x1000, 4, PSM_C_16, 8, 8);
        FRAMERegister frame;
        frame.FBP = 0x1000 / 32;
        frame.FBW = 4;
        frame.PSM = PSM_C_16;
        int made = 0;
        for (int draw = 0; draw < 5; draw++) {
            Source* s = rig.Find(tex0, {0, 0, 256, 256}, 0, false, frame.u64);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->target, t);
            made += s->layerHash[6] != 0xBEEF;
            s->layerHash[6] = 0xBEEF;  // marks this record, whatever address a new one gets
        }
        EXPECT_EQ(made, kept ? 1 : 5);
        EXPECT_EQ(rig.cache->sourceMap.sources.size(), 1u);
    }
}

TEST(TextureCacheLookup, WithAClutTexturePaletteSourcesNeedOne)
{
    ConfigGuard guard;
    auto owned = std::make_unique<RecordingDevice>();
    RecordingDevice* device = owned.get();
    GSSetCurrentDevice(std::move(owned));
    {
        gsstate::RecordingRenderer gs;
        GSTextureCache tc(gs.mem);
        g_texture_cache = &tc;
        TEX0Register tex0(MakeTex0(0x800, 2, PSM_P_8, 7, 6));
        tex0.CBP = 0x2000;
        const GSRect area = {0, 0, 128, 64};
        auto find = [&] { return tc.FindSourceForDraw(tex0.u64, 0, 0, area, nullptr, 0, {.otherKind = true}); };
        gs.mem.clut.UpdatePalette(tex0, TEXARegister());
        ASSERT_EQ(gs.mem.clut.CurrentPaletteTexture(), nullptr);
        Source* expanded = find();
        ASSERT_NE(expanded, nullptr);
        EXPECT_EQ(expanded->paletteTexture, nullptr);
        EXPECT_EQ(find(), expanded);

        // The GPU palette step now gives a CLUT texture.
        ActiveGSConfig.paletteFromTargets = 2;
        GSTexture* palette = device->AcquireTexture(256, 1, 1, GSTexture::PixelFormat::Color);
        gs.paletteSource = palette;
        tex0.CBP = 0x2100;
        gs.mem.clut.UpdatePalette(tex0, TEXARegister());
        GSTexture* clutTexture = gs.mem.clut.CurrentPaletteTexture();
        ASSERT_NE(clutTexture, nullptr);
        Source* indexed = find();
        ASSERT_NE(indexed, nullptr);
        EXPECT_NE(indexed, expanded);
        EXPECT_EQ(indexed->paletteTexture, clutTexture);
        EXPECT_EQ(find(), indexed);
        gs.mem.clut.ReleasePaletteTextures();
        device->ReturnToPool(palette);
        g_texture_cache = nullptr;
    }
    GSSetCurrentDevice(nullptr);
}

TEST(TextureCacheLookup, NewestTargetAtTheBaseWins)
{
    LookupRig rig;
    Target* older = rig.AddTarget(0x1000, 4, PSM_C_32, 0, 256, 128);
    Target* newer = rig.AddTarget(0x1000, 4, PSM_C_32, 0, 256, 128);
    for (Target* t : {older, newer})
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
    older->lastDraw = 3;
    newer->lastDraw = 7;
    Source* s = rig.Find(MakeTex0(0x1000, 4, PSM_C_32, 8, 7), {0, 0, 256, 128});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->target, newer);
}

TEST(TextureCacheLookup, TextureInsideATargetAtAnOffset)
{
    for (uint8_t level : {0, 1}) {
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = level;
        LookupRig rig;
        Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        // Two pages past the target's base: 128 pixels to the right.
        Source* s = rig.Find(MakeTex0(64, 10, PSM_C_32, 6, 6), {0, 0, 64, 64});
        ASSERT_NE(s, nullptr);
        if (level == 0) {
            EXPECT_FALSE(s->fromTarget);
            continue;
        }
        EXPECT_EQ(s->target, t);
        EXPECT_EQ(s->texture, t->texture);
        EXPECT_EQ(Region{s->region}.MinX(), 128);
        EXPECT_EQ(Region{s->region}.MaxX(), 192);
        EXPECT_EQ(Region{s->region}.MinY(), 0);
    }
}

TEST(TextureCacheLookup, RegionOfATextureStartingBeforeATarget)
{
    ConfigGuard guard;
    ActiveGSConfig.TextureInsideTargetLevel = 1;
    LookupRig rig;
    Target* t = rig.AddTarget(64, 10, PSM_C_32, 0, 640, 448);
    t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
    // The texture's buffer starts two pages earlier; its region [128, 192)
    // is the target's first page.
    Source* s = rig.Find(MakeTex0(0, 10, PSM_C_32, 9, 8), {128, 0, 192, 64}, MakeClamp(2, 2, 128, 191, 0, 63));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->target, t);
    EXPECT_EQ(s->texture, t->texture);
    EXPECT_EQ(Region{s->region}.MinX(), -128);
    EXPECT_EQ(Region{s->region}.MaxX(), 64);
}

// A texture whose buffer starts two pages before a target covers it only
// partly: level 1 reads GS memory, level 2 assembles the target's pages and
// GS memory into one texture.
TEST(TextureCacheLookup, PartlyCoveringTargetIsPreloadedByPages)
{
    for (uint8_t level : {1, 2}) {
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = level;
        ActiveGSConfig.PageFill = true;
        LookupRig rig;
        FillMemory(rig.memory, 9);
        Target* t = rig.AddTarget(64, 10, PSM_C_32, 0, 640, 448);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        Source* s = rig.Find(MakeTex0(0, 10, PSM_C_32, 10, 9), {0, 0, 640, 448});
        ASSERT_NE(s, nullptr) << int(level);
        EXPECT_EQ(s->target, nullptr);
        EXPECT_NE(s->texture, t->texture);
        const bool fromPages = std::any_of(rig.device->stretches.begin(), rig.device->stretches.end(),
                                           [&](const auto& r) { return r.source == t->texture; });
        EXPECT_EQ(fromPages, level == 2);
        EXPECT_EQ(s->fromTarget != 0, level == 2);
        if (level == 2) {
            EXPECT_EQ(s->unscaledSize[0], 640);
        } else {
            ExpectMatchesMemory(rig, s, {0, 0, 640, 448});
        }
    }
}

// A depth texture inside a colour target (and the reverse) two pages past its
// base: the blocks of a page are ordered differently, so the offset is that
// of whole pages, not of the first block.
TEST(TextureCacheLookup, DepthAndColourInsideATargetAlignToPages)
{
    struct Case {
        uint32_t texturePsm, targetPsm;
    };
    for (const Case c : {Case{PSM_Z_32, PSM_C_32}, Case{PSM_C_32, PSM_Z_32}, Case{PSM_Z_16, PSM_C_16}}) {
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = 1;
        LookupRig rig;
        Target* t = rig.AddTarget(0, 10, c.targetPsm, 0, 640, 448);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        // A quarter page, two pages in.
        Source* s = rig.Find(MakeTex0(64, 10, c.texturePsm, 5, 4), {0, 0, 32, 16});
        ASSERT_NE(s, nullptr) << c.texturePsm;
        EXPECT_EQ(s->target, t) << c.texturePsm;
        EXPECT_EQ(Region{s->region}.MinX(), 128) << c.texturePsm;
        EXPECT_EQ(Region{s->region}.MinY(), 0) << c.texturePsm;
    }
}

// A P_4 texture at a drawn target: the drawn area goes back to GS memory and
// the texture comes from there. A target in corrected alpha form goes back
// through the readback's own decorrection, without a redraw first.
TEST(TextureCacheLookup, FourBitTextureAtADrawnTargetReadsMemory)
{
    for (const bool corrected : {false, true}) {
        ConfigGuard guard;
        ActiveGSConfig.TargetsFor4BitTextures = true;
        LookupRig rig;
        Target* t = rig.AddTarget(0x1000, 1, PSM_C_32, 0, 64, 32);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        FillTexture(t->texture, 11);
        auto* tex = static_cast<RecordingTexture*>(t->texture);
        if (corrected) {
            // Alpha 0x80 in corrected form.
            for (size_t k = 3; k < tex->pixels.size(); k += 4)
                tex->pixels[k] = 0xFF;
            t->alphaCorrected = 1;
            t->alphaMax = t->alphaMin = 0x80;
        }
        t->drawn = {0, 0, 64, 32};
        Source* s = rig.Find(MakeTex0(0x1000, 1, PSM_P_4, 5, 5), {0, 0, 32, 32});
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->fromTarget);
        EXPECT_TRUE(t->drawn.IsEmpty());
        EXPECT_EQ(t->texture, tex) << corrected;
        const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
        for (int32_t y = 0; y < 32; y += 7)
            for (int32_t x = 0; x < 64; x += 5) {
                const uint32_t want = corrected ? (tex->Pixel32(x, y) & 0x00FFFFFF) | 0x80000000u : tex->Pixel32(x, y);
                ASSERT_EQ(f.ReadPixel(rig.memory, x, y, 0x1000, 1), want) << corrected;
            }
    }
}

// A P_8H texture at a drawn 16-bit target in corrected alpha form: alpha
// 0x40 (0x80 corrected) goes back to GS memory as a clear alpha bit.
TEST(TextureCacheLookup, HighByteTextureAtACorrected16BitTargetReadsItsAlphaBack)
{
    LookupRig rig;
    Target* t = rig.AddTarget(0x1000, 1, PSM_C_16, 0, 64, 64);
    t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
    FillTexture(t->texture, 12);
    auto* tex = static_cast<RecordingTexture*>(t->texture);
    for (size_t k = 3; k < tex->pixels.size(); k += 4)
        tex->pixels[k] = 0x80;
    t->alphaCorrected = 1;
    t->alphaMax = t->alphaMin = 0x40;
    t->drawn = {0, 0, 64, 64};
    ASSERT_NE(rig.Find(MakeTex0(0x1000, 1, PSM_P_8H, 6, 6), {0, 0, 64, 64}), nullptr);
    EXPECT_TRUE(t->drawn.IsEmpty());
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_16);
    for (int32_t y = 0; y < 64; y += 7)
        for (int32_t x = 0; x < 64; x += 5)
            ASSERT_EQ(f.ReadPixel(rig.memory, x, y, 0x1000, 1) & 0x8000, 0u) << x << "," << y;
}

TEST(TextureCacheLookup, DepthTextures)
{
    ConfigGuard guard;
    LookupRig rig;
    GSTextureCache& tc = *rig.cache;
    const GSRect area = {0, 0, 64, 64};

    // Nothing at all: no recursion without the colour search, memory with it.
    EXPECT_EQ(tc.FindDepthSourceForDraw(MakeTex0(0x800, 1, PSM_Z_32, 6, 6), 0, 0, area, 0, {}), nullptr);
    Source* fromMemory =
        tc.FindDepthSourceForDraw(MakeTex0(0x800, 1, PSM_Z_32, 6, 6), 0, 0, area, 0, {.otherKind = true});
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_FALSE(fromMemory->fromTarget);

    // Of two depth targets at the base, age 0 wins over an age-1 candidate.
    Target* young = rig.AddTarget(0x1000, 4, PSM_Z_32, 1, 256, 256, GSTexture::PixelFormat::DepthStencil);
    Target* aged = rig.AddTarget(0x1000, 4, PSM_Z_32, 1, 256, 256, GSTexture::PixelFormat::DepthStencil);
    young->used = aged->used = 1;
    aged->age = 1;
    Source* s = tc.FindDepthSourceForDraw(MakeTex0(0x1000, 4, PSM_Z_32, 8, 8), 0, 0, area, 0, {.otherKind = true});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->target, young);

    // Two pages into a depth target: a region from the translated offset.
    Target* wide = rig.AddTarget(0, 10, PSM_Z_32, 1, 640, 448, GSTexture::PixelFormat::DepthStencil);
    wide->used = 1;
    Source* paged = tc.FindDepthSourceForDraw(MakeTex0(64, 10, PSM_Z_32, 6, 6), 0, 0, area, 0, {.otherKind = true});
    ASSERT_NE(paged, nullptr);
    EXPECT_EQ(paged->target, wide);
    EXPECT_EQ(Region{paged->region}.MinX(), 128);
    EXPECT_EQ(Region{paged->region}.MinY(), 0);

    // Depth isolation: nothing, even with a cached source.
    ActiveGSConfig.DepthIsolation = true;
    EXPECT_EQ(tc.FindDepthSourceForDraw(MakeTex0(0x1000, 4, PSM_Z_32, 8, 8), 0, 0, area, 0, {.otherKind = true}),
              nullptr);
}

// P_8 indices read from an alpha-corrected render target see the GS's alpha:
// the correction is undone in the target before the conversion.
TEST(TextureCacheSources, IndexConversionRemovesTheAlphaCorrectionFirst)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0x1000, 2, PSM_C_32, 0, 128, 64);
    t->alphaCorrected = 1;
    t->alphaMax = 0x80;
    rig.device->stretches.clear();
    Source* s = rig.cache->CreateSource(MakeTex0(0x1000, 2, PSM_P_8, 7, 6), 0, 0, t, 0, 0, nullptr, nullptr, nullptr,
                                        {}, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(t->alphaCorrected, 0);
    ASSERT_FALSE(rig.device->stretches.empty());
    EXPECT_EQ(rig.device->stretches.front().word, MakeConvertCopyWord(ShaderConvert::RTA_DECORRECTION));
    const auto decorrect = std::find(rig.device->calls.begin(), rig.device->calls.end(), "StretchRectConvert");
    const auto convert = std::find(rig.device->calls.begin(), rig.device->calls.end(), "ConvertToPaletteIndexTexture");
    ASSERT_NE(convert, rig.device->calls.end());
    EXPECT_LT(decorrect, convert);
}

uint64_t Frame(uint32_t fbp, uint32_t fbw)
{
    FRAMERegister f;
    f.FBP = fbp;
    f.FBW = fbw;
    return f.u64;
}

// A colour target whose colour bits the depth target at its base holds: the
// depth is copied in before it is sampled, unless the depth target's dirty
// areas meet the texture.
TEST(TextureCacheLookup, ColourHeldByTheDepthTargetIsCopiedIn)
{
    for (bool dirtyDepth : {false, true}) {
        LookupRig rig;
        Target* c = rig.AddTarget(0x1000, 4, PSM_C_32, 0, 256, 256);
        c->used = 1;
        c->otherKindColor = 1;
        c->alphaLowValid = c->alphaHighValid = 1;
        Target* d = rig.AddTarget(0x1000, 4, PSM_Z_32, 1, 256, 256, GSTexture::PixelFormat::DepthStencil);
        d->colorValid = 1;
        d->texture->state = GSTexture::ContentState::Valid;
        if (dirtyDepth)
            d->AddDirtyArea({0, 0, 64, 64}, PSM_Z_32, 4, 15, 0);
        rig.device->stretches.clear();
        Source* s = rig.cache->FindSourceForDraw(MakeTex0(0x1000, 4, PSM_C_32, 8, 8), 0, 0, {0, 0, 256, 256}, nullptr,
                                                 0, {.needsAlpha = false});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(c->colorValid, dirtyDepth ? 0 : 1) << dirtyDepth;
        const bool copied = std::any_of(rig.device->stretches.begin(), rig.device->stretches.end(),
                                        [&](const auto& r) { return r.source == d->texture; });
        EXPECT_EQ(copied, !dirtyDepth);
        EXPECT_EQ(s->target == c, !dirtyDepth);
    }
}

// The depth-format lookup takes the colour target at the same base when it
// holds alpha: its colour comes from the depth target first; when that copy
// cannot be had (no texture for the larger size), the depth target stays.
TEST(TextureCacheLookup, DepthLookupTakesTheColourTargetOnlyWithItsColour)
{
    for (bool failCopy : {false, true}) {
        LookupRig rig;
        Target* d = rig.AddTarget(0x1000, 4, PSM_Z_32, 1, 256, 256, GSTexture::PixelFormat::DepthStencil);
        d->used = 1;
        Target* k = rig.AddTarget(0x1000, 4, PSM_C_32, 0, 128, 128);
        k->alphaLowValid = k->alphaHighValid = 1;
        if (failCopy)
            rig.device->failCreates = 4;
        Source* s = rig.cache->FindDepthSourceForDraw(MakeTex0(0x1000, 4, PSM_Z_32, 8, 8), 0, 0, {0, 0, 64, 64}, 0, {});
        rig.device->failCreates = 0;
        ASSERT_NE(s, nullptr) << failCopy;
        EXPECT_EQ(s->target, failCopy ? d : k);
        EXPECT_EQ(k->colorValid, failCopy ? 0 : 1);
        if (!failCopy) {
            EXPECT_EQ(k->unscaledSize[0], 256);
        }
    }
}

// A texture wider than the target at its base, with the setting for
// mismatched widths, is assembled from the target's pages.
TEST(TextureCacheLookup, AnotherWidthAtTheBaseIsPreloadedFromPages)
{
    for (bool setting : {false, true}) {
        ConfigGuard guard;
        ActiveGSConfig.PreloadMismatchedWidths = setting;
        LookupRig rig;
        FillMemory(rig.memory, 5);
        Target* t = rig.AddTarget(0, 5, PSM_C_32, 0, 320, 448);
        t->used = 1;
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        Source* s = rig.Find(MakeTex0(0, 10, PSM_C_32, 10, 6), {0, 0, 640, 64});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->target, setting ? nullptr : t);
        EXPECT_EQ(s->texture != t->texture, setting);
        EXPECT_TRUE(s->fromTarget);
        if (setting) {
            EXPECT_EQ(s->unscaledSize[0], 640);
            EXPECT_TRUE(std::any_of(rig.device->stretches.begin(), rig.device->stretches.end(), [&](const auto& r) {
                return r.source == t->texture && r.destination == s->texture;
            }));
        }
    }
}

// A 16-bit shuffle texture two pages into a 32-bit target: the offset comes
// from the 32-bit layout of half the rows.
TEST(TextureCacheLookup, AShuffleInsideATargetUsesItsLayout)
{
    ConfigGuard guard;
    ActiveGSConfig.TextureInsideTargetLevel = 1;
    LookupRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    t->used = 1;
    t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
    Source* s = rig.Find(MakeTex0(64, 10, PSM_C_16, 6, 6), {0, 0, 64, 64}, 0, true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->target, t);
    EXPECT_EQ(Region{s->region}.MinX(), 128);
    EXPECT_EQ(Region{s->region}.MinY(), 0);
}

// A 16-bit shuffle with no target: at the frame's own base it gets a C_32
// target of half the rows; elsewhere a C_32 source from GS memory.
TEST(TextureCacheLookup, AShuffleOfItsOwnFrameGetsA32BitTarget)
{
    for (bool ownFrame : {true, false}) {
        LookupRig rig;
        const uint64_t frame = Frame(ownFrame ? 0x1000 / 32 : 0x2000 / 32, 10);
        Source* s = rig.cache->FindSourceForDraw(MakeTex0(0x1000, 10, PSM_C_16, 10, 8), 0, 0, {0, 0, 640, 256}, nullptr,
                                                 frame, {.otherKind = true, .possibleShuffle = true});
        ASSERT_NE(s, nullptr) << ownFrame;
        if (ownFrame) {
            ASSERT_EQ(rig.cache->targets[0].size(), 1u);
            Target* t = rig.cache->targets[0][rig.cache->targets[0].First()];
            EXPECT_EQ(t->BaseBlock(), 0x1000u);
            EXPECT_EQ(t->Psm(), static_cast<uint32_t>(PSM_C_32));
            EXPECT_EQ(t->TEX0.TBW, 10u);
            EXPECT_EQ(t->unscaledSize[1], 128);
            EXPECT_EQ(s->target, t);
        } else {
            EXPECT_TRUE(rig.cache->targets[0].empty());
            EXPECT_EQ(s->Psm(), static_cast<uint32_t>(PSM_C_32));
            EXPECT_FALSE(s->fromTarget);
        }
    }
}

// A target under the texture, with dirty areas or clean, grows toward what
// the draw reads, no further than a repeating axis reaches: its buffer width
// across; down, twice its valid height, or the end of the repeat period when
// the read wraps (the device repeats the source at its own size): 1 << TH at
// most 1024 rows below the texture's origin, the region's end for a region
// repeat, and no further than GS memory reaches.
TEST(TextureCacheLookup, TargetGrowsTowardTheDraw)
{
    struct Case {
        const char* what;
        bool dirty;
        uint32_t targetBp, texBp, TH, wms, wmt, minv, maxv;
        int32_t validBottom, areaBottom;
        int32_t right, bottom;
        uint32_t bw = 4, TW = 9;
        int32_t areaRight = 512;
    };
    const Case cases[] = {
        {"clamp", true, 0x1000, 0x1000, 9, 1, 1, 0, 0, 128, 400, 512, 400},
        {"repeat inside a period", true, 0x1000, 0x1000, 9, 0, 0, 0, 0, 128, 400, 256, 256},
        {"repeat inside a period, clean", false, 0x1000, 0x1000, 9, 1, 0, 0, 0, 128, 400, 512, 256},
        {"region repeat across", true, 0x1000, 0x1000, 9, 3, 1, 0, 0, 128, 400, 256, 400},
        {"wrapping repeat", true, 0x1000, 0x1000, 8, 1, 0, 0, 0, 64, 400, 512, 256},
        {"wrapping repeat, clean", false, 0x1000, 0x1000, 8, 1, 0, 0, 0, 64, 400, 512, 256},
        {"a page row below the base", true, 0x1000, 0x1080, 8, 1, 0, 0, 0, 128, 400, 256, 288},
        {"region repeat past TH", false, 0x1000, 0x1000, 6, 1, 3, 0xFF, 0, 32, 256, 512, 256},
        // Four page rows from the base to the end of GS memory: the period
        // stops there, not at 1 << TH. A read that wraps meets a target at
        // its base only when it spans all of GS memory and ends in the page
        // before its first: 1024 rows of 16 pages, 1000 pixels across.
        {"wrapping repeat near the end of memory", true, 0x3800, 0x3800, 10, 0, 0, 0, 0, 32, 1024, 1024, 128, 16, 10,
         1000},
        {"wrapping repeat near the end of memory, clean", false, 0x3800, 0x3800, 10, 0, 0, 0, 0, 32, 1024, 1024, 128,
         16, 10, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LookupRig rig;
        FillMemory(rig.memory, 4);
        Target* t = rig.AddTarget(c.targetBp, c.bw, PSM_C_32, 0, static_cast<int32_t>(c.bw) * 64, c.validBottom);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = t->is32Bit = 1;
        if (c.dirty)
            t->AddDirtyArea({0, 0, 64, 64}, PSM_C_32, c.bw, 7, 0);
        Source* s = rig.Find(MakeTex0(c.texBp, c.bw, PSM_C_32, c.TW, c.TH), {0, 0, c.areaRight, c.areaBottom},
                             MakeClamp(c.wms, c.wmt, 0, 0, c.minv, c.maxv));
        ASSERT_NE(s, nullptr);
        if (c.texBp == c.targetBp) {
            ASSERT_EQ(s->target, t);
        }
        EXPECT_EQ(t->valid, (GSRect{0, 0, c.right, c.bottom}));
        EXPECT_EQ(t->unscaledSize[0], c.right);
        EXPECT_EQ(t->unscaledSize[1], c.bottom);
        // The grown bands came from GS memory with the dirty area.
        EXPECT_TRUE(t->dirty.empty());
    }
}

// A shuffle texture two pages into a 32-bit target with a dirty area: where
// the page rule refuses (an origin off a page) the area comes from the block
// walk, and a depth texture in a colour target is aligned to whole pages
// first. A fully dirty area inside the request leaves the target, which
// holds more than it, and is uploaded for the draw.
TEST(TextureCacheLookup, DirtyTargetPastTheBaseTranslatesTheRequest)
{
    struct Case {
        uint32_t psm;
        GSRect area;
        uint64_t clamp;
        GSRect dirty;
        bool uploaded;
    };
    const Case cases[] = {
        // The page walk reaches rows 16-32; the block walk ends at row 8.
        {PSM_C_16, {8, 0, 72, 64}, MakeClamp(2, 2, 8, 71, 0, 63), {128, 16, 256, 32}, false},
        // 80 rows of Z_16 are three of the target's page rows once aligned.
        {PSM_Z_16, {0, 0, 32, 80}, 0, {128, 64, 192, 96}, true},
    };
    for (const Case& c : cases) {
        LookupRig rig;
        Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = t->is32Bit = 1;
        t->AddDirtyArea(c.dirty, PSM_C_32, 10, 15, 0);
        rig.Find(MakeTex0(0x40, 10, c.psm, 10, 9), c.area, c.clamp, true);
        ASSERT_FALSE(rig.cache->targets[0].empty()) << c.psm;
        EXPECT_EQ(t->dirty.size(), c.uploaded ? 0u : 1u) << c.psm;
    }
}

// ---- Writes ----

TEST(TextureCacheInvalidate, UploadOverATarget)
{
    struct Case {
        GSRect upload;
        bool stays;
    };
    for (const Case& c : {Case{{0, 0, 256, 128}, false}, Case{{0, 0, 256, 64}, true}}) {
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0x1000, 4, PSM_C_32, 0, 256, 128);
        rig.AddSource(MakeTex0(0x1000, 4, PSM_C_32, 8, 7), t);
        rig.cache->InvalidateWrittenMemory(GSAddressHelper::Make(0x1000, 4, PSM_C_32), c.upload, true);
        EXPECT_EQ(!rig.cache->targets[0].empty(), c.stays);
        EXPECT_TRUE(rig.cache->sourceMap.sources.empty());  // the source read the written page
        if (c.stays) {
            EXPECT_EQ(t->dirty.size(), 1u);
        }
    }
}

TEST(TextureCacheInvalidate, AlphaOnlyWritesClearAlphaFlags)
{
    struct Case {
        uint32_t targetPsm, writePsm;
        uint8_t low, high;  // flags left
        bool stays;
    };
    const Case cases[] = {
        {PSM_C_32, PSM_P_8H, 0, 0, true},
        {PSM_C_24, PSM_P_4HL, 0, 1, true},
        {PSM_C_24, PSM_P_4HH, 1, 0, true},
        {PSM_C_32, PSM_C_32, 0, 0, false},
    };
    for (const Case& c : cases) {
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0x1000, 4, c.targetPsm, 0, 256, 128);
        t->alphaLowValid = t->alphaHighValid = t->colorValid = 1;
        rig.cache->InvalidateWrittenMemory(GSAddressHelper::Make(0x1000, 4, c.writePsm), {0, 0, 256, 128}, true);
        ASSERT_EQ(!rig.cache->targets[0].empty(), c.stays) << c.writePsm;
        if (!c.stays)
            continue;
        EXPECT_EQ(t->alphaLowValid, c.low) << c.writePsm;
        EXPECT_EQ(t->alphaHighValid, c.high) << c.writePsm;
        EXPECT_EQ(t->colorValid, 1);
    }
}

TEST(TextureCacheInvalidate, ChannelValidityTable)
{
    struct Case {
        int kind;
        uint32_t psm;
        uint32_t mask;
        bool stays;
        uint8_t low, high, colour;
    };
    const Case cases[] = {
        {0, PSM_C_32, 0, false, 0, 0, 0},
        {0, PSM_C_32, 0xFF000000u, true, 1, 1, 0},
        {0, PSM_C_32, 0x00FFFFFFu, true, 0, 0, 1},
        {1, PSM_Z_32, 0xFFFFFFFFu, false, 0, 0, 0},
        {1, PSM_Z_32, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0x800, 4, c.psm, c.kind, 256, 64,
                                  c.kind ? GSTexture::PixelFormat::DepthStencil : GSTexture::PixelFormat::Color);
        t->alphaLowValid = t->alphaHighValid = t->colorValid = 1;
        // The same base in the other list, its colour flagged as held there.
        Target* other = rig.AddTarget(0x800, 4, c.kind ? PSM_C_32 : PSM_Z_32, c.kind ^ 1, 256, 64);
        other->otherKindColor = 1;
        rig.cache->UpdateTargetChannelValidity(c.kind, 0x800, c.psm, c.mask, false);
        const bool present = rig.cache->targets[c.kind].size() == 1;
        ASSERT_EQ(present, c.stays) << std::hex << c.mask;
        if (c.stays) {
            EXPECT_EQ(t->alphaLowValid, c.low);
            EXPECT_EQ(t->alphaHighValid, c.high);
            EXPECT_EQ(t->colorValid, c.colour);
        } else {
            EXPECT_EQ(other->otherKindColor, 0);
        }
    }
}

TEST(TextureCacheInvalidate, FindTargetCovering)
{
    ConfigGuard guard;
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    rig.AddTarget(0x3000, 4, PSM_C_32, 0, 256, 64);  // now at the head
    EXPECT_EQ(tc.FindTargetCovering(0, 0, 0, 0), nullptr);
    EXPECT_EQ(tc.FindTargetCovering(0, 10, 0, 0), t);

    const uint32_t thirdRow = 2 * 10 * 32;
    EXPECT_EQ(tc.FindTargetCovering(thirdRow, 10, 0, thirdRow), nullptr);
    ActiveGSConfig.TextureInsideTargetLevel = 1;
    rig.AddTarget(0x3800, 4, PSM_C_32, 0, 256, 64);
    EXPECT_EQ(tc.FindTargetCovering(thirdRow, 10, 0, thirdRow), t);
    EXPECT_EQ(tc.targets[0][tc.targets[0].First()], t);
    EXPECT_EQ(tc.FindTargetCovering(thirdRow + 32, 10, 0, thirdRow + 32), nullptr);  // not a row start
}

TEST(TextureCacheInvalidate, RenderOnlyFillLeavesTheFilledTarget)
{
    TextureCacheRig rig;
    Target* filled = rig.AddTarget(0x1000, 4, PSM_C_32, 0, 256, 64);
    Target* depth = rig.AddTarget(0x1000, 4, PSM_Z_32, 1, 256, 64, GSTexture::PixelFormat::DepthStencil);
    filled->colorValid = depth->colorValid = 1;
    rig.cache->InvalidateTargetsInBlockRange(0x1000, filled->endBlock, PSM_C_32, 4, 0, true);
    EXPECT_EQ(rig.cache->targets[0].size(), 1u);
    EXPECT_EQ(rig.cache->targets[1].size(), 1u);
    EXPECT_TRUE(filled->dirty.empty());
    EXPECT_EQ(filled->colorValid, 1);
    // Without renderOnly the depth target at the base goes.
    rig.cache->InvalidateTargetsInBlockRange(0x1000, filled->endBlock, PSM_Z_32, 4, 0, false);
    EXPECT_TRUE(rig.cache->targets[1].empty());
}

// ---- Reads ----

struct ReadRig : TextureCacheRig {
    Target* Drawn(uint32_t bp, int32_t w, int32_t h, uint32_t seed)
    {
        Target* t = AddTarget(bp, 1, PSM_C_32, 0, w, h);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        FillTexture(t->texture, seed);
        t->drawn = {0, 0, w, h};
        return t;
    }
    bool MemoryHolds(const Target* t, const GSRect& r)
    {
        auto* tex = static_cast<RecordingTexture*>(t->texture);
        const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
        for (int32_t y = r.y0; y < r.y1; y++)
            for (int32_t x = r.x0; x < r.x1; x++)
                if (f.ReadPixel(memory, x, y, t->BaseBlock(), 1) != tex->Pixel32(x, y))
                    return false;
        return true;
    }
};

TEST(TextureCacheGuestRead, OverlappingTargetsWriteBackOldestFirst)
{
    ReadRig rig;
    // The older one spans two pages, the newer one its second page.
    rig.Drawn(0x2000, 64, 64, 1);
    Target* newer = rig.Drawn(0x2020, 64, 32, 2);
    rig.cache->InvalidateForGuestRead(0x2020, 1, PSM_C_32, {0, 0, 64, 32}, false);
    EXPECT_TRUE(rig.MemoryHolds(newer, {0, 0, 64, 32}));
}

TEST(TextureCacheGuestRead, SkippedReadbacks)
{
    ConfigGuard guard;
    {
        ReadRig rig;
        ActiveGSConfig.ReadbackMode = 2;
        Target* t = rig.Drawn(0x1000, 64, 32, 3);
        rig.cache->InvalidateForGuestRead(0x1000, 1, PSM_C_32, {0, 0, 64, 32}, false);
        EXPECT_EQ(rig.memory.Words()[0x1000 * 64], 0u);
        EXPECT_FALSE(t->drawn.IsEmpty());
        ActiveGSConfig.ReadbackMode = 0;
        rig.cache->InvalidateForGuestRead(0x1000, 1, PSM_C_32, {0, 0, 64, 32}, false);
        EXPECT_TRUE(rig.MemoryHolds(t, {0, 0, 64, 32}));
        EXPECT_TRUE(t->drawn.IsEmpty());
    }
    {
        // GS memory is newer than the target over the whole read.
        ReadRig rig;
        Target* t = rig.Drawn(0x1000, 64, 32, 4);
        t->AddDirtyArea({0, 0, 64, 32}, PSM_C_32, 1, 15, 0);
        t->drawn = {0, 0, 64, 32};
        rig.cache->InvalidateForGuestRead(0x1000, 1, PSM_C_32, {0, 0, 64, 32}, false);
        EXPECT_EQ(rig.memory.Words()[0x1000 * 64], 0u);
    }
}

// ---- Against a plain decode ----

// The parameter is the texture-preload level.
class TextureCacheDifferential : public ::testing::TestWithParam<uint8_t> {
protected:
    TextureCacheDifferential() { ActiveGSConfig.TexturePreloading = GetParam(); }
    ConfigGuard guard;
    TextureCacheRig rig;
};

TEST_P(TextureCacheDifferential, SourcesMatchMemoryAfterRandomUploads)
{
    FillMemory(rig.memory, 21);
    std::mt19937 rng(77 + GetParam());
    const uint32_t psms[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S};
    const uint64_t texas[] = {0, 0x0000008000ull | 0x80, 0x4000000010ull};
    for (int step = 0; step < 300; step++) {
        const uint32_t psm = psms[rng() % 4];
        const uint32_t bp = (rng() % 8) * 64;
        const uint32_t bw = 1 + rng() % 2;
        if (rng() % 3 == 0) {
            // A host upload: the cache is told before the memory changes.
            const int32_t x = static_cast<int32_t>(rng() % 64), y = static_cast<int32_t>(rng() % 64);
            const GSRect r = {x, y, x + 1 + static_cast<int32_t>(rng() % 40), y + 1 + static_cast<int32_t>(rng() % 40)};
            rig.cache->InvalidateWrittenMemory(GSAddressHelper::Make(bp, bw, psm), r, true);
            const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
            for (int32_t py = r.y0; py < r.y1; py++)
                for (int32_t px = r.x0; px < r.x1; px++)
                    f.WritePixel(rig.memory, px, py, rng(), bp, bw);
            continue;
        }
        const uint32_t tw = 4 + rng() % 3, th = 4 + rng() % 3;
        const uint64_t tex0 = MakeTex0(bp, bw, psm, tw, th);
        const GSRect area = {0, 0, 1 << tw, 1 << th};
        Source* s = rig.cache->FindSourceForDraw(tex0, texas[rng() % 3], 0, area, nullptr, 0, {.otherKind = true});
        ASSERT_NE(s, nullptr);
        ExpectMatchesMemory(rig, s, area);
        if (HasFailure())
            return;
    }
}

// Draws recorded as target writes, uploads and guest reads in random order:
// sources from GS memory match it, and a read of a clean target's area gives
// the target's pixels.
TEST_P(TextureCacheDifferential, TargetWritesAndGuestReads)
{
    FillMemory(rig.memory, 31);
    std::mt19937 rng(5 + GetParam());
    const uint32_t bases[] = {0x1000, 0x1080, 0x1100};
    std::vector<Target*> drawn;
    for (uint32_t bp : bases) {
        Target* t = rig.AddTarget(bp, 1, PSM_C_32, 0, 64, 64);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        drawn.push_back(t);
    }
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
    size_t readsChecked = 0, memorySources = 0;
    for (int step = 0; step < 200; step++) {
        const size_t k = rng() % 3;
        Target* t = nullptr;
        for (uint16_t i = rig.cache->targets[0].First(); i; i = rig.cache->targets[0].Next(i))
            if (rig.cache->targets[0][i] == drawn[k])
                t = drawn[k];
        const uint32_t bp = bases[k];
        const int32_t x = static_cast<int32_t>(rng() % 48), y = static_cast<int32_t>(rng() % 48);
        const GSRect r = {x, y, x + 1 + static_cast<int32_t>(rng() % 16), y + 1 + static_cast<int32_t>(rng() % 16)};
        switch (rng() % 4) {
        case 0:
            if (t) {
                // A draw into the target: the sources reading it go.
                FillTexture(t->texture, static_cast<uint32_t>(rng()));
                t->drawn = {0, 0, 64, 64};
                t->lastDraw = step;
                rig.cache->InvalidateWrittenMemory(GSAddressHelper::Make(bp, 1, PSM_C_32), {0, 0, 64, 64}, false);
            }
            break;
        case 1: {
            // Now and then an upload over the whole target, which drops it:
            // later lookups read GS memory.
            const GSRect w = rng() % 8 == 0 ? GSRect{0, 0, 64, 64} : r;
            rig.cache->InvalidateWrittenMemory(GSAddressHelper::Make(bp, 1, PSM_C_32), w, true);
            for (int32_t py = w.y0; py < w.y1; py++)
                for (int32_t px = w.x0; px < w.x1; px++)
                    f.WritePixel(rig.memory, px, py, rng(), bp, 1);
            break;
        }
        case 2:
            if (t && t->dirty.empty() && !t->drawn.IsEmpty()) {
                const GSRect held = t->drawn;
                rig.cache->InvalidateForGuestRead(bp, 1, PSM_C_32, r, false);
                auto* tex = static_cast<RecordingTexture*>(t->texture);
                for (int32_t py = std::max(r.y0, held.y0); py < std::min(r.y1, held.y1); py++) {
                    for (int32_t px = std::max(r.x0, held.x0); px < std::min(r.x1, held.x1); px++) {
                        ASSERT_EQ(f.ReadPixel(rig.memory, px, py, bp, 1), tex->Pixel32(px, py)) << step;
                        readsChecked++;
                    }
                }
            }
            break;
        default: {
            const uint64_t tex0 = MakeTex0(bp, 1, PSM_C_32, 6, 6);
            Source* s = rig.cache->FindSourceForDraw(tex0, 0, 0, {0, 0, 64, 64}, nullptr, 0, {.otherKind = true});
            ASSERT_NE(s, nullptr);
            if (!s->fromTarget) {
                ExpectMatchesMemory(rig, s, {0, 0, 64, 64});
                memorySources++;
            }
            if (HasFailure())
                return;
        }
        }
    }
    EXPECT_GT(readsChecked, 0u);
    EXPECT_GT(memorySources, 0u);
}

INSTANTIATE_TEST_SUITE_P(Preload, TextureCacheDifferential, ::testing::Values(0, 1, 2));

}  // namespace
