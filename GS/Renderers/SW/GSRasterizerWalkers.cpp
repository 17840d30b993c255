// The line and edge walkers: one instance per direction and convention, each
// stepping the major axis one pixel at a time with an integer error term on
// the minor one.
#include "GSRasterizer.h"
#include "GSLineWalk.h"
#include "GSVertexMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace isa_native {

using namespace gsvertex;

namespace {

// A walk from Va: the attributes at the current step and their step, and the
// error term, where err / g is the distance from the minor coordinate n to the
// exact one, kept in [-1/2, 1/2).
struct Walk {
    GSVertexSW at, step;
    int64_t g, k, err;
    int n;

    // From major coordinate m (direction sM) and minor start n0; false when the
    // major extent is too small to step (no pixel to draw).
    bool Begin(const GSVertexSW& va, const GSVertexSW& d, int M, int m, int sM, int n0)
    {
        const int N = 1 - M;
        const float adM = std::fabs(d.p.f[M]);
        if (GSLineTooShortToStep(adM))
            return false;
        const float dist = (static_cast<float>(m) - va.p.f[M]) * static_cast<float>(sM);
        g = GSLineErrorUnits(adM);
        k = GSLineErrorUnits(d.p.f[N]);
        n = n0;
        err = static_cast<int64_t>(static_cast<double>(k) * dist) +
              static_cast<int64_t>((va.p.f[N] - static_cast<float>(n)) * static_cast<double>(g));
        while (err >= g / 2) {
            err -= g;
            n++;
        }
        while (err < -(g / 2)) {
            err += g;
            n--;
        }
        step = Zero();
        AddScaled(step, d, 1.0 / adM);
        at = va;
        AddScaled(at, d, static_cast<double>(dist) / adM);
        return true;
    }
    // One major step; n moves once at most, in the minor direction.
    template <int kSN>
    void Advance()
    {
        Add(at, step);
        err += k;
        if (kSN > 0 && err >= g / 2) {
            err -= g;
            n++;
        } else if (kSN < 0 && err < -(g / 2)) {
            err += g;
            n--;
        }
    }
};

int Coverage(double c)
{
    return static_cast<int>(std::clamp(c, 0.0, 65535.0));
}

} // namespace

template <int kIndex>
void GSRasterizer::RasterizeLine(const GSVertexSW& va, const GSVertexSW& vb, const GSVertexSW& d)
{
    constexpr bool kXMajor = (kIndex & 8) != 0;
    constexpr int kSX = (kIndex & 4) ? 1 : -1;
    constexpr int kSY = (kIndex & 2) ? 1 : -1;
    constexpr bool kAA = (kIndex & 1) != 0;
    constexpr int M = kXMajor ? 0 : 1;
    constexpr int kSM = kXMajor ? kSX : kSY, kSN = kXMajor ? kSY : kSX;

    const GSLineSteps steps = GSLineWalkSteps(va.p.f, vb.p.f, M, kSM);
    // An empty walk ends before the error term, whose normalisation would
    // never end with g = 0.
    if (steps.Empty(kSM))
        return;
    int m = steps.first;
    const int last = steps.last, startN = steps.firstMinor;
    if (d.p.f[1] == 0 && !IsOwnedRow(startN))
        return;

    Walk w;
    if (!w.Begin(va, d, M, m, kSM, startN))
        return;
    auto emit = [&](int major, int minor, int coverage) {
        const int x = kXMajor ? major : minor, y = kXMajor ? minor : major;
        if (x >= m_scissor[0] && x < m_scissor[2] && y >= m_scissor[1] && y < m_scissor[3] && IsOwnedRow(y))
            EmitWalkerEntry(w.at, x, y, coverage);
    };
    for (;;) {
        if (kAA) {
            const int cov = Coverage(std::fabs(static_cast<double>(w.err) / static_cast<double>(w.g)) * 65535);
            emit(m, w.n, 65535 - cov);
            emit(m, w.err >= 0 ? w.n + 1 : w.n - 1, cov);
        } else {
            emit(m, w.n, -1);
        }
        if (m == last)
            break;
        m += kSM;
        w.template Advance<kSN>();
    }
}

