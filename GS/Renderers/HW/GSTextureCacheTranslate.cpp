// Where the pixels of a rectangle in one buffer layout lie in a target of
// another: page-by-page translation, the memoised block search and the
// question whether a texture may be found inside a target at all.
#include "Renderers/HW/GSTextureCache.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSState.h"

#include <algorithm>

namespace {

const GSPixelFormatDesc& Fmt(uint32_t psm) { return GSLocalMemory::Format(psm); }

// The double remainder makes negative values round towards minus infinity: RoundDown(-5, 32) is
// -32, where plain division would give 0. ConvertEdge relies on this for a non-negative position
// within the page.
int32_t RoundDown(int32_t v, int32_t unit) { return v - (((v % unit) + unit) % unit); }
int32_t RoundUp(int32_t v, int32_t unit) { return RoundDown(v + unit - 1, unit); }

GSRect RoundOut(const GSRect& r, int32_t w, int32_t h)
{
    return {RoundDown(r.x0, w), RoundDown(r.y0, h), RoundUp(r.x1, w), RoundUp(r.y1, h)};
}

GSRect ClampAtZero(GSRect r)
{
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
    return r;
}

// One edge from the pages and blocks of s into those of t; up rounds a
// partial block up.
int32_t ConvertEdge(int32_t e, const GSPixelFormatDesc& s, const GSPixelFormatDesc& t, int axis, bool up)
{
    const int32_t page = RoundDown(e, s.pageSize[axis]) / s.pageSize[axis];
    const int32_t inPage = e - page * s.pageSize[axis];
    const int32_t blocks = up ? (inPage + s.blockSize[axis] - 1) / s.blockSize[axis] : inPage / s.blockSize[axis];
    return page * t.pageSize[axis] + blocks * t.blockSize[axis];
}

}  // namespace

