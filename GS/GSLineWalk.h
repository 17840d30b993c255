// The GS's rule for where a line's walk starts and ends, shared by the
// software rasterizer, the overlap test and the hardware renderer's line
// depth.
#pragma once

#include "GSDrawTypes.h"
#include "GSFloatToInt.h"

#include <cmath>
#include <cstdint>

// Whether an end of a line lies past its pixel's centre in the walk
// direction sM (fM, fN: its offsets from the centre along the major and
// minor axes) and on or outside the pixel's diamond (e = |fM| + |fN|): the
// walk then starts a pixel further on, or ends at that pixel.
inline bool GSLeavesDiamond(float fM, float fN, float e, int sM)
{
    return fM * static_cast<float>(sM) > 0 && (e > 0.5f || (e == 0.5f && fN >= 0));
}

// A distance in pixels in the units of the walk's error term, 1/512 pixel,
// truncated.
inline int64_t GSLineErrorUnits(float d)
{
    return static_cast<int64_t>(d * 512);
}
// Whether a line whose major extent is adM pixels is too short to step: its
// extent is under one error unit, and the walk draws no pixel of it.
inline bool GSLineTooShortToStep(float adM)
{
    return GSLineErrorUnits(adM) <= 0;
}

// The steps of the walk of a line from a to b (pixels) along the major axis
// M in direction sM: the major coordinates of the first and the last, and the
// minor coordinate of the first end's pixel. An end's pixel is the one
// nearest it (halves going up); the walk starts a pixel on from a's where a
// leaves that pixel's diamond, and ends a pixel before b's where b does not.
struct GSLineSteps {
    int first, last, firstMinor;

    // No pixel to walk (a zero-length line among them).
    bool Empty(int sM) const { return (first - last) * sM > 0; }
};

// The pixel of an end at p (r) and whether the end leaves its diamond.
inline bool GSLineEndLeaves(const float* p, int M, int sM, float r[2])
{
    r[0] = std::floor(p[0] + 0.5f);
    r[1] = std::floor(p[1] + 0.5f);
    const float f[2] = {p[0] - r[0], p[1] - r[1]};
    return GSLeavesDiamond(f[M], f[1 - M], std::fabs(f[0]) + std::fabs(f[1]), sM);
}

// Inlined always: the software walker's instances fold their constant axis
// and direction into it.
[[gnu::always_inline]] inline GSLineSteps GSLineWalkSteps(const float* a, const float* b, int M, int sM)
{
    float ra[2], rb[2];
    const bool aLeaves = GSLineEndLeaves(a, M, sM, ra);
    const bool bLeaves = GSLineEndLeaves(b, M, sM, rb);
    return {GSPositionToInt(ra[M]) + (aLeaves ? sM : 0), GSPositionToInt(rb[M]) - (bLeaves ? 0 : sM),
            GSPositionToInt(ra[1 - M])};
}

// A line between two queued vertices in pixels from the window offset (ofx,
// ofy: 12.4), the axis its walk steps along (M, 0 for x) and
// the direction (sM), as the software rasterizer picks them.
struct GSLine {
    float a[2], b[2], d[2];
    int M, sM;

    GSLine(const GSDrawVertex& p, const GSDrawVertex& q, int32_t ofx, int32_t ofy)
        : a{GSPixelCoordinate(p.X, ofx), GSPixelCoordinate(p.Y, ofy)},
          b{GSPixelCoordinate(q.X, ofx), GSPixelCoordinate(q.Y, ofy)},
          d{b[0] - a[0], b[1] - a[1]},
          M(std::fabs(d[0]) >= std::fabs(d[1]) ? 0 : 1),
          sM(d[M] >= 0 ? 1 : -1)
    {}
    GSLineSteps Steps() const { return GSLineWalkSteps(a, b, M, sM); }
};
