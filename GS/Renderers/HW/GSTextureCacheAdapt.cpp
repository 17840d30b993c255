// Bringing a found target into the shape a request needs: its scale, its 16-
// or 32-bit layout, a depth buffer read as 24-bit, colour bits held by the
// other kind or GS memory; and the corrected form of render-target alpha.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"

#include <algorithm>
#include <cmath>

using namespace TargetGeometry;

namespace {

// The corners come out in the order x0, y0, x1, y1 that Resize fills, so Resize has to run on the
// request before this is used.
GSRectF CopyRectOf(const GSTextureCache::TargetSizeRequest& req)
{
    return {req.copyRect[0], req.copyRect[1], req.copyRect[2], req.copyRect[3]};
}

}  // namespace

// The new size is the larger of request and target on each axis, so a target never shrinks here.
// copyRect covers only what the target already holds, measured at scale s. A 640x224 target asked
// for 512x448 at scale 2 gives grow true, newSize 640x448, newScaledSize 1280x896 and a copyRect
// ending at 1280, 448; the rows below that have no old texels.
void GSTextureCache::TargetSizeRequest::Resize(const Target* t, float s)
{
    grow = size[0] > t->unscaledSize[0] || size[1] > t->unscaledSize[1];
    newSize[0] = std::max(size[0], t->unscaledSize[0]);
    newSize[1] = std::max(size[1], t->unscaledSize[1]);
    newScaledSize[0] = static_cast<int32_t>(std::ceil(newSize[0] * s));
    newScaledSize[1] = static_cast<int32_t>(std::ceil(newSize[1] * s));
    copyRect[0] = copyRect[1] = 0;
    copyRect[2] = std::ceil(t->unscaledSize[0] * s);
    copyRect[3] = std::ceil(t->unscaledSize[1] * s);
}

// The test is stricter than the steps need: any difference in scale or bits per pixel answers
// false, even where AdaptTarget would merely take over the target's scale. A new step or a widened
// guard in AdaptTarget needs a matching clause here, or callers relying on a true answer would
// skip work.
bool GSTextureCache::AdaptTargetChangesNothing(const TargetSizeRequest& req, const Target* t, uint32_t psm, int kind,
                                               bool preserve, const GSRect* rect)
{
    // Each clause is the guard of one of AdaptTarget's steps, all false.
    if (!t->texture || req.scale != t->scale || Bpp(t->Psm()) != Bpp(psm))
        return false;
    if (kind == 1 && Fmt(t->Psm()).transferBpp == 32 && Fmt(psm).transferBpp == 24 && t->alphaMax > 0)
        return false;
    const bool drawCovers = PinRect(t->valid, rect ? *rect : GSRect{0, 0, 0, 0}) == t->valid;
    // With colorValid set the colour step has nothing to fetch, and with preserve set or the draw
    // not covering the valid area the final discard does not run either. The discard would change
    // the target even if its layout already fits.
    return t->colorValid && (preserve || !drawCovers) && GSGetCurrentDevice();
}

