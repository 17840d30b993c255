// Upkeep of render and depth targets: resizing and growing their textures,
// and handing one to the display output.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSLog.h"

#include <algorithm>
#include <cmath>

using TargetGeometry::ToFloat;

namespace {

// Depth values can also sit in a render target of format DepthColor. Testing IsDepthStencil alone
// would send such a texture down the colour path in ResizeTexture, for the pending clear as well
// as for the copy.
bool IsDepthTexture(const GSTexture* t)
{
    return t->IsDepthStencil() ||
           ((t->usage & GSTexture::UsageRenderTarget) && t->format == GSTexture::PixelFormat::DepthColor);
}

}  // namespace

// w and h are unscaled pixels; the texture gets them times t->scale, rounded up, so a width of 101
// at scale 1.5 becomes 152 texels. Without a device or a texture, or when the allocation fails,
// the result is false and the target keeps what it had.
bool GSTextureCache::ResizeTexture(Target* t, int32_t w, int32_t h, bool returnOld, bool force, const GSRect& copyRect,
                                   bool newTarget)
{
    GSDevice* device = GSGetCurrentDevice();
    GSTexture* old = t->texture;
    if (!device || !old)
        return false;
    const int32_t nw = static_cast<int32_t>(std::ceil(static_cast<float>(w) * t->scale));
    const int32_t nh = static_cast<int32_t>(std::ceil(static_cast<float>(h) * t->scale));
    if (nw == old->width && nh == old->height && !force)
        return true;
    // The last argument is true when an axis grows, which is when a copy at unchanged scale cannot
    // fill the new texture.
    GSTexture* fresh = device->AcquireLikeWithSizePair(old, {nw, nh}, nw > old->width || nh > old->height);
    if (!fresh) {
        GSErrorPrintf("(ResizeTexture) Failed to allocate %dx%d texture from %dx%d texture", nw, nh, old->width,
                      old->height);
        return false;
    }
    // Only Valid contents need a copy. A pending clear moves over as its value, and Dirty contents
    // as the mark alone.
    switch (old->state) {
    case GSTexture::ContentState::Cleared:
        if (IsDepthTexture(fresh))
            GSDevice::SetPendingClearDepthWord(fresh, old->clearDepthWord);
        else
            GSDevice::SetPendingClearColor(fresh, old->clearColor);
        break;
    case GSTexture::ContentState::Dirty: GSDevice::SetContentsDirty(fresh); break;
    case GSTexture::ContentState::Valid: {
        const GSRect rect = force ? copyRect
                                  : GSRect{0, 0, std::min(old->width, nw), std::min(old->height, nh)};
        if (IsDepthTexture(old)) {
            const bool linear = t->downscaled && renderer && t->scale < renderer->UpscaleFactor();
            device->CopyConvertingFormatsFullSource(old, fresh, ToFloat(rect), linear, 32, 32);
            // A Z_32 target's words go along where the copy is one to one
            // (texel for texel, at any scale).
            if (!force && rect.Width() == old->width && rect.Height() == old->height && device->features.depthWords)
                device->CopyDepthWords(old, fresh, rect);
        } else if (force) {
            device->CopyConvertingFormatsFullSource(old, fresh, ToFloat(rect), false, 32, 32);
        } else {
            device->CopyTextureRect(old, fresh, rect, 0, 0);
        }
        break;
    }
    }
    t->texture = fresh;
    // With newTarget the new bytes are added to the total and old gets no retire call here;
    // otherwise RetireTargetTexture receives both textures.
    if (newTarget)
        targetBytes += TextureBytes(fresh);
    else
        RetireTargetTexture(old, fresh, t->scale, returnOld);
    t->unscaledSize[0] = w;
    t->unscaledSize[1] = h;
    return true;
}

void GSTextureCache::GrowTargetToRect(Target* t, const GSRect& r, uint32_t bp, uint32_t psm, uint32_t bw)
{
    // Growth is considered only once the valid rectangle reaches both the right and the bottom
    // edge of the texture.
    if (t->valid.x1 < t->unscaledSize[0] || t->valid.y1 < t->unscaledSize[1])
        return;
    const int32_t dx = r.x1 - t->valid.x1, dy = r.y1 - t->valid.y1;
    if (dx < 2 && dy < 2)
        return;
    const int32_t nw = t->valid.x1 + std::max(dx, 0), nh = t->valid.y1 + std::max(dy, 0);
    const uint32_t mask = GSPsmChannelBits(t->Psm());
    const uint32_t tbw = static_cast<uint32_t>(t->TEX0.TBW);
    // The two strips form an L around the old valid area without overlapping; the bottom one
    // includes the corner. Growing {0, 0, 640, 448} to 704 by 512 marks {0, 448, 704, 512} and
    // {640, 0, 704, 448}. This must come before the valid rectangle changes, since the strips are
    // measured from its old edges.
    t->AddDirtyArea({t->valid.x0, t->valid.y1, nw, nh}, t->Psm(), tbw, mask, 0);
    t->AddDirtyArea({t->valid.x1, t->valid.y0, nw, t->valid.y1}, t->Psm(), tbw, mask, 0);
    const GSRect grown = {t->valid.x0, t->valid.y0, nw, nh};
    if (!t->ValidRectSet())
        t->ReplaceValidRect(grown);
    else if (dx > 2 || dy > 2)
        t->ExtendValidRect(grown, true);
    RecordTargetHeight(bp, bw, psm, nw, nh, true);
    // Taking the larger size on each axis keeps this call from shrinking the texture.
    ResizeTexture(t, std::max(nw, t->unscaledSize[0]), std::max(nh, t->unscaledSize[1]), true, false, {0, 0, 0, 0},
                  false);
}

