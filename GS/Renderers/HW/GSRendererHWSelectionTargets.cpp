// The target stretch of a hardware draw: the render and depth targets for
// FRAME and ZBUF, found or made, the draw moved into a target that starts at
// another base block, one scale and one size for both, and their valid and
// drawn rectangles before and after the draw.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "GSRendererHWSelection.h"

#include <algorithm>
#include <cmath>

using namespace hwselect;

namespace {

// Both limits count unscaled pixels. With TargetRearrange on, this value replaces kNativeTargetCap
// in TargetSizeCap, which leaves the device's largest texture as the limit that matters.
constexpr int32_t kRearrangeCap = 999999;
// Compared with the bottom edge of the draw's rectangle, not with its height: a clear from row 900
// to row 1100 counts as tall as well.
constexpr int32_t kTallDraw = 1024;

// Builds the key that targets are looked up and created with. Each value is cut to its field, 14,
// 6 and 6 bits, so a block address wraps at 16384. The three fields fill the low 26 bits of TEX0,
// which is why a caller can cut the word to 32 bits for CreateTargetForDraw and lose none of them.
uint64_t LayoutWord(uint32_t bp, uint32_t bw, uint32_t psm)
{
    TEX0Register w;
    w.TBP0 = bp & 0x3FFF;
    w.TBW = bw & 0x3F;
    w.PSM = psm & 0x3F;
    return w.u64;
}

// True when the draw can change depth at all. Of the alpha tests, just NEVER is decisive here:
// every pixel then takes the AFAIL path, and depth survives that path with ZB_ONLY alone. With
// ATST NEVER and AFAIL FB_ONLY, for example, the result is false even though ZMSK is clear.
bool DepthWritten(const TESTRegister& test, const ZBUFRegister& zbuf)
{
    return test.ZTE && test.ZTST != kZtstNever &&
           !(test.ATE && test.ATST == kAtstNever && test.AFAIL != kAfailZbOnly) && !zbuf.ZMSK;
}

// The whole target in unscaled pixels, the unit of its valid and drawn rectangles, so they can be
// clamped to it or intersected with it without conversion.
GSRect SizeRect(const GSTextureCache::Target* t)
{
    return {0, 0, t->unscaledSize[0], t->unscaledSize[1]};
}

}  // namespace

// The largest width or height, in unscaled pixels, that a target may have at this scale. With a
// 16384 texel limit and a scale of 3 the quotient is 5461.33, cut to 5461, unless the configured
// cap is lower. Without a device, or with a scale that is zero, negative or NaN, there is nothing
// to divide by and the configured cap is returned.
int32_t GSRendererHW::TargetSizeCap(float scale)
{
    const int32_t cap = ActiveGSConfig.TargetRearrange ? kRearrangeCap : kNativeTargetCap;
    const GSDevice* device = GSGetCurrentDevice();
    if (!device || !(scale > 0.0f))
        return cap;
    // Past the device's largest texture nothing can be allocated: the draw
    // is drawn at the largest size that can.
    return std::min(cap, std::max(1, static_cast<int32_t>(device->features.maxTextureSize / scale)));
}

// Looks up the depth target for ZBUF and creates one if none is found. SelectTargets can call it
// twice: first with the chosen scale, before the render target exists, and again with the final
// scale if the first call left no target. EndWithCleanup means that no target could be made or
// that the draw could not be moved into the one found.
GSRendererHW::DrawOutcome GSRendererHW::SelectDepthTarget(DrawSelection& sel, float scale)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    TESTRegister test(m_draw_ctx.TEST);
    // ZBP and FBP count pages, while targets are keyed by block. A page is 32 blocks, so page 70
    // starts at block 2240.
    const uint32_t zb = static_cast<uint32_t>(zbuf.ZBP) * 32, fb = static_cast<uint32_t>(frame.FBP) * 32;
    const uint32_t zpsm = static_cast<uint32_t>(zbuf.PSM);
    m_target_offset_applied = false;
    m_target_page_offset = 0;
    const bool used = DepthWritten(test, zbuf);
    const GSRect r = DrawRectangle();
    // ZBUF has no width field of its own; the GS lays depth out with the frame's FBW, so the key
    // uses that.
    const uint64_t word = LayoutWord(zb, static_cast<uint32_t>(frame.FBW), zpsm);
    sel.ds = textureCache->FindTarget(word, sel.size, scale, 1, used, 0, sel.preload, sel.depthKeep, sel.depthKeep, &r,
                                      IsChannelShuffleDraw(), sel.clearCandidate != 0 && fb != zb, !sel.noColour,
                                      sel.source, nullptr, -1);
    if (sel.ds) {
        // A depth test that cannot fail is replaced by ALWAYS. For this the draw's smallest Z is
        // held against an upper bound on what the target contains, taken from alphaMax, which for
        // a 32-bit depth target limits the top byte.
        const bool constantDepth = (vertexTrace.equal & VertexTrace::kEqualZ) != 0;
        const int32_t m = sel.ds->alphaMax;
        // The range holds nothing of what GS memory still has to give the
        // target under the draw (an upload after the last draw).
        const bool rangeKnown = !sel.ds->DirtyUnionOverlaps(r);
        if (((sel.zm != 0 && (test.ZTST == kZtstGequal || test.ZTST == kZtstGreater)) ||
             (constantDepth && test.ZTST == kZtstGequal)) &&
            Fmt(zpsm).transferBpp == 32 && m != 0 && rangeKnown) {
            // The low 24 bits are unknown, so they are taken as all ones. An alphaMax of 0x10
            // gives 0x10FFFFFF: a draw whose smallest Z is 0x11000000 passes everywhere, while one
            // at 0x10800000 might not and keeps its test.
            const uint32_t top = (static_cast<uint32_t>(m) << 24) | 0xFFFFFFu;
            const double smallest = vertexTrace.min.xyzf[2];
            const bool passes = test.ZTST == kZtstGequal ? smallest >= top : smallest > top;
            if (passes) {
                // The change goes into m_draw_ctx, so that code which reads TEST from there later
                // in the draw sees the new test and not the one the game set.
                test.ZTST = kZtstAlways;
                m_draw_ctx.TEST = test.u64;
                // Here the target is given up altogether. noDepth has to be set along with the
                // null pointer, or SelectTargets would see a missing depth target and search for
                // one again. In the constant-Z case that does not enter this branch, the target
                // stays.
                if (sel.zm != 0) {
                    sel.noDepth = true;
                    sel.ds = nullptr;
                    return DrawOutcome::Continue;
                }
            }
        }
        // Moving the draw shifts its vertices, which colour and depth share, so it is done for
        // depth just when there is no colour target. With colour, the distance between the two
        // bases is passed to the render target lookup instead, and MatchTargetScales prepares a
        // temporary depth.
        if (sel.ds->BaseBlock() != zb && sel.noColour &&
            !PlaceDrawInTarget(sel, sel.ds, zb, zpsm, static_cast<uint32_t>(ZBUFRegister(NextDrawContext().ZBUF).ZBP)))
            return DrawOutcome::EndWithCleanup;
        return DrawOutcome::Continue;
    }
    // Depth at the same address as the frame gets no new target of its own. The draw goes on with
    // a null depth target, which later steps have to allow for.
    if (zbuf.ZBP == frame.FBP)
        return DrawOutcome::Continue;
    int32_t valid[2];
    GetValidSize(sel.source, sel.shuffleConfirmed, valid);
    sel.ds = textureCache->CreateTargetForDraw(static_cast<uint32_t>(word), sel.size, valid, scale, 1, true, 0, false,
                                               sel.preload, sel.depthKeep, r, sel.source);
    return sel.ds ? DrawOutcome::Continue : DrawOutcome::EndWithCleanup;
}

