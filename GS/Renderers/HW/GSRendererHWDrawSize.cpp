// The size a draw renders into and the quick judgements of the draw that
// follows it.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsmCodes.h"

#include <algorithm>

namespace {

// Works out how large a target the current draw needs and tests what kind of draw it is and how
// the next one relates to it. CaptureDrawContext stores the draw's registers in m_draw_ctx, which
// the page, shuffle and size tests read, so it has to run before them. The tests on the following
// draw compare the live env with the drawn context. GetValidSize joins these answers with the
// source texture to give an unscaled width and height, neither above this limit.
constexpr int32_t kMaxTargetSize = 2047;

const GSPixelFormatDesc& Fmt(uint64_t psm)
{
    return GSLocalMemory::Format(static_cast<uint32_t>(psm));
}

int32_t RoundUp(int32_t v, int32_t m)
{
    // Works for non-negative v and positive m; a multiple stays as it is, so 448 with 64 gives 448
    // and 449 gives 512.
    return (v + m - 1) / m * m;
}

GSRect DrawRectOf(const int32_t r[4])
{
    return {r[0], r[1], r[2], r[3]};
}

}  // namespace

void GSRendererHW::CaptureDrawContext()
{
    // The initialiser is positional and must follow the field order of m_draw_ctx. TEXA comes from
    // drawnEnv because it is not a per-context register.
    m_draw_ctx = {context->TEX0, drawnEnv.TEXA, context->CLAMP, context->TEST, context->FRAME, context->ZBUF};
    m_draw_captured = true;
}

const GSDrawContext& GSRendererHW::NextDrawContext() const
{
    // After a context change the next draw uses the context that the new PRIM selects; otherwise
    // it stays on the drawn one, and an index other than 0 or 1 falls back to PRIM's choice.
    const int live = static_cast<int>(PRIMRegister(env.PRIM).CTXT);
    if (flushReason == GSFlushContextChange)
        return env.ctxt[live];
    return env.ctxt[drawnContextIndex == 0 || drawnContextIndex == 1 ? drawnContextIndex : live];
}

bool GSRendererHW::SameDrawSettings(const GSDrawContext& a, const GSDrawContext& b)
{
    // The XOR limits let only the base addresses differ: TBP0 is the low 14 bits of TEX0 and FBP
    // the low 9 of FRAME. TBP0 0x1000 against 0x1020 passes, while a changed TBW sets bit 14 or
    // higher and fails. For ZBUF only the write mask counts.
    return (a.TEX0 ^ b.TEX0) <= 0x3FFF && a.TEX1 == b.TEX1 && a.CLAMP == b.CLAMP && a.TEST == b.TEST &&
           (a.FRAME ^ b.FRAME) <= 0x1FF && ZBUFRegister(a.ZBUF).ZMSK == ZBUFRegister(b.ZBUF).ZMSK;
}

bool GSRendererHW::OtherContextMatchesDraw() const
{
    return SameDrawSettings(NextDrawContext(), *context);
}

bool GSRendererHW::NextDrawContinuesPage() const
{
    const GSDrawContext& n = NextDrawContext();
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    // TBP0 counts blocks and FBP counts pages of 32 blocks, so +32 and +1 are the same one-page
    // step: from 0x1000 and 0x40 the next draw must use 0x1020 and 0x41.
    return PRIMRegister(drawnEnv.PRIM).TME && TEX0Register(n.TEX0).TBP0 == tex0.TBP0 + 32 &&
           FRAMERegister(n.FRAME).FBP == frame.FBP + 1 && OtherContextMatchesDraw();
}

bool GSRendererHW::NextDrawBlendsIntoSameFrame() const
{
    const PRIMRegister prim(env.PRIM);
    if (flushReason != GSFlushContextChange || !prim.ABE || (env.COLCLAMP & 1))
        return false;
    const GSDrawContext& n = NextDrawContext();
    if (n.FRAME != context->FRAME)
        return false;
    // A textured next draw must not sample the frame it blends into; FBP times 32 turns pages into
    // blocks for the comparison.
    return !prim.TME || TEX0Register(n.TEX0).TBP0 != FRAMERegister(context->FRAME).FBP * 32;
}

bool GSRendererHW::DrawFitsInOnePage() const
{
    const GSPixelFormatDesc& f = Fmt(FRAMERegister(m_draw_ctx.FRAME).PSM);
    // Compares extent only, not alignment, so a small rectangle that crosses a page edge still
    // passes.
    return drawRect[2] - drawRect[0] <= f.pageSize[0] && drawRect[3] - drawRect[1] <= f.pageSize[1];
}

