// The texture pool: matching, limits and ageing, every acquisition variant,
// pending clears, the depth-as-colour helper and ResizeTexture.
#include "GSDevice.h"

#include "EmuLog.h"
#include "GSLog.h"
#include "HWDrawSetup.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int kLogError = 1;

// Rounds out to multiples of 64 for the helper's copies.
GSRect AlignOut64(const GSRect& r)
{
    // Left and top edges round down, also for negative values, and right and bottom edges round
    // up, so {70, 10, 130, 64} becomes {64, 0, 192, 64}. An edge already on a multiple of 64 stays
    // put.
    return {r.x0 & ~63, r.y0 & ~63, static_cast<int32_t>((int64_t{r.x1} + 63) & ~int64_t{63}),
            static_cast<int32_t>((int64_t{r.y1} + 63) & ~int64_t{63})};
}

bool Contains(const GSRect& outer, const GSRect& inner)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

} // namespace

// Looks for an idle texture that matches on usage, format, size and level count, and creates one
// if none will do. The size is clamped before the search, so the texture returned can differ in
// size from the request. The result has left the pool and belongs to the caller until ReturnToPool
// or delete. It is null only when creation fails twice.
GSTexture* GSDevice::PoolFetch(uint8_t usage, int32_t width, int32_t height, int32_t levels,
                               GSTexture::PixelFormat format, bool clear, bool takeAny)
{
    // Guest-driven sizes: 0, negative and oversized requests all get a
    // texture the device can make. A device not yet opened has no limit.
    const int32_t maxSize = features.maxTextureSize > 0 ? features.maxTextureSize : INT32_MAX;
    const int32_t w = width < 2 ? 1 : std::min(width, maxSize);
    const int32_t h = height < 2 ? 1 : std::min(height, maxSize);

    FastList<GSTexture*>& pool = PoolFor(usage);
    auto matches = [&](const GSTexture* t) {
        return t->usage == usage && t->format == format && t->width == w && t->height == h && t->mipLevels == levels;
    };
    uint16_t taken = 0;
    uint16_t usedThisFrame = 0;
    // ReturnToPool inserts at the front, so the search meets the most recently returned textures
    // first. Index 0 is the list head and ends the walk.
    for (uint16_t i = pool.First(); i != 0; i = pool.Next(i)) {
        const GSTexture* t = pool[i];
        if (!matches(t))
            continue;
        // Without takeAny, a texture returned during the current frame is passed over. In frame
        // 10, a match stamped 10 is only remembered in usedThisFrame, and a match stamped 9
        // further down is taken instead.
        if (takeAny || t->lastUsedFrame != FrameNumber) {
            taken = i;
            break;
        }
        if (!usedThisFrame)
            usedThisFrame = i;
    }
    // Memory wins over the preference once the pool is large.
    if (!taken && usedThisFrame && pool.size() >= kPoolSoftLimit)
        taken = usedThisFrame;

    GSTexture* t = nullptr;
    if (taken) {
        t = pool[taken];
        // PoolBytes counts idle textures only, so the size comes off here and goes back on in
        // ReturnToPool.
        PoolBytes -= t->PoolBytes();
        pool.Erase(taken);
    } else {
        t = CreateTextureObject(usage, w, h, levels, format);
        if (!t) {
            EmuLog::writeFmt(kLogError, kLogColourError,
                             "GS: Memory allocation failure for {}x{} texture. Purging pool and retrying.", w, h);
            // The purge empties both pools, whatever usage was asked for, and leaves textures that
            // are in use alone. The retry happens once.
            PurgePool();
            t = CreateTextureObject(usage, w, h, levels, format);
            if (!t) {
                EmuLog::writeFmt(kLogError, kLogColourError,
                                 "GS: Memory allocation failure for {}x{} texture after purging pool.", w, h);
                return nullptr;
            }
        }
    }
    // A pooled target still carries the state of its last user, so it is set anew here. Textures
    // that are neither render target nor depth keep their state, and clear has no effect on them.
    if (t->IsRenderTargetOrDepth()) {
        if (clear) {
            t->state = GSTexture::ContentState::Cleared;
            t->clearColor = 0;
        } else {
            t->state = GSTexture::ContentState::Dirty;
        }
    }
    return t;
}