// Makes a draw addressed at base land in a target that begins at another block. If the offset
// points upwards, the target is enlarged at its top; any offset left over is added to the vertices
// and to everything derived from them. Finally the target's size or valid area is brought up to
// what the draw needs. A false return makes both callers end the draw.
bool GSRendererHW::PlaceDrawInTarget(DrawSelection& sel, GSTextureCache::Target* t, uint32_t base, uint32_t psm,
                                     uint32_t nextPage)
{
    // Negative when the draw's base address comes before the target's. A draw at block 2240 in a
    // target at 2176 gives 64 blocks, so 2 pages; the stored page offset drops the sign.
    const int32_t d = static_cast<int32_t>(base) - static_cast<int32_t>(t->BaseBlock());
    const int32_t pages = d / 32;
    m_target_page_offset = std::abs(pages);
    int32_t dx, dy;
    PageOffsetPixels(pages, static_cast<uint32_t>(t->TEX0.TBW), psm, dx, dy);
    const int32_t pw = Fmt(psm).pageSize[0], ph = Fmt(psm).pageSize[1];
    if (dy < 0) {
        // The target starts below the draw's base: it grows upwards so that
        // the base becomes its first row.
        const int32_t up = -dy;
        const int32_t w = t->unscaledSize[0], h = t->unscaledSize[1] + up;
        // Checked before the target is touched, so a refusal here leaves its texture, base and
        // rectangles as they were.
        if (h > TargetSizeCap(t->scale))
            return false;
        GSTexture* old = t->texture;
        // The texture moves in scaled pixels, the rectangles in unscaled ones. With up at 64 and a
        // scale of 2, a 448-row target becomes 512 rows high and its old image starts at texture
        // row 128. The size of the old texture is read before the resize, which may replace it.
        const int32_t shift = static_cast<int32_t>(std::ceil(up * t->scale));
        const GSRect to = {0, shift, old ? old->width : 0, (old ? old->height : 0) + shift};
        if (!old || !textureCache->ResizeTexture(t, w, h, true, true, to, false))
            return false;
        t->TEX0.TBP0 = base & 0x3FFF;
        // Everything recorded in the target's own coordinates must move down with the image: the
        // valid and drawn rectangles and each dirty area. One left behind would describe rows that
        // now hold something else.
        t->valid = Moved(t->valid, 0, up);
        if (!t->drawn.IsEmpty())
            t->drawn = Moved(t->drawn, 0, up);
        for (GSDirtyArea& a : t->dirty)
            a.rect = Moved(a.rect, 0, up);
        t->UpdateEndBlock();
        // A shared source borrows the target's texture, so it has to pick up the pointer the
        // target has after the resize. Its region was relative to the old first row and is reset.
        if (sel.source && sel.source->shared && sel.source->target == t) {
            sel.source->texture = t->texture;
            sel.source->region = 0;
        }
        textureCache->MergeOverlappingTargets(t, sel.source);
        sel.size[1] = std::min(sel.size[1] + up, TargetSizeCap(t->scale));
        dy = 0;
        if (dx < 0) {
            t->TEX0.TBP0 = (t->TEX0.TBP0 + static_cast<uint64_t>(dx / pw) * 32) & 0x3FFF;
            dx = 0;
        }
    }
    // What remains of the offset moves the draw rather than the target.
    if (dx || dy) {
        // Vertex positions are 12.4 fixed point, so 64 pixels are 1024 units. Sums are clamped to
        // 16 bits because a wrap would throw a vertex to the opposite edge. The loop walks the
        // vertex buffer and not the indices, so a vertex used by several primitives is moved once.
        const int32_t fx = dx * 16, fy = dy * 16;
        for (uint32_t i = 0; i < vertexQueue->tail; i++) {
            GSDrawVertex& v = vertexQueue->buffer[i];
            v.X = static_cast<uint16_t>(std::clamp(static_cast<int32_t>(v.X) + fx, 0, 0xFFFF));
            v.Y = static_cast<uint16_t>(std::clamp(static_cast<int32_t>(v.Y) + fy, 0, 0xFFFF));
        }
        ForgetVertexOrder();
        // Scissor, draw rectangle and traced bounds get the same shift as the vertices. Later
        // steps size targets and compute coverage from them, and would work on the old place if
        // one were left out.
        int32_t* sc = context->pixelScissor;
        sc[0] += dx;
        sc[2] += dx;
        sc[1] += dy;
        sc[3] += dy;
        SetDrawRectangle(Moved(DrawRectangle(), dx, dy));
        vertexTrace.min.xyzf[0] += static_cast<float>(dx);
        vertexTrace.max.xyzf[0] += static_cast<float>(dx);
        vertexTrace.min.xyzf[1] += static_cast<float>(dy);
        vertexTrace.max.xyzf[1] += static_cast<float>(dy);
        // RelayoutTarget tests this flag and then leaves the target's width and format alone,
        // since the draw covers a piece inside a larger target.
        m_target_offset_applied = t->BaseBlock() != base;
        // A negative column offset would widen the size: it stays capped.
        const int32_t cap = TargetSizeCap(t->scale);
        // The size now counts from the moved origin: with a target 640 wide and dx of 64, 576
        // columns are left. The lower bound of 1 avoids an empty size when the offset reaches the
        // target's edge.
        sel.size[0] = std::clamp(t->unscaledSize[0] - dx, 1, cap);
        sel.size[1] = std::clamp(t->unscaledSize[1] - dy, 1, cap);
    }
    int32_t size2[2];
    GetValidSize(sel.source, sel.shuffleConfirmed, size2);
    // Each axis takes the larger of the present and the needed size, so a draw that is wide but
    // short does not cut rows off the target.
    if (t->unscaledSize[0] < size2[0] || t->unscaledSize[1] < size2[1]) {
        const int32_t cap = TargetSizeCap(t->scale);
        textureCache->ResizeTexture(t, std::min(std::max(t->unscaledSize[0], size2[0]), cap),
                                    std::min(std::max(t->unscaledSize[1], size2[1]), cap), true, false, {0, 0, 0, 0},
                                    false);
    } else if ((sel.clearCandidate || NextDrawContinuesPage()) && DrawFitsInOnePage()) {
        // A target cleared or drawn page by page would grow its valid area one small rectangle at
        // a time. The area is taken up to the end of the draw's page instead, counted from the
        // target's origin.
        t->ExtendValidRect({0, 0, pw + dx, ph + dy}, true);
        // Once the page reaches the end of a row and the next draw starts at the following page,
        // the next row is counted as well. With 64-pixel pages and TBW 10, a dx of 576 gives 640,
        // the full width; for base 2240 the next page must be 71.
        if (sel.clearCandidate && dx + pw >= static_cast<int32_t>(t->TEX0.TBW) * 64 &&
            nextPage * 32 == base + 32)
            t->ExtendValidRect({0, 0, pw + dx, 2 * ph + dy}, true);
    }
    return true;
}

