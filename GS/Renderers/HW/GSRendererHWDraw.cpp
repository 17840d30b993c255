// The hardware renderer's draw path: one flushed GS draw through the early
// skips, the clear and palette shortcuts, source and target selection, the
// configuration and device issue, and the texture cache's bookkeeping after.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "GSRendererHWSelection.h"
#include "Renderers/Common/HWDrawHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace hwselect;

namespace {

// A clear reaching this row is laid out again as a wider frame.
constexpr int32_t kTallFrameRows = 1024;

// The vertex trace's bound plus 0.4, to the nearest integer, ties to even.
int32_t RoundBound(float v)
{
    // The bias moves the rounding point below the half: 10.0625 gives 10, but 10.125 becomes
    // 10.525 and gives 11.
    return static_cast<int32_t>(std::nearbyint(v + 0.4f));
}

// Whether coverage alpha 128 passes the test as set.
bool CoveragePasses(uint32_t atst, uint32_t aref)
{
    // The comparisons are turned round, with the reference on the left: case 2, less than, passes
    // when 128 < aref. Values 0 and 1 both fall to false, although 1 means always pass, so the
    // caller has to keep those two away from here.
    switch (atst) {
    case 2: return aref > 128;
    case 3: return aref >= 128;
    case 4: return aref == 128;
    case 5: return aref <= 128;
    case 6: return aref < 128;
    case 7: return aref != 128;
    default: return false;
    }
}

// A texture shuffle's FBMSK in the 5-5-5-1 form a 16-bit write keeps,
// repeated in both halves.
uint32_t ShuffleWrittenMask(uint32_t fbmsk)
{
    // Each colour keeps its top five mask bits and alpha its top one. A mask of 0x000000F8 gives
    // 0x001F001F, and 0xFF000000 gives 0x80008000.
    const uint32_t r = (fbmsk >> 3) & 0x1F, g = (fbmsk >> 11) & 0x1F, b = (fbmsk >> 19) & 0x1F, a = fbmsk >> 31;
    const uint32_t half = r | (g << 5) | (b << 10) | (a << 15);
    return half | (half << 16);
}

}  // namespace

bool GSRendererHW::DrawIsEmptyPoint() const
{
    const VertexTrace& vt = vertexTrace;
    // The casts truncate towards zero, so a coordinate strictly between -1 and 1 counts as the
    // origin.
    const bool origin = static_cast<int32_t>(vt.min.xyzf[0]) == 0 && static_cast<int32_t>(vt.min.xyzf[1]) == 0 &&
                        static_cast<int32_t>(vt.max.xyzf[0]) == 0 && static_cast<int32_t>(vt.max.xyzf[1]) == 0;
    const bool black = vt.max.rgba[0] == 0 && vt.max.rgba[1] == 0 && vt.max.rgba[2] == 0 && vt.max.rgba[3] == 0;
    return origin && (vt.equal & VertexTrace::kEqualRgba) == VertexTrace::kEqualRgba && black &&
           PRIMRegister(drawnEnv.PRIM).PRIM == 0 && PrimType() != 0;
}

// Builds a half-open rectangle, right and bottom edges excluded, from the vertex bounds and
// publishes it through SetDrawRectangle. False means that the scissor leaves nothing to draw, and
// DrawPrimitives then drops the draw.
bool GSRendererHW::ComputeDrawRectangle()
{
    const VertexTrace& vt = vertexTrace;
    int32_t r[4] = {RoundBound(vt.min.xyzf[0]), RoundBound(vt.min.xyzf[1]), RoundBound(vt.max.xyzf[0]),
                    RoundBound(vt.max.xyzf[1])};
    // A point lands on its nearest pixel, halves going to the larger: one a
    // quarter past a pixel is on it, not on the next one.
    if (vt.primClass == GS_POINT_CLASS) {
        r[2] = static_cast<int32_t>(std::floor(vt.max.xyzf[0] + 0.5f));
        r[3] = static_cast<int32_t>(std::floor(vt.max.xyzf[1] + 0.5f));
    }
    // A triangle or sprite covers every pixel below its largest coordinate:
    // one that ends a sixteenth past a pixel draws it too.
    if (vt.primClass == GS_TRIANGLE_CLASS || vt.primClass == GS_SPRITE_CLASS) {
        r[2] = static_cast<int32_t>(std::ceil(vt.max.xyzf[0]));
        r[3] = static_cast<int32_t>(std::ceil(vt.max.xyzf[1]));
    }
    // A one-pixel-wide draw still covers its column. A point or a line end
    // on the largest coordinate draws that pixel too, so their rectangle
    // takes it in (it is the device's scissor and the targets' drawn area).
    const bool endsDrawn = vt.primClass == GS_POINT_CLASS || vt.primClass == GS_LINE_CLASS;
    // Their pixels are the nearest ones, which on the smallest coordinate
    // may lie below it (a line from x 51.125 starts in column 51).
    if (endsDrawn) {
        r[0] = static_cast<int32_t>(std::floor(vt.min.xyzf[0] + 0.5f));
        r[1] = static_cast<int32_t>(std::floor(vt.min.xyzf[1] + 0.5f));
    }
    if (r[2] == r[0] || endsDrawn)
        r[2]++;
    if (r[3] == r[1] || endsDrawn)
        r[3]++;
    // AA1 edges with coverage draw a pixel past the primitive on each side.
    if (IsCoverageAlphaSupported()) {
        r[0]--;
        r[1]--;
        r[2]++;
        r[3]++;
    }
    // This copy is taken after the widening for edges but before the scissor, so it can reach
    // outside the frame.
    std::copy(r, r + 4, hwDrawRectUnclipped);
    const int32_t* sc = context->pixelScissor;
    // Both edges are clamped, so a rectangle wholly outside collapses: columns 700 to 710 against
    // a scissor of 0 to 640 become 640 to 640, which the return value reports as empty. std::clamp
    // requires each lower scissor edge not to exceed its upper one.
    const GSRect clipped{std::clamp(r[0], sc[0], sc[2]), std::clamp(r[1], sc[1], sc[3]), std::clamp(r[2], sc[0], sc[2]),
                         std::clamp(r[3], sc[1], sc[3])};
    SetDrawRectangle(clipped);
    return clipped.x0 < clipped.x1 && clipped.y0 < clipped.y1;
}