// Brings the target to the requested scale first, so that the later steps can size everything by
// t->scale, then fixes layout, then colour, and last drops contents the draw will overwrite. req
// is also an output: its scale may be replaced by the target's. A null return means a texture or
// upload was not to be had, and steps already finished stay applied.
GSTextureCache::Target* GSTextureCache::AdaptTarget(TargetSizeRequest& req, Target* t, uint64_t tex0,
                                                    const int32_t* size, int kind, bool used, uint32_t fbmsk,
                                                    bool forDisplay, bool preload, bool preserveRgb,
                                                    bool preserveAlpha, const GSRect* rect, bool shuffle,
                                                    bool keepScale, Source* src)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !t || !t->texture)
        return nullptr;
    const TEX0Register word(tex0);
    const uint32_t bp = static_cast<uint32_t>(word.TBP0), bw = static_cast<uint32_t>(word.TBW);
    const uint32_t psm = static_cast<uint32_t>(word.PSM);
    const GSRect R = rect ? *rect : GSRect{0, 0, 0, 0};
    const float upscale = ActiveGSConfig.upscaleMultiplier();

    // 1. Scale.
    if (req.scale != t->scale) {
        // In these cases the request gives way to the target and no texture is touched. Depth
        // always does so. A colour target previously brought down to native scale keeps that scale
        // while the buffer width matches, unless the draw is a shuffle.
        if (keepScale || kind == 1 || (!shuffle && t->downscaled && t->TEX0.TBW == bw)) {
            req.scale = t->scale;
        } else {
            const float ns = req.scale, os = t->scale;
            req.Resize(t, ns);
            GSTexture* old = t->texture;
            GSTexture* fresh = AcquireTargetLike(old, req.newScaledSize[0], req.newScaledSize[1], req.grow);
            if (!fresh)
                return nullptr;
            // Going down to native averages blocks of texels through the filtered path instead of
            // a plain stretch. From scale 3 the factor is 3, and a 1920x1344 texture lands in
            // 640x448. The destination can use the unscaled size directly because the new scale is
            // 1.
            if (kind == 0 && ns == 1.0f) {
                const int32_t f = static_cast<int32_t>(os);
                const int32_t offset[2] = {ActiveGSConfig.HalfPixelMode == 4 ? f : 0,
                                           ActiveGSConfig.HalfPixelMode == 4 ? f : 0};
                device->DownsampleTextureFiltered(old, fresh, static_cast<uint32_t>(f), offset,
                                                  ToFloat({0, 0, t->unscaledSize[0], t->unscaledSize[1]}));
            } else {
                device->CopyConvertingFormats(old, {0, 0, 1, 1}, fresh, CopyRectOf(req), kind == 0 && !keepScale, 32,
                                              32);
            }
            // This has to be worked out before t->downscaled is overwritten below, as it needs the
            // old flag. Going to native gives true; going from 1 to 3 gives true only with
            // NativeScalingMode or a target that had been downscaled; 2 to 3 gives false.
            const bool toPool =
                (ActiveGSConfig.NativeScalingMode || t->downscaled || ns == 1.0f) && (os == 1.0f || ns == 1.0f);
            t->texture = fresh;
            t->scale = ns;
            t->unscaledSize[0] = req.newSize[0];
            t->unscaledSize[1] = req.newSize[1];
            // The flag marks a target held at native scale while the configuration upscales, and
            // the scale test above reads it on the next request. With a multiplier of 4 and a new
            // scale of 1 it is set; with a multiplier of 1 it stays clear.
            t->downscaled = ns == 1.0f && upscale > 1.0f;
            // A source that shares the target's texture must follow it to the new one before the
            // old one is retired, and must take the scale along so its coordinates still match.
            if (src && src->target == t && src->shared) {
                src->texture = t->texture;
                src->scale = t->scale;
            }
            RetireTargetTexture(old, fresh, ns, toPool);
        }
    }

    // 2. A 32-bit depth buffer read as 24-bit loses its upper byte.
    bool depth24 = false;
    if (kind == 1 && Fmt(t->Psm()).transferBpp == 32 && Fmt(psm).transferBpp == 24 && t->alphaMax > 0) {
        // Step 1 has left req.scale equal to t->scale on each path, so this changes no scale. The
        // call is needed because step 1 may not have filled the size fields.
        req.Resize(t, req.scale);
        GSTexture* old = t->texture;
        GSTexture* fresh = AcquireTargetLike(old, req.newScaledSize[0], req.newScaledSize[1], false);
        if (!fresh)
            return nullptr;
        device->CopyConvertingFormats(old, {0, 0, 1, 1}, fresh, CopyRectOf(req), false, 32, 24);
        t->texture = fresh;
        RetireTargetTexture(old, fresh, t->scale);
        // The upper byte is now zero, and the recorded range says so. It also stops a repeat: the
        // guard asks for alphaMax above 0, so the next 24-bit request skips the copy although the
        // target's format is still the 32-bit one.
        t->alphaMax = t->alphaMin = 0;
        depth24 = true;
    }

    // 3. 16-bit and 32-bit layouts of the same memory.
    const uint32_t tb = Bpp(t->Psm()), rb = Bpp(psm);
    // The larger value is put first because the operands are unsigned and 16 - 32 would wrap.
    // Colour targets change layout only when used is set, and depth only when the step above did
    // not already handle it.
    if (((kind == 1 && !depth24) || (kind == 0 && used)) && (tb > rb ? tb - rb : rb - tb) == 16) {
        // Areas that fail stay: the write-back leaves GS memory under them,
        // and the reload below takes them from there.
        static_cast<void>(t->UploadDirtyAreas(t->alphaMax < 129));
        // A plain draw in the other layout reads GS memory, not the old
        // texels: what was drawn goes back in the target's own layout first,
        // and the target is loaded again in the draw's.
        const bool reload = kind == 0 && !shuffle && !(src && src->target == t);
        if (reload)
            WriteBackDrawnArea(t, t->drawn);
        const float s = t->scale;
        int32_t newSize[2] = {t->unscaledSize[0], t->unscaledSize[1]};
        int32_t newScaled[2] = {static_cast<int32_t>(std::ceil(newSize[0] * s)),
                                static_cast<int32_t>(std::ceil(newSize[1] * s))};
        GSRectF copy = {std::ceil(t->valid.x0 * s), std::ceil(t->valid.y0 * s), std::ceil(t->valid.x1 * s),
                        std::ceil(t->valid.y1 * s)};
        // The lower bound of 1 keeps an empty target from dividing by zero.
        const float sw = static_cast<float>(std::max(newSize[0], 1)), sh = static_cast<float>(std::max(newSize[1], 1));
        const GSRectF from = {t->valid.x0 / sw, t->valid.y0 / sh, t->valid.x1 / sw, t->valid.y1 / sh};
        // A shuffle on a 32-bit target leaves texture and valid area alone. Otherwise the height
        // changes while the width stays, because a 16-bit page has twice the rows of a 32-bit page
        // in the same memory. A 16-bit area of 640x448 becomes 640x224 when read as 32-bit, and a
        // 32-bit 640x224 becomes 640x448.
        if (!(shuffle && tb == 32)) {
            GSRect v = t->valid;
            bool needCopy = true;
            if (tb < rb) {
                copy.y0 /= 2;
                copy.y1 /= 2;
                v.y0 /= 2;
                v.y1 /= 2;
            } else {
                v.y0 *= 2;
                v.y1 *= 2;
                copy.y0 *= 2;
                copy.y1 *= 2;
                // The texture grows only if the doubled area no longer fits. With a 448-row
                // texture, a valid bottom of 200 doubles to 400 and fits; 300 doubles to 600, and
                // the used part is copied into a 600-row texture; 448 doubles to 896 with from.y1
                // at 1, so ResizeTexture does the stretch instead.
                if (newSize[1] < v.y1) {
                    newSize[1] = v.y1;
                    newScaled[1] = static_cast<int32_t>(std::ceil(newSize[1] * s));
                    needCopy = from.y1 != 1.0f;
                }
            }
            t->valid = v;
            if (!shuffle) {
                GSTexture* old = t->texture;
                // A source sampling the old texture keeps it once the target
                // has a new one; until then both still share it.
                const bool takeover = src && src->target == t && src->shared && src->texture == old;
                if (needCopy) {
                    GSTexture* fresh = AcquireTargetLike(old, newScaled[0], newScaled[1], req.grow);
                    if (!fresh)
                        return nullptr;
                    // The source takes the old texture only once the new one exists, so a failed
                    // allocation leaves both still sharing it.
                    if (takeover)
                        src->KeepTargetTexture(t, old);
                    device->CopyConvertingFormats(old, from, fresh, copy, false, 32, 32);
                    t->texture = fresh;
                    // After a takeover the old texture lives on in the source and is not retired,
                    // so the new texture's bytes come on top of the total.
                    if (takeover)
                        targetBytes += TextureBytes(fresh);
                    else
                        RetireTargetTexture(old, fresh, t->scale);
                    t->unscaledSize[0] = newSize[0];
                    t->unscaledSize[1] = newSize[1];
                } else {
                    const GSRect copyInt = {static_cast<int32_t>(copy.x0), static_cast<int32_t>(copy.y0),
                                            static_cast<int32_t>(copy.x1), static_cast<int32_t>(copy.y1)};
                    if (newScaled[0] <= device->features.maxTextureSize &&
                        newScaled[1] <= device->features.maxTextureSize) {
                        if (ResizeTexture(t, newSize[0], newSize[1], true, true, copyInt, takeover) && takeover)
                            src->KeepTargetTexture(t, old);
                    } else {
                        GSErrorPrintf("Failed to allocate %dx%d texture for target", newScaled[0], newScaled[1]);
                    }
                }
            }
        }
        // This compares the old format and width with the requested ones, so it must come before
        // both are overwritten below.
        if (Fmt(t->Psm()).isDepth != Fmt(psm).isDepth || t->TEX0.TBW != bw)
            t->is32Bit = rb != 16;
        uint32_t newPsm = t->Psm();
        if (!(shuffle && Bpp(t->Psm()) == 32)) {
            newPsm = psm;
            if (!ActiveGSConfig.TargetRearrange)
                t->TEX0.TBW = bw;
        }
        // An 8H layout occupies only the top byte of each 32-bit word, so the target becomes plain
        // 32-bit colour with its lower 24 bits marked as not held. The next step can then fetch
        // them.
        if (shuffle && tb == 32 && newPsm == PSM_P_8H) {
            newPsm = PSM_C_32;
            t->colorValid = 0;
        }
        // The end block follows the new rectangle and layout.
        t->SetPsm(newPsm);
        // The drawn area is already back in GS memory, so its record is emptied. One area over the
        // whole valid rectangle replaces the pending ones; it is added after the format and width
        // are final because it describes memory in the new layout.
        if (reload) {
            t->drawn = {0, 0, 0, 0};
            t->dirty.clear();
            t->AddDirtyArea(t->valid, psm, static_cast<uint32_t>(t->TEX0.TBW), GSPsmChannelBits(psm), 0);
        }
    }

    // 4. Colour bits the target does not hold.
    const bool preserve = preserveRgb || preserveAlpha;
    const bool drawCovers = PinRect(t->valid, R) == t->valid;
    if ((preserve || !drawCovers) && !t->colorValid) {
        // A mask that protects all 24 colour bits means the draw cannot touch colour, so there is
        // no need to fetch it. An fbmsk of 0x00FFFFFF qualifies and 0x00FFFF00 does not.
        bool leave = (fbmsk & 0xFFFFFF) == 0xFFFFFF && Fmt(psm).transferBpp > 23;
        if (t->dirty.size() == 1) {
            const GSRect a = t->dirty[0].RectForPsm(static_cast<uint32_t>(t->TEX0.u64), false);
            // A single pending area that writes red, green and blue over the whole valid area will
            // supply the colour when it is uploaded, so fetching it here would be wasted.
            leave |= ((t->dirty[0].writeMask & 7) == 7 && Contains(a, t->valid)) ||
                     (t->otherKindColor && Contains(a, t->drawn));
        }
        if (!leave && !forDisplay) {
            // The lists are indexed by kind, so flipping the low bit searches colour for a depth
            // target and depth for a colour target. The search stops at the first one with the
            // same base block that holds the colour; index 0 ends the list.
            FastList<Target*>& other = targets[(t->kind & 1) ^ 1];
            Target* t3 = nullptr;
            for (uint16_t i = other.First(); i && !t3; i = other.Next(i))
                if (other[i]->BaseBlock() == t->BaseBlock() && other[i]->colorValid == 1)
                    t3 = other[i];
            if (t3) {
                t->TEX0.TBW = t3->TEX0.TBW;
                t->valid = t3->valid;
                // The end block depends on width, format and valid area, two of which have just
                // been taken from the other target.
                t->endBlock = GSLocalMemory::LastBlockOfRect(t->BaseBlock(), static_cast<uint32_t>(t3->TEX0.TBW),
                                                             t->Psm(), t->valid);
                const bool keep = (Fmt(psm).frameBitMask & (fbmsk ^ 0x00FFFFFF)) == 0;
                if (t->kind == 1) {
                    t3->colorValid &= keep;
                    // Pending areas go in first so that a later upload cannot lay older data over
                    // the copied colour. Matching the other target's size lets the full-texture
                    // copy below line up row for row.
                    if (!t->UploadDirtyAreas(false) ||
                        !ResizeTexture(t, t3->unscaledSize[0], t3->unscaledSize[1], true, false, {0, 0, 0, 0}, false))
                        return nullptr;
                    if (t3->texture)
                        device->CopyConvertingFormats(t3->texture, {0, 0, 1, 1}, t->texture,
                                                      {0, 0, t->unscaledSize[0] * t->scale,
                                                       t->unscaledSize[1] * t->scale},
                                                      false, 32, Fmt(t->Psm()).transferBpp);
                    t3->colorValid = !used;
                    // In both branches it is the colour-kind target that gets this flag: here the
                    // one found, in the other branch t itself.
                    t3->otherKindColor = 1;
                    t->colorValid = 1;
                    t->is32Bit = t3->is32Bit;
                } else {
                    t3->colorValid = keep;
                    t->otherKindColor = 1;
                    if (!CopyDepthIntoColourTarget(t, t3))
                        return nullptr;
                }
            }
        }
        // Reached when no target of the other kind supplied the colour, or when the search was
        // skipped for display. The load from GS memory is done only if the draw writes at least
        // one colour bit of the format.
        if (!leave && !t->colorValid && (Fmt(psm).frameBitMask & ~fbmsk & 0xFFFFFF)) {
            GSTexture* old = t->texture;
            GSTexture* fresh = AcquireTargetLike(old, old->width, old->height, true);
            if (!fresh)
                return nullptr;
            // The new texture must be in place before PreloadTarget runs, as that call works on t.
            // The old one is kept aside until its alpha has been copied over the loaded texels;
            // copying alpha earlier would let the load overwrite it.
            t->texture = fresh;
            const int32_t validSize[2] = {t->valid.x1, t->valid.y1};
            PreloadTarget(tex0, size, validSize, forDisplay, preload, preserve, rect, t, src);
            // The alpha the target held stays; the colour comes from GS memory.
            device->CopyConvertingFormatsMasked(old, {0, 0, 1, 1}, fresh, ToFloat(fresh->Rect()), false, false, false,
                                                true, 32, 32);
            RetireTargetTexture(old, fresh, t->scale);
            t->colorValid = 1;
        }
    }

    // 5. A draw that covers everything the target holds.
    if (!preserve && drawCovers) {
        // An fbmsk above 0x00FFFFFF protects at least one alpha bit, so existing alpha must
        // survive. Pending areas that write colour only are dropped, while those that also write
        // alpha stay, and the texture is not discarded.
        if ((t->alphaLowValid || t->alphaHighValid == 1) && (fbmsk > 0x00FFFFFF || Fmt(psm).formatClass == 1)) {
            std::erase_if(t->dirty, [](const GSDirtyArea& a) { return !(a.writeMask & kGSChannelA); });
        } else {
            // Pending areas are dropped only when the draw starts at the target's own base block;
            // with another base the draw's rectangle is measured from a different origin.
            if (t->BaseBlock() == bp)
                t->dirty.clear();
            if (req.scale > 1.0f && ActiveGSConfig.HalfPixelMode <= 3) {
                if (t->kind == 1)
                    GSDevice::SetPendingClearDepth(t->texture, 0.0f);
                else
                    GSDevice::SetPendingClearColor(t->texture, 0);
            } else {
                GSDevice::SetContentsDirty(t->texture);
            }
        }
    }
    return t;
}