// Turns a source with its own texture into one that borrows the target's. Besides the texture, the
// source takes the target's layout, valid area, bit depth and alpha range, so that later checks
// treat it as read from a target. The target must outlive this use, as a plain pointer to it is
// stored.
void GSRendererHW::PointSourceAtTarget(GSTextureCache::Source& src, GSTextureCache::Target& rt)
{
    const int32_t size[2] = {rt.unscaledSize[0], rt.unscaledSize[1]};
    textureCache->ReleaseSourceTexture(&src, rt.texture, rt.scale, size, nullptr, true);
    src.fromTarget = 1;
    src.target = &rt;
    src.targetTEX0 = rt.TEX0.u64;
    src.is32Bit = rt.is32Bit;
    src.targetValid = rt.valid;
    // The target keeps its alpha range as wider integers. Without the clamp the cast would wrap,
    // and 256 would become 0.
    src.alphaMin = static_cast<uint8_t>(std::clamp(rt.alphaMin, 0, 255));
    src.alphaMax = static_cast<uint8_t>(std::clamp(rt.alphaMax, 0, 255));
}

// Used right after a render target has been created, for a source that was loaded from GS memory.
// If the texture lies in the blocks the draw writes, both describe the same memory and the source
// is pointed at the new target. The caller has checked that source and target exist. An early
// return leaves the source as it was.
void GSRendererHW::RepointSourceToTarget(DrawSelection& sel, uint64_t layout)
{
    GSTextureCache::Source* src = sel.source;
    GSTextureCache::Target* rt = sel.rt;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t spsm = src->Psm(), fpsm = static_cast<uint32_t>(frame.PSM);
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32, fbw = static_cast<uint32_t>(frame.FBW);
    const GSRect r = DrawRectangle();
    // Sharing is possible just when a pixel has the same size in both formats and they have some
    // channel in common; otherwise the target's texels could not stand for the texture's.
    if (Fmt(spsm).bpp != Fmt(fpsm).bpp || !(GSPsmChannelBits(spsm) & GSPsmChannelBits(fpsm)) || !rt->texture)
        return;
    const uint32_t first = GSLocalMemory::FirstBlockOfRect(fb, fbw, fpsm, r);
    const uint32_t last = GSLocalMemory::LastBlockOfRect(fb, fbw, fpsm, r);
    // Both ends are inclusive: a texture that starts at the last block the draw touches still
    // counts as overlapping.
    if (src->BaseBlock() < first || src->BaseBlock() > last)
        return;
    // The texture is what this draw writes: it is read from the new target.
    PointSourceAtTarget(*src, *rt);
    // The page distance becomes a pixel position inside the target, where the texture begins. The
    // subtraction is unsigned and relies on the source starting at or after the target's base.
    int32_t dx, dy;
    PageOffsetPixels(static_cast<int32_t>((src->BaseBlock() - rt->BaseBlock()) / 32),
                     static_cast<uint32_t>(rt->TEX0.TBW), rt->Psm(), dx, dy);
    const TEX0Register tex0(src->TEX0);
    // TW and TH are powers of two, so a TW of 10 means 1024 texels. Capping the exponent at 11
    // keeps the region at 2048 or less, since the 4-bit fields could hold up to 15.
    const int32_t tw = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 11);
    const int32_t th = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 11);
    const int32_t drawH = sel.shuffleConfirmed ? r.Height() / 2 : r.Height();
    GSTextureCache::SourceRegion region;
    region.SetX(dx, dx + tw);
    // The region covers the draw as well as the texture: with a TH of 8, so 256 rows, and a draw
    // 448 rows high, it spans 448 rows from dy.
    region.SetY(dy, dy + std::max(th, drawH));
    src->region = region.bits;
    const TEX0Register word(layout);
    // The target is new, so its texture does not yet hold what the source is about to read. A
    // dirty area over the draw's rectangle has it loaded from GS memory; if one is already listed,
    // none is added.
    if (rt->dirty.empty())
        rt->AddDirtyArea(r, static_cast<uint32_t>(word.PSM), static_cast<uint32_t>(word.TBW),
                         GSPsmChannelBits(rt->Psm()), Fmt(word.PSM).bpp >= 16);
}

// Size and scale: the draw's size, recorded with the frame's height, and the
// scale its targets are drawn at.
float GSRendererHW::ChooseTargetScale(DrawSelection& sel, const TargetStretch& ts)
{
    const GSConfig& cfg = ActiveGSConfig;
    const FRAMERegister& frame = ts.frame;
    const ZBUFRegister& zbuf = ts.zbuf;
    const TEX0Register& tex0 = ts.tex0;
    const PRIMRegister& prim = ts.prim;
    const ALPHARegister& alpha = ts.alpha;
    const uint32_t fb = ts.fb, fpsm = ts.fpsm;
    GSTextureCache::Source* src = ts.src;
    GSTextureCache::Target* srcTarget = ts.srcTarget;

    GetValidSize(src, sel.shuffleConfirmed, sel.size);
    // The mask stands for bits that do not count as colour: alpha and, in 16-bit formats, the low
    // three bits of each channel. An FBMSK of 0x00F8F8F8 on a 16-bit frame therefore gives all
    // ones, meaning no colour is written, and clampBlend is false.
    const uint32_t mask = Fmt(fpsm).bpp == 16 ? 0xFF070707u : 0xFF000000u;
    const bool clampBlend = (drawnEnv.COLCLAMP & 1) && prim.ABE && (mask | frame.FBMSK) != 0xFFFFFFFFu &&
                            ((alpha.A == kBlendDest && alpha.D == kBlendZeroOrFix) || BlendResultIsZero(alpha));
    // The last argument is false when depth is masked and clampBlend holds; such a draw should not
    // raise the height remembered for this frame.
    const auto recorded = textureCache->RecordTargetHeight(fb, static_cast<uint32_t>(frame.FBW), fpsm, sel.size[0],
                                                           sel.size[1], !(zbuf.ZMSK && clampBlend));
    // A draw that leaves the recorded height alone still needs its own rows.
    sel.size[1] = std::min(std::max(recorded.second, sel.size[1]), TargetSizeCap(1.0f));
    float scale = OutputScaleFactor();
    sel.scaleClass = ChooseDrawScale(src, vertexTrace.primClass != kPrimClassLine);
    m_source_native_scale = false;
    sel.scaleMatched = false;
    if (cfg.DrawScalingMode) {
        if (scale > 1.0f && sel.scaleClass == 2) {
            m_source_native_scale = (cfg.DrawScalingMode == 2 || cfg.DrawScalingMode == 4) && srcTarget &&
                                    srcTarget->scale > 1.0f;
        } else if (scale > 1.0f && sel.scaleClass == 1) {
            m_source_native_scale = srcTarget && srcTarget->scale > 1.0f;
            const TESTRegister test(m_draw_ctx.TEST);
            const bool overlaps = srcTarget && srcTarget->OverlapsBlocks(fb, static_cast<uint32_t>(frame.FBW), fpsm,
                                                                          DrawRectangle());
            // A class 1 draw keeps the upscaled size just if all of this holds: no alpha test,
            // blending on, mode 3 or higher, no fixed blend factor of 255, and no overlap between
            // the source target and the drawn blocks. Anything else falls to native scale.
            if (test.ATE || !prim.ABE || cfg.DrawScalingMode < 3 ||
                (alpha.C == kBlendZeroOrFix && alpha.FIX == 255) || overlaps)
                scale = 1.0f;
        } else if (sel.scaleClass == -1 && src && (!srcTarget || srcTarget->downscaled)) {
            int32_t res[2];
            display.GetResolution(res);
            const bool oneToOne = vertexTrace.min.uvq[0] == vertexTrace.min.xyzf[0] &&
                                  vertexTrace.max.uvq[0] == vertexTrace.max.xyzf[0] &&
                                  vertexTrace.min.uvq[1] == vertexTrace.min.xyzf[1] &&
                                  vertexTrace.max.uvq[1] == vertexTrace.max.xyzf[1];
            // A frame no wider than half the display that is copied texel for pixel follows its
            // source's scale. On a 640-wide display an FBW of 5 is 320 pixels and qualifies; an
            // FBW of 6 is 384 and does not, unless the shuffle is confirmed.
            if ((res[0] / 2 >= static_cast<int32_t>(frame.FBW) * 64 && oneToOne) || sel.shuffleConfirmed) {
                sel.scaleClass = 1;
                scale = srcTarget ? srcTarget->scale : 1.0f;
                sel.scaleMatched = true;
            }
        }
    }
    // These two adjustments come after the mode rules and override them, the second one last.
    // srcTarget is set just when ts.src is, so testing it also covers the uses of src.
    if (srcTarget && IsChannelShuffleDraw())
        scale = srcTarget->scale;
    if (sel.noDepth && !m_shuffle_batch_active && srcTarget &&
        (cfg.NativeScaleShuffles || (src->shared && sel.scaleClass < 2 && srcTarget->downscaled)) &&
        src->scale == 1.0f && (tex0.PSM == PSM_P_8 || tex0.TBP0 == fb))
        scale = 1.0f;
    // With no texture sampled, the frame's old contents matter just where the draw leaves them
    // standing, so both preserve flags are worked out again from what it overwrites.
    if (!m_texture_sampled && sel.textureInFrame) {
        sel.colourPreserve = !OverwritesFrameRgb() || sel.colourKeep;
        sel.alphaPreserve = sel.colourKeep || !WritesFrameAlpha();
    }
    return scale;
}

