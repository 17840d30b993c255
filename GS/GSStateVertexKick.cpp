// The members behind the four vertex registers: they store the position and
// fog into the current vertex, append it to the current draw and, when it
// completes a primitive, append the primitive's indices. A simple stand-in
// for the vertex-kick handlers, which bring culling and the auto-flush test.
#include "GSState.h"

#include "GSActiveConfig.h"
#include "GSDataAccess.h"

#include <algorithm>
#include <cstring>

template <uint32_t prim, bool packed, bool fog, bool kick>
void GSState::WriteXyz(const uint8_t* data)
{
    bool adc = false;
    if constexpr (packed) {
        const uint64_t lo = GSLoad64(data), hi = GSLoad64(data + 8);
        currentVertex.X = static_cast<uint16_t>(lo);
        currentVertex.Y = static_cast<uint16_t>(lo >> 32);
        if constexpr (fog) {
            currentVertex.Z = static_cast<uint32_t>((hi >> 4) & 0xFFFFFF);
            currentVertex.FOG = static_cast<uint32_t>((hi >> 36) & 0xFF);
        } else {
            currentVertex.Z = static_cast<uint32_t>(hi);
        }
        adc = (hi >> 47) & 1;
    } else {
        const uint64_t v = GSLoad64(data);
        currentVertex.X = static_cast<uint16_t>(v);
        currentVertex.Y = static_cast<uint16_t>(v >> 16);
        if constexpr (fog) {
            currentVertex.Z = static_cast<uint32_t>((v >> 32) & 0xFFFFFF);
            currentVertex.FOG = static_cast<uint32_t>(v >> 56);
        } else {
            currentVertex.Z = static_cast<uint32_t>(v >> 32);
        }
    }
    if constexpr (kick) {
        if (!adc)
            KickVertex<prim>();
    }
}

template <uint32_t prim, bool fog>
void GSState::WriteRun(const uint8_t* data, uint32_t units)
{
    for (uint32_t u = 0; u + 3 <= units; u += 3, data += 48) {
        WriteStPacked(data);
        WriteRgbaqPacked(data + 16);
        WriteXyz<prim, true, fog, true>(data + 32);
    }
}

void GSState::StartDraw()
{
    const uint32_t ci = static_cast<uint32_t>(PRIMRegister(env.PRIM).CTXT);
    std::memcpy(drawnEnv.Globals(), env.Globals(), sizeof(uint64_t) * GSEnvRegisters::kGlobalCount);
    drawnEnv.ctxt[ci] = env.ctxt[ci];
    dirtyRegisters = 0;
    drawnContextIndex = static_cast<int32_t>(ci);
    if (ActiveGSConfig.multiDrawQueue()) {
        queuedDraws[queuedDrawIndex].env = env;
        queuedDraws[queuedDrawIndex].contextIndex = static_cast<int32_t>(ci);
    }
}