// The steps work on register copies in m_draw_ctx and share their decisions through sel. Locals
// such as test and frame are decoded copies, so a change to one reaches the helpers only once its
// u64 is stored back. Returns before the clear handling simply leave; from source selection
// onwards a dropped draw goes through drop, which also closes an undeferred shuffle batch and
// calls EndDraw.
void GSRendererHW::DrawPrimitives()
{
    const GSConfig& cfg = ActiveGSConfig;
    // Entry and early skips.
    CaptureDrawContext();
    // Nothing kept about an earlier draw's vertices holds for this one's.
    ForgetVertexOrder();
    if (RunBeforeDrawFix())
        return;
    if (DrawIsEmptyPoint())
        return;
    if (ContinueShuffleBatch())
        return;
    // The per-draw flags the selection sets only when it moves a draw.
    m_target_offset_applied = false;
    m_target_page_offset = 0;
    m_source_native_scale = false;
    DetectTextureShuffle();
    if (cfg.LargeSTRewrite) {
        const float limit[4] = {16.0f, 16.0f, 16.0f, 16.0f};
        RewriteLargeST(limit, false);
    }
    TESTRegister test(m_draw_ctx.TEST);
    FRAMERegister frame(m_draw_ctx.FRAME);
    ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    // A low nibble of 1 marks the 24-bit formats, which store no alpha for the destination alpha
    // test to look at.
    if ((frame.PSM & 0xF) == 1 && test.DATE)
        return;

    // Write masks, palette and alpha test.
    DrawSelection sel;
    uint32_t fm = static_cast<uint32_t>(frame.FBMSK);
    // Depth is masked as a whole here. With the alpha test set to never, the fail mode decides
    // what is written, and depth-only is the one mode that still writes depth.
    uint32_t zm = (zbuf.ZMSK || !test.ZTE || (test.ATE && test.ATST == kAtstNever && test.AFAIL != kAfailZbOnly))
                      ? 0xFFFFFFFFu
                      : 0;
    const PRIMRegister prim(drawnEnv.PRIM);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    // The palette is loaded before the alpha test is resolved, since indexed texels take their
    // alpha from it. If LastPaletteSource returns something, the range is widened to 0 to 255 so
    // that no tighter bound is relied on.
    if (prim.TME && Fmt(tex0.PSM).paletteSize) {
        mem.clut.UpdatePalette(tex0, TEXARegister(m_draw_ctx.TEXA));
        if (mem.clut.LastPaletteSource())
            ComputeAlphaRange(0, 255);
    }
    if (test.ATE && ResolveAlphaTest(fm, zm))
        test.ATE = 0;
    if (test.ATE && IsDrawNeedingAA1()) {
        // Coverage alpha is 128: the test passes for every pixel or none.
        const uint32_t atst = static_cast<uint32_t>(test.ATST);
        // Never and always lie below kAtstLess and need no change. For greater-or-equal, a
        // reference of 100 passes at 128, so the test is switched off; a reference of 200 fails,
        // so the test becomes never and AFAIL decides what is written.
        if (atst >= kAtstLess) {
            test.ATST = kAtstNever;
            if (CoveragePasses(atst, static_cast<uint32_t>(test.AREF))) {
                test.ATE = 0;
                test.ATST = kAtstNever;
            }
        }
    }
    m_draw_ctx.TEST = test.u64;
    frame.FBMSK = fm;
    m_draw_ctx.FRAME = frame.u64;
    zbuf.ZMSK = zm != 0;
    m_draw_ctx.ZBUF = zbuf.u64;
    sel.fm = fm;
    sel.zm = zm;
    m_line_coverage_walk = LineDrawnWithCoverage();
    // The latch holds for this draw alone, however it ends.
    struct LatchClear {
        bool& latch;
        ~LatchClear() { latch = false; }
    } latchClear{m_line_coverage_walk};

    // No-colour and no-depth.
    sel.noColour = !test.DATE && !ColourWriteNeeded();
    // Both reads need at least one index in the queue; the min keeps the second read in range for
    // a draw with exactly one. A sprite takes its depth from its second vertex, hence the choice
    // passed to DepthTestNeeded.
    const GSDrawVertex& first = vertexQueue->buffer[indexQueue->buffer[0]];
    const GSDrawVertex& second = vertexQueue->buffer[indexQueue->buffer[std::min<uint32_t>(1, indexQueue->count - 1)]];
    const bool depthTestNeeded =
        DepthTestNeeded(test, zbuf, vertexTrace, vertexTrace.primClass == kPrimClassSprite ? second : first);
    // Depth is left out when it is not written and either the test cannot matter or there is no
    // colour for it to hold back. ZTST is then set to always so that later steps do not see a live
    // test.
    sel.noDepth = (zm != 0 && !depthTestNeeded) || (zm != 0 && sel.noColour);
    if (sel.noDepth) {
        test.ZTST = kZtstAlways;
        m_draw_ctx.TEST = test.u64;
    }
    if (sel.noColour && zm != 0)
        return;
    ResolveColourClip();

    // Draw rectangle.
    if (!ComputeDrawRectangle())
        return;
    if (DrawPastTheFrameWidthInSoftware(!sel.noDepth && !zbuf.ZMSK))
        return;

    // Shortcuts before any lookup.
    const ALPHARegister alpha(context->ALPHA);
    // These describe the frame before the clear rewrites. RewriteNarrow16BitClear may change the
    // format and RelayoutTallFrame the width, so code after those calls has to decode
    // m_draw_ctx.FRAME again.
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM);
    const uint32_t frameMask = Fmt(fpsm).frameBitMask;
    m_texture_sampled = false;
    if (prim.TME) {
        // The mask holds the bits that do not count as stored colour: alpha, and for 16-bit frames
        // also the low three bits of each channel. If fm covers all the rest, no colour bit can
        // change.
        const uint32_t mask = Fmt(fpsm).bpp == 16 ? 0xFF070707u : 0xFF000000u;
        // When blending turns every colour to zero, the texture can matter only through its alpha,
        // so it counts as sampled only if TCC takes alpha from it. PABE can leave pixels
        // unblended, and then the texel colour matters after all.
        m_texture_sampled = prim.ABE && (mask | fm) != 0xFFFFFFFFu && BlendResultIsZero(alpha) &&
                                    !PabeLeavesPixelsUnblended()
                                ? tex0.TCC != 0
                                : true;
        // With no colour written, the texture can affect the draw only through an alpha test whose
        // outcome depends on the pixel.
        if (sel.noColour && m_texture_sampled)
            m_texture_sampled = test.ATE && test.ATST != kAtstNever && test.ATST != kAtstAlways;
    }
    const bool spriteClass = vertexTrace.primClass == kPrimClassSprite;
    // The fallback may be unset, and returning false means that it did not take the draw; in both
    // cases the hardware path carries on.
    if (ShouldDrawInSoftware(sel.noColour, sel.noDepth, m_texture_sampled && prim.TME && spriteClass) &&
        m_sw_fallback && m_sw_fallback(*this, true, true))
        return;
    sel.clearCandidate = IsClearCandidate();
    const bool clearShortcuts = sel.clearCandidate && !cfg.DisableClearShortcuts;
    if (clearShortcuts) {
        // The short circuit tries the combined clear first, then depth, then colour, and stops at
        // the first success. Success does not end the draw here.
        if (!TryFrameDepthClear(sel.noColour, sel.noDepth) && !TryDepthClear(sel.noColour, sel.noDepth))
            TryColourClear(sel.noColour, sel.noDepth, frameMask);
    }
    ComputeCoverageFlags();
    // True when a failed alpha test still writes the colour. RGB-only leaves alpha unwritten in
    // 32-bit frames, so it qualifies only for formats whose low nibble is not zero.
    const bool colourTestHarmless =
        !test.ATE || test.ATST == kAtstAlways || test.AFAIL == kAfailFbOnly || (test.AFAIL == kAfailRgbOnly && (fpsm & 0xF));
    // Sprites with gaps between them leave the target as it is there, though
    // their rectangle may cover it whole.
    const bool spritesFillRect = indexQueue->count == 2 || coverageMode != 1;
    // Here each pixel of the rectangle is overwritten, so the old contents need not be kept. Bit 1
    // of SCANMSK skips every other line, which would leave old rows showing.
    if (spriteClass && spritesFillRect && !(drawnEnv.SCANMSK & 2) && colourTestHarmless &&
        (!test.DATE || fpsm == PSM_C_24) && !depthTestNeeded) {
        sel.colourKeep = false;
        if (sel.noDepth)
            sel.depthKeep = false;
        else if (test.ZTE && !test.ATE && !zbuf.ZMSK)
            sel.depthKeep = test.ZTST == kZtstNever;
    }
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32;
    const uint32_t frameEnd =
        GSLocalMemory::LastBlockOfRectUnwrapped(fb, static_cast<uint32_t>(frame.FBW), fpsm, DrawRectangle());
    // A texture that starts inside the frame's blocks reads what earlier draws left there. With
    // the frame at block 0 and frameEnd 2239, a texture at block 1024 counts, and the flags below
    // then keep the old pixels.
    sel.textureInFrame = m_texture_sampled && fb <= tex0.TBP0 && tex0.TBP0 < frameEnd;
    if (!sel.noColour) {
        const bool readsCd = alpha.A == kBlendDest || alpha.B == kBlendDest || alpha.D == kBlendDest;
        if (prim.ABE && !BlendingHasNoEffect() && !BlendResultIsZero(alpha) && readsCd)
            sel.colourPreserve = true;
        else
            sel.colourPreserve = sel.textureInFrame || (fm & frameMask & 0xFFFFFF) != 0 || sel.colourKeep;
        // Alpha survives if blending reads it, if one of its bits is masked, if the alpha test
        // leaves it unwritten, or if a texture inside the frame may read it. A 24-bit texture has
        // no alpha, so it does not ask for this.
        sel.alphaPreserve = (prim.ABE && alpha.C == kBlendDest) || (frameMask & fm) >= 0x1000000u ||
                            (test.ATE && fpsm == PSM_C_32 && test.ATST == kAtstNever && test.AFAIL == kAfailRgbOnly) ||
                            sel.colourKeep || (sel.textureInFrame && Fmt(tex0.PSM).bpp != 24);
    }
    sel.preload = cfg.PreloadFrame;
    if (cfg.PaletteDrawModes[0] || cfg.PaletteDrawModes[1]) {
        const int answer = cfg.PaletteDrawModes[0] == 2 ? TestPaletteDrawSinglePage() : TestPaletteDraw();
        mem.clut.ClearPendingReload();
        // Answer 1 with the first mode on goes to software. Any other nonzero answer loads the old
        // frame when some of it must be kept.
        if (answer == 1 && cfg.PaletteDrawModes[0]) {
            if (m_sw_fallback && m_sw_fallback(*this, true, true))
                return;
        } else if (answer) {
            sel.preload = sel.preload || sel.colourPreserve || sel.alphaPreserve;
        }
    }
    // A shuffle that reads its own frame opens its batch before any lookup. Otherwise a split
    // clear in progress either absorbs this draw or is finished first, so that its pages are
    // cleared before this draw goes on.
    if (!m_shuffle_batch_active && fb == tex0.TBP0 && IsChannelShuffleDraw()) {
        OpenShuffleBatch();
    } else if (m_split_clear.pages) {
        if (ContinueLargeClear())
            return;
        FinishLargeClear();
    }
    m_temp_depth_active = false;
    ApplyPendingSplit();

    // Clear handling.
    if (clearShortcuts) {
        if (TryLargeClear())
            return EndDraw(false);
        // True means a tall draw that could not be laid out again; TryDirectFill then skips its
        // target checks and records no target height.
        const bool tall = RelayoutTallFrame();
        RewriteNarrow16BitClear(sel);
        // Either may have given the frame another width or format.
        const FRAMERegister laidOut(m_draw_ctx.FRAME);
        const uint32_t end = GSLocalMemory::LastBlockOfRectUnwrapped(
            fb, static_cast<uint32_t>(laidOut.FBW), static_cast<uint32_t>(laidOut.PSM), DrawRectangle());
        if (TryDirectFill(sel, end, tall))
            return EndDraw(false);
    }

    // Source, targets and configuration.
    const auto drop = [this](bool cleanup) {
        EndUndeferredShuffleBatch();
        EndDraw(cleanup);
    };
    const auto ended = [&drop](DrawOutcome o) {
        if (o == DrawOutcome::Continue)
            return false;
        drop(o == DrawOutcome::EndWithCleanup);
        return true;
    };
    // The order is fixed by the short circuit: the source is chosen first, then the targets, and
    // the source is completed once the targets are known. The first step that ends the draw stops
    // the rest.
    if (ended(SelectTextureSource(sel)) || ended(SelectTargets(sel)) || ended(FinishTextureSource(sel)))
        return;
    OpenShuffleBatchOverTarget(sel);
    GSTextureCache::Source* src = m_texture_sampled ? sel.source : nullptr;
    GSTextureCache::Target* rt = sel.rt;
    GSTextureCache::Target* ds = sel.ds;
    // A draw over texels older than GS memory would blend with them, and the
    // upload that comes later would cover what it drew. It, the fix and the
    // large-source copy, which may each drop the draw, go before any clear
    // of the targets: only a finished draw records one.
    if (!UploadTargetsBeforeDraw(sel))
        return drop(true);
    DumpBeforeDraw(src, rt, ds);
    if (m_fix_draw_override &&
        !m_fix_draw_override(*this, rt ? rt->texture : nullptr, ds ? ds->texture : nullptr, src))
        return drop(true);
    if (!CheckLargeSource(rt, src, drawRect))
        return drop(true);
    // A clear done here replaces the device draw but not the bookkeeping below, which still has to
    // record the written memory.
    const bool clearedElsewhere =
        clearShortcuts && TryClearAfterLookup(rt, ds, sel.colourPreserve || sel.alphaPreserve, sel.depthKeep);
    if (!clearedElsewhere) {
        AdjustUpscaledSprites(rt);
        if (!ConfigureAndIssueDraw(sel))
            EndUndeferredShuffleBatch();
    }

    // After the draw.
    textureCache->DropHeldObject();
    if (sel.overlapCopied[0])
        textureCache->UpdateTargetChannelValidity(0, sel.overlapCopied[0]->BaseBlock(), 0, 0, false);
    if (sel.overlapCopied[1])
        textureCache->UpdateTargetChannelValidity(1, sel.overlapCopied[1]->BaseBlock(), 0, 0, false);
    UpdateTargetsAfterDraw(sel);
    DumpAfterDraw(rt, ds);
    // Stamped before NoteWrittenMemory, which passes rt->lastDraw on to the palette code.
    // UploadTargetsBeforeDraw compares the same stamp with drawSerial.
    if (rt)
        rt->lastDraw = drawSerial;
    if (ds)
        ds->lastDraw = drawSerial;
    NoteWrittenMemory(sel);
    EndDraw(false);
}

