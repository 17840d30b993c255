// The vertex-kick handlers: the members behind the four vertex-position
// registers and the whole ST, RGBAQ, XYZ tags. Each decodes its register into
// the current vertex, appends it to the current queued draw and, when it
// completes a primitive of the current type, drops, culls or accepts it.
// Type and build are template arguments, so the per-vertex path tests
// neither; the tables here are filled once per settings change.
#include "GSState.h"

#include "GSActiveConfig.h"
#include "GSDataAccess.h"
#include "GSPsm.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cstring>
#include <smmintrin.h>

namespace {

// Vertex-count limits per type: the queue is drawn once its tail reaches it.
constexpr uint32_t kVertexLimit[8] = {16379, 16379, 16379, 65532, 65532, 65532, 32765, 0};
// Largest tail a fan may keep across culled triangles: past it the last
// vertex's index no longer fits the 16-bit index queue.
constexpr uint32_t kFanIndexLimit = 65532;
constexpr uint32_t kAdcBit = 1u << 15;       // bit 111 of the quadword, in its high 32 bits

// Positions are (X, Y, X, Y) lanes and boxes (min X, min Y, max X, max Y),
// so a box is one lane-wise minimum and maximum.
inline __m128i Load4(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i BoxOf(__m128i mn, __m128i mx) { return _mm_blend_epi16(mn, mx, 0xF0); }
inline __m128i LowPair(__m128i r) { return _mm_shuffle_epi32(r, _MM_SHUFFLE(1, 0, 1, 0)); }
inline __m128i HighPair(__m128i r) { return _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 2, 3, 2)); }
// True when the box's right is past its left and its bottom past its top.
inline bool HasArea(__m128i r) { return (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(HighPair(r), r))) & 3) == 3; }
// Clamps left/right into the rectangle's [left, right] and top/bottom into
// its [top, bottom].
inline __m128i ClampInto(__m128i r, const int32_t* rect)
{
    const __m128i sc = Load4(rect);
    return _mm_min_epi32(_mm_max_epi32(r, LowPair(sc)), HighPair(sc));
}
const __m128i kFarEdges = _mm_setr_epi32(0, 0, 1, 1);

}  // namespace

// ---- Decoding ----

template <bool fog>
void GSState::DecodePackedXYZ(const uint8_t* data)
{
    const uint32_t w0 = GSLoad32(data), w1 = GSLoad32(data + 4), w2 = GSLoad32(data + 8);
    currentVertex.X = static_cast<uint16_t>(w0);
    currentVertex.Y = static_cast<uint16_t>(w1);
    if constexpr (fog) {
        currentVertex.Z = (w2 >> 4) & 0xFFFFFF;
        currentVertex.FOG = (GSLoad32(data + 12) >> 4) & 0xFF;
    } else {
        currentVertex.Z = w2;
    }
}

template <bool fog>
void GSState::DecodeXYZ(const uint8_t* data)
{
    const uint32_t lo = GSLoad32(data), hi = GSLoad32(data + 4);
    currentVertex.X = static_cast<uint16_t>(lo);
    currentVertex.Y = static_cast<uint16_t>(lo >> 16);
    if constexpr (fog) {
        currentVertex.Z = hi & 0xFFFFFF;
        currentVertex.FOG = hi >> 24;
    } else {
        currentVertex.Z = hi;
    }
}

// ---- Steps 1 and 3: the flush decisions before a vertex ----

__attribute__((always_inline)) inline void GSState::FlushBeforeVertex(bool storeOnly)
{
    const uint32_t d = dirtyRegisters;
    if (!d)
        return;
    // A vertex that completes nothing matters within one class only when
    // the offset it is placed by has moved.
    if (storeOnly && kGSPrimClass[drawnEnv.PRIM & 7] == kGSPrimClass[env.PRIM & 7] && !(d & kDirtyXyoffset))
        return;
    FlushForChangedRegisters();
}

template <uint32_t prim>
__attribute__((always_inline)) inline void GSState::SplitBeforeVertex()
{
    if (splitCheckPending && ActiveGSConfig.multiDrawQueue() &&
        QueuedDrawNeedsSplit(static_cast<uint32_t>(kGSVerticesPerPrim[prim])))
        FlushForReason(GSFlushContextChange);
}

// ---- Step 4: the auto-flush overlap test ----