GSTexture* GSDevice::AcquireTexture(int32_t width, int32_t height, int32_t levels, GSTexture::PixelFormat format,
                                    bool takeAny)
{
    // Only a negative count is replaced by the one worked out from the size; zero is passed on as
    // it stands.
    if (levels < 0)
        levels = MipLevelsForSize(width, height);
    // The preference for textures not used this frame applies only when the device asks for it and
    // the caller did not pass takeAny.
    return PoolFetch(0, width, height, levels, format, false, takeAny || !features.preferUnusedTextures);
}

GSTexture* GSDevice::AcquireBySizePair(uint8_t usage, std::pair<int32_t, int32_t> size, int32_t levels,
                                       GSTexture::PixelFormat format, bool clear, bool takeAny)
{
    return PoolFetch(usage, size.first, size.second, levels, format, clear, takeAny);
}

GSTexture* GSDevice::AcquireRenderTarget(int32_t width, int32_t height, GSTexture::PixelFormat format, bool clear,
                                         bool takeAny)
{
    return PoolFetch(GSTexture::UsageRenderTarget, width, height, 1, format, clear, takeAny);
}

// The feedback flag is part of the usage that PoolFetch compares, so these targets and those from
// AcquireRenderTarget never stand in for each other.
GSTexture* GSDevice::AcquireRenderTargetAux(int32_t width, int32_t height, GSTexture::PixelFormat format, bool clear,
                                            bool takeAny)
{
    return PoolFetch(GSTexture::UsageRenderTarget | GSTexture::UsageFeedback, width, height, 1, format, clear,
                     takeAny);
}

uint8_t GSDevice::DepthStencilUsage() const
{
    return features.depthFeedback ? GSTexture::UsageDepthStencil | GSTexture::UsageFeedback
                                  : GSTexture::UsageDepthStencil;
}

GSTexture* GSDevice::AcquireDepthStencil(int32_t width, int32_t height, bool clear, bool takeAny)
{
    return PoolFetch(DepthStencilUsage(), width, height, 1, GSTexture::PixelFormat::DepthStencil, clear, takeAny);
}

GSTexture* GSDevice::AcquireDepthStencilBySizePair(std::pair<int32_t, int32_t> size, bool clear, bool takeAny)
{
    return AcquireDepthStencil(size.first, size.second, clear, takeAny);
}

// Copies usage, format and size from the given texture, which must not be null. The result has one
// level even if the model has more.
GSTexture* GSDevice::AcquireLike(const GSTexture* like, bool clear, bool takeAny)
{
    return PoolFetch(like->usage, like->width, like->height, 1, like->format, clear, takeAny);
}

GSTexture* GSDevice::AcquireLikeWithSize(const GSTexture* like, int32_t width, int32_t height, bool clear,
                                         bool takeAny)
{
    return PoolFetch(like->usage, width, height, 1, like->format, clear, takeAny);
}

GSTexture* GSDevice::AcquireLikeWithSizePair(const GSTexture* like, std::pair<int32_t, int32_t> size, bool clear,
                                             bool takeAny)
{
    return AcquireLikeWithSize(like, size.first, size.second, clear, takeAny);
}

// The size must be read before the delete, and the node index is free for reuse once erased, so
// callers fetch a new index for each call.
void GSDevice::DestroyPooled(FastList<GSTexture*>& pool, uint16_t node)
{
    GSTexture* t = pool[node];
    PoolBytes -= t->PoolBytes();
    pool.Erase(node);
    delete t;
}

void GSDevice::ReturnToPool(GSTexture* texture)
{
    if (!texture)
        return;
    // Stamping the frame and inserting at the front keeps each list ordered from newest to oldest.
    // The trimming below and AgePool rely on this when they look only at the last node.
    texture->lastUsedFrame = FrameNumber;
    // The colour helper is of no use once its depth texture goes idle. Releasing it calls this
    // method again for the helper, which is not a depth texture, so the nesting stops there.
    if (texture->IsDepthStencil() && held.depth == texture)
        ReleaseHeldTexture();

    FastList<GSTexture*>& pool = PoolFor(texture->usage);
    if (!pool.InsertFront(texture)) {
        // The list is full (the assertion was ignored): the texture cannot
        // be kept, so it goes rather than leaks.
        delete texture;
        return;
    }
    PoolBytes += texture->PoolBytes();
    const uint32_t maxAge = texture->usage ? kTargetPoolMaxAge : kTexturePoolMaxAge;
    // The limit is soft: trimming stops at the first texture younger than maxAge, since those in
    // front of it are no older. A pool filled quickly can therefore stay above the limit until its
    // entries age.
    while (pool.size() > kPoolSoftLimit) {
        const uint16_t oldest = pool.Last();
        if (FrameNumber - pool[oldest]->lastUsedFrame < maxAge)
            break;
        DestroyPooled(pool, oldest);
    }
}

