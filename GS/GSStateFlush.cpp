// Flushes: handing the queued draws to the renderer with the registers they
// were queued under, the V-sync filter, the CLUT check of queued draws, and
// the queue's compaction.
#include "GSState.h"

#include "GSActiveConfig.h"
#include "GSPsm.h"

#include <algorithm>
#include <cstring>

// Hands the queued draws to the renderer and tidies the queue afterwards. A slot holds one draw:
// its vertices, its indices and the registers, dirty bits and rectangle it was queued under. A
// flush stores the live dirty bits and rectangle in the current slot, DrawQueuedPrimitives loads
// the slots in turn into the state's members, SubmitDraw sends what those members point at, and
// ResetVertexQueue closes the gaps. A V-sync flush may leave draws queued, so the queue isn't
// always empty at the end.
void GSState::FlushForReason(int32_t reason)
{
    // The replay loop and ResetVertexQueue read these back from the slot; without the store they
    // would bring back stale values for the current draw.
    queuedDraws[queuedDrawIndex].dirtyRegisters = dirtyRegisters;
    std::memcpy(queuedDraws[queuedDrawIndex].drawRect, drawRect, sizeof(drawRect));
    FlushPendingTransfer();
    DrawQueuedPrimitives(false, true, reason);
    ResetVertexQueue();
}

// Both contexts get their register values, but the draw's own context is copied whole, with
// whatever the struct holds beyond its registers. An index of -1 skips that second copy.
void GSState::LoadDrawTimeBlock(const GSQueuedDraw& q)
{
    std::memcpy(drawnEnv.Globals(), q.env.Globals(), sizeof(uint64_t) * GSEnvRegisters::kGlobalCount);
    for (int c = 0; c < 2; c++)
        std::memcpy(drawnEnv.ctxt[c].Registers(), q.env.ctxt[c].Registers(),
                    sizeof(uint64_t) * GSDrawContext::kRegisterCount);
    if (q.contextIndex >= 0 && q.contextIndex < 2)
        drawnEnv.ctxt[q.contextIndex] = q.env.ctxt[q.contextIndex];
}

void GSState::DrawQueuedPrimitives(bool stopAfterFirst, bool keepReason, int32_t reason)
{
    if (queuedDrawCount < 2) {
        SubmitDraw(keepReason || reason == GSFlushVSync ? reason : GSFlushContextChange);
        return;
    }
    const int32_t entry = queuedDrawIndex;
    // The loop overwrites env with the next draw's registers, so the live ones are kept here and
    // put back for the last draw and at the end.
    const GSEnvRegisters liveSaved = env;
    const int32_t count = queuedDrawCount;
    for (int32_t i = 0; i < count; i++) {
        queuedDrawIndex = i;
        vertexQueue = &vertexQueues[i];
        indexQueue = &indexQueues[i];
        const GSQueuedDraw& q = queuedDraws[i];
        dirtyRegisters = q.dirtyRegisters;
        drawnContextIndex = q.contextIndex;
        std::memcpy(drawRect, q.drawRect, sizeof(drawRect));
        LoadDrawTimeBlock(q);
        // With three draws, entry 1 and keepReason set, draws 0 and 2 report a context change and
        // draw 1 the caller's reason; a V-sync reason goes to all three, as SubmitDraw tests for
        // it.
        const int32_t r = keepReason && (reason == GSFlushVSync || i == entry) ? reason : GSFlushContextChange;
        if (i == count - 1) {
            env = liveSaved;
            SubmitDraw(r);
        } else {
            const GSQueuedDraw& n = queuedDraws[i + 1];
            if (n.contextIndex >= 0) {
                // The renderer sees the following draw as the live state.
                std::memcpy(env.Globals(), n.env.Globals(), sizeof(uint64_t) * 11);
                for (int c = 0; c < 2; c++)
                    std::memcpy(env.ctxt[c].Registers(), n.env.ctxt[c].Registers(),
                                sizeof(uint64_t) * GSDrawContext::kRegisterCount);
            }
            SubmitDraw(r);
        }
        if (stopAfterFirst)
            break;
    }
    env = liveSaved;
    queuedDrawIndex = entry;
    vertexQueue = &vertexQueues[entry];
    indexQueue = &indexQueues[entry];
    LoadDrawTimeBlock(queuedDraws[entry]);
    // SubmitDraw picks the context through these pointers, so they are set before
    // SelectCurrentContext runs.
    activeEnv = &env;
    primAttributes = &env.PRIM;
    SelectCurrentContext();
}

