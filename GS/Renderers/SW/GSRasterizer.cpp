/*
 * Turns the points, lines, triangles and sprites of a draw into horizontal runs of pixels and
 * passes them to the routines that the draw carries. Draw stores those routines and the clamped
 * scissor in members, then handles the primitives one by one. Lines, triangles and antialiased
 * edges queue entries between BeginPass and FlushEntries, which calls setup before the first
 * entry; points and sprites call the routines directly. Threads share a draw by owning alternate
 * bands of rows, and each rasterizer leaves out rows it does not own. As the state of a draw is in
 * members, one object can run only one draw at a time.
 */
#include "GSRasterizer.h"

#include "Assertions.h"
#include "GSActiveConfig.h"
#include "GSVertexMath.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace isa_native {

using namespace gsvertex;

namespace {

// Used when a draw has no index list: the vertex pointer moves on instead, so the primitive's
// vertices are always at 0, 1 and 2.
constexpr uint16_t kFixedIndices[3] = {0, 1, 2};
// The horizontal step for primitives without one: points, lines and edge pixels. BeginPass keeps
// its address, so it has to outlive the pass.
const GSVertexSW kZeroScan = Zero();

// Rounds the byte count up to a multiple of the alignment, as aligned_alloc requires: 70 bytes at
// alignment 64 become 128. The memory is uninitialised, can be null, and is released with
// std::free.
template <class T>
T* AllocateAligned(size_t count, size_t alignment)
{
    const size_t bytes = (count * sizeof(T) + alignment - 1) / alignment * alignment;
    return static_cast<T*>(std::aligned_alloc(alignment, bytes));
}

// A draw without vertices, or with an index list that is empty, draws nothing.
bool hasVertices(const GSRasterizerData& data)
{
    return data.vertices && data.vertexCount > 0 && (!data.indices || data.indexCount > 0);
}

} // namespace

GSRasterizer::GSRasterizer(GSDrawScanline* scanline, int threadId, int threads, int edgeCapacity)
    : m_scanline(scanline), m_threadId(threadId), m_threads(threads),
      m_bandShift(static_cast<int>(ActiveGSConfig.softwareBandShift()))
{
    // At least one entry is needed, because NewEntry writes to the buffer right after flushing a
    // full one.
    m_edge.capacity = std::max(edgeCapacity, 1);
    m_edge.buff = AllocateAligned<GSVertexSW>(static_cast<size_t>(m_edge.capacity), 32);
    if (!m_edge.buff) {
        ReportAssertionFailure("GS/Renderers/SW/GSRasterizer", __LINE__, "isa_native::GSRasterizer::GSRasterizer",
                               "failed to allocate storage for m_edge.buff");
        AbortAfterFailedCheck();
    }
    std::memset(&m_local, 0, sizeof(m_local));
    const int bands = BandCount();
    m_myBands = AllocateAligned<uint8_t>(static_cast<size_t>(bands), 64);
    if (!m_myBands) {
        ReportAssertionFailure("GS/Renderers/SW/GSRasterizer", __LINE__, "isa_native::GSRasterizer::GSRasterizer",
                               "failed to allocate storage for m_myBands");
        AbortAfterFailedCheck();
    }
    // Bands are dealt out in turn: of three threads, thread 1 owns bands 1, 4, 7 and so on. A
    // single thread owns them all.
    for (int b = 0; b < bands; b++)
        m_myBands[b] = threads <= 1 || b % threads == threadId;
}

GSRasterizer::~GSRasterizer()
{
    std::free(m_myBands);
    std::free(m_edge.buff);
}

// Returns y itself if it is owned, otherwise the first row of the next owned band. With 8-row
// bands, row 13 moves on to row 16. The result can be kMaxRows or more when no owned band is left,
// so callers compare it with their own end row.
int GSRasterizer::FindMyNextScanline(int y) const
{
    while (y < kMaxRows && !IsOwnedRow(y))
        y = ((y >> m_bandShift) + 1) << m_bandShift;
    return y;
}

// Expects y to be an owned row. If the row below is not owned, it starts another thread's band,
// and the bands of all the other threads are skipped at once: with three threads and 8-row bands,
// thread 0 goes from row 7 to 8 + 2 * 8 = 24.
int GSRasterizer::NextRow(int y) const
{
    return IsOwnedRow(y + 1) ? y + 1 : FindMyNextScanline(y + 1 + (m_threads - 1) * BandHeight());
}

