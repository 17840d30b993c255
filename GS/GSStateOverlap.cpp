// Cuts the draw just queued into batches of primitives that do not touch
// each other's pixels, for renderers that read the target they draw to.
// Shapes are tested as two boxes: the axis-aligned one and one turned by 45
// degrees (u = x + y, v = x - y), which keeps diagonal neighbours apart. A
// shape is tried against each shape of its batch, not their union: shapes
// apart from each other often lie inside the box around them all.
#include "GSActiveConfig.h"
#include "GSDataAccess.h"
#include "GSLineWalk.h"
#include "GSRectPairTest.h"
#include "GSState.h"

#include <emmintrin.h>
#include <smmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

enum OverlapResult : uint8_t { kOverlapUnknown = 0, kOverlapFound = 1, kNoOverlap = 2 };

// A shape or a batch: bounding box (x0, y0, x1, y1) and rotated box
// (umin, vmin, umax, vmax), 12.4 units.
struct Shape {
    __m128i box, rotated;
};

const __m128i kEmpty = _mm_setr_epi32(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
const __m128i kWiden = _mm_setr_epi32(-1, -1, 1, 1);

inline __m128i Union(__m128i a, __m128i b)
{
    return _mm_blend_epi16(_mm_min_epi32(a, b), _mm_max_epi32(a, b), 0xF0);
}
inline bool Intersects(__m128i a, __m128i b)
{
    const __m128i lo = _mm_max_epi32(a, b), hi = _mm_min_epi32(a, b);
    // hi.x1 > lo.x0 and hi.y1 > lo.y0.
    const __m128i cmp = _mm_cmpgt_epi32(_mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 2, 3, 2)), lo);
    return (_mm_movemask_epi8(cmp) & 0xFF) == 0xFF;
}
// A zero-size extent still occupies one unit, so boxes are half-open.
inline __m128i Degenerate(__m128i r)
{
    const __m128i same = _mm_cmpeq_epi32(r, _mm_shuffle_epi32(r, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_sub_epi32(r, _mm_and_si128(same, _mm_setr_epi32(0, 0, -1, -1)));
}
inline bool Overlaps(const Shape& s, const Shape& batch)
{
    return Intersects(s.box, batch.box) && Intersects(s.rotated, batch.rotated);
}

inline __m128i PointBox(const GSDrawVertex& v) { return _mm_setr_epi32(v.X, v.Y, v.X, v.Y); }
inline __m128i PointRotated(const GSDrawVertex& v)
{
    const int32_t u = v.X + v.Y, w = v.X - v.Y;
    return _mm_setr_epi32(u, w, u, w);
}
inline void AddVertex(Shape& s, const GSDrawVertex& v)
{
    s.box = Union(s.box, PointBox(v));
    s.rotated = Union(s.rotated, PointRotated(v));
}
inline Shape EmptyShape() { return {kEmpty, kEmpty}; }
inline Shape PointShape(const GSDrawVertex& v) { return {PointBox(v), PointRotated(v)}; }
inline Shape RectShape(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return {_mm_setr_epi32(x0, y0, x1, y1), _mm_setr_epi32(x0 + y0, x0 - y1, x1 + y1, x1 - y0)};
}
inline Shape Finish(Shape s, bool widen)
{
    if (widen) {
        s.box = _mm_add_epi32(s.box, kWiden);
        s.rotated = _mm_add_epi32(s.rotated, kWiden);
    }
    return {Degenerate(s.box), Degenerate(s.rotated)};
}

// Points and lines draw pixels outside their shapes: a point the pixel
// nearest it (halves going up), so two share one less than a pixel apart;
// a line at each step the pixel nearest the line, up to half a pixel
// across it, and at its first step the one whose diamond holds the first
// end (a pixel across at a tie, half a pixel along), an AA1 line drawn
// with coverage the neighbour of each step's pixel too, a pixel further
// across. So two whose shapes only meet (the segments of a strip at a
// sharp turn, points a sixteenth apart) draw the same pixels: the shape
// grows by that reach, a line's by one unit more (its reach is inclusive,
// the boxes half-open).
inline Shape Grown(Shape s, int32_t box, int32_t rotated)
{
    s.box = _mm_add_epi32(s.box, _mm_setr_epi32(-box, -box, box, box));
    s.rotated = _mm_add_epi32(s.rotated, _mm_setr_epi32(-rotated, -rotated, rotated, rotated));
    return s;
}

// A line's pixels as the GS walks it: one a step along the major axis,
// from the first step the diamond rule leaves to the last, each within
// half a pixel across of the line at its major coordinate (and the error
// term's rounding; an AA1 line's neighbours a pixel further). The shape is
// the box of their centres, in 12.4 units with the draw's offset `off`, a
// unit more at the top (the boxes are half-open). Segments of a strip
// going one way split the major axis at their shared end: their boxes do
// not meet. False for a line the walk draws no pixel of.
bool WalkShape(const GSDrawVertex& p, const GSDrawVertex& q, const int32_t* off, bool coverage, Shape& s)
{
    const GSLine line(p, q, off[0], off[1]);
    const float* a = line.a;
    const float* d = line.d;
    const int M = line.M, N = 1 - M, sM = line.sM;
    if (GSLineTooShortToStep(std::fabs(d[M])))
        return false;
    const GSLineSteps steps = line.Steps();
    if (steps.Empty(sM))
        return false;
    const int32_t first = steps.first, last = steps.last;
    const int32_t reach = coverage ? 26 : 10;
    s = EmptyShape();
    for (const int32_t m : {first, last}) {
        const double n = (static_cast<double>(a[N]) + static_cast<double>(d[N]) / d[M] * (m - a[M])) * 16.0;
        const int32_t major = m * 16 + off[M];
        const int32_t low = static_cast<int32_t>(std::floor(n)) - reach;
        const int32_t high = static_cast<int32_t>(std::ceil(n)) + reach;
        for (const int32_t minor : {low + off[N], high + off[N]}) {
            const int32_t x = M == 0 ? major : minor, y = M == 0 ? minor : major;
            s.box = Union(s.box, _mm_setr_epi32(x, y, x, y));
            s.rotated = Union(s.rotated, _mm_setr_epi32(x + y, x - y, x + y, x - y));
        }
    }
    const __m128i top = _mm_setr_epi32(0, 0, 1, 1);
    s = {_mm_add_epi32(s.box, top), _mm_add_epi32(s.rotated, top)};
    return true;
}

// p.x * q.y < p.y * q.x on 12.4 differences, in 64 bits.
inline bool CrossLess(int32_t px, int32_t py, int32_t qx, int32_t qy)
{
    return int64_t{px} * qy < int64_t{py} * qx;
}
inline bool SameSide(const GSDrawVertex& c, const GSDrawVertex& a, const GSDrawVertex& b, const GSDrawVertex& d)
{
    const int32_t bx = b.X - c.X, by = b.Y - c.Y;
    return CrossLess(a.X - c.X, a.Y - c.Y, bx, by) == CrossLess(d.X - c.X, d.Y - c.Y, bx, by);
}

// The triangle-shape detectors over one draw.
class ShapeDetector {
public:
    ShapeDetector(const GSDrawVertex* v, const uint16_t* s, uint32_t n) : v(v), s(s), n(n) {}

    // Triangles of one strip from i: indices covered (0 when not a strip).
    struct Strip {
        uint32_t start, count;
        Shape shape;
        bool cut;  // ended where a triangle met an earlier one, or at the search bound
    };
    bool DetectStrip(uint32_t i, Strip& out) const
    {
        if (i + 6 > n || s[i + 1] != s[i + 3] || s[i + 2] != s[i + 4])
            return false;
        Shape sh = EmptyShape();
        AddVertex(sh, V(i));
        AddVertex(sh, V(i + 1));
        AddVertex(sh, V(i + 2));
        // Each triangle after the first shares the last two vertices of the
        // one before (s[j + 3] = s[j + 1], s[j + 4] = s[j + 2]) and brings
        // one: the shapes of the last two brought are kept, not remade.
        Shape twoBack = PointShape(V(i + 1)), oneBack = PointShape(V(i + 2));
        // The bounding box of each triangle of the strip so far.
        __m128i boxes[kStripSearch];
        boxes[0] = sh.box;
        uint32_t j = i, triangles = 1;
        bool cut = false;
        Shape older = EmptyShape();  // the triangles three or more before the next
        for (;;) {
            // The next triangle (c, b, d) against the edge c b it shares with
            // this one (a, c, b): on the far side, or the strip ends.
            const GSDrawVertex &c = V(j + 3), &b = V(j + 4);
            const int64_t aSide = Cross(c, b, V(j)), area = Cross(c, b, V(j + 5));
            if ((aSide > 0) == (area > 0))
                break;
            // Neighbours on either side of their shared edge keep apart, yet
            // a strip that folds back lays a later triangle over an earlier
            // one. The search is bounded: a longer strip goes on as another.
            const Shape added = PointShape(V(j + 5));
            const Shape next = {Union(Union(twoBack.box, oneBack.box), added.box),
                                Union(Union(twoBack.rotated, oneBack.rotated), added.rotated)};
            if (triangles >= kStripSearch || MeetsEarlier(i, j, area, next, older, boxes)) {
                cut = true;
                break;
            }
            boxes[triangles] = next.box;
            sh.box = Union(sh.box, added.box);
            sh.rotated = Union(sh.rotated, added.rotated);
            triangles++;
            // The triangle before this one joins `older`: whole at first,
            // then by the one vertex it brought (s[j - 1] = s[j + 1]).
            if (j == i + 3) {
                AddVertex(older, V(i));
                AddVertex(older, V(i + 1));
                AddVertex(older, V(i + 2));
            } else if (j > i + 3) {
                older.box = Union(older.box, twoBack.box);
                older.rotated = Union(older.rotated, twoBack.rotated);
            }
            twoBack = oneBack;
            oneBack = added;
            if (!(j + 9 <= n && s[j + 4] == s[j + 6] && s[j + 5] == s[j + 7]))
                break;
            j += 3;
        }
        if (triangles < 2)
            return false;
        out = {i, 3 * triangles, sh, cut};
        return true;
    }

    // Strips joined side by side along shared rails.
    uint32_t DetectChain(uint32_t o, Shape& shape)
    {
        if (o + 6 > n)
            return 0;
        Strip first;
        if (cached && cachedStrip.start == o) {
            first = cachedStrip;
            cached = false;
        } else if (!DetectStrip(o, first)) {
            return 0;
        }
        cached = false;
        shape = first.shape;
        Strip previous = first;
        uint32_t end = o + first.count;
        uint32_t strips = 1, reversals = 0;
        bool singleQuads = first.count <= 6, haveOrientation = false, orientation = false;
        const GSDrawVertex& origin = V(o);
        int32_t farX = 0, farY = 0;
        while (end < n && !previous.cut) {
            Strip next;
            if (!DetectStrip(end, next))
                break;
            cachedStrip = next;
            cached = true;
            bool flagA, flagB, reversed = false;
            bool joined = JoinEnds(previous, true, next, true, flagA) && JoinEnds(previous, false, next, false, flagB);
            if (!joined) {
                reversed = true;
                joined = JoinEnds(previous, true, next, false, flagA) && JoinEnds(previous, false, next, true, flagB);
            }
            if (!joined)
                break;
            if (haveOrientation ? (flagA != orientation || flagB != orientation) : flagA != flagB)
                break;
            const uint32_t nextReversals = reversals + (reversed ? 1 : 0);
            singleQuads = singleQuads && next.count <= 6;
            if (singleQuads) {
                const GSDrawVertex& ref = (nextReversals & 1) ? V(next.start + next.count - 1) : V(next.start);
                const int32_t dx = std::abs(ref.X - origin.X), dy = std::abs(ref.Y - origin.Y);
                if (strips >= 2 && !(dx > farX || dy > farY))
                    break;
                farX = std::max(farX, dx);
                farY = std::max(farY, dy);
            }
            orientation = reversed ? !flagA : flagA;
            haveOrientation = true;
            reversals = nextReversals;
            shape.box = Union(shape.box, next.shape.box);
            shape.rotated = Union(shape.rotated, next.shape.rotated);
            cached = false;
            previous = next;
            end = next.start + next.count;
            strips++;
        }
        return end - o;
    }

    // Triangles around one centre, each turning the same way.
    uint32_t DetectFan(uint32_t o, Shape& shape) const
    {
        if (o + 6 > n || s[o] != s[o + 3] || s[o + 2] != s[o + 4])
            return 0;
        Shape sh = EmptyShape();
        AddVertex(sh, V(o));
        AddVertex(sh, V(o + 1));
        AddVertex(sh, V(o + 2));
        // Each triangle lies past the edge it shares with the one before,
        // yet a fan that winds on past a full turn covers its first ones.
        double swept = Turn(V(o), V(o + 1), V(o + 2));
        uint32_t k = 1;
        for (;; k++) {
            const uint32_t t = o + 3 * k;
            if (SameSide(V(o), V(t - 2), V(t + 1), V(t + 2)))
                break;
            swept += Turn(V(o), V(t + 1), V(t + 2));
            if (swept >= kFullTurn)
                break;
            AddVertex(sh, V(t + 2));
            if (!(t + 6 <= n && s[t] == s[t + 3] && s[t + 2] == s[t + 4])) {
                k++;
                break;
            }
        }
        if (k == 1)
            return 0;
        shape = sh;
        return 3 * k;
    }

private:
    static constexpr uint32_t kStripSearch = 256;

    const GSDrawVertex& V(uint32_t i) const { return v[s[i]]; }
    static int64_t Cross(const GSDrawVertex& p, const GSDrawVertex& q, const GSDrawVertex& r)
    {
        return int64_t{q.X - p.X} * (r.Y - p.Y) - int64_t{q.Y - p.Y} * (r.X - p.X);
    }
    // Whether the interiors of the triangles at indices a and b meet: no
    // edge of either has the other wholly outside it (or on it). The edge
    // test is exact alone; the callers' box test first is only a shortcut.
    bool InteriorsMeet(uint32_t a, uint32_t b) const
    {
        const GSDrawVertex* t[2][3] = {{&V(a), &V(a + 1), &V(a + 2)}, {&V(b), &V(b + 1), &V(b + 2)}};
        for (int k = 0; k < 2; k++) {
            const GSDrawVertex* const* x = t[k];
            const GSDrawVertex* const* o = t[1 - k];
            const int64_t area = Cross(*x[0], *x[1], *x[2]);
            if (area == 0)
                return false;  // draws no pixel
            for (int e = 0; e < 3; e++) {
                const GSDrawVertex &p = *x[e], &q = *x[(e + 1) % 3];
                bool outside = true;
                for (int m = 0; m < 3 && outside; m++) {
                    const int64_t c = Cross(p, q, *o[m]);
                    outside = area > 0 ? c <= 0 : c >= 0;
                }
                if (outside)
                    return false;
            }
        }
        return true;
    }
    // The triangle after the one at j of the strip from `start` against the
    // earlier ones but its neighbour, given its area (the triangle at j lies
    // on the other side of their shared edge), its shape and the boxes of
    // the strip's triangles: first the one two before, which shares its
    // first vertex, then those in `older` if its shape reaches theirs, each
    // where the boxes meet.
    bool MeetsEarlier(uint32_t start, uint32_t j, int64_t area, const Shape& next, const Shape& older,
                      const __m128i* boxes) const
    {
        const uint32_t t = j + 3;
        if (t < start + 6)
            return false;
        // The one two before (j - 3: s[j - 2] = s[j] and s[j - 1] = s[t])
        // mostly lies wholly on the far side of, or on, the edge t shares with
        // its neighbour: the one edge of InteriorsMeet's search that parts
        // most of them, tried alone first.
        const int64_t farSide = Cross(V(t), V(t + 1), V(j - 3));
        const bool apart = area > 0 ? farSide <= 0 : farSide >= 0;
        if (!apart && Intersects(boxes[(t - 6 - start) / 3], next.box) && InteriorsMeet(t - 6, t))
            return true;
        if (!Overlaps(next, older))
            return false;
        for (uint32_t k = start, q = 0; k + 9 <= t; k += 3, q++)
            if (Intersects(boxes[q], next.box) && InteriorsMeet(k, t))
                return true;
        return false;
    }
    // The angle from a to b seen from c, in radians, 0 to pi.
    static double Turn(const GSDrawVertex& c, const GSDrawVertex& a, const GSDrawVertex& b)
    {
        const double ax = double(a.X) - c.X, ay = double(a.Y) - c.Y, bx = double(b.X) - c.X, by = double(b.Y) - c.Y;
        return std::abs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
    }
    // Short of a full turn by more than rounding, so that a fan closing on
    // its first edge is cut before its last triangle.
    static constexpr double kFullTurn = 6.283185307179586 - 1e-9;
    static uint32_t W(const GSDrawVertex& x) { return gsrect::XYWord(x); }

    struct Quad {
        const GSDrawVertex* p[4];
    };
    // First quad: s[i], s[i+1], s[i+2], s[i+5]; last: s[e-3], s[e], s[e+1], s[e+2].
    Quad FirstQuad(const Strip& st) const
    {
        const uint32_t i = st.start;
        return {{&V(i), &V(i + 1), &V(i + 2), &V(i + 5)}};
    }
    Quad LastQuad(const Strip& st) const
    {
        const uint32_t e = st.start + st.count - 3;
        return {{&V(e - 3), &V(e), &V(e + 1), &V(e + 2)}};
    }
    static bool Side(const GSDrawVertex& x, const GSDrawVertex& from, const GSDrawVertex& to)
    {
        return !CrossLess(x.X - from.X, x.Y - from.Y, to.X - from.X, to.Y - from.Y);
    }

    // P's quad meets the new quad at a rung: P's rung vertices pr[0..1] with
    // their rail ends pe[0..1], the new quad's mr[0..1] with me[0..1]. The
    // rail of P runs from railFrom to railTo (by firstRail).
    static bool Join(const GSDrawVertex* const pr[2], const GSDrawVertex* const pe[2], const GSDrawVertex* const mr[2],
                     const GSDrawVertex* const me[2], bool pIsFirst, bool& flag)
    {
        for (int a = 0; a < 2; a++) {
            for (int b = 0; b < 2; b++) {
                if (W(*pr[a]) != W(*mr[b]))
                    continue;
                if (W(*pe[a]) != W(*me[b]))
                    return false;
                const GSDrawVertex& from = pIsFirst ? *pr[a] : *pe[a];
                const GSDrawVertex& to = pIsFirst ? *pe[a] : *pr[a];
                const bool pSide = Side(*pr[1 - a], from, to);
                const bool mSide = Side(*mr[1 - b], from, to);
                if (pSide == mSide)
                    return false;
                flag = pSide;
                return true;
            }
        }
        return false;
    }
    // The rung of a first quad is (q0, q1) with rails to (q2, q3); of a last
    // quad (r2, r3) with rails to (r0, r1).
    static void FirstRung(const Quad& q, const GSDrawVertex* r[2], const GSDrawVertex* e[2])
    {
        r[0] = q.p[0], r[1] = q.p[1], e[0] = q.p[2], e[1] = q.p[3];
    }
    static void LastRung(const Quad& q, const GSDrawVertex* r[2], const GSDrawVertex* e[2])
    {
        r[0] = q.p[2], r[1] = q.p[3], e[0] = q.p[0], e[1] = q.p[1];
    }
    void EndRung(const Strip& s, bool first, const GSDrawVertex* r[2], const GSDrawVertex* e[2]) const
    {
        if (first)
            FirstRung(FirstQuad(s), r, e);
        else
            LastRung(LastQuad(s), r, e);
    }
    // P's first or last quad against M's first or last.
    bool JoinEnds(const Strip& p, bool pFirst, const Strip& m, bool mFirst, bool& flag) const
    {
        const GSDrawVertex *pr[2], *pe[2], *mr[2], *me[2];
        EndRung(p, pFirst, pr, pe);
        EndRung(m, mFirst, mr, me);
        return Join(pr, pe, mr, me, pFirst, flag);
    }

    const GSDrawVertex* v;
    const uint16_t* s;
    uint32_t n;
    bool cached = false;
    Strip cachedStrip{};
};

}  // namespace

namespace {

// The walk's bookkeeping of batches.
struct BatchWalk {
    GSState& gs;
    bool saveDrawList, saveBoxes;
    float scale;
    uint32_t* limit;
    uint32_t perPrimitive;
    bool translate;  // subtract XYOFFSET from the box
    uint32_t batches = 0;
    uint32_t limitValue = 0;  // the limit as given; the pointer is reset to 0 at the start
    bool overlap = false;

    void AppendBox(__m128i box)
    {
        alignas(16) int32_t b[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), box);
        int64_t r[4] = {b[0], b[1], b[2], b[3]};
        if (translate) {
            const int32_t* off = gs.context->xyOffset;
            for (int i = 0; i < 4; i++)
                r[i] -= off[i];
        }
        if (scale != 1.0f) {
            for (int i = 0; i < 4; i++) {
                const float f = static_cast<float>(r[i]) * scale;
                r[i] = i < 2 ? GSFloatToInt32Floor(f) : GSFloatToInt32Ceil(f);
            }
        }
        GSRect out;
        out.x0 = static_cast<int32_t>((r[0] - 16) >> 4);
        out.y0 = static_cast<int32_t>((r[1] - 16) >> 4);
        out.x1 = static_cast<int32_t>((r[2] + 31) >> 4);
        out.y1 = static_cast<int32_t>((r[3] + 31) >> 4);
        gs.primitiveBoxes.push_back(out);
    }

    // A batch [first, reached) ended; true when the walk stops here.
    bool End(uint32_t first, uint32_t reached, bool atEnd, __m128i box, uint8_t& result)
    {
        if (saveDrawList) {
            gs.drawLists.push_back((reached - first) / perPrimitive);
        } else if (limit) {
            batches++;
            if (batches >= limitValue) {
                *limit = batches;
                result = kOverlapFound;
                return true;
            }
        } else if (!atEnd) {
            result = kOverlapFound;
            return true;
        }
        if (saveBoxes)
            AppendBox(box);
        return false;
    }
};

// The shapes of the batch being gathered. The union of all answers most
// shapes at once (a shape clear of it is clear of each); one that meets it
// is tried against the last kRecent shapes one by one and against the
// union of those before them, which keeps the walk linear in long batches
// at the cost of a cut now and then where none was needed. The recent
// boxes are kept a coordinate an array, to be tried four at a time.
class BatchShapes {
public:
    void Start(const Shape& s)
    {
        all = s;
        older = EmptyShape();
        count = 0;
        next = 0;
        Add(s);
    }
    bool Meets(const Shape& s) const
    {
        if (!Overlaps(s, all))
            return false;
        if (Overlaps(s, older))
            return true;
        const __m128i x0 = _mm_shuffle_epi32(s.box, 0x00), y0 = _mm_shuffle_epi32(s.box, 0x55);
        const __m128i x1 = _mm_shuffle_epi32(s.box, 0xAA), y1 = _mm_shuffle_epi32(s.box, 0xFF);
        for (uint32_t i = 0; i < count; i += 4) {
            auto at = [&](const int32_t* c) { return _mm_load_si128(reinterpret_cast<const __m128i*>(c + i)); };
            const __m128i inX = _mm_cmpgt_epi32(_mm_min_epi32(at(boxX1), x1), _mm_max_epi32(at(boxX0), x0));
            const __m128i inY = _mm_cmpgt_epi32(_mm_min_epi32(at(boxY1), y1), _mm_max_epi32(at(boxY0), y0));
            uint32_t lanes = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(inX, inY))));
            if (count - i < 4)
                lanes &= (1u << (count - i)) - 1;
            for (; lanes; lanes &= lanes - 1)
                if (Intersects(s.rotated, rotated[i + static_cast<uint32_t>(__builtin_ctz(lanes))]))
                    return true;
        }
        return false;
    }
    void Add(const Shape& s)
    {
        all = {Union(all.box, s.box), Union(all.rotated, s.rotated)};
        if (count < kRecent) {
            count++;
        } else {
            const __m128i box = _mm_setr_epi32(boxX0[next], boxY0[next], boxX1[next], boxY1[next]);
            older = {Union(older.box, box), Union(older.rotated, rotated[next])};
        }
        alignas(16) int32_t b[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), s.box);
        boxX0[next] = b[0], boxY0[next] = b[1], boxX1[next] = b[2], boxY1[next] = b[3];
        rotated[next] = s.rotated;
        next = next + 1 == kRecent ? 0 : next + 1;
    }
    __m128i Box() const { return all.box; }

