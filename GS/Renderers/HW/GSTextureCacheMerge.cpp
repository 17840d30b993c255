// Several targets and GS memory assembled into one texture page by page, and
// targets inside a new target's block range merged into it.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace TargetGeometry;

// Builds one texture for a sampled area out of pages held by cached targets or GS memory, and
// folds targets lying inside a larger one into it. The page builder walks a grid of guest pages,
// gathers copy records from target textures and from one unscaled staging texture, then draws them
// in a single batch and registers the resulting source. The merge walks one target list, copies
// the contents still wanted and drops each target it has absorbed. Valid rectangles have to grow
// before drawn ones, because a first drawn rectangle is clipped to the valid one.
void GSTextureCache::Target::UpdateDrawnRect(const GSRect& r, bool extend)
{
    // An existing rectangle changes only under extend, and the union is not clipped to valid here;
    // the merge below extends valid by the same rectangle first.
    if (!drawn.IsEmpty()) {
        if (extend)
            drawn = Union(drawn, r);
    } else {
        // With valid {0,0,640,448}, a first draw of {0,0,1024,448} is recorded as {0,0,640,448}.
        drawn = PinRect(r, valid);
    }
}

// Partial overlap is not enough: the target returned is the first whose whole block range lies
// inside t's, with the same TBW and a layout matching psm.
GSTextureCache::Target* GSTextureCache::FindOverlappingTarget(const Target* t, int kind, uint32_t psm)
{
    FastList<Target*>& list = targets[kind & 1];
    for (uint16_t i = list.First(); i; i = list.Next(i)) {
        Target* r = list[i];
        if (r != t && r->TEX0.TBW == t->TEX0.TBW && r->BaseBlock() >= t->BaseBlock() &&
            t->UnwrappedEndBlock() >= r->UnwrappedEndBlock() && GSPsmSameLayout(r->Psm(), psm))
            return r;
    }
    return nullptr;
}

