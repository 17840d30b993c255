// Filling new targets: what GS memory they must load (all of it, or what
// recent transfers wrote), what older overlapping targets hand over, and the
// batched upload of dirty areas before a target is used.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSDrawTypes.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "GSState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace TargetGeometry;

namespace {

// The valid rectangle normalised, the drawn one clamped into it, the end
// block recomputed.
void Normalise(GSTextureCache::Target* t)
{
    if (t->ValidRectSet())
        t->ClampValidRect(t->valid);
}

// The target's texture replaced by a cleared one holding its rows from
// rows on at the top; the old texture is returned to the caller, or null
// when none could be had (the target keeps its texture).
GSTexture* ShiftRowsUp(GSDevice* device, GSTextureCache::Target* t, int32_t rows)
{
    // A target without a texture and a failed allocation both come back as null, so a caller skips
    // its handling of the old texture in either case. On success the caller owns the old texture
    // and must retire it or pass it on.
    GSTexture* old = t->texture;
    GSTexture* fresh = old ? device->AcquireLike(old, true) : nullptr;
    if (!fresh)
        return nullptr;
    // The shift is counted in GS rows and scaled to texels here: 224 rows at scale 2 start the
    // copy at texel row 448. A shift past the texture's height leaves an empty rectangle, and the
    // new texture then stays cleared.
    const GSRect from = PinRect({0, static_cast<int32_t>(rows * t->scale), old->width, old->height}, old->Rect());
    if (!from.IsEmpty())
        device->CopyTextureRect(old, fresh, from, 0, 0);
    t->texture = fresh;
    return old;
}

uint32_t TransferBase(const GSTransferRecord& r) { return static_cast<uint32_t>(r.bitbltbuf.DBP); }
uint32_t TransferWidth(const GSTransferRecord& r) { return static_cast<uint32_t>(r.bitbltbuf.DBW); }
uint32_t TransferPsm(const GSTransferRecord& r) { return static_cast<uint32_t>(r.bitbltbuf.DPSM); }

// The alpha a preloaded target took from GS memory is as valid as the last
// upload of its buffer within the last 100 transfers left it: the 4-bit
// high/low formats write one nibble each.
void MarkAlphaFromRecentUpload(const GSTextureCacheRenderer* renderer, GSTextureCache::Target* t, const int32_t* size)
{
    const std::vector<GSTransferRecord>* transfers = renderer ? renderer->RecentTransfers() : nullptr;
    if (!transfers)
        return;
    const uint32_t bp = t->BaseBlock(), bw = Bw(t), psm = t->Psm();
    // Unwrapped block numbers keep counting past the end of GS memory, so the comparison below
    // still holds for a target that wraps.
    const uint32_t targetLast = GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, {0, 0, size[0], size[1]});
    // Newest first: the first upload that matches decides, and older ones are not consulted.
    for (auto it = transfers->rbegin(); it != transfers->rend(); ++it) {
        const GSTransferRecord& r = *it;
        const uint32_t rpsm = TransferPsm(r), rbw = TransferWidth(r);
        // The base and layout must match. A different buffer width is accepted only if the upload
        // reaches the target's last block and its right edge is the full width of its own buffer,
        // for example a width of 10 with x1 at 640.
        if (TransferBase(r) == bp && GSPsmSameLayout(rpsm, psm) &&
            (rbw == bw || (GSLocalMemory::LastBlockOfRectUnwrapped(bp, rbw, rpsm, r.rect) >= targetLast &&
                           static_cast<int32_t>(rbw) * 64 == r.rect.x1))) {
            // Each flag is only ever raised here. An upload in 4HL leaves the high nibble's flag
            // as it was, one in 4HH leaves the low nibble's, and other formats raise both.
            t->alphaHighValid |= rpsm != PSM_P_4HL;
            t->alphaLowValid |= rpsm != PSM_P_4HH;
            return;
        }
        if (r.transferNumber < GSState::transferCount - 100)
            return;
    }
}

}  // namespace

// One preload of a new target, as steps: GS memory first (all of it, or what
// recent transfers wrote), then what older targets at overlapping memory
// hand over or give up.
struct GSTextureCache::TargetPreload {
    // What a step decided for one older target of the walk.
    enum class Step { Next, Finished };

    GSTextureCache& cache;
    // Borrowed, like the other pointers here, for the length of one PreloadTarget call. The target
    // is already in the cache's lists, which is why both walks over older targets must skip it.
    Target* const t;
    Source* const src;
    // May be null, meaning the draw's area is not known. Each use tests for that first.
    const GSRect* const rect;
    const bool preload, preserve;
    const int32_t* const validSize;
    // Members are initialised in declaration order, so these must stay above f, channels and flag,
    // which are computed from psm, directly or through f.
    const uint32_t bp, bw, psm;
    const GSPixelFormatDesc& f;
    const int64_t N;
    const int32_t w, h;
    const GSRect whole;
    const uint32_t channels, flag;
    // The renderer's own list, null without a renderer. Phase 1 erases records from it once their
    // effect has been taken over by this target.
    std::vector<GSTransferRecord>* const transfers;
    bool filled = false;
    // The area older targets are compared with, and its last block.
    GSDevice* device = nullptr;
    // Set by PreloadTarget between the two phases, along with device and tEndU. Phase 1 must not
    // read any of the three.
    GSRect R2{};
    uint32_t tEndU = 0;