// The cheap gates come first (all of them only stop, so TME leads and
// untextured drawing pays one test), then a base check that needs no call.
template <uint32_t prim>
__attribute__((always_inline)) inline void GSState::AutoFlushBeforeVertex(bool adc)
{
    constexpr uint32_t vpp = static_cast<uint32_t>(kGSVerticesPerPrim[prim]);
    if (!(*primAttributes & kPrimTME))
        return;
    const uint32_t count = indexQueue->count;
    if (adc || !count)
        return;
    if constexpr (vpp > 1) {
        const GSVertexQueue& q = *vertexQueue;
        if (q.tail - q.head + 1 < vpp)
            return;
    }
    // Strips and fans test every second triangle unless a TEXFLUSH is pending.
    if constexpr (prim == GS_TRIANGLESTRIP || prim == GS_TRIANGLEFAN) {
        if ((count & 1) && !texFlushPending)
            return;
    }
    if constexpr (prim != GS_SPRITE) {
        if (ActiveGSConfig.hwAutoFlushLevel() == 1)
            return;
    }
    // Without mipmapping only the base level is sampled: a texture based
    // neither at the frame nor at the depth buffer cannot flush, whatever
    // the rest of the test would find.
    const GSDrawContext& ctx = *context;
    const uint32_t tbp = static_cast<uint32_t>(ctx.TEX0) & 0x3FFF;
    if (tbp != (static_cast<uint32_t>(ctx.FRAME) & 0x1FF) * 32 && tbp != (static_cast<uint32_t>(ctx.ZBUF) & 0x1FF) * 32) {
        const TEX1Register tex1(ctx.TEX1);
        if (!tex1.MXL || tex1.MMIN < 2 || tex1.MMIN > 5)
            return;
    }
    TestAutoFlushOverlap<prim>();
}

// ---- The kick ----

void GSState::StartDraw()
{
    const uint32_t ci = static_cast<uint32_t>(PRIMRegister(env.PRIM).CTXT);
    std::memcpy(drawnEnv.Globals(), env.Globals(), sizeof(uint64_t) * 11);  // PRIM to PABE
    drawnEnv.ctxt[ci] = env.ctxt[ci];
    dirtyRegisters = 0;
    drawnContextIndex = static_cast<int32_t>(ci);
    if (ActiveGSConfig.multiDrawQueue()) {
        queuedDraws[queuedDrawIndex].env = env;
        queuedDraws[queuedDrawIndex].contextIndex = static_cast<int32_t>(ci);
    }
}

__attribute__((always_inline)) inline void GSState::UpdateDrawRect(const int32_t box[4], bool widen)
{
    __m128i r = _mm_add_epi32(_mm_srai_epi32(Load4(box), 4), kFarEdges);
    if (widen) {
        const __m128i d = Load4(drawRect);
        r = BoxOf(_mm_min_epi32(r, d), _mm_max_epi32(r, d));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(drawRect), ClampInto(r, context->pixelScissor));
}

// The culling of the triangle classes (triangle true) and of sprites: the box
// snapped to the pixel grid, the AA1 widening, the coincident-vertex test
// (triangles only), the area and the scissor tests. box receives the box the
// draw rectangle is taken from.
__attribute__((always_inline)) inline bool GSState::CullTriangleClass(const int32_t* a, const int32_t* b,
                                                                      const int32_t* c, int32_t box[4], bool triangle)
{
    const __m128i va = Load4(a), vb = Load4(b), vc = Load4(c);
    __m128i r = BoxOf(_mm_min_epi32(_mm_min_epi32(va, vb), vc), _mm_max_epi32(_mm_max_epi32(va, vb), vc));
    if (nativeResolution) {
        r = _mm_or_si128(_mm_and_si128(_mm_add_epi32(r, _mm_setr_epi32(15, 15, -1, -1)), _mm_set1_epi32(~15)),
                         kFarEdges);
    } else {
        // A maximum on an exact pixel boundary is lowered by one.
        const __m128i onBoundary = _mm_cmpeq_epi32(_mm_and_si128(r, _mm_setr_epi32(-1, -1, 15, 15)),
                                                   _mm_setzero_si128());
        r = _mm_add_epi32(r, onBoundary);
    }
    if ((*primAttributes & kPrimAA1) && IsCoverageAlphaSupported())
        r = _mm_add_epi32(r, _mm_setr_epi32(-16, -16, 16, 16));
    // The area test and the scissor test in one comparison, and for
    // triangles the coincident-vertex test on (X, Y) as 64-bit lanes.
    const __m128i clamped = ClampInto(_mm_add_epi32(r, kFarEdges), context->subpixelScissor);
    const __m128i both = _mm_and_si128(_mm_cmpgt_epi32(HighPair(r), r), _mm_cmpgt_epi32(HighPair(clamped), clamped));
    bool culled = (_mm_movemask_ps(_mm_castsi128_ps(both)) & 3) != 3;
    if (triangle) {
        const __m128i pairs = _mm_cmpeq_epi64(_mm_unpacklo_epi64(va, vb), _mm_unpacklo_epi64(vb, vc));
        const __m128i ac = _mm_cmpeq_epi64(va, vc);
        culled |= (_mm_movemask_epi8(_mm_or_si128(pairs, _mm_move_epi64(ac))) != 0);
    }
    if (culled)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(box), r);
    return true;
}