// Maps rect from the source layout (sbp, spsm, sbw) to pixels of the target layout (tbp, tpsm,
// tbw). It first converts between formats, then applies the distance between the bases, by block
// search or by page arithmetic, and finally folds a result that runs past the target's right edge.
// An empty rectangle means failure.
GSRect GSTextureCache::TranslatePages(uint32_t tbp, uint32_t tend, uint32_t tbw, uint32_t tpsm,
                                      const GSRect& tvalid, uint32_t sbp, uint32_t spsm, uint32_t sbw, GSRect rect,
                                      bool quiet)
{
    tbp &= kGSBlockMask;
    sbp &= kGSBlockMask;
    tbw &= 0x3F;
    sbw &= 0x3F;
    tpsm &= 0x3F;
    spsm &= 0x3F;
    const GSPixelFormatDesc& s = Fmt(spsm);
    const GSPixelFormatDesc& t = Fmt(tpsm);
    const int32_t tbw1 = static_cast<int32_t>(std::max(tbw, 1u));
    const int32_t sbw1 = static_cast<int32_t>(std::max(sbw, 1u));
    // When the target's range wraps round the end of memory and sbp lies in the wrapped part,
    // adding kGSBlockCount keeps the distance from tbp positive.
    const uint32_t sbpU = (tend < tbp && sbp < tend) ? sbp + kGSBlockCount : sbp;
    // A page is 32 blocks, so g is the distance in whole pages and h the blocks left over. A
    // distance of 1120 blocks gives g = 35 and h = 0.
    const int32_t g = (static_cast<int32_t>(sbpU) - static_cast<int32_t>(tbp)) >> 5;
    const uint32_t h = (sbp - tbp) & 31;
    const int32_t tw = tbw1 * 64;
    const int32_t spages = std::max(sbw1 * 64 / s.pageSize[0], 1);
    const int32_t tpages = std::max(tw / t.pageSize[0], 1);
    const bool sameBpp = s.bpp == t.bpp;
    const int32_t pgw = t.pageSize[0], pgh = t.pageSize[1];

    if (!sameBpp || h != 0) {
        // Pixels of different depths are not laid out alike inside a page, so the rectangle is
        // first widened to units that correspond: whole pages if the bases are page-aligned to
        // each other, otherwise blocks.
        const GSRect a = h != 0 ? RoundOut(rect, s.blockSize[0], s.blockSize[1])
                                : RoundOut(rect, s.pageSize[0], s.pageSize[1]);
        rect = {ConvertEdge(a.x0, s, t, 0, false), ConvertEdge(a.y0, s, t, 1, false), ConvertEdge(a.x1, s, t, 0, true),
                ConvertEdge(a.y1, s, t, 1, true)};
        if (rect.IsEmpty()) {
            GSDevWarningPrintf("Error translating rect");
            return {0, 0, 0, 0};
        }
    }

    bool offsetApplied = false;
    if (sameBpp && (sbw1 == tbw1 || sbw < 2)) {
        // The stored value is just an offset, not a finished rectangle. kPageOffset keeps it apart
        // from the kRectangle entries that TranslateRectMemoised puts into the same memo.
        const TranslationMemoKey key = {spsm, sbpU, sbw, rect, tpsm, tbp, tbw, tvalid, TranslationMemoKey::kPageOffset};
        auto it = translationMemo.find(key);
        if (it != translationMemo.end()) {
            rect = ClampAtZero({rect.x0 + it->second.rect.x0, rect.y0 + it->second.rect.y0,
                                rect.x1 + it->second.rect.x0, rect.y1 + it->second.rect.y0});
            offsetApplied = true;
        } else {
            const int32_t rowPages = std::max(sbw1 * 64 / s.pageSize[0], 1);
            // The search skips the page rows above the offset: g = 35 with 10 pages a row and
            // pages 32 high starts at y = 96. A negative g starts at 0.
            const int32_t y0 = std::max(0, (g / rowPages) * s.pageSize[1]);
            const int32_t rowWidth = sbw1 * 64;
            // The block of the other layout's origin: sbp itself, but for the
            // Z formats its block-XOR'd neighbour.
            const uint32_t wanted = s.BlockNumber(0, 0, sbpU & kGSBlockMask, sbw);
            // Walks the source layout as if it began at tbp until it meets the wanted block; that
            // position is the offset. If none matches, nothing is memoised and offsetApplied stays
            // false, which leaves the page arithmetic further down to place the rectangle.
            for (int32_t y = y0; y < 2048 && !offsetApplied; y += s.blockSize[1]) {
                for (int32_t x = 0; x < rowWidth; x += s.blockSize[0]) {
                    if (s.BlockNumber(x, y, tbp, sbw) != wanted)
                        continue;
                    MemoInsert(key, {true, {x, y, 0, 0}});
                    rect = ClampAtZero({rect.x0 + x, rect.y0 + y, rect.x1 + x, rect.y1 + y});
                    offsetApplied = true;
                    break;
                }
            }
        }
    }

    if (tpages != spages) {
        const GSRect R = rect;
        const int32_t width = R.Width(), height = R.Height();
        const int32_t colX = RoundDown(R.x0, pgw), rowY = RoundDown(R.y0, pgh);
        const GSRect rel = {R.x0 - colX, R.y0 - rowY, R.x1 - colX, R.y1 - rowY};
        const int32_t n = std::max((height / pgh) * spages + (width / pgw) % spages, 1);
        if (sbw == 0) {
            rect = rel;
            if (rel.x1 > pgw) {
                rect.x0 = 0;
                rect.x1 = pgw;
            }
            if (rel.y1 > pgh) {
                rect.y0 = 0;
                rect.y1 = pgh;
            }
        } else {
            // K numbers the rectangle's first page row by row in the source, and P adds the base
            // distance. Dividing P by tpages gives the target row, the remainder its column: P =
            // 35 with 10 pages a row is row 3, column 5.
            const int32_t K = R.x0 / pgw + (R.y0 / pgh) * spages;
            const int32_t P = g + K;
            const int32_t c = ((g % tbw1) + tbw1) % tbw1;
            const int32_t Prow = (P / tpages) * pgh;
            // Pages of a source one page wide follow each other in memory, so a column there is a
            // horizontal run in the target. Three pages starting at column 5 of 10 become one
            // strip three pages wide.
            if (spages < 2 && n + c <= tbw1) {
                const int32_t x0 = rel.x0 + c * pgw;
                rect = {x0, Prow, x0 + n * pgw, Prow + pgh};
            } else if ((width > pgw || height > pgh) && (c + spages > tbw1 || height > pgh)) {
                if (rel.Width() / pgw != spages) {
                    const int32_t dx = ((((K + P) % tpages) + tpages) % tpages) * pgw;
                    rect = {rel.x0 + dx, rel.y0 + Prow, rel.x1 + dx, rel.y1 + Prow};
                } else if (!quiet && ActiveGSConfig.TextureInsideTargetLevel < 2) {
                    GSDevWarningPrintf("Uneven pages mess up sbp %x dbp %x spgw %d dpgw %d src fmt %d dst fmt %d "
                                       "src_rect %d, %d, %d, %d draw %lld",
                                       sbp, tbp, spages, tpages, spsm, tpsm, rel.x0, rel.y0, rel.x1, rel.y1,
                                       static_cast<long long>(GSState::drawSerial));
                    return {0, 0, 0, 0};
                } else {
                    // Full source rows are covered by full target rows, rounded up: 3 rows of 4
                    // pages are 12 pages, which take 2 rows of 10. The result can therefore
                    // include pages outside the source rectangle.
                    const int32_t m = RoundUp((height / pgh) * spages, tpages);
                    rect = {0, Prow, tpages * pgw, (m / tpages) * pgh + Prow};
                }
            } else {
                const int32_t dx = (((P % tpages) + tpages) % tpages) * pgw;
                rect = {rel.x0 + dx, rel.y0 + Prow, rel.x1 + dx, rel.y1 + Prow};
            }
        }
    } else if (h == 0 && !offsetApplied) {
        // The layouts agree page for page: the base offset is whole pages.
        const int32_t gm = ((g % tbw1) + tbw1) % tbw1;
        const int32_t gd = (g - gm) / tbw1;
        rect = {rect.x0 + pgw * gm, rect.y0 + pgh * gd, rect.x1 + pgw * gm, rect.y1 + pgh * gd};
    }

    // Memory past the right edge continues one page row down. With tw = 640 and pages 32 high,
    // {576, 0, 704, 32} straddles the edge and grows to {576, 0, 640, 64}, while {704, 0, 768, 32}
    // lies beyond it and moves to {64, 32, 128, 64}.
    if (rect.x1 > tw) {
        if (rect.x0 < tw) {
            rect.x1 = tpages * pgw;
            rect.y1 += pgh;
        } else {
            rect = {rect.x0 - tw, rect.y0 + pgh, rect.x1 - tw, rect.y1 + pgh};
        }
    }
    return rect;
}