template <int kIndex>
void GSRasterizer::RasterizeEdge(const GSVertexSW& va, const GSVertexSW& vb, const GSVertexSW& d,
                                 const GSEdgeFunction& e1, const GSEdgeFunction& e2)
{
    constexpr bool kXMajor = (kIndex & 16) != 0;
    constexpr int kSX = (kIndex & 8) ? 1 : -1;
    constexpr int kSY = (kIndex & 4) ? 1 : -1;
    constexpr int kBias = (kIndex >> 1) & 1;
    constexpr int kSide = kIndex & 1;
    constexpr int M = kXMajor ? 0 : 1, N = 1 - M;
    constexpr int kSM = kXMajor ? kSX : kSY, kSN = kXMajor ? kSY : kSX;

    if (d.p.f[0] == 0 && d.p.f[1] == 0)
        return;
    const float ax = va.p.f[0], ay = va.p.f[1], bx = vb.p.f[0], by = vb.p.f[1];
    // One step behind Va on both axes; the major axis ends one step past Vb.
    auto behind = [](float v, int s) { return s > 0 ? CeilToInt(v - 1) : FloorToInt(v + 1); };
    int m = behind(va.p.f[M], kSM);
    const int startN = behind(va.p.f[N], kSN);
    const int last = kSM > 0 ? FloorToInt(vb.p.f[M] + 1) : CeilToInt(vb.p.f[M] - 1);
    if ((m - last) * kSM > 0)
        return;
    const int clipLeft = std::max(FloorToInt(std::min(ax, bx)), m_scissor[0]);
    const int clipRight = std::min(CeilToInt(std::max(ax, bx)), m_scissor[2] - 1);
    const int clipTop = std::max(CeilToInt(std::min(ay, by) - 1), m_scissor[1]);
    const int clipBottom = std::min(FloorToInt(std::max(ay, by) + 1), m_scissor[3] - 1);

    Walk w;
    if (!w.Begin(va, d, M, m, kSM, startN))
        return;
    for (;;) {
        const float f = static_cast<float>(w.err) / static_cast<float>(w.g);
        int pn;
        double cov;
        if (kSide == 0) {
            if (f > 0)
                pn = w.n + 1, cov = static_cast<double>(f) * 65535;
            else if (f < 0)
                pn = w.n, cov = (static_cast<double>(f) + 1) * 65535;
            else
                pn = kBias ? w.n + 1 : w.n, cov = kBias ? 0 : 65535;
        } else {
            if (f > 0)
                pn = w.n, cov = (1 - static_cast<double>(f)) * 65535;
            else if (f < 0)
                pn = w.n - 1, cov = -static_cast<double>(f) * 65535;
            else
                pn = kBias ? w.n - 1 : w.n, cov = kBias ? 0 : 65535;
        }
        const int px = kXMajor ? m : pn, py = kXMajor ? pn : m;
        if (px >= clipLeft && px <= clipRight && py >= clipTop && py <= clipBottom && e1(px, py) > 0 &&
            e2(px, py) > 0 && IsOwnedRow(py))
            EmitWalkerEntry(w.at, px, py, Coverage(cov));
        if (m == last)
            break;
        m += kSM;
        w.template Advance<kSN>();
    }
}

namespace {

template <size_t... I>
constexpr auto LineTable(std::index_sequence<I...>)
{
    return std::array<GSRasterizer::LineWalker, sizeof...(I)>{&GSRasterizer::RasterizeLine<static_cast<int>(I)>...};
}
template <size_t... I>
constexpr auto EdgeTable(std::index_sequence<I...>)
{
    return std::array<GSRasterizer::EdgeWalker, sizeof...(I)>{&GSRasterizer::RasterizeEdge<static_cast<int>(I)>...};
}

} // namespace

const std::array<GSRasterizer::LineWalker, 16> GSRasterizer::RasterizeLineTable = LineTable(std::make_index_sequence<16>{});
const std::array<GSRasterizer::EdgeWalker, 32> GSRasterizer::RasterizeEdgeTable = EdgeTable(std::make_index_sequence<32>{});

} // namespace isa_native