    TargetPreload(GSTextureCache& c, uint64_t tex0, const int32_t* size, const int32_t* valid, bool doPreload,
                  bool doPreserve, const GSRect* drawRect, Target* target, Source* source)
        : cache(c),
          t(target),
          src(source),
          rect(drawRect),
          preload(doPreload),
          preserve(doPreserve),
          validSize(valid),
          bp(static_cast<uint32_t>(TEX0Register(tex0).TBP0)),
          bw(static_cast<uint32_t>(TEX0Register(tex0).TBW)),
          psm(static_cast<uint32_t>(TEX0Register(tex0).PSM)),
          f(Fmt(psm)),
          N(GSState::drawSerial),
          w(size[0]),
          h(size[1]),
          whole{0, 0, size[0], size[1]},
          channels(GSPsmChannelBits(psm)),
          flag(f.transferBpp >= 16),
          transfers(c.renderer ? c.renderer->EditableRecentTransfers() : nullptr)
    {}

    void LoadFromMemory(bool forDisplay);
    void TakeRecentTransfers(uint32_t tEnd);
    void HandOverToColourTarget();
    Step OlderColourTarget(int kind, uint16_t i);
    Step SameFormatTarget(int kind, uint16_t i);
    void TakeLowerHalf(Target* t2);
    bool TakeTargetStartingInside(int kind, uint16_t i);
    void TrimOtherFormatTarget(int kind, uint16_t i);
    void MakeRoomForDepthTarget();
    void DropKeepingSource(int kind, uint16_t i);
};

// Phase 1: GS memory.
void GSTextureCache::TargetPreload::LoadFromMemory(bool forDisplay)
{
    // With a buffer width of 0 there is no stride from one page row to the next, so only a target
    // that fits in a single page can be loaded. Skipping also leaves the valid rectangle alone,
    // and PreloadTarget then falls back on validSize if that rectangle is empty.
    const bool skipMemory = (bw == 0 && (w > PageW(psm) || h > PageH(psm))) ||
                            (ActiveGSConfig.DepthIsolation && f.isDepth) || w <= 0 || h <= 0;
    if (skipMemory)
        return;
    // This has to precede TakeRecentTransfers, which passes the target's valid rectangle to the
    // address translation.
    t->ExtendValidRect({0, 0, validSize[0], validSize[1]}, true);
    const uint32_t tEnd = GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, whole);
    if (forDisplay || preload) {
        if (transfers) {
            // Only records of the current and the previous draw are looked at, newest first.
            for (auto it = transfers->rbegin(); it != transfers->rend() && it->drawSerial >= N - 1; ++it) {
                if (it->kind == 3 && TransferBase(*it) == bp && TransferWidth(*it) == bw) {
                    // A reverse iterator's base is the element after it, so the base of the next
                    // one is this very record. Erasing invalidates the iterators, hence the
                    // immediate break.
                    transfers->erase(std::next(it).base());
                    filled = true;
                    break;
                }
            }
        }
        // The whole area is queued even when a record was just consumed. CreateTargetForDraw
        // empties the queue afterwards if the target counts as filled and is not for display.
        t->AddDirtyArea(whole, psm, bw, channels, flag);
    } else if (!(!preserve && rect && *rect == GSRect{0, 0, validSize[0], validSize[1]})) {
        // Skipped when nothing is to be preserved and the draw covers exactly the valid size,
        // since such a draw replaces whatever the transfers wrote.
        TakeRecentTransfers(tEnd);
    }
}