// Colours drawn without clamping wait in the device's colclipTarget. They may stay there while
// draws keep to the same frame and do not sample it; any other draw makes this function write them
// back.
void GSRendererHW::ResolveColourClip()
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !device->colclipTarget)
        return;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const FRAMERegister clip(m_draw_setup.colclip_frame);
    const bool sameFrame = frame.FBP == clip.FBP;
    // The clipped colours go back into their target before anything else
    // draws there or samples it.
    if (sameFrame && !(PRIMRegister(drawnEnv.PRIM).TME && TEX0Register(m_draw_ctx.TEX0).TBP0 == clip.FBP * 32))
        return;
    // The lookup takes a TEX0 word, so the clip's frame fields are recast as one, with the base
    // turned from pages into blocks.
    TEX0Register layout;
    layout.TBP0 = clip.FBP * 32;
    layout.TBW = clip.FBW;
    layout.PSM = clip.PSM;
    const int32_t size[2] = {1, 1};
    const GSRect one{0, 0, 1, 1};
    GSTextureCache::Target* t =
        textureCache->FindTarget(layout.u64, size, OutputScaleFactor(), 0, true, static_cast<uint32_t>(frame.FBMSK),
                                 false, true, true, &one, true, false, false, nullptr, nullptr, -1);
    // The texture stays with the device on this path, so a later draw tries the resolve again.
    if (!t || !t->texture) {
        GSDevWarningPrintf("HW: Error resolving colclip texture for pre-draw resolve");
        return;
    }
    // The resolve reads the texture, so it comes before the return to the pool. Clearing the
    // pointer afterwards marks the clip as finished and keeps a pooled texture from being used.
    GSTexture* c = device->colclipTarget;
    HWDrawHelpers::ResolveColourClipInto(*device, c, m_draw_setup.colclip_update_area, t->texture);
    device->ReturnToPool(c);
    device->colclipTarget = nullptr;
}