// Walks the list and returns the first target that can supply the picture, either one starting
// exactly at bp or, at DisplayTargetLevel 2, one that contains bp. offset (unscaled pixels) and
// scale are written only on success, and the target's own texture may be replaced on the way.
GSTexture* GSTextureCache::FindDisplaySourceTexture(uint32_t bp, uint32_t psm, uint32_t bw, int32_t offset[2],
                                                    float& scale, const int32_t size[2])
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return nullptr;
    FastList<Target*>& list = targets[0];
    for (uint16_t i = list.First(); i; i = list.Next(i)) {
        Target* t = list[i];
        if (!t->used || !t->texture)
            continue;
        int32_t ox = 0, oy = 0;
        // A bw of 0 matches a target of whatever width.
        if (t->BaseBlock() == bp && t->Psm() == psm && (bw == 0 || t->TEX0.TBW == bw)) {
            if (ActiveGSConfig.DisplayDownscaleLevel && t->scale > 1.0f) {
                GSTexture* old = t->texture;
                GSTexture* small =
                    device->AcquireLikeWithSizePair(old, {t->unscaledSize[0], t->unscaledSize[1]}, false);
                if (!small)
                    return nullptr;
                device->CopyConvertingFormatsWhole(old, small, false, 32, 32);
                t->texture = small;
                RetireTargetTexture(old, small, 1.0f);
                t->scale = 1.0f;
                // ResizeTexture reads this mark when it decides whether to filter a depth copy
                // linearly.
                t->downscaled = 1;
            }
        } else if (ActiveGSConfig.DisplayTargetLevel == 2 && t->BaseBlock() < bp && t->endBlock >= bp) {
            const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
            // A picture larger than one block must agree with the target in the low two bits of
            // the base block, or the target is skipped.
            if ((size[0] > f.blockSize[0] || size[1] > f.blockSize[1]) && (bp & 3) != (t->BaseBlock() & 3))
                continue;
            const TranslationMemoValue v = TranslateRectIntoTarget(bp, bw, psm, {0, 0, size[0], size[1]}, t);
            if (!v.found)
                continue;
            ox = v.rect.x0;
            oy = v.rect.y0;
        } else {
            continue;
        }
        const GSRect shown = {ox, oy, ox + size[0], oy + size[1]};
        bool touched = false;
        for (const GSDirtyArea& a : t->dirty) {
            const GSRect d = a.RectForPsm(static_cast<uint32_t>(t->TEX0.u64), false);
            // Both comparisons are strict, so rectangles that merely share an edge do not count: a
            // dirty area ending at row 32 leaves a picture starting at row 32 usable.
            touched |= std::max(d.x0, shown.x0) < std::min(d.x1, shown.x1) &&
                       std::max(d.y0, shown.y0) < std::min(d.y1, shown.y1);
        }
        if (touched)
            continue;
        // This comparison has to precede the alpha step, which may put another texture into
        // t->texture.
        if (renderer && t->texture == renderer->LastDisplayedTexture())
            renderer->RaiseNewestDrawShown(t->lastDraw);
        offset[0] = ox;
        offset[1] = oy;
        scale = t->scale;
        if (t->alphaCorrected) {
            // The display wants the GS's alpha, not the corrected form.
            if (t->alphaMax > 0) {
                // Only the scaled valid area is converted. With scale 2, a valid area of 640 by
                // 448 and a texture of 1280 by 1024, v is 1280 by 896, src ends at (1, 0.875) and
                // covers is false.
                const GSRect v = {0, 0,
                                  std::min(static_cast<int32_t>(t->valid.x1 * t->scale), t->texture->width),
                                  std::min(static_cast<int32_t>(t->valid.y1 * t->scale), t->texture->height)};
                const bool covers = v.x1 >= t->texture->width && v.y1 >= t->texture->height;
                if (GSTexture* plain = device->AcquireLike(t->texture, !covers)) {
                    const GSRectF src = {0, 0, static_cast<float>(v.x1) / t->texture->width,
                                         static_cast<float>(v.y1) / t->texture->height};
                    device->ConvertRect(t->texture, src, plain, ToFloat(v),
                                        MakeConvertCopyWord(ShaderConvert::RTA_DECORRECTION), false);
                    GSTexture* corrected = t->texture;
                    t->texture = plain;
                    RetireTargetTexture(corrected, plain, t->scale);
                }
            }
            t->alphaCorrected = 0;
        }
        return t->texture;
    }
    return nullptr;
}