// What the transfers of the last 500 draws wrote inside the target becomes
// dirty; a fill that covers it all counts as filling it.
void GSTextureCache::TargetPreload::TakeRecentTransfers(uint32_t tEnd)
{
    GSRect u = {0, 0, 0, 0};
    bool allFills = true, anyTaken = false;
    if (transfers && !transfers->empty()) {
        // The window of 500 draws is counted back from the newest recorded transfer, not from the
        // current draw.
        const int64_t newest = transfers->back().drawSerial;
        for (size_t k = transfers->size(); k-- > 0;) {
            // Copied rather than referenced, because this entry may be erased from the list
            // further down.
            const GSTransferRecord r = (*transfers)[k];
            if (newest - r.drawSerial > 500)
                break;
            const uint32_t rbp = TransferBase(r), rbw = TransferWidth(r), rpsm = TransferPsm(r);
            if (r.rect.IsEmpty() || !GSPsmSameLayout(rpsm, psm))
                continue;
            const uint32_t rEnd = GSLocalMemory::LastBlockOfRectUnwrapped(rbp, rbw, rpsm, r.rect);
            const uint32_t rFirst = GSLocalMemory::FirstBlockOfRect(rbp, rbw, rpsm, r.rect);
            // Both ends are inclusive block numbers, so a transfer that merely touches the
            // target's first or last block counts as overlapping.
            if (rEnd < bp || rFirst > tEnd)
                continue;
            const GSPixelFormatDesc& rf = Fmt(rpsm);
            const uint32_t rbwx = std::max(rbw, 1u);
            const int32_t pwR = rf.pageSize[0], phR = rf.pageSize[1];
            // Pages in one row of each buffer: a width of 10 gives 10 pages of 64 pixels, but only
            // 5 of 128 pixels.
            const uint32_t rowsR = rbwx * 64 / pwR, rowsT = std::max(bw, 1u) * 64 / PageW(psm);
            const GSRect rr = r.rect;
            // A page is 32 blocks. A transfer that starts in the middle of a page and differs in
            // width or pixel size cannot be mapped page by page, so it goes through the rectangle
            // translation instead.
            const bool misplaced = rbp != bp && (rbp & 31) != 0 && (rbwx != std::max(bw, 1u) || rf.bpp != f.bpp);
            const bool aligned = rr.x0 % pwR == 0 && rr.y0 % phR == 0;
            const bool small = rowsR <= rowsT && rr.Width() <= static_cast<int32_t>(rbwx * 64) && rr.Height() <= phR;
            const bool firstPage = rr.x1 <= pwR && rr.y1 <= phR;
            const bool fullRow = rr.x0 == 0 && rr.x1 == static_cast<int32_t>(rbwx * 64) && aligned;
            bool pages;
            if (rf.bpp == f.bpp) {
                // With equal pixel sizes, a small transfer or one with the same pages per row maps
                // by pages unless it is misplaced. Otherwise the row strides differ, and only full
                // rows or an aligned piece of the first page will do.
                pages = (small || misplaced || rowsR == rowsT) ? !misplaced : (fullRow || (firstPage && aligned));
            } else {
                const bool bad = misplaced || !aligned;
                pages = (small || firstPage || bad) ? !bad : (fullRow || rowsR == rowsT);
            }
            GSRect tr;
            if (pages) {
                uint32_t sbp = rbp;
                GSRect sr = rr;
                if (rf.isDepth != f.isDepth) {
                    // Depth and colour formats order the blocks inside a page differently, so only
                    // whole pages correspond. The base is rounded down to its page and the
                    // rectangle outwards: with pages of 64 by 32, x 10 to 100 becomes 0 to 128 and
                    // y 5 to 40 becomes 0 to 64.
                    sbp &= 0x3FE0;
                    sr = {sr.x0 - sr.x0 % pwR, sr.y0 - sr.y0 % phR, (sr.x1 + pwR - 1) / pwR * pwR,
                          (sr.y1 + phR - 1) / phR * phR};
                }
                tr = cache.TranslatePages(bp, t->endBlock, bw, psm, t->valid, sbp, rpsm, rbw, sr, true);
            } else if (rbp == bp) {
                tr = rr;
            } else {
                const TranslationMemoValue v = cache.TranslateRectMemoised({rpsm, rbp, rbw, rr, psm, bp, bw, t->valid});
                tr = v.found ? v.rect : GSRect{0, 0, 0, 0};
            }
            // A transfer in the target's own layout that runs past its width
            // wrote the next page rows too.
            GSRect held = rr;
            if (rbp == bp && rbw == bw && rr.x1 > static_cast<int32_t>(rbwx * 64)) {
                held = tr = {0, 0, 0, 0};
                ForEachPartInWidth(rr, rbw, rpsm, [&](const GSRect& part) { held = tr = Union(tr, part); });
            }
            anyTaken = true;
            allFills &= r.kind == kTransferFill;
            u = Union(u, tr);
            // A transfer that starts at or before the target and reaches its last block ends the
            // walk, so older transfers are not looked at.
            if (rEnd >= tEnd && rbp <= bp) {
                // Valid no further than the dirty area below loads: rows the
                // target gains later come from GS memory then.
                if (rbp == bp && rbw == bw && rpsm == psm)
                    t->ReplaceValidRect(PinRect(held, whole));
                // The record is consumed only when it begins and ends exactly where the target
                // does. One that reaches further still describes memory outside this target and
                // stays in the list.
                if (rbp == bp && rEnd == tEnd)
                    transfers->erase(transfers->begin() + static_cast<ptrdiff_t>(k));
                break;
            }
            if (PinRect(u, whole) == whole)
                break;
        }
    }
    // Without anyTaken, an empty walk would leave allFills true and report a target that nothing
    // had written as filled.
    filled = anyTaken && allFills;
    const GSRect c = PinRect(u, whole);
    // With preserve set, a single transfer inside the target is enough to reload all of it.
    // Otherwise only the touched part is queued.
    if (!c.IsEmpty())
        t->AddDirtyArea(preserve ? whole : c, psm, bw, channels, flag);
}

void GSTextureCache::TargetPreload::DropKeepingSource(int kind, uint16_t i)
{
    Target* t2 = cache.targets[kind][i];
    // When the source takes the texture over, both links are cut before the drop, so that dropping
    // the target neither releases a texture still being sampled nor leaves the source pointing at
    // a removed target.
    if (src && src->KeepTargetTexture(t2, t2->texture)) {
        src->target = nullptr;
        t2->texture = nullptr;
    }
    cache.DropListedTarget(kind, i);
}