namespace {

// The target's scaled valid area redrawn through a convert shader into a new
// texture of its size; false when none could be had.
bool RedrawValidArea(GSTextureCache::Target& t, ShaderConvert shader)
{
    GSDevice* device = GSGetCurrentDevice();
    GSTexture* old = t.texture;
    if (!device || !old)
        return false;
    const float s = t.scale;
    // Pinning to the texture keeps the redraw inside it. Source and destination are the same
    // rectangle, one normalised and one in texels, so nothing shifts.
    const GSRect v = PinRect({static_cast<int32_t>(t.valid.x0 * s), static_cast<int32_t>(t.valid.y0 * s),
                              static_cast<int32_t>(t.valid.x1 * s), static_cast<int32_t>(t.valid.y1 * s)},
                             old->Rect());
    GSTexture* fresh = device->AcquireLike(old, v != old->Rect());
    if (!fresh)
        return false;
    const float w = static_cast<float>(old->width), h = static_cast<float>(old->height);
    device->ConvertRect(old, {v.x0 / w, v.y0 / h, v.x1 / w, v.y1 / h}, fresh, ToFloat(v), MakeConvertCopyWord(shader),
                        false);
    t.texture = fresh;
    if (g_texture_cache)
        g_texture_cache->RetireTargetTexture(old, fresh, t.scale);
    else
        device->ReturnToPool(old);
    return true;
}

}  // namespace

