// The test of whether two triangles of six consecutive indices form one
// axis-aligned rectangle: each triangle must have a right angle on the axes
// and the two must share the hypotenuse. Used by the quad tests and the
// overlap walk.
#pragma once

#include "GSDrawTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace gsrect {

// By the 4-bit mask of a triangle's first vertex a against b and c (bit 0
// a.x = b.x, bit 1 a.y = b.y, bit 2 a.x = c.x, bit 3 a.y = c.y): the
// right-angle corner, the two ends of the diagonal (0 a, 1 b, 2 c) and the
// equality between b and c the corner still needs (1 x, 2 y).
struct CornerEntry {
    int8_t corner, diagonalFirst, diagonalSecond;
    uint8_t extra;
};
inline constexpr CornerEntry kCornerTable[16] = {
    {-1, 0, 0, 0}, {1, 0, 2, 2}, {1, 2, 0, 1}, {1, 0, 2, 2}, {2, 0, 1, 2}, {1, 0, 2, 2}, {0, 2, 1, 0}, {0, 2, 1, 0},
    {2, 1, 0, 1},  {0, 1, 2, 0}, {2, 1, 0, 1}, {0, 1, 2, 0}, {2, 0, 1, 2}, {0, 1, 2, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},
};

inline uint32_t XYWord(const GSDrawVertex& v) { return uint32_t{v.X} | (uint32_t{v.Y} << 16); }

// Plain positions.
struct PositionEquality {
    static bool X(const GSDrawVertex& p, const GSDrawVertex& q) { return p.X == q.X; }
    static bool Y(const GSDrawVertex& p, const GSDrawVertex& q) { return p.Y == q.Y; }
    static bool Same(const GSDrawVertex& p, const GSDrawVertex& q) { return XYWord(p) == XYWord(q); }
};
// Positions with integer texture coordinates: x goes with U, y with V.
struct PositionUVEquality {
    static bool X(const GSDrawVertex& p, const GSDrawVertex& q)
    {
        return p.X == q.X && (p.UV & 0x3FFF) == (q.UV & 0x3FFF);
    }
    static bool Y(const GSDrawVertex& p, const GSDrawVertex& q)
    {
        return p.Y == q.Y && ((p.UV >> 16) & 0x3FFF) == ((q.UV >> 16) & 0x3FFF);
    }
    static bool Same(const GSDrawVertex& p, const GSDrawVertex& q) { return XYWord(p) == XYWord(q) && p.UV == q.UV; }
};
// Positions with perspective coordinates (S and T as given, not divided).
struct PositionSTEquality {
    static bool X(const GSDrawVertex& p, const GSDrawVertex& q) { return p.X == q.X && p.S == q.S; }
    static bool Y(const GSDrawVertex& p, const GSDrawVertex& q) { return p.Y == q.Y && p.T == q.T; }
    static bool Same(const GSDrawVertex& p, const GSDrawVertex& q)
    {
        return XYWord(p) == XYWord(q) && p.S == q.S && p.T == q.T;
    }
};

struct PairResult {
    const GSDrawVertex* corner[2];
    int32_t rect[4];  // 12.4 fixed point, min and max corners
};

template <typename Eq>
inline bool RectanglePair(const GSDrawVertex* v, const uint16_t* idx, PairResult& out)
{
    const GSDrawVertex* tri[2][3];
    const CornerEntry* entry[2];
    for (int t = 0; t < 2; t++) {
        const GSDrawVertex& a = v[idx[3 * t]];
        const GSDrawVertex& b = v[idx[3 * t + 1]];
        const GSDrawVertex& c = v[idx[3 * t + 2]];
        tri[t][0] = &a;
        tri[t][1] = &b;
        tri[t][2] = &c;
        const uint32_t mask = (Eq::X(a, b) ? 1u : 0u) | (Eq::Y(a, b) ? 2u : 0u) | (Eq::X(a, c) ? 4u : 0u) |
                              (Eq::Y(a, c) ? 8u : 0u);
        if (mask == 0)
            return false;
        entry[t] = &kCornerTable[mask];
        if ((entry[t]->extra & 1) && !Eq::X(b, c))
            return false;
        if ((entry[t]->extra & 2) && !Eq::Y(b, c))
            return false;
    }
    if (!Eq::Same(*tri[0][entry[0]->diagonalFirst], *tri[1][entry[1]->diagonalSecond]) ||
        !Eq::Same(*tri[0][entry[0]->diagonalSecond], *tri[1][entry[1]->diagonalFirst]))
        return false;
    const GSDrawVertex& c1 = *tri[0][entry[0]->corner];
    const GSDrawVertex& c2 = *tri[1][entry[1]->corner];
    out.corner[0] = &c1;
    out.corner[1] = &c2;
    out.rect[0] = std::min(c1.X, c2.X);
    out.rect[1] = std::min(c1.Y, c2.Y);
    out.rect[2] = std::max(c1.X, c2.X);
    out.rect[3] = std::max(c1.Y, c2.Y);
    return true;
}

// Which side of the line through e and f the point r lies on: true when the
// cross product is negative. Formed in 64 bits: two 16-bit differences
// overflow a 32-bit product.
inline bool NegativeSide(const GSDrawVertex& e, const GSDrawVertex& f, const GSDrawVertex& r)
{
    const int64_t cross = int64_t{r.X - e.X} * int64_t{f.Y - e.Y} - int64_t{r.Y - e.Y} * int64_t{f.X - e.X};
    return cross < 0;
}

}  // namespace gsrect