bool GSRendererHW::IsChannelShuffleDraw() const
{
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    if (!PRIMRegister(drawnEnv.PRIM).TME || tex0.PSM != PSM_P_8 || vertexTrace.primClass != kPrimClassSprite)
        return false;
    const float w = vertexTrace.max.xyzf[0] - vertexTrace.min.xyzf[0];
    const float h = vertexTrace.max.xyzf[1] - vertexTrace.min.xyzf[1];
    // A lone sprite of at most 8x8 pixels is taken as an ordinary small draw.
    if (vertexQueue->tail < 3 && w <= 8.0f && h <= 8.0f)
        return false;
    if (w <= 64.0f && h > 64.0f) {
        const GSRect bounds{static_cast<int32_t>(vertexTrace.min.xyzf[0]), static_cast<int32_t>(vertexTrace.min.xyzf[1]),
                            static_cast<int32_t>(vertexTrace.max.xyzf[0]), static_cast<int32_t>(vertexTrace.max.xyzf[1])};
        // A tall strip counts only if the 8-bit texture is twice as wide in buffer units as the
        // frame, as an 8-bit page is 128 pixels wide against 64, and if it covers whole pages.
        if (tex0.TBW != 2 * frame.FBW ||
            !GSLocalMemory::RectOnPageBoundaries(static_cast<uint32_t>(frame.PSM), bounds))
            return false;
    } else if (w > 64.0f || h > 64.0f) {
        return false;
    }
    const GSDrawVertex& a = vertexQueue->buffer[0];
    const GSDrawVertex& b = vertexQueue->buffer[1];
    // X and Y have 4 fraction bits, and the mask drops what is left of a pixel: 135 becomes 128,
    // which is 8 pixels. A first sprite 8 wide or 2 high marks a shuffle.
    const uint32_t dx = (std::max(a.X, b.X) - std::min(a.X, b.X)) & ~0xFu;
    const uint32_t dy = (std::max(a.Y, b.Y) - std::min(a.Y, b.Y)) & ~0xFu;
    if (dx == 128 || dy == 32)
        return true;
    const CLAMPRegister clamp(m_draw_ctx.CLAMP);
    // Bit 1 is set in the two region wrap modes, which can pick out single channels from the
    // texture.
    return (clamp.WMS & 2) || (clamp.WMT & 2);
}

void GSRendererHW::GetValidSize(const GSTextureCache::Source* source, bool trustTextureShuffle, int32_t out[2])
{
    const GSDrawContext& c = *context;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP), fbw = static_cast<uint32_t>(frame.FBW);
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM);
    const GSPixelFormatDesc& ff = Fmt(fpsm);
    const int32_t pageW = ff.pageSize[0], pageH = ff.pageSize[1];
    const GSRect r = DrawRectOf(drawRect);
    const GSDrawContext& n = NextDrawContext();

    // The bottom edge is used rather than the height, because the target has to reach from row 0
    // down to the draw.
    int32_t h = std::min(r.y1, c.pixelScissor[3]);
    const uint32_t end = GSLocalMemory::LastBlockOfRect(fbp * 32, fbw, fpsm, r);
    // One strip of a larger target drawn strip by strip.
    if (fbw >= 2 && r.y1 - r.y0 == pageH) {
        // With FBW 10 and a 640x32 strip of 32-bit pixels, 320 blocks make 10 pages, a full row.
        // If the next frame starts 10 pages on, the height grows to the scissor's bottom.
        const uint32_t pages = (end - fbp * 32 + 1) / 32;
        if (pages % fbw == 0 && FRAMERegister(n.FRAME).FBP == fbp + pages && !IsChannelShuffleDraw() &&
            OtherContextMatchesDraw())
            h = std::max(h, c.pixelScissor[3]);
    }
    // FBW is in units of 64 pixels, and zero is treated as one so that the width does not collapse
    // to nothing.
    int32_t w = std::min(c.pixelScissor[2], static_cast<int32_t>(std::max(fbw, 1u) * 64));

    // A draw that walks page by page covers only a part each time, so the source's size stands in
    // for the area the whole run will fill.
    if (source && (m_shuffle_batch_active || NextDrawContinuesPage())) {
        int32_t sw, sh;
        bool halved = false;
        if (source->fromTarget && source->target) {
            sw = source->target->valid.x1 - source->target->valid.x0;
            sh = source->target->valid.y1 - source->target->valid.y0;
        } else {
            sw = source->unscaledSize[0];
            sh = source->unscaledSize[1];
            // An 8-bit page is 128x64 and a 32-bit page 64x32, so the same memory spans half as
            // much each way. A halved width is also exempt from the FBW cap below.
            if (Fmt(source->Psm()).bpp == 8) {
                sw >>= 1;
                sh >>= 1;
                halved = true;
            }
        }
        if (!halved && fbw != 1)
            sw = std::min(sw, static_cast<int32_t>(fbw * 64));
        w = RoundUp(std::max(w, sw), pageW);
        h = RoundUp(std::max(h, sh), pageH);
    }
    w = RoundUp(w, pageW);
    h = RoundUp(h, pageH);

    if (source && vertexTrace.primClass == kPrimClassSprite && ff.bpp == 16 && Fmt(tex0.PSM).bpp == 16) {
        bool shuffle = trustTextureShuffle || source->is32Bit;
        // The promotion call stands last so that it runs only once the cheaper conditions hold,
        // and its result decides the case.
        if (!shuffle && tex0.TBP0 != fbp * 32 && BlendingHasNoEffect() && !(c.TEX1 & 0x40) && frame.FBMSK != 0)
            shuffle = textureCache->PromoteTargetAtBlock(fbp * 32);
        if (shuffle) {
            const TEX0Register stex0(source->fromTarget ? source->targetTEX0 : source->TEX0.u64);
            const GSTextureCache::Target* t = source->target;
            // A 16-bit view of 32-bit data doubles one dimension, and the source's TBW tells
            // which. With w 640 there are 10 pages: TBW 5 halves the width to 320, while TBW 10
            // halves the height instead.
            if (static_cast<int32_t>(stex0.TBW) == ((w + pageW - 1) / pageW) / 2)
                w = std::min(w / 2, t ? t->valid.x1 - t->valid.x0 : source->unscaledSize[0]);
            else
                h = std::min(h / 2, t ? t->valid.y1 - t->valid.y0 : source->unscaledSize[1]);
        }
    }

    // This comes after the rounding, so a capped size such as 2048 cut to 2047 is no longer a
    // whole number of pages.
    if (w > kMaxTargetSize || h > kMaxTargetSize) {
        GSDevWarningPrintf("Warning: GetValidSize out of bounds, X:%d Y:%d", w, h);
        w = std::min(w, kMaxTargetSize);
        h = std::min(h, kMaxTargetSize);
    }
    out[0] = w;
    out[1] = h;
}