// Runs once the targets are known. A channel shuffle opens or continues the batch and notes its
// blocks, while another sampled draw with a source closes it.
void GSRendererHW::OpenShuffleBatchOverTarget(DrawSelection& sel)
{
    if (!m_texture_sampled || !sel.source)
        return;
    GSTextureCache::Source* src = sel.source;
    GSTextureCache::Target* rt = sel.rt;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32;
    if (!(src->fromTarget || fb == TEX0Register(m_draw_ctx.TEX0).TBP0) || !IsChannelShuffleDraw()) {
        m_shuffle_batch_active = false;
        return;
    }
    if (!src->fromTarget && rt && rt->texture) {
        // The shuffle reads the frame it writes: from now on out of rt.
        PointSourceAtTarget(*src, *rt);
    }
    // The mask is recorded only when the batch opens here; a batch that is already active keeps
    // the one it has.
    if (!m_shuffle_batch_active) {
        m_shuffle_batch_active = true;
        m_shuffle_batch_fbmsk = static_cast<uint32_t>(frame.FBMSK);
    }
    if (rt)
        NoteShuffleBatchBlocks(rt, src->target, src->BaseBlock());
}

// The return value is easy to misread: true means tall and left as it was, false means either not
// tall or already replaced by a wider sprite.
bool GSRendererHW::RelayoutTallFrame()
{
    const GSRect r = DrawRectangle();
    if (r.y1 < kTallFrameRows)
        return false;
    FRAMERegister frame(m_draw_ctx.FRAME);
    const GSPixelFormatDesc& f = Fmt(frame.PSM);
    // Rounds up to whole page rows: with 32-row pages, y1 of 1030 makes 33.
    const int32_t pageRows = (r.y1 + f.pageSize[1] - 1) / f.pageSize[1];
    int32_t pages = 0;
    uint64_t word = m_draw_ctx.FRAME;
    const FRAMERegister next(NextDrawContext().FRAME);
    if (frame.FBW <= 1 && DeduceFrameWidth(word, true)) {
        frame = FRAMERegister(word);
        pages = pageRows;
    } else if (next.FBP == frame.FBP && next.PSM == frame.PSM && next.FBW > frame.FBW) {
        pages = static_cast<int32_t>(frame.FBW) * pageRows;
        frame.FBW = next.FBW;
    } else {
        return true;
    }
    // A buffer cleared one page column at a time, as the wider frame it is.
    m_draw_ctx.FRAME = frame.u64;
    const int32_t w = std::max<int32_t>(static_cast<int32_t>(frame.FBW), 1);
    // The page count stays the same while the shape changes. A column one page wide and 2240 rows
    // high is 70 pages of 32 rows; at a width of 10 that is 7 page rows, a sprite of 640 by 224.
    // The division drops an incomplete last row.
    const GSRect sprite{0, 0, w * f.pageSize[0], (pages / w) * f.pageSize[1]};
    const int32_t size[2] = {1, 1};
    ReplaceDrawWithRect(sprite, size);
    return false;
}

