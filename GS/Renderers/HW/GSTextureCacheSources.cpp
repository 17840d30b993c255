// Sources: the region CLAMP lets a draw read, their creation from a target
// or from GS memory, their place in the source map, block-by-block upload
// and the palette they sample through.
#include "Renderers/HW/GSTextureCache.h"

#include "GSActiveConfig.h"
#include "GSDrawTypes.h"
#include "GSLog.h"
#include "GSRegisterFields.h"
#include "GSState.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the textures that draws sample from and keeps those read from GS memory filled. CLAMP is
// first reduced to a region; CreateSource then shares a target's texture, copies or converts it,
// or takes a hash-cached or fresh texture for GS memory. A finished source goes into the source
// map by the pages it covers, or becomes the single temporary source when it must not be found
// again. Fresh textures start without their texels: UploadArea brings in the blocks a draw needs,
// tracked by one bit per block, and SetMipLayer does the same for a further level under its own
// layout.
GSDevice* Device() { return GSGetCurrentDevice(); }

const GSPixelFormatDesc& Fmt(uint32_t psm) { return GSLocalMemory::Format(psm); }

constexpr int32_t kMaxCoordinate = 2048;

// Both helpers need a unit that is a power of two: with unit 8, the value 37 goes down to 32 and
// up to 40.
int32_t AlignDown(int32_t v, int32_t unit) { return v & ~(unit - 1); }
int32_t AlignUp(int32_t v, int32_t unit) { return (v + unit - 1) & ~(unit - 1); }

// The copy word for a target texture of a format (index format - 1).
ConvertCopyWord TargetCopyWord(GSTexture::PixelFormat format)
{
    constexpr ConvertCopyWord none = 0x0FFF;
    switch (format) {
    case GSTexture::PixelFormat::Color: return MakeConvertCopyWord(ShaderConvert::COPY);
    case GSTexture::PixelFormat::DepthStencil:
    case GSTexture::PixelFormat::DepthColor: return MakeConvertCopyWord(ShaderConvert::DEPTH32_TO_RGBA8);
    case GSTexture::PixelFormat::PrimID: return MakeConvertCopyWord(ShaderConvert::PRIMID_TO_RGBA8);
    default: return none;
    }
}

}  // namespace

// ---- The region ----

void GSTextureCache::SourceRegion::SetX(int32_t lo, int32_t hi)
{
    // X takes the lower 32 bits, start in the low half and end in the high one: 16 to 80 is stored
    // as 0x00500010. The 16-bit casts keep a negative start from spreading into the fields above
    // it.
    bits = (bits & 0xFFFFFFFF00000000ull) | (static_cast<uint64_t>(static_cast<uint16_t>(lo)) |
                                             (static_cast<uint64_t>(static_cast<uint16_t>(hi)) << 16));
}

void GSTextureCache::SourceRegion::SetY(int32_t lo, int32_t hi)
{
    bits = (bits & 0xFFFFFFFFull) | ((static_cast<uint64_t>(static_cast<uint16_t>(lo)) |
                                      (static_cast<uint64_t>(static_cast<uint16_t>(hi)) << 16))
                                     << 32);
}

// Returns an empty region for an axis that plain clamp or repeat already describes. The ends
// stored are exclusive.
GSTextureCache::SourceRegion GSTextureCache::SourceRegion::FromClamp(uint64_t tex0w, uint64_t clamp)
{
    const TEX0Register tex0(tex0w);
    SourceRegion region;
    // A region is kept only where it limits the texture.
    auto axis = [](uint32_t mode, int32_t lo, int32_t hi, int32_t size, int32_t& from, int32_t& to) {
        // Mode 2 is the region clamp. On a size of 256, 0 to 127 is kept as 0 to 128, while 0 to
        // 255 limits nothing and is dropped. 0 to 300 is kept, as it reaches past the texture.
        if (mode == 2 && hi >= lo && !(hi - lo + 1 >= size && hi < size)) {
            from = lo;
            to = hi + 1;
            return true;
        }
        // A region repeat is the plain repeat of its region only where the
        // mask is a run of low bits the fix leaves clear.
        if (mode == 3 && lo != 0 && (lo & (lo + 1)) == 0 && (lo & hi) == 0) {
            // In mode 3 lo is the mask and hi the fix. Mask 63 with fix 128 repeats the 64 texels
            // from 128 up to 192.
            const int32_t w = (lo | hi) - hi + 1;
            // Mask 255 with fix 0 on a size of 256 is the plain repeat and is not kept. With fix
            // 256 it reads 256 to 512, outside the texture, and is kept.
            if (!(w >= size && (hi == 0 || w > size))) {
                from = hi;
                to = (lo | hi) + 1;
                return true;
            }
        }
        return false;
    };
    const int32_t tw = 1 << static_cast<uint32_t>(tex0.TW), th = 1 << static_cast<uint32_t>(tex0.TH);
    // The fields lie across the whole 64-bit register. The lower V limit takes bits 24 to 33, so
    // the shift has to be done on 64 bits.
    const auto field = [&](int shift, int width) { return static_cast<int32_t>((clamp >> shift) & ((1u << width) - 1)); };
    int32_t from = 0, to = 0;
    if (axis(field(0, 2), field(4, 10), field(14, 10), tw, from, to))
        region.SetX(from, to);
    if (axis(field(2, 2), field(24, 10), field(34, 10), th, from, to))
        region.SetY(from, to);
    return region;
}