void GSRasterizer::CallSetup(const GSVertexSW* vertices, const uint16_t* index, const GSVertexSW& dscan)
{
    m_setupPrim(vertices, index, dscan, m_local);
}

void GSRasterizer::CallScanline(int pixels, int left, int top, const GSVertexSW& scan)
{
    // Rows rejected by the scan mask return before the count, so m_drawPixels holds only pixels
    // that were passed on.
    if (!MaskPasses(top))
        return;
    m_drawPixels += static_cast<uint32_t>(pixels);
    m_drawScanline(pixels, left, top, scan, m_local);
}

// An entry is both the start values of a run and its position: edgeData holds the pixel count, the
// left column and the row.
void GSRasterizer::DrawSpanEntry(const GSVertexSW& entry)
{
    CallScanline(entry.edgeData.i[0], entry.edgeData.i[1], entry.edgeData.i[2], entry);
}

// Draws a single pixel, whatever the count in the entry says. m_drawEdge is not null here, because
// edge passes are begun only when the draw has such a routine.
void GSRasterizer::DrawEdgeEntry(const GSVertexSW& entry)
{
    const int top = entry.edgeData.i[2];
    if (!MaskPasses(top))
        return;
    m_drawPixels += 1;
    m_drawEdge(entry.edgeData.i[0], entry.edgeData.i[1], top, entry, m_local);
}

// The right and bottom of rect are exclusive, so {10, 4, 20, 6} counts 20 pixels. No row mask is
// tested here; DrawSprite does not choose the fill when bit 1 of the mask is set.
void GSRasterizer::CallFill(const int32_t (&rect)[4], const GSVertexSW& vertex)
{
    m_scanline->FillRect(rect, vertex, m_local);
    m_drawPixels += static_cast<uint32_t>((rect[2] - rect[0]) * (rect[3] - rect[1]));
}

// Keeps pointers, not copies, so the vertices, the indices and dscan must stay alive until
// FlushEntries. It also empties the queue, so entries of an earlier pass have to be flushed before
// this call.
void GSRasterizer::BeginPass(const GSVertexSW* vertices, const uint16_t* index, const GSVertexSW* dscan, bool edge)
{
    m_passVertices = vertices;
    m_passIndex = index;
    m_passDscan = dscan;
    m_passEdge = edge;
    m_passSetupDone = false;
    m_edge.count = 0;
}

// The entry still holds old contents and has to be filled in completely. The reference is good
// only until the next call, which can flush the buffer and hand out the same slot again.
GSVertexSW& GSRasterizer::NewEntry()
{
    if (m_edge.count == m_edge.capacity)
        FlushEntries();
    return m_edge.buff[m_edge.count++];
}

void GSRasterizer::FlushEntries()
{
    if (m_edge.count == 0)
        return;
    // Setup waits for the first queued entry, so a primitive that is clipped away entirely costs
    // no setup call. The flag stays set when a full buffer is flushed in the middle of a pass, so
    // setup runs once per pass.
    if (!m_passSetupDone) {
        CallSetup(m_passVertices, m_passIndex, *m_passDscan);
        m_passSetupDone = true;
    }
    const int count = m_edge.count;
    m_edge.count = 0;
    for (int i = 0; i < count; i++) {
        if (m_passEdge)
            DrawEdgeEntry(m_edge.buff[i]);
        else
            DrawSpanEntry(m_edge.buff[i]);
    }
}

// Queues one pixel of a line or edge walk. The stepped values are clamped in the queued copy only,
// so the walker's own running values are not disturbed. A negative coverage means that there is
// none to store.
void GSRasterizer::EmitWalkerEntry(const GSVertexSW& at, int x, int y, int coverage)
{
    GSVertexSW& e = NewEntry();
    e = at;
    e.p.d[1] = std::clamp(e.p.d[1], 0.0, m_zmax);
    e.t.f[3] = std::clamp(e.t.f[3], 0.0f, 32640.0f);
    for (int i = 0; i < 4; i++)
        e.c.f[i] = std::clamp(e.c.f[i], 0.0f, 32640.0f);
    e.edgeData.i[0] = 1;
    e.edgeData.i[1] = x;
    e.edgeData.i[2] = y;
    e.edgeData.i[3] = 0;
    if (coverage >= 0)
        e.p.i[0] = coverage;
}