// The new source is both returned and held in sourceMap. Null means no device, an unusable size, a
// failed allocation or no page with anything to copy. Targets of another scale are stretched to s.
GSTextureCache::Source* GSTextureCache::PreloadTargetPages(uint64_t tex0Bits, uint64_t texaBits, SourceRegion region,
                                                           float s)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return nullptr;
    const TEX0Register tex0(tex0Bits);
    const uint32_t psm = static_cast<uint32_t>(tex0.PSM), tbw = static_cast<uint32_t>(tex0.TBW);
    const GSPixelFormatDesc& f = Fmt(psm);
    const int32_t pw = f.pageSize[0], ph = f.pageSize[1];
    // TH is an exponent, capped so that the height stays at or below 2048 rows.
    const int32_t th = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 11);
    // The wider of region and buffer decides: TBW 10 without an X region gives 640.
    const int32_t W = RoundUp(std::max<int32_t>(region.HasX() ? region.MaxX() : 0, static_cast<int32_t>(tbw) * 64),
                              f.blockSize[0]);
    const int32_t H = RoundUp(region.HasY() ? region.MaxY() : th, f.blockSize[1]);
    const int32_t sw = static_cast<int32_t>(W * s), sh = static_cast<int32_t>(H * s);
    const int32_t limit = device->features.maxTextureSize;
    // Both sizes must fit the device, since staging is W x H while the merged texture is sw x sh.
    if (W <= 0 || H <= 0 || W > limit || H > limit || sw <= 0 || sh <= 0 || sw > limit || sh > limit) {
        GSErrorPrintf("TC: Failed to allocate %dx%d merged dest texture", sw, sh);
        return nullptr;
    }
    const int32_t n = CeilDiv(W, pw), m = CeilDiv(H, ph);
    // Guest widths and heights bound the page grid; GS memory has 512 pages.
    if (static_cast<int64_t>(n) * m > 4 * static_cast<int64_t>(kGSPageCount))
        return nullptr;
    // Marks pages already dealt with, so a page covered by a run from an earlier one is not
    // handled again.
    std::vector<bool> placed(static_cast<size_t>(n) * m);
    std::vector<StretchRectBatchEntry> records;
    const uint32_t end = f.BlockNumber(W - 1, H - 1, static_cast<uint32_t>(tex0.TBP0), tbw);
    const TEXARegister texa(texaBits);
    GSTexture* staging = nullptr;
    GSTexture::Mapping map;
    bool mapped = false;
    // Staging is acquired for the first page that needs it and shared by later ones, each at its
    // own unscaled position, so a merge fed by targets alone allocates none. When it cannot be
    // had, the page gets no record and the merge goes on.
    const auto uploadPage = [&](int32_t c, int32_t q) {
        if (!staging) {
            staging = device->AcquireTexture(W, H, 1, GSTexture::PixelFormat::Color);
            if (staging && (staging->width < W || staging->height < H)) {
                device->ReturnToPool(staging);
                staging = nullptr;
            }
            if (!staging) {
                GSErrorPrintf("Failed to allocate %dx%d texture for page preloading", W, H);
                return;
            }
            mapped = staging->MapForWrite(map, staging->Rect(), 0);
        }
        // The last column and row are clipped: with W 600 and pages 64 wide, column 9 spans 576 to
        // 600.
        const GSRect pr = {c * pw, q * ph, std::min(W, (c + 1) * pw), std::min(H, (q + 1) * ph)};
        const GSAddressHelper helper = GSAddressHelper::Make(static_cast<uint32_t>(tex0.TBP0), tbw, psm);
        const uint32_t pitch = static_cast<uint32_t>(pr.Width()) * 4;
        memory.ReadTexture(helper, pr, unswizzleBuffer, static_cast<int>(pitch), texa);
        if (mapped) {
            for (int32_t y = 0; y < pr.Height(); y++)
                std::copy_n(unswizzleBuffer + static_cast<size_t>(y) * pitch, pitch,
                            map.bits + static_cast<size_t>(pr.y0 + y) * map.pitch + pr.x0 * 4);
        } else {
            staging->UploadRect(pr, unswizzleBuffer, pitch, 0);
        }
        records.push_back({{static_cast<float>(pr.x0) / W, static_cast<float>(pr.y0) / H,
                            static_cast<float>(pr.x1) / W, static_cast<float>(pr.y1) / H},
                           {pr.x0 * s, pr.y0 * s, pr.x1 * s, pr.y1 * s},
                           staging,
                           s != 1.0f ? 1u : 0u,
                           0xF});
    };

    FastList<Target*>& list = targets[0];
    for (int32_t p = 0; p < n * m; p++) {
        if (placed[static_cast<size_t>(p)])
            continue;
        const int32_t c = p % n, q = p / n;
        // A page is 32 blocks and a row is tbw pages: with TBP0 0 and tbw 10, column 3 of row 2
        // starts at block 640 + 96 = 736. The mask wraps addresses past the end of GS memory.
        const uint32_t pb = (static_cast<uint32_t>(tex0.TBP0) + static_cast<uint32_t>(q) * tbw * 32 +
                             static_cast<uint32_t>(c) * 32) &
                            kGSBlockMask;
        bool qualified = false;
        for (uint16_t i = list.First(); i; i = list.Next(i)) {
            Target* r = list[i];
            if (!(pb >= r->BaseBlock() && r->endBlock >= pb + 31 && GSPsmSameLayout(r->Psm(), psm) && r->texture))
                continue;
            // From here the page counts as belonging to a target, so it is not filled from GS
            // memory below even if translation fails or no valid texels lie there.
            qualified = true;
            // With equal widths, neighbouring pages here are neighbours in the target too, so one
            // translation covers everything right of and below this page. For tbw 10, c 2, q 1, m
            // 14 and 64x32 pages the request is 512x416. With other widths the page is handled
            // alone.
            const bool run = r->TEX0.TBW == tbw && static_cast<uint32_t>(c) < tbw;
            const GSRect req = run ? GSRect{0, 0, pw * (static_cast<int32_t>(tbw) - c), ph * (m - q)}
                                   : GSRect{0, 0, pw, ph};
            const GSRect rv = {0, 0, r->valid.x1, r->valid.y1};
            GSRect h;
            // A page starting inside the target needs its position there; when the bases are equal
            // the request already is in the target's coordinates.
            if (r->BaseBlock() < pb) {
                const TranslationMemoValue v = TranslateRectMemoised(
                    {psm, pb, tbw, req, r->Psm(), r->BaseBlock(), static_cast<uint32_t>(r->TEX0.TBW), rv});
                if (!v.found)
                    break;
                h = PinRect(v.rect, rv);
            } else {
                h = PinRect(req, rv);
            }
            if (h.IsEmpty())
                break;
            const int32_t cols = run ? std::min<int32_t>(static_cast<int32_t>(tbw) - c, CeilDiv(h.Width(), pw)) : 1;
            const int32_t rows = run ? std::min(m - q, CeilDiv(h.Height(), ph)) : 1;
            const float rw = static_cast<float>(r->texture->width), rh = static_cast<float>(r->texture->height);
            for (int32_t y = 0; y < rows; y++) {
                for (int32_t x = 0; x < cols; x++) {
                    const int32_t cc = c + x, qq = q + y;
                    if (cc >= n || qq >= m || placed[static_cast<size_t>(qq) * n + cc])
                        continue;
                    placed[static_cast<size_t>(qq) * n + cc] = true;
                    const GSRect piece = {h.x0 + x * pw, h.y0 + y * ph, std::min(h.x0 + (x + 1) * pw, h.x1),
                                          std::min(h.y0 + (y + 1) * ph, h.y1)};
                    if (piece.IsEmpty())
                        continue;
                    if (ActiveGSConfig.PageFill && (piece.Width() < pw || piece.Height() < ph))
                        uploadPage(cc, qq);
                    const float rs = r->scale;
                    // Source coordinates are fractions of the target's texture, destination ones
                    // are scaled texels: x0 64 at rs 2 in a texture 1280 wide gives 0.1, and
                    // column 3 of 64-wide pages at s 2 lands at 384.
                    records.push_back({{piece.x0 * rs / rw, piece.y0 * rs / rh, piece.x1 * rs / rw, piece.y1 * rs / rh},
                                       {cc * pw * s, qq * ph * s, (cc * pw + piece.Width()) * s,
                                        (qq * ph + piece.Height()) * s},
                                       r->texture,
                                       s != rs ? 1u : 0u,
                                       0xF});
                }
            }
            // The first target holding the page settles it; later ones in the list are not tried.
            break;
        }
        if (!qualified && ActiveGSConfig.PageFill) {
            placed[static_cast<size_t>(p)] = true;
            uploadPage(c, q);
        }
    }
    // Writing has to end before the batch below samples staging.
    if (mapped)
        staging->Unmap();
    // Every exit from here on goes through this, so staging goes back to the pool on failure as
    // well.
    const auto done = [&](Source* result) {
        if (staging)
            device->ReturnToPool(staging);
        return result;
    };
    if (records.empty())
        return done(nullptr);
    GSTexture* merged = device->AcquireRenderTargetAux(sw, sh, GSTexture::PixelFormat::Color, true, false);
    if (!merged) {
        GSErrorPrintf("TC: Failed to allocate %dx%d merged dest texture", sw, sh);
        return done(nullptr);
    }
    std::stable_sort(records.begin(), records.end(), [](const StretchRectBatchEntry& a, const StretchRectBatchEntry& b) {
        // std::less gives a total order for pointers to unrelated textures, which a plain < does
        // not guarantee.
        if (a.texture != b.texture)
            return std::less<const GSTexture*>()(a.texture, b.texture);
        return a.option < b.option;
    });
    device->DrawStretchRectBatch(records.data(), static_cast<uint32_t>(records.size()), merged, 0x0F00);

    auto* src = new Source;
    src->TEX0 = tex0;
    src->TEXA = texa;
    src->texture = merged;
    src->scale = s;
    src->unscaledSize[0] = W;
    src->unscaledSize[1] = H;
    src->endBlock = end;
    src->fromTarget = 1;
    // The ranges span the whole W x H area, including pages that nothing was copied into.
    src->pages = GSAddressHelper::Make(static_cast<uint32_t>(tex0.TBP0), tbw, psm).PageRangesForRect({0, 0, W, H});
    // Counted where the source's release takes it from (a source from targets).
    targetBytes += TextureBytes(merged);
    sourceMap.Add(src);
    return done(src);
}