private:
    static constexpr uint32_t kRecent = 32;
    Shape all = EmptyShape(), older = EmptyShape();
    alignas(16) int32_t boxX0[kRecent] = {}, boxY0[kRecent] = {}, boxX1[kRecent] = {}, boxY1[kRecent] = {};
    __m128i rotated[kRecent] = {};
    uint32_t count = 0, next = 0;
};

// Walks shapes from next(position, shape) -> indices consumed.
template <typename NextShape>
uint8_t Walk(BatchWalk& w, uint32_t count, NextShape next)
{
    if (w.limit) {
        w.limitValue = *w.limit;
        *w.limit = 0;
    }
    if (count == 0)
        return kNoOverlap;
    uint32_t first = 0, pos = 0;
    BatchShapes batch;
    uint8_t result = kNoOverlap;
    while (pos < count) {
        Shape sh;
        const uint32_t used = next(pos, sh);
        if (used == 0)
            break;
        if (pos == first) {
            batch.Start(sh);
        } else if (batch.Meets(sh)) {
            w.overlap = true;
            if (w.End(first, pos, false, batch.Box(), result))
                return result;
            first = pos;
            batch.Start(sh);
        } else {
            batch.Add(sh);
        }
        pos += used;
    }
    if (pos != first && w.End(first, pos, true, batch.Box(), result))
        return result;
    if (w.limit)
        *w.limit = w.batches;
    return w.overlap ? kOverlapFound : kNoOverlap;
}

}  // namespace