// Phase 2 for a colour target: older targets at overlapping memory.
void GSTextureCache::TargetPreload::HandOverToColourTarget()
{
    for (int kind = 0; kind < 2; kind++) {
        FastList<Target*>& list = cache.targets[kind];
        uint16_t next = 0;
        for (uint16_t i = list.First(); i; i = next) {
            // The successor is read first because handling entry i may remove it from the list.
            // Index 0 ends the list.
            next = list.Next(i);
            // Finished stops the whole walk, including the list of the other kind that has not
            // been visited yet.
            if (list[i] != t && OlderColourTarget(kind, i) == Step::Finished)
                return;
        }
    }
}

GSTextureCache::TargetPreload::Step GSTextureCache::TargetPreload::OlderColourTarget(int kind, uint16_t i)
{
    Target* t2 = cache.targets[kind][i];
    const uint32_t t2bp = t2->BaseBlock(), t2psm = t2->Psm();
    const uint32_t t2EndU = t2->UnwrappedEndBlock();
    const bool overlaps = RectOverlapsBlockRange(t2bp, t2EndU, bp, bw, psm, R2);
    if (t2psm == psm && overlaps)
        return SameFormatTarget(kind, i);
    // Targets of the same format that do not overlap come here too. The callee tests for an equal
    // base before it tests for overlap.
    TrimOtherFormatTarget(kind, i);
    return Step::Next;
}

// An older target of the same format over the new one's memory.
GSTextureCache::TargetPreload::Step GSTextureCache::TargetPreload::SameFormatTarget(int kind, uint16_t i)
{
    Target* t2 = cache.targets[kind][i];
    const uint32_t t2bp = t2->BaseBlock(), t2bw = Bw(t2);
    const uint32_t t2EndU = t2->UnwrappedEndBlock();
    if (std::max(t2bw, 1u) == std::max(bw, 1u)) {
        // The page column at which one base lies in the other's rows. With a width of 10, bases
        // 352 blocks apart are 11 pages apart, which is column 1.
        const uint32_t hOff =
            (static_cast<uint32_t>(std::abs(static_cast<int32_t>(bp - t2bp))) / 32) % std::max(t2bw, 1u);
        const int32_t drawPages = rect ? (rect->Width() + PageW(psm) - 1) / PageW(psm) : 0;
        // The draw would run past the end of the older target's row and continue on the next one:
        // column 3 plus 8 pages exceeds a width of 10. With uploads still pending as well, the
        // older target is dropped rather than reconciled.
        if (hOff != 0 && drawPages + static_cast<int32_t>(hOff) > static_cast<int32_t>(t2bw) && !t2->dirty.empty()) {
            cache.DropListedTarget(kind, i);
            return Step::Next;
        }
    }
    // The new base is exactly the middle of the older target. A 640 by 448 target with 32-bit
    // pixels at block 0 ends at 4479, so the middle is block 2240, which is row 224.
    if (bp == t2bp + ((t2EndU - t2bp + 1) >> 1) && t2bw == bw && bw != 0) {
        TakeLowerHalf(t2);
        return Step::Finished;
    }
    if (bp < t2bp && t2bp < tEndU) {
        if (TakeTargetStartingInside(kind, i))
            cache.DropListedTarget(kind, i);
        return Step::Next;
    }
    // A source that samples the older target directly protects it from both the cut and the drop
    // below.
    if (t2bw != bw && !(src && src->target == t2 && src->direct)) {
        if (t2bp < bp && t2EndU <= tEndU) {
            const uint32_t rowBlocks = std::max(t2bw, 1u) * 64 / PageW(psm) * 32;
            const uint32_t dist = bp - t2bp;
            // Only whole page rows can be cut off. With 320 blocks to a row, a distance of 2240
            // leaves the older target 7 page rows, 224 pixel rows if pages are 32 high. Any other
            // distance leaves it untouched.
            if (rowBlocks && dist % rowBlocks == 0) {
                const int32_t rows = static_cast<int32_t>(dist / rowBlocks) * PageH(psm);
                t2->valid = PinRect(t2->valid, {0, 0, static_cast<int32_t>(t2bw * 64), rows});
                if (t2->valid.IsEmpty()) {
                    cache.DropListedTarget(kind, i);
                    return Step::Next;
                }
                Normalise(t2);
            }
        } else if (!preserve && t2->age > 0) {
            cache.DropListedTarget(kind, i);
        }
    }
    return Step::Next;
}