// ---- Creation ----

// 1-bit and 24-bit alpha read through TEXA.
void GSTextureCache::InheritAlphaRange(Source* s, const Target* t, const TEXARegister& texa)
{
    const uint32_t psm = s->Psm();
    s->alphaRangeValid = 1;
    // These are the 24-bit formats, which store no alpha: each texel reads TA0, or 0 for black
    // when AEM is set.
    if ((psm & 0xF) == 1) {
        s->alphaMin = texa.AEM ? 0 : static_cast<uint8_t>(texa.TA0);
        s->alphaMax = static_cast<uint8_t>(texa.TA0);
        return;
    }
    int32_t lo = t->alphaMin, hi = t->alphaMax;
    if (!t->is32Bit) {
        // 1-bit alpha expands through TEXA.
        const int32_t ta0 = static_cast<int32_t>(texa.TA0), ta1 = static_cast<int32_t>(texa.TA1);
        // Bit 7 stands for the single alpha bit. A range of 0 to 255 crosses it, so both TA values
        // can occur; 0x10 to 0x40 does not, and TA0 alone is left.
        if (((lo ^ hi) & 0x80) != 0) {
            lo = std::min(ta0, ta1);
            hi = std::max(ta0, ta1);
        } else {
            lo = hi = (hi & 0x80) ? ta1 : ta0;
        }
        // With AEM a black texel whose alpha bit is clear reads as 0, which widens the range
        // downwards.
        if (texa.AEM)
            lo = 0;
    }
    // Clamped before narrowing to 8 bits, where 256 would otherwise turn into 0.
    s->alphaMin = static_cast<uint8_t>(std::clamp(lo, 0, 255));
    s->alphaMax = static_cast<uint8_t>(std::clamp(hi, 0, 255));
}

void GSTextureCache::SetTemporarySource(Source* s)
{
    // The object held before is dropped first, because its pointer is overwritten next. Setting
    // the same source again must not drop it.
    if (temporarySource && temporarySource != s)
        DropHeldObject();
    temporarySource = s;
}