// A 16-bit page holds twice the pixels of a 32-bit one, so a clear of 16-bit memory through a
// 32-bit frame becomes a 16-bit sprite of twice the size over the same pages.
void GSRendererHW::RewriteNarrow16BitClear(DrawSelection& sel)
{
    FRAMERegister frame(m_draw_ctx.FRAME);
    // The rewritten sprite is twice the frame's rows or columns: a draw that
    // writes or tests depth would reach depth in rows past the depth buffer.
    if (Fmt(frame.PSM).bpp == 16 || indexQueue->count == 0 || !sel.noDepth)
        return;
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32, fbw = static_cast<uint32_t>(frame.FBW);
    const GSRect r = DrawRectangle();
    // An existing target settles the question by its own format. Without one, the frame has to be
    // at most half the display in width or height: on a 640-wide display, FBW 5 is 320 pixels and
    // qualifies.
    const GSTextureCache::Target* t = textureCache->FindTargetCovering(fb, fbw, 0, fb + 1);
    if (t) {
        if (Fmt(t->Psm()).bpp != 16)
            return;
    } else {
        int32_t res[2];
        display.GetResolution(res);
        const bool narrow = res[0] / 2 >= static_cast<int32_t>(fbw) * 64 || res[1] / 2 >= r.Height();
        if (!narrow)
            return;
    }
    GSDrawVertex* v = vertexQueue->buffer;
    const uint32_t at = std::min<uint32_t>(vertexTrace.primClass == kPrimClassTriangle ? 2 : 1, indexQueue->count - 1);
    const GSDrawVertex& c = v[indexQueue->buffer[at]];
    uint32_t colour;
    std::memcpy(&colour, c.RGBA, sizeof(colour));
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
    // Zero, or one 16-bit value with differing bytes in both halves: what a
    // 16-bit clear written through a 32-bit frame looks like.
    const auto halves = [](uint32_t x) {
        const uint32_t lo = x & 0xFFFF;
        return x == 0 || ((x >> 16) == lo && (lo & 0xFF) != (lo >> 8));
    };
    // 0x12341234 qualifies; 0x11111111 does not, since its bytes are equal. Zero colour with no
    // mask gives no hint of a 16-bit clear and is left alone.
    if ((colour == 0 && fbmsk == 0) || !halves(colour) || !halves(fbmsk))
        return;
    const FRAMERegister next(NextDrawContext().FRAME);
    GSRect nr = r;
    // If the next draw's frame is twice as wide, the extra pixels become columns, otherwise rows:
    // 320 by 224 turns into 640 by 224 or 320 by 448.
    if (next.FBW == 2 * frame.FBW) {
        frame.FBW = frame.FBW * 2;
        nr.x1 *= 2;
    } else {
        nr.y1 *= 2;
    }
    TEXARegister texa(m_draw_ctx.TEXA);
    texa.AEM = 0;
    texa.TA0 = 0;
    texa.TA1 = 128;
    m_draw_ctx.TEXA = texa.u64;
    const auto widen = [](uint32_t x) {
        // Spreads 5-5-5-1 into the top bits of each byte, so 0x1234 becomes 0x002088A0 and 0x8000
        // becomes 0x80000000.
        return ((x & 0x1F) << 3) | (((x >> 5) & 0x1F) << 11) | (((x >> 10) & 0x1F) << 19) | (((x >> 15) & 1) << 31);
    };
    frame.FBMSK = widen(fbmsk & 0xFFFF);
    frame.PSM = PSM_C_16;
    m_draw_ctx.FRAME = frame.u64;
    // sel.fm has to follow the register, because the upload and the written-memory steps test it
    // and not FBMSK.
    sel.fm = static_cast<uint32_t>(frame.FBMSK);
    // The sprite takes its colour and depth from the second vertex.
    const uint32_t wide = widen(colour & 0xFFFF);
    v[1].Z = c.Z;
    std::memcpy(v[1].RGBA, &wide, sizeof(wide));
    const int32_t size[2] = {1, 1};
    const int32_t* sc = context->pixelScissor;
    // The scissor grows with the sprite; otherwise it would cut off the half that was just added.
    const GSRect scissor{sc[0], sc[1], std::max(sc[2], nr.x1), std::max(sc[3], nr.y1)};
    ReplaceDrawWithSprite(nr, nr, size, scissor);
}

