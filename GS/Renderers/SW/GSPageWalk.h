// The walk over the GS memory pages of a rectangle's page ranges that the
// software renderer's page counters and texture cache share: every page once.
#pragma once

#include "GSLocalMemory.h"

#include <array>
#include <bitset>
#include <cstdint>

// Calls f(page) for each page (0-511) of the ranges once. A range that may
// repeat (slowPath) is deduplicated with a seen set; otherwise a row starts no
// earlier than where the previous one ended, which covers the zero-width
// buffers whose rows all land on the same pages.
template <typename F>
void GSForEachPage(const GSPageRanges& pr, F&& f)
{
    std::bitset<kGSPageCount> seen;
    int64_t previousEnd = INT64_MIN;
    int64_t row = pr.basePage;
    for (int32_t i = 0; i < pr.rowCount; i++, row += pr.pagesPerRow) {
        const int32_t start = i == 0 ? pr.firstStart : (i + 1 < pr.rowCount ? pr.middleStart : pr.lastStart);
        const int32_t end = i == 0 ? pr.firstEnd : (i + 1 < pr.rowCount ? pr.middleEnd : pr.lastEnd);
        int64_t first = row + start;
        const int64_t last = row + end;
        if (!pr.slowPath && first < previousEnd)
            first = previousEnd;
        for (int64_t p = first; p < last; p++) {
            const uint32_t page = static_cast<uint32_t>(p) & (kGSPageCount - 1);
            if (pr.slowPath) {
                if (seen[page])
                    continue;
                seen[page] = true;
            }
            f(page);
        }
        if (last > previousEnd)
            previousEnd = last;
    }
}

// Whether two page rows of the ranges land on one page: pixels of different
// rows then share memory (a zero or too small buffer width, or rows that
// wrap past the end of GS memory onto earlier ones).
inline bool GSPageRowsOverlap(const GSPageRanges& pr)
{
    std::array<int32_t, kGSPageCount> rowOf;
    rowOf.fill(-1);
    int64_t row = pr.basePage;
    for (int32_t i = 0; i < pr.rowCount; i++, row += pr.pagesPerRow) {
        const int32_t start = i == 0 ? pr.firstStart : (i + 1 < pr.rowCount ? pr.middleStart : pr.lastStart);
        const int32_t end = i == 0 ? pr.firstEnd : (i + 1 < pr.rowCount ? pr.middleEnd : pr.lastEnd);
        for (int64_t p = row + start; p < row + end; p++) {
            const uint32_t page = static_cast<uint32_t>(p) & (kGSPageCount - 1);
            if (rowOf[page] >= 0 && rowOf[page] != i)
                return true;
            rowOf[page] = i;
        }
    }
    return false;
}

// Whether the two ranges have a page in common.
inline bool GSPagesIntersect(const GSPageRanges& a, const GSPageRanges& b)
{
    std::bitset<kGSPageCount> pages;
    GSForEachPage(a, [&](uint32_t page) { pages[page] = true; });
    bool common = false;
    GSForEachPage(b, [&](uint32_t page) { common |= pages[page]; });
    return common;
}