uint8_t GSState::FindOverlappingPrimitives(bool saveDrawList, bool saveBoxes, float boxScale, uint32_t* batchLimit)
{
    const int32_t cls = vertexTrace.primClass;
    if (cls < GS_POINT_CLASS || cls > GS_SPRITE_CLASS)
        return kOverlapUnknown;
    const GSDrawVertex* v = vertexQueue->buffer;
    const uint16_t* s = indexQueue->buffer;
    const uint32_t n = indexQueue->count;
    // Points and sprites read the vertex list directly: never past it.
    const uint32_t held = vertexQueue->tail;
    const bool coverage = IsCoverageAlphaSupported();
    const bool linesWalked = AreLinesWalked();
    static constexpr uint32_t kPerPrimitive[4] = {1, 2, 3, 2};
    BatchWalk w{*this, saveDrawList, saveBoxes, boxScale, batchLimit, kPerPrimitive[cls], true};

    switch (cls) {
    case GS_POINT_CLASS:
        return Walk(w, std::min(n, held), [&](uint32_t j, Shape& sh) {
            sh = Grown({PointBox(v[j]), PointRotated(v[j])}, 8, 16);
            return 1u;
        });
    case GS_LINE_CLASS:
        return Walk(w, n & ~1u, [&](uint32_t j, Shape& sh) {
            if (linesWalked && WalkShape(v[s[j]], v[s[j + 1]], context->xyOffset, coverage, sh))
                return 2u;
            sh = EmptyShape();
            AddVertex(sh, v[s[j]]);
            AddVertex(sh, v[s[j + 1]]);
            sh = coverage ? Grown(sh, 33, 41) : Grown(sh, 17, 25);
            return 2u;
        });
    case GS_SPRITE_CLASS:
        return Walk(w, std::min(n, held) & ~1u, [&](uint32_t j, Shape& sh) {
            const GSDrawVertex &a = v[j], &b = v[j + 1];
            sh = Finish(RectShape(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)),
                        coverage);
            return 2u;
        });
    default:
        break;
    }

    // Triangles: a draw already known to be one quad is one batch.
    if (pairTestsComputed[0] && pairTestResults[0] && !coverage) {
        if (saveDrawList)
            drawLists.push_back(n / 3);
        else if (batchLimit)
            *batchLimit = 1;
        if (saveBoxes) {
            const __m128i box =
                _mm_setr_epi32(GSFloatToInt32Truncated(vertexTrace.min.xyzf[0] * 16.0f),
                               GSFloatToInt32Truncated(vertexTrace.min.xyzf[1] * 16.0f),
                               GSFloatToInt32Truncated(vertexTrace.max.xyzf[0] * 16.0f),
                               GSFloatToInt32Truncated(vertexTrace.max.xyzf[1] * 16.0f));
            w.translate = false;
            w.AppendBox(box);
        }
        return kNoOverlap;
    }

    const uint32_t count = n - n % 3;
    ShapeDetector detect(v, s, count);
    const bool shapes = !coverage && !ActiveGSConfig.testOption(GSOptionNoTriangleShapes);
    bool rectangles = !coverage;
    return Walk(w, count, [&](uint32_t o, Shape& sh) -> uint32_t {
        if (shapes) {
            if (const uint32_t used = detect.DetectChain(o, sh))
                return used;
            if (const uint32_t used = detect.DetectFan(o, sh))
                return used;
        }
        if (rectangles) {
            gsrect::PairResult pr;
            if (o + 6 <= count && gsrect::RectanglePair<gsrect::PositionEquality>(v, s + o, pr)) {
                sh = Finish(RectShape(pr.rect[0], pr.rect[1], pr.rect[2], pr.rect[3]), false);
                return 6;
            }
            rectangles = false;
        }
        sh = EmptyShape();
        AddVertex(sh, v[s[o]]);
        AddVertex(sh, v[s[o + 1]]);
        AddVertex(sh, v[s[o + 2]]);
        sh = Finish(sh, coverage);
        return 3;
    });
}

uint8_t GSState::ClassifyPrimitiveOverlap(bool saveDrawList)
{
    // Three vertices are one primitive but for a line strip (two lines) and
    // points, which may share pixels.
    const int32_t cls = vertexTrace.primClass;
    const bool several =
        (cls == GS_LINE_CLASS && indexQueue->count > 2) || (cls == GS_POINT_CLASS && indexQueue->count > 1);
    if (vertexQueue->next < 4 && !several)
        return kNoOverlap;
    switch (cls) {
    case GS_TRIANGLE_CLASS:
        if (IsCoverageAlphaSupported())
            return kOverlapUnknown;
        return indexQueue->count == 6 && TrianglePairsFormRects(false) ? kNoOverlap : kOverlapUnknown;
    case GS_SPRITE_CLASS:
        return FindOverlappingPrimitives(saveDrawList, false, 1.0f, nullptr);
    default:
        return kOverlapUnknown;
    }
}