void GSDevice::AgePool()
{
    // The frame number advances first, so a texture returned just before this call already counts
    // as one frame old. Each list is then cut from its old end until the last entry is young
    // enough.
    FrameNumber++;
    for (auto [pool, maxAge] : {std::pair{&texturePool, kTexturePoolMaxAge}, std::pair{&targetPool, kTargetPoolMaxAge}}) {
        while (!pool->empty() && FrameNumber - (*pool)[pool->Last()]->lastUsedFrame >= maxAge)
            DestroyPooled(*pool, pool->Last());
    }
}

void GSDevice::PurgePool()
{
    for (FastList<GSTexture*>* pool : {&texturePool, &targetPool}) {
        // Unlinked before deletion: a depth texture's destructor looks at the
        // held record, never at the pool.
        while (!pool->empty()) {
            const uint16_t first = pool->First();
            GSTexture* t = (*pool)[first];
            pool->Erase(first);
            delete t;
        }
        pool->Reset(4);
    }
    PoolBytes = 0;
}

void GSDevice::SetPendingClearColor(GSTexture* texture, uint32_t color)
{
    texture->state = GSTexture::ContentState::Cleared;
    texture->clearColor = color;
}

// Stores the clear both as a float and as a 32-bit word, so the two describe the same depth. The
// product is taken in double, which holds every 32-bit integer exactly.
void GSDevice::SetPendingClearDepth(GSTexture* texture, float depth)
{
    texture->state = GSTexture::ContentState::Cleared;
    texture->clearDepth = depth;
    const double word = static_cast<double>(depth) * 4294967296.0;
    // The negated test sends NaN to 0 along with zero and negative depths. Depth 0.5 gives
    // 0x80000000, and 1.0 would give 2^32, which does not fit, so it becomes 0xFFFFFFFF.
    texture->clearDepthWord = !(word > 0.0) ? 0u : word >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(word);
}

void GSDevice::SetPendingClearDepthWord(GSTexture* texture, uint32_t word)
{
    SetPendingClearDepth(texture, static_cast<float>(word) * (1.0f / 4294967296.0f));
    // A float keeps 24 significant bits, so the word derived from it may be off: 0x01000001 would
    // come back as 0x01000000. The exact word is therefore written last.
    texture->clearDepthWord = word;
}

bool GSDevice::DepthWordOwnsFloat(uint32_t word, uint32_t depthWord)
{
    const int msb = std::max(0, static_cast<int>(std::bit_width(word)) - 1);
    // This is the spacing of floats around the word. For 0x80000001 the top bit is 31, the step is
    // 256, and the accepted words are 0x80000000 and 0x80000100.
    const uint32_t step = msb >= 24 ? 1u << (msb - 23) : 1u;
    const uint32_t truncated = word & ~(step - 1u);
    return depthWord == truncated || depthWord == truncated + step ||
           (depthWord == 0xFFFFFFFFu && truncated == 0xFFFFFF00u);
}

void GSDevice::SetContentsDirty(GSTexture* texture) { texture->state = GSTexture::ContentState::Dirty; }

bool GSDevice::TakeOverClearState(GSTexture* source, GSTexture* destination, bool whole)
{
    if (whole) {
        destination->clearColor = source->clearColor;
        destination->clearDepthWord = source->clearDepthWord;
        destination->state = GSTexture::ContentState::Cleared;
        return true;
    }
    // A partial takeover can only succeed if the destination is already waiting to be cleared to
    // the same value, because a texture holds one clear value for its whole area. The destination
    // is not changed on this path.
    if (destination->state != GSTexture::ContentState::Cleared)
        return false;
    if (destination->IsDepthStencil())
        return destination->clearDepth == source->clearDepth &&
               destination->clearDepthWord == source->clearDepthWord;
    return destination->clearColor == source->clearColor;
}

void GSDevice::ReleaseIfHeld(GSTexture* texture)
{
    if (texture && held.depth == texture)
        ReleaseHeldTexture();
}

void GSDevice::ReleaseHeldTexture()
{
    // The record is emptied before the helper is returned, so it never refers to a texture that is
    // already back in the pool.
    GSTexture* helper = held.helper;
    held = HeldDepthColor{};
    ReturnToPool(helper);
}