// Takes one of three ways: share a target at an offset, use a target from its origin, or read GS
// memory when dst is null. The result belongs to the source map or to the temporary slot, not to
// the caller. Null means there was no device, or an upload or allocation failed.
GSTextureCache::Source* GSTextureCache::CreateSource(uint64_t tex0w, uint64_t texaw, uint64_t clamp, Target* dst,
                                                     int32_t x, int32_t y, const int32_t* mips, const GSRect* area,
                                                     GSTexture* paletteTexture, SourceRegion region, bool temporary)
{
    GSDevice* device = Device();
    if (!device)
        return nullptr;
    auto* s = new Source;
    s->TEX0 = TEX0Register(tex0w);
    s->TEXA = TEXARegister(texaw);
    s->endBlock = kGSBlockMask;
    const TEX0Register TEX0 = s->TEX0;
    const uint32_t psm = s->Psm();
    const GSPixelFormatDesc& f = Fmt(psm);
    const uint16_t pal = f.paletteSize;
    const uint32_t tbp = s->BaseBlock(), tbw = static_cast<uint32_t>(TEX0.TBW);
    // The size exponent is limited before the shift, so an oversized register value cannot ask for
    // a larger texture.
    const int32_t tw = 1 << std::min<uint32_t>(static_cast<uint32_t>(TEX0.TW), kMaxTextureLog2);
    const int32_t th = 1 << std::min<uint32_t>(static_cast<uint32_t>(TEX0.TH), kMaxTextureLog2);
    int32_t w = tw, h = th;
    // A region reaching past the texture sets the width. With a width of 256 and a region of 200
    // to 300, a source from memory is 100 wide, while one from a target stays at least 256.
    if (region.HasX() && region.MaxX() > tw)
        w = std::min(std::max(dst ? tw : 0, region.MaxX() - region.MinX()), kMaxCoordinate);
    if (region.HasY() && region.MaxY() > th)
        h = std::min(std::max(dst ? th : 0, region.MaxY() - region.MinY()), kMaxCoordinate);
    w = std::max(w, 1);
    h = std::max(h, 1);

    int32_t levels = 1;
    if (mips) {
        s->mipRange[0] = mips[0];
        s->mipRange[1] = mips[1];
        // The chain is as long as the requested range, but no longer than the size allows and at
        // least 1. Without a mip range it stays 1.
        levels = ActiveGSConfig.HardwareMipmapping()
                     ? std::max(std::min(GSDevice::MipLevelsForSize(w, h), mips[1] - mips[0] + 1), 1)
                     : -1;
    }
    const bool checkDepth = dst && renderer && renderer->CheckDepthSourceUse(*dst);
    auto drawTargetAt = [&](uint32_t bp, bool ignoreDepth) {
        return renderer && renderer->TextureIsDrawTarget(bp, ignoreDepth);
    };
    // Deletes the source, so it may be called just as long as s has not been handed to the map or
    // the temporary slot. The message must take two integers.
    auto fail = [&](const char* what, int32_t fw, int32_t fh) {
        GSErrorPrintf(what, fw, fh);
        delete s;
        return static_cast<Source*>(nullptr);
    };
    bool isTemporary = false;

    // An 8-bit index texture needs its indices made from the target's pixels, so without the depth
    // case it goes to the next branch even at an offset.
    if (dst && (x || y) && !(psm == PSM_P_8 && !checkDepth)) {
        // The texture lies inside the target at an offset: share its texture.
        // Shared while its dirty areas wait, it would show the old texels.
        if (dst->DirtyUnionOverlaps({x, y, x + w, y + h}) && !dst->UploadDirtyAreas(false))
            return fail("Failed to upload %dx%d of a target for a texture inside it", w, h);
        if (!(psm == PSM_P_8 && checkDepth && drawTargetAt(tbp, false))) {
            // The region moves to the texture's place in the target: at x = 64 with a width of 256
            // it becomes 64 to 320. For a negative x its end is counted from the region's own end.
            region.SetX(x, x + (x < 0 ? region.MaxX() : w));
            region.SetY(y, y + (y < 0 ? region.MaxY() : h));
        }
        s->direct = 1;
        s->texture = dst->texture;
        s->unscaledSize[0] = dst->unscaledSize[0];
        s->unscaledSize[1] = dst->unscaledSize[1];
        // Marks the texture as the target's, so no bytes are counted for it here.
        s->shared = 1;
        // A source whose target the draw itself writes, or that is needed for the depth case,
        // stays out of the map and serves as the temporary one.
        isTemporary = checkDepth || drawTargetAt(dst->BaseBlock(), false);
        s->scale = dst->scale;
        s->endBlock = dst->endBlock;
        s->fromTarget = 1;
        s->target = dst;
        // A copy of the target's state at this moment. ComputePageRange later takes its page
        // layout from targetTEX0.
        s->targetTEX0 = dst->TEX0.u64;
        s->targetValid = dst->valid;
        InheritAlphaRange(s, dst, s->TEXA);
        s->is32Bit = dst->is32Bit;
        s->region = region.bits;
        // Comes after the target and the inherited alpha range are set: AttachPalette reads the
        // first and replaces the second with the palette's range.
        if (pal)
            AttachPalette(s, pal, true, true);
    } else if (dst) {
        // A source read from a target counts its region from the target's
        // origin, where this texture lies: the clamp's own rows and columns
        // stay the shader's to pick, as a refreshed source has them.
        if (region.HasX())
            region.SetX(0, region.MaxX());
        if (region.HasY())
            region.SetY(0, region.MaxY());
        ConvertCopyWord word = dst->texture ? TargetCopyWord(dst->texture->format) : 0x0FFF;
        // False for 8-bit indices outside the depth case, which are then built by
        // ConvertToPaletteIndexTexture instead of ConvertRect.
        const bool convert = checkDepth || psm != PSM_P_8;
        const bool target16 = Fmt(dst->Psm()).bpp == 16;
        if (!convert)
            word = MakeConvertCopyWord(target16 ? ShaderConvert::RGB5A1_TO_8I : ShaderConvert::RGBA_TO_8I);
        s->fromTarget = 1;
        s->unscaledSize[0] = std::min(w, dst->unscaledSize[0]);
        s->unscaledSize[1] = std::min(h, dst->unscaledSize[1]);
        s->target = dst;
        s->targetTEX0 = dst->TEX0.u64;
        s->targetValid = dst->valid;
        s->endBlock = dst->endBlock;
        // The copy or the shared texture would miss what memory holds newer under dirty areas, so
        // they go up first.
        if (dst->DirtyUnionOverlaps({0, 0, s->unscaledSize[0], s->unscaledSize[1]}) && !dst->UploadDirtyAreas(false))
            return fail("Failed to upload %dx%d of a target to copy from", s->unscaledSize[0], s->unscaledSize[1]);
        InheritAlphaRange(s, dst, s->TEXA);
        s->is32Bit = dst->is32Bit;
        // The copy's size in scaled texels, rounded up and cut at the texture: 255 pixels at scale
        // 1.5 are 382.5, so 383.
        const int32_t texW = dst->texture ? dst->texture->width : 0, texH = dst->texture ? dst->texture->height : 0;
        std::pair<int32_t, int32_t> copy = {
            std::min(texW, static_cast<int32_t>(std::ceil(dst->scale * static_cast<float>(s->unscaledSize[0])))),
            std::min(texH, static_cast<int32_t>(std::ceil(dst->scale * static_cast<float>(s->unscaledSize[1]))))};
        s->scale = dst->scale;
        if (!convert) {
            // Indices are made at scale 1.
            if (dst->BaseBlock() != tbp) {
                // From another base the whole target is turned into indices. A 32-bit pixel covers
                // 2x2 of them and a 16-bit pixel 2x1, so 640x448 gives 1280x896 or 1280x448.
                s->unscaledSize[0] = 2 * dst->unscaledSize[0];
                s->unscaledSize[1] = dst->unscaledSize[1] * (dst->is32Bit ? 2 : 1);
            } else {
                s->unscaledSize[0] = w;
                s->unscaledSize[1] = h;
            }
            s->scale = 1.0f;
            copy = {s->unscaledSize[0], s->unscaledSize[1]};
        }
        const bool emptyCopy = copy.first <= 0 || copy.second <= 0;
        // Anything but a plain copy needs a texture of its own. An empty copy takes this way too,
        // with sides of at least 1, so that the source still has a texture.
        if (ConvertCopyShader(word) != ShaderConvert::COPY || emptyCopy) {
            const GSTexture::PixelFormat format =
                convert ? (dst->texture ? dst->texture->format : GSTexture::PixelFormat::Color)
                        : GSTexture::PixelFormat::UNorm8;
            const uint8_t renderUsage = static_cast<uint8_t>(GSTexture::UsageRenderTarget);
            const uint8_t usage = convert && dst->texture ? dst->texture->usage : renderUsage;
            GSTexture* t = device->AcquireBySizePair(usage,
                                                     {std::max(copy.first, 1), std::max(copy.second, 1)}, 1, format,
                                                     emptyCopy, false);
            if (!t)
                return fail("Failed to allocate %dx%d texture for target copy to source", copy.first, copy.second);
            s->shared = 0;
            s->direct = 0;
            s->texture = t;
            // A copy made from a target is counted with the targets' bytes, whereas a texture for
            // GS memory adds to sourceBytes.
            targetBytes += TextureBytes(t);
            if (!emptyCopy && dst->texture) {
                if (convert) {
                    if (ConvertCopyShader(word) == ShaderConvert::COPY && dst->alphaCorrected)
                        word = MakeConvertCopyWord(ShaderConvert::RTA_DECORRECTION);
                    const GSRectF from = {0, 0, static_cast<float>(copy.first) / static_cast<float>(texW),
                                          static_cast<float>(copy.second) / static_cast<float>(texH)};
                    device->ConvertRect(dst->texture, from, t,
                                        {0, 0, static_cast<float>(copy.first), static_cast<float>(copy.second)},
                                        word, false);
                } else {
                    // The indices are the GS's alpha, not the corrected form.
                    if (dst->kind == 0 && dst->alphaCorrected)
                        dst->RemoveRtaCorrection();
                    const bool sameBase = dst->BaseBlock() == tbp;
                    // Width of the index buffer in texels. From the same base it is the texture's
                    // own; otherwise an index buffer is twice as wide as the target, so TBW 10
                    // gives 1280. A width of 0 counts as 1.
                    const uint32_t bufferWidth =
                        std::max<uint32_t>(sameBase ? tbw : static_cast<uint32_t>(dst->TEX0.TBW), 1) * 64 *
                        (sameBase ? 1 : 2);
                    const uint32_t targetWidth = std::max<uint32_t>(static_cast<uint32_t>(dst->TEX0.TBW), 1) * 64;
                    // A scaled target is converted directly if the setting allows it. Otherwise it
                    // is reduced to scale 1 in a temporary, which goes back to the pool after the
                    // conversion.
                    if (ActiveGSConfig.ConvertUpscaledTargets || dst->scale <= 1.0f) {
                        device->ConvertToPaletteIndexTexture(dst->texture, dst->scale, x, y, targetWidth, psm, t,
                                                             bufferWidth);
                    } else if (GSTexture* small = device->AcquireLikeWithSizePair(
                                   dst->texture, {dst->unscaledSize[0], dst->unscaledSize[1]}, false)) {
                        // Bring the target to scale 1 first.
                        const GSRectF whole = {0, 0, static_cast<float>(dst->unscaledSize[0]),
                                               static_cast<float>(dst->unscaledSize[1])};
                        if (ActiveGSConfig.DownscaleFilter) {
                            const int32_t clampMin[2] = {0, 0};
                            device->DownsampleTextureFiltered(dst->texture, small,
                                                              static_cast<uint32_t>(std::lround(dst->scale)),
                                                              clampMin, whole);
                        } else {
                            device->CopyConvertingFormatsFullSource(dst->texture, small, whole, false, 32, 32);
                        }
                        device->ConvertToPaletteIndexTexture(small, 1.0f, x, y, targetWidth, psm, t, bufferWidth);
                        device->ReturnToPool(small);
                    }
                    // The offset counts target pixels and the region counts indices: for a 32-bit
                    // target, 32,16 becomes 64,32; for a 16-bit one 64,16.
                    const int32_t yy = dst->is32Bit ? y * 2 : y;
                    region.SetX(2 * x, 2 * x + w);
                    region.SetY(yy, yy + h);
                    // An index texture w wide needs w / 2 target pixels. If the target holds
                    // fewer, a mipmapped source is not kept for later draws.
                    if (!ActiveGSConfig.ConvertUpscaledTargets && levels >= 2 &&
                        (dst->valid.x1 < w / 2 || dst->valid.y1 < h / 2))
                        isTemporary = true;
                }
            }
        } else {
            s->texture = dst->texture;
            s->direct = 1;
            s->shared = 1;
            s->scale = dst->scale;
            s->unscaledSize[0] = dst->unscaledSize[0];
            s->unscaledSize[1] = dst->unscaledSize[1];
            // The shared texture is larger than what this source may read, so the region marks the
            // limit: 256 texels out of a target 640 wide give 0 to 256.
            if (texW != copy.first)
                region.SetX(0, w);
            if (texH != copy.second)
                region.SetY(0, h);
            isTemporary = drawTargetAt(dst->BaseBlock(), false) || checkDepth;
        }
        // Stored after all branches above have made their changes to the region.
        s->region = region.bits;
        if (pal)
            AttachPalette(s, pal, true, true);
        // Written on each pass through this branch, with 0 where the conditions fail, so no value
        // from an earlier source stays behind.
        dst->carriedValue = (tbw == dst->TEX0.TBW && w < 1024 && renderer) ? renderer->NudgedUpscaleFactor() : 0.0f;
    } else {
        // From GS memory.
        const uint32_t frameBase = renderer ? renderer->DrawFrameBase() : ~0u;
        const uint32_t depthBase = renderer ? renderer->DrawDepthBase() : ~0u;
        // A format with all four channels, read from memory that this draw does not render to, has
        // the channel validity of both target kinds, 0 and 1, updated at its base.
        if (GSPsmChannelBits(psm) == 15 && tbp != frameBase && tbp != depthBase && !temporary) {
            const uint32_t fbmsk = renderer ? renderer->DrawFrameMask() : 0;
            UpdateTargetChannelValidity(0, tbp, psm, fbmsk, true);
            UpdateTargetChannelValidity(1, tbp, psm, fbmsk, true);
        }
        // The test on the left is false without a renderer, which makes the call on the right
        // valid.
        isTemporary = temporary || (drawTargetAt(tbp, true) && renderer->DrawWritesColor());
        if (region.bits == 0 && !isTemporary && GSWrapClampsBoth(clamp) && area && area->x1 < w && area->y1 < h &&
            renderer) {
            // Clamped both ways inside a recent upload of this layout: read
            // no further than it.
            if (const std::vector<GSTransferRecord>* transfers = renderer->RecentTransfers();
                transfers && !transfers->empty()) {
                const int64_t newest = transfers->back().drawSerial;
                // Runs from the newest transfer back and stops at one more than 10 draws old. The
                // first with the same base, width and format settles it, whether or not it narrows
                // the region.
                for (auto it = transfers->rbegin(); it != transfers->rend() && newest - it->drawSerial <= 10; ++it) {
                    const BITBLTBUFRegister& b = it->bitbltbuf;
                    if (b.DBP != tbp || b.DBW != tbw || b.DPSM != psm)
                        continue;
                    // The read area is rounded up to whole pages but never ends before the upload
                    // does. With pages 64 wide, an area to 100 and an upload to 200 give max(128,
                    // 200) = 200. The region is set if both axes end up smaller than the texture.
                    const int32_t rx = std::max(AlignUp(area->x1, f.pageSize[0]), it->rect.x1);
                    if (rx < w) {
                        const int32_t ry = std::max(AlignUp(area->y1, f.pageSize[1]), it->rect.y1);
                        if (ry < h) {
                            region.SetX(0, rx);
                            region.SetY(0, ry);
                        }
                    }
                    break;
                }
            }
        }
        // Indices are kept in the texture if palettes are looked up while drawing, or if the
        // caller brings a palette texture. Otherwise the texture holds colours.
        bool indexed = pal && (ActiveGSConfig.PaletteTextures || paletteTexture);
        const uint32_t* clut = pal ? memory.clut.Palette32() : nullptr;
        s->region = region.bits;
        const GSRect rr = RegionRect(region.bits, w, h);
        // The texture is just as large as the region, not as the whole TEX0 size, and has at least
        // one texel a side.
        s->unscaledSize[0] = std::clamp(rr.Width(), 1, kMaxCoordinate);
        s->unscaledSize[1] = std::clamp(rr.Height(), 1, kMaxCoordinate);
        s->scale = 1.0f;
        // For a palette the caller supplies, its colours are not known here, so the alpha range is
        // the full 0 to 255 and marked as not valid.
        auto usePaletteTexture = [&] {
            s->palette.reset();
            s->paletteTexture = paletteTexture;
            s->alphaRangeValid = 0;
            s->alphaMin = 0;
            s->alphaMax = 255;
        };
        if (HashCacheEntry* e = LookupHashCache(TEX0, s->TEXA, indexed, clut, mips, region.bits)) {
            // The texture stays the cache entry's, so its bytes are not added here. UploadArea
            // leaves such a source alone because hashEntry is set.
            s->hashEntry = e;
            s->texture = e->texture;
            s->alphaMin = e->alphaMin;
            s->alphaMax = e->alphaMax;
            s->alphaRangeValid = e->alphaRangeValid;
            if (paletteTexture) {
                usePaletteTexture();
            } else if (pal && clut) {
                s->palette = LookupPalette(clut, pal, indexed);
                s->paletteTexture = indexed ? s->palette->texture : nullptr;
            }
        } else {
            // The texture is handed out without being filled; UploadArea brings in its texels
            // later.
            GSTexture* t = device->AcquireTexture(s->unscaledSize[0], s->unscaledSize[1], levels,
                                                  indexed ? GSTexture::PixelFormat::UNorm8
                                                          : GSTexture::PixelFormat::Color);
            if (!t)
                return fail(indexed ? "Failed to allocate %dx%d paltex texture" : "Failed to allocate %dx%d source texture",
                            s->unscaledSize[0], s->unscaledSize[1]);
            s->texture = t;
            sourceBytes += TextureBytes(t);
            if (paletteTexture)
                usePaletteTexture();
            else if (pal && clut)
                AttachPalette(s, pal, indexed, true);
        }
    }

    if (isTemporary) {
        SetTemporarySource(s);
    } else {
        // The page range is computed before the source is added, so that it enters the map with
        // its pages known.
        s->ComputePageRange();
        sourceMap.Add(s);
    }
    return s;
}

