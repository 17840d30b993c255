// Keeping the cache honest about GS memory: what a guest write makes stale
// (sources removed or marked, targets dirtied, narrowed or dropped), and the
// write-back of newer target pixels before the guest reads memory.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSLog.h"

#include <algorithm>
#include <functional>

namespace {

using TargetGeometry::Contains;
using TargetGeometry::Fmt;
using TargetGeometry::Intersect;
using TargetGeometry::Meets;

// Tests for the all-zero rectangle that marks nothing drawn, which is not the same as being empty:
// (5, 5, 5, 5) counts as set.
bool RectSet(const GSRect& r) { return r.x0 | r.y0 | r.x1 | r.y1; }

// A buffer width of 0 counts as 1, which also keeps the divisions by it below defined.
uint32_t Width64(const GSTextureCache::Surface* s) { return std::max<uint32_t>(static_cast<uint32_t>(s->TEX0.TBW), 1); }

// Rounds a block number up to a page, which has 32 blocks: 33 becomes 64, and 64 stays.
uint32_t AlignUp32(uint32_t v) { return (v + 31) & ~31u; }

GSRect DirtyUnion(const GSTextureCache::Target* t)
{
    // One bounding box over all dirty areas, limited to the texture's size. It may take in clean
    // pixels, so it serves only for coarse tests.
    return t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), t->unscaledSize[0], t->unscaledSize[1]);
}

// The marks of one write in the target's blocks, inside its texture: the
// union its dirty list would give them alone.
GSRect MarkedArea(const GSTextureCache::Target* t, const std::vector<GSRect>& marks)
{
    return GSUnionInBlocks(marks.begin(), marks.end(), std::identity{}, t->Psm(), t->unscaledSize[0],
                           t->unscaledSize[1]);
}

// Whether one dirty area holds all of r: the bounding box of several holds
// clean pixels between them, which GS memory does not have.
bool InsideADirtyArea(const GSTextureCache::Target* t, const GSRect& r)
{
    // Two areas that cover r only together do not count: with 0 to 32 and 32 to 64 dirty, r from 0
    // to 64 gives false, and the callers then go on as if target pixels were needed.
    const GSRect size = {0, 0, t->unscaledSize[0], t->unscaledSize[1]};
    for (size_t a = 0; a < t->dirty.size(); a++) {
        const GSRect d = t->dirty.RectForPsmAt(a, static_cast<uint32_t>(t->TEX0.u64), size, false);
        if (Contains(d, r))
            return true;
    }
    return false;
}

// Whether a write of r in psm from block bp fills every page it reaches.
bool WholePages(uint32_t bp, uint32_t psm, const GSRect& r)
{
    // For pages of 64 by 32, a 64 by 32 write at block 32 fills its page; the same write at block
    // 33 does not, because its base lies inside a page.
    const int32_t pw = Fmt(psm).pageSize[0], ph = Fmt(psm).pageSize[1];
    return (bp & 31) == 0 && r.x0 % pw == 0 && r.x1 % pw == 0 && r.y0 % ph == 0 && r.y1 % ph == 0;
}

// Guest rectangles stay inside the GS's 2048-pixel space.
GSRect ClampToGS(const GSRect& r)
{
    return {std::clamp(r.x0, 0, 2048), std::clamp(r.y0, 0, 2048), std::clamp(r.x1, 0, 2048), std::clamp(r.y1, 0, 2048)};
}

}  // namespace

// ---- Writes ----