// With alphaMax at 0 both forms of alpha are identical, so the flag changes without a redraw.
// Depth targets have no corrected form, and the early return on the flag prevents scaling twice.
void GSTextureCache::Target::ApplyRtaCorrection()
{
    if (kind == 1 || alphaCorrected)
        return;
    if (alphaMax > 0)
        RedrawValidArea(*this, ShaderConvert::RTA_CORRECTION);
    alphaCorrected = 1;
}

// Nothing is returned, so a caller that needs uncorrected alpha has to read alphaCorrected
// afterwards.
void GSTextureCache::Target::RemoveRtaCorrection()
{
    if (kind == 1 || !alphaCorrected)
        return;
    // No texture: the contents stay corrected, and so does the flag.
    if (alphaMax > 0 && !RedrawValidArea(*this, ShaderConvert::RTA_DECORRECTION))
        return;
    alphaCorrected = 0;
}

// Gives a colour target the colour bits held by a depth buffer at the same base, keeping the alpha
// it already had when the texture must be replaced. AdaptTarget has set c's width and valid area
// from d before calling.
bool GSTextureCache::CopyDepthIntoColourTarget(Target* c, Target* d)
{
    GSDevice* device = GSGetCurrentDevice();
    // Before anything changes: the depth texels are copied as current.
    if (!device || !c || !d || !c->texture || !d->UploadDirtyAreas(false))
        return false;
    const int32_t nw = std::max(d->valid.x1, c->unscaledSize[0]), nh = std::max(d->valid.y1, c->unscaledSize[1]);
    const int32_t sw = static_cast<int32_t>(std::ceil(c->scale * nw)), sh = static_cast<int32_t>(std::ceil(c->scale * nh));
    GSTexture* old = c->texture;
    GSTexture* dest = old;
    // The comparison uses the texture's real size. With c at 640x224, scale 2, and depth valid
    // down to row 448, the height needed is 896 against 448, so a new texture is taken.
    const bool resized = sw != old->width || sh != old->height;
    if (resized) {
        dest = AcquireTargetLike(old, sw, sh, true);
        if (!dest)
            return false;
        RecordTargetHeight(c->BaseBlock(), static_cast<uint32_t>(c->TEX0.TBW), c->Psm(), nw, nh, true);
    }
    const GSRect depthArea = {0, 0, d->unscaledSize[0], d->unscaledSize[1]};
    // Depth is the newer source of colour, so pending areas that meet it lose their three colour
    // bits: a mask of 15 becomes 8 and stays for alpha, 7 becomes 0 and is erased. Walking
    // backwards keeps an erase from shifting entries not yet visited.
    for (size_t i = c->dirty.size(); i-- > 0;) {
        GSDirtyArea& a = c->dirty[i];
        const GSRect r = a.RectForPsm(static_cast<uint32_t>(c->TEX0.u64), false);
        if (Meets(r, depthArea)) {
            a.writeMask &= ~7u;
            if (a.writeMask < 8)
                c->dirty.erase(c->dirty.begin() + static_cast<ptrdiff_t>(i));
        }
    }
    if (d->texture) {
        // A depth texture with only a clear pending has no texels to copy, so the clear value is
        // translated instead. Depth is a fraction of 2^32: 65536 / 4294967296 becomes the colour
        // word 0x00010000.
        if (d->texture->state == GSTexture::ContentState::Cleared) {
            GSDevice::SetPendingClearColor(
                dest, static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(d->texture->clearDepth) * 4294967296.0)));
        } else if (d->texture->state != GSTexture::ContentState::Dirty) {
            // The copy stops at the depth target's own edge. The source is a fraction of its size
            // and the destination uses c's scale, so the two targets may have different scales.
            const int32_t w = std::min(nw, d->unscaledSize[0]), h = std::min(nh, d->unscaledSize[1]);
            const float dw = static_cast<float>(std::max(d->unscaledSize[0], 1));
            const float dh = static_cast<float>(std::max(d->unscaledSize[1], 1));
            device->CopyConvertingFormats(d->texture, {0, 0, w / dw, h / dh}, dest,
                                          {0, 0, w * c->scale, h * c->scale}, false, 32, 24);
        }
    }
    if (resized) {
        // The replacement texture lacks the old alpha, so it is copied at its original position
        // and size, and only while some part of it is valid. This must happen before the old
        // texture is retired.
        if (c->alphaLowValid || c->alphaHighValid)
            device->CopyConvertingFormatsMasked(old, {0, 0, 1, 1}, dest, ToFloat(old->Rect()), false, false, false,
                                                true, 32, 32);
        c->texture = dest;
        RetireTargetTexture(old, dest, c->scale);
    }
    c->unscaledSize[0] = nw;
    c->unscaledSize[1] = nh;
    c->colorValid = 1;
    c->is32Bit = 1;
    return true;
}