// Leftover vertices that do not complete a primitive are not counted, as in the loop in Draw:
// seven triangle vertices give 2.
uint64_t GSRasterizer::PrimCount(const GSRasterizerData& data)
{
    if (!hasVertices(data))
        return 0;
    const auto count = static_cast<uint64_t>(data.indices ? data.indexCount : data.vertexCount);
    switch (data.primClass) {
    case kPrimPoint:
        return count;
    case kPrimLine:
    case kPrimSprite:
        return count / 2;
    case kPrimTriangle:
        return count / 3;
    default:
        return 0;
    }
}

void GSRasterizer::Draw(GSRasterizerData& data)
{
    // Reset first: the statistics read it after every draw, skipped ones too.
    m_drawPixels = 0;
    if (!hasVertices(data))
        return;
    m_data = &data;
    m_setupPrim = data.setupPrim;
    m_drawScanline = data.drawScanline;
    m_drawEdge = data.drawEdge;
    // A null routine is never called: such a draw was dropped at submission.
    if (!m_setupPrim || !m_drawScanline)
        return;
    GSDrawScanline::BeginDraw(data, m_local);

    // Scissors end at 2048; the clamp keeps the band and offset tables in range.
    for (int i = 0; i < 4; i++)
        m_scissor[i] = std::clamp(data.scissor[i], 0, kMaxRows);
    m_fscissorX[0] = m_fscissorX[2] = static_cast<float>(m_scissor[0]);
    m_fscissorX[1] = m_fscissorX[3] = static_cast<float>(m_scissor[2]);
    m_fscissorY[0] = m_fscissorY[2] = static_cast<float>(m_scissor[1]);
    m_fscissorY[1] = m_fscissorY[3] = static_cast<float>(m_scissor[3]);
    m_scanmsk = data.scanmsk;
    // The largest depth that fits 32 or 24 bits, used by EmitWalkerEntry. It is a double because a
    // float cannot hold 4294967295 exactly.
    m_zmax = data.scanlineParams.key.zpsm == 0 ? 4294967295.0 : 16777215.0;

    const GSVertexSW* vertices = data.vertices;
    const uint16_t* indices = data.indices;
    const int count = indices ? data.indexCount : data.vertexCount;
#ifndef NDEBUG
    for (int i = 0; indices && i < data.indexCount; i++)
        assert(indices[i] < data.vertexCount);
#endif

    switch (data.primClass) {
    case kPrimPoint: {
        const int32_t* b = data.bbox;
        // If the bounding box lies within the scissor, the test for each point can be left out. An
        // inverted box fails the last two comparisons and takes the clipped path.
        const bool inside = b[0] >= data.scissor[0] && b[2] <= data.scissor[2] && b[1] >= data.scissor[1] &&
                            b[3] <= data.scissor[3] && b[0] <= b[2] && b[1] <= b[3];
        if (inside)
            DrawPoints(vertices, data.vertexCount, indices, data.indexCount);
        else
            DrawPointsClipped(vertices, data.vertexCount, indices, data.indexCount);
        break;
    }
    case kPrimLine:
    case kPrimTriangle:
    case kPrimSprite: {
        const int n = data.primClass == kPrimTriangle ? 3 : 2;
        for (int pos = 0; pos + n <= count; pos += n) {
            // With indices, the vertex base stays fixed and the index pointer advances; without
            // them it is the other way round.
            const GSVertexSW* v = indices ? vertices : vertices + pos;
            const uint16_t* index = indices ? indices + pos : kFixedIndices;
            if (data.primClass == kPrimLine)
                DrawLine(v, index);
            else if (data.primClass == kPrimTriangle)
                DrawTriangle(v, index);
            else
                DrawSprite(v, index);
        }
        break;
    }
    default:
        break;
    }
    m_edge.count = 0;
    // Per rasterizer: the record is shared by every worker of the draw.
    m_pixels += m_drawPixels;
}

