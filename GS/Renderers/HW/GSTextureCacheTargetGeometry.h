// The small rectangle and format arithmetic the target operations share:
// PSM properties, clamping that survives reversed rectangles, unions that
// ignore empty ones, and page rounding.
#pragma once

#include "GSLocalMemory.h"
#include "GSRect.h"
#include "Renderers/HW/GSTextureCache.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace TargetGeometry {

inline const GSPixelFormatDesc& Fmt(uint32_t psm) { return GSLocalMemory::Format(psm); }
inline uint32_t Bpp(uint32_t psm) { return Fmt(psm).bpp; }
inline int32_t PageW(uint32_t psm) { return Fmt(psm).pageSize[0]; }
inline int32_t PageH(uint32_t psm) { return Fmt(psm).pageSize[1]; }
inline uint32_t Bw(const GSTextureCache::Target* t) { return static_cast<uint32_t>(t->TEX0.TBW); }

// v pinned into [lo, hi]; a reversed range pins to lo (std::clamp would not).
inline int32_t Pin(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }
inline GSRect PinRect(const GSRect& r, const GSRect& c)
{
    return {Pin(r.x0, c.x0, c.x1), Pin(r.y0, c.y0, c.y1), Pin(r.x1, c.x0, c.x1), Pin(r.y1, c.y0, c.y1)};
}
inline bool Contains(const GSRect& outer, const GSRect& inner)
{
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}
// Reversed (empty) where the two do not meet.
inline GSRect Intersect(const GSRect& a, const GSRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
inline bool Meets(const GSRect& a, const GSRect& b)
{
    return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}
// Whether the rectangles together cover every pixel of `area` (their
// bounding box may cover it and they not).
inline bool Cover(const std::vector<GSRect>& rects, const GSRect& area)
{
    if (area.IsEmpty())
        return true;
    std::vector<int32_t> xs = {area.x0, area.x1}, ys = {area.y0, area.y1};
    for (const GSRect& r : rects) {
        xs.insert(xs.end(), {Pin(r.x0, area.x0, area.x1), Pin(r.x1, area.x0, area.x1)});
        ys.insert(ys.end(), {Pin(r.y0, area.y0, area.y1), Pin(r.y1, area.y0, area.y1)});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (size_t j = 0; j + 1 < ys.size(); j++)
        for (size_t i = 0; i + 1 < xs.size(); i++) {
            const GSRect cell = {xs[i], ys[j], xs[i + 1], ys[j + 1]};
            if (!std::any_of(rects.begin(), rects.end(), [&](const GSRect& r) { return Contains(r, cell); }))
                return false;
        }
    return true;
}
// An empty side leaves the other.
inline GSRect Union(const GSRect& a, const GSRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
inline int32_t RoundUp(int32_t v, int32_t m) { return (std::max(v, 0) + m - 1) / m * m; }
inline int32_t CeilDiv(int32_t v, int32_t m) { return (std::max(v, 0) + m - 1) / m; }
// The parts of a write of `psm` pixels into a buffer `bw` wide as they lie in
// memory: pixels past the width land in the next page row, (x - width,
// y + page height). A width that is no whole number of pages is left alone.
template <class Each> void ForEachPartInWidth(const GSRect& r, uint32_t bw, uint32_t psm, Each&& each)
{
    const int32_t width = static_cast<int32_t>(bw) * 64, pgW = PageW(psm), pgH = PageH(psm);
    if (bw == 0 || width % pgW != 0 || r.x1 <= width) {
        each(r);
        return;
    }
    for (int32_t k = std::max(r.x0, 0) / width; k * width < r.x1; k++) {
        const GSRect part = {std::max(r.x0, k * width) - k * width, r.y0 + k * pgH,
                             std::min(r.x1, (k + 1) * width) - k * width, r.y1 + k * pgH};
        if (!part.IsEmpty())
            each(part);
    }
}

inline GSRectF ToFloat(const GSRect& r)
{
    return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1)};
}

}  // namespace TargetGeometry