// The lower half of the older target is the new one's top.
void GSTextureCache::TargetPreload::TakeLowerHalf(Target* t2)
{
    const uint32_t t2psm = t2->Psm();
    const int32_t hh = t2->valid.y1 / 2;
    // Texels or dirty areas move only between targets of equal scale and kind, and only if
    // something was drawn below the upper half. In the other cases the older target is just cut at
    // the end.
    if (preserve && t2->scale == t->scale && t2->kind == t->kind &&
        !Contains({t2->valid.x0, t2->valid.y0, t2->valid.x1, hh}, t2->drawn)) {
        GSRect P = {t2->valid.x0, t2->valid.y0 + hh, t2->valid.x1, 2 * hh};
        P = PinRect(P, t2->drawn);
        P = PinRect(P, {0, 0, t->unscaledSize[0], hh + t->unscaledSize[1]});
        const GSRect moved = {P.x0, P.y0 - hh, P.x1, P.y1 - hh};
        // If all of the moving part still waits for upload, its data is in GS memory, so the new
        // target can load it from there and no texels need copying.
        if (!t2->dirty.empty() && Contains(t2->UnionOfDirtyFor(t2psm, t2->unscaledSize[0], t2->unscaledSize[1]), P)) {
            t->AddDirtyArea(moved, psm, bw, channels, flag);
        } else if (!P.IsEmpty() && t2->texture && t->texture) {
            // Old texels are not handed over: t2 keeps its lower half and
            // the areas that wait for it.
            if (!t2->UploadDirtyAreas(false))
                return;
            // Pending uploads of the new target are pointless where the copy replaces all of its
            // valid area. Otherwise they must run before the copy, or they would later overwrite
            // the copied texels with memory contents.
            if (Contains(moved, t->valid))
                t->dirty.clear();
            else if (!t->UploadDirtyAreas(false))
                return;
            t->CopyChannelStateFrom(*t2);
            t->alphaCorrected = t2->alphaCorrected;
            const float s = t2->scale;
            const GSRect texels = PinRect({static_cast<int32_t>(P.x0 * s), static_cast<int32_t>(P.y0 * s),
                                           static_cast<int32_t>(P.x1 * s), static_cast<int32_t>(P.y1 * s)},
                                          t2->texture->Rect());
            const GSRect fits = {texels.x0, texels.y0, std::min(texels.x1, texels.x0 + t->texture->width),
                                 std::min(texels.y1, texels.y0 + t->texture->height)};
            if (!fits.IsEmpty())
                device->CopyTextureRect(t2->texture, t->texture, fits, 0, 0);
        }
    }
    // Reached whether or not anything was moved. The early returns above skip it, so a failed
    // upload leaves the older target at full height.
    t2->valid.y1 = std::min(t2->valid.y1, hh);
    Normalise(t2);
}

// An older target starting inside the new one hands its pixels over. True:
// it did, and goes.
bool GSTextureCache::TargetPreload::TakeTargetStartingInside(int kind, uint16_t i)
{
    Target* t2 = cache.targets[kind][i];
    const uint32_t t2bp = t2->BaseBlock(), t2bw = Bw(t2), t2psm = t2->Psm();
    const uint32_t t2EndU = t2->UnwrappedEndBlock();
    const uint32_t w2 = std::max(t2bw, 1u);
    // The pages of the older target that lie under the new one. The subtraction relies on the
    // caller having checked that t2bp is below tEndU, since the values are unsigned.
    const uint32_t pages = std::min((t2EndU - t2bp) / 32 + 1, (tEndU - t2bp) / 32);
    int32_t rows = static_cast<int32_t>((pages + w2 - 1) / w2) * PageH(t2psm);
    // Only complete page rows can be handed over. For example, 70 pages at a width of 10 are 7
    // rows, while 73 pages make the function decline and the older target stays.
    if (rows <= 0 || pages % w2 != 0)
        return false;
    if (std::max(t2bw, 1u) == std::max(bw, 1u))
        rows = t2->valid.y1;
    // Where the older target's origin falls in the new one. With a width of 10 and pages of 64 by
    // 32, a distance of 73 pages is 7 rows down and 3 columns across, so yOff is 224 and xOff is
    // 192.
    const uint32_t distance = (t2bp - bp) / 32;
    const int32_t yOff = PageH(t2psm) * static_cast<int32_t>(distance / w2);
    const int32_t xOff = static_cast<int32_t>(distance % w2) * PageW(t2psm);
    if (yOff + rows > t->unscaledSize[1] &&
        !cache.ResizeTexture(t, t->unscaledSize[0], yOff + rows, true, false, {0, 0, 0, 0}, false)) {
        GSDevWarningPrintf("Failed to resize target on preload? Draw %lld", static_cast<long long>(N));
        return false;
    }
    const GSRect area = {t2->valid.x0, yOff, t2->valid.x1, yOff + rows};
    // False when the draw touches the area and either neither flag asks for the old contents or
    // the target was already filled. The older target is then given up without copying, and the
    // same happens when the scales differ.
    const bool copy = ((preload || preserve) && !filled) || !rect || !Meets(*rect, area);
    if (copy && t2->scale == t->scale && t2->texture && t->texture) {
        // Neither texture is current: t2 stays, with its dirty areas.
        if (!t2->UploadDirtyAreas(false) || !t->UploadDirtyAreas(false))
            return false;
        t->colorValid |= t2->colorValid;
        t->alphaLowValid |= t2->alphaLowValid;
        t->alphaHighValid |= t2->alphaHighValid;
        const float sc = t->scale;
        const int32_t dx = static_cast<int32_t>(xOff * sc), dy = static_cast<int32_t>(yOff * sc);
        // Clamped to both textures before the device sees it.
        const int32_t cw = std::min(
            {t2->texture->width, t->texture->width - dx, std::min(t2->texture->width, t->texture->width) - dx});
        const int32_t ch = std::min({static_cast<int32_t>(rows * sc), t2->texture->height, t->texture->height - dy});
        if (cw > 0 && ch > 0) {
            const bool alpha = t2->alphaHighValid || t2->alphaLowValid;
            // A plain copy overwrites every channel, so it is used only if the older target has
            // both colour and alpha to give. Otherwise the masked copy writes just the valid ones
            // and leaves the rest of the new target as it was.
            if (t2->colorValid && alpha) {
                device->CopyTextureRect(t2->texture, t->texture, {0, 0, cw, ch}, static_cast<uint32_t>(dx),
                                        static_cast<uint32_t>(dy));
            } else {
                const float tw = static_cast<float>(t2->texture->width);
                const float th = static_cast<float>(t2->texture->height);
                const bool a = t2->alphaHighValid ? true : t2->alphaLowValid != 0;
                // The source rectangle is in fractions of the texture and the destination in
                // texels, unlike the plain copy above, which takes texels for both.
                device->CopyConvertingFormatsMasked(t2->texture, {0, 0, cw / tw, ch / th}, t->texture,
                                                    {static_cast<float>(dx), static_cast<float>(dy),
                                                     static_cast<float>(dx + cw), static_cast<float>(dy + ch)},
                                                    t2->colorValid, t2->colorValid, t2->colorValid, a, 32, 32);
            }
        }
    }
    // The caller drops the older target next, so a source reading from it is redirected to the new
    // one, and its region is shifted by the same offset as the pixels. An axis without limits is
    // left alone.
    if (src && src->target == t2) {
        src->target = t;
        if (src->shared)
            src->texture = t->texture;
        GSTextureCache::SourceRegion region{src->region};
        if (region.HasX())
            region.SetX(region.MinX() + xOff, region.MaxX() + xOff);
        if (region.HasY())
            region.SetY(region.MinY() + yOff, region.MaxY() + yOff);
        src->region = region.bits;
    }
    return true;
}