// What a dropped or culled primitive does to the queue; true when the vertex
// of a fan or strip stays queued. For strips and fans a long run of undrawn
// primitives moves the vertices still needed down onto the first free slot
// before it grows the buffers, so guest data cannot grow them without bound
// nor push a fan's indices past 16 bits.
template <uint32_t prim>
__attribute__((always_inline)) inline bool GSState::SkipStep(GSVertexQueue& q)
{
    if constexpr (prim == GS_LINESTRIP || prim == GS_TRIANGLESTRIP) {
        q.head++;
        if (q.tail >= vertexCapacity) {
            if (q.next < q.head) {
                const uint32_t waiting = q.tail - q.head;
                std::memmove(&q.buffer[q.next], &q.buffer[q.head], sizeof(GSDrawVertex) * waiting);
                q.head = q.next;
                q.tail = q.next + waiting;
            } else {
                GrowBuffer();
            }
        }
        return true;
    } else if constexpr (prim == GS_TRIANGLEFAN) {
        if (q.tail >= vertexCapacity || q.tail >= kFanIndexLimit) {
            const uint32_t slot = std::max(q.next, q.head + 1);
            if (slot < q.tail - 1) {
                q.buffer[slot] = q.buffer[q.tail - 1];
                q.tail = slot + 1;
            } else if (q.tail >= vertexCapacity) {
                GrowBuffer();
            }
        }
        return true;
    } else if constexpr (prim == GS_LINELIST || prim == GS_SPRITE) {
        q.tail = q.head;
        return false;
    } else {
        q.tail = q.head;
        return false;
    }
}

// The depth step's mode for the current depth buffer: 0 (none), 1 or 2.
// Nothing a run's groups write can change it, so a run asks once.
uint32_t GSState::DepthMode() const
{
    if (!GSIsHardwareRenderer() || GSLocalMemory::Format(ZBUFRegister(context->ZBUF).PSM).bpp != 32)
        return 0;
    const uint8_t mode = ActiveGSConfig.hwDepth32Mode();
    return mode == 1 || mode == 2 ? mode : 0;
}

