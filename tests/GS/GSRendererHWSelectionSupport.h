// A hardware renderer that runs the source and target selection of every
// flushed draw (with the draw path's per-draw values worked out the plain
// way) and keeps what it chose, for the selection tests, the robustness run
// and the bench.
#pragma once

#include "GSRendererHWTestSupport.h"

#include <cmath>
#include <vector>

// What one draw chose. source is meant for use inside the onSelected callback; rtDrawn and rtValid
// are copies taken after the targets are updated, and stay zero unless the outcome is Continue.
struct SelectedDraw {
    GSRendererHW::DrawOutcome outcome;
    GSTextureCache::Source* source;
    GSTextureCache::Target *rt, *ds;
    uint64_t tex0, clamp;
    GSRect drawRect;
    GSRect rtDrawn, rtValid;
    GSState::TextureRange range;
    bool tempDepth;
};

class SelectingRenderer : public GSRendererHW {
public:
    // The draw path's per-draw values (write masks, no-colour, no-depth,
    // the draw rectangle, keeps and preserves), in their plain form.
    bool PrepareDraw(DrawSelection& sel)
    {
        CaptureDrawContext();
        const TESTRegister test(m_draw_ctx.TEST);
        FRAMERegister frame(m_draw_ctx.FRAME);
        ZBUFRegister zbuf(m_draw_ctx.ZBUF);
        // ATST 0 fails every pixel, and of the AFAIL modes only 2 still writes depth.
        const bool neverKeepsDepth = test.ATE && test.ATST == 0 && test.AFAIL != 2;
        sel.fm = static_cast<uint32_t>(frame.FBMSK);
        sel.zm = zbuf.ZMSK || !test.ZTE || neverKeepsDepth ? 0xFFFFFFFFu : 0;
        zbuf.ZMSK = sel.zm != 0;
        m_draw_ctx.ZBUF = zbuf.u64;
        // w holds the frame bits that can still change. With FBMSK 0xFF000000 on a 32-bit frame it
        // is 0x00FFFFFF, colour without alpha, and the blend may then show that nothing changes.
        // With alpha writable the colour target is kept.
        const uint32_t w = ~sel.fm & GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).frameBitMask;
        // The destination alpha test reads the frame, so the target is needed even when nothing is
        // written to it.
        if (test.DATE)
            sel.noColour = false;
        else if (test.ATE && test.ATST == 0 && test.AFAIL == 2)
            sel.noColour = true;
        else
            sel.noColour = w == 0 || (w <= 0xFFFFFF && !ColourWriteNeeded());
        // Only GEQUAL and GREATER compare with the stored depth.
        const bool depthNeeded = test.ZTE && (test.ZTST == 3 || test.ZTST == 2);
        sel.noDepth = sel.zm != 0 && (!depthNeeded || sel.noColour);
        if (sel.noDepth) {
            TESTRegister t(m_draw_ctx.TEST);
            t.ZTST = 1;
            m_draw_ctx.TEST = t.u64;
        }
        if (sel.noColour && sel.zm)
            return false;
        const VertexTrace& vt = vertexTrace;
        // Adding 0.4 before rounding moves the turning point: 8.0625 stays 8 and 8.125 becomes 9.
        int32_t r[4] = {static_cast<int32_t>(std::nearbyint(vt.min.xyzf[0] + 0.4f)),
                        static_cast<int32_t>(std::nearbyint(vt.min.xyzf[1] + 0.4f)),
                        static_cast<int32_t>(std::nearbyint(vt.max.xyzf[0] + 0.4f)),
                        static_cast<int32_t>(std::nearbyint(vt.max.xyzf[1] + 0.4f))};
        // A point or an upright line has no width, yet it is given one pixel column.
        if (r[2] == r[0])
            r[2]++;
        if (r[3] == r[1])
            r[3]++;
        const int32_t* sc = context->pixelScissor;
        const GSRect clipped{std::max(r[0], sc[0]), std::max(r[1], sc[1]), std::min(r[2], sc[2]),
                             std::min(r[3], sc[3])};
        if (clipped.IsEmpty())
            return false;
        SetDrawRectangle(clipped);
        m_texture_sampled = PRIMRegister(drawnEnv.PRIM).TME;
        // Without colour output a texture matters just for its alpha, and ATST 0 and 1 give the
        // same answer for any alpha.
        if (sel.noColour && m_texture_sampled)
            m_texture_sampled = test.ATE && test.ATST > 1;
        sel.clearCandidate = IsClearCandidate();
        sel.colourKeep = sel.depthKeep = true;
        // Old colour can be given up when no alpha failure holds colour back (AFAIL 1 still writes
        // it) and neither DATE nor a depth comparison rejects pixels. Written depth needs the
        // alpha test off as well, since AFAIL 1 leaves depth alone.
        if (vt.primClass == 3 && (!test.ATE || test.ATST == 1 || test.AFAIL == 1) && !test.DATE && !depthNeeded) {
            sel.colourKeep = false;
            sel.depthKeep = !(sel.noDepth || (test.ZTE && !test.ATE && !zbuf.ZMSK));
        }
        // FBP counts pages of 32 blocks and TBP0 counts blocks, so the frame base is converted
        // before the two are compared.
        const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32;
        const uint32_t end = GSLocalMemory::LastBlockOfRectUnwrapped(fb, static_cast<uint32_t>(frame.FBW),
                                                                     static_cast<uint32_t>(frame.PSM), clipped);
        const uint32_t tbp = static_cast<uint32_t>(TEX0Register(m_draw_ctx.TEX0).TBP0);
        sel.textureInFrame = m_texture_sampled && fb <= tbp && tbp < end;
        if (!sel.noColour) {
            // Masked bits keep their old value, so the previous contents matter even to a draw
            // that covers every pixel.
            sel.colourPreserve = sel.textureInFrame || (sel.fm & 0xFFFFFF) != 0 || sel.colourKeep;
            sel.alphaPreserve = (sel.fm & 0xFF000000u) != 0 || sel.colourKeep;
        }
        return true;
    }

    void DrawPrimitives() override
    {
        DrawSelection sel;
        m_temp_depth_active = false;
        if (!PrepareDraw(sel)) {
            skipped++;
            return;
        }
        SelectedDraw d{};
        // The source is chosen first, and targets are looked for only if that step says to
        // continue.
        d.outcome = SelectTextureSource(sel);
        if (d.outcome == DrawOutcome::Continue)
            d.outcome = SelectTargets(sel);
        d.source = m_texture_sampled ? sel.source : nullptr;
        d.rt = sel.rt;
        d.ds = sel.ds;
        d.tex0 = m_draw_ctx.TEX0;
        d.clamp = m_draw_ctx.CLAMP;
        d.drawRect = DrawRectangle();
        d.range = sel.textureRange;
        d.tempDepth = m_temp_depth_active;
        if (d.outcome == DrawOutcome::Continue) {
            // The callback runs before the targets are updated and before EndDraw, while the
            // chosen source can still be read.
            if (onSelected)
                onSelected(*this, d);
            UpdateTargetsAfterDraw(sel);
            if (sel.rt) {
                sel.rt->lastDraw = drawSerial;
                d.rtDrawn = sel.rt->drawn;
                d.rtValid = sel.rt->valid;
            }
            if (sel.ds)
                sel.ds->lastDraw = drawSerial;
        }
        EndDraw(d.outcome == DrawOutcome::EndWithCleanup || d.outcome == DrawOutcome::Continue);
        if (keepLog)
            log.push_back(d);
        selected++;
    }

    std::vector<SelectedDraw> log;
    bool keepLog = true;
    void (*onSelected)(SelectingRenderer&, const SelectedDraw&) = nullptr;
    int selected = 0, skipped = 0;
};

