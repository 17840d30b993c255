// A target's dirty areas uploaded from GS memory in one batched device copy,
// their alpha range folded into the target's.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace TargetGeometry;

namespace {

// Returns the shader that turns the temporary's RGBA8 texels into the target's format, or 255 when
// there is none. A 24-bit upload to a depth target gets RGBA8_TO_DEPTH24, an 8-bit one gets 255,
// and a colour target takes COPY at every depth.
ShaderConvert UploadShader(GSTexture::PixelFormat format, uint32_t bpp)
{
    if (format == GSTexture::PixelFormat::DepthStencil || format == GSTexture::PixelFormat::DepthColor)
        return bpp == 32   ? ShaderConvert::RGBA8_TO_DEPTH32
               : bpp == 24 ? ShaderConvert::RGBA8_TO_DEPTH24
               : bpp == 16 ? ShaderConvert::RGB5A1_TO_DEPTH16
                           : static_cast<ShaderConvert>(255);
    return format == GSTexture::PixelFormat::Color ? ShaderConvert::COPY : static_cast<ShaderConvert>(255);
}

// The words of GS pixels `r` into the device's words beside a Z_32 target
// at `scale`: over the texels the stretched copy covers (those whose centre
// lies inside r x scale), each the word of the GS pixel under its centre.
// Each GS pixel is read once and repeated over its texels.
void WriteDepthWordsOver(GSDevice& device, GSTexture& texture, const GSRect& r, float scale,
                         const GSPixelFormatDesc& f, const GSLocalMemory& memory, uint32_t bp, uint32_t bw,
                         std::vector<uint32_t>& words)
{
    // Written as a negation so that a NaN scale is turned away along with zero and negative ones.
    if (r.IsEmpty() || !(scale > 0.0f))
        return;
    // The first texel whose centre lies at or past GS coordinate x.
    const auto first = [scale](int32_t x) {
        // Texel t has its centre at t + 0.5, hence the half. At scale 1.5 the edges 0, 1, 2, 3 map
        // to 0, 1, 3, 4, so pixel 1 owns texels 1 and 2 while its neighbours own one each.
        return std::max(static_cast<int32_t>(std::ceil(static_cast<float>(x) * scale - 0.5f)), 0);
    };
    const GSRect texels = {first(r.x0), first(r.y0), std::min(first(r.x1), texture.width),
                           std::min(first(r.y1), texture.height)};
    if (texels.IsEmpty())
        return;
    const size_t width = static_cast<size_t>(texels.Width());
    // The vector keeps stale words from an earlier area, which is harmless: neighbouring pixels
    // share an edge, so the loops below overwrite every element.
    words.resize(width * static_cast<size_t>(texels.Height()));
    for (int32_t y = r.y0; y < r.y1; y++) {
        const int32_t top = std::max(first(y), texels.y0), bottom = std::min(first(y + 1), texels.y1);
        // Below scale 1 a GS row may hold no texel centre: at 0.5, row 0 spans texels 0 to 0 and
        // is skipped, and row 1 fills texel row 0.
        if (top >= bottom)
            continue;
        uint32_t* row = &words[static_cast<size_t>(top - texels.y0) * width];
        for (int32_t x = r.x0; x < r.x1; x++) {
            const int32_t left = std::max(first(x), texels.x0), right = std::min(first(x + 1), texels.x1);
            if (left < right)
                std::fill(row + (left - texels.x0), row + (right - texels.x0), f.ReadPixel(memory, x, y, bp, bw));
        }
        // The first texel row is complete now, so the others under the same GS row are copies of
        // it and GS memory is not read again.
        for (int32_t ty = top + 1; ty < bottom; ty++)
            std::copy(row, row + width, &words[static_cast<size_t>(ty - texels.y0) * width]);
    }
    device.WriteDepthWords(&texture, texels, words.data(), static_cast<uint32_t>(width));
}

}  // namespace