template <uint32_t prim>
__attribute__((always_inline)) inline void GSState::KickVertex(bool drop, uint32_t depthMode)
{
    constexpr uint32_t vpp = static_cast<uint32_t>(kGSVerticesPerPrim[prim]);
    GSVertexQueue& q = *vertexQueue;

    // Depth step: 32-bit depth buffers of the hardware renderers.
    if (depthMode) {
        uint32_t& z = currentVertex.Z;
        if (depthMode == 2)
            z &= 0x00FFFFFF;
        else
            z = (z & 0xFF) | ((z >> 8) & 0xFFFF00);
    }

    // Append. The buffer has three slots past vertexCapacity, so this needs
    // no capacity test.
    const uint32_t head = q.head;
    const uint32_t slot = q.tail;
    const uint32_t n = q.positionRingCount;
    std::memcpy(static_cast<void*>(&q.buffer[slot]), &currentVertex, sizeof(GSDrawVertex));
    int32_t* p = q.positionRing[n & 3];
    const int32_t px = static_cast<int32_t>(currentVertex.X), py = static_cast<int32_t>(currentVertex.Y);
    _mm_store_si128(reinterpret_cast<__m128i*>(p),
                    _mm_sub_epi32(_mm_setr_epi32(px, py, px, py), Load4(positionOffset)));
    if constexpr (prim == GS_TRIANGLEFAN) {
        if (slot == head)
            std::memcpy(q.fanCentre, p, sizeof(q.fanCentre));
    }
    const uint32_t t = slot + 1;
    q.tail = t;
    q.positionRingCount = n + 1;
    if (t - head < vpp)
        return;
    if (drop || scissorEmpty) {
        SkipStep<prim>(q);
        return;
    }

    // Culling: the primitive's box B in 12.4 relative to the offset.
    alignas(16) int32_t box[4];
    const int32_t* prev = q.positionRing[(n - 1) & 3];
    if constexpr (prim == GS_POINTLIST) {
        const __m128i pv = Load4(p);
        if (!HasArea(ClampInto(_mm_add_epi32(pv, kFarEdges), context->subpixelScissor))) {
            SkipStep<prim>(q);
            return;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(box), pv);
    } else if constexpr (prim == GS_LINELIST || prim == GS_LINESTRIP) {
        const __m128i pv = Load4(p), qv = Load4(prev);
        const __m128i r = BoxOf(_mm_min_epi32(pv, qv), _mm_max_epi32(pv, qv));
        if (!HasArea(ClampInto(_mm_add_epi32(r, kFarEdges), context->subpixelScissor))) {
            SkipStep<prim>(q);
            return;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(box), r);
    } else if constexpr (prim == GS_SPRITE) {
        if (!CullTriangleClass(p, prev, prev, box, false)) {
            SkipStep<prim>(q);
            return;
        }
    } else {
        const int32_t* third = prim == GS_TRIANGLEFAN ? q.fanCentre : q.positionRing[(n - 2) & 3];
        if (!CullTriangleClass(p, prev, third, box, true)) {
            SkipStep<prim>(q);
            return;
        }
    }

    GSIndexQueue& iq = *indexQueue;
    const uint32_t count = iq.count;
    if (count == 0)
        StartDraw();
    if (t >= vertexCapacity)
        GrowBuffer();
    // GrowBuffer may move the buffers; q and iq are the same records.
    uint16_t* idx = iq.buffer + count;
    if constexpr (prim == GS_POINTLIST) {
        idx[0] = static_cast<uint16_t>(head);
        q.head = q.next = head + 1;
    } else if constexpr (prim == GS_LINELIST) {
        idx[0] = static_cast<uint16_t>(head);
        idx[1] = static_cast<uint16_t>(head + 1);
        q.head = q.next = head + 2;
    } else if constexpr (prim == GS_SPRITE) {
        idx[0] = static_cast<uint16_t>(head);
        idx[1] = static_cast<uint16_t>(head + 1);
        if (!(env.PRIM & kPrimFST))
            q.buffer[static_cast<uint16_t>(head)].Q = q.buffer[static_cast<uint16_t>(head + 1)].Q;
        q.head = q.next = head + 2;
    } else if constexpr (prim == GS_LINESTRIP) {
        uint32_t first = head;
        if (q.next < head) {
            q.buffer[q.next] = q.buffer[head];
            q.buffer[q.next + 1] = q.buffer[head + 1];
            first = q.next;
            q.tail = first + 2;
        }
        idx[0] = static_cast<uint16_t>(first);
        idx[1] = static_cast<uint16_t>(first + 1);
        q.head = first + 1;
        q.next = first + 2;
    } else if constexpr (prim == GS_TRIANGLELIST) {
        idx[0] = static_cast<uint16_t>(head);
        idx[1] = static_cast<uint16_t>(head + 1);
        idx[2] = static_cast<uint16_t>(head + 2);
        q.head = q.next = head + 3;
    } else if constexpr (prim == GS_TRIANGLESTRIP) {
        uint32_t first = head;
        if (q.next < head) {
            const uint32_t x = q.next;
            q.buffer[x] = q.buffer[head];
            q.buffer[x + 1] = q.buffer[head + 1];
            q.buffer[x + 2] = q.buffer[head + 2];
            first = x;
            q.tail = x + 3;
        }
        idx[0] = static_cast<uint16_t>(first);
        idx[1] = static_cast<uint16_t>(first + 1);
        idx[2] = static_cast<uint16_t>(first + 2);
        q.head = first + 1;
        q.next = first + 3;
    } else if constexpr (prim == GS_TRIANGLEFAN) {
        idx[0] = static_cast<uint16_t>(head);
        idx[1] = static_cast<uint16_t>(slot - 1);
        idx[2] = static_cast<uint16_t>(slot);
        q.next = t;
    }
    iq.count = count + vpp;
    UpdateDrawRect(box, count != 0);
    if (q.tail >= kVertexLimit[prim])
        FlushForReason(GSFlushVertexCount);
}