void GSTextureCache::InvalidateWrittenMemory(const GSAddressHelper& off, const GSRect& r0, bool withTargets)
{
    // Entry point for a guest write. Without targets, it first removes the sources in the whole
    // written block range. In both cases it then stamps the pages and goes through the sources
    // listed on them; with targets, the render targets follow.
    const uint32_t bp = off.baseBlock & kGSBlockMask, psm = off.psm & 0x3F;
    const GSPixelFormatDesc& f = Fmt(psm);
    // Turns the width in pages back into units of 64 pixels: 4 pages of 128 pixels give 8.
    const uint32_t bw = off.widthInPages * static_cast<uint32_t>(f.pageSize[0]) / 64;
    const GSRect r = ClampToGS(r0);
    const bool nonEmpty = !r.IsEmpty();
    const uint32_t S = GSLocalMemory::FirstBlockOfRect(bp, bw, psm, r);
    // Not wrapped, so the last block may lie beyond the end of memory and E stays comparable with
    // S. An empty write gives E equal to S, which skips the sweep.
    const uint32_t E = nonEmpty ? GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, r) : S;

    if (!withTargets && E > S) {
        // The pages of the written block range, wrapping at 512.
        auto sweep = [&](uint32_t page, auto&& doomed) {
            FastList<Source*>& list = *sourceMap.pageLists[page & (kGSPageCount - 1)];
            // Index 0 ends a list. The next index is read first because RemoveSource takes the
            // current source off the list.
            for (uint16_t i = list.First(); i;) {
                const uint16_t next = list.Next(i);
                Source* s = list[i];
                if (doomed(s))
                    RemoveSource(s);
                i = next;
            }
        };
        // The second condition ends the walk after one full round of memory, however far the range
        // reaches.
        for (uint32_t page = S >> 5; page <= (E >> 5) && page - (S >> 5) < kGSPageCount; page++) {
            sweep(page, [&](const Source* s) {
                // A source read from memory goes when its blocks meet the range. One taken from a
                // target goes only if that target started at the written base.
                if (!s->fromTarget)
                    return GSPsmSharesBits(s->Psm(), psm) && s->BaseBlock() < E && S < s->UnwrappedEndBlock();
                return static_cast<uint32_t>(TEX0Register(s->targetTEX0).TBP0) == bp &&
                       GSPsmSharesBits(psm, s->Psm());
            });
        }
        // For widths of 16 and more, sources that start exactly bw times 16 blocks after the base
        // go too, even outside the written range: with bw 16 that is 256 blocks, or 8 pages,
        // further on.
        const uint32_t m = bp + bw * 16;
        if (bw >= 16 && m < kGSBlockCount)
            sweep(m >> 5, [&](const Source* s) { return s->BaseBlock() == m && GSPsmSharesBits(s->Psm(), psm); });
    }

    // An empty rectangle counts as one pixel here, so its page is still stamped and its sources
    // are still examined.
    const GSPageRanges pages = off.PageRangesForRect(nonEmpty ? r : GSRect{r.x0, r.y0, r.x0 + 1, r.y0 + 1});
    // LevelDataHash relies on this stamp: a write that did not pass here would leave it returning
    // the hash of the old content.
    NotePagesWritten(pages);
    bool found = false;
    SourceMap::ForEachPage(pages, [&](uint32_t page) { InvalidatePageSources(page, bp, bw, psm, r, found); });

    if (!withTargets || !nonEmpty)
        return;
    // Each part of the write goes to the targets where it lies in memory.
    TargetGeometry::ForEachPartInWidth(r, bw, psm, [&](const GSRect& part) {
        // A part may lie outside the GS's pixel space once it is moved to its place in memory, so
        // it is clamped again and skipped if nothing remains.
        const GSRect inside = ClampToGS(part);
        if (!inside.IsEmpty())
            InvalidateTargetsForWrite(bp, bw, psm, inside);
    });
}

// Decides for each target the write reaches whether it loses alpha flags, gets a dirty area, or is
// dropped because GS memory now has all that it held. Targets of both kinds are examined.
void GSTextureCache::InvalidateTargetsForWrite(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r)
{
    const GSPixelFormatDesc& f = Fmt(psm);
    const uint32_t E = GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, r);
    const uint32_t V = GSPsmChannelBits(psm);
    // Guards against a last block that is numbered below the base.
    const uint32_t u = std::max(E, bp);
    // Which alpha halves outlive the write: P_8H replaces both, P_4HH the upper and P_4HL the
    // lower one.
    const bool keepHigh = psm != PSM_P_8H && psm != PSM_P_4HH;
    const bool keepLow = psm != PSM_P_8H && psm != PSM_P_4HL;
    for (int kind = 0; kind < 2; kind++) {
        FastList<Target*>& list = targets[kind];
        for (uint16_t i = list.First(); i;) {
            const uint16_t next = list.Next(i);
            Target* t = list[i];
            i = next;
            // A cheap range test first. The branches that work with another layout then check the
            // rectangle itself.
            if (!(t->BaseBlock() <= u && bp <= t->UnwrappedEndBlock()))
                continue;
            const uint32_t tpsm = t->Psm();
            if (!GSPsmSharesBits(psm, tpsm)) {
                // A colour-only target shares no bits with an alpha write and its pixels stay
                // good, but the alpha recorded for the same blocks is no longer current.
                if (V == 8 && GSPsmChannelBits(tpsm) == 7 &&
                    RectOverlapsBlockRange(t->BaseBlock(), t->UnwrappedEndBlock(), bp, bw, psm, r)) {
                    t->alphaHighValid &= keepHigh;
                    t->alphaLowValid &= keepLow;
                }
                continue;
            }
            bool drop = false;
            // With equal base, layout and width, the written rectangle has the same coordinates in
            // the target and needs no translation.
            if (t->BaseBlock() == bp && GSPsmSameLayout(psm, tpsm) && Width64(t) == bw) {
                if (kind == 1 && temporaryTexture && temporaryDesc.baseBlock == t->BaseBlock())
                    ReleaseTemporary();
                // Small depth writes, up to half a page each way, take another route: for a page
                // of 64 by 32 that is 32 by 16 or less.
                if (f.isDepth && r.Width() <= f.pageSize[0] / 2 && r.Height() <= f.pageSize[1] / 2)
                    AddDirtyRectFromWrite(bp, psm, bw, t, r);
                else
                    t->AddDirtyArea(r, psm, bw, V, 0);
                const uint32_t L = GSPsmChannelBits(tpsm);
                // Dropping is considered only while a single dirty area exists. It must cover all
                // the target's channels and its valid rectangle, so that no pixel of the target is
                // still newer than GS memory. A target with otherKindColor set goes as soon as its
                // drawn part is covered.
                if (t->dirty.size() == 1) {
                    const GSDirtyArea& a = t->dirty.front();
                    drop = ((a.writeMask & L) == L && Contains(a.rect, t->valid)) ||
                           (t->otherKindColor && Contains(a.rect, t->drawn));
                }
            } else if (RectOverlapsBlockRange(t->BaseBlock(), t->UnwrappedEndBlock(), bp, bw, psm, r)) {
                // A write at another base, width or layout marks the blocks
                // or pages it reaches, and those come from GS memory from now
                // on: the drawn pixels of them it leaves as they were must be
                // there before it lands. Whole pages leave none.
                WriteMarksOnTarget(bp, psm, bw, t, r, writeMarks);
                if (!t->drawn.IsEmpty() && (!WholePages(bp, psm, r) || (t->BaseBlock() & 31) != 0))
                    WriteBackDrawnArea(t, MarkedArea(t, writeMarks));
                // The marks were worked out into writeMarks before, but join the dirty list only
                // here, so the write-back above still sees the target without them.
                MarkWrite(t, psm, writeMarks);
                if (t->dirty.size() == 1) {
                    const GSDirtyArea& a = t->dirty.front();
                    // Measured against the channels of the write, not those of the target as in
                    // the branch above; this is why the alpha-only case needs its own treatment.
                    if ((a.writeMask & V) == V && Contains(a.rect, t->valid)) {
                        // An alpha-only write leaves a 32-bit target its colour.
                        if (V == 8 && tpsm == PSM_C_32)
                            t->alphaLowValid = t->alphaHighValid = 0;
                        else
                            drop = true;
                    } else {
                        drop = t->otherKindColor && Contains(a.rect, t->drawn);
                    }
                }
            }
            // Left to the end because the tests above still read the target. The loop already
            // holds the next index.
            if (drop)
                RemoveTarget(t);
        }
    }
}

