// How both devices' hardware draws let a pass sample the targets it draws
// to: copies of the targets over the areas the pass reads, and the pass
// drawn at once or piece by piece, each piece behind a texture barrier or
// fresh copies. The devices differ in how a copy is bound, whether they
// have a texture barrier and how an index range is drawn; they give those
// as hooks, called directly; only the optional second pass drawn after each
// piece (alsoDraw) goes through std::function.
#pragma once

#include "GSPerfCounters.h"
#include "GSRect.h"
#include "Renderers/Common/GSTexture.h"
#include "Renderers/Common/HWDrawHelpers.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace HWDrawHelpers {

// The targets a pass reads back and the copies it samples instead; a null
// copy is a target the pass does not read.
struct FeedbackTargets {
    GSTexture* colourTarget;
    GSTexture* colourCopy;
    GSTexture* depthSource;
    GSTexture* depthCopy;
};

// rect of each read target copied to the same place in its copy. The copy
// is bound where the pixel stage reads the target (2 colour, 4 depth) and,
// when the draw's source texture is that target, as the source (0) too.
// bind(slot, texture) binds for the device.
template <typename Device, typename Bind>
void CopyTargetsForFeedback(Device& d, const HWDrawSetup& setup, const FeedbackTargets& t, const GSRect& rect,
                            const Bind& bind)
{
    const uint32_t x = static_cast<uint32_t>(rect.x0), y = static_cast<uint32_t>(rect.y0);
    if (t.colourCopy) {
        d.CopyTextureRect(t.colourTarget, t.colourCopy, rect, x, y);
        bind(2, t.colourCopy);
        if (setup.tex_hazard == HWDrawSetup::HazardRT)
            bind(0, t.colourCopy);
    }
    if (t.depthCopy) {
        d.CopyTextureRect(t.depthSource, t.depthCopy, rect, x, y);
        bind(4, t.depthCopy);
        if (setup.tex_hazard == HWDrawSetup::HazardDepth)
            bind(0, t.depthCopy);
    }
}

// The copies of a one-barrier pass: each of its copy areas once.
template <typename Device, typename Bind>
void CopyTargetsOnce(Device& d, const HWDrawSetup& setup, const FeedbackTargets& t, const Bind& bind)
{
    const GSTexture* sized = t.colourTarget ? t.colourTarget : t.depthSource;
    if (!sized)
        return;
    ForEachOneBarrierCopyArea(setup, {0, 0, sized->width, sized->height},
                              [&](const GSRect& r) { CopyTargetsForFeedback(d, setup, t, r, bind); });
}

// One pass of a draw. A full-barrier pass draws piece by piece (the draw
// list's primitive counts), each piece after a barrier or after copies of
// its area, the source's sample area copied once first when the source is a
// target; a one-barrier pass draws once after a barrier or the copies.
// alsoDraw, when given, draws its second pass over each range right after.
// The device's hooks:
//   h.Barriers()          the targets are read after texture barriers, not
//                         through copies
//   h.Barrier()           one texture barrier
//   h.BeforePiece()       what the device must order before each piece
//   h.Draw(offset, count) one index range of the draw
//   h.IndexCount()        the draw's indices
template <typename Device, typename Bind, typename Hooks>
void DrawPassWithFeedback(Device& d, Hooks& h, const HWDrawSetup& setup, const FeedbackTargets& t, bool oneBarrier,
                          bool fullBarrier, const Bind& bind,
                          const std::function<void(uint32_t, uint32_t)>& alsoDraw)
{
    const bool barriers = h.Barriers();
    if (fullBarrier) {
        const size_t n = setup.drawlist ? setup.drawlist->size() : 0;
        if (barriers)
            GSDevicePerfCounters().Add(GSPerfCounters::Barriers, static_cast<uint32_t>(n));
        else if (setup.tex_hazard != HWDrawSetup::HazardNone)
            CopyTargetsForFeedback(d, setup, t, setup.samplearea, bind);
        uint32_t offset = 0;
        for (size_t i = 0; i < n; i++) {
            const uint32_t count = static_cast<uint32_t>((*setup.drawlist)[i]) * setup.indices_per_prim;
            h.BeforePiece();
            if (barriers)
                h.Barrier();
            else
                CopyTargetsForFeedback(d, setup, t, PieceCopyArea(setup, i), bind);
            h.Draw(offset, count);
            if (alsoDraw)
                alsoDraw(offset, count);
            offset += count;
        }
        return;
    }
    if (oneBarrier && barriers) {
        GSDevicePerfCounters().Add(GSPerfCounters::Barriers, 1);
        h.Barrier();
    } else if (oneBarrier) {
        CopyTargetsOnce(d, setup, t, bind);
    }
    h.Draw(0, h.IndexCount());
    if (alsoDraw)
        alsoDraw(0, h.IndexCount());
}