// Steps 3 to 5 of a kicking member, after the decoding.
template <uint32_t prim, bool autoFlush>
__attribute__((always_inline)) inline void GSState::KickDecodedVertex(bool adc, uint32_t depthMode)
{
    if constexpr (prim == GS_INVALID) {
        vertexQueue->tail = vertexQueue->head;
    } else {
        SplitBeforeVertex<prim>();
        // Points have one build, always with the test.
        if constexpr (autoFlush || prim == GS_POINTLIST)
            AutoFlushBeforeVertex<prim>(adc);
        // Step 5: the kick.
        KickVertex<prim>(adc, depthMode);
    }
}

template <uint32_t prim>
void GSState::StoreDecodedVertex()
{
    if constexpr (prim == GS_INVALID) {
        vertexQueue->tail = vertexQueue->head;
    } else {
        SplitBeforeVertex<prim>();
        KickVertex<prim>(true, DepthMode());
    }
}

// ---- The register members ----

template <uint32_t prim, bool autoFlush>
void GSState::KickPackedXYZF2(const uint8_t* data)
{
    const bool adc = GSLoad32(data + 12) & kAdcBit;
    FlushBeforeVertex(adc);
    DecodePackedXYZ<true>(data);
    KickDecodedVertex<prim, autoFlush>(adc, DepthMode());
}

template <uint32_t prim, bool autoFlush>
void GSState::KickPackedXYZ2(const uint8_t* data)
{
    const bool adc = GSLoad32(data + 12) & kAdcBit;
    FlushBeforeVertex(adc);
    DecodePackedXYZ<false>(data);
    KickDecodedVertex<prim, autoFlush>(adc, DepthMode());
}

template <uint32_t prim, bool autoFlush>
void GSState::KickXYZF2(const uint8_t* data)
{
    FlushBeforeVertex(false);
    DecodeXYZ<true>(data);
    KickDecodedVertex<prim, autoFlush>(false, DepthMode());
}

template <uint32_t prim, bool autoFlush>
void GSState::KickXYZ2(const uint8_t* data)
{
    FlushBeforeVertex(false);
    DecodeXYZ<false>(data);
    KickDecodedVertex<prim, autoFlush>(false, DepthMode());
}

template <uint32_t prim>
void GSState::StorePackedXYZF2(const uint8_t* data)
{
    FlushBeforeVertex(true);
    DecodePackedXYZ<true>(data);
    StoreDecodedVertex<prim>();
}

template <uint32_t prim>
void GSState::StorePackedXYZ2(const uint8_t* data)
{
    FlushBeforeVertex(true);
    DecodePackedXYZ<false>(data);
    StoreDecodedVertex<prim>();
}

template <uint32_t prim>
void GSState::StoreXYZF3(const uint8_t* data)
{
    FlushBeforeVertex(true);
    DecodeXYZ<true>(data);
    StoreDecodedVertex<prim>();
}

template <uint32_t prim>
void GSState::StoreXYZ3(const uint8_t* data)
{
    FlushBeforeVertex(true);
    DecodeXYZ<false>(data);
    StoreDecodedVertex<prim>();
}

// ---- The run members ----