// An older target of another format: dropped at the same base, else cut to
// the rows the new target leaves it.
void GSTextureCache::TargetPreload::TrimOtherFormatTarget(int kind, uint16_t i)
{
    Target* t2 = cache.targets[kind][i];
    const uint32_t t2bp = t2->BaseBlock(), t2bw = Bw(t2), t2psm = t2->Psm();
    const uint32_t t2EndU = t2->UnwrappedEndBlock();
    const bool overlaps = RectOverlapsBlockRange(t2bp, t2EndU, bp, bw, psm, R2);
    // Tested before the overlap. The older target survives an equal base only if it reaches past
    // the new one's end or is the one being sampled.
    if (t2bp == bp && t2->endBlock <= tEndU && !(src && src->target == t2)) {
        cache.DropListedTarget(kind, i);
        return;
    }
    if (!overlaps)
        return;
    const uint32_t rowBlocks = std::max(t2bw, 1u) * 64 / PageW(t2psm) * 32;
    if (t2bp >= bp) {
        if (t2bp > tEndU)
            return;
        const uint32_t d = tEndU - t2bp;
        if (!rowBlocks || d % rowBlocks != 0)
            return;
        const int32_t rows = static_cast<int32_t>(d / rowBlocks) * PageH(t2psm);
        t2->TEX0.TBP0 = tEndU & kGSBlockMask;
        t2->valid.y1 -= rows;
        t2->valid.y0 = std::min(t2->valid.y0, t2->valid.y1);
        if (GSTexture* old = ShiftRowsUp(device, t2, rows))
            cache.RetireTargetTexture(old, t2->texture, t2->scale);
        Normalise(t2);
    } else {
        const uint32_t d = bp - t2bp;
        if (!rowBlocks || d % rowBlocks != 0)
            return;
        // The older target keeps the page rows above the new base: a distance of 640 blocks with
        // 320 to a row is 2 page rows, so its valid area ends at row 64 if pages are 32 high.
        t2->valid.y1 = std::min(t2->valid.y1, static_cast<int32_t>(d / rowBlocks) * PageH(t2psm));
        Normalise(t2);
    }
}