// Does nothing without a loaded palette or for 0 entries. With wantTexture false the palette is
// held but no palette texture is bound.
void GSTextureCache::AttachPalette(Source* s, uint16_t entries, bool wantTexture, bool wantAlpha)
{
    const uint32_t* clut = memory.clut.Palette32();
    if (!clut || !entries)
        return;
    s->palette = LookupPalette(clut, entries, wantTexture);
    s->paletteTexture = wantTexture ? s->palette->texture : nullptr;
    if (!wantAlpha)
        return;
    s->alphaMin = s->palette->alphaMin;
    s->alphaMax = s->palette->alphaMax;
    s->alphaRangeValid = 1;
    // The index of this format is the top byte of the target's pixel, so the target's alpha range
    // bounds the entries used.
    if (s->Psm() == PSM_P_8H && s->target && (s->target->alphaLowValid || s->target->alphaHighValid)) {
        // Only the indices the target's alpha can hold are read.
        const int32_t lo = std::clamp(s->target->alphaMin, 0, 255);
        // Held at lo or above, so at least one entry is scanned. A range of 0 to 128 scans 129
        // entries, 516 bytes.
        const int32_t hi = std::clamp(s->target->alphaMax, lo, 255);
        uint8_t range[2];
        GSScanColorRange(range, clut + lo, static_cast<uint32_t>(hi - lo + 1), 1,
                         static_cast<uint32_t>(hi - lo + 1) * 4u);
        s->alphaMin = range[0];
        s->alphaMax = range[1];
    }
}