void GSTextureCache::InvalidatePageSources(uint32_t page, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r,
                                           bool& found)
{
    // Deals with the sources on one page. Those taken from targets or from the hash cache are
    // removed; plain ones mostly stay and only have the page marked for reading again.
    page &= kGSPageCount - 1;
    FastList<Source*>& list = *sourceMap.pageLists[page];
    for (uint16_t i = list.First(); i;) {
        const uint16_t next = list.Next(i);
        Source* s = list[i];
        i = next;
        if (!GSPsmSharesBits(s->Psm(), psm))
            continue;
        if (s->fromTarget) {
            // Equal bases are enough to remove it; otherwise the written rectangle must reach its
            // blocks.
            if (bp == s->BaseBlock() || (s->target && bp == s->target->BaseBlock()) ||
                RectOverlapsBlockRange(s->BaseBlock(), s->UnwrappedEndBlock(), bp, bw, psm, r))
                RemoveSource(s);
            continue;
        }
        if (bp == s->BaseBlock())
            found = true;
        // The texture of a hash entry belongs to a content key and may serve several sources, so
        // it cannot be patched in place. A later lookup hashes the new content.
        if (s->hashEntry || (ActiveGSConfig.RemoveRepeatingSources && s->repeating)) {
            RemoveSource(s);
            continue;
        }
        // Kept, with the page to be read again.
        if (s->blockValidity &&
            (ActiveGSConfig.TexturePreloading == 0 ||
             !IsSmallTexture(static_cast<uint32_t>(s->TEX0.TW), static_cast<uint32_t>(s->TEX0.TH)))) {
            // A repeating source can use one page for several tiles. Each entry has the index of a
            // validity word in its low half and the bits to keep in its high half:
            // 0xFFFFFFFE00000005 clears bit 0 of word 5.
            if (s->repeating) {
                if (s->pageTiles)
                    for (uint64_t entry : (*s->pageTiles)[page])
                        s->blockValidity[static_cast<uint32_t>(entry) & (kGSPageCount - 1)] &=
                            static_cast<uint32_t>(entry >> 32);
            } else {
                // One word stands for a page, so zero sends all its blocks back to be read.
                s->blockValidity[page] = 0;
            }
        }
        // Both sets: a level still marked whole would never be read again.
        s->hashedLayers = 0;
        s->validLayers = 0;
    }
}