// Reads the dirty areas into one temporary texture the size of their union, then draws them from
// it into the target at its scale. Returns false only when that temporary cannot be had, and then
// the dirty list is kept for another try. True can also mean that the list was dropped without a
// copy.
bool GSTextureCache::Target::UploadDirtyAreas(bool noCorrection)
{
    GSTextureCache* tc = g_texture_cache;
    GSDevice* device = GSGetCurrentDevice();
    age = 0;
    if (dirty.empty())
        return true;
    // With depth isolation on, GS memory's changes are not taken over: the depth texture keeps
    // what it has and the areas are forgotten.
    if (kind == 1 && ActiveGSConfig.DepthIsolation) {
        dirty.clear();
        return true;
    }
    const uint32_t word = static_cast<uint32_t>(TEX0.u64);
    const GSRect U = dirty.UnionForPsm(word, unscaledSize[0], unscaledSize[1]);
    if (U.IsEmpty() || !tc || !device || !texture) {
        dirty.clear();
        return true;
    }
    GSTexture* tmp = device->AcquireTexture(U.Width(), U.Height(), 1, GSTexture::PixelFormat::Color);
    if (!tmp) {
        GSErrorPrintf("Failed to allocate %dx%d for update source", U.Width(), U.Height());
        return false;
    }
    GSTexture::Mapping map;
    const bool mapped = tmp->MapForWrite(map, tmp->Rect(), 0);

    const uint32_t psm = Psm();
    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    // 24-bit colour lies in memory as 32-bit colour does, so it is read as PSM_C_32, and the
    // word's top byte comes along where alpha goes.
    const GSAddressHelper helper = GSAddressHelper::Make(BaseBlock(), static_cast<uint32_t>(TEX0.TBW),
                                                         psm == PSM_C_24 ? PSM_C_32 : psm);
    TEXARegister texa;
    // A 16-bit texel has one alpha bit; when it is set, TEXA expands it to 0x80, the GS's 1.0.
    texa.TA1 = 0x80;
    const uint8_t filterSetting = ActiveGSConfig.UploadFilter;
    // At scale 1 texels map one to one, so filtering has nothing to do. Filter setting 2 turns it
    // off for colour targets only.
    const bool unfiltered = scale == 1.0f || (kind == 0 && filterSetting == 2);
    const bool alphaByteValid = alphaLowValid || alphaHighValid;
    const bool scanAlpha = (f.formatClass != 1 || alphaByteValid) && f.bpp >= 16;
    // An empty range, with minimum above maximum, so the first scanned band replaces both ends.
    uint8_t runMin = 255, runMax = 0;
    bool anyAlpha = false;
    // The batch lives in the texture cache so its storage is reused. It is cleared here and not
    // after the draw.
    std::vector<StretchRectBatchEntry>& batch = tc->uploadBatch;
    batch.clear();
    const GSRect clamp = {0, 0, unscaledSize[0], unscaledSize[1]};
    const float uw = static_cast<float>(U.Width()), uh = static_cast<float>(U.Height());
    std::vector<GSRect> parts;  // the areas that write alpha

    for (size_t i = 0; i < dirty.size(); i++) {
        // `r` is the exact area and is what gets drawn. `whole`, below, is the same area rounded
        // out to blocks and is only what gets read.
        const GSRect r = dirty.RectForPsmAt(i, word, clamp, false);
        if (r.IsEmpty())
            continue;
        if (dirty[i].writeMask & kGSChannelA)
            parts.push_back(r);
        GSRect whole = dirty.RectForPsmAt(i, word, clamp, true);
        // Rounded out to blocks, the read stays inside the temporary texture.
        whole = {Pin(whole.x0, U.x0, U.x1), Pin(whole.y0, U.y0, U.y1), Pin(whole.x1, U.x0, U.x1),
                 Pin(whole.y1, U.y0, U.y1)};
        // Four bytes a texel, rounded up to 32: a width of 10 gives 40 bytes and a pitch of 64.
        const uint32_t pitch = (static_cast<uint32_t>(whole.Width()) * 4 + 31) & ~31u;
        // A large area goes through the unswizzle buffer in bands of whole
        // block rows.
        const int32_t blockRows = std::max(f.blockSize[1], 1);
        // Rounded down to whole blocks: if 100 rows fit and blocks are 8 high, a band is 96 rows.
        // An empty area gives 0, which avoids dividing by a zero pitch and keeps the loop below
        // from running without advancing.
        const int32_t bandRows = pitch && !whole.IsEmpty()
                                     ? static_cast<int32_t>(kUnswizzleBufferSize / pitch) / blockRows * blockRows
                                     : 0;
        // The alpha scan reads the texels GS memory gave once, from the
        // unswizzle buffer, never back from the mapping.
        const bool scan = scanAlpha && (dirty[i].writeMask & kGSChannelA);
        for (int32_t top = whole.y0; bandRows > 0 && top < whole.y1; top += bandRows) {
            const GSRect b = {whole.x0, top, whole.x1, std::min(whole.y1, top + bandRows)};
            const GSRect at = {b.x0 - U.x0, b.y0 - U.y0, b.x1 - U.x0, b.y1 - U.y0};
            uint8_t* direct = mapped ? map.bits + static_cast<size_t>(at.y0) * map.pitch + at.x0 * 4 : nullptr;
            // The block readers store 16 bytes at a time, aligned.
            if (!scan && direct && (reinterpret_cast<uintptr_t>(direct) & 15) == 0 && (map.pitch & 15) == 0) {
                tc->memory.ReadTexture(helper, b, direct, static_cast<int>(map.pitch), texa);
            } else {
                tc->memory.ReadTexture(helper, b, tc->unswizzleBuffer, static_cast<int>(pitch), texa);
                if (mapped) {
                    // The two pitches may differ, so rows go one at a time, and only the texels'
                    // own bytes are copied, not the padding of the buffer's pitch.
                    for (int32_t y = 0; y < b.Height(); y++)
                        std::memcpy(map.bits + static_cast<size_t>(at.y0 + y) * map.pitch + at.x0 * 4,
                                    tc->unswizzleBuffer + static_cast<size_t>(y) * pitch,
                                    static_cast<size_t>(b.Width()) * 4);
                } else {
                    tmp->UploadRect(at, tc->unswizzleBuffer, pitch, 0);
                }
            }
            if (scan) {
                // The scan covers the block-rounded band, so the range may take in alpha just
                // outside the exact area. It can come out too wide for that area, not too narrow.
                uint8_t range[2];
                GSScanColorRange(range, tc->unswizzleBuffer, static_cast<uint32_t>(b.Width()),
                                 static_cast<uint32_t>(b.Height()), pitch);
                runMin = std::min(runMin, range[0]);
                runMax = std::max(runMax, range[1]);
            }
        }
        const bool areaFilter = (dirty[i].flag & 1) || (scale != 1.0f && filterSetting == 1);
        // Depth ignores the area's flag and filters whenever the scale is not 1. For colour,
        // `unfiltered` wins over the flag: a flagged area at scale 1 is still copied unfiltered.
        const bool filter = (kind == 1 || unfiltered) ? !unfiltered : areaFilter;
        StretchRectBatchEntry e;
        // The source is a fraction of the temporary, the destination is in target texels. With U
        // from x 64 to 192, an area from 96 to 128 at scale 2 reads 0.25 to 0.5 and lands on 192
        // to 256.
        e.source = {(r.x0 - U.x0) / uw, (r.y0 - U.y0) / uh, (r.x1 - U.x0) / uw, (r.y1 - U.y0) / uh};
        e.destination = {r.x0 * scale, r.y0 * scale, r.x1 * scale, r.y1 * scale};
        e.texture = tmp;
        e.option = filter ? 1u : 0u;
        // A depth area is written whole whatever its mask says. Only colour areas keep the
        // channels their mask leaves out.
        e.writeMask = static_cast<uint8_t>(kind == 1 ? 0xF : (dirty[i].writeMask & 0xF));
        batch.push_back(e);
        anyAlpha |= (dirty[i].writeMask & kGSChannelA) != 0;
    }
    if (mapped)
        tmp->Unmap();

    if (!batch.empty()) {
        // This has to be settled before the shader is picked, since alphaCorrected selects it.
        // When neither branch applies, the flag stays and the upload follows the form the texture
        // is already in.
        if (kind == 0 && f.bpp >= 16 && anyAlpha) {
            // Corrected form doubles alpha: only uploads that fit in 0..128
            // may take it, or alpha above 128 would saturate.
            if (runMax > 128 || psm == PSM_C_24 || psm == PSM_Z_24) {
                if (alphaCorrected)
                    RemoveRtaCorrection();
            } else if (!noCorrection && Cover(parts, valid)) {
                // Between the areas and where they keep alpha the texture
                // keeps its own, which only a redraw converts.
                alphaCorrected = 1;
            }
        }
        ShaderConvert shader = UploadShader(texture->format, f.bpp);
        ConvertCopyWord copyWord = static_cast<uint32_t>(shader) | 0x0F00;
        // The range test relies on the three depth conversions lying next to each other in the
        // enum, with COPY and 255 outside them.
        const bool depthShader = shader >= ShaderConvert::RGBA8_TO_DEPTH32 && shader <= ShaderConvert::RGB5A1_TO_DEPTH16;
        if (texture->format == GSTexture::PixelFormat::DepthStencil && depthShader)
            copyWord |= 1u << 16;
        // The first entry can speak for the batch, because a depth target's filter choice does not
        // depend on the area.
        if (depthShader && batch[0].option)
            copyWord |= 1u << 17;
        // Only the low byte, which holds the shader, is replaced. The bits above it stay.
        if (kind == 0 && shader == ShaderConvert::COPY && alphaCorrected)
            copyWord = (copyWord & ~0xFFu) | static_cast<uint32_t>(ShaderConvert::RTA_CORRECTION);
        device->DrawStretchRectBatch(batch.data(), static_cast<uint32_t>(batch.size()), texture, copyWord);
        // The float keeps a Z_32 word's top 24 bits; the device's words take
        // all of them, from GS memory, where the device keeps them.
        if (kind == 1 && psm == PSM_Z_32 && device->KeepsDepthWords(texture)) {
            std::vector<uint32_t> words;
            for (size_t i = 0; i < dirty.size(); i++)
                WriteDepthWordsOver(*device, *texture, dirty.RectForPsmAt(i, word, clamp, false), scale, f,
                                    tc->memory, BaseBlock(), static_cast<uint32_t>(TEX0.TBW), words);
        }
    }
    if (anyAlpha && f.bpp >= 16) {
        // A single area that fills the valid rectangle replaces the old range. Otherwise old alpha
        // survives somewhere and the range can only widen: 0 to 128 joined with 10 to 60 stays 0
        // to 128.
        if (dirty.size() == 1 && U == valid) {
            alphaMin = runMin;
            alphaMax = runMax;
        } else {
            alphaMin = std::min<int32_t>(alphaMin, runMin);
            alphaMax = std::max<int32_t>(alphaMax, runMax);
        }
        alphaInexact |= runMin != runMax;
    }
    // The batch entries still point at this texture, so the batch must not be drawn again before
    // the next upload clears it.
    device->ReturnToPool(tmp);

    // The draw path's copy of this depth buffer stays in step.
    const TemporaryTextureDesc& desc = tc->temporaryDesc;
    // The copy is matched by base block alone. The rectangles reach one texel past the union on
    // the right and bottom, 1/s being one texel in GS pixels: at s = 2 an edge at 64 becomes 64.5,
    // which is texel 129. The destination is also shifted down by words[1] GS rows.
    if (kind == 1 && tc->temporaryTexture && desc.baseBlock == BaseBlock()) {
        const float s = scale > 0.0f ? scale : 1.0f;
        const GSRectF from = {U.x0 / static_cast<float>(std::max(unscaledSize[0], 1)),
                              U.y0 / static_cast<float>(std::max(unscaledSize[1], 1)),
                              (U.x1 + 1.0f / s) / static_cast<float>(std::max(unscaledSize[0], 1)),
                              (U.y1 + 1.0f / s) / static_cast<float>(std::max(unscaledSize[1], 1))};
        const float dy = static_cast<float>(desc.words[1]);
        const GSRectF to = {static_cast<float>(static_cast<int32_t>(U.x0 * s)),
                            static_cast<float>(static_cast<int32_t>((U.y0 + dy) * s)),
                            static_cast<float>(static_cast<int32_t>((U.x1 + 1.0f / s) * s)),
                            static_cast<float>(static_cast<int32_t>((U.y1 + 1.0f / s + dy) * s))};
        device->CopyConvertingFormats(texture, from, tc->temporaryTexture, to, false, 32, 32);
    }
    dirty.clear();
    return true;
}

// Uploads only if some dirty area, rounded out to blocks, meets `r`, but then uploads the whole
// list and not just that area. If none meets it, the areas stay pending and the result is true.
// The wide bounds keep the target's own size from clipping the test.
bool GSTextureCache::Target::UploadDirtyAreasIn(const GSRect& r)
{
    age = 0;
    const uint32_t word = static_cast<uint32_t>(TEX0.u64);
    for (size_t i = 0; i < dirty.size(); i++)
        if (Meets(dirty.RectForPsmAt(i, word, {0, 0, 1 << 16, 1 << 16}, true), r))
            return UploadDirtyAreas(false);
    return true;
}
