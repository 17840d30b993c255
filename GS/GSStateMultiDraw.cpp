// The optional multi-draw queue: up to three queued draws kept apart, so
// that blended triangles alternating between two states need not flush at
// every change.
#include "GSState.h"

#include "GSActiveConfig.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cstring>

namespace {

// Rectangles are left, top, right, bottom with the far edges excluded, so [0,0,10,10] and
// [10,0,20,10] only touch and do not intersect.
bool RectsIntersect(const int32_t* a, const int32_t* b)
{
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

bool IsRegionMode(uint64_t wm) { return wm >= 2; }

}  // namespace

// Carries the vertices of an unfinished primitive, with their ring positions and the fan centre,
// so that the next vertex completes it in the other queue. Only tail is set; the caller prepares
// head and next.
void GSState::CopyPendingVertices(int from, int to, uint32_t start)
{
    // Grow first: the carried vertices may not fit behind the target's own.
    GSVertexQueue& s = vertexQueues[from];
    const uint32_t n = s.tail - s.head;
    while (start + n + 3 >= vertexCapacity)
        GrowBuffer();
    GSVertexQueue& src = vertexQueues[from];
    GSVertexQueue& d = vertexQueues[to];
    std::memmove(d.buffer + start, src.buffer + src.head, sizeof(GSDrawVertex) * n);
    for (uint32_t k = 0; k < n; k++) {
        // The ring has four places and the count runs on without wrapping. With a count of 10 and
        // two vertices, entries 8 and 9 are taken from places 0 and 1.
        const uint32_t ringFrom = (src.positionRingCount - n + k) & 3;
        std::memcpy(d.positionRing[(d.positionRingCount + k) & 3], src.positionRing[ringFrom], sizeof(d.positionRing[0]));
    }
    d.positionRingCount += n;
    std::memcpy(d.fanCentre, src.fanCentre, sizeof(d.fanCentre));
    d.tail = start + n;
}

// Returns true once the live state has a place in the queue, either in a draw already there or in
// a new one, and false when the caller has to deal with the change. It can draw queued work on the
// way, even if the result is then false.
bool GSState::TryMergeIntoQueuedDraw()
{
    if (!ActiveGSConfig.multiDrawQueue())
        return false;
    for (;;) {
        const GSQueuedDraw& d0 = queuedDraws[0];
        const int c0 = d0.contextIndex >= 0 && d0.contextIndex < 2 ? d0.contextIndex : 0;
        const GSDrawContext& q0 = d0.env.ctxt[c0];
        const PRIMRegister p0(d0.env.PRIM);
        const GSDrawContext& live = *context;
        const PRIMRegister lp(env.PRIM);
        const TEX0Register t0(q0.TEX0);
        const ALPHARegister a0(q0.ALPHA);
        const TESTRegister test0(q0.TEST);
        if (ZBUFRegister(q0.ZBUF).ZMSK)
            return false;
        // All queued draws share one frame and one depth buffer, so a change of either base rules
        // out the queue.
        if (FRAMERegister(live.FRAME).FBP != FRAMERegister(q0.FRAME).FBP ||
            ZBUFRegister(live.ZBUF).ZBP != ZBUFRegister(q0.ZBUF).ZBP)
            return false;
        if (p0.TME && (t0.TFX == kTfxHighlight || t0.TFX == kTfxHighlight2))
            return false;
        if (p0.ABE && !t0.TCC && currentVertex.RGBA[3] != 0x80)
            return false;
        if (test0.ATE && test0.ATST >= kAtstLess && test0.AREF != 0 &&
            (test0.AFAIL == kAfailKeep || test0.AFAIL == kAfailZbOnly))
            return false;
        if (p0.ABE && a0.C == 1)
            return false;

        int match = -1;
        for (int i = 0; i < queuedDrawCount && match < 0; i++) {
            const GSQueuedDraw& q = queuedDraws[i];
            const int ci = q.contextIndex >= 0 && q.contextIndex < 2 ? q.contextIndex : 0;
            const GSDrawContext& qc = q.env.ctxt[ci];
            const PRIMRegister qp(q.env.PRIM);
            // Draws made with the other context bit or with different globals are passed over, and
            // the search goes on with the next one.
            if (qp.CTXT != lp.CTXT || std::memcmp(q.env.Globals(), env.Globals(), 8 * 11) != 0)
                continue;
            // Ends the whole attempt, not just this candidate, when a later draw has more indices
            // than the first.
            if (indexQueues[0].count < indexQueues[i].count)
                return false;
            bool same = qc.SCISSOR == live.SCISSOR && (!qp.FGE || q.env.FOGCOL == env.FOGCOL);
            if (same && qp.TME) {
                const TEX0Register qt(qc.TEX0);
                // Formats whose low three bits are 3 or more are treated as using a palette, so
                // CPSM and CSA are compared as well. Other formats compare only bits 0-36.
                const uint64_t mask = (qt.PSM & 7) >= 3 ? 0x1F78001FFFFFFFFFull : 0x1FFFFFFFFFull;
                const CLAMPRegister qa(qc.CLAMP), la(live.CLAMP);
                const TEX1Register t1(qc.TEX1);
                // State counts only where it is used: region bounds in the region modes, TEXA for
                // formats that do not transfer 32 bits, the mip bases when MXL is above 0, and
                // MIPTBP2 from MXL 4 up.
                same = ((qc.TEX0 ^ live.TEX0) & mask) == 0 && qa.WMS == la.WMS && qa.WMT == la.WMT &&
                       (!IsRegionMode(qa.WMS) || (qa.MINU == la.MINU && qa.MAXU == la.MAXU)) &&
                       (!IsRegionMode(qa.WMT) || (qa.MINV == la.MINV && qa.MAXV == la.MAXV)) &&
                       (GSLocalMemory::Format(static_cast<uint32_t>(qt.PSM)).transferBpp == 32 ||
                        q.env.TEXA == env.TEXA) &&
                       static_cast<uint32_t>(qc.TEX1) == static_cast<uint32_t>(live.TEX1) &&
                       (t1.MXL == 0 || ((qc.TEX1 >> 32) == (live.TEX1 >> 32) && qc.MIPTBP1 == live.MIPTBP1 &&
                                        (t1.MXL < 4 || qc.MIPTBP2 == live.MIPTBP2)));
            }
            // The same holds here: ALPHA matters only with blending on and DIMX only with
            // dithering on.
            same = same && qc.FRAME == live.FRAME && qc.XYOFFSET == live.XYOFFSET && qc.ZBUF == live.ZBUF &&
                   (!qp.ABE || qc.ALPHA == live.ALPHA) && ((qc.FBA ^ live.FBA) & 1) == 0 &&
                   static_cast<uint32_t>(qc.TEST) == static_cast<uint32_t>(live.TEST) &&
                   ((q.env.DTHE ^ env.DTHE) & 1) == 0 && (!(q.env.DTHE & 1) || q.env.DIMX == env.DIMX) &&
                   ((q.env.COLCLAMP ^ env.COLCLAMP) & 1) == 0;
            if (same)
                match = i;
        }

        if (match >= 0) {
            if (match == queuedDrawIndex) {
                // What still differs has no effect on this draw, so the dirty bits can go and
                // vertices are simply added to it.
                dirtyRegisters = 0;
                return true;
            }
            // Draws are revisited in turn only. With three draws and the last one current, draw 0
            // is next, so a match with draw 1 has to draw something first or give up.
            if (match != (queuedDrawIndex + 1) % queuedDrawCount) {
                if (match == 1 && std::memcmp(queuedDraws[1].drawRect, queuedDraws[0].drawRect, 16) != 0) {
                    const bool first = !RectsIntersect(queuedDraws[1].drawRect, queuedDraws[0].drawRect);
                    FlushPendingTransfer();
                    DrawQueuedPrimitives(first, false, GSFlushContextChange);
                    ResetVertexQueue();
                    // The queue has changed, so the search starts over with fresh references. In
                    // the other case control falls to the tests for a new draw.
                    if (first)
                        continue;
                    break;
                }
                return false;
            }
            // The next draw: carry the pending vertices after its own.
            const int from = queuedDrawIndex;
            GSIndexQueue& iq = indexQueues[match];
            uint32_t start = 0;
            if (iq.count >= 2)
                start = std::max(iq.buffer[iq.count - 1], iq.buffer[iq.count - 2]) + 1u;
            else if (iq.count == 1)
                start = iq.buffer[0] + 1u;
            GSVertexQueue& mv = vertexQueues[match];
            // Drops whatever unfinished vertices the target draw still had; its indexed ones lie
            // below start and stay.
            mv.tail = mv.head = mv.next = start;
            // Pending vertices make sense in the other queue only if both draws build the same
            // type of primitive.
            const bool carry = (queuedDraws[match].env.PRIM & 7) == (env.PRIM & 7) &&
                               vertexQueues[from].tail > vertexQueues[from].head;
            if (carry)
                CopyPendingVertices(from, match, start);
            newDrawPending = vertexQueues[match].tail == start;
            splitCheckPending = !carry;
            // The index, both queue pointers, the context index and the rectangle describe the
            // current draw together and have to switch together.
            queuedDrawIndex = match;
            vertexQueue = &vertexQueues[match];
            indexQueue = &indexQueues[match];
            drawnContextIndex = queuedDraws[match].contextIndex;
            std::memcpy(drawRect, queuedDraws[match].drawRect, sizeof(drawRect));
            queuedDraws[match].dirtyRegisters = 0;
            // The draw-time block now has to be that of the draw being continued, or later
            // register writes would be compared with the wrong one. The dirty bits are cleared
            // after it is loaded.
            LoadDrawTimeBlock(queuedDraws[match]);
            SelectCurrentContext();
            dirtyRegisters = 0;
            return true;
        }
        break;
    }

    if (queuedDrawCount > 2)
        return false;
    const GSQueuedDraw& d0 = queuedDraws[0];
    const int c0 = d0.contextIndex >= 0 && d0.contextIndex < 2 ? d0.contextIndex : 0;
    const GSDrawContext& q0 = d0.env.ctxt[c0];
    const PRIMRegister p0(d0.env.PRIM), lp(env.PRIM);
    const uint32_t type = static_cast<uint32_t>(lp.PRIM);
    // From here on the question is whether a new draw may start. It has to have the triangle type
    // of the first one.
    if (type != p0.PRIM || type < GS_TRIANGLELIST || type > GS_TRIANGLEFAN)
        return false;
    // A third draw can start only while the second is current.
    if (queuedDrawCount == 2 && queuedDrawIndex != 1)
        return false;
    if (p0.TME && lp.TME && TEX0Register(q0.TEX0).TBP0 == TEX0Register(context->TEX0).TBP0)
        return false;
    if (!lp.ABE)
        return false;
    const TESTRegister test(context->TEST);
    if (!(test.ZTE && test.ZTST == kZtstGequal))
        return false;
    const ALPHARegister a(context->ALPHA);
    const TEX0Register lt(context->TEX0);
    // 0x44 is the usual blend by source alpha, (Cs - Cd) * As + Cd. It is accepted only with
    // modulation and a current vertex alpha of at most 120, where 128 stands for 1.0.
    if ((context->ALPHA & 0xFF) == 0x44 && (lt.TFX != kTfxModulate || currentVertex.RGBA[3] > 120))
        return false;
    // A blend that writes the plain source; its FIX 128 form also fails the
    // next test.
    if (BlendResultIsSource(a))
        return false;
    if (a.C == 2 && a.FIX > 120)
        return false;
    StartNewQueuedDraw();
    return true;
}

void GSState::StartNewQueuedDraw()
{
    // TryMergeIntoQueuedDraw has already turned away a full queue, so on that route this branch is
    // not taken. It draws and resets without opening a new draw.
    if (queuedDrawCount >= 3) {
        DrawQueuedPrimitives(false, false, GSFlushContextChange);
        ResetVertexQueue();
        return;
    }
    const int from = queuedDrawIndex, to = queuedDrawCount;
    GSVertexQueue& d = vertexQueues[to];
    // Cleared before the copy, because CopyPendingVertices adds to the ring count and leaves head
    // and next alone.
    d.head = d.next = d.tail = 0;
    d.positionRingCount = 0;
    if (vertexQueues[from].tail > vertexQueues[from].head &&
        (queuedDraws[from].env.PRIM & 7) == (env.PRIM & 7))
        CopyPendingVertices(from, to, 0);
    queuedDrawIndex = to;
    vertexQueue = &vertexQueues[to];
    indexQueue = &indexQueues[to];
    indexQueue->count = 0;
    std::memset(drawRect, 0, sizeof(drawRect));
    dirtyRegisters = 0;
    // Raised only now: until here the old count served as the index of the new slot.
    queuedDrawCount++;
    newDrawPending = 1;
    splitCheckPending = 1;
}