// The render target for FRAME: found (and the draw moved into it when it
// starts at another block), or made; a tall clear nothing holds is filled in
// memory and a split draw folded into one.
GSRendererHW::DrawOutcome GSRendererHW::SelectRenderTarget(DrawSelection& sel, const TargetStretch& ts, float scale)
{
    const GSConfig& cfg = ActiveGSConfig;
    const FRAMERegister& frame = ts.frame;
    const ZBUFRegister& zbuf = ts.zbuf;
    const TEX0Register& tex0 = ts.tex0;
    const PRIMRegister& prim = ts.prim;
    const uint32_t fb = ts.fb, zb = ts.zb, fpsm = ts.fpsm;
    GSTextureCache::Source* src = ts.src;
    GSTextureCache::Target* srcTarget = ts.srcTarget;

    // Wider than the confirmed shuffles: it includes textured draws other than sprites that read a
    // 32-bit target as 16-bit or from the frame itself. The result affects the choice of buffer
    // width and nothing else.
    const bool shuffleDraw = sel.shuffleConfirmed || IsChannelShuffleDraw() ||
                             (m_texture_sampled && vertexTrace.primClass != kPrimClassSprite && srcTarget &&
                              srcTarget->is32Bit && (Fmt(tex0.PSM).bpp == 16 || sel.sourceInFrame));
    uint32_t tbw = static_cast<uint32_t>(frame.FBW);
    uint32_t psm = fpsm;
    const GSRect r = DrawRectangle();
    if (shuffleDraw && srcTarget) {
        const uint32_t stbw = static_cast<uint32_t>(srcTarget->TEX0.TBW);
        // The source's width is used if its target has rows enough but is too narrow for the draw.
        // With a source at TBW 8 valid to 512x448 and a draw of 640x448 at FBW 10, the lookup uses
        // 8.
        if ((stbw < tbw && srcTarget->valid.y1 >= r.y1 && srcTarget->valid.x1 < r.x1) ||
            (tbw <= 2 && IsChannelShuffleDraw()))
            tbw = stbw;
    }
    // For a shuffle between two 16-bit layouts, FRAME's format says little about how the memory is
    // used. If the context in env has the same block as its frame, that frame's format is taken,
    // else that of a texture there with another format and at least 16 bits per transferred pixel.
    if (sel.shuffleConfirmed && Fmt(tex0.PSM).bpp == 16 && Fmt(fpsm).bpp == 16) {
        const GSDrawContext& c = env.ctxt[prim.CTXT];
        if (fb == FRAMERegister(c.FRAME).FBP * 32)
            psm = static_cast<uint32_t>(FRAMERegister(c.FRAME).PSM);
        else if (fb == TEX0Register(c.TEX0).TBP0 && TEX0Register(c.TEX0).PSM != fpsm &&
                 Fmt(TEX0Register(c.TEX0).PSM).transferBpp >= 16)
            psm = static_cast<uint32_t>(TEX0Register(c.TEX0).PSM);
    }
    GSRect lookup = r;
    if (sel.shuffleConfirmed && Fmt(psm).bpp == 32 && srcTarget) {
        if (std::abs(srcTarget->unscaledSize[0] - r.Width() / 2) >= 9)
            lookup = {r.x0 / 2, r.y0, r.x1 / 2, r.y1};
        else
            lookup = {r.x0, r.y0 / 2, r.x1, r.y1 / 2};
    }
    const bool keepScale = cfg.DrawScalingMode ? (((sel.scaleClass == -1 || sel.scaleClass == 1) && sel.scaleMatched) ||
                                                  !src || !srcTarget || !srcTarget->downscaled) &&
                                                     sel.clearCandidate != 1
                                               : sel.clearCandidate == 2;
    // Distance in blocks from the depth target's base to ZBUF's, so the lookup can look for a
    // render target at a matching offset. It is -1 when there is no depth target to go by.
    const int dsOffset = sel.ds && !sel.noDepth ? static_cast<int>(zb) - static_cast<int>(sel.ds->BaseBlock()) : -1;
    float lookupScale = scale;
    // Clearing bit 1 and comparing with 1 accepts modes 1 and 3. In these, a scaled source makes
    // the lookup ask for the full output scale, though the chosen scale is lower.
    if (src && src->scale != 1.0f && (cfg.DrawScalingMode & ~2u) == 1 && !sel.shuffleConfirmed)
        lookupScale = OutputScaleFactor();
    uint64_t word = LayoutWord(fb, tbw, psm);
    sel.rt = textureCache->FindTarget(word, sel.size, lookupScale, 0, true, static_cast<uint32_t>(frame.FBMSK),
                                      sel.preload, sel.colourPreserve, sel.alphaPreserve, &lookup, sel.shuffleConfirmed,
                                      sel.clearCandidate != 0 && fb != zb, keepScale, src, sel.ds, dsOffset);
    if (sel.rt && sel.rt->BaseBlock() != fb) {
        if (!PlaceDrawInTarget(sel, sel.rt, fb, fpsm,
                               static_cast<uint32_t>(FRAMERegister(NextDrawContext().FRAME).FBP)))
            return DrawOutcome::EndWithCleanup;
        return DrawOutcome::Continue;
    }
    if (sel.rt)
        return DrawOutcome::Continue;

    if (sel.clearCandidate && r.y1 >= kTallDraw) {
        // A tall clear with nothing holding it is filled in memory.
        const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
        const uint32_t frameEnd = GSLocalMemory::LastBlockOfRectUnwrapped(fb, fbw, fpsm, r);
        const uint32_t depthEnd = GSLocalMemory::LastBlockOfRectUnwrapped(zb, fbw, static_cast<uint32_t>(zbuf.PSM), r);
        // A sprite takes its Z from its second vertex, hence index 1; the minimum falls back to
        // index 0 for a single index. The fill is told whether this Z and the clear colour are
        // zero, and the draw ends here whatever TryFillClear returns.
        const GSDrawVertex& v = vertexQueue->buffer[indexQueue->buffer[std::min<uint32_t>(1, indexQueue->count - 1)]];
        TryFillClear(sel.noColour, sel.colourPreserve, !sel.colourPreserve && ClearColour() == 0, frameEnd, sel.noDepth,
                     sel.depthKeep, !sel.depthKeep && v.Z == 0, depthEnd);
        return DrawOutcome::EndWithCleanup;
    }
    // The integer arithmetic comes to twice FBW: for 5 it is 11 / 2 = 5, times 2 = 10. A source
    // target at least that wide gives its buffer width to the new target, so consecutive page
    // draws share one layout.
    if (NextDrawContinuesPage() && srcTarget && srcTarget->BaseBlock() <= fb &&
        srcTarget->TEX0.TBW >= (frame.FBW * 2 + 1) / 2 * 2)
        word = LayoutWord(fb, static_cast<uint32_t>(srcTarget->TEX0.TBW), psm);
    if (sel.shuffleConfirmed && TryFoldSplitDraw(word, lookup)) {
        // The texture and the frame start at the same block, so cached data for that memory is out
        // of date once the folded draw is done.
        if (fb == tex0.TBP0)
            textureCache->InvalidateWrittenMemory(GSAddressHelper::Make(fb, static_cast<uint32_t>(frame.FBW), fpsm), r,
                                                  true);
        return DrawOutcome::EndWithCleanup;
    }
    sel.preserveAny = sel.colourPreserve || sel.alphaPreserve || sel.shuffleConfirmed;
    // Class -1 has no scale of its own preference: the new target follows the source target, else
    // the depth target, else native size.
    float createScale = scale;
    if (!sel.clearCandidate && cfg.DrawScalingMode && sel.scaleClass == -1)
        createScale = srcTarget ? srcTarget->scale : sel.ds ? sel.ds->scale : 1.0f;
    int32_t valid[2];
    GetValidSize(src, sel.shuffleConfirmed, valid);
    sel.rt = textureCache->CreateTargetForDraw(static_cast<uint32_t>(word), sel.size, valid, createScale, 0, true,
                                               static_cast<uint32_t>(frame.FBMSK), false, sel.preload, sel.preserveAny,
                                               lookup, src);
    if (!sel.rt)
        return DrawOutcome::EndWithCleanup;
    if (NextDrawContinuesPage() && frame.FBW == 1)
        sel.rt->ExtendValidRect({0, 0, Fmt(psm).pageSize[0], Fmt(psm).pageSize[1]}, true);
    if (src && !src->fromTarget)
        RepointSourceToTarget(sel, word);
    return DrawOutcome::Continue;
}