// kClip is fixed at compile time, so the unclipped version has no scissor test and relies on Draw
// having checked the bounding box.
template <bool kClip>
void GSRasterizer::DrawPointsOf(const GSVertexSW* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    static constexpr uint16_t kZeroIndex = 0;
    const int count = indices ? indexCount : vertexCount;
    for (int i = 0; i < count; i++) {
        const GSVertexSW& v = vertices[indices ? indices[i] : i];
        const int x = GSPositionToInt(v.p.f[0] + 0.5f);
        const int y = GSPositionToInt(v.p.f[1] + 0.5f);
        if (kClip && !(x >= m_scissor[0] && x < m_scissor[2] && y >= m_scissor[1] && y < m_scissor[3]))
            continue;
        // Tested before setup, so points on other threads' rows cost no setup call.
        if (!IsOwnedRow(y))
            continue;
        if (indices)
            CallSetup(vertices, indices + i, kZeroScan);
        else
            CallSetup(vertices + i, &kZeroIndex, kZeroScan);
        CallScanline(1, x, y, v);
    }
}

void GSRasterizer::DrawPoints(const GSVertexSW* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    DrawPointsOf<false>(vertices, vertexCount, indices, indexCount);
}

void GSRasterizer::DrawPointsClipped(const GSVertexSW* vertices, int vertexCount, const uint16_t* indices,
                                     int indexCount)
{
    DrawPointsOf<true>(vertices, vertexCount, indices, indexCount);
}

void GSRasterizer::DrawLine(const GSVertexSW* vertices, const uint16_t* index)
{
    const GSVertexSW& v0 = vertices[index[0]];
    const GSVertexSW& v1 = vertices[index[1]];
    const GSVertexSW d = Delta(v1, v0);
    const float dx = d.p.f[0], dy = d.p.f[1];
    // Table slot built from bits: 8 for mainly horizontal (ties included), 4 for dx >= 0, 2 for dy
    // >= 0, 1 for edge drawing. With dx = -5, dy = 3 and no edge routine the slot is 8 + 2 = 10.
    const int i = 8 * (std::fabs(dx) >= std::fabs(dy)) + 4 * (dx >= 0) + 2 * (dy >= 0) + (m_drawEdge != nullptr);
    BeginPass(vertices, index, &kZeroScan, m_drawEdge != nullptr);
    (this->*RasterizeLineTable[i])(v0, v1, d);
    FlushEntries();
}

// Evaluates the attribute planes at the first pixel of the run, starting from a known vertex. From
// an origin at (2.5, 1.25), the pixel (4, 3) is 1.5 steps of dx and 1.75 steps of dy away.
void GSRasterizer::AppendSpan(int left, int right, int y, const GSVertexSW& origin, float ox, float oy,
                              const GSVertexSW& dx, const GSVertexSW& dy)
{
    GSVertexSW& e = NewEntry();
    e = origin;
    AddScaled(e, dy, static_cast<double>(y) - oy);
    AddScaled(e, dx, static_cast<double>(left) - ox);
    // Position is written exactly, replacing the sum that carries rounding errors.
    e.p.f[0] = static_cast<float>(left);
    e.p.f[1] = static_cast<float>(y);
    e.edgeData.i[0] = right - left;
    e.edgeData.i[1] = left;
    e.edgeData.i[2] = y;
    e.edgeData.i[3] = 0;
}

