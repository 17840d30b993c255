/*
 * Works out which pages a rectangle touches, as a start and end page column for the first, middle
 * and last page rows. When the buffer starts on a page boundary, the plain division by page size
 * is enough. Otherwise blocks can spill into the following page, and the bounds are tightened by
 * checking the block table along the left and right page columns.
 */
#include "GSLocalMemory.h"

namespace {

struct BlockSpan {
    int32_t begin, end;  // block units, end exclusive
};

// Whether any block of the given block rows and columns lies on the page of
// its page column (a block numbered 32 - off or more spills into the next page).
bool AnyBlockOnPage(const GSSwizzleLayout& l, uint32_t off, BlockSpan rows, BlockSpan columns)
{
    for (int32_t r = rows.begin; r < rows.end; r++)
        for (int32_t c = columns.begin; c < columns.end; c++)
            if (l.blockTable[r & 7][c & 7] < 32 - off)
                return true;
    return false;
}
// Not the opposite of AnyBlockOnPage: a mixed set of blocks makes both true.
bool AnyBlockSpills(const GSSwizzleLayout& l, uint32_t off, BlockSpan rows, BlockSpan columns)
{
    for (int32_t r = rows.begin; r < rows.end; r++)
        for (int32_t c = columns.begin; c < columns.end; c++)
            if (l.blockTable[r & 7][c & 7] >= 32 - off)
                return true;
    return false;
}

}  // namespace

GSPageRanges GSAddressHelper::PageRangesForRect(const GSRect& r) const
{
    const GSSwizzleLayout& l = layout;
    // A baseBlock of 70 gives page 2 and off 6, so table entries 26 to 31 spill.
    const uint32_t off = baseBlock & 31;
    GSPageRanges pr{};
    const int32_t top = r.y0 >> l.pageShiftY;
    pr.rowCount = ((r.y1 + static_cast<int32_t>(l.pageMask[1])) >> l.pageShiftY) - top;
    pr.pagesPerRow = static_cast<int32_t>(widthInPages);
    pr.basePage = static_cast<int32_t>(baseBlock >> 5) + top * pr.pagesPerRow;
    const int32_t left = r.x0 >> l.pageShiftX;
    const int32_t right = ((r.x1 + static_cast<int32_t>(l.pageMask[0])) >> l.pageShiftX) + (off != 0 ? 1 : 0);
    pr.firstStart = pr.middleStart = pr.lastStart = left;
    pr.firstEnd = pr.middleEnd = pr.lastEnd = right;
    // Set when the span could exceed the 512 pages of memory.
    pr.slowPath = pr.rowCount * pr.pagesPerRow + right - left > static_cast<int32_t>(kGSPageCount);
    if (off == 0)
        return pr;

    const int32_t bwm = static_cast<int32_t>(l.blockMask[0]), bhm = static_cast<int32_t>(l.blockMask[1]);
    const int32_t pwm = static_cast<int32_t>(l.pageMask[0]), phm = static_cast<int32_t>(l.pageMask[1]);
    const int32_t ox0 = r.x0 & ~bwm, oy0 = r.y0 & ~bhm;
    const int32_t ox1 = (r.x1 + bwm) & ~bwm, oy1 = (r.y1 + bhm) & ~bhm;
    const int32_t J = ox0 >> l.blockShiftX, K = ox1 >> l.blockShiftX;
    const int32_t I = ((ox0 + pwm) & ~pwm) >> l.blockShiftX, H = (ox1 & ~pwm) >> l.blockShiftX;
    const int32_t T = oy0 >> l.blockShiftY, B = oy1 >> l.blockShiftY;
    const int32_t U = ((oy0 + phm) & ~phm) >> l.blockShiftY, D = (oy1 & ~phm) >> l.blockShiftY;
    const int32_t blockColumnsPerPage = (pwm + 1) >> l.blockShiftX;
    const int32_t blockRowsPerPage = (phm + 1) >> l.blockShiftY;

    BlockSpan leftColumns, rightColumns;
    // The rectangle stays within one page column, so both ends test the same blocks.
    if (H < I || (H == I && (J == I || K == I))) {
        leftColumns = rightColumns = {J, K};
    } else {
        leftColumns = J == I ? BlockSpan{0, blockColumnsPerPage} : BlockSpan{J, I};
        rightColumns = K == H ? BlockSpan{0, blockColumnsPerPage} : BlockSpan{H, K};
    }
    // Drops the left page if all its blocks spill, and the extra right page if none do.
    auto refine = [&](BlockSpan rows, int32_t& start, int32_t& end) {
        if (!AnyBlockOnPage(l, off, rows, leftColumns))
            start = left + 1;
        if (!AnyBlockSpills(l, off, rows, rightColumns))
            end = right - 1;
    };

    // A single page row needs only the first bounds.
    if (D < U || (D == U && (U == T || U == B))) {
        refine({T, B}, pr.firstStart, pr.firstEnd);
        return pr;
    }
    refine({0, blockRowsPerPage}, pr.middleStart, pr.middleEnd);
    if (T == U) {
        pr.firstStart = pr.middleStart;
        pr.firstEnd = pr.middleEnd;
    } else {
        refine({T, U}, pr.firstStart, pr.firstEnd);
    }
    if (B == D) {
        pr.lastStart = pr.middleStart;
        pr.lastEnd = pr.middleEnd;
    } else {
        refine({D, B}, pr.lastStart, pr.lastEnd);
    }
    return pr;
}