// Keeps one helper colour texture that mirrors parts of one depth texture, and copies only what
// held.copied does not yet cover. Asking for another depth texture drops the current helper. If no
// helper can be made, held.helper stays null.
void GSDevice::GetDepthAsColorTarget(GSTexture* depth, const GSRect& rect)
{
    if (held.depth && held.depth != depth)
        ReleaseHeldTexture();
    if (!held.helper) {
        GSTexture* helper = PoolFetch(GSTexture::UsageRenderTarget | GSTexture::UsageFeedback, depth->width,
                                      depth->height, 1, GSTexture::PixelFormat::DepthColor, false, true);
        if (!helper) {
            GSErrorPrintf("HW: Failed to create DS as RT texture");
            return;
        }
        held = {helper, depth, {0, 0, 0, 0}};
    }
    // No pixels need copying for a pending clear: the helper takes the same clear depth, and the
    // whole depth area counts as copied.
    if (depth->state == GSTexture::ContentState::Cleared) {
        SetPendingClearDepth(held.helper, depth->clearDepth);
        held.copied = depth->Rect();
        return;
    }

    const GSRect r = AlignOut64(rect);
    const GSRect v = held.copied;
    GSRect strips[4];
    uint32_t count = 0;
    if (!v.IsEmpty()) {
        if (Contains(v, r))
            return;
        // The copied area is tracked as a single rectangle, so it grows to the bounding box of old
        // and new, and everything in between must be copied too.
        const GSRect u = {std::min(v.x0, r.x0), std::min(v.y0, r.y0), std::max(v.x1, r.x1), std::max(v.y1, r.y1)};
        // Up to four strips surround the old area without overlapping. Growing {64, 64, 128, 128}
        // to {0, 0, 192, 192} gives {0, 0, 64, 128}, {64, 0, 192, 64}, {128, 64, 192, 192} and {0,
        // 128, 128, 192}.
        if (u.x0 < v.x0)
            strips[count++] = {u.x0, u.y0, v.x0, v.y1};
        if (u.y0 < v.y0)
            strips[count++] = {v.x0, u.y0, u.x1, v.y0};
        if (v.x1 < u.x1)
            strips[count++] = {v.x1, v.y0, u.x1, u.y1};
        if (v.y1 < u.y1)
            strips[count++] = {u.x0, v.y1, v.x1, u.y1};
        held.copied = u;
    } else {
        strips[count++] = r;
        held.copied = r;
    }

    const float sw = static_cast<float>(depth->width);
    const float sh = static_cast<float>(depth->height);
    StretchRectBatchEntry entries[4];
    for (uint32_t i = 0; i < count; i++) {
        const GSRect& s = strips[i];
        const GSRectF pixels = {static_cast<float>(s.x0), static_cast<float>(s.y0), static_cast<float>(s.x1),
                                static_cast<float>(s.y1)};
        // Source coordinates are fractions of the depth texture and destination coordinates are
        // pixels, so each strip lands at the position it came from.
        entries[i] = {{pixels.x0 / sw, pixels.y0 / sh, pixels.x1 / sw, pixels.y1 / sh}, pixels, depth, 0,
                      kWriteMaskRGBA};
    }
    DrawStretchRectBatch(entries, count, held.helper, MakeConvertCopyWord(ShaderConvert::DEPTH_COPY));
}

// On failure the caller's pointer and the old texture are left untouched. A null texture is
// allowed and yields a new colour render target.
bool GSDevice::ResizeTexture(GSTexture*& texture, int32_t width, int32_t height, bool keep, bool recycle)
{
    GSTexture* old = texture;
    if (old && old->width == width && old->height == height) {
        if (!keep)
            SetContentsDirty(old);
        return true;
    }
    const uint8_t usage = old ? old->usage : uint8_t{GSTexture::UsageRenderTarget};
    const GSTexture::PixelFormat format = old ? old->format : GSTexture::PixelFormat::Color;
    GSTexture* fresh = PoolFetch(usage, width, height, 1, format, !(keep && old), false);
    if (!fresh) {
        GSInfoPrintf("%dx%d texture allocation failed in ResizeTexture()", width, height);
        return false;
    }
    if (keep && old) {
        // The destination rectangle has the old texture's size, so pixels keep their scale and
        // stay at the top left. This must run before the old texture is released below, because it
        // is the source.
        StretchRectConvert(old, {0, 0, 1, 1}, fresh,
                           {0, 0, static_cast<float>(old->width), static_cast<float>(old->height)},
                           MakeConvertCopyWord(ShaderConvert::COPY), true);
    }
    if (old) {
        if (recycle)
            ReturnToPool(old);
        else
            delete old;
    }
    texture = fresh;
    return true;
}