// The renderer rig with the selecting renderer in place of the plain one.
struct SelectionRig : HWRendererRig {
    SelectionRig()
    {
        // Destroys the old renderer before the new one is built. A plain assignment would have
        // both alive at once, over the one GS memory of the process.
        renderer.reset();
        renderer = std::make_unique<SelectingRenderer>();
        GSRendererHW& r = *renderer;
        r.context = &r.drawnEnv.ctxt[0];
        r.vertexQueue = &r.vertexQueues[0];
        r.indexQueue = &r.indexQueues[0];
    }
    SelectingRenderer& r() { return static_cast<SelectingRenderer&>(*renderer); }
    // The registers of the draw, the rectangle from the queued sprites.
    void Registers(uint64_t frame, uint64_t zbuf, uint64_t test, uint64_t tex0 = 0, uint64_t clamp = 0)
    {
        GSDrawContext& c = *renderer->context;
        c.FRAME = frame;
        c.ZBUF = zbuf;
        c.TEST = test;
        c.TEX0 = tex0;
        c.CLAMP = clamp;
        c.pixelScissor[0] = c.pixelScissor[1] = 0;
        c.pixelScissor[2] = c.pixelScissor[3] = 2048;
        // Both recorded contexts match the drawn one, so the next draw shows no changed register.
        renderer->env.ctxt[0] = c;
        renderer->env.ctxt[1] = c;
        renderer->CaptureDrawContext();
        // The sprites have to be queued before this call, because the rectangle comes from the
        // vertex trace.
        const VertexTrace& vt = renderer->vertexTrace;
        renderer->SetDrawRectangle({static_cast<int32_t>(vt.min.xyzf[0]), static_cast<int32_t>(vt.min.xyzf[1]),
                                    static_cast<int32_t>(vt.max.xyzf[0]), static_cast<int32_t>(vt.max.xyzf[1])});
    }
};