void GSState::WidenDrawRect(const uint16_t* indices, uint32_t count)
{
    const GSDrawVertex* v = vertexQueue->buffer;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (uint32_t k = 0; k < count; k++) {
        const int32_t x = (static_cast<int32_t>(v[indices[k]].X) - positionOffset[0]) >> 4;
        const int32_t y = (static_cast<int32_t>(v[indices[k]].Y) - positionOffset[1]) >> 4;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
    const int32_t* sc = context->pixelScissor;
    x0 = std::max(x0, sc[0]);
    y0 = std::max(y0, sc[1]);
    x1 = std::min(x1, sc[2]);
    y1 = std::min(y1, sc[3]);
    if (indexQueue->count == 0) {
        drawRect[0] = x0;
        drawRect[1] = y0;
        drawRect[2] = x1;
        drawRect[3] = y1;
    } else {
        drawRect[0] = std::min(drawRect[0], x0);
        drawRect[1] = std::min(drawRect[1], y0);
        drawRect[2] = std::max(drawRect[2], x1);
        drawRect[3] = std::max(drawRect[3], y1);
    }
}

template <uint32_t prim>
void GSState::KickVertex()
{
    if constexpr (prim == GS_INVALID) {
        return;
    } else {
        constexpr uint32_t vpp = static_cast<uint32_t>(kGSVerticesPerPrim[prim]);
        if (vertexQueue->tail - vertexQueue->head + 1 >= vpp && dirtyRegisters && indexQueue->count) {
            queuedDraws[queuedDrawIndex].dirtyRegisters = dirtyRegisters;
            std::memcpy(queuedDraws[queuedDrawIndex].drawRect, drawRect, sizeof(drawRect));
            if (!TryMergeIntoQueuedDraw()) {
                DrawQueuedPrimitives(false, false, GSFlushContextChange);
                ResetVertexQueue();
            }
        }
        if (vertexQueue->tail >= vertexCapacity)
            GrowBuffer();
        GSVertexQueue& q = *vertexQueue;
        GSDrawVertex& nv = q.buffer[q.tail];
        nv = currentVertex;
        int32_t* ring = q.positionRing[q.positionRingCount & 3];
        ring[0] = ring[2] = static_cast<int32_t>(nv.X) - positionOffset[0];
        ring[1] = ring[3] = static_cast<int32_t>(nv.Y) - positionOffset[1];
        q.positionRingCount++;
        const uint32_t t = ++q.tail;
        if (t - q.head < vpp)
            return;
        if (indexQueue->count == 0)
            StartDraw();
        uint16_t* idx = indexQueue->buffer + indexQueue->count;
        switch (prim) {
        case GS_POINTLIST:
            idx[0] = static_cast<uint16_t>(t - 1);
            q.head = q.next = t;
            break;
        case GS_LINELIST:
        case GS_SPRITE:
            idx[0] = static_cast<uint16_t>(t - 2);
            idx[1] = static_cast<uint16_t>(t - 1);
            q.head = q.next = t;
            break;
        case GS_LINESTRIP:
            idx[0] = static_cast<uint16_t>(t - 2);
            idx[1] = static_cast<uint16_t>(t - 1);
            q.head = t - 1;
            q.next = t;
            break;
        case GS_TRIANGLELIST:
            idx[0] = static_cast<uint16_t>(t - 3);
            idx[1] = static_cast<uint16_t>(t - 2);
            idx[2] = static_cast<uint16_t>(t - 1);
            q.head = q.next = t;
            break;
        case GS_TRIANGLESTRIP:
            idx[0] = static_cast<uint16_t>(t - 3);
            idx[1] = static_cast<uint16_t>(t - 2);
            idx[2] = static_cast<uint16_t>(t - 1);
            q.head = t - 2;
            q.next = t;
            break;
        case GS_TRIANGLEFAN:
            if (t - q.head == 3)
                std::memcpy(q.fanCentre, q.positionRing[(q.positionRingCount - 3) & 3], sizeof(q.fanCentre));
            idx[0] = static_cast<uint16_t>(q.head);
            idx[1] = static_cast<uint16_t>(t - 2);
            idx[2] = static_cast<uint16_t>(t - 1);
            q.next = t;
            break;
        default: break;
        }
        WidenDrawRect(idx, vpp);
        indexQueue->count += vpp;
        if (q.tail >= kVertexCountFlush)
            FlushForReason(GSFlushVertexCount);
    }
}

// The tables take the addresses of every instance.
#define GS_INSTANTIATE(p)                                                                                 \
    template void GSState::WriteXyz<p, true, true, true>(const uint8_t*);                                 \
    template void GSState::WriteXyz<p, true, true, false>(const uint8_t*);                                \
    template void GSState::WriteXyz<p, true, false, true>(const uint8_t*);                                \
    template void GSState::WriteXyz<p, true, false, false>(const uint8_t*);                               \
    template void GSState::WriteXyz<p, false, true, true>(const uint8_t*);                                \
    template void GSState::WriteXyz<p, false, true, false>(const uint8_t*);                               \
    template void GSState::WriteXyz<p, false, false, true>(const uint8_t*);                               \
    template void GSState::WriteXyz<p, false, false, false>(const uint8_t*);                              \
    template void GSState::WriteRun<p, true>(const uint8_t*, uint32_t);                                   \
    template void GSState::WriteRun<p, false>(const uint8_t*, uint32_t);
GS_INSTANTIATE(0)
GS_INSTANTIATE(1)
GS_INSTANTIATE(2)
GS_INSTANTIATE(3)
GS_INSTANTIATE(4)
GS_INSTANTIATE(5)
GS_INSTANTIATE(6)
GS_INSTANTIATE(7)
#undef GS_INSTANTIATE