// One scale for both targets (and a shared source), taken from the render
// target.
void GSRendererHW::MatchTargetScales(DrawSelection& sel, const TargetStretch& ts, float scale)
{
    GSTextureCache::Source* src = ts.src;
    if (sel.rt && sel.ds)
        PrepareTemporaryDepth(sel);
    // The lookup or a move may have resized the render target. A source that borrows its texture
    // must repeat the new pointer, scale and size before it is sampled.
    if (src && src->shared && sel.rt && src->target == sel.rt) {
        src->texture = sel.rt->texture;
        src->scale = sel.rt->scale;
        src->unscaledSize[0] = sel.rt->unscaledSize[0];
        src->unscaledSize[1] = sel.rt->unscaledSize[1];
    }
    // Both targets are bound to one draw and need the same scale; the depth target is the one to
    // give way. The new scale is set before the resize and put back if that fails, so scale and
    // texture keep agreeing.
    if (sel.rt && sel.ds && sel.ds->scale != sel.rt->scale) {
        const float old = sel.ds->scale;
        sel.ds->scale = sel.rt->scale;
        GSTexture* t = sel.ds->texture;
        if (!t || !textureCache->ResizeTexture(sel.ds, sel.ds->unscaledSize[0], sel.ds->unscaledSize[1], false, true,
                                               {0, 0, t->width, t->height}, false))
            sel.ds->scale = old;
        else
            sel.ds->downscaled = sel.rt->downscaled;
    }
    sel.scale = sel.rt ? sel.rt->scale : sel.ds ? sel.ds->scale : scale;
    // A 24-bit frame does not write alpha, so the target's alpha has to survive the draw if either
    // half of it holds valid data.
    if (sel.rt && Fmt(ts.fpsm).transferBpp == 24)
        sel.alphaPreserve |= !sel.rt->alphaLowValid ? sel.rt->alphaHighValid != 0 : true;
}

// Layout updates: a target drawn with another buffer width takes it.
void GSRendererHW::RelayoutTarget(const DrawSelection& sel, const TargetStretch& ts, GSTextureCache::Target* t,
                                  uint32_t lbw, uint32_t lpsm)
{
    if (!t || m_target_offset_applied)
        return;
    const FRAMERegister& frame = ts.frame;
    const ZBUFRegister& zbuf = ts.zbuf;
    const PRIMRegister& prim = ts.prim;
    const ALPHARegister& alpha = ts.alpha;
    GSTextureCache::Source* src = ts.src;
    const bool readsDest =
        prim.ABE && !BlendingHasNoEffect() && (alpha.A == kBlendDest || alpha.B == kBlendDest || alpha.D == kBlendDest);
    // A draw that overwrites without reading the destination can leave the layout alone. It is
    // updated when blending reads the frame, for a possible clear, or when the format changes.
    if (!(readsDest || sel.clearCandidate || lpsm != t->Psm()))
        return;
    const uint32_t written = ~static_cast<uint32_t>(frame.FBMSK) & Fmt(lpsm).frameBitMask;
    const bool widthChanged = t->TEX0.TBW != lbw;
    if (widthChanged && (written || !t->colorValid) && t->kind == 0) {
        if (!zbuf.ZMSK) {
            if ((frame.FBMSK >> 24) & 0x0F)
                t->alphaLowValid = 0;
            if ((frame.FBMSK >> 28) & 0x0F)
                t->alphaHighValid = 0;
        }
        // Rows of the new width hold lbw * 64 pixels, so columns beyond that are no longer part of
        // the target. A width of 0 is treated as 1, or the valid area would vanish.
        t->ClampValidRect({0, 0, static_cast<int32_t>(std::max(lbw, 1u)) * 64, t->unscaledSize[1]});
    }
    // A draw less than a page wide with a width of 1 says little about the layout of the whole
    // target, which keeps its old width and format.
    if (lbw == 1 && DrawRectangle().Width() < Fmt(lpsm).pageSize[0])
        return;
    if (widthChanged && ActiveGSConfig.TargetRearrange)
        textureCache->RearrangeTarget(t, lbw, !(src && src->shared && src->target == t));
    t->TEX0.TBW = lbw & 0x3F;
    t->SetPsm(lpsm & 0x3F);
}