void GSRasterizer::DrawTriangle(const GSVertexSW* vertices, const uint16_t* index)
{
    static constexpr uint8_t kOrders[8][3] = {{0, 1, 2}, {1, 0, 2}, {0, 1, 2}, {1, 2, 0},
                                              {0, 2, 1}, {0, 1, 2}, {2, 0, 1}, {2, 1, 0}};
    const GSVertexSW* in[3] = {&vertices[index[0]], &vertices[index[1]], &vertices[index[2]]};
    // Three comparisons form the index of the order that sorts by y. Heights 5, 9, 2 set bits 1
    // and 2, and entry 6 gives vertices 2, 0, 1. Codes 2 and 5 would need contradictory
    // comparisons, so ordinary heights do not reach them.
    const int order = (in[1]->p.f[1] < in[0]->p.f[1]) | (in[2]->p.f[1] < in[0]->p.f[1]) << 1 |
                      (in[2]->p.f[1] < in[1]->p.f[1]) << 2;
    const GSVertexSW* v[3] = {in[kOrders[order][0]], in[kOrders[order][1]], in[kOrders[order][2]]};
    const float x0 = v[0]->p.f[0], y0 = v[0]->p.f[1];
    const float y1 = v[1]->p.f[1];
    const float y2 = v[2]->p.f[1];
    if (y0 == y1 && y1 == y2)
        return;

    const GSVertexSW d[3] = {Delta(*v[1], *v[0]), Delta(*v[2], *v[0]), Delta(*v[2], *v[1])};  // 01, 02, 12
    const GSVertexSW &d01 = d[0], &d02 = d[1], &d12 = d[2];
    // Twice the signed area. Zero means that the vertices lie on one line, and the return below
    // keeps it from becoming a divisor. A negative value puts the middle vertex to the right of
    // the long edge: (0,0), (4,2), (0,4) give 2 * 0 - 4 * 4 = -16.
    const float cross = d01.p.f[1] * d02.p.f[0] - d01.p.f[0] * d02.p.f[1];
    if (cross == 0)
        return;
    const bool o = cross < 0;

    const float qx1 = d01.p.f[0] / cross, qy1 = d01.p.f[1] / cross;
    const float qx2 = d02.p.f[0] / cross, qy2 = d02.p.f[1] / cross;
    GSVertexSW gx = Zero(), gy = Zero();
    gx.p.f[0] = 1;
    gy.p.f[1] = 1;
    // Solves for the change per pixel in x and y that reproduces the differences along both edges
    // from the top vertex. The same formula serves depth, texture and colour.
    gx.p.d[1] = d02.p.d[1] * qy1 - d01.p.d[1] * qy2;
    gy.p.d[1] = d01.p.d[1] * qx2 - d02.p.d[1] * qx1;
    for (int i = 0; i < 4; i++) {
        gx.t.f[i] = d02.t.f[i] * qy1 - d01.t.f[i] * qy2;
        gy.t.f[i] = d01.t.f[i] * qx2 - d02.t.f[i] * qx1;
        gx.c.f[i] = d02.c.f[i] * qy1 - d01.c.f[i] * qy2;
        gy.c.f[i] = d01.c.f[i] * qx2 - d02.c.f[i] * qx1;
    }
    GSVertexSW dscan = gx;
    dscan.p.f[0] = 1;
    dscan.p.f[1] = 0;

    // s01 or s12 divides by zero when its edge is horizontal, but the result is not used then: a
    // flat top takes the branch without s01, and a flat bottom leaves the lower half no rows. s02
    // always has a height, as the three y values are not all equal.
    const float s01 = d01.p.f[0] / d01.p.f[1];
    const float s02 = d02.p.f[0] / d02.p.f[1];
    const float s12 = d12.p.f[0] / d12.p.f[1];
    const int top = m_scissor[1], bottom = m_scissor[3];
    // Rounding both ends up includes the top and excludes the bottom: y0 = 1.25 and y1 = 4 give
    // rows 2 and 3. Row 4 then belongs to the lower half, so the halves do not draw a row twice.
    const int upperTop = std::max(CeilToInt(y0), top), upperBottom = std::min(CeilToInt(y1), bottom);
    const int lowerTop = std::max(CeilToInt(y1), top), lowerBottom = std::min(CeilToInt(y2), bottom);

    BeginPass(vertices, index, &dscan, false);
    auto spans = [&](int from, int to, float lx, float rx, float sl, float sr, float oy, const GSVertexSW& ref) {
        for (int y = FindMyNextScanline(from); y < to; y = NextRow(y)) {
            const float dy = static_cast<float>(y) - oy;
            // Columns follow the same rule, left included and right excluded, so triangles that
            // share an edge do not both draw a pixel lying on it.
            const int l = std::max(CeilToInt(lx + dy * sl), m_scissor[0]);
            const int r = std::min(CeilToInt(rx + dy * sr), m_scissor[2]);
            if (r > l)
                AppendSpan(l, r, y, ref, ref.p.f[0], ref.p.f[1], gx, gy);
        }
    };
    if (y0 != y1) {
        const float sl = o ? s02 : s01, sr = o ? s01 : s02;
        spans(upperTop, upperBottom, x0, x0, sl, sr, y0, *v[0]);
        // V1 is the lower half's origin: its plane values equal V0's there.
        spans(lowerTop, lowerBottom, x0 + d01.p.f[1] * sl, x0 + d01.p.f[1] * sr, o ? s02 : s12, o ? s12 : s02, y1,
              *v[1]);
    } else {
        // With a flat top, both upper vertices lie on the first row, and the sign of the area
        // tells which one is on the left.
        const GSVertexSW& left = o ? *v[0] : *v[1];
        const GSVertexSW& right = o ? *v[1] : *v[0];
        spans(lowerTop, lowerBottom, left.p.f[0], right.p.f[0], o ? s02 : s12, o ? s12 : s02, y1, left);
    }
    // The spans have to go out before the edges, because the edge pass begins by emptying the
    // queue.
    FlushEntries();

    if (m_drawEdge)
        DrawTriangleEdges(vertices, index, v, d, o);
}