// Both returns together amount to this: offsetMismatch refuses, and so does an unaligned origin
// when the depths differ. Otherwise one of four conditions is enough: fits, sameRows, inFirstPage,
// or a page-aligned rectangle spanning the full buffer width.
bool GSTextureCache::CanTranslatePages(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, uint32_t tbp,
                                       uint32_t tpsm, uint32_t tbw)
{
    const GSPixelFormatDesc& s = Fmt(psm);
    const int32_t pgw = s.pageSize[0], pgh = s.pageSize[1];
    const int32_t bw1 = static_cast<int32_t>(std::max(bw & 0x3F, 1u));
    const int32_t tbw1 = static_cast<int32_t>(std::max(tbw & 0x3F, 1u));
    const int32_t w = bw1 * 64;
    const int32_t tpr = tbw1 * 64 / Fmt(tpsm).pageSize[0];
    const bool sameBpp = s.bpp == Fmt(tpsm).bpp;
    const bool offsetMismatch = bp != tbp && (bp % 32) != 0 && (bw1 != tbw1 || !sameBpp);
    const bool sameRows = w / pgw == tpr;
    const bool originAligned = rect.x0 % pgw == 0 && rect.y0 % pgh == 0;
    const bool inFirstPage = rect.y1 <= pgh && rect.x1 <= pgw && originAligned;
    const bool fits = w >= rect.Width() && tpr >= w / pgw && pgh >= rect.Height();
    const bool candidate = sameBpp ? (fits || offsetMismatch || sameRows)
                                   : (fits || inFirstPage || offsetMismatch || !originAligned);
    if (candidate)
        return !(sameBpp ? offsetMismatch : (!originAligned || offsetMismatch));
    return (rect.x0 == 0 && rect.x1 == w && originAligned) || (sameBpp ? inFirstPage : sameRows);
}