// Tells whether a queued draw could write palette data at all; where it writes is left to the
// block check in ScanQueuedDrawsForClut.
bool GSState::DrawWritesClut(const GSEnvRegisters& e, int32_t ctxIndex, const int32_t* /*rect*/, uint32_t indices,
                             uint32_t tail) const
{
    const PRIMRegister prim(e.PRIM);
    const GSDrawContext& c = e.ctxt[ctxIndex >= 0 && ctxIndex < 2 ? ctxIndex : static_cast<int>(prim.CTXT)];
    // A draw without indices still counts when it is one vertex short of its first primitive: for
    // a triangle, a tail of 2.
    if (indices == 0 && tail != static_cast<uint32_t>(kGSVerticesPerPrimMinusOne[prim.PRIM]))
        return false;
    const TEX0Register tex0(c.TEX0);
    if (prim.TME && (tex0.PSM & 7) >= 3)
        return false;
    if ((c.TEST & 0x300F) == 0x0001)  // ATE 1, ATST NEVER, AFAIL KEEP: nothing reaches the frame
        return false;
    const FRAMERegister frame(c.FRAME);
    const GSPixelFormatDesc& fd = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM));
    // With all of the format's frame bits masked by FBMSK, no colour is written.
    if ((fd.frameBitMask & ~static_cast<uint32_t>(frame.FBMSK)) == 0)
        return false;
    return fd.bpp == GSLocalMemory::Format(mem.clut.GetLastCPSM()).bpp;
}

void GSState::ScanQueuedDrawsForClut()
{
    for (int32_t i = 0; i < queuedDrawCount; i++) {
        const GSQueuedDrawView draw = QueuedDrawView(i);
        const int32_t* r = draw.drawRect;
        if (!DrawWritesClut(draw.env, draw.contextIndex, r, indexQueues[i].count, vertexQueues[i].tail))
            continue;
        const FRAMERegister frame(draw.Context().FRAME);
        const GSPixelFormatDesc& fd = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM));
        const uint32_t bp = static_cast<uint32_t>(frame.FBP) * 32, bw = static_cast<uint32_t>(frame.FBW);
        const uint32_t first = fd.BlockNumber(r[0], r[1], bp, bw);
        // The right and bottom edges are exclusive, hence the - 1 below. An empty rectangle at 0,
        // 0 would turn that into -1, so it uses the first block for both ends.
        const bool single = r[2] - r[0] <= 1 && r[3] - r[1] <= 1;
        const uint32_t last = single ? first : fd.BlockNumber(r[2] - 1, r[3] - 1, bp, bw);
        if (mem.clut.InvalidateBlockRange(first, last, true))
            break;
    }
}

void GSState::SubmitDraw(int32_t reason)
{
    FlushPendingTransfer();
    if (indexQueue->count == 0) {
        flushReason = GSFlushIdle;
        return;
    }
    if (reason == GSFlushVSync) {
        const int ci = drawnContextIndex >= 0 && drawnContextIndex < 2
                           ? drawnContextIndex
                           : static_cast<int>(PRIMRegister(drawnEnv.PRIM).CTXT);
        const FRAMERegister frame(drawnEnv.ctxt[ci].FRAME);
        const uint32_t fpsm = static_cast<uint32_t>(frame.PSM);
        const GSRect dr{drawRect[0], drawRect[1], drawRect[2], drawRect[3]};
        const uint32_t dFirst =
            GSLocalMemory::FirstBlockOfRect(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(frame.FBW), fpsm, dr);
        const uint32_t dLast =
            GSLocalMemory::LastBlockOfRect(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(frame.FBW), fpsm, dr);
        bool touched = false;
        for (const GSDisplayCircuit& c : display.circuit) {
            if (!c.enabled)
                continue;
            const GSRect fr{0, 0, c.framebufferRect[2], c.framebufferRect[3]};
            const uint32_t bp = static_cast<uint32_t>(c.FBP) * 32, bw = static_cast<uint32_t>(c.FBW);
            const uint32_t cFirst = GSLocalMemory::FirstBlockOfRect(bp, bw, static_cast<uint32_t>(c.PSM), fr);
            const uint32_t cLast = GSLocalMemory::LastBlockOfRect(bp, bw, static_cast<uint32_t>(c.PSM), fr);
            // Both ranges are inclusive: a draw ending at block 2240 touches a display starting
            // there. Comparing ranges and not exact areas can submit a draw early, but doesn't
            // hold back one whose range meets the display's.
            if (cLast >= dFirst && cFirst <= dLast)
                touched = true;
        }
        if (!touched)
            return;  // stays queued for a later flush
    }
    flushReason = reason;
    // Once the CLUT is marked as invalidated by a draw, another scan would add nothing.
    if (!(mem.clut.GetWriteState() & GSClut::kInvalidByDraw))
        ScanQueuedDrawsForClut();

    // SubmitVertices must run with the registers the draw was queued under, not the live ones; the
    // pointers go back to env right after it.
    activeEnv = &drawnEnv;
    primAttributes = &drawnEnv.PRIM;
    SelectCurrentContext();
    SubmitVertices();
    activeEnv = &env;
    primAttributes = &env.PRIM;
    SelectCurrentContext();
    dirtyRegisters = 0;
    drawnContextIndex = -1;
    std::memset(drawRect, 0, sizeof(drawRect));
    flushReason = GSFlushIdle;
}

