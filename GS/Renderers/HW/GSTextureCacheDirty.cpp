// Dirty marking: which part of a target a GS-memory write in some other
// layout made older than GS memory.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include <algorithm>
#include <bitset>
#include <climits>

namespace {

using TargetGeometry::Contains;
using TargetGeometry::Fmt;
using TargetGeometry::Intersect;

// Truncating division and its remainder, as the GS arithmetic has them.
int32_t Mod(int32_t a, int32_t b) { return a % b; }
// Adding unit before the second remainder makes negative values round down too: with unit 64, -5
// gives a remainder of 59 and so -64, where plain truncation would give 0.
int32_t FloorTo(int32_t v, int32_t unit) { return v - (((v % unit) + unit) % unit); }
// An edge already on the grid stays put: with unit 64, 64 becomes FloorTo(127) = 64 and 65 becomes
// FloorTo(128) = 128.
int32_t CeilTo(int32_t v, int32_t unit) { return FloorTo(v + unit - 1, unit); }

bool Aligned(const GSRect& r, int32_t w, int32_t h)
{
    return r.x0 % w == 0 && r.x1 % w == 0 && r.y0 % h == 0 && r.y1 % h == 0;
}

// A write of whole pages of (bp, psm, bw) writes whole blocks: per page of
// the target, the box of the blocks it wrote there, in the target's pixels.
// Pages off the grid of memory's pages land on parts of two of its pages.
template <class Add>
void MarkWrittenBlocksOnTarget(uint32_t bp, const GSPixelFormatDesc& s, uint32_t bw, const GSRect& r, uint32_t tbase,
                               const GSPixelFormatDesc& T, uint32_t tbw, const GSRect& valid, const Add& add)
{
    // Both sets are indexed by block numbers of GS memory, not of the write or the target, which
    // is what lets two different layouts be compared block by block.
    std::bitset<kGSBlockCount> written;
    std::bitset<kGSPageCount> writtenPages;
    for (int32_t y = r.y0; y < r.y1; y += s.blockSize[1])
        for (int32_t x = r.x0; x < r.x1; x += s.blockSize[0]) {
            const uint32_t b = s.BlockNumber(x, y, bp, bw);
            written.set(b);
            writtenPages.set(b >> 5);
        }
    const int32_t pw = T.pageSize[0], ph = T.pageSize[1], bwT = T.blockSize[0], bhT = T.blockSize[1];
    const uint32_t width = std::max(tbw, 1u);
    // The walk starts at the page holding the valid area's corner, so a page that is valid only in
    // part is still searched whole; add cuts the box down to the valid area.
    for (int32_t py = FloorTo(valid.y0, ph); py < valid.y1; py += ph) {
        for (int32_t px = FloorTo(valid.x0, pw); px < valid.x1; px += pw) {
            // The target's page holds the 32 blocks from its first one on (the
            // swizzle's XOR stays inside a page): parts of two pages of memory
            // when its base is off their grid. One the write left alone is
            // passed over without a look at its blocks.
            const uint32_t first =
                ((T.BlockNumber(px, py, tbase, width) ^ T.blockXor) - T.blockTable[0][0]) & kGSBlockMask;
            // Testing the pages of the first and the last block is enough for 32 blocks in a row:
            // from block 40 they run to 71, so pages 1 and 2 are looked up. The mask wraps a run
            // that passes the end of memory.
            if (!writtenPages.test(first >> 5) && !writtenPages.test(((first + 31) & kGSBlockMask) >> 5))
                continue;
            // The box starts inside out, so it stays empty when the write touched one of the two
            // memory pages but none of the blocks this target page holds there.
            GSRect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (int32_t y = py; y < py + ph; y += bhT)
                for (int32_t x = px; x < px + pw; x += bwT)
                    if (written.test(T.BlockNumber(x, y, tbase, width)))
                        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + bwT),
                               std::max(box.y1, y + bhT)};
            if (box.x0 < box.x1)
                add(box);
        }
    }
}

}  // namespace

