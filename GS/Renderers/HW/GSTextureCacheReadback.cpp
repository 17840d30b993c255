// Target contents back into GS memory through the device's readback buffers,
// with the write masks of the channels a target really holds.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSLog.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Copies pixels between the device's textures and GS memory in the direction of memory. A read
// clips its rectangle, picks a shader and buffer slot for the format, converts on the device where
// a plain copy won't do, then flushes, maps and stores row by row through the GS pixel layout, and
// last reports the written pages. Dirty areas, where memory is newer than the texture, stop a
// target read; the drawn-area write-back gets past that by setting the dirty list aside and
// restoring the newer pixels afterwards. The buffer slots are members shared by these methods, so
// a buffer is unmapped before its slot serves again.
enum class ReadbackRow { None, Bits32, Bits16 };

}  // namespace

// The slot keeps ownership and the returned pointer lasts until the slot is next replaced. Null
// means there is no device or the creation failed.
GSDownloadTexture* GSTextureCache::ReadbackBuffer(std::unique_ptr<GSDownloadTexture>& slot, uint32_t w, uint32_t h,
                                                  GSTexture::PixelFormat format)
{
    if (slot && slot->width >= w && slot->height >= h && slot->format == format)
        return slot.get();
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return nullptr;
    // Each side grows to the larger of the old and the new request, so 640x32 followed by 64x448
    // gives one 640x448 buffer that serves both from then on.
    const uint32_t nw = std::max(slot ? slot->width : 0u, w), nh = std::max(slot ? slot->height : 0u, h);
    slot = device->CreateReadbackTexture(nw, nh, format);
    return slot.get();
}