// Which targets a draw's main and alpha-test passes read back.
struct TargetReads {
    bool mainColour;
    bool mainDepth;
    bool secondColour;
    bool secondDepth;
};

// A draw's passes once its targets, copies and main-pass state are in
// place: the main and alpha-test passes interleaved piece by piece, or the
// main pass, the second blend pass and the alpha-test pass one after
// another. Each pass is handed only the copies of the targets it reads.
// The device's hooks:
//   h.UseMainPass(constants)   the main pass's shaders and output state,
//                              with these pixel constants (null: as they are)
//   h.UseAlphaPass(constants)  the same for the alpha-test pass
//   h.BlendPass(targets)       the second blend pass, drawn
//   h.Draw(offset, count)      one index range of the draw
//   h.Submit(targets, oneBarrier, fullBarrier, alsoDraw)
//                              one pass with DrawPassWithFeedback
template <typename Hooks>
void DrawPasses(Hooks& h, HWDrawSetup& setup, const FeedbackTargets& targets, const TargetReads& reads,
                bool secondOneBarrier)
{
    const auto reading = [&](bool colour, bool depth) {
        return FeedbackTargets{targets.colourTarget, colour ? targets.colourCopy : nullptr, targets.depthSource,
                               depth ? targets.depthCopy : nullptr};
    };
    HWDrawSetup::AlphaSecondPass& pass = setup.alpha_second_pass;
    if (InterleavesAlphaPass(setup, targets.colourCopy || targets.depthCopy, secondOneBarrier)) {
        const HWPixelConstants mainConstants = setup.cb_ps;
        const HWPixelConstants secondConstants = AlphaPassConstants(setup);
        const auto secondPass = [&](uint32_t offset, uint32_t count) {
            h.UseAlphaPass(&secondConstants);
            h.Draw(offset, count);
            h.UseMainPass(&mainConstants);
        };
        h.Submit(reading(reads.mainColour || reads.secondColour, reads.mainDepth || reads.secondDepth),
                 setup.require_one_barrier, setup.require_full_barrier, secondPass);
        setup.cb_ps.FogColor_AREF[3] = pass.ps_aref;
        return;
    }
    h.Submit(reading(reads.mainColour, reads.mainDepth), setup.require_one_barrier, setup.require_full_barrier,
             nullptr);
    if (setup.blend_multi_pass.enable)
        h.BlendPass(targets);
    if (pass.enable) {
        // Unordered counts as different.
        const bool newReference = !(pass.ps_aref == setup.cb_ps.FogColor_AREF[3]);
        if (newReference)
            setup.cb_ps.FogColor_AREF[3] = pass.ps_aref;
        h.UseAlphaPass(newReference ? &setup.cb_ps : nullptr);
        h.Submit(reading(reads.secondColour, reads.secondDepth), secondOneBarrier, pass.require_full_barrier,
                 nullptr);
    }
}

} // namespace HWDrawHelpers
