// Rectangle and format helpers shared by the selection stretches of the
// hardware renderer (classification, source, targets, temporary depth).
#pragma once

#include "GSDrawTypes.h"
#include "GSLocalMemory.h"
#include "GSPsmCodes.h"
#include "GSRect.h"
#include "GSRegisterFields.h"
#include "GSRegisters.h"
#include "GSVertexTrace.h"

#include <algorithm>
#include <cstdint>

#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

namespace hwselect {

// The largest target side without the target-rearrange flag.
constexpr int32_t kNativeTargetCap = 2048;

using TargetGeometry::CeilDiv;
using TargetGeometry::Contains;
using TargetGeometry::Fmt;
using TargetGeometry::Intersect;

inline GSRect Moved(const GSRect& r, int32_t dx, int32_t dy)
{
    return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

// The pixel offset of a page count inside a buffer of width bw (64-pixel
// units) laid out in psm's pages; counts may be negative.
inline void PageOffsetPixels(int32_t pages, uint32_t bw, uint32_t psm, int32_t& dx, int32_t& dy)
{
    const int32_t w = static_cast<int32_t>(std::max(bw, 1u));
    dy = (pages / w) * Fmt(psm).pageSize[1];
    dx = (pages % w) * Fmt(psm).pageSize[0];
}

// Whether the depth test compares against the depth already there (GEQUAL
// or GREATER), so the draw reads the depth target.
inline bool DepthTestReads(uint64_t testBits)
{
    const TESTRegister test(testBits);
    return test.ZTST == kZtstGequal || test.ZTST == kZtstGreater;
}

// Whether the depth test can reject pixels: GREATER, or GEQUAL unless every
// vertex holds the format's largest depth (v: the vertex that gives it).
inline bool DepthTestNeeded(const TESTRegister& test, const ZBUFRegister& zbuf, const VertexTrace& vt,
                            const GSDrawVertex& v)
{
    if (!test.ZTE || test.ZTST == kZtstNever || test.ZTST == kZtstAlways)
        return false;
    if (test.ZTST == kZtstGreater)
        return true;
    const uint32_t cls = Fmt(zbuf.PSM).formatClass;
    const uint32_t zmax = cls >= 3 ? 0xFFFFFFFFu : 0xFFFFFFFFu >> (8 * cls);
    return !((vt.equal & VertexTrace::kEqualZ) && v.Z >= zmax);
}

}  // namespace hwselect
