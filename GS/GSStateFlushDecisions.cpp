// The decisions a vertex-kick handler makes before its vertex reaches the
// queue: whether registers written since the queued draw began change how it
// would be drawn, and whether a multi-draw queue must be drawn before the
// first primitive of a draw it just opened or switched to.
#include "GSState.h"

#include "GSActiveConfig.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cstring>

namespace {

// Registers whose change always matters to the queued primitives.
constexpr uint32_t kDirtyAlwaysMatters = kDirtyDthe | kDirtyScanmsk | kDirtyScissor | kDirtyTest | kDirtyXyoffset;
constexpr uint32_t kDirtyBlend = kDirtyAlpha | kDirtyPabe;
constexpr uint32_t kDirtyFrameWrite = kDirtyColclamp | kDirtyFba | kDirtyFrame;
constexpr uint32_t kDirtyTexture = kDirtyClamp | kDirtyTex0 | kDirtyTex1 | kDirtyTexa;
constexpr uint32_t kDirtyMipBases = kDirtyMiptbp1 | kDirtyMiptbp2;
constexpr uint64_t kPrimAttributeBits = 0x7F8;  // IIP to FIX

// TEST bits: ATE, ATST, AFAIL bit 0, DATE.
constexpr uint32_t kTestNoFrameMask = 0x500F;

int32_t PrimClass(uint64_t prim) { return kGSPrimClass[prim & 7]; }

// Left and right into the rectangle's [left, right], top and bottom into its
// [top, bottom]; as a max then a min, so an inverted rectangle is no fault.
void ClampRectInto(int32_t r[4], const int32_t* into)
{
    for (int i = 0; i < 4; i++)
        r[i] = std::min(std::max(r[i], into[i & 1]), into[2 + (i & 1)]);
}

}  // namespace

bool GSState::PendingRegistersForceFlush()
{
    uint32_t d = dirtyRegisters;
    const PRIMRegister p(drawnEnv.PRIM);
    if (d & kDirtyPrim) {
        if (PrimClass(drawnEnv.PRIM) != PrimClass(env.PRIM))
            return true;
        if ((drawnEnv.PRIM ^ env.PRIM) & kPrimAttributeBits)
            return true;
        // A type change within one class alone draws the same way.
        d &= ~kDirtyPrim;
        dirtyRegisters &= ~kDirtyPrim;
        if (!d)
            return false;
    }
    if (d & kDirtyAlwaysMatters)
        return true;
    if ((d & kDirtyDimx) && (drawnEnv.DTHE & 1))
        return true;
    if ((d & kDirtyBlend) && p.ABE)
        return true;
    if ((d & kDirtyFogcol) && p.FGE)
        return true;
    const GSDrawContext& dc = drawnEnv.ctxt[p.CTXT];
    const uint32_t test = static_cast<uint32_t>(dc.TEST);
    // An alpha test that always fails and keeps neither frame nor destination
    // alpha lets no pixel reach the frame buffer.
    if ((d & kDirtyFrameWrite) && (test & kTestNoFrameMask) != kTestAteNever)
        return true;
    if ((d & kDirtyZbuf) && !AlphaTestBlocksDepthWrite(test))
        return true;
    if (p.TME) {
        if (d & kDirtyTexture)
            return true;
        if ((d & kDirtyMipBases) && TEX1Register(dc.TEX1).MXL != 0)
            return true;
    }
    dirtyRegisters = 0;
    return false;
}

void GSState::FlushForChangedRegisters()
{
    if (!indexQueue->count || !PendingRegistersForceFlush())
        return;
    queuedDraws[queuedDrawIndex].dirtyRegisters = dirtyRegisters;
    std::memcpy(queuedDraws[queuedDrawIndex].drawRect, drawRect, sizeof(drawRect));
    if (!TryMergeIntoQueuedDraw()) {
        DrawQueuedPrimitives(false, false, GSFlushContextChange);
        ResetVertexQueue();
    }
}

bool GSState::QueuedDrawNeedsSplit(uint32_t vertexCount)
{
    if (!splitCheckPending)
        return false;
    const GSVertexQueue& q = *vertexQueue;
    const uint32_t n = vertexCount;
    if (q.tail - q.head + 1 != n)
        return false;
    splitCheckPending = 0;
    if (queuedDrawCount < 2)
        return false;

    const XYOFFSETRegister off(context->XYOFFSET);
    const int32_t ofx = static_cast<int32_t>(off.OFX), ofy = static_cast<int32_t>(off.OFY);
    int32_t px[3], py[3];
    px[0] = static_cast<int32_t>(currentVertex.X) - ofx;
    py[0] = static_cast<int32_t>(currentVertex.Y) - ofy;
    for (uint32_t k = 1; k < n; k++) {
        const GSDrawVertex& v = q.buffer[q.tail - k];
        px[k] = static_cast<int32_t>(v.X) - ofx;
        py[k] = static_cast<int32_t>(v.Y) - ofy;
    }
    int32_t b[4] = {px[0], py[0], px[0], py[0]};
    for (uint32_t k = 1; k < n; k++) {
        b[0] = std::min(b[0], px[k]);
        b[1] = std::min(b[1], py[k]);
        b[2] = std::max(b[2], px[k]);
        b[3] = std::max(b[3], py[k]);
    }

    // A primitive that continues the last queued one (n - 1 shared
    // positions) belongs with it.
    const GSIndexQueue& iq = *indexQueue;
    if (iq.count >= n) {
        uint32_t shared = 0;
        for (uint32_t i = 0; i < n; i++) {
            const GSDrawVertex& v = q.buffer[iq.buffer[iq.count - 1 - i]];
            const int32_t vx = static_cast<int32_t>(v.X) - ofx, vy = static_cast<int32_t>(v.Y) - ofy;
            for (uint32_t k = 0; k < n; k++)
                shared += vx == px[k] && vy == py[k];
        }
        if (shared == n - 1)
            return false;
    }

    int32_t c[4] = {b[0] >> 4, b[1] >> 4, b[2] >> 4, b[3] >> 4};
    ClampRectInto(c, context->pixelScissor);
    int32_t within[4] = {c[0], c[1], c[2], c[3]};
    ClampRectInto(within, queuedDraws[queuedDrawIndex].drawRect);
    if (std::memcmp(within, c, sizeof(c)) == 0)
        return true;
    if (queuedDrawIndex >= queuedDrawCount - 1)
        return false;
    const GSQueuedDraw& nextDraw = queuedDraws[queuedDrawIndex + 1];
    const TESTRegister test(nextDraw.env.ctxt[PRIMRegister(nextDraw.env.PRIM).CTXT].TEST);
    if (!test.ATE || test.ATST < kAtstLess)
        return false;
    ClampRectInto(c, nextDraw.drawRect);
    return c[2] > c[0] && c[3] > c[1];
}