// A screen-covering quad of sprites becomes one sprite.
void GSRendererHW::MergeScreenQuadSprites(const PRIMRegister& prim)
{
    // Merging is limited to sprites of one colour, and textured ones must form a regular quad;
    // otherwise one sprite could not reproduce the strips. Fewer than 3 indices are a single
    // sprite already.
    if (m_shuffle_batch_active || vertexTrace.primClass != kPrimClassSprite || indexQueue->count < 3 ||
        (prim.TME && !IsSpriteQuadDraw()) || (vertexTrace.equal & VertexTrace::kEqualRgba) != VertexTrace::kEqualRgba)
        return;
    int32_t fbsize[2][2];
    display.GetFramebufferSize(fbsize[0], 0);
    display.GetFramebufferSize(fbsize[1], 1);
    const GSRect r = DrawRectangle();
    bool screen = false;
    // Either display circuit may match, and each side may differ by one pixel: 640x447 still
    // passes for 640x448.
    for (auto& s : fbsize)
        screen |= std::abs(r.Width() - s[0]) <= 1 && std::abs(r.Height() - s[1]) <= 1;
    if (!screen)
        return;
    GSDrawVertex* v = vertexQueue->buffer;
    const uint16_t* ix = indexQueue->buffer;
    GSDrawVertex a = v[ix[0]], b = v[ix[1]];
    const GSDrawVertex& last = v[ix[indexQueue->count - 1]];
    // The order matters. The first vertex takes Z, colour, Q and fog from the second one before
    // that vertex receives the last one's position, texture coordinates and Q. Two strips, 0 to
    // 320 and 320 to 640, become one from 0 to 640. The copies are written back last, since the
    // final vertex is read from the same buffer.
    a.Z = b.Z;
    std::copy(b.RGBA, b.RGBA + 4, a.RGBA);
    a.Q = b.Q;
    a.FOG = b.FOG;
    b.X = last.X;
    b.Y = last.Y;
    b.UV = last.UV;
    b.S = last.S;
    b.T = last.T;
    b.Q = last.Q;
    v[0] = a;
    v[1] = b;
    indexQueue->buffer[0] = 0;
    indexQueue->buffer[1] = 1;
    vertexTrace.equal |= VertexTrace::kEqualRgba | VertexTrace::kEqualZ | VertexTrace::kEqualF;
    SetQueueCounts(2, 2);
}

// The size both targets take for the draw, capped at what can be allocated.
void GSRendererHW::TargetSizeForDraw(const DrawSelection& sel, int32_t& W, int32_t& H)
{
    // While a temporary depth texture stands in for the depth target, its size is what the draw
    // has to fit; dividing by the scale brings it back to unscaled pixels. A missing target counts
    // as 0 and drops out of the maximum.
    const auto dims = [&](const GSTextureCache::Target* t, int axis) {
        if (!t)
            return 0;
        if (t == sel.ds && m_temp_depth_active && textureCache->TemporaryTexture())
            return static_cast<int32_t>(
                (axis ? textureCache->TemporaryTexture()->height : textureCache->TemporaryTexture()->width) / t->scale);
        return t->unscaledSize[axis];
    };
    const int32_t cap = TargetSizeCap(sel.scale);
    W = std::max({dims(sel.ds, 0), dims(sel.rt, 0), sel.size[0]});
    H = std::max({dims(sel.ds, 1), dims(sel.rt, 1), sel.size[1]});
    if (W > cap || H > cap) {
        // Reported once per run; a game that exceeds the limit would otherwise repeat the message
        // with every draw.
        static bool reported = false;
        if (!reported) {
            reported = true;
            GSDevWarningPrintf("HW: draw needs a %dx%d target, drawn at %dx%d", W, H, std::min(W, cap),
                               std::min(H, cap));
        }
        W = std::min(W, cap);
        H = std::min(H, cap);
    }
}

// A draw with the destination-alpha test by DATM keeps the rectangles, but
// the pixels it writes are drawn data all the same: without them in the drawn
// rectangle the write-back leaves GS memory as it was. True: handled so.
bool GSRendererHW::SizeTargetsForDateDraw(const DrawSelection& sel, const TargetStretch& ts, int32_t W, int32_t H)
{
    // Both bits are needed, DATE to enable the test and DATM to ask for a set alpha bit. On true,
    // SelectTargets returns at once, so the general growth steps do not run for this draw.
    const TESTRegister test(m_draw_ctx.TEST);
    if (!(test.DATE && test.DATM))
        return false;
    const ZBUFRegister& zbuf = ts.zbuf;
    const GSRect r = DrawRectangle();
    const bool loads = !m_texture_shuffle.kind && !m_shuffle_batch_active;
    for (GSTextureCache::Target* t : {sel.rt, sel.ds})
        if (t) {
            textureCache->ResizeTexture(t, W, H, true, false, {0, 0, 0, 0}, false);
            const GSRect drawn = Intersect(r, SizeRect(t));
            if (drawn.IsEmpty() || (t != sel.rt && zbuf.ZMSK))
                continue;
            // What the draw reaches past the target's valid area (rows the
            // resize added) holds GS memory, not the new texture's zeros.
            if (loads && (t == sel.rt || !m_temp_depth_active)) {
                // The old area is copied before it grows, as MarkNewlyValidDirty needs it to tell
                // which part is new.
                const GSRect oldValid = t->valid;
                t->ExtendValidRect(drawn, true);
                t->MarkNewlyValidDirty(oldValid);
            }
            t->UpdateDrawnRect(drawn, true);
        }
    return true;
}

// Whether the draw's rectangle grows the render target's (or the depth
// target's) valid area as it is drawn, or only as a bounding box. The depth
// target goes by the depth the draw writes: a draw that masks every colour
// bit still writes depth outside the area it had.
bool GSRendererHW::DrawGrowsValidArea(const DrawSelection& sel, const TargetStretch& ts, const GSRect& r, bool depth)
{
    const FRAMERegister& frame = ts.frame;
    const TESTRegister test(m_draw_ctx.TEST);
    const uint32_t ch = sel.rt ? Fmt(sel.rt->Psm()).frameBitMask : Fmt(ts.fpsm).frameBitMask;
    // Nothing written means nothing to grow by. The colour check looks just at bits the format
    // has, so masking the upper 8 bits of a 24-bit frame makes no difference.
    if (depth ? !DepthWritten(test, ts.zbuf) : (~static_cast<uint32_t>(frame.FBMSK) & ch) == 0)
        return false;
    const bool plain = !sel.clearCandidate && !m_texture_shuffle.kind && !m_shuffle_batch_active;
    const bool never = test.ATE && test.ATST == kAtstNever;
    if (plain && !never)
        return true;
    // Every pixel fails the alpha test, so AFAIL decides. Depth is sure to be written here, since
    // DepthWritten has already ruled out everything but ZB_ONLY; colour needs FB_ONLY or RGB_ONLY.
    if (plain && never)
        return depth || test.AFAIL == kAfailFbOnly || test.AFAIL == kAfailRgbOnly;
    int32_t res[2];
    display.GetResolution(res);
    // Clears and shuffle batches may reach far past the picture, so they grow the area just up to
    // twice the display height: with 448 lines, a bottom edge of 896 is accepted and 897 is not.
    return 2 * res[1] >= r.y1 && !m_texture_shuffle.kind;
}

