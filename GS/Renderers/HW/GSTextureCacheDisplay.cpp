// The render targets the display circuits and the feedback buffer show:
// found by base, by containment or by width, adapted to the display, made
// from GS memory when recent uploads show the guest wrote the frame, and
// grown to the displayed size.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSDrawTypes.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "GSState.h"

#include <algorithm>
#include <cmath>

using namespace TargetGeometry;

namespace {

// Counted back from the newest transfer, not from the current draw.
constexpr int64_t kTransferEvidenceDraws = 500;
constexpr int32_t kDisplayMaxHeight = 1280;

// The ages are compared as unsigned numbers, so a lastDraw ahead of n, which CreateDisplayTarget
// can set, turns into a huge age and ranks as the oldest. Equal ages give false.
bool DrawnMoreRecently(int64_t n, const GSTextureCache::Target* a, const GSTextureCache::Target* b)
{
    return static_cast<uint64_t>(n - a->lastDraw) < static_cast<uint64_t>(n - b->lastDraw);
}

// The unwrapped block that holds pixel (x, y) of the layout at start.
uint32_t PixelBlock(uint32_t start, uint32_t bw, uint32_t psm, int32_t x, int32_t y)
{
    // start may lie a whole memory size up, as FindDisplayTarget passes it for targets that wrap;
    // that part is set aside for the lookup and added back.
    const uint32_t wrap = start & ~kGSBlockMask;
    return GSLocalMemory::LastBlockOfRectUnwrapped(start & kGSBlockMask, bw, psm, {x, y, x + 1, y + 1}) + wrap;
}

}  // namespace