// Gives up without a result to the caller at each failure, and memory is then left as it was.
void GSTextureCache::ReadTargetToMemory(Target* t, const GSRect& rect)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !t->texture)
        return;
    if (!t->dirty.empty()) {
        const GSRect u = t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), t->unscaledSize[0],
                                              t->unscaledSize[1]);
        // Memory holds the newer pixels under a dirty area, so one overlap refuses the whole
        // rectangle rather than overwrite them. WriteBackDrawnArea empties the list for the length
        // of its call because of this.
        if (TargetGeometry::Meets(u, rect))
            return;
    }
    // Pixels outside the texture hold nothing; clipping also keeps a guest
    // rectangle from sizing a buffer or a copy beyond it.
    const float scale = t->scale > 0.0f ? t->scale : 1.0f;
    // The limit is in GS pixels: a texture 1000 wide at scale 2 covers 500 of them, even if
    // unscaledSize says 640.
    const int32_t maxW = std::min(t->unscaledSize[0], static_cast<int32_t>(t->texture->width / scale));
    const int32_t maxH = std::min(t->unscaledSize[1], static_cast<int32_t>(t->texture->height / scale));
    const GSRect r = {std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, maxW), std::min(rect.y1, maxH)};
    const uint32_t psm = t->Psm();
    if (r.IsEmpty() || psm > PSM_Z_16S)
        return;

    ReadbackRow row = ReadbackRow::None;
    GSTexture::PixelFormat format = GSTexture::PixelFormat::Color;
    ShaderConvert shader = ShaderConvert::COPY;
    std::unique_ptr<GSDownloadTexture>* slot = &readback32;
    // The format picks row width, buffer format, shader and slot together, and they must agree:
    // the loop below steps 4 or 2 bytes per pixel on the strength of row alone.
    switch (psm) {
    case PSM_C_32:
    case PSM_C_24:
    case PSM_Z_32:
    case PSM_Z_24:
        row = ReadbackRow::Bits32;
        if (t->kind == 0) {
            // A corrected alpha has to be turned back into the GS's own value before it reaches
            // memory. Any shader but COPY also forces the route through a temporary target.
            shader = t->alphaCorrected ? ShaderConvert::RTA_DECORRECTION : ShaderConvert::COPY;
        } else {
            format = GSTexture::PixelFormat::UInt32;
            shader = ShaderConvert::DEPTH32_TO_32_BITS;
            slot = &readbackDepth;
        }
        break;
    case PSM_C_16:
    case PSM_C_16S:
    case PSM_Z_16:
    case PSM_Z_16S:
        row = ReadbackRow::Bits16;
        format = GSTexture::PixelFormat::UInt16;
        shader = t->kind == 0 ? ShaderConvert::RGB5A1_TO_16_BITS : ShaderConvert::DEPTH32_TO_16_BITS;
        slot = &readback16;
        break;
    default: return;
    }

    // Channels the target does not hold must keep what memory has. With valid colour and low alpha
    // but no valid high alpha the mask is 0x0FFFFFFF; with nothing valid it is 0 and there is no
    // work to do.
    uint32_t mask = 0xFFFFFFFFu;
    if (!t->alphaHighValid)
        mask &= ~0xF0000000u;
    if (!t->alphaLowValid)
        mask &= ~0x0F000000u;
    if (!t->colorValid)
        mask &= ~0x00FFFFFFu;
    if (mask == 0)
        return;

    const uint32_t w = static_cast<uint32_t>(r.Width()), h = static_cast<uint32_t>(r.Height());
    std::vector<uint32_t> words;
    bool healed = false;
    GSDownloadTexture* buffer = ReadbackBuffer(*slot, w, h, format);
    if (!buffer)
        return;
    const GSRect whole = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    // At scale 1 a texel is a GS pixel, so r serves directly as the copy's source rectangle.
    // Depth, 16-bit, corrected and scaled targets are first drawn into a temporary of w by h
    // texels.
    if (t->kind == 0 && shader == ShaderConvert::COPY && t->scale == 1.0f) {
        buffer->CopyFromDeviceTexture(whole, t->texture, r, 0, true);
    } else {
        GSTexture* tmp = device->AcquireRenderTarget(static_cast<int32_t>(w), static_cast<int32_t>(h), format, false);
        if (!tmp) {
            GSErrorPrintf("Failed to allocate temporary %dx%d target for read.", static_cast<int>(w),
                          static_cast<int>(h));
            return;
        }
        // Turns GS pixels into fractions of the texture: at scale 2 in a texture 1280 wide, x =
        // 320 becomes 320 x 2 / 1280 = 0.5.
        const float sx = t->scale / static_cast<float>(t->texture->width);
        const float sy = t->scale / static_cast<float>(t->texture->height);
        const GSRectF source = {r.x0 * sx, r.y0 * sy, r.x1 * sx, r.y1 * sy};
        device->ConvertRect(t->texture, source, tmp, {0, 0, static_cast<float>(w), static_cast<float>(h)},
                            MakeConvertCopyWord(shader), false);
        buffer->CopyFromDeviceTexture(whole, tmp, whole, 0, true);
        // A Z_32 target's float holds the top 24 bits of its words; the
        // device's words, where they own the float, hold all 32. They are
        // read after the conversion, which commits a pending clear of both.
        healed = t->kind == 1 && psm == PSM_Z_32 && DepthWordsAt(t, r, words);
        // The temporary is given back after the copy out of it has been issued, and ahead of the
        // map, so a failed map does not leak it.
        device->ReturnToPool(tmp);
    }
    // The copy must be flushed before the map, or the rows read below might not be those of this
    // copy.
    buffer->FlushCopy();
    if (!buffer->MapReadback(whole))
        return;

    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    const uint32_t bp = t->BaseBlock(), bw = static_cast<uint32_t>(t->TEX0.TBW);
    for (int32_t y = r.y0; y < r.y1; y++) {
        // Row 0 of the buffer is r.y0, so with r.y0 = 32 the pixel row 40 is buffer row 8. Rows
        // are mappedPitch bytes apart, which can be more than w pixels.
        const uint8_t* line = buffer->mapped + static_cast<size_t>(y - r.y0) * buffer->mappedPitch;
        for (int32_t x = r.x0; x < r.x1; x++) {
            const uint32_t index = f.PixelIndex(x, y, bp, bw);
            if (row == ReadbackRow::Bits32) {
                uint32_t pixel;
                std::memcpy(&pixel, line + static_cast<size_t>(x - r.x0) * 4, 4);
                if (healed) {
                    // These words are packed w to a row without padding, unlike the mapped buffer.
                    const uint32_t exact = words[size_t(y - r.y0) * w + size_t(x - r.x0)];
                    if (GSDevice::DepthWordOwnsFloat(exact, pixel))
                        pixel = exact;
                }
                // Merges under the mask: memory 0x80112233 and pixel 0xFF445566 with mask
                // 0x00FFFFFF give 0x80445566. The index wraps at the end of GS memory.
                uint32_t& word = memory.Words()[index & kGSWordMask];
                word = (word & ~mask) | (pixel & mask);
            } else {
                uint16_t pixel;
                std::memcpy(&pixel, line + static_cast<size_t>(x - r.x0) * 2, 2);
                // A 16-bit pixel is stored whole; the channel mask decides for this format just
                // whether the read takes place.
                memory.Halfwords()[index & kGSHalfwordMask] = pixel;
            }
        }
    }
    buffer->UnmapReadback();
    // Uses the clipped rectangle, so pages that lie wholly outside the target's texture are not
    // reported as written.
    NotePagesWritten(GSAddressHelper::Make(bp, bw, psm).PageRangesForRect(r));
}