// ---- Page range and uploads ----

void GSTextureCache::Source::ComputePageRange()
{
    GSTextureCache* tc = g_texture_cache;
    const uint32_t TW = static_cast<uint32_t>(TEX0.TW), TH = static_cast<uint32_t>(TEX0.TH);
    const uint32_t tbw = static_cast<uint32_t>(TEX0.TBW), psm = Psm();
    const int32_t tw = 1 << TW, th = 1 << TH;
    bool candidate = false;
    // When the buffer is narrower than the texture, the same GS blocks show up in several places
    // of it. Sources with a hash entry are left out, as they have no uploads to track.
    if (!hashEntry) {
        if (tbw <= 1 && psm == PSM_P_4)
            candidate = TH >= 8 || TW >= 8;
        else if (tbw <= 1 && psm == PSM_P_8)
            candidate = TH > 6 || TW >= 8;
        else
            candidate = ((tbw * 64) >> TW) == 0;  // the buffer is narrower than the texture
    }
    const GSRect r = RegionRect(tw, th);
    repeating = 0;
    pageTiles = nullptr;
    if (candidate) {
        // A region that reaches outside the texture is not treated as repeating.
        repeating = r.x0 >= 0 && r.y0 >= 0 && r.x1 <= tw && r.y1 <= th;
        const uint32_t hi = std::max(TW, TH), lo = std::min(TW, TH);
        // The tile map is fetched if preloading is off or the texture is a large one: 1024x512
        // qualifies, 1024x256 does not. Sources from targets do without it.
        if (repeating && !fromTarget && tc &&
            (ActiveGSConfig.TexturePreloading == 0 || hi > 10 || (hi == 10 && lo > 8)))
            pageTiles = tc->memory.GetPageTileMap(TEX0.u64);
    }
    // Guest rectangles stay inside the GS's 2048-pixel space.
    const GSRect c = {std::clamp(r.x0, 0, kMaxCoordinate), std::clamp(r.y0, 0, kMaxCoordinate),
                      std::clamp(r.x1, 0, kMaxCoordinate), std::clamp(r.y1, 0, kMaxCoordinate)};
    // With a region, a source from a target counts in the target's coordinates, so its pages
    // follow from the target's base, width and format.
    const TEX0Register layout = fromTarget && region ? TEX0Register(targetTEX0) : TEX0;
    // An empty rectangle is replaced by a single texel, so that the source still covers the page
    // of its base.
    pages = GSAddressHelper::Make(static_cast<uint32_t>(layout.TBP0), static_cast<uint32_t>(layout.TBW),
                                  static_cast<uint32_t>(layout.PSM))
                .PageRangesForRect(c.IsEmpty() ? GSRect{0, 0, 1, 1} : c);
}