// Searches go from strict to loose, each run only if the one before found nothing. A hit still has
// to pass AdaptTarget; if that gives null, or nothing was found, CreateDisplayTarget decides
// whether to build a target. A null size counts as 0 by 0 and skips growing.
GSTextureCache::Target* GSTextureCache::FindDisplayTarget(uint64_t tex0, const int32_t* size, float scale,
                                                          bool feedback)
{
    const TEX0Register word(tex0);
    const uint32_t bp = static_cast<uint32_t>(word.TBP0), bw = static_cast<uint32_t>(word.TBW);
    const uint32_t psm = static_cast<uint32_t>(word.PSM);
    const int32_t w = size ? size[0] : 0, h = size ? size[1] : 0;
    if (!GSPsmIsValid(psm))
        return nullptr;
    const int64_t N = GSState::drawSerial;
    FastList<Target*>& list = targets[0];
    uint64_t layout = tex0;
    Target* found = nullptr;

    // Same base block.
    for (uint16_t i = list.First(), next = 0; i && !found; i = next) {
        // Read before the body runs, because DropListedTarget may take entry i out of the list.
        next = list.Next(i);
        Target* t = list[i];
        if (t->BaseBlock() != bp || t->endBlock < bp)
            continue;
        const uint32_t tbw = Bw(t);
        // Pending areas on an aged target of another width mean that memory was written since. If
        // the only area has the wanted width, the target takes on that layout; otherwise it is
        // dropped and the search goes on.
        if (tbw != bw && tbw >= 2 && t->age > 0 && !t->dirty.empty()) {
            // Taken before TBW changes, as the area is worked out in the target's present layout.
            // The end block is updated last because it follows from the new width and valid
            // rectangle.
            const GSRect D = t->UnionOfDirtyFor(t->Psm(), t->unscaledSize[0], t->unscaledSize[1]);
            if (t->dirty.size() == 1 && t->dirty[0].bufferWidth == bw) {
                t->TEX0.TBW = bw;
                t->ReplaceValidRect(D);
                t->UpdateEndBlock();
                t->drawn = {0, 0, 0, 0};
            } else {
                GSDevWarningPrintf("Wanted %x psm %x bw %x, got %x psm %x bw %x, deleting", bp, psm, bw,
                                   t->BaseBlock(), t->Psm(), tbw);
                DropListedTarget(0, i);
                continue;
            }
        }
        // The width is read again, since the branch above may just have changed it.
        if (ActiveGSConfig.TargetRearrange && Bw(t) != bw)
            RearrangeTarget(t, bw, true);
        if (w > 0 || h > 0)
            GrowTargetForDisplay(t, &layout, w, h);
        found = t;
    }

    // A target that contains the displayed area.
    if (!found) {
        const GSRect below = {0, h, w, h + 1};
        const uint32_t dEnd = GSLocalMemory::LastBlockOfRect(bp, bw, psm, below);
        for (uint16_t i = list.First(), next = 0; i; i = next) {
            next = list.Next(i);
            Target* t = list[i];
            const uint32_t tEnd = t->UnwrappedEndBlock();
            // A target that runs past the end of memory has an unwrapped end above kGSBlockCount.
            // With 16384 blocks, a base of 16000 and an end of 16700, a display at block 100 is
            // compared as 16484 and so falls inside.
            const uint32_t start = dEnd < t->BaseBlock() && tEnd > kGSBlockCount ? bp + kGSBlockCount : bp;
            // Holds when the display begins exactly h rows below the target's base in the same
            // layout; the test of the first and last pixel is then skipped.
            const bool exact = ActiveGSConfig.TextureInsideTargetLevel != 0 && Bw(t) == bw && t->Psm() == psm &&
                               bp == GSLocalMemory::FirstBlockOfRect(t->BaseBlock(), Bw(t), t->Psm(), below);
            if (t->BaseBlock() > start || start > tEnd)
                continue;
            if (!exact && (PixelBlock(start, bw, psm, 0, 0) < t->BaseBlock() ||
                           PixelBlock(start, bw, psm, std::max(w - 1, 0), std::max(h - 1, 0)) > tEnd))
                continue;
            // Of several containing targets the one drawn last is kept, and on a tie the later in
            // the list. Each candidate that takes the lead is rearranged and grown, even if
            // another replaces it afterwards.
            if (found && DrawnMoreRecently(N, found, t))
                continue;
            const uint32_t tbw = Bw(t);
            if (tbw != bw && tbw >= 2 && t->age > 0 && !t->dirty.empty()) {
                GSDevWarningPrintf("2 Wanted %x psm %x bw %x, got %x psm %x bw %x, deleting", bp, psm, bw,
                                   t->BaseBlock(), t->Psm(), tbw);
                DropListedTarget(0, i);
                continue;
            }
            if (ActiveGSConfig.TargetRearrange && tbw != bw)
                RearrangeTarget(t, bw, true);
            found = t;
            if (w > 0 || h > 0)
                GrowTargetForDisplay(t, &layout, w, h);
        }
    }

    // Same base and width, any format.
    if (!found) {
        // Takes the first match, including targets the first search passed over because their end
        // block lies below their base.
        for (uint16_t i = list.First(); i && !found; i = list.Next(i))
            if (list[i]->BaseBlock() == bp && Bw(list[i]) == bw)
                found = list[i];
    }

    if (found) {
        TargetSizeRequest req;
        req.size[0] = w;
        req.size[1] = h;
        req.scale = scale;
        req.grow = 1;
        const int32_t sz[2] = {w, h};
        const GSRect none = {0, 0, 0, 0};
        Target* adapted = AdaptTarget(req, found, tex0, sz, 0, true, 0, true, ActiveGSConfig.PreloadFrame, true,
                                      true, &none, false, false, nullptr);
        if (adapted)
            return adapted;
    }
    return CreateDisplayTarget(tex0, w, h, scale, feedback);
}