// Phase 2 for a depth target: older targets above it keep their rows
// above, ones below it lose the rows it takes.
void GSTextureCache::TargetPreload::MakeRoomForDepthTarget()
{
    uint32_t start = f.BlockNumber(R2.x0, R2.y0, bp, bw), end = f.BlockNumber(R2.x1 - 1, R2.y1 - 1, bp, bw);
    // Blocks are not numbered left to right inside a page, so the corner blocks need not be the
    // lowest and highest. An area ending on page borders is extended to the page's last block;
    // otherwise corners in reverse order less than a page apart are swapped.
    if ((R2.x1 & static_cast<int32_t>(f.pageMask[0])) == 0 && (R2.y1 & static_cast<int32_t>(f.pageMask[1])) == 0)
        end |= 31;
    else if (end < start && start - end < 32)
        std::swap(start, end);
    for (int kind = 0; kind < 2; kind++) {
        FastList<Target*>& list = cache.targets[kind];
        uint16_t next = 0;
        for (uint16_t i = list.First(); i; i = next) {
            next = list.Next(i);
            Target* t2 = list[i];
            if (t2 == t)
                continue;
            const uint32_t t2bp = t2->BaseBlock(), t2bw = Bw(t2), t2psm = t2->Psm();
            const uint32_t t2EndU = t2->UnwrappedEndBlock();
            uint32_t s0 = start, e0 = end;
            // An older target that runs past the end of memory also covers blocks at the start.
            // The new range is lifted by one memory size to compare them: blocks 0 to 0x7F become
            // 0x4000 to 0x407F and meet a target spanning 0x3F00 to 0x40FF.
            if (t2EndU >= 0x4001 && e0 < t2bp) {
                s0 += kGSBlockCount;
                e0 += kGSBlockCount;
            }
            if (!(s0 <= e0 && t2bp <= e0 && s0 <= t2EndU && GSPsmSharesBits(t2psm, psm)))
                continue;
            // The new target must also fit beside its starting page column within the shared
            // width: column 0 with 640 pixels fits a width of 10, column 1 does not.
            if (t2bp < bp && t2bw == bw &&
                ((bp - t2bp) / 32) % std::max(t2bw, 1u) + static_cast<uint32_t>(R2.x1) / 64 <= bw) {
                const uint32_t a = f.BlockNumber(t->valid.x0, t->valid.y0, bp, bw);
                const uint32_t b = f.BlockNumber(t->valid.x1 - 1, t->valid.y1 - 1, bp, bw);
                if (ActiveGSConfig.TextureInsideTargetLevel && a >= t2bp && b <= t2EndU && Bpp(t2psm) == f.bpp &&
                    t2->texture) {
                    // The new target takes the older one's place and contents.
                    t->TEX0.TBP0 = t2bp;
                    t->valid = t2->valid;
                    t->drawn = t2->drawn;
                    t->endBlock = t2->endBlock;
                    t->colorValid = 1;
                    // The older target stays in its list but gives up its colour, which the new
                    // target now holds.
                    t2->colorValid = 0;
                    t2->otherKindColor = 1;
                    cache.ResizeTexture(t, t2->unscaledSize[0], t2->unscaledSize[1], true, false, {0, 0, 0, 0}, false);
                    if (t->texture)
                        device->CopyConvertingFormats(t2->texture, {0, 0, 1, 1}, t->texture,
                                                      {0, 0, t2->unscaledSize[0] * t->scale,
                                                       t2->unscaledSize[1] * t->scale},
                                                      false, f.transferBpp == 16 ? 16 : 32, f.transferBpp);
                    break;
                }
                t2->valid.y1 = std::min(t2->valid.y1, static_cast<int32_t>((bp - t2bp) / 32 / std::max(t2bw, 1u)) *
                                                          PageH(t2psm));
                Normalise(t2);
                continue;
            }
            if (t2bp > bp && ((t2bp - bp) / 32) % std::max(t2bw, 1u) == 0) {
                // The new target touches only the colour bits, so an older one whose alpha is
                // valid stays for that alpha. It loses its colour only when both formats are depth
                // or both are not.
                if (channels == 7 && (t2->alphaHighValid || t2->alphaLowValid == 1)) {
                    if (Fmt(t2psm).isDepth == f.isDepth)
                        t2->colorValid = 0;
                    continue;
                }
                // Met only across the wrap: no rows of it lie under the target.
                if (tEndU + 31 < t2bp)
                    continue;
                // Whole page rows of the older target that are covered. As tEndU is inclusive,
                // adding 31 completes its page: an end 639 blocks past t2bp gives 20 pages, 2 rows
                // at a width of 10. The test above keeps this unsigned subtraction from wrapping.
                const int32_t rows =
                    static_cast<int32_t>((tEndU + 31 - t2bp) / 32 / std::max(t2bw, 1u)) * PageH(t2psm);
                const GSRect down = {R2.x0, R2.y0, R2.x1, R2.y1 - R2.y1 % PageH(psm)};
                // Signed, because the result is negative when the whole pages of the new target
                // end before the older one starts. An overlap below 16 blocks, half a page, leaves
                // the older target as it is.
                const int64_t overlap =
                    static_cast<int64_t>(down.IsEmpty() ? 0 : GSLocalMemory::LastBlockOfRect(bp, bw, psm, down)) -
                    static_cast<int64_t>(t2bp) + 1;
                if (rows >= t2->unscaledSize[1] || overlap < 16) {
                    if (overlap >= 16)
                        DropKeepingSource(kind, i);
                    continue;
                }
                // Computed while valid.y1 still has its old value. Base, valid height and texture
                // must all move by the same number of rows, so that the first texel row matches
                // the new base again.
                t2->TEX0.TBP0 =
                    GSLocalMemory::FirstBlockOfRect(t2bp, t2bw, t2psm, {0, rows, t2->valid.x1, t2->valid.y1});
                t2->valid.y1 -= rows;
                Normalise(t2);
                if (t2->valid.IsEmpty()) {
                    DropKeepingSource(kind, i);
                    continue;
                }
                if (GSTexture* old = ShiftRowsUp(device, t2, rows)) {
                    // A source sampling the old texture keeps it (still counted).
                    if (src && src->KeepTargetTexture(t2, old))
                        cache.targetBytes += TextureBytes(t2->texture);
                    else
                        cache.RetireTargetTexture(old, t2->texture, t2->scale);
                }
            }
        }
    }
}