// Finds by block number which part of the target's valid area holds the source. The caller's use
// field is overwritten, so it need not be set. When found is false, the rectangle must not be used
// as a position.
GSTextureCache::TranslationMemoValue GSTextureCache::TranslateRectMemoised(const TranslationMemoKey& asked)
{
    TranslationMemoKey key = asked;
    key.use = TranslationMemoKey::kRectangle;
    const GSPixelFormatDesc& s = Fmt(key.psm);
    const GSPixelFormatDesc& t = Fmt(key.tpsm);
    const GSRect c = RoundOut(key.rect, s.blockSize[0], s.blockSize[1]);
    const GSRect g = RoundOut(key.tvalid, t.blockSize[0], t.blockSize[1]);
    if (c.IsEmpty() || g.IsEmpty() || c.x0 < 0 || c.y0 < 0 || g.x0 < 0 || g.y0 < 0)
        return {false, {0, 0, 0, 0}};
    const uint32_t bp = key.bp & kGSBlockMask, tbp = key.tbp & kGSBlockMask;
    const uint32_t ls = s.BlockNumber(c.x1 - 1, c.y1 - 1, bp, key.bw);
    const uint32_t ld = t.BlockNumber(g.x1 - 1, g.y1 - 1, tbp, key.tbw);
    // Neither range may end before it starts, and the two must overlap. These cheap rejections
    // come before the lookup and are not memoised.
    if (!(ls >= bp && ld >= tbp && ls >= tbp && ld >= bp))
        return {false, {0, 0, 0, 0}};
    if (auto it = translationMemo.find(key); it != translationMemo.end())
        return it->second;

    const int32_t bx = t.blockSize[0], by = t.blockSize[1];
    int32_t sx = g.x0, sy = g.y0;
    // A source that starts before the target has no first block to look for, so the result then
    // begins at the corner of the valid area.
    if (bp >= tbp) {
        bool hit = false;
        int32_t y = g.y0, x = g.x0;
        for (; y < g.y1 && !hit; y += by) {
            for (x = g.x0; x < g.x1; x += bx) {
                if (t.BlockNumber(x, y, tbp, key.tbw) == bp) {
                    hit = true;
                    break;
                }
            }
            // Leaving here skips the loop's y += by, which would otherwise move the hit one block
            // row down.
            if (hit)
                break;
        }
        if (!hit) {
            // Misses are stored too, so the same question does not scan the whole valid area
            // again.
            const TranslationMemoValue miss = {false, {x, y, 0, 0}};
            MemoInsert(key, miss);
            return miss;
        }
        sx = x;
        sy = y;
    }

    bool found = true;
    int32_t ex = g.x1, ey = g.y1;
    // If the source ends at or after the target's last block, the end of the valid area serves as
    // the end and no search is needed.
    if (ls < ld) {
        found = false;
        for (int32_t y = sy; y <= g.y1 && !found; y += by) {
            for (int32_t x = sx; x <= g.x1; x += bx) {
                // px and py are exclusive ends, so the pixel tested is the one before them; the
                // first column and row add 1 to stay inside the starting block. With blocks 8 wide
                // and sx = 16, x = 16 tests pixel 16 and x = 32 tests pixel 31, giving ends of 24
                // and 32.
                const int32_t px = x == sx ? x + 1 : x, py = y == sy ? y + 1 : y;
                if (t.BlockNumber(px - 1, py - 1, tbp, key.tbw) == ls) {
                    ex = RoundUp(px, bx);
                    ey = RoundUp(py, by);
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            ex = g.x1;
            ey = g.y1;
        }
    }
    const TranslationMemoValue result = {found, {sx, sy, ex, ey}};
    MemoInsert(key, result);
    return result;
}

// Here psm comes before bw, while TranslateRectIntoTarget takes bw first. Both are uint32_t, so a
// swapped pair compiles without complaint.
GSRect GSTextureCache::TranslateTargetRect(const Target* t, uint32_t bp, uint32_t psm, uint32_t bw, const GSRect& r,
                                           bool quiet)
{
    return TranslatePages(t->BaseBlock(), t->endBlock, static_cast<uint32_t>(t->TEX0.TBW), t->Psm(), t->valid, bp,
                          psm, bw, r, quiet);
}

GSTextureCache::TranslationMemoValue GSTextureCache::TranslateRectIntoTarget(uint32_t bp, uint32_t bw, uint32_t psm,
                                                                             const GSRect& r, const Target* t)
{
    if (!t)
        return {false, {0, 0, 0, 0}};
    const TranslationMemoValue v = TranslateRectMemoised(
        {psm & 0x3F, bp & kGSBlockMask, bw & 0x3F, r, t->Psm(), t->BaseBlock(), static_cast<uint32_t>(t->TEX0.TBW),
         t->valid});
    // Dirty areas are not part of the memo key and can change while the key stays the same, so
    // they are checked afresh after the lookup.
    if (!v.found || t->dirty.empty())
        return v;
    const GSPixelFormatDesc& f = Fmt(t->Psm());
    const uint32_t tbw = static_cast<uint32_t>(t->TEX0.TBW);
    const uint32_t first = f.BlockNumber(v.rect.x0, v.rect.y0, t->BaseBlock(), tbw);
    const uint32_t last = f.BlockNumber(v.rect.x1 - 1, v.rect.y1 - 1, t->BaseBlock(), tbw);
    if (last < first)
        return v;
    for (const GSDirtyArea& a : t->dirty) {
        const GSPixelFormatDesc& af = Fmt(a.psm);
        const uint32_t G = af.BlockNumber(a.rect.x0, a.rect.y0, t->BaseBlock(), a.bufferWidth);
        const uint32_t F = af.BlockNumber(a.rect.x1 - 1, a.rect.y1 - 1, t->BaseBlock(), a.bufferWidth);
        // Both block ranges are inclusive. A result in blocks 64 to 95 and a dirty area in 90 to
        // 120 overlap, and the answer becomes not found. Comparing block numbers rather than
        // pixels lets the area have its own format and width.
        if (F >= G && last >= G && F >= first)
            return {false, {0, 0, 0, 0}};
    }
    return v;
}