void GSRasterizer::DrawTriangleEdges(const GSVertexSW* vertices, const uint16_t* index, const GSVertexSW* v[3],
                                     const GSVertexSW d[3], bool o)
{
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; i++) {
        X[i] = GSPositionToInt(16 * v[i]->p.f[0]);
        Y[i] = GSPositionToInt(16 * v[i]->p.f[1]);
    }
    auto edge = [&](int a, int b) {
        // For x and y in whole pixels, a * x + b * y + c is zero on the line through both
        // vertices; the factor 16 matches the scale of X and Y.
        GSEdgeFunction e{16 * (Y[b] - Y[a]), 16 * (X[a] - X[b]), X[b] * Y[a] - X[a] * Y[b]};
        // Flipping the signs keeps the third vertex on the positive side for either winding.
        if (o)
            e = {-e.a, -e.b, -e.c};
        return e;
    };
    const float y0 = v[0]->p.f[1], y1 = v[1]->p.f[1], y2 = v[2]->p.f[1];
    // Each bias is 0 or 1 and is added to c, so on a biased edge a pixel exactly on the line
    // evaluates to 1 instead of 0.
    const int bias01 = y0 == y1 || !o;
    const int bias20 = o;
    const int bias12 = y1 != y2 && !o;
    GSEdgeFunction e01 = edge(0, 1), e12 = edge(1, 2), e20 = edge(2, 0);
    e01.c += bias01;
    e12.c += bias12;
    e20.c += bias20;

    auto walk = [&](const GSVertexSW& va, const GSVertexSW& vb, const GSVertexSW& dd, int bias,
                    const GSEdgeFunction& ea, const GSEdgeFunction& eb) {
        const float dx = dd.p.f[0], dy = dd.p.f[1];
        const bool xMajor = std::fabs(dx) >= std::fabs(dy);
        // Equals the bias, but flipped for mainly horizontal edges that are not level and whose dx
        // and dy point the same way.
        const int side = bias ^ (xMajor && dy != 0 && ((dx >= 0) == (dy >= 0)));
        // Five bits select one of 32 walkers. With dx = 6, dy = 2 and bias 0, side is 1 and the
        // slot is 16 + 8 + 4 + 1 = 29.
        const int i = 16 * xMajor + 8 * (dx >= 0) + 4 * (dy >= 0) + 2 * bias + side;
        (this->*RasterizeEdgeTable[i])(va, vb, dd, ea, eb);
    };
    BeginPass(vertices, index, &kZeroScan, true);
    // Each edge is walked with the functions of the other two edges.
    walk(*v[0], *v[1], d[0], bias01, e20, e12);
    walk(*v[0], *v[2], d[1], bias20, e12, e01);
    walk(*v[1], *v[2], d[2], bias12, e01, e20);
    FlushEntries();
}