// Returns true only when neither colour nor depth is left to draw. After a partial fill it sets
// noColour or noDepth in sel, and the normal path draws the remainder.
bool GSRendererHW::TryDirectFill(DrawSelection& sel, uint32_t frameEnd, bool tall)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM), zpsm = static_cast<uint32_t>(zbuf.PSM);
    const GSRect r = DrawRectangle();
    const int32_t pageH = Fmt(fpsm).pageSize[1];
    // Accepts an end on a page boundary or one row short of it: with 32-row pages, both 448 and
    // 447 qualify.
    const bool rowEdge = r.y1 % pageH == 0 || r.y1 % pageH == pageH - 1;
    const GSDrawVertex& v1 = vertexQueue->buffer[indexQueue->buffer[std::min<uint32_t>(1, indexQueue->count - 1)]];
    const bool colourPart = rowEdge && !sel.colourPreserve && !sel.alphaPreserve && ClearColour() == 0;
    const bool depthPart = rowEdge && !sel.depthKeep && v1.Z == 0;
    if (!colourPart && !depthPart && !tall) {
        const GSDrawContext& k = env.ctxt[PRIMRegister(drawnEnv.PRIM).CTXT];
        const bool sameFrame = sel.noColour || frame.FBP == FRAMERegister(k.FRAME).FBP;
        const bool sameDepth = sel.noDepth || zbuf.ZBP == ZBUFRegister(k.ZBUF).ZBP;
        // The frame or depth base differs from the one now in env, so the draw's memory is offered
        // to TryFillClear. The result is ignored and the draw still goes on as usual.
        if (!(sameFrame && sameDepth)) {
            const uint32_t hidden = static_cast<uint32_t>(frame.FBMSK) & Fmt(fpsm).frameBitMask;
            const bool colourSkip = !(!sel.noColour && BlendingHasNoEffect() && ColourWriteNeeded() &&
                                      (hidden == 0 || (fpsm == PSM_C_32 && frame.FBMSK == 0xFF000000u)));
            TryFillClear(colourSkip, false, false, 0, zbuf.ZMSK || sel.noDepth, false, false, 0);
        }
        return false;
    }
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32, zb = static_cast<uint32_t>(zbuf.ZBP) * 32;
    const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
    uint32_t fend = frameEnd;
    const uint32_t zend = GSLocalMemory::LastBlockOfRectUnwrapped(zb, fbw, zpsm, r);
    // Depth that starts right behind the frame with the same pixel size joins its range: a frame
    // ending at block 2239 and depth starting at 2240 can be filled as one stretch.
    if (!sel.noDepth && fend + 1 == zb && Fmt(fpsm).transferBpp == Fmt(zpsm).transferBpp)
        fend = zend;
    bool held = false;
    // A target whose valid area does not contain the rectangle holds the fill back, for colour
    // here and for depth below.
    if (!sel.noColour && !tall) {
        const GSTextureCache::Target* t = textureCache->FindTargetCovering(fb, fbw, 0, fend);
        held = t && !Contains(t->valid, r);
    }
    if (!sel.noDepth && !held && !tall) {
        const GSTextureCache::Target* t = textureCache->FindTargetCovering(zb, fbw, 1, zend);
        held = t && !Contains(t->valid, r);
    }
    const GSTextureCache::TemporaryTextureDesc tmp = textureCache->TemporaryTextureInfo();
    // The temporary texture shares its base with memory this draw is about to overwrite, so its
    // contents would be out of date.
    if (textureCache->TemporaryTexture() &&
        ((tmp.baseBlock == fb && frame.FBMSK != 0xFFFFFFFFu) || (tmp.baseBlock == zb && !zbuf.ZMSK)))
        textureCache->ReleaseTemporary();
    if (!held && TryFillClear(sel.noColour, sel.colourPreserve || sel.alphaPreserve, colourPart, fend, sel.noDepth,
                              sel.depthKeep, depthPart, zend)) {
        int32_t size[2];
        GetValidSize(nullptr, false, size);
        if (colourPart) {
            if (!tall)
                textureCache->RecordTargetHeight(fb, fbw, fpsm, size[0], size[1], true);
            sel.noColour = true;
        }
        if (depthPart) {
            if (!tall)
                textureCache->RecordTargetHeight(zb, fbw, zpsm, size[0], size[1], true);
            sel.noDepth = true;
        }
        if (sel.noColour && sel.noDepth)
            return true;
    }
    // With this setting a zero clear whose block has no target counts as done, so no target gets
    // made just to be cleared.
    if (ActiveGSConfig.TargetRearrange) {
        if (colourPart && !textureCache->FindTargetAtBlock(fb, fpsm))
            sel.noColour = true;
        if (depthPart && !textureCache->FindTargetAtBlock(zb, zpsm))
            sel.noDepth = true;
        if (sel.noColour && sel.noDepth)
            return true;
    }
    return false;
}