// Areas of the same format, width and mask are merged from the newest to the oldest, and r grows
// as it absorbs them, so an area too far from the original rectangle may still join the grown one.
// The flag isn't compared: a merged area takes that of the latest call.
void GSTextureCache::Target::AddDirtyArea(const GSRect& r0, uint32_t psm, uint32_t bw, uint32_t mask, uint32_t flag)
{
    GSRect r = r0;
    if (r.IsEmpty())
        return;
    for (size_t i = dirty.size(); i-- > 0;) {
        const GSDirtyArea& a = dirty[i];
        if (a.bufferWidth != bw || a.psm != psm || a.writeMask != mask)
            continue;
        // After an erase the next older area takes the last place and may end the scan here.
        // Nothing is lost then, because r already includes the erased area and lies inside this
        // one.
        if (i + 1 == dirty.size() && Contains(a.rect, r))
            return;
        // The comparison looks only at the valid parts, so areas that differ outside the valid
        // rectangle can still merge; the merged rectangle is built from the uncut ones.
        const GSRect o = Intersect(a.rect, valid), n = Intersect(r, valid);
        // Touching counts as joined: rows 0 to 32 and 32 to 64 over the same columns become 0 to
        // 64, while 0 to 32 and 40 to 64 stay apart. Requiring equal columns keeps the bounding
        // box from taking in pixels neither area covers.
        const bool sameColumns = o.x0 == n.x0 && o.x1 == n.x1 &&
                                 ((o.y0 < n.y0 && n.y0 <= o.y1) || (o.y0 <= n.y1 && n.y1 < o.y1));
        const bool sameRows = o.y0 == n.y0 && o.y1 == n.y1 &&
                              ((o.x0 < n.x0 && n.x0 <= o.x1) || (o.x0 <= n.x1 && n.x1 < o.x1));
        if (sameColumns || sameRows || Contains(n, o)) {
            r = {std::min(r.x0, a.rect.x0), std::min(r.y0, a.rect.y0), std::max(r.x1, a.rect.x1),
                 std::max(r.y1, a.rect.y1)};
            // Counting i down makes the erase harmless to the scan: only areas already looked at
            // move to a lower index.
            dirty.erase(dirty.begin() + static_cast<ptrdiff_t>(i));
        }
    }
    dirty.emplace_back(r, psm, bw, mask, flag);
    // An all-zero drawn means nothing is recorded as drawn. The mask test asks that the first area
    // replaces every channel of the target's format, since a write to some channels leaves the
    // others as drawn.
    if ((drawn.x0 | drawn.y0 | drawn.x1 | drawn.y1) && dirty.front().writeMask == GSPsmChannelBits(Psm())) {
        // The pixels the writes reach, not their blocks: a block written in
        // part keeps drawn pixels beside the write.
        const GSRect size = {0, 0, unscaledSize[0], unscaledSize[1]};
        GSRect u = {INT32_MAX, INT32_MAX, 0, 0};
        for (size_t i = 0; i < dirty.size(); i++) {
            const GSRect a = dirty.RectForPsmAt(i, static_cast<uint32_t>(TEX0.u64), size, false);
            u = {std::min(u.x0, a.x0), std::min(u.y0, a.y0), std::max(u.x1, a.x1), std::max(u.y1, a.y1)};
        }
        // u is a bounding box, so with several areas it may span gaps: columns 0 to 32 and 96 to
        // 128 give 0 to 128. A target of age 0 therefore gives up its drawn area only to a single
        // covering one.
        if (Contains(u, drawn) && (dirty.size() == 1 || age != 0))
            drawn = {0, 0, 0, 0};
    }
}

