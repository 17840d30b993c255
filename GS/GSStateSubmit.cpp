// The per-draw step: measures the draw, applies the GS's texture-coordinate
// precision, hands the draw to the renderer, counts it, and keeps the
// vertices of the unfinished primitive at the front of the queue.
#include "GSState.h"

#include "GSDataAccess.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Exponent(float f) { return (GSFloatToBits(f) >> 23) & 0xFF; }

// Drops the low 9 mantissa bits, plus one for each step the value's exponent lies below Q's. With
// exponents 124 and 127 that is 12 bits; at the cap of 14 all 23 go, leaving sign and exponent.
float TruncateToQ(float value, uint32_t qExponent)
{
    const uint32_t e = Exponent(value);
    const uint32_t shift = qExponent > e ? std::min<uint32_t>(qExponent - e, 14) : 0;
    return GSBitsToFloat(GSFloatToBits(value) & (0xFFFFFE00u << shift));
}

}  // namespace

// Vertices are saved for the next primitive before the draw, because the coordinate rounding
// rewrites the queue in place. An empty index queue returns at once and leaves waiting vertices
// where they are.
void GSState::SubmitVertices()
{
    GSVertexQueue& vq = *vertexQueue;
    GSIndexQueue& iq = *indexQueue;
    if (iq.count == 0)
        return;
    const PRIMRegister prim(*primAttributes);
    if (prim.TME)
        texFlushPending = 0;
    if (privileged) {
        const uint32_t fbp = static_cast<uint32_t>(FRAMERegister(context->FRAME).FBP);
        const PMODERegister pmode(privileged->PMODE);
        // Counts a draw whose frame base matches that of an enabled display circuit.
        if ((fbp == DISPFBRegister(privileged->DISPFB1).FBP && pmode.EN1) ||
            (fbp == DISPFBRegister(privileged->DISPFB2).FBP && pmode.EN2))
            perf.spriteCopies++;
    }
    drawSerial++;

    // The vertices the unfinished primitive still needs, by the type as written.
    GSDrawVertex kept[2];
    uint32_t keptCount = 0;
    const uint32_t writtenType = static_cast<uint32_t>(env.PRIM & 7);
    if (vq.tail > vq.head) {
        switch (writtenType) {
        case GS_LINELIST:
        case GS_LINESTRIP:
        case GS_SPRITE: kept[keptCount++] = vq.buffer[vq.tail - 1]; break;
        case GS_TRIANGLELIST:
        case GS_TRIANGLESTRIP: {
            // The last two vertices are kept in their order, or just one if no more are waiting: a
            // tail of 9 keeps 7 and 8.
            const uint32_t n = std::min<uint32_t>(vq.tail - vq.head, 2);
            for (uint32_t k = 0; k < n; k++)
                kept[keptCount++] = vq.buffer[vq.tail - n + k];
            break;
        }
        case GS_TRIANGLEFAN:
            // A fan needs its centre and its newest vertex; the check below avoids keeping the
            // same one twice.
            kept[keptCount++] = vq.buffer[vq.head];
            if (vq.tail - 1 > vq.head)
                kept[keptCount++] = vq.buffer[vq.tail - 1];
            break;
        default: break;
        }
    }

    context->UpdateScissor();
    const uint32_t drawType = static_cast<uint32_t>(prim.PRIM);
    vertexTrace.Measure(vq.buffer, iq.buffer, vq.tail, iq.count, kGSPrimClass[drawType]);

    if (prim.TME && !prim.FST) {
        const bool sprite = kGSPrimClass[drawType] == GS_SPRITE_CLASS;
        if (sprite || (vertexTrace.equal & VertexTrace::kEqualQ)) {
            const TEX0Register tex0(context->TEX0);
            const float tw = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 15));
            const float th = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 15));
            // Runs backwards so a sprite's second vertex has its Q rounded before the first copies
            // it. Triangles sharing a vertex round it more than once, which changes nothing, as
            // the masks leave exponents alone.
            for (uint32_t i = iq.count; i-- > 0;) {
                GSDrawVertex& v = vq.buffer[iq.buffer[i]];
                const bool spriteFirst = sprite && (i & 1) == 0;
                if (spriteFirst && i + 1 < iq.count)
                    v.Q = vq.buffer[iq.buffer[i + 1]].Q;
                const uint32_t qe = Exponent(v.Q);
                v.S = TruncateToQ(v.S, qe);
                v.T = TruncateToQ(v.T, qe);
                if (!spriteFirst)
                    v.Q = GSBitsToFloat(GSFloatToBits(v.Q) & 0xFFFFFF00u);
                // Rounding can take a coordinate below the minimum Measure found, so the minimum
                // is lowered to match.
                vertexTrace.min.uvq[0] = std::min(vertexTrace.min.uvq[0], tw * v.S / v.Q);
                vertexTrace.min.uvq[1] = std::min(vertexTrace.min.uvq[1], th * v.T / v.Q);
            }
        }
    }

    // The cached pair tests, vertex order and lists describe the previous draw and must go before
    // DrawPrimitives can ask for them.
    pairTestsComputed[0] = pairTestsComputed[1] = 0;
    ForgetVertexOrder();
    drawLists.clear();
    primitiveBoxes.clear();

    const TESTRegister test(context->TEST);
    // A depth test that never passes draws no pixel, so only the drawing is skipped; counters and
    // queue cleanup still run.
    const bool skip = test.ZTE && test.ZTST == kZtstNever;
    DumpDraw(skip);
    if (!skip)
        DrawPrimitives();
    perf.Add(GSPerfCounters::Draw, 1);
    const int32_t vpp = kGSVerticesPerPrim[drawType];
    if (vpp > 0)
        perf.Add(GSPerfCounters::Prim, static_cast<double>(iq.count / static_cast<uint32_t>(vpp)));
    DumpDrawStatistics();

    // Read before the reset, since next has to be rebased: head 4 and next 6 become 2.
    const uint32_t oldHead = vq.head, oldNext = vq.next;
    iq.count = 0;
    vq.head = 0;
    if (keptCount) {
        std::memcpy(vq.buffer, kept, sizeof(GSDrawVertex) * keptCount);
        vq.tail = keptCount;
        // A fan's next runs far past its two kept vertices; it never passes the tail.
        vq.next = std::min(oldNext > oldHead ? oldNext - oldHead : 0, keptCount);
        // Kept fan vertices now sit at slots 0 and 1, so their ring positions are rebuilt to
        // match.
        if (writtenType == GS_TRIANGLEFAN) {
            for (uint32_t k = 0; k < keptCount; k++) {
                int32_t* ring = vq.positionRing[k];
                ring[0] = ring[2] = static_cast<int32_t>(kept[k].X) - positionOffset[0];
                ring[1] = ring[3] = static_cast<int32_t>(kept[k].Y) - positionOffset[1];
            }
            vq.positionRingCount = keptCount;
        }
    } else {
        vq.tail = 0;
        vq.next = 0;
    }
}
