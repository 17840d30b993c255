// The texture-cache rig shared by its tests and bench: a GS memory, the
// recording device made current, a fake renderer and the cache.
#pragma once

#include "GSActiveConfig.h"
#include "GSDrawTypes.h"
#include "RecordingDevice.h"
#include "Renderers/HW/GSTextureCache.h"

#include <memory>
#include <random>

// Settings changed by a test go back at its end.
struct ConfigGuard {
    // The member initialiser copies the whole global configuration when the guard is built, so the
    // guard has to be declared before the first setting is changed. The destructor also runs when
    // a failed ASSERT returns early from the test body.
    GSConfig saved = ActiveGSConfig;
    ~ConfigGuard() { ActiveGSConfig = saved; }
};

// The cast is unchecked, so t must come from a RecordingDevice. One generator step is spent on
// each byte and its low 8 bits are kept, which makes the contents repeatable for a given seed and
// texture size.
inline void FillTexture(GSTexture* t, uint32_t seed)
{
    auto* rt = static_cast<RecordingTexture*>(t);
    std::mt19937 rng(seed);
    for (auto& b : rt->pixels)
        b = static_cast<uint8_t>(rng());
}

// Overwrites the whole of GS memory, one 32-bit word per generator step, so anything a test places
// by hand has to be written after this call.
inline void FillMemory(GSLocalMemory& mem, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
        mem.Words()[i] = rng();
}

class FakeTextureCacheRenderer final : public GSTextureCacheRenderer {
public:
    float UpscaleFactor() const override { return upscale; }
    // A frame match counts whatever ignoreDepth says, and a depth match counts only when it is
    // false. With both bases left at ~0u no ordinary block address matches, so a test opts in by
    // setting them.
    bool TextureIsDrawTarget(uint32_t bp, bool ignoreDepth) override
    {
        return bp == frameBase || (!ignoreDepth && bp == depthBase);
    }
    const GSTexture* LastDisplayedTexture() const override { return displayed; }
    void RaiseNewestDrawShown(int64_t draw) override { newestShown = std::max(newestShown, draw); }
    // The mask keeps the index inside the eight entries: level 8 reads entry 0 again.
    uint64_t MipLevelTex0(int level) const override { return mipTex0[level & 7]; }
    uint32_t DrawFrameBase() const override { return frameBase; }
    uint32_t DrawDepthBase() const override { return depthBase; }
    // Both accessors hand out the same vector, so an edit made through one is seen through the
    // other, and neither returns null.
    const std::vector<GSTransferRecord>* RecentTransfers() const override { return &transfers; }
    std::vector<GSTransferRecord>* EditableRecentTransfers() override { return &transfers; }
    uint32_t DrawFrameWidth() const override { return frameWidth; }

    float upscale = 1.0f;
    const GSTexture* displayed = nullptr;
    int64_t newestShown = 0;
    uint64_t mipTex0[8] = {};
    uint32_t frameBase = ~0u;
    uint32_t depthBase = ~0u;
    uint32_t frameWidth = 0;
    std::vector<GSTransferRecord> transfers;
};

// A listed target with a texture of w x h at scale 1.
inline GSTextureCache::Target* AddTestTarget(GSTextureCache& cache, RecordingDevice& device, uint32_t bp, uint32_t bw,
                                             uint32_t psm, int kind, int32_t w, int32_t h,
                                             GSTexture::PixelFormat format = GSTexture::PixelFormat::Color)
{
    // The bare pointer is handed to AdoptTarget below. Tests work with the pointer that call
    // returns and do not delete it themselves.
    auto* t = new GSTextureCache::Target(bp, bw, psm, kind);
    t->texture = device.AcquireRenderTarget(w, h, format, false);
    t->unscaledSize[0] = w;
    t->unscaledSize[1] = h;
    t->ExtendValidRect({0, 0, w, h}, true);
    return cache.AdoptTarget(t);
}

// A source of TEX0 owning a texture of its size, or taken from a target.
inline GSTextureCache::Source* AddTestSource(GSTextureCache& cache, RecordingDevice& device, uint64_t tex0,
                                             GSTextureCache::Target* from = nullptr,
                                             GSTexture::PixelFormat format = GSTexture::PixelFormat::Color)
{
    auto* s = new GSTextureCache::Source;
    // TEX0 has to be set first, because the texture size below is read from its TW and TH.
    s->TEX0 = TEX0Register(tex0);
    if (from) {
        // The source points at the target's own texture object instead of a copy, so pixels
        // written to one are seen in the other. The shared and fromTarget marks and the back
        // pointer record this.
        s->texture = from->texture;
        s->shared = 1;
        s->fromTarget = 1;
        s->target = from;
    } else {
        // TW and TH are powers of two: 8 and 6 give a texture of 256 x 64.
        s->texture = device.AcquireTexture(1 << s->TEX0.TW, 1 << s->TEX0.TH, 1, format);
    }
    return cache.AdoptSource(s);
}

struct TextureCacheRig {
    TextureCacheRig()
    {
        auto owned = std::make_unique<RecordingDevice>();
        // The plain pointer is taken before the move, since owned is empty afterwards. The device
        // is made current before the cache is built.
        device = owned.get();
        GSSetCurrentDevice(std::move(owned));
        cache = std::make_unique<GSTextureCache>(memory, &renderer);
        g_texture_cache = cache.get();
    }
    ~TextureCacheRig()
    {
        // The cache goes while the device is still current. Left to member destruction it would
        // outlive the device, as members are destroyed only after this body has run.
        cache.reset();
        GSSetCurrentDevice(nullptr);
    }

    GSTextureCache::Target* AddTarget(uint32_t bp, uint32_t bw, uint32_t psm, int kind, int32_t w, int32_t h,
                                      GSTexture::PixelFormat format = GSTexture::PixelFormat::Color)
    {
        return AddTestTarget(*cache, *device, bp, bw, psm, kind, w, h, format);
    }
    GSTextureCache::Source* AddSource(uint64_t tex0, GSTextureCache::Target* from = nullptr,
                                      GSTexture::PixelFormat format = GSTexture::PixelFormat::Color)
    {
        return AddTestSource(*cache, *device, tex0, from, format);
    }

    GSLocalMemory memory;
    // Not owned: the current-device slot holds the device, and the pointer is dead once that slot
    // is emptied.
    RecordingDevice* device = nullptr;
    FakeTextureCacheRenderer renderer;
    std::unique_ptr<GSTextureCache> cache;
};

// tw and th are base-2 logarithms, not sizes in texels.
inline uint64_t MakeTex0(uint32_t bp, uint32_t bw, uint32_t psm, uint32_t tw, uint32_t th)
{
    TEX0Register t;
    t.TBP0 = bp;
    t.TBW = bw;
    t.PSM = psm;
    t.TW = tw;
    t.TH = th;
    return t.u64;
}