// Settles what becomes of the target of the other kind, colour against depth, at the same base and
// pixel size when t is about to go. Only the first such target in the list is handled.
void GSTextureCache::OtherKindDrop(Target* t, int kind)
{
    FastList<Target*>& other = targets[kind ^ 1];
    for (uint16_t i = other.First(); i; i = other.Next(i)) {
        Target* t2 = other[i];
        if (t2->BaseBlock() != t->BaseBlock() || Fmt(t2->Psm()).bpp != Fmt(t->Psm()).bpp)
            continue;
        const uint32_t bits = GSPsmChannelBits(t->Psm());
        // If t was drawn later and holds the same channels, the other one is outdated and is
        // removed. The exception is a depth t with colour bits only: there the other target stays
        // and just loses its colour flag.
        if (t->lastDraw > t2->lastDraw && bits == GSPsmChannelBits(t2->Psm())) {
            if (kind == 0 || bits != 7) {
                RemoveTarget(t2);
                return;
            }
            t2->colorValid = 0;
        }
        t2->otherKindColor = 0;
        return;
    }
}

void GSTextureCache::DropTarget(Target* t, int kind)
{
    // OtherKindDrop compares against t, so it has to run before t is removed.
    OtherKindDrop(t, kind);
    RemoveTarget(t);
}

// Applies a fill of blocks a to b to the targets it reaches. mask has the bits the fill leaves
// alone, and renderOnly limits the walk to colour targets that do not start at a. Each target is
// marked dirty, trimmed, stripped of channels or dropped.
void GSTextureCache::InvalidateTargetsInBlockRange(uint32_t a, uint32_t b, uint32_t psm, uint32_t bw, uint32_t mask,
                                                   bool renderOnly)
{
    a &= kGSBlockMask;
    psm &= 0x3F;
    bw &= 0x3F;
    const GSPixelFormatDesc& f = Fmt(psm);
    const uint32_t bwx = std::max<uint32_t>(bw, 1);
    // One protected alpha bit is enough for alpha to count as kept, and likewise one protected
    // colour bit for colour.
    const bool alphaKept = f.transferBpp == 24 || mask >= 0x01000000u;
    const bool colourKept = (mask & 0xFFFFFFu) != 0;
    // Turns the block range into a rectangle of whole page rows. From 0 to 319 the span is 9
    // pages; at width 10 that makes one row, so the rectangle is 640 pixels wide and one page
    // high.
    const uint32_t span = b >= a ? (b - a) / 32 : 0;
    const GSRect Rw = ClampToGS({0, 0, static_cast<int32_t>(bw * 64),
                                 static_cast<int32_t>((span / bwx + 1) * static_cast<uint32_t>(f.pageSize[1]))});
    const uint32_t channels = GSPsmChannelBitsWithFbmsk(psm, mask);
    for (int kind = 0; kind < (renderOnly ? 1 : 2); kind++) {
        FastList<Target*>& list = targets[kind];
        for (uint16_t i = list.First(); i;) {
            const uint16_t next = list.Next(i);
            Target* t = list[i];
            i = next;
            const uint32_t tbp = t->BaseBlock(), tpsm = t->Psm();
            if (renderOnly && tbp == a)
                continue;
            if (tbp != a && (tbp > b || t->UnwrappedEndBlock() < a))
                continue;
            bool insideFirst = false;
            // A depth target with the fill's own layout and width skips this test and goes
            // straight to the depth branch. The rest are split into those that start at a or lie
            // wholly inside the fill, and those met only in part.
            if (!(kind == 1 && GSPsmSameLayout(tpsm, psm) && Width64(t) == bwx)) {
                insideFirst = tbp == a || (tbp > a && t->UnwrappedEndBlock() <= b);
                if (!insideFirst) {
                    // The distance in page columns: a target at block 64 of width 10 and a fill
                    // from block 96 are one column apart.
                    const uint32_t hOff = ((tbp > a ? tbp - a : a - tbp) / 32) % Width64(t);
                    const GSRect D = Intersect(DirtyUnion(t), t->valid);
                    const GSRect T = Intersect(TranslatePages(tbp, t->endBlock, static_cast<uint32_t>(t->TEX0.TBW),
                                                              tpsm, t->valid, a, psm, bw, Rw, false),
                                               t->valid);
                    // A target met in part is normally kept, with the translated area marked if
                    // width and pixel size agree. Only when the two are shifted sideways and the
                    // target has dirty pixels away from the fill does it go on to the harsher
                    // treatment below.
                    if (!(hOff != 0 && !D.IsEmpty() && !Meets(D, T))) {
                        if (bw == t->TEX0.TBW && Fmt(tpsm).bpp == f.bpp)
                            t->AddDirtyArea(T, tpsm, static_cast<uint32_t>(t->TEX0.TBW), channels, 0);
                        continue;
                    }
                }
            }
            if (kind == 1) {
                if (tbp < a) {
                    // An odd last column or row is left out of the test, so 641 counts as 640. If
                    // the remaining part ends by block a, the target survives, cut to that part.
                    const GSRect c = {t->valid.x0, t->valid.y0, t->valid.x1 & ~1, t->valid.y1 & ~1};
                    if (t->endBlock > a &&
                        GSLocalMemory::LastBlockOfRect(tbp, static_cast<uint32_t>(t->TEX0.TBW), tpsm, c) <= a) {
                        // The fill starts after what the target holds.
                        if (t->ValidRectSet())
                            t->ReplaceValidRect(Intersect(t->valid, c));
                        t->drawn = Intersect(t->drawn, c);
                        continue;
                    }
                }
                DropTarget(t, 1);
                continue;
            }
            RemoveSourcesOfTarget(t);
            // Validity is only narrowed here: a channel stays when the fill protected it and the
            // pixel sizes match, since otherwise the bits no longer line up.
            if (insideFirst) {
                const bool sameBpp = Fmt(tpsm).bpp == f.bpp;
                t->alphaLowValid &= alphaKept && sameBpp;
                t->alphaHighValid &= alphaKept && sameBpp;
                t->colorValid &= colourKept && sameBpp;
                t->otherKindColor = 0;
            }
            if (t->alphaLowValid || t->alphaHighValid || t->colorValid) {
                // The whole valid area is marked to be read from GS memory, so the filled channels
                // can count as valid again. Bits 0 to 2 of channels are colour and bit 3 is alpha.
                if (renderOnly && GSPsmSameLayout(tpsm, psm)) {
                    t->AddDirtyArea(t->valid, tpsm, static_cast<uint32_t>(t->TEX0.TBW), channels, 0);
                    if (channels & 7)
                        t->colorValid = 1;
                    if (channels & 8)
                        t->alphaLowValid = t->alphaHighValid = 1;
                }
                continue;
            }
            // With no valid channel left, the target has nothing to offer.
            DropTarget(t, 0);
        }
    }
}