// Vertices keep their positions in the buffer, so the copied indices stay valid without
// adjustment.
void GSState::MoveQueuedDraw(int from, int to)
{
    GSVertexQueue& s = vertexQueues[from];
    GSVertexQueue& d = vertexQueues[to];
    std::memcpy(d.buffer, s.buffer, sizeof(GSDrawVertex) * s.tail);
    d.head = s.head;
    d.tail = s.tail;
    d.next = s.next;
    if (s.tail) {
        d.positionRingCount = s.positionRingCount;
        std::memcpy(d.positionRing, s.positionRing, sizeof(d.positionRing));
        std::memcpy(d.fanCentre, s.fanCentre, sizeof(d.fanCentre));
    }
    std::memcpy(indexQueues[to].buffer, indexQueues[from].buffer, sizeof(uint16_t) * indexQueues[from].count);
    indexQueues[to].count = indexQueues[from].count;
    queuedDraws[to] = queuedDraws[from];
}

void GSState::ResetVertexQueue()
{
    if (!ActiveGSConfig.multiDrawQueue() || queuedDrawCount < 2) {
        queuedDrawCount = 1;
        queuedDrawIndex = 0;
    } else {
        int32_t write = 0;
        int32_t current = 0;
        for (int32_t i = 0; i < queuedDrawCount; i++) {
            // The current slot is kept even when empty, as new vertices go on arriving there.
            const bool keep = indexQueues[i].count != 0 || i == queuedDrawIndex;
            if (keep) {
                if (write != i) {
                    MoveQueuedDraw(i, write);
                    if (indexQueues[write].count == 0)
                        std::memset(queuedDraws[write].drawRect, 0, sizeof(queuedDraws[write].drawRect));
                }
                if (i == queuedDrawIndex)
                    current = write;
                write++;
            }
            // Clears slots that were dropped or moved away from. With index counts 0, 5, 0 and
            // slot 2 current, slot 0 is dropped, 1 moves to 0 and 2 moves to 1, which leaves two
            // draws with slot 1 current.
            if (!keep || write - 1 != i) {
                indexQueues[i].count = 0;
                std::memset(static_cast<void*>(&queuedDraws[i]), 0, sizeof(GSQueuedDraw));
                GSVertexQueue& v = vertexQueues[i];
                v.head = v.tail = v.next = v.positionRingCount = 0;
            }
        }
        if (write == 0) {
            queuedDrawCount = 1;
            queuedDrawIndex = 0;
        } else {
            queuedDrawCount = write;
            queuedDrawIndex = current;
        }
    }
    vertexQueue = &vertexQueues[queuedDrawIndex];
    indexQueue = &indexQueues[queuedDrawIndex];
    // A draw that stayed queued gets its dirty bits and rectangle back, since submitting other
    // draws has overwritten or cleared the live ones.
    if (indexQueue->count) {
        dirtyRegisters = queuedDraws[queuedDrawIndex].dirtyRegisters;
        std::memcpy(drawRect, queuedDraws[queuedDrawIndex].drawRect, sizeof(drawRect));
    } else {
        drawnContextIndex = -1;
        dirtyRegisters = 0;
    }
}