// Brings pending guest writes into the targets before the draw uses them. False means an upload
// failed, and the caller drops the draw.
bool GSRendererHW::UploadTargetsBeforeDraw(DrawSelection& sel)
{
    const GSRect r = DrawRectangle();
    const auto needsUpload = [&](GSTextureCache::Target* t) {
        if (t->lastDraw >= drawSerial || m_texture_shuffle.kind || m_shuffle_batch_active)
            return true;
        if (!t->dirty.empty()) {
            // Dirty areas outside the draw stay queued; in that case the target only has its age
            // reset.
            const GSRect u = Intersect(t->UnionOfDirtyFor(t->Psm(), t->unscaledSize[0], t->unscaledSize[1]), r);
            if (!u.IsEmpty())
                return true;
        }
        t->age = 0;
        return false;
    };
    if (GSTextureCache::Target* rt = sel.rt) {
        // Chooses the form alpha is uploaded in. With part of the mask on alpha, it depends on
        // whether a writable alpha bit remains; with none masked, on whether the draw can output
        // alpha above 128, which is 1.0.
        bool alphaUpload;
        if (m_texture_shuffle.kind)
            alphaUpload = true;
        else if (sel.fm >= 0x1000000u)
            alphaUpload = (~sel.fm & Fmt(FRAMERegister(m_draw_ctx.FRAME).PSM).frameBitMask) >= 0x1000000u;
        else {
            int32_t lo = 0, hi = DrawAlphaMax();
            if (context->FBA & 1)
                FbaAlphaRange(lo, hi);
            alphaUpload = hi >= 129;
        }
        // High alpha must not take the corrected form, where it saturates.
        if (needsUpload(rt) && !rt->UploadDirtyAreas(alphaUpload))
            return false;
    }
    if (sel.ds && needsUpload(sel.ds) && !sel.ds->UploadDirtyAreas(false))
        return false;
    GSTextureCache::Source* s = sel.source;
    // A shared source borrows its target's texture, so the pointer is taken again after the
    // uploads in case the target now has another one.
    if (s && s->shared && s->target)
        s->texture = s->target->texture;
    return true;
}