// Feedback goes straight to building the target. A display circuit first needs a recent transfer
// in the same layout that overlaps the frame: the newest such one decides whether to give up,
// extend an existing target or build a new one.
GSTextureCache::Target* GSTextureCache::CreateDisplayTarget(uint64_t tex0, int32_t w, int32_t h, float scale,
                                                            bool feedback)
{
    const TEX0Register word(tex0);
    const uint32_t bp = static_cast<uint32_t>(word.TBP0), bw = static_cast<uint32_t>(word.TBW);
    const uint32_t psm = static_cast<uint32_t>(word.PSM);
    const int64_t N = GSState::drawSerial;
    uint32_t uploadChannels = 0;

    // A display circuit shows memory only when the guest wrote it from outside.
    if (!feedback) {
        std::vector<GSTransferRecord>* transfers = renderer ? renderer->EditableRecentTransfers() : nullptr;
        if (!transfers || transfers->empty())
            return nullptr;
        const uint32_t dEndU = GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, {0, 0, w, h});
        const int64_t newest = transfers->back().drawSerial;
        bool decided = false;
        for (size_t k = transfers->size(); k-- > 0 && !decided;) {
            const GSTransferRecord& r = (*transfers)[k];
            // Records are read from newest to oldest, so the first one too old ends the search.
            // With the newest at draw 1200, one from 700 still counts and one from 699 doesn't.
            if (newest - r.drawSerial > kTransferEvidenceDraws)
                return nullptr;
            const uint32_t rbp = static_cast<uint32_t>(r.bitbltbuf.DBP), rbw = static_cast<uint32_t>(r.bitbltbuf.DBW);
            const uint32_t rpsm = static_cast<uint32_t>(r.bitbltbuf.DPSM);
            const uint32_t rEnd = GSLocalMemory::LastBlockOfRectUnwrapped(rbp, rbw, rpsm, r.rect);
            if (r.gpuMove || rEnd < bp || rbp > dEndU || !GSPsmSameLayout(rpsm, psm))
                continue;
            decided = true;
            if (r.kind == kTransferFill && r.drawSerial == newest)
                return nullptr;
            // An upload of exactly the frame is used up, so it can't vouch for another target
            // later. The channels are read first because the erase invalidates r, and the loop is
            // left at once.
            if (rbp == bp && rEnd == dEndU) {
                uploadChannels = GSPsmChannelBits(rpsm);
                transfers->erase(transfers->begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
            // Only an upload that covers the whole frame at its exact width can extend an existing
            // target. Any other leaves the loop with decided set, and a new target is built from
            // memory.
            if (rEnd < dEndU || GSLocalMemory::FirstBlockOfRect(rbp, rbw, rpsm, r.rect) > bp || r.rect.Width() != w)
                break;
            Target* t = FindTargetCovering(rbp, rbw, 0, rbp + 1);
            if (!t)
                break;
            const GSRect rect = r.rect;
            // The valid area and the texture are enlarged before the area is marked, so the upload
            // that follows has room for the whole rectangle.
            t->ExtendValidRect(rect, true);
            ResizeTexture(t, w, rect.y1, true, false, {0, 0, 0, 0}, false);
            t->AddDirtyArea(rect, rpsm, rbw, GSPsmChannelBits(rpsm), 0);
            // Shown as it is if that fails; the areas stay for the next frame.
            static_cast<void>(t->UploadDirtyAreas(false));
            return t;
        }
        if (!decided)
            return nullptr;
    }

    if (w <= 0 || h <= 0)
        return nullptr;
    Target* t = NewTarget(tex0, w, h, scale, 0, true);
    if (!t)
        return nullptr;
    const int32_t sz[2] = {w, h};
    const GSRect none = {0, 0, 0, 0};
    PreloadTarget(tex0, sz, sz, true, ActiveGSConfig.PreloadFrame, true, &none, t, nullptr);
    t->preloaded = 1;
    t->used = 1;
    t->readbacks = 0;
    t->lastDraw = N;
    // Bit 8 of the channel mask is alpha and the bits in 7 are colour. If the preload left areas
    // pending, or the format is depth or lacks alpha, lastDraw is put one draw ahead instead.
    if (t->dirty.empty() && !Fmt(psm).isDepth && (GSPsmChannelBits(psm) & 8))
        t->alphaCorrected = 1;
    else
        t->lastDraw = N + 1;
    MergeOverlappingTargets(t, nullptr);
    // uploadChannels is nonzero only after an upload that matched the frame exactly; in other
    // cases the flags stay as they were.
    if (uploadChannels & 7)
        t->colorValid = 1;
    if (uploadChannels & 8)
        t->alphaLowValid = t->alphaHighValid = 1;
    return t;
}

// Only ever enlarges: a side that is already big enough keeps its size. The old picture is copied
// into a bigger texture, and the added bands become valid and dirty so that GS memory fills them.
void GSTextureCache::GrowTargetForDisplay(Target* t, const uint64_t* layout, int32_t w, int32_t h)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!t || !layout || !t->texture || !device)
        return;
    const TEX0Register word(*layout);
    const uint32_t dbp = static_cast<uint32_t>(word.TBP0), dbw = static_cast<uint32_t>(word.TBW);
    const uint32_t tbw = Bw(t);
    int32_t rowsOff = 0;
    // A display that starts below the target's base needs the rows above it too. With width 10 and
    // a distance of 640 blocks, that is 2 rows of pages, 64 pixels in a 32-bit format, so a height
    // of 224 needs 288.
    if (dbp > t->BaseBlock() && tbw != 0)
        rowsOff = static_cast<int32_t>((dbp - t->BaseBlock()) / 32 / tbw) * PageH(t->Psm());
    const int32_t needH = std::min(h + rowsOff, kDisplayMaxHeight);
    const int32_t needW = std::min(static_cast<int32_t>(dbw) * 64, w);
    const int32_t oldW = t->unscaledSize[0], oldH = t->unscaledSize[1];
    if (needH <= oldH && needW <= oldW)
        return;

    const int32_t newW = std::max(oldW, needW), newH = std::max(oldH, needH);
    const int32_t sw = static_cast<int32_t>(std::ceil(static_cast<float>(newW) * t->scale));
    const int32_t sh = static_cast<int32_t>(std::ceil(static_cast<float>(newH) * t->scale));
    // No field of the target has changed yet, so a failure here leaves it as it was.
    GSTexture* grown = AcquireTargetLike(t->texture, sw, sh, false, true);
    if (!grown)
        return;
    GSTexture* old = t->texture;
    device->CopyConvertingFormatsFullSource(
        old, grown, {0.0f, 0.0f, static_cast<float>(old->width), static_cast<float>(old->height)}, false, 0, 32);
    // The old texture is retired only after it was copied and the target points to the new one.
    t->texture = grown;
    RetireTargetTexture(old, grown, t->scale);
    t->unscaledSize[0] = newW;
    t->unscaledSize[1] = newH;

    const int32_t C = static_cast<int32_t>(tbw) * 64;
    const uint32_t channels = GSPsmChannelBits(t->Psm());
    // One band is enough when the target already has the buffer's full width or needs no more
    // rows. At 640x224, growing to 448 rows adds {0, 224, 640, 448}; at 512 wide with enough rows,
    // the band covers columns 512 to 640.
    if (oldW >= C || oldH >= needH) {
        const int32_t x0 = needH > oldH ? 0 : oldW, y0 = oldW < C ? 0 : oldH;
        const GSRect band = {x0, y0, C, needH};
        t->valid = t->ValidRectSet() ? Union(t->valid, band) : band;
        t->UpdateEndBlock();
        t->AddDirtyArea(band, t->Psm(), tbw, channels, 0);
    } else {
        // Both bands are dirty, so both belong to the valid area: GS memory
        // fills them at the next upload.
        const GSRect right = {oldW, 0, C, needH}, lower = {0, oldH, oldW, needH};
        // The right band takes the full height and the lower one stops at the old width, so the
        // corner is marked once: from 512x224 to 640x448 they are {512, 0, 640, 448} and {0, 224,
        // 512, 448}.
        t->AddDirtyArea(right, t->Psm(), tbw, channels, 0);
        t->AddDirtyArea(lower, t->Psm(), tbw, channels, 0);
        t->valid = Union(Union(t->valid, right), lower);
        t->UpdateEndBlock();
    }
    RecordTargetHeight(t->BaseBlock(), tbw, t->Psm(), newW, needH, true);
}