void GSTextureCache::UpdateTargetChannelValidity(int kind, uint32_t bp, uint32_t psm, uint32_t mask, bool onlyDirty)
{
    // Takes the first target at bp in this list and leaves it only the channels that the format or
    // the mask fully protects. With a 32-bit format and mask 0xFF000000, both alpha halves stay
    // and colour goes.
    kind &= 1;
    FastList<Target*>& list = targets[kind];
    Target* t = nullptr;
    for (uint16_t i = list.First(); i && !t; i = list.Next(i))
        if (list[i]->BaseBlock() == bp && (!onlyDirty || !list[i]->dirty.empty()))
            t = list[i];
    if (!t)
        return;
    const uint32_t tr = Fmt(psm).transferBpp;
    const bool lowKeep = t->alphaLowValid && (tr == 24 || (tr == 32 && (mask & 0x0F000000u) == 0x0F000000u));
    const bool highKeep = t->alphaHighValid && (tr == 24 || (tr == 32 && mask >= 0xF0000000u));
    const bool colourKeep = t->colorValid && tr >= 24 && (mask & 0xFFFFFFu) == 0xFFFFFFu;
    // A colour target survives with any channel left. A depth target survives only in a 24-bit
    // format with its colour bits protected.
    if ((lowKeep || highKeep || colourKeep) && (kind == 0 || (Fmt(t->Psm()).transferBpp == 24 && colourKeep))) {
        t->alphaLowValid = lowKeep;
        t->alphaHighValid = highKeep;
        t->colorValid = colourKeep;
        return;
    }
    // Runs before t is removed, because it still needs t's format to find its counterpart.
    FastList<Target*>& other = targets[kind ^ 1];
    for (uint16_t i = other.First(); i; i = other.Next(i)) {
        if (other[i]->BaseBlock() == bp && Fmt(other[i]->Psm()).bpp == Fmt(t->Psm()).bpp) {
            other[i]->otherKindColor = 0;
            break;
        }
    }
    RemoveTarget(t);
}

GSTextureCache::Target* GSTextureCache::FindTargetCovering(uint32_t bp, uint32_t bw, int kind, uint32_t end)
{
    // Finds a target of exactly this width that reaches at least to block end. A hit moves to the
    // front of the list, so later searches meet it first.
    FastList<Target*>& list = targets[kind & 1];
    for (uint16_t i = list.First(); i; i = list.Next(i)) {
        Target* t = list[i];
        const uint32_t tbw = Width64(t), tbp = t->BaseBlock();
        if (tbw != bw || t->UnwrappedEndBlock() < end)
            continue;
        // Starting inside a target is allowed only at the left edge of a page row. For a target at
        // block 0 of width 10, block 640 is 20 pages on and fits; block 672 is 21 pages on and
        // does not.
        const bool inside = ActiveGSConfig.TextureInsideTargetLevel && (bp & 31) == 0 && tbp < bp &&
                            ((bp - tbp) / 32) % tbw == 0;
        if (tbp == bp || inside) {
            list.MoveFront(i);
            return t;
        }
    }
    return nullptr;
}

// ---- Reads ----