template <uint32_t prim, bool autoFlush, bool fog>
void GSState::KickRun(const uint8_t* data, uint32_t units)
{
    FlushBeforeVertex(false);
    // Whole groups only: a count that is no multiple of 3 reads nothing past
    // its last whole group.
    const uint32_t groups = units / 3;
    const uint32_t depthMode = DepthMode();
    uint32_t lastQ = 0;
    for (uint32_t g = 0; g < groups; g++, data += 48) {
        // The vertex is written as two 16-byte halves, the width the kick
        // reads it back with.
        const __m128i st = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i rgbaq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
        const __m128i rgba = _mm_shuffle_epi8(rgbaq, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                    -1, -1, -1, -1));
        lastQ = static_cast<uint32_t>(_mm_extract_epi32(st, 2));
        // Only +0 is replaced: -0 and NaN go into the vertex as they are.
        const uint32_t q = lastQ == 0 ? kQSmallestNormal : lastQ;
        const __m128i lo = _mm_unpacklo_epi64(st, _mm_unpacklo_epi32(rgba, _mm_cvtsi32_si128(static_cast<int>(q))));
        const uint32_t w0 = GSLoad32(data + 32), w1 = GSLoad32(data + 36), w2 = GSLoad32(data + 40);
        const uint32_t xy = (w0 & 0xFFFF) | (w1 << 16);
        uint32_t z = w2, fogValue = currentVertex.FOG;
        if constexpr (fog) {
            z = (w2 >> 4) & 0xFFFFFF;
            fogValue = (GSLoad32(data + 44) >> 4) & 0xFF;
        }
        const __m128i hi = _mm_setr_epi32(static_cast<int>(xy), static_cast<int>(z),
                                          static_cast<int>(currentVertex.UV), static_cast<int>(fogValue));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&currentVertex), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&currentVertex) + 1, hi);
        const bool adc = GSLoad32(data + 44) & kAdcBit;
        KickDecodedVertex<prim, autoFlush>(adc, depthMode);
    }
    if (groups)
        pendingQ = GSBitsToFloat(lastQ);
}

template <uint32_t prim, bool autoFlush>
void GSState::KickPackedSTRGBAQXYZF2Run(const uint8_t* data, uint32_t units)
{
    KickRun<prim, autoFlush, true>(data, units);
}

template <uint32_t prim, bool autoFlush>
void GSState::KickPackedSTRGBAQXYZ2Run(const uint8_t* data, uint32_t units)
{
    KickRun<prim, autoFlush, false>(data, units);
}

// ---- Tables ----

void GSState::FillVertexHandlerTables()
{
    const bool autoFlush = GSIsHardwareRenderer() ? ActiveGSConfig.hwAutoFlushLevel() != 0
                                                  : ActiveGSConfig.swAutoFlush();
    // Kicking forms of one type and build; store-only forms of type s.
#define GS_KICK_ROW(p, b)                                                                                 \
    packedXYZHandlers[p][0] = &GSState::KickPackedXYZF2<p, b>;                                            \
    packedXYZHandlers[p][2] = &GSState::KickPackedXYZ2<p, b>;                                             \
    adXYZHandlers[p][0] = &GSState::KickXYZF2<p, b>;                                                      \
    adXYZHandlers[p][2] = &GSState::KickXYZ2<p, b>;                                                       \
    runXYZF2Handlers[p] = &GSState::KickPackedSTRGBAQXYZF2Run<p, b>;                                      \
    runXYZ2Handlers[p] = &GSState::KickPackedSTRGBAQXYZ2Run<p, b>;
#define GS_STORE_ROW(p, s)                                                                                \
    packedXYZHandlers[p][1] = &GSState::StorePackedXYZF2<s>;                                              \
    packedXYZHandlers[p][3] = &GSState::StorePackedXYZ2<s>;                                               \
    adXYZHandlers[p][1] = &GSState::StoreXYZF3<s>;                                                        \
    adXYZHandlers[p][3] = &GSState::StoreXYZ3<s>;
#define GS_ROW(p)                                                                                         \
    if (autoFlush) {                                                                                      \
        GS_KICK_ROW(p, true)                                                                              \
    } else {                                                                                              \
        GS_KICK_ROW(p, false)                                                                             \
    }                                                                                                     \
    GS_STORE_ROW(p, p)
    GS_KICK_ROW(GS_POINTLIST, true)
    GS_STORE_ROW(GS_POINTLIST, GS_POINTLIST)
    GS_ROW(GS_LINELIST)
    GS_ROW(GS_LINESTRIP)
    GS_ROW(GS_TRIANGLELIST)
    GS_ROW(GS_TRIANGLESTRIP)
    GS_ROW(GS_TRIANGLEFAN)
    if (autoFlush) {
        GS_KICK_ROW(GS_SPRITE, true)
    } else {
        GS_KICK_ROW(GS_SPRITE, false)
    }
    // A sprite's stored vertex is treated as a line's: both complete with two.
    GS_STORE_ROW(GS_SPRITE, GS_LINELIST)
    GS_KICK_ROW(GS_INVALID, true)
    GS_STORE_ROW(GS_INVALID, GS_INVALID)
#undef GS_ROW
#undef GS_STORE_ROW
#undef GS_KICK_ROW
}