// To be called once valid has its new value, with old holding the previous one. What was added is
// split into bands above, below, left and right of old, and AddDirtyArea ignores the empty ones.
// Growing from 640x224 to 640x448 leaves just the band of rows 224 to 448.
void GSTextureCache::Target::MarkNewlyValidDirty(const GSRect& old)
{
    // A valid rectangle grown as a bounding box takes in pixels whose contents
    // meant nothing (zeros where the target grew): they come from GS memory,
    // uploaded before the draw or move that reaches into them.
    const GSRect& v = valid;
    if (v == old || v.IsEmpty())
        return;
    const uint32_t psm = Psm(), bw = static_cast<uint32_t>(TEX0.TBW), channels = GSPsmChannelBits(psm);
    const uint32_t flag = Fmt(psm).transferBpp >= 16;
    // What was never loaded says nothing of what was drawn.
    const GSRect kept = drawn;
    if (old.IsEmpty()) {
        AddDirtyArea(v, psm, bw, channels, flag);
    } else {
        // The side bands are limited to the rows old and new share, so the corners belong to the
        // upper and lower bands and no pixel is marked twice.
        const int32_t top = std::max(v.y0, old.y0), bottom = std::min(v.y1, old.y1);
        AddDirtyArea({v.x0, v.y0, v.x1, std::min(v.y1, old.y0)}, psm, bw, channels, flag);
        AddDirtyArea({v.x0, std::max(v.y0, old.y1), v.x1, v.y1}, psm, bw, channels, flag);
        AddDirtyArea({v.x0, top, std::min(v.x1, old.x0), bottom}, psm, bw, channels, flag);
        AddDirtyArea({std::max(v.x0, old.x1), top, v.x1, bottom}, psm, bw, channels, flag);
    }
    // AddDirtyArea may have cleared drawn on the way, as these areas carry all channels of the
    // target's format.
    drawn = kept;
}

// writeMarks is a member reused as scratch space: WriteMarksOnTarget empties it first, so its
// contents last only until the next call.
void GSTextureCache::AddDirtyRectFromWrite(uint32_t bp, uint32_t psm, uint32_t bw, Target* t, const GSRect& r)
{
    WriteMarksOnTarget(bp, psm, bw, t, r, writeMarks);
    MarkWrite(t, psm, writeMarks);
}

// The marks are already in the target's pixels, hence the target's own format and width on each
// area. Only the mask comes from the format of the write, so channels it doesn't touch aren't
// marked.
void GSTextureCache::MarkWrite(Target* t, uint32_t psm, const std::vector<GSRect>& marks)
{
    const uint32_t mask = GSPsmChannelBits(psm & 0x3F);
    for (const GSRect& m : marks)
        t->AddDirtyArea(m, t->Psm(), static_cast<uint32_t>(t->TEX0.TBW), mask, 0);
}