// Handles targets of t's kind that start at or after its base. src may be null; otherwise it is a
// source that may still refer to an absorbed target.
void GSTextureCache::MergeOverlappingTargets(Target* t, Source* src)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!ActiveGSConfig.TextureInsideTargetLevel || !device || !t || !t->texture)
        return;
    const uint32_t tbp = t->BaseBlock(), tbw = static_cast<uint32_t>(t->TEX0.TBW), tpsm = t->Psm();
    const int32_t pw = Fmt(tpsm).pageSize[0], ph = Fmt(tpsm).pageSize[1];
    FastList<Target*>& list = targets[t->kind & 1];
    uint16_t next = 0;
    for (uint16_t i = list.First(); i; i = next) {
        // Read ahead, because the current entry may be dropped at the end of the pass.
        next = list.Next(i);
        Target* s = list[i];
        if (s == t || s->BaseBlock() < tbp)
            continue;
        const GSRect r = !s->drawn.IsEmpty() ? s->drawn : s->valid;
        if (r.IsEmpty())
            continue;
        // The column, in pages, where s starts inside t: 704 blocks past tbp is page 22, so with
        // tbw 10 it is column 2 of row 2, or texel (128, 64) with 64x32 pages.
        const uint32_t g = ((s->BaseBlock() - tbp) >> 5) % std::max(tbw, 1u);
        // s must end within t's range, match its pixel size and not run past the row: at column 2
        // of 10, a valid width of 512 takes 8 pages and fits, while 576 takes 9 and does not.
        const bool qualifies =
            GSLocalMemory::LastBlockOfRectUnwrapped(s->BaseBlock(), static_cast<uint32_t>(s->TEX0.TBW), s->Psm(), r) <=
                t->UnwrappedEndBlock() &&
            (s->TEX0.TBW == tbw || s->TEX0.TBW == 1) && Fmt(s->Psm()).bpp == Fmt(tpsm).bpp &&
            static_cast<int64_t>(tbw) >= g + CeilDiv(s->valid.x1, pw);
        if (!qualifies)
            continue;
        // A piece whose dirty areas could not be uploaded is not merged.
        if ((t->lastDraw < s->lastDraw || !Meets(s->valid, t->valid)) && !s->drawn.IsEmpty() && s->texture &&
            s->UploadDirtyAreas(false)) {
            const int32_t row = static_cast<int32_t>(((s->BaseBlock() - tbp) >> 5) / std::max(tbw, 1u));
            const int32_t dx = static_cast<int32_t>(g) * pw, dy = row * ph;
            // The piece that fits in both textures.
            const float ts = t->scale;
            GSRect piece = PinRect(s->drawn, {0, 0, s->unscaledSize[0], s->unscaledSize[1]});
            piece.x1 = std::min(piece.x1, static_cast<int32_t>(t->texture->width / ts) - dx);
            piece.y1 = std::min(piece.y1, static_cast<int32_t>(t->texture->height / ts) - dy);
            const GSRect w = {piece.x0 + dx, piece.y0 + dy, piece.x1 + dx, piece.y1 + dy};
            if (!piece.IsEmpty()) {
                // Dividing by the unscaled size gives fractions that hold whatever scale s has.
                const float sw = static_cast<float>(std::max(s->unscaledSize[0], 1));
                const float sh = static_cast<float>(std::max(s->unscaledSize[1], 1));
                const GSRectF from = {piece.x0 / sw, piece.y0 / sh, piece.x1 / sw, piece.y1 / sh};
                const GSRectF to = {w.x0 * ts, w.y0 * ts, w.x1 * ts, w.y1 * ts};
                if (t->kind == 1) {
                    device->CopyConvertingFormats(s->texture, from, t->texture, to, false, 32, 32);
                } else {
                    // Channels that s does not hold are masked out, so t keeps its own values
                    // there.
                    const bool alpha = (s->alphaLowValid || s->alphaHighValid) &&
                                       (GSPsmChannelBits(s->Psm()) & kGSChannelA);
                    device->CopyConvertingFormatsMasked(s->texture, from, t->texture, to, s->colorValid,
                                                        s->colorValid, s->colorValid, alpha, 32, 32);
                }
                t->colorValid |= s->colorValid;
                t->alphaHighValid |= s->alphaHighValid;
                t->alphaLowValid |= s->alphaLowValid;
                t->ExtendValidRect(w, true);
                t->UpdateDrawnRect(w, true);
            }
        }
        // The caller's source outlives s: it follows t, keeping s's texture
        // when it samples it (a source with its own copy keeps that).
        if (src && src->target == s) {
            // Once the source has taken the texture over, s gives up its pointer, so that dropping
            // s cannot release a texture still being sampled.
            if (src->KeepTargetTexture(s, s->texture))
                s->texture = nullptr;
            src->target = t;
        }
        // Reached by each qualifying target, including one whose contents were not copied because
        // t is newer or s was never drawn.
        DropListedTarget(t->kind & 1, i);
    }
}
