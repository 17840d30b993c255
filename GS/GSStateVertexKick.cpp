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

#include <algorithm>
#include <cstring>

namespace {

// Vertex-count limits per type: the queue is drawn once its tail reaches it.
constexpr uint32_t kVertexLimit[8] = {16379, 16379, 16379, 65532, 65532, 65532, 32765, 0};
// Largest tail a fan may keep across culled triangles: past it the last
// vertex's index no longer fits the 16-bit index queue.
constexpr uint32_t kFanIndexLimit = 65532;
constexpr uint32_t kQSmallestNormal = 0x00800000;
constexpr uint32_t kAdcBit = 1u << 15;       // bit 111 of the quadword, in its high 32 bits
constexpr uint64_t kPrimAA1 = uint64_t{1} << 7;
constexpr uint64_t kPrimFST = uint64_t{1} << 8;

inline void SetBox(int32_t box[4], int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    box[0] = x0;
    box[1] = y0;
    box[2] = x1;
    box[3] = y1;
}

// Clamps left/right into [sc left, sc right] and top/bottom into
// [sc top, sc bottom]; true when the result still has area.
inline bool ClampHasArea(const int32_t r[4], const int32_t sc[4])
{
    const int32_t x0 = std::clamp(r[0], sc[0], std::max(sc[0], sc[2]));
    const int32_t x1 = std::clamp(r[2], sc[0], std::max(sc[0], sc[2]));
    const int32_t y0 = std::clamp(r[1], sc[1], std::max(sc[1], sc[3]));
    const int32_t y1 = std::clamp(r[3], sc[1], std::max(sc[1], sc[3]));
    return x1 > x0 && y1 > y0;
}

inline bool SamePosition(const int32_t* a, const int32_t* b) { return a[0] == b[0] && a[1] == b[1]; }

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

// ---- Step 1: the flush decision before a vertex ----

void GSState::FlushBeforeVertex(bool storeOnly)
{
    // Provisional kicking rule until the full decision lands: registers the
    // queued draw depends on have changed, so it is drawn (or merged) first.
    if (storeOnly || !dirtyRegisters || !indexQueue->count)
        return;
    queuedDraws[queuedDrawIndex].dirtyRegisters = dirtyRegisters;
    std::memcpy(queuedDraws[queuedDrawIndex].drawRect, drawRect, sizeof(drawRect));
    if (!TryMergeIntoQueuedDraw()) {
        DrawQueuedPrimitives(false, false, GSFlushContextChange);
        ResetVertexQueue();
    }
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

void GSState::UpdateDrawRect(const int32_t box[4], bool widen)
{
    int32_t r[4] = {box[0] >> 4, box[1] >> 4, (box[2] >> 4) + 1, (box[3] >> 4) + 1};
    if (widen) {
        r[0] = std::min(r[0], drawRect[0]);
        r[1] = std::min(r[1], drawRect[1]);
        r[2] = std::max(r[2], drawRect[2]);
        r[3] = std::max(r[3], drawRect[3]);
    }
    const int32_t* sc = context->pixelScissor;
    drawRect[0] = std::min(std::max(r[0], sc[0]), sc[2]);
    drawRect[2] = std::min(std::max(r[2], sc[0]), sc[2]);
    drawRect[1] = std::min(std::max(r[1], sc[1]), sc[3]);
    drawRect[3] = std::min(std::max(r[3], sc[1]), sc[3]);
}

// The culling of the triangle classes (triangle true) and of sprites: the box
// snapped to the pixel grid, the AA1 widening, the coincident-vertex test
// (triangles only), the area and the scissor tests. box receives the box the
// draw rectangle is taken from.
bool GSState::CullTriangleClass(const int32_t* a, const int32_t* b, const int32_t* c, int32_t box[4],
                                bool triangle)
{
    int32_t r[4] = {std::min({a[0], b[0], c[0]}), std::min({a[1], b[1], c[1]}), std::max({a[0], b[0], c[0]}),
                    std::max({a[1], b[1], c[1]})};
    if (nativeResolution) {
        r[0] = (r[0] + 15) & ~15;
        r[1] = (r[1] + 15) & ~15;
        r[2] = ((r[2] - 1) & ~15) | 1;
        r[3] = ((r[3] - 1) & ~15) | 1;
    } else {
        r[2] -= (r[2] & 15) == 0;
        r[3] -= (r[3] & 15) == 0;
    }
    if ((*primAttributes & kPrimAA1) && IsCoverageAlphaSupported()) {
        r[0] -= 16;
        r[1] -= 16;
        r[2] += 16;
        r[3] += 16;
    }
    if (triangle && (SamePosition(a, b) || SamePosition(b, c) || SamePosition(a, c)))
        return false;
    if (!(r[2] > r[0] && r[3] > r[1]))
        return false;
    const int32_t s[4] = {r[0], r[1], r[2] + 1, r[3] + 1};
    if (!ClampHasArea(s, context->subpixelScissor))
        return false;
    std::memcpy(box, r, sizeof(r));
    return true;
}

// What a dropped or culled primitive does to the queue; true when the vertex
// of a fan or strip stays queued. For strips and fans a long run of undrawn
// primitives moves the vertices still needed down onto the first free slot
// before it grows the buffers, so guest data cannot grow them without bound
// nor push a fan's indices past 16 bits.
template <uint32_t prim>
bool GSState::SkipStep(GSVertexQueue& q)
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

template <uint32_t prim>
void GSState::KickVertex(bool drop)
{
    constexpr uint32_t vpp = static_cast<uint32_t>(kGSVerticesPerPrim[prim]);
    GSVertexQueue& q = *vertexQueue;

    // Depth step: 32-bit depth buffers of the hardware renderers.
    if (GSIsHardwareRenderer() && GSLocalMemory::Format(ZBUFRegister(context->ZBUF).PSM).bpp == 32) {
        const uint8_t mode = ActiveGSConfig.hwDepth32Mode();
        uint32_t& z = currentVertex.Z;
        if (mode == 2)
            z &= 0x00FFFFFF;
        else if (mode == 1)
            z = (z & 0xFF) | ((z >> 8) & 0xFFFF00);
    }

    // Append. The buffer has three slots past vertexCapacity, so this needs
    // no capacity test.
    const uint32_t head = q.head;
    const uint32_t slot = q.tail;
    const uint32_t n = q.positionRingCount;
    std::memcpy(static_cast<void*>(&q.buffer[slot]), &currentVertex, sizeof(GSDrawVertex));
    int32_t* p = q.positionRing[n & 3];
    p[0] = p[2] = static_cast<int32_t>(currentVertex.X) - positionOffset[0];
    p[1] = p[3] = static_cast<int32_t>(currentVertex.Y) - positionOffset[1];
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
    int32_t box[4];
    const int32_t* prev = q.positionRing[(n - 1) & 3];
    if constexpr (prim == GS_POINTLIST) {
        const int32_t pb[4] = {p[0], p[1], p[0] + 1, p[1] + 1};
        if (!ClampHasArea(pb, context->subpixelScissor)) {
            SkipStep<prim>(q);
            return;
        }
        SetBox(box, p[0], p[1], p[0], p[1]);
    } else if constexpr (prim == GS_LINELIST || prim == GS_LINESTRIP) {
        SetBox(box, std::min(p[0], prev[0]), std::min(p[1], prev[1]), std::max(p[0], prev[0]),
               std::max(p[1], prev[1]));
        const int32_t c[4] = {box[0], box[1], box[2] + 1, box[3] + 1};
        if (!ClampHasArea(c, context->subpixelScissor)) {
            SkipStep<prim>(q);
            return;
        }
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
void GSState::KickDecodedVertex(bool adc)
{
    if constexpr (prim == GS_INVALID) {
        vertexQueue->tail = vertexQueue->head;
    } else {
        // Step 3: the multi-draw split test (comes with the flush decisions).
        // Step 4: the auto-flush overlap test, in the auto-flush builds and
        // for points (comes with the flush decisions).
        (void)autoFlush;
        // Step 5: the kick.
        KickVertex<prim>(adc);
    }
}

template <uint32_t prim>
void GSState::StoreDecodedVertex()
{
    if constexpr (prim == GS_INVALID) {
        vertexQueue->tail = vertexQueue->head;
    } else {
        // Step 3: the multi-draw split test (comes with the flush decisions).
        KickVertex<prim>(true);
    }
}

// ---- The register members ----

template <uint32_t prim, bool autoFlush>
void GSState::KickPackedXYZF2(const uint8_t* data)
{
    const bool adc = GSLoad32(data + 12) & kAdcBit;
    FlushBeforeVertex(adc);
    DecodePackedXYZ<true>(data);
    KickDecodedVertex<prim, autoFlush>(adc);
}

template <uint32_t prim, bool autoFlush>
void GSState::KickPackedXYZ2(const uint8_t* data)
{
    const bool adc = GSLoad32(data + 12) & kAdcBit;
    FlushBeforeVertex(adc);
    DecodePackedXYZ<false>(data);
    KickDecodedVertex<prim, autoFlush>(adc);
}

template <uint32_t prim, bool autoFlush>
void GSState::KickXYZF2(const uint8_t* data)
{
    FlushBeforeVertex(false);
    DecodeXYZ<true>(data);
    KickDecodedVertex<prim, autoFlush>(false);
}

template <uint32_t prim, bool autoFlush>
void GSState::KickXYZ2(const uint8_t* data)
{
    FlushBeforeVertex(false);
    DecodeXYZ<false>(data);
    KickDecodedVertex<prim, autoFlush>(false);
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
    uint32_t lastQ = 0;
    for (uint32_t g = 0; g < groups; g++, data += 48) {
        currentVertex.S = GSBitsToFloat(GSLoad32(data));
        currentVertex.T = GSBitsToFloat(GSLoad32(data + 4));
        lastQ = GSLoad32(data + 8);
        // Only +0 is replaced: -0 and NaN go into the vertex as they are.
        currentVertex.Q = GSBitsToFloat(lastQ == 0 ? kQSmallestNormal : lastQ);
        currentVertex.RGBA[0] = data[16];
        currentVertex.RGBA[1] = data[20];
        currentVertex.RGBA[2] = data[24];
        currentVertex.RGBA[3] = data[28];
        DecodePackedXYZ<fog>(data + 32);
        const bool adc = GSLoad32(data + 44) & kAdcBit;
        KickDecodedVertex<prim, autoFlush>(adc);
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