bool GSTextureCache::PreloadTarget(uint64_t tex0, const int32_t* size, const int32_t* validSize, bool forDisplay,
                                   bool preload, bool preserve, const GSRect* rect, Target* t, Source* src)
{
    // False here means not filled, which is also the answer for a target that simply was not
    // covered by fills.
    if (!t || !size || !validSize)
        return false;
    TargetPreload p(*this, tex0, size, validSize, preload, preserve, rect, t, src);
    // Must come first: it sets the valid rectangle that R2 and tEndU are derived from, and
    // TakeRecentTransfers may have replaced it with a smaller one.
    p.LoadFromMemory(forDisplay);

    p.device = GSGetCurrentDevice();
    p.R2 = !t->valid.IsEmpty() ? t->valid : GSRect{0, 0, validSize[0], validSize[1]};
    // Without an area or a device the older targets are left alone, but the result of phase 1
    // still counts.
    if (p.R2.IsEmpty() || !p.device)
        return p.filled;
    p.tEndU = GSLocalMemory::LastBlockOfRectUnwrapped(p.bp, p.bw, p.psm, p.R2);
    if (!p.f.isDepth)
        p.HandOverToColourTarget();
    else
        p.MakeRoomForDepthTarget();
    return p.filled;
}

GSTextureCache::Target* GSTextureCache::CreateTargetForDraw(uint32_t tex0, const int32_t* size, const int32_t* validSize,
                                                            float scale, int kind, bool used, uint32_t fbmsk,
                                                            bool forDisplay, bool preload, bool preserve,
                                                            const GSRect& rect, Source* src)
{
    if (!size || size[0] <= 0 || size[1] <= 0)
        return nullptr;
    Target* t = NewTarget(tex0, size[0], size[1], scale, kind, true);
    if (!t)
        return nullptr;
    const bool filled = PreloadTarget(tex0, size, validSize, forDisplay, preload, preserve, &rect, t, src);
    t->preloaded = forDisplay;
    t->used |= used;
    const uint32_t psm = t->Psm();
    const GSPixelFormatDesc& f = Fmt(psm);
    if (!forDisplay) {
        // A set bit in fbmsk protects that bit from writing. Colour counts as written if the draw
        // can change any of the low 24 bits, or if a pending upload brings colour.
        const bool colourWritten =
            f.isDepth || (f.frameBitMask & ~fbmsk & 0xFFFFFF) != 0 || (t->dirty.CombinedWriteMask() & 7) != 0;
        const bool wasValid = t->colorValid;
        t->colorValid |= colourWritten;
        // The list of the other kind. Only the first target there with the same base and pixel
        // size is considered, and it is marked only if its own colour is not valid.
        FastList<Target*>& other = targets[t->kind ^ 1];
        for (uint16_t i = other.First(); i; i = other.Next(i)) {
            Target* o = other[i];
            if (o->BaseBlock() == t->BaseBlock() && Bpp(o->Psm()) == f.bpp) {
                if (!o->colorValid && (colourWritten || wasValid))
                    o->otherKindColor = 1;
                break;
            }
        }
        const uint32_t written = ~fbmsk & f.frameBitMask;
        if ((written & 0xFF000000) && f.transferBpp != 24) {
            // Each nibble is judged by itself: with fbmsk 0x0F000000 on a 32-bit format only the
            // high one is marked. A 16-bit format has a single alpha bit, so there the low flag
            // follows the high one.
            t->alphaHighValid |= (written & 0xF0000000) != 0;
            if (f.bpp == 16)
                t->alphaLowValid = t->alphaHighValid;
            else
                t->alphaLowValid |= (written & 0x0F000000) != 0;
        } else if ((t->dirty.CombinedWriteMask() & kGSChannelA) && f.transferBpp != 24) {
            // The draw writes no alpha, but the pending uploads do. After a fill or without
            // preload both nibbles are taken as valid; a full preload depends on what the last
            // upload left in memory.
            if (filled || !preload)
                t->alphaHighValid = t->alphaLowValid = 1;
            else
                MarkAlphaFromRecentUpload(renderer, t, size);
        }
        // The fill makes loading from memory unnecessary. This must stay below the tests above,
        // which read the write mask of these same dirty areas.
        if (filled)
            t->dirty.clear();
    }
    t->readbacks = 0;
    t->lastDraw = GSState::drawSerial + 1;
    if (t->dirty.empty() && !f.isDepth && (GSPsmChannelBits(psm) & kGSChannelA)) {
        t->alphaCorrected = 1;
        t->lastDraw = GSState::drawSerial;
    }
    // Done last, when the new target's validity flags and dirty areas are settled.
    MergeOverlappingTargets(t, src);
    return t;
}