// Fills out with rectangles in the target's pixels, cut to its valid area and never empty. A write
// over the target's whole block range marks all of it, and whole pages on unaligned bases are
// matched block by block. Otherwise the rectangle is converted to the target's units, moved by the
// distance between the bases, and added as one piece or page by page.
void GSTextureCache::WriteMarksOnTarget(uint32_t bp, uint32_t psm, uint32_t bw, const Target* t, const GSRect& r0,
                                        std::vector<GSRect>& out)
{
    out.clear();
    bp &= kGSBlockMask;
    psm &= 0x3F;
    bw &= 0x3F;
    const uint32_t tpsm = t->Psm(), tbw = static_cast<uint32_t>(t->TEX0.TBW), tbase = t->BaseBlock();
    auto add = [&](const GSRect& a) {
        const GSRect c = Intersect(a, t->valid);
        if (!c.IsEmpty())
            out.push_back(c);
    };
    if (r0.IsEmpty())
        return;
    // Guest rectangles stay inside the GS's 2048-pixel space.
    const GSRect r = {std::clamp(r0.x0, 0, 2048), std::clamp(r0.y0, 0, 2048), std::clamp(r0.x1, 0, 2048),
                      std::clamp(r0.y1, 0, 2048)};
    if (r.IsEmpty())
        return;
    // A write whose block range holds the target's covers all of it only when
    // the range has no gaps: one row of pages, or rows of the buffer's width.
    const GSPixelFormatDesc& s = Fmt(psm);
    // With pages 32 rows high, rows 0 to 32 pass at any width. Rows 0 to 64 of a buffer of width
    // 10 pass only if they span columns 0 to 640, since a narrower write skips blocks between its
    // rows.
    const bool oneRange = r.y1 <= FloorTo(r.y0, s.pageSize[1]) + s.pageSize[1] ||
                          (r.x0 == 0 && r.x1 >= static_cast<int32_t>(std::max(bw, 1u)) * 64);
    if (oneRange && GSLocalMemory::FirstBlockOfRect(bp, bw, psm, r) <= tbase &&
        GSLocalMemory::LastBlockOfRect(bp, bw, psm, r) >= t->UnwrappedEndBlock()) {
        add(t->valid);
        return;
    }

    const GSPixelFormatDesc& T = Fmt(tpsm);
    if (((bp | tbase) & 31) != 0 && Aligned(r, s.pageSize[0], s.pageSize[1])) {
        MarkWrittenBlocksOnTarget(bp, s, std::max(bw, 1u), r, tbase, T, tbw, t->valid, add);
        return;
    }
    // Buffer widths count units of 64 pixels, and 0 is taken as 1. D is the signed distance
    // between the bases in blocks, 32 to a page.
    const int32_t tw = tbw ? static_cast<int32_t>(tbw) * 64 : 64;
    int32_t C = std::max(static_cast<int32_t>(bw) * 64, 64);
    int32_t D = static_cast<int32_t>(bp) - static_cast<int32_t>(tbase);

    GSRect u = r;
    const GSPixelFormatDesc* G = &s;
    // With the same base and pixel size the write's coordinates serve for the target as they are.
    // In other cases all sizes below are those of the target's format.
    if (!(D == 0 && s.bpp == T.bpp)) {
        G = &T;
        const bool columnMode = D == 0 && r.x1 <= s.columnSize[0] && r.y1 <= s.columnSize[1] &&
                                (s.isDepth != 0) == (T.isDepth != 0);
        // The rectangle is widened to the finest unit that maps whole between the two layouts:
        // columns inside the first one, blocks when only the base differs, else pages.
        const int32_t* unit = columnMode ? s.columnSize : (D != 0 && s.bpp == T.bpp) ? s.blockSize : s.pageSize;
        const GSRect a = {FloorTo(r.x0, unit[0]), FloorTo(r.y0, unit[1]), CeilTo(r.x1, unit[0]), CeilTo(r.y1, unit[1])};
        const int32_t* sStep = columnMode ? s.columnSize : s.blockSize;
        const int32_t* tStep = columnMode ? T.columnSize : T.blockSize;
        // Whole pages and the steps left over are converted apart, because a page holds the same
        // memory in both formats but spans different pixel counts. A 32-bit edge at x = 72,
        // widened to 128, is 2 pages and lands at 256 in an 8-bit target.
        auto edge = [&](int32_t e, int axis, bool up) {
            const int32_t P = e / s.pageSize[axis];
            const int32_t rest = e - P * s.pageSize[axis];
            const int32_t n = up ? (rest + sStep[axis] - 1) / sStep[axis] : rest / sStep[axis];
            return P * T.pageSize[axis] + n * tStep[axis];
        };
        u = {edge(a.x0, 0, false), edge(a.y0, 1, false), edge(a.x1, 0, true), edge(a.y1, 1, true)};
        if (u.IsEmpty())
            return;
        // Pages under 16 bits are 128 pixels wide instead of 64, so a 32-bit buffer of 640 pixels,
        // 10 pages, has to count as 1280 to keep its 10 pages.
        if (s.bpp >= 16 && T.bpp < 16) {
            C *= 2;
        } else if (s.bpp < 16) {
            // For a target of 16 bits or more an even width is halved: 640 pixels of 8 bits are 5
            // pages, as are 320 of 32 bits. Halving an odd one such as 320 would give 160, no
            // multiple of 64.
            if (C & 64)
                C = T.bpp < 16 ? C * 2 : C;
            else
                C = T.bpp < 16 ? C * 2 : std::max(C / 2, 64);
        }
    }
    const int32_t pw = G->pageSize[0], ph = G->pageSize[1];
    const int32_t bwG = G->blockSize[0], bhG = G->blockSize[1];

    const int32_t Pt = std::max((tw + pw - 1) / pw, 1);
    const int32_t Pw = std::max((C + pw - 1) / pw, 1);
    int32_t g = (D >> 5) + u.x0 / pw + (u.y0 / ph) * (C / 64);
    int32_t xo = 0;
    uint32_t base = bp;
    uint32_t bT = tbase;
    const bool pageAligned = Aligned(u, pw, ph);
    const bool blockAligned = Aligned(u, bwG, bhG);

    // Whole pages of distance become a move of u, q rows down and m pages across, and base steps
    // back to match. With 10 pages a row and D = 416, 13 pages, q is 1 and m is 3: a 64-pixel
    // write at x = 0 moves to (192, 32) and D becomes 0.
    if (D >= 32 || D < 0) {
        const int32_t pd = D >> 5, q = pd / Pw, m = Mod(pd, Pw);
        u.y0 = std::max(u.y0 + q * ph, 0);
        u.y1 = std::max(u.y1 + q * ph, 0);
        if (m > 0) {
            // A write that ends at its buffer's right edge has no room to move, so xo hands the
            // distance to the page walk instead, and g goes back to the start of its row to avoid
            // counting it twice.
            const bool atEdge = u.x1 == C;
            const int32_t sh = std::max(std::min(m * pw, C - u.x1), 0);
            u.x0 += sh;
            u.x1 += sh;
            xo = atEdge ? m * pw : 0;
            base -= static_cast<uint32_t>(m * 32);
        } else if (m < 0) {
            // The move left stops at column 0 and base advances only by the pages really moved, so
            // D stays negative for a write that begins before the target.
            const int32_t sh = std::min(-m * pw, u.x0);
            u.x0 = std::max(u.x0 - sh, 0);
            u.x1 = std::max(u.x1 - sh, 0);
            base += static_cast<uint32_t>((sh / pw) * 32);
        }
        base -= static_cast<uint32_t>(q * Pw * 32);
        D = static_cast<int32_t>(base) - static_cast<int32_t>(tbase);
        const int32_t a = g - Mod(g, Pw);
        if (xo != 0)
            g = a;
        if (u.x0 == 0 && u.y0 == 0 && a < 0)
            g -= q * Pw;
    }
    // Wrapped only after D was taken, since the mask would lose the sign of a base below the
    // target's.
    base &= kGSBlockMask;

    const bool K = !G->isDepth || pageAligned;
    bool U = D > 0;

    if (blockAligned && !(D == 0 && K)) {
        const bool wide = (u.Width() / bwG) > (pw / bwG), tall = (u.Height() / bhG) > (ph / bhG);
        if ((D < 0 && K) || (K && (wide || tall))) {
            u = {FloorTo(u.x0, pw), FloorTo(u.y0, ph), CeilTo(u.x1, pw), CeilTo(u.y1, ph)};
            if (D < 0)
                U = false;
        } else {
            // The key holds the inputs the offset depends on. Only successful searches are stored,
            // so a failed one is repeated on the next call.
            const TranslationMemoKey key = {psm, base, bw, r0, tpsm, tbase, tbw, t->valid,
                                            TranslationMemoKey::kWriteOffset};
            bool found = false;
            int32_t x = 0, y = 0;
            if (auto it = translationMemo.find(key); it != translationMemo.end()) {
                found = it->second.found;
                x = it->second.rect.x0;
                y = it->second.rect.y0;
            } else {
                // Where the write's first pixel lies in the target: the block
                // of its own (0, 0), which in the depth layouts is not the
                // base block itself.
                const uint32_t origin = G->BlockNumber(0, 0, base, static_cast<uint32_t>(Pw));
                // Only the first page is searched, as the distance left is under a page. For a
                // 32-bit colour target on a page boundary, a base 4 blocks further on is found at
                // (16, 0).
                for (int32_t sy = 0; sy < ph && !found; sy += bhG)
                    for (int32_t sx = 0; sx < pw; sx += bwG)
                        if (G->BlockNumber(sx, sy, tbase, static_cast<uint32_t>(Pw)) == origin) {
                            x = sx;
                            y = sy;
                            found = true;
                            break;
                        }
                if (found)
                    MemoInsert(key, {true, {x, y, 0, 0}});
            }
            if (found) {
                // An offset that would push u past the write's width isn't applied to u; if it
                // still fits the target, xo carries it into the page walk.
                if (x != 0 && u.x1 + x > C) {
                    if (u.x1 + x <= tw)
                        xo += x;
                    x = 0;
                }
                u = {std::max(u.x0 + x, 0), std::max(u.y0 + y, 0), std::max(u.x1 + x, 0), std::max(u.y1 + y, 0)};
                // With xo at 0 both calls name the same block, which lets the test below add u as
                // a single rectangle. A nonzero xo makes them differ and leads to the page walk.
                if (D > 0 && K) {
                    base = T.BlockNumber(x + xo, y, tbase, tbw);
                    bT = T.BlockNumber(x, y, tbase, tbw);
                }
                // The offset is now in u, so the page walk must not add D a second time.
                U = false;
            }
        }
    }

    // One rectangle will do only if both start at the same block and the rows line up: equal
    // widths, or a write within the target's first row of pages, where no row break occurs.
    if ((C == tw || (u.x1 <= tw && u.y1 <= ph)) && base == bT) {
        add(u);
        return;
    }

    const int32_t width = std::max(u.Width(), pw);
    const int32_t nx = (width + pw - 1) / pw;
    const int32_t ny = std::max(u.Height(), ph) / ph;
    // Counts page indices from the first page to the last, including those skipped between rows.
    // Two by two pages in a buffer 10 pages wide give 4 + 8 = 12, and the walk visits p0, p0 + 1,
    // p0 + 10 and p0 + 11.
    const int32_t total = (width / pw) * ny + (ny - 1) * (Pw - nx);
    int32_t xin = xo, yoff = 0;
    if (!(D == 0 && K)) {
        xin += Mod(u.x0, pw);
        yoff = Mod(u.y0, ph);
        // Distance not yet in u is laid out in rows of blocks: for a 32-bit page, 8 blocks across,
        // D = 10 adds 8 rows and 16 pixels.
        if (U) {
            const int32_t bpr = pw / bwG;
            yoff += (D / bpr) * bhG;
            xin += Mod(D, bpr) * bwG;
        }
        const int32_t dx = Mod(u.x0, pw), dy = Mod(u.y0, ph);
        u = {u.x0 - dx, u.y0 - dy, u.x1 - dx, u.y1 - dy};
    }
    if (total <= 0)
        return;
    const int32_t w = (total == 1 || nx == 1) ? u.Width() : pw;
    const int32_t h = total == 1 ? u.Height() : ph;
    const bool simple = ((base & 31) == 0 || base == bT) && xin == 0 && (u.x1 <= C || u.x1 % C == 0) &&
                        (C % pw == 0 || total == 1) && u.x0 % pw == 0;
    int32_t p0 = g, xr = 0;
    if (!simple) {
        const int32_t dx = Mod(u.x0, pw), dy = Mod(u.y0, ph);
        u = {u.x0 - dx, u.y0 - dy, u.x1 - dx, u.y1 - dy};
        xin += dx;
        yoff += dy;
        // Whole pages of the offset move the starting index, and the rest shifts each box inside
        // its page.
        p0 = g + xin / pw;
        xr = Mod(xin, pw);
    }
    // Each page index at most once; a corrupt layout cannot make this loop long.
    int32_t visited = 0;
    for (int32_t p = p0; p < p0 + total && visited < static_cast<int32_t>(kGSPageCount);) {
        // The index is laid out again with the target's own pages per row: page 14 of a target 8
        // pages wide, with 64x32 pages, starts at (384, 32).
        const int32_t X = Mod(p, Pt) * pw, Y = (p / Pt) * ph;
        if (simple) {
            add({X, Y + yoff, X + w, Y + yoff + h});
        } else {
            add({X + xr, Y + yoff, std::min(X + xr + w, tw), Y + yoff + h});
            // A shifted box can cross the right edge: in a target 640 wide, columns 592 to 656 are
            // split into 592 to 640 and, in the row of the next page, 0 to 16.
            if (X + xr + w > tw) {
                const int32_t Y2 = ((p + 1) / Pt) * ph;
                add({0, Y2, X + xr + w - tw, Y2 + h});
            }
        }
        visited++;
        p++;
        if (visited % nx == 0)
            p += Pw - nx;
    }
}

// Tests the bounding box of all dirty areas, so it can be true where r lies in a gap between them.
// Rectangles that only share an edge don't overlap.
bool GSTextureCache::Target::DirtyUnionOverlaps(const GSRect& r) const
{
    if (dirty.empty())
        return false;
    const GSRect u = dirty.UnionForPsm(static_cast<uint32_t>(TEX0.u64), unscaledSize[0], unscaledSize[1]);
    return std::max(u.x0, r.x0) < std::min(u.x1, r.x1) && std::max(u.y0, r.y0) < std::min(u.y1, r.y1);
}