void GSRasterizer::DrawSprite(const GSVertexSW* vertices, const uint16_t* index)
{
    const GSVertexSW& v0 = vertices[index[0]];
    const GSVertexSW& v1 = vertices[index[1]];
    // The smallest x and the smallest y can come from different vertices, so the corners may be
    // given in any diagonal order. On a tie v0 is the minimum and v1 the maximum.
    const GSVertexSW& xMin = v1.p.f[0] < v0.p.f[0] ? v1 : v0;
    const GSVertexSW& xMax = &xMin == &v0 ? v1 : v0;
    const GSVertexSW& yMin = v1.p.f[1] < v0.p.f[1] ? v1 : v0;
    const GSVertexSW& yMax = &yMin == &v0 ? v1 : v0;

    // z, fog, q, the texture fog (or the fill depth) and the colour are V1's.
    GSVertexSW corner = v1;
    corner.p.f[0] = xMin.p.f[0];
    corner.t.f[0] = xMin.t.f[0];
    corner.p.f[1] = yMin.p.f[1];
    corner.t.f[1] = yMin.t.f[1];
    corner.edgeData = {};

    int32_t r[4] = {CeilToInt(xMin.p.f[0]), CeilToInt(yMin.p.f[1]), CeilToInt(xMax.p.f[0]), CeilToInt(yMax.p.f[1])};
    // Clamping both sides collapses a sprite outside the scissor to zero width or height, which
    // the test below drops.
    r[0] = std::clamp(r[0], m_scissor[0], m_scissor[2]);
    r[2] = std::clamp(r[2], m_scissor[0], m_scissor[2]);
    r[1] = std::clamp(r[1], m_scissor[1], m_scissor[3]);
    r[3] = std::clamp(r[3], m_scissor[1], m_scissor[3]);
    if (r[2] <= r[0] || r[3] <= r[1])
        return;

    const GSScanlineKey key = m_data->scanlineParams.key;
    const uint32_t word0 = static_cast<uint32_t>(key.key);
    const uint32_t word1 = static_cast<uint32_t>(key.key >> 32);
    // The GS dithers every pixel it writes to a 16-bit frame under DTHE, a flat
    // sprite's too, so such a sprite takes the per-pixel path.
    const bool dithered = key.fwrite && key.dthe && key.fpsm == 2;
    const bool solid = !(m_scanmsk & 2) && ((word1 >> 15) & 3) == 3 && (word0 & 0x3879a0) == 0x4000 && !dithered;
    if (solid) {
        if (m_threads == 1) {
            CallFill(r, corner);
            return;
        }
        // Fills the owned bands one piece at a time. With two threads and 8-row bands, thread 0
        // fills rows 4 to 30 as 4-8 and 16-24; the next start, 32, is past the end.
        for (int y = FindMyNextScanline(r[1]); y < r[3];) {
            const int bandEnd = ((y >> m_bandShift) + 1) << m_bandShift;
            const int32_t piece[4] = {r[0], y, r[2], std::min(r[3], bandEnd)};
            CallFill(piece, corner);
            y = FindMyNextScanline(piece[3] + (m_threads - 1) * BandHeight());
        }
        return;
    }

    // The divisors are not zero: equal positions would have rounded to the same edge and returned
    // above.
    const float dsdx = (xMax.t.f[0] - xMin.t.f[0]) / (xMax.p.f[0] - xMin.p.f[0]);
    const float dtdy = (yMax.t.f[1] - yMin.t.f[1]) / (yMax.p.f[1] - yMin.p.f[1]);
    GSVertexSW dscan = Zero();
    dscan.t.f[0] = dsdx;
    GSVertexSW scan = corner;
    // Moves the texture start to the first pixel actually drawn. With a left edge of 2.5 and a
    // first column of 3, that is half a step; a scissor cut on the left adds whole steps.
    scan.t.f[0] = xMin.t.f[0] + (static_cast<float>(r[0]) - xMin.p.f[0]) * dsdx;
    scan.t.f[1] = yMin.t.f[1] + (static_cast<float>(r[1]) - yMin.p.f[1]) * dtdy;
    CallSetup(vertices, index, dscan);
    // Visits rows of other threads too, because t is advanced by adding dtdy for each row. Jumping
    // ahead with NextRow would leave t behind, while this way every thread gets the same t for a
    // given row.
    for (int y = r[1]; y < r[3]; y++) {
        if (IsOwnedRow(y))
            CallScanline(r[2] - r[0], r[0], y, scan);
        scan.t.f[1] += dtdy;
    }
}

} // namespace isa_native