// Edits the queued vertices in place, so it has to run before ConfigureAndIssueDraw. At native
// scale it leaves them alone.
void GSRendererHW::AdjustUpscaledSprites(const GSTextureCache::Target* rt)
{
    if (!IsUpscaling() || !rt || vertexTrace.primClass != kPrimClassSprite || rt->scale <= 1.0f)
        return;
    const PRIMRegister prim(drawnEnv.PRIM);
    GSVertexQueue& q = *vertexQueue;
    if (ActiveGSConfig.SpriteHalfPixelShift && q.tail >= 2) {
        const int32_t ofx = static_cast<int32_t>(context->XYOFFSET & 0xFFFF);
        // X is in sixteenths of a pixel, so a remainder of 8 is half a pixel: 0xA8 past the offset
        // is 10.5, and adding 8 makes it 11. The first sprite decides for all of them, and if its
        // right edge meets the next one's left edge nothing moves.
        const bool half = ((static_cast<int32_t>(q.buffer[1].X) - ofx) & 0xF) == 8;
        if (half && (q.tail < 4 || q.buffer[1].X != q.buffer[2].X)) {
            for (uint32_t i = 0; i < q.tail; i++) {
                GSDrawVertex& v = q.buffer[i];
                v.X = static_cast<uint16_t>(v.X + 8);
                // U is the low half of the word. It moves by half a texel if it sits on a whole
                // one, 0x100 becoming 0x108, while V in the high half is carried over unchanged.
                if (prim.FST && (v.UV & 0xF) == 0)
                    v.UV = (v.UV & 0xFFFF0000u) | ((v.UV + 8) & 0xFFFF);
            }
        }
    }
    if (!prim.FST || !m_texture_sampled)
        return;
    const bool linear = (vertexTrace.filter & VertexTrace::kLinear) != 0;
    const uint8_t mode = ActiveGSConfig.SpriteRounding;
    // Mode 1 rounds only unfiltered sprites; from mode 2 on, filtered ones are rounded too, by
    // their own method.
    if (mode == 1 && !linear)
        RoundSpriteCoordsNearest();
    else if (mode >= 2)
        linear ? RoundSpriteCoordsLinear() : RoundSpriteCoordsNearest();
}

// Tells the caches which guest memory this draw replaced. It relies on the final masks in sel, so
// parts already cleared and marked noColour or noDepth are not reported again.
void GSRendererHW::NoteWrittenMemory(const DrawSelection& sel)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM), zpsm = static_cast<uint32_t>(zbuf.PSM);
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32, zb = static_cast<uint32_t>(zbuf.ZBP) * 32;
    const GSRect r = DrawRectangle();
    if ((~sel.fm & Fmt(fpsm).frameBitMask) && !sel.noColour) {
        if (sel.rt && sel.rt->texture)
            mem.clut.NoteDrawIntoPaletteSource(sel.rt->texture, sel.rt->lastDraw);
        // Only sources: the targets hold what was just drawn.
        textureCache->InvalidateWrittenMemory(GSAddressHelper::Make(fb, static_cast<uint32_t>(frame.FBW), fpsm), r,
                                              false);
        const uint32_t written =
            m_texture_shuffle.kind ? ShuffleWrittenMask(static_cast<uint32_t>(frame.FBMSK)) : sel.fm;
        // Here 1 is colour and 0 is depth, the reverse of FindTargetCovering, where 0 is colour.
        textureCache->UpdateTargetChannelValidity(1, fb, fpsm, written, false);
        if (sel.rt && !m_temp_depth_active && textureCache->TemporaryTexture()) {
            const GSTextureCache::Target& t = *sel.rt;
            const uint32_t tbw = static_cast<uint32_t>(t.TEX0.TBW);
            const uint32_t lo = GSLocalMemory::FirstBlockOfRect(t.BaseBlock(), tbw, t.Psm(), r);
            const uint32_t hi = GSLocalMemory::LastBlockOfRect(t.BaseBlock(), tbw, t.Psm(), r);
            const uint32_t b = textureCache->TemporaryTextureInfo().baseBlock;
            // The temporary texture starts inside the blocks just drawn, so it no longer matches
            // them. A draw that uses temporary depth skips this check.
            if (lo <= b && b < hi)
                textureCache->ReleaseTemporary();
        }
    }
    if (sel.zm != 0xFFFFFFFFu && !sel.noDepth) {
        // The Z buffer has no width register of its own and shares the frame's FBW.
        textureCache->InvalidateWrittenMemory(GSAddressHelper::Make(zb, static_cast<uint32_t>(frame.FBW), zpsm), r,
                                              false);
        textureCache->UpdateTargetChannelValidity(0, zb, zpsm, sel.zm, false);
    }
}