// Uploads the blocks of r0 that are not there yet, for one level. It reads TEX0 as it stands,
// which SetMipLayer relies on.
void GSTextureCache::Source::UploadArea(const GSRect& r0, int32_t level)
{
    // Use is recorded before any early return, so a source that needs no upload still counts as
    // young, and its target with it.
    age = 0;
    if (target)
        target->age = 0;
    // Texels of these sources come from a target or the hash cache, or the whole level is already
    // in place.
    if (level < 0 || level > 6 || fromTarget || hashEntry || (validLayers & (1u << level)))
        return;
    GSTextureCache* tc = g_texture_cache;
    if (!tc || !texture)
        return;
    const uint32_t TW = static_cast<uint32_t>(TEX0.TW), TH = static_cast<uint32_t>(TEX0.TH);
    // Small textures are brought in as a whole layer under preloading, past the block tracking
    // below.
    if (ActiveGSConfig.TexturePreloading && IsSmallTexture(TW, TH)) {
        RefreshLayer(level);
        return;
    }
    const uint32_t psm = Psm();
    const GSPixelFormatDesc& f = Fmt(psm);
    const int32_t bw = f.blockSize[0], bh = f.blockSize[1];
    const int32_t tw = 1 << std::min(TW, kMaxTextureLog2), th = 1 << std::min(TH, kMaxTextureLog2);
    // Level 0 reads the region; a further level its own TEX0's whole texture.
    const GSRect whole = level == 0 ? RegionRect(tw, th) : GSRect{0, 0, tw, th};
    GSRect r = {std::max(r0.x0, whole.x0), std::max(r0.y0, whole.y0), std::min(r0.x1, whole.x1),
                std::min(r0.y1, whole.y1)};
    // Rounded outwards to whole blocks, as the tracking has no smaller unit: with blocks 8 wide, 5
    // to 20 becomes 0 to 24.
    r = {std::clamp(AlignDown(r.x0, bw), 0, kMaxCoordinate), std::clamp(AlignDown(r.y0, bh), 0, kMaxCoordinate),
         std::clamp(AlignUp(r.x1, bw), 0, kMaxCoordinate), std::clamp(AlignUp(r.y1, bh), 0, kMaxCoordinate)};
    if (r.IsEmpty())
        return;
    // The loop below then covers the whole level, so later calls can return at the top. The bit
    // relies on that loop being run to its end.
    if (r.x0 <= whole.x0 && r.y0 <= whole.y0 && r.x1 >= whole.x1 && r.y1 >= whole.y1)
        validLayers |= static_cast<uint8_t>(1u << level);
    // Made at the first upload, one word of 32 block bits for each page of GS memory.
    if (!blockValidity) {
        blockValidity = std::make_unique<uint32_t[]>(kGSPageCount);
        std::fill_n(blockValidity.get(), kGSPageCount, 0u);
    }
    if (pending.capacity() < 4)
        pending.reserve(4);
    const GSAddressHelper helper =
        GSAddressHelper::Make(BaseBlock(), static_cast<uint32_t>(TEX0.TBW), psm);
    uint64_t blocks = 0;
    for (int32_t y = r.y0; y < r.y1; y += bh) {
        for (int32_t x = r.x0; x < r.x1; x += bw) {
            uint32_t word, bit;
            // A repeating texture meets one GS block at several places, each needing its own
            // upload, so its bits go by position, 4 words to a block row. With 8x8 blocks, texel
            // 264,16 is column 33, row 2: word 9, bit 1.
            if (repeating) {
                const uint32_t col = static_cast<uint32_t>(x / bw), row = static_cast<uint32_t>(y / bh);
                word = (row * 4 + col / 32) & (kGSPageCount - 1);
                bit = col % 32;
            } else {
                // Otherwise the GS block number is the key: block 100 is bit 4 of word 3.
                const uint32_t block = helper.BlockNumber(x, y);
                word = block >> 5;
                bit = block & 31;
            }
            if (blockValidity[word] & (1u << bit))
                continue;
            blockValidity[word] |= 1u << bit;
            blocks++;
            // Pending rectangles are in level-0 texels.
            pending.push_back({x << level, y << level, (x + bw) << level, (y + bh) << level});
            bool joined = false;
            // Joins the newest rectangle to the one before, and repeats since a finished row may
            // then join the row above. Four 8x8 blocks of a 16x16 area end as one rectangle: the
            // last completes the lower row, which then merges with the upper.
            while (pending.size() >= 2) {
                GSRect& q = pending[pending.size() - 2];
                const GSRect p = pending.back();
                if (p.y0 == q.y0 && p.y1 == q.y1 && p.x0 == q.x1)
                    q.x1 = p.x1;
                else if (p.x0 == q.x0 && p.x1 == q.x1 && p.y0 == q.y1)
                    q.y1 = p.y1;
                else
                    break;
                pending.pop_back();
                joined = true;
            }
            // Keeps the list short while leaving recent rectangles open for joining.
            if (!joined && pending.size() > 3)
                UploadPending(1, level);
        }
    }
    if (!blocks)
        return;
    if (tc->renderer)
        tc->renderer->CountUploadedTexels(blocks * static_cast<uint64_t>(bw * bh) * (paletteTexture ? 4 : 1));
    // The remaining rectangles go up now, while level and TEX0 are still the ones they were made
    // for.
    UploadPending(pending.size(), level);
}

// Level sources share one object, and each level may have its own TEX0; layerTEX0 remembers which
// one was last used for it.
void GSTextureCache::Source::SetMipLayer(uint64_t tex0, const GSRect& r, int32_t level)
{
    if (level < 0 || level > 6 || fromTarget)
        return;
    if (layerTEX0[level] != tex0) {
        // Another layout for this level: nothing of it is uploaded yet.
        layerTEX0[level] = tex0;
        // Without this UploadArea would take the level as complete and return early.
        validLayers &= static_cast<uint8_t>(~(1u << level));
    }
    // UploadArea takes base, width, format and size from the member, so the level's own TEX0
    // stands in for the call and level 0's is put back afterwards.
    const TEX0Register saved = TEX0;
    TEX0 = TEX0Register(tex0);
    UploadArea(r, level);
    TEX0 = saved;
}