// Fills out with one word per GS pixel of r, row after row, r.Width() to a row. On false, out is
// untouched and the caller keeps the converted floats. The caller passes a rectangle already
// clipped and not empty.
bool GSTextureCache::DepthWordsAt(Target* t, const GSRect& r, std::vector<uint32_t>& out)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !device->KeepsDepthWords(t->texture))
        return false;
    // The texels the point-sampled conversion takes: the one under each GS
    // pixel's centre, (x + 0.5) x scale. At even scales that lies on the
    // edge between two texels and the conversion samples with an
    // interpolated coordinate, so it may take the one before, the GS
    // pixel's too. That is safe: a word counts only where it owns the float
    // the conversion read, and one differing in the top 24 bits keeps it.
    const float scale = t->scale > 0.0f ? t->scale : 1.0f;
    // At scale 2 pixel 10 gives texel 21; at scale 1.5 pixel 1 gives 2.25, cut to 2; at scale 1
    // the result is x itself.
    const auto texel = [scale](int32_t x) { return static_cast<int32_t>((static_cast<float>(x) + 0.5f) * scale); };
    // The right and bottom ends are one past the last pixel's texel. At scale 2, pixels 10 to 20
    // need texels 21 to 40, which is 19 columns and not 20.
    const GSRect texels = {texel(r.x0), texel(r.y0), std::min(texel(r.x1 - 1) + 1, t->texture->width),
                           std::min(texel(r.y1 - 1) + 1, t->texture->height)};
    if (texels.IsEmpty())
        return false;
    const GSRect whole = {0, 0, texels.Width(), texels.Height()};
    GSTexture* tmp = device->AcquireRenderTarget(whole.x1, whole.y1, GSTexture::PixelFormat::UInt32, false);
    if (!tmp)
        return false;
    const bool read = device->ReadDepthWords(t->texture, texels, tmp);
    // A slot of its own is needed here: ReadTargetToMemory has a copy waiting in the depth slot's
    // buffer while this runs, and reusing that slot would overwrite it.
    GSDownloadTexture* buffer =
        read ? ReadbackBuffer(readbackWords, static_cast<uint32_t>(whole.x1), static_cast<uint32_t>(whole.y1),
                              GSTexture::PixelFormat::UInt32)
             : nullptr;
    if (buffer) {
        buffer->CopyFromDeviceTexture(whole, tmp, whole, 0, true);
        buffer->FlushCopy();
    }
    device->ReturnToPool(tmp);
    if (!buffer || !buffer->MapReadback(whole))
        return false;
    out.resize(static_cast<size_t>(r.Width()) * static_cast<size_t>(r.Height()));
    for (int32_t y = r.y0; y < r.y1; y++) {
        // The minimum keeps the row inside the texels read, whose end may have been cut at the
        // texture's edge.
        const int32_t ty = std::min(texel(y), texels.y1 - 1) - texels.y0;
        const uint8_t* line = buffer->mapped + static_cast<size_t>(ty) * buffer->mappedPitch;
        for (int32_t x = r.x0; x < r.x1; x++) {
            // Several texels may lie between neighbouring pixels: at scale 2 with texels.x0 = 21,
            // pixel 11 is texel 23 and so column 2 of the buffer.
            const int32_t tx = std::min(texel(x), texels.x1 - 1) - texels.x0;
            std::memcpy(&out[static_cast<size_t>(y - r.y0) * static_cast<size_t>(r.Width()) + (x - r.x0)],
                        line + static_cast<size_t>(tx) * 4, 4);
        }
    }
    buffer->UnmapReadback();
    return true;
}

void GSTextureCache::ReadDrawnToMemory(Target* t)
{
    if (t->drawn.IsEmpty())
        return;
    ReadTargetToMemory(t, t->drawn);
    // Cleared after the read, because drawn itself is passed by reference as the rectangle to
    // read.
    t->drawn = {0, 0, 0, 0};
}

void GSTextureCache::ReadBackAllTargets()
{
    // Index 0 ends a list. The drawn areas stay set, since WriteBackDrawnArea does not clear them.
    for (FastList<Target*>& list : targets)
        for (uint16_t i = list.First(); i; i = list.Next(i))
            WriteBackDrawnArea(list[i], list[i]->drawn);
}

