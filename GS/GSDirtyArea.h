// Areas of GS memory the guest overwrote while a texture-cache target holds
// a GPU copy of them, converted into the target's pixel format when the
// target next needs them; and the colour-range scan of 32-bit pixels.
#pragma once

#include "GSRect.h"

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

// The smallest (out[0]) and largest (out[1]) alpha of width x height 32-bit
// pixels whose rows are pitch bytes apart; 0xFF and 0 when there are none.
void GSScanColorRange(uint8_t out[2], const void* pixels, uint32_t width, uint32_t height, uint32_t pitch);