// The render target resized for the draw, its valid and drawn rectangles
// grown, and rows it gains filled from an overlapping target or GS memory.
void GSRendererHW::GrowRenderTarget(DrawSelection& sel, const TargetStretch& ts, const TargetGrowth& g)
{
    GSTextureCache::Target* rt = sel.rt;
    GSTextureCache::Source* src = ts.src;
    GSTextureCache::Target* srcTarget = ts.srcTarget;
    const uint32_t fpsm = ts.fpsm;
    const GSRect& r = g.rect;
    const int32_t W = g.width, H = g.height;
    const bool grow = g.grow, fullWidthClear = g.fullWidthClear;
    // Height, end block and whether the draw already fitted are noted before the resize, because
    // later steps compare against them to find out what was gained.
    const int32_t oldH = rt->unscaledSize[1];
    const uint32_t oldEnd = rt->endBlock;
    const bool holds = rt->unscaledSize[0] >= W && rt->unscaledSize[1] >= H && Contains(rt->valid, r);
    textureCache->ResizeTexture(rt, std::max(W, 1), std::max(H, 1), true, false, {0, 0, 0, 0}, false);
    if (!m_texture_shuffle.kind && !m_shuffle_batch_active) {
        if (rt->drawn.IsEmpty() && !rt->dirty.empty() && oldH < H && (sel.colourPreserve || sel.alphaPreserve)) {
            // Bits 0 to 2 stand for colour and bit 3 for alpha. One of the two flags is set here,
            // so the last case is alpha alone.
            const uint32_t channels = sel.colourPreserve ? (sel.alphaPreserve ? 15u : 7u) : 8u;
            rt->AddDirtyArea({0, rt->valid.y1, rt->unscaledSize[0], H}, rt->Psm(), static_cast<uint32_t>(rt->TEX0.TBW),
                             channels, 0);
            textureCache->RecordTargetHeight(rt->BaseBlock(), static_cast<uint32_t>(rt->TEX0.TBW), rt->Psm(), 0, H,
                                             true);
        }
        // A clear that covers everything down to the old bottom leaves nothing of the earlier
        // contents, so the rectangles may shrink to it. Otherwise they are just cut to the
        // target's size.
        if (fullWidthClear && r.y1 >= rt->valid.y1) {
            rt->ClampValidRect(r);
            rt->ClampDrawnRect(r);
        } else {
            rt->ClampValidRect(SizeRect(rt));
            rt->ClampDrawnRect(SizeRect(rt));
        }
    }
    if (!holds && ActiveGSConfig.TextureInsideTargetLevel)
        textureCache->MergeOverlappingTargets(rt, src);
    GSRect vr = Intersect(r, {0, 0, W, H});
    // Where the source target holds no valid pixels, the draw has nothing meaningful to write, so
    // that part is not declared valid.
    if ((sel.clearCandidate && srcTarget) || (m_texture_shuffle.kind && srcTarget && srcTarget != rt))
        vr = Intersect(vr, srcTarget->valid);
    const GSRect oldValid = rt->valid;
    // A draw under the destination alpha test reads the frame's alpha where
    // it draws, though it may write no colour bit: GS memory there, not the
    // resized texture's zeros. Shuffles load nothing from GS memory, so
    // their draws grow the valid area only as they would without the test.
    const bool readsAlpha = TESTRegister(m_draw_ctx.TEST).DATE && fpsm != PSM_C_24 && !m_texture_shuffle.kind &&
                            !m_shuffle_batch_active;
    if (!vr.IsEmpty())
        rt->ExtendValidRect(vr, grow || readsAlpha);
    bool overlapCopied = false;
    // Looks for another target in the memory just gained. Its image is copied from its top to
    // below the old rows: 448 old rows at scale 2 put it at texture row 896. Colour is then marked
    // for preservation, so that the copy is not discarded before the draw.
    if (!vr.IsEmpty() && oldH < H && rt->endBlock != oldEnd) {
        GSTextureCache::Target* o = textureCache->FindOverlappingTarget(rt, 0, fpsm);
        if (o && o != rt && o->texture && rt->texture && GSPsmSharesBits(o->Psm(), rt->Psm())) {
            const int32_t oldTexH = static_cast<int32_t>(std::ceil(oldH * rt->scale));
            const int32_t w = std::min(o->texture->width, rt->texture->width);
            const int32_t h = std::min(o->texture->height, rt->texture->height - oldTexH);
            if (w > 0 && h > 0 && oldTexH >= 0) {
                GSDevice* device = GSGetCurrentDevice();
                if (device)
                    device->CopyTextureRect(o->texture, rt->texture, {0, 0, w, h}, 0, static_cast<uint32_t>(oldTexH));
                overlapCopied = true;
                sel.colourPreserve = true;
                sel.overlapCopied[0] = o;
            }
        }
    }
    // The overlapping target's copy holds the new rows; else GS memory does.
    if (!overlapCopied && !m_texture_shuffle.kind && !m_shuffle_batch_active)
        rt->MarkNewlyValidDirty(oldValid);
    if (!vr.IsEmpty())
        rt->UpdateDrawnRect(vr, grow);
}

// The depth target resized for the draw and its rectangles grown.
void GSRendererHW::GrowDepthTarget(DrawSelection& sel, const TargetGrowth& g)
{
    GSTextureCache::Target* ds = sel.ds;
    const GSRect& r = g.rect;
    const int32_t W = g.width, H = g.height;
    const bool fullWidthClear = g.fullWidthClear;
    textureCache->ResizeTexture(ds, std::max(W, 1), std::max(H, 1), true, false, {0, 0, 0, 0}, false);
    if (m_temp_depth_active)
        ResizeTemporaryDepth(sel, W, H);
    if (!m_texture_shuffle.kind && !m_shuffle_batch_active) {
        const GSRect c = fullWidthClear && r.y1 >= ds->valid.y1 ? r : SizeRect(ds);
        ds->ClampValidRect(c);
        ds->ClampDrawnRect(c);
    }
    GSRect vr = Intersect(r, {0, 0, W, H});
    // The temporary depth is drawn in the render target's coordinates. The rectangle is moved by
    // the page offset between the two before it is recorded in the depth target's own.
    if (m_temp_depth_active && sel.rt) {
        const PixelOffset o = DepthPageOffset(sel);
        vr = Intersect(Moved(vr, o.dx, o.dy), SizeRect(ds));
    }
    if (!vr.IsEmpty()) {
        const GSRect oldValid = ds->valid;
        // A draw that tests depth without writing it reads what lies past
        // the valid area too: GS memory, not the resized texture's zeros.
        const bool reads = TESTRegister(m_draw_ctx.TEST).ZTE && DepthTestReads(m_draw_ctx.TEST);
        ds->ExtendValidRect(vr, g.depthGrow || reads);
        // The temporary depth texture is drawn instead and copied back.
        if (!m_texture_shuffle.kind && !m_shuffle_batch_active && !m_temp_depth_active)
            ds->MarkNewlyValidDirty(oldValid);
        ds->UpdateDrawnRect(vr, g.depthGrow);
    }
}