GSTextureCache::Target* GSTextureCache::FindTargetAtBlock(uint32_t bp, uint32_t psm)
{
    // Only the list of the format's own kind is searched, and list order decides: a target that
    // merely contains bp is returned if it comes before one that starts there.
    FastList<Target*>& list = targets[Fmt(psm).isDepth ? 1 : 0];
    for (uint16_t i = list.First(); i; i = list.Next(i)) {
        Target* t = list[i];
        // A target holding valid alpha counts as its 32-bit format.
        const uint32_t effective = (t->alphaLowValid || t->alphaHighValid) ? (t->Psm() & ~1u) : t->Psm();
        if (!GSPsmSharesBits(effective, psm))
            continue;
        if (t->BaseBlock() == bp ||
            (ActiveGSConfig.TextureInsideTargetLevel && t->BaseBlock() < bp && t->UnwrappedEndBlock() > bp))
            return t;
    }
    return nullptr;
}

// Both ends of the range are included. Depth and colour targets are searched, and the first that
// meets the range is returned.
GSTextureCache::Target* GSTextureCache::FindTargetOverlappingBlocks(uint32_t start, uint32_t end)
{
    for (FastList<Target*>& list : targets) {
        for (uint16_t i = list.First(); i; i = list.Next(i)) {
            Target* t = list[i];
            const uint32_t tb = t->BaseBlock(), te = t->UnwrappedEndBlock();
            uint32_t s = start, e = end;
            // A target that runs past the end of memory goes on at block 0, so a low range is
            // moved up to meet it: for blocks 16000 to 16500, a search for 50 to 60 becomes 16434
            // to 16444.
            if (te > kGSBlockCount && e < tb) {
                s += kGSBlockCount;
                e += kGSBlockCount;
            }
            if (te >= s && e >= tb)
                return t;
        }
    }
    return nullptr;
}

GSTextureCache::Target* GSTextureCache::FindTargetOverlappingRect(uint32_t bp, uint32_t bw, uint32_t psm,
                                                                  const GSRect& r)
{
    const GSRect c = ClampToGS(r);
    return FindTargetOverlappingBlocks(GSLocalMemory::FirstBlockOfRect(bp, bw, psm, c),
                                       GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, c));
}

bool GSTextureCache::PromoteTargetAtBlock(uint32_t bp)
{
    for (FastList<Target*>& list : targets) {
        for (uint16_t i = list.First(); i; i = list.Next(i)) {
            // Returns right after the move, since the list order has changed under the loop. At
            // most one target is moved in a call.
            if (list[i]->BaseBlock() == bp && list[i]->is32Bit) {
                list.MoveFront(i);
                return true;
            }
        }
    }
    return false;
}

void GSTextureCache::DropTargetsInside(const Target* t)
{
    FastList<Target*>& list = targets[0];
    for (uint16_t i = list.First(); i;) {
        const uint16_t next = list.Next(i);
        Target* u = list[i];
        i = next;
        // Both ends must lie strictly inside t, so a target that shares its first or last block is
        // kept. The last condition leaves out targets whose range wraps around the end of memory.
        if (u != t && u->BaseBlock() > t->BaseBlock() && u->UnwrappedEndBlock() < t->UnwrappedEndBlock() &&
            u->TEX0.TBW == t->TEX0.TBW && u->endBlock >= u->BaseBlock())
            RemoveTarget(u);
    }
}

namespace {

// r in the target's pages when one of the two formats is a depth format and
// the other not; empty when nothing is left.
GSRect AlignToTargetPages(const GSRect& r, uint32_t psm, uint32_t tpsm)
{
    // Equal pixel sizes only need rounding outward to whole pages. Otherwise pages are counted in
    // the read's format and scaled to the target's: with pages 32 high read into pages 64 high, y
    // from 40 to 70 covers pages 1 and 2 and becomes 64 to 192.
    const GSPixelFormatDesc& s = Fmt(psm);
    const GSPixelFormatDesc& t = Fmt(tpsm);
    const int32_t pw = t.pageSize[0], ph = t.pageSize[1];
    if (s.bpp == t.bpp)
        return {r.x0 & ~(pw - 1), r.y0 & ~(ph - 1), (r.x1 + pw - 1) & ~(pw - 1), (r.y1 + ph - 1) & ~(ph - 1)};
    const int32_t sw = s.pageSize[0], sh = s.pageSize[1];
    return {(r.x0 / sw) * pw, (r.y0 / sh) * ph, ((r.x1 + sw - 1) / sw) * pw, ((r.y1 + sh - 1) / sh) * ph};
}

// A drawn rectangle without what a read took back to GS memory: all of it,
// or the side the read covers across.
void ShrinkDrawnByRead(GSRect& d, const GSRect& g)
{
    // What is left must still be a rectangle, so a read from the middle or a corner changes
    // nothing. For a drawn area of 640 by 448, a full-width read of the top 100 rows leaves y from
    // 100 to 448.
    if (Contains(g, d)) {
        d = {0, 0, 0, 0};
    } else if (g.x0 <= d.x0 && g.x1 >= d.x1) {
        if (g.y0 <= d.y0 && g.y1 > d.y0)
            d.y0 = g.y1;
        else if (g.y1 >= d.y1 && g.y0 < d.y1)
            d.y1 = g.y0;
    } else if (g.y0 <= d.y0 && g.y1 >= d.y1) {
        if (g.x0 <= d.x0 && g.x1 > d.x0)
            d.x0 = g.x1;
        else if (g.x1 >= d.x1 && g.x0 < d.x1)
            d.x1 = g.x0;
    }
}

}  // namespace