// Writes back the part of area that was drawn and leaves both the drawn area and the dirty list as
// they were.
void GSTextureCache::WriteBackDrawnArea(Target* t, const GSRect& area)
{
    const GSRect& d = t->drawn;
    const GSRect part = TargetGeometry::Intersect(d, area);
    if (part.IsEmpty())
        return;
    if (t->dirty.empty()) {
        ReadTargetToMemory(t, part);
        return;
    }
    // A target readback stops at a dirty area. Writing the target back must
    // not lose the clean part: the whole drawn part comes back, and the
    // channels GS memory holds newer under the dirty areas are put back
    // after it (through the texture they would lose bits a float depth
    // target cannot hold).
    struct Kept {
        int32_t x, y;
        uint32_t value, mask;
    };
    std::vector<Kept> kept;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(t->Psm());
    const uint32_t word = static_cast<uint32_t>(t->TEX0.u64), bp = t->BaseBlock();
    const uint32_t bw = static_cast<uint32_t>(t->TEX0.TBW);
    for (size_t a = 0; a < t->dirty.size(); a++) {
        const GSRect r = t->dirty.RectForPsmAt(a, word, part, false);
        const uint32_t channels = t->dirty[a].writeMask;
        // Bits 0 to 2 of the channels stand for colour as a whole and bit 3 for alpha: 8 gives
        // 0xFF000000, 1 gives 0x00FFFFFF. Pixels of 16 bits are kept whole.
        const uint32_t mask =
            f.bpp == 16 ? 0xFFFFFFFFu : ((channels & 7) ? 0x00FFFFFFu : 0u) | ((channels & 8) ? 0xFF000000u : 0u);
        // Every pixel is saved before the readback starts. One under two dirty areas is saved
        // twice with the same value, so the order of restoring does not matter.
        for (int32_t y = r.y0; y < r.y1; y++)
            for (int32_t x = r.x0; x < r.x1; x++)
                kept.push_back({x, y, f.ReadPixel(memory, x, y, bp, bw), mask});
    }
    GSDirtyAreaList dirty;
    // With the list empty the readback no longer stops. It is swapped back straight after, so the
    // areas still wait for their upload.
    std::swap(dirty, t->dirty);
    ReadTargetToMemory(t, part);
    std::swap(dirty, t->dirty);
    for (const Kept& k : kept) {
        const uint32_t now = f.ReadPixel(memory, k.x, k.y, bp, bw);
        // Takes the saved channels and leaves the rest as read back. If the readback gave up,
        // memory is unchanged and this writes the same values again.
        f.WritePixel(memory, k.x, k.y, (k.value & k.mask) | (now & ~k.mask), bp, bw);
    }
}

// Takes texel coordinates as GS coordinates with no scale, and stores whole 32-bit words without a
// channel mask, which fits a source of 32-bit pixels at scale 1.
void GSTextureCache::DownloadTextureRect(Source* s, const GSRect& rect)
{
    if (rect.IsEmpty() || !s->texture)
        return;
    const GSRect r = {std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, s->texture->width),
                      std::min(rect.y1, s->texture->height)};
    if (r.IsEmpty())
        return;
    const uint32_t w = static_cast<uint32_t>(r.Width()), h = static_cast<uint32_t>(r.Height());
    // This is the same slot that 32-bit colour targets are read through, so its earlier content is
    // lost here.
    GSDownloadTexture* buffer = ReadbackBuffer(readback32, w, h, GSTexture::PixelFormat::Color);
    if (!buffer)
        return;
    const GSRect whole = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    buffer->CopyFromDeviceTexture(whole, s->texture, r, 0, true);
    buffer->FlushCopy();
    if (!buffer->MapReadback(whole))
        return;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(s->Psm());
    for (int32_t y = r.y0; y < r.y1; y++) {
        const uint8_t* line = buffer->mapped + static_cast<size_t>(y - r.y0) * buffer->mappedPitch;
        for (int32_t x = r.x0; x < r.x1; x++) {
            const uint32_t index = f.PixelIndex(x, y, s->BaseBlock(), static_cast<uint32_t>(s->TEX0.TBW));
            std::memcpy(&memory.Words()[index & kGSWordMask], line + static_cast<size_t>(x - r.x0) * 4, 4);
        }
    }
    buffer->UnmapReadback();
    NotePagesWritten(GSAddressHelper::Make(s->BaseBlock(), static_cast<uint32_t>(s->TEX0.TBW), s->Psm())
                         .PageRangesForRect(r));
}