// Depth is chosen first, since the render target lookup uses it. Then scales are matched, the
// source finished, layouts updated and overlapping targets merged; sizes and rectangles come last
// because they depend on all of that. Any outcome other than Continue is passed straight to the
// caller.
GSRendererHW::DrawOutcome GSRendererHW::SelectTargets(DrawSelection& sel)
{
    // The draw as the stretch begins: the steps read it so even where one
    // step changes the draw context or the source for the next.
    TargetStretch ts;
    ts.frame = FRAMERegister(m_draw_ctx.FRAME);
    ts.zbuf = ZBUFRegister(m_draw_ctx.ZBUF);
    ts.tex0 = TEX0Register(m_draw_ctx.TEX0);
    ts.prim = PRIMRegister(drawnEnv.PRIM);
    ts.alpha = ALPHARegister(context->ALPHA);
    ts.fb = static_cast<uint32_t>(ts.frame.FBP) * 32;
    ts.zb = static_cast<uint32_t>(ts.zbuf.ZBP) * 32;
    ts.fpsm = static_cast<uint32_t>(ts.frame.PSM);
    // Null unless a texture is really sampled, so the steps can test ts.src alone. srcTarget is
    // set just when that source was taken from a target.
    ts.src = m_texture_sampled ? sel.source : nullptr;
    ts.srcTarget = ts.src && ts.src->fromTarget ? ts.src->target : nullptr;
    const FRAMERegister& frame = ts.frame;
    const ZBUFRegister& zbuf = ts.zbuf;
    const uint32_t fpsm = ts.fpsm;

    const float scale = ChooseTargetScale(sel, ts);
    if (!sel.noDepth) {
        const DrawOutcome o = SelectDepthTarget(sel, scale);
        if (o != DrawOutcome::Continue)
            return o;
    }
    if (!sel.noColour) {
        const DrawOutcome o = SelectRenderTarget(sel, ts, scale);
        if (o != DrawOutcome::Continue)
            return o;
    }
    MatchTargetScales(sel, ts, scale);
    // Reached when the first call went on without a target, as it does for depth at the frame's
    // own address. The render target exists by now, so the lookup runs again at its scale.
    if (!sel.ds && !sel.noDepth) {
        const DrawOutcome o = SelectDepthTarget(sel, sel.scale);
        if (o != DrawOutcome::Continue)
            return o;
    }

    const DrawOutcome follow = FinishTextureSource(sel);
    if (follow != DrawOutcome::Continue)
        return follow;
    if (sel.rt)
        sel.rt->is32Bit = m_texture_shuffle.kind != 0 || Fmt(fpsm).bpp != 16;
    if (sel.ds)
        sel.ds->is32Bit = Fmt(zbuf.PSM).bpp != 16;
    // Shuffles address the target through another layout than its own; taking over their width and
    // format would misdescribe what it holds.
    if (!m_shuffle_batch_active && !m_texture_shuffle.kind) {
        RelayoutTarget(sel, ts, sel.rt, static_cast<uint32_t>(frame.FBW), fpsm);
        RelayoutTarget(sel, ts, sel.ds, static_cast<uint32_t>(frame.FBW), static_cast<uint32_t>(zbuf.PSM));
    }
    MergeScreenQuadSprites(ts.prim);
    textureCache->MergeOverlappingTargets(sel.rt, ts.src);
    textureCache->MergeOverlappingTargets(sel.ds, ts.src);
    if (sel.rt)
        GSTextureCache::UpdateAlphaValidity(sel.rt, sel.rt->Psm(), sel.fm);
    if (sel.ds)
        GSTextureCache::UpdateAlphaValidity(sel.ds, static_cast<uint32_t>(zbuf.PSM), sel.zm);

    // Sizes and rectangles before the draw.
    TargetGrowth g;
    TargetSizeForDraw(sel, g.width, g.height);
    if (SizeTargetsForDateDraw(sel, ts, g.width, g.height))
        return DrawOutcome::Continue;
    g.rect = DrawRectangle();
    g.grow = DrawGrowsValidArea(sel, ts, g.rect, false);
    g.depthGrow = DrawGrowsValidArea(sel, ts, g.rect, true);
    // Holds for a clear that starts at the origin, ends on page boundaries, keeps no old colour
    // and is not one page of a longer run. The growth steps may then shrink the rectangles to the
    // draw.
    g.fullWidthClear = sel.clearCandidate && g.rect.x0 == 0 && g.rect.y0 == 0 &&
                       GSLocalMemory::RectOnPageBoundaries(fpsm, g.rect) && !sel.colourPreserve &&
                       !NextDrawContinuesPage();
    if (sel.rt)
        GrowRenderTarget(sel, ts, g);
    if (sel.ds)
        GrowDepthTarget(sel, g);
    if (m_texture_shuffle.kind)
        SwapShuffleTexture(sel);
    return DrawOutcome::Continue;
}

// Runs at the end of SelectTargets, when the target has its final size. It applies if the source
// borrows the render target's own texture under a 16-bit format; all other draws return without a
// change.
void GSRendererHW::SwapShuffleTexture(DrawSelection& sel)
{
    GSTextureCache::Source* src = m_texture_sampled ? sel.source : nullptr;
    GSTextureCache::Target* rt = sel.rt;
    if (!src || !rt || !src->shared || src->texture != rt->texture || !rt->texture || Fmt(src->Psm()).bpp != 16)
        return;
    // A texture shuffle reading its own target: the target takes the other
    // layout's height, and the old texture stays with the source.
    GSTexture* old = rt->texture;
    const int32_t oldSize[2] = {rt->unscaledSize[0], rt->unscaledSize[1]};
    const int32_t h = Fmt(rt->Psm()).bpp == 16 ? oldSize[1] * 2 : std::max(oldSize[1] / 2, 1);
    if (h > TargetSizeCap(rt->scale))
        return;
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const bool giveOld = Fmt(tex0.PSM).bpp >= 16;
    if (!textureCache->ResizeTexture(rt, oldSize[0], h, true, false, {0, 0, 0, 0}, giveOld))
        return;
    if (!giveOld)
        return;
    // The old texture now belongs to the source and no longer counts towards the targets' memory.
    // The minimum keeps the unsigned total from wrapping below zero. Size and pointer were saved
    // before the resize, because the target has new ones by now.
    textureCache->targetBytes -= std::min(textureCache->targetBytes, GSTextureCache::TextureBytes(old));
    textureCache->ReleaseSourceTexture(src, old, rt->scale, oldSize, nullptr, false);
    src->TEX0.PSM = tex0.PSM;
}

// Meant for after the draw: marks what was drawn as valid and completes a temporary depth. The
// growth rule for colour is that of DrawGrowsValidArea, but it is entered by sel.fm instead of
// FBMSK.
void GSRendererHW::UpdateTargetsAfterDraw(DrawSelection& sel)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const TESTRegister test(m_draw_ctx.TEST);
    const GSRect r = DrawRectangle();
    if (sel.rt && (Fmt(frame.PSM).frameBitMask & ~sel.fm)) {
        const bool plain = !sel.clearCandidate && !m_texture_shuffle.kind && !m_shuffle_batch_active;
        const bool never = test.ATE && test.ATST == kAtstNever;
        bool grow = plain && !never;
        if (plain && never)
            grow = test.AFAIL == kAfailFbOnly || test.AFAIL == kAfailRgbOnly;
        else if (!plain) {
            int32_t res[2];
            display.GetResolution(res);
            grow = 2 * res[1] >= r.y1 && !m_texture_shuffle.kind;
        }
        sel.rt->ExtendValidRect(Intersect(r, SizeRect(sel.rt)), grow);
    }
    // The temporary depth is completed just if the draw could write depth; otherwise it has
    // nothing new for the depth target.
    if (sel.ds && sel.zm != 0xFFFFFFFFu && DepthWritten(test, zbuf))
        FinishTemporaryDepth(sel);
}
