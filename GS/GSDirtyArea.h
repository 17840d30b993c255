// Areas of GS memory the guest overwrote while a texture-cache target holds
// a GPU copy of them, converted into the target's pixel format when the
// target next needs them; and the colour-range scan of 32-bit pixels.
#pragma once

#include "GSRect.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct GSDirtyArea {
    GSDirtyArea(const GSRect& rect, uint32_t psm, uint32_t bufferWidth, uint32_t writeMask, uint32_t flag)
        : rect(rect), psm(psm), bufferWidth(bufferWidth), writeMask(writeMask), flag(flag)
    {
    }

    // The rectangle in the format of a target word (PSM in bits 20-25, as in
    // TEX0), rounded out to this area's own blocks when asked.
    GSRect RectForPsm(uint32_t targetWord, bool roundOut) const;

    GSRect rect;  // pixels of psm, exclusive ends
    uint32_t psm;
    uint32_t bufferWidth;  // 64-pixel units
    uint32_t writeMask;
    uint32_t flag;  // the texture cache's
};

class GSDirtyAreaList : public std::vector<GSDirtyArea> {
public:
    // The union of all areas in the target's format, rounded out to its
    // blocks and clamped into (0, 0, width, height); (0, 0, 0, 0) when empty.
    GSRect UnionForPsm(uint32_t targetWord, int32_t width, int32_t height) const;
    uint32_t CombinedWriteMask() const;
    GSRect RectForPsmAt(size_t index, uint32_t targetWord, const GSRect& clamp, bool roundOut) const;
};

// r in psm's pixels rounded out to its blocks and clamped into
// (0, 0, width, height).
GSRect GSBlocksInside(const GSRect& r, uint32_t psm, int32_t width, int32_t height);

// The bounding box of the rectangles rect(*i) for i in [first, last), as
// GSBlocksInside gives it; (0, 0, 0, 0) when there are none.
template <class It, class Rect>
GSRect GSUnionInBlocks(It first, It last, Rect rect, uint32_t psm, int32_t width, int32_t height)
{
    if (first == last)
        return {0, 0, 0, 0};
    GSRect u = {INT32_MAX, INT32_MAX, 0, 0};
    for (; first != last; ++first) {
        const GSRect r = rect(*first);
        u = {std::min(u.x0, r.x0), std::min(u.y0, r.y0), std::max(u.x1, r.x1), std::max(u.y1, r.y1)};
    }
    return GSBlocksInside(u, psm, width, height);
}

// The smallest (out[0]) and largest (out[1]) alpha of width x height 32-bit
// pixels whose rows are pitch bytes apart; 0xFF and 0 when there are none.
void GSScanColorRange(uint8_t out[2], const void* pixels, uint32_t width, uint32_t height, uint32_t pitch);