// Writes target pixels that are newer than GS memory back before the guest reads the range. Depth
// targets come first, for formats of 16 bits and more, and may settle the read alone; colour
// targets follow in two rounds. The drawn rectangle of a target records what still has to be
// written back.
void GSTextureCache::InvalidateForGuestRead(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r0, bool whole)
{
    bp &= kGSBlockMask;
    bw &= 0x3F;
    psm &= 0x3F;
    const GSRect r = ClampToGS(r0);
    if (r.IsEmpty())
        return;
    const GSPixelFormatDesc& f = Fmt(psm);
    const uint32_t start = f.BlockNumber(r.x0, r.y0, bp, bw);
    const uint32_t end = f.BlockNumber(r.x1 - 1, r.y1 - 1, bp, bw);

    // The read translated into a target's layout, or its drawn rectangle.
    auto readInTarget = [&](Target* t, bool wholeDrawn) {
        // Without a usable translation the whole drawn area is taken, which reads too much but
        // misses nothing that was drawn.
        if (wholeDrawn || !CanTranslatePages(bp, bw, psm, r, t->BaseBlock(), t->Psm(), static_cast<uint32_t>(t->TEX0.TBW)))
            return t->drawn;
        GSRect q = r;
        uint32_t from = bp;
        // Depth and colour formats arrange the blocks of a page differently, so only whole pages
        // can be carried over. The base then goes down to the start of its page too.
        if ((f.isDepth != 0) != (Fmt(t->Psm()).isDepth != 0)) {
            q = AlignToTargetPages(r, psm, t->Psm());
            if (q.IsEmpty()) {
                const TranslationMemoValue v = TranslateRectMemoised(
                    {psm, bp, bw, r, t->Psm(), t->BaseBlock(), static_cast<uint32_t>(t->TEX0.TBW), t->valid});
                return v.found ? v.rect : t->drawn;
            }
            from = bp & ~31u;
        }
        return TranslatePages(t->BaseBlock(), t->endBlock, static_cast<uint32_t>(t->TEX0.TBW), t->Psm(), t->valid,
                              from, psm, bw, q, true);
    };

    if (f.bpp >= 16) {
        if (ActiveGSConfig.ReadbackMode >= 2) {
            GSDevErrorPrintf("TC: Skipping depth readback of %ux%u @ %u,%u", static_cast<unsigned>(r.Width()),
                             static_cast<unsigned>(r.Height()), static_cast<unsigned>(r.x0),
                             static_cast<unsigned>(r.y0));
            return;
        }
        bool covered = false;
        if (!ActiveGSConfig.DepthIsolation) {
            // Oldest first, so that newer targets are written last.
            FastList<Target*>& list = targets[1];
            for (uint16_t i = list.Last(); i;) {
                const uint16_t prev = list.Prev(i);
                Target* t = list[i];
                i = prev;
                if ((t->Psm() == PSM_Z_16 || t->Psm() == PSM_Z_16S) && t->is32Bit) {
                    // Its rows now reach twice as far: the block range follows,
                    // or writes there would miss it.
                    t->SetPsm(PSM_Z_32);
                }
                // Pixel sizes must be equal and the formats must share at least one channel.
                if (Fmt(t->Psm()).bpp != f.bpp || !(GSPsmChannelBits(t->Psm()) & GSPsmChannelBits(psm)))
                    continue;
                // A read that starts inside the target and runs past its end
                // reads the part the target holds.
                const bool startsInside = start >= t->BaseBlock() && start <= t->UnwrappedEndBlock();
                // Taken if it starts in the page where the read starts, if it holds the read up to
                // a page boundary, or if the read begins inside it.
                if (!((t->BaseBlock() >> 5) == (start >> 5) ||
                      (bp >= t->BaseBlock() && AlignUp32(t->endBlock) >= AlignUp32(end)) || startsInside))
                    continue;
                // The first read of a target takes only the part asked for. From the second on,
                // the whole drawn area goes back in one step.
                t->readbacks++;
                const GSRect L = readInTarget(t, whole || ActiveGSConfig.ReadbackMode == 1 || t->readbacks > 1);
                const GSRect Y = t->readbacks == 1 ? Intersect(L, t->drawn) : t->drawn;
                const bool covers = start >= t->BaseBlock() && end <= t->UnwrappedEndBlock() &&
                                    (f.isDepth != 0) == (Fmt(t->Psm()).isDepth != 0);
                covered = covers;
                if (covers) {
                    if (InsideADirtyArea(t, Y))
                        return;  // GS memory is newer
                    if (!RectSet(t->drawn)) {
                        if (Contains(t->valid, Y))
                            return;
                        continue;
                    }
                } else if (!RectSet(t->drawn)) {
                    continue;
                }
                if (!Y.IsEmpty()) {
                    // Areas left dirty, the readback refuses what they meet.
                    if (t->BaseBlock() == bp && t->DirtyUnionOverlaps(L))
                        static_cast<void>(t->UploadDirtyAreas(false));
                    ReadTargetToMemory(t, Y);
                    // After a partial read the drawn area stays as it was, so those pixels may be
                    // written back again later.
                    if (Contains(Y, t->drawn))
                        t->drawn = {0, 0, 0, 0};
                }
            }
        }
        if (covered)
            return;
    }

    // E1 forgives an end one block past a page boundary and E2 does not: an end of 65 gives 64 and
    // 96, while 66 gives 96 for both.
    const uint32_t P0 = start & ~31u, E1 = (end + 30) & ~31u, E2 = AlignUp32(end);
    const GSPageRanges readPages = GSAddressHelper::Make(bp, bw, psm).PageRangesForRect(r);
    FastList<Target*>& list = targets[0];
    // The first round looks for targets that fit by page, format and width; the second takes
    // whatever shares bits and overlaps in blocks. Walking from the back lets targets nearer the
    // front write last, so their pixels win where several overlap.
    for (int round = 0; round < 2; round++) {
        for (uint16_t i = list.Last(); i;) {
            const uint16_t prev = list.Prev(i);
            Target* t = list[i];
            i = prev;
            const uint32_t tbp = t->BaseBlock(), tpsm = t->Psm();
            bool take;
            if (round == 0) {
                const bool inFirstPage = (tbp & ~31u) == P0 && t->endBlock >= E1;
                take = inFirstPage ||
                       (Fmt(tpsm).bpp == f.bpp && (GSPsmChannelBits(tpsm) & GSPsmChannelBits(psm)) &&
                        t->TEX0.TBW == bw && (tbp == P0 || (tbp <= bp && AlignUp32(t->endBlock) >= E2)));
            } else {
                take = GSPsmSharesBits(psm, tpsm) &&
                       RectOverlapsBlockRange(tbp, t->UnwrappedEndBlock(), bp, bw, psm, r);
            }
            if (!take)
                continue;
            // Counted in both rounds, so a target taken twice gives its whole remaining drawn area
            // the second time.
            t->readbacks++;
            const bool atBase = tbp == bp;
            GSRect G;
            if (whole || t->readbacks > 1)
                G = t->drawn;
            else if (atBase && GSPsmReusable(psm, tpsm) && t->TEX0.TBW == bw &&
                     (f.isDepth != 0) == (Fmt(tpsm).isDepth != 0))
                G = r;
            else
                G = readInTarget(t, false);
            // Nothing drawn means nothing to write back. If the target starts at the read's base
            // and its valid area holds the read, the search ends here.
            if (!RectSet(t->drawn)) {
                if (Contains(t->valid, G) && atBase)
                    return;
                continue;
            }
            if (InsideADirtyArea(t, G)) {
                if (atBase)
                    return;
                continue;
            }
            // Only drawn pixels go back; the rest of the target has nothing newer than GS memory.
            G = Intersect(G, t->drawn);
            if (G.IsEmpty())
                continue;
            if (!t->dirty.empty()) {
                bool allDirty = true;
                const uint32_t pagesPerRow = std::max<uint32_t>(
                    static_cast<uint32_t>(t->TEX0.TBW) * 64 / static_cast<uint32_t>(Fmt(tpsm).pageSize[0]), 1);
                // The rectangle test above can fail although no clean page is read, so each page
                // of the read is checked alone. If all of them lie in dirty areas, GS memory is
                // already the newer side.
                SourceMap::ForEachPage(readPages, [&](uint32_t page) {
                    const GSRect pr = GSLocalMemory::PagesToRect(tbp, page * 32, pagesPerRow, tpsm);
                    allDirty &= InsideADirtyArea(t, pr);
                });
                if (allDirty) {
                    if (atBase)
                        return;
                    continue;
                }
            }
            if (ActiveGSConfig.ReadbackMode >= 2) {
                GSDevErrorPrintf("TC: Skipping depth readback of %ux%u @ %u,%u", static_cast<unsigned>(G.Width()),
                                 static_cast<unsigned>(G.Height()), static_cast<unsigned>(G.x0),
                                 static_cast<unsigned>(G.y0));
                continue;
            }
            if (atBase && t->DirtyUnionOverlaps(G))
                static_cast<void>(t->UploadDirtyAreas(false));
            ReadTargetToMemory(t, G);
            // Pixels that are back in GS memory leave the drawn area, so a later read does not
            // write them again.
            ShrinkDrawnByRead(t->drawn, G);
            // A target that starts at the base and reaches the end of the read settles it.
            // Otherwise another target may hold the rest, and the loop goes on.
            if (atBase && t->UnwrappedEndBlock() >= end)
                return;
        }
    }
}
