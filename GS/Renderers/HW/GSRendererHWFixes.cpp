// The hardware renderer's per-game fix table: its selection after the
// renderer is made, the before-draw fix with the skip-draw range, and the
// fixes themselves. The settings select none in this system (the indices stay
// 0xFFFF), so all three hooks stay null and the range stays empty; the rows
// are kept as the table gives them, the one for this game in full.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSPsm.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// True until InitAfterCreate copies the renderer's own flag here; being static, it holds the
// answer of the renderer initialised last.
bool GSRendererHW::s_native_resolution = true;

namespace {

constexpr uint32_t kTex1MminLinearBit = 1u << 6;
// Compared with FBP as the register gives it, in pages of 32 blocks: 0x16E is block 0x2DC0.
constexpr uint32_t kLyrantNoInvalidateFbp = 0x16E;

// Snapshot of the draw's registers as Regs finds them; a later change to m_draw_ctx does not show
// here. The plain uint32_t members repeat bit-fields so that the fixes can multiply them and pass
// them to AnyOf without casts.
struct DrawRegs {
    TEX0Register tex0;
    FRAMERegister frame;
    ZBUFRegister zbuf;
    PRIMRegister prim;
    // Units differ: fbp counts pages and tbp counts blocks, 32 to a page, hence fbp * 32 where a
    // fix works in block addresses. fbw and tbw count 64 pixels, and a set bit in fbmsk keeps that
    // frame bit unwritten.
    uint32_t fbp, fbw, fpsm, fbmsk, tbp, tbw, tpsm;
};

DrawRegs Regs(const GSRendererHW& r)
{
    const TEX0Register tex0(r.m_draw_ctx.TEX0);
    const FRAMERegister frame(r.m_draw_ctx.FRAME);
    // The list fills DrawRegs by position, so its order must follow the member order; the last
    // seven are all uint32_t, and swapping two of them would still compile.
    return {tex0,
            frame,
            ZBUFRegister(r.m_draw_ctx.ZBUF),
            r.Prim(),
            static_cast<uint32_t>(frame.FBP),
            static_cast<uint32_t>(frame.FBW),
            static_cast<uint32_t>(frame.PSM),
            static_cast<uint32_t>(frame.FBMSK),
            static_cast<uint32_t>(tex0.TBP0),
            static_cast<uint32_t>(tex0.TBW),
            static_cast<uint32_t>(tex0.PSM)};
}

bool AnyOf(uint32_t v, std::initializer_list<uint32_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// ---- Before-draw fixes ----

bool GSC_Lyrant(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    const uint64_t tex1 = r.context->TEX1;
    // A running skip count ends the fix at once, so the skip is not restarted and its draws are
    // not replayed in software. True lets RunBeforeDrawFix go on with its counting.
    if (*skip != 0 || d.tbw >= 5 || !d.prim.TME || d.fbw >= 5 || (tex1 & kTex1MminLinearBit))
        return true;
    // The draw path computes this draw's rectangle only later: clearing over
    // the field as it stands would clear the previous draw's.
    r.ComputeDrawRectangle();
    // Depth goes to zero in local memory before the software draw, which would otherwise run over
    // the old contents. The count of 1 set below is used up by this same draw, so the GPU does not
    // draw it again.
    r.FillLocalMemoryRect(r.context->depthAddress, r.DrawRectangle(), 0);
    if (r.m_sw_fallback)
        r.m_sw_fallback(r, d.fbp != kLyrantNoInvalidateFbp, false);
    *skip = 1;
    return true;
}

bool GSC_Manhunt2(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    // RunBeforeDrawFix takes one off the count straight after this call, so 640 covers the
    // matching draw and the 639 after it. The fix runs during the skip too: another match puts the
    // count back to 640.
    if (d.prim.TME && d.fbp == 0x1E1 && d.fpsm == PSM_C_32 && d.tbp == 0x1400 && d.tpsm == PSM_P_8)
        *skip = 640;
    return true;
}

bool GSC_MidnightClub3(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    // Both bounds are excluded: 7424 is page 232 and 10752 is page 336, so pages 233 to 335 match.
    if (d.prim.TME && d.fpsm == PSM_C_32 && d.fbp * 32 > 7424 && d.fbp * 32 < 10752 && d.tpsm == PSM_P_8H)
        *skip = 1;
    return true;
}

bool GSC_SacredBlaze(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    // The frame addresses are in blocks, 0x2680 being page 0x134. The texture format is tested for
    // an untextured draw too, from whatever TEX0 holds; only the texture address is left out then.
    if (AnyOf(d.fbp * 32, {0x2680, 0x26C0, 0x2780, 0x2880, 0x2A80}) && d.tpsm == PSM_C_32 && d.fbw < 3 &&
        (!d.prim.TME || AnyOf(d.tbp, {0, 0x0E00, 0x3E00}))) {
        // For a textured draw the flag is true only with tbp 0x3E00, as 0 and 0x0E00 lie below
        // 0x1001. m_sw_fallback may be empty; the draw is skipped on the GPU either way.
        if (r.m_sw_fallback)
            r.m_sw_fallback(r, d.tbp >= 0x1001, false);
        *skip = 1;
    }
    return true;
}

bool GSC_TalesOfLegendia(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    if (d.prim.TME) {
        // The order of the tests decides the count: a draw into page 0x1C0 from a Z_32 texture at
        // 0x3D80 gets 2, not 1. Each count includes the draw that matched.
        if ((d.fbp == 0x1FC || d.fbp == 0x1FD) && d.tpsm == PSM_P_8)
            *skip = 3;
        else if (d.fbp == 0x1C0 && d.tpsm == PSM_Z_32)
            *skip = 2;
        else if (d.tbp == 0x3D80)
            *skip = 1;
        else if (d.fbp == 0xE0 && (d.tbp == 0x2E80 || d.tbp == 0x2D80) && d.fbmsk == 0xFF000000)
            *skip = 1;
    } else if (d.fbp == 0x150 && d.tbp == 0x1C00 && d.tpsm == PSM_C_32 && d.fbmsk == 0x00FFFFFF) {
        *skip = 1;
    }
    return true;
}

bool GSC_TalesofSymphonia(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    if (!d.prim.TME)
        return true;
    // A set mask bit protects its frame bit, so the first mask leaves only alpha writable and the
    // second only red, green and blue.
    const bool channelOnly = d.fbmsk == 0x00FFFFFF || d.fbmsk == 0xFF000000;
    // A base below 513 means blocks 0 to 0x200. The second form wants the eight alpha bits masked
    // and accepts anything in the lower 24: 0xFF00FFFF passes, 0x00FFFFFF does not.
    if ((d.fpsm == PSM_C_32 && (d.tbp == 0x2BC0 || d.tbp < 513) && channelOnly) ||
        (AnyOf(d.tbp, {0x1180, 0x1A40, 0x2300}) && d.fbmsk >= 0xFF000000))
        *skip = 1;
    return true;
}

bool GSC_UrbanReign(GSRendererHW& r, int32_t*)
{
    const DrawRegs d = Regs(r);
    CLAMPRegister clamp(r.m_draw_ctx.CLAMP);
    if (d.prim.TME && d.fpsm == PSM_C_32 && d.tpsm == PSM_C_32 && d.fbp * 32 != d.tbp && d.fbw * 2 == d.tbw &&
        clamp.WMS == kWrapRegionClamp && clamp.WMT == kWrapRegionClamp && (1u << d.tex0.TW) == 64 &&
        (1u << d.tex0.TH) == 448) {
        clamp.MAXU = 63;
        r.m_draw_ctx.CLAMP = clamp.u64;
    }
    return true;
}

bool GSC_BlackAndBurnoutSky(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    const ALPHARegister alpha(r.context->ALPHA);
    const uint32_t cpsm = static_cast<uint32_t>(d.tex0.CPSM);
    // The mask 0x5FF leaves out bit 9, the context choice, so either context matches. 0x56 is
    // primitive 6 (sprite) with texture 0x10 and blending 0x40, and with fog, antialiasing, UV
    // coordinates and FIX off. With A equal to B the blend product cancels, and D of 0 gives back
    // the source colour; the frame mask lets at most alpha through.
    const bool form = (r.activeEnv->PRIM & 0x5FF) == 0x56 && alpha.A == alpha.B && alpha.D == 0 && d.fpsm == PSM_C_32 &&
                      d.tex0.TCC && d.tex0.TFX == kTfxModulate && cpsm == PSM_C_32 && (d.fbmsk & 0xFFFFFF) == 0xFFFFFF;
    if (!form)
        return true;
    // TW and TH are exponents: a TW of 10 gives 1024 texels, the same width as a tbw of 16 units
    // of 64.
    const uint32_t w = 1u << d.tex0.TW, h = 1u << d.tex0.TH;
    const bool sky = d.tpsm == PSM_P_8 && w == 1024 && d.tbw == 16 && h > 64 && d.fbw == 16;
    const bool small = w == 128 && h == 64 && d.tbw == 2 &&
                       ((d.tpsm == PSM_P_8 && d.fbw == 2) || (d.tpsm == PSM_P_4 && d.fbw == 3));
    if (sky || small) {
        if (r.m_sw_fallback)
            r.m_sw_fallback(r, true, false);
        *skip = 1;
    }
    return true;
}

bool GSC_NFSUndercover(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    // Returning false makes RunBeforeDrawFix stop before it counts, so the matching draw is kept
    // and the 79 after it are skipped. A match during the skip is kept as well and starts the 79
    // again.
    if (d.prim.TME && d.fpsm == PSM_C_16S && d.fbw == 10 && d.fbmsk != 0 && d.tpsm == PSM_Z_16S &&
        d.tbp == 0x2800 && d.tbw == 1) {
        *skip = 79;
        return false;
    }
    // True only while the count runs, which lets RunBeforeDrawFix take one off it. At zero the
    // answer is false, so the skip-draw range from the settings is not looked at while this fix is
    // selected.
    return *skip != 0;
}

bool GSC_MetalGearSolid3(GSRendererHW& r, int32_t*)
{
    const DrawRegs d = Regs(r);
    if (!d.prim.TME || d.fpsm != PSM_Z_24 || d.tpsm != PSM_Z_24)
        return false;
    // zm starts as all ones for masked depth and as 0 otherwise. With depth unmasked, the fix goes
    // on only if ResolveAlphaTest turns zm into all ones, that is, if the alpha test leaves no
    // depth write.
    uint32_t fm = d.fbmsk, zm = d.zbuf.ZMSK ? 0xFFFFFFFFu : 0;
    const TESTRegister test(r.m_draw_ctx.TEST);
    if (!d.zbuf.ZMSK && !(test.ATE && r.ResolveAlphaTest(fm, zm) && zm == 0xFFFFFFFFu))
        return false;
    // The game draws into the right half of a buffer twice as wide: the
    // frame moves on by half its width, the vertices (and their bounds) back.
    const uint32_t half = d.fbw / 2;
    // With fbw 16, half is 8 and the vertices go back by 8 * 64 = 512 pixels.
    r.ShiftDrawBuffers(half, 0, -static_cast<int32_t>(half * 64), 0);
    return true;
}

bool GSC_Battlefield2(GSRendererHW& r, int32_t* skip)
{
    const DrawRegs d = Regs(r);
    // Both are block addresses. The subtraction is unsigned, so a depth buffer below the frame
    // wraps to a huge number and cannot match. Frame page 0x100 with depth page 0x138 gives 9984 -
    // 8192 = 1792 and passes; 0x100 is also the lowest page above the 8191 limit.
    const uint32_t fb = d.fbp * 32, zb = static_cast<uint32_t>(d.zbuf.ZBP) * 32;
    if (zb - fb != 1792 || fb <= 8191)
        return true;
    *skip = 7;
    // The depth buffer the game clears by drawing, made here when the game
    // has not drawn it yet.
    GSTextureCache* tc = g_texture_cache;
    // The clear value comes from the second vertex, so at least two must be queued. The skip of 7
    // is already set and stands even when no target is cleared.
    if (!tc || r.vertexQueue->tail < 2)
        return true;
    TEX0Register layout;
    // The target wanted is a depth one at the frame's own address, in the depth buffer's format; a
    // width of 8 means 512 pixels.
    layout.TBP0 = fb;
    layout.TBW = 8;
    layout.PSM = d.zbuf.PSM;
    int32_t size[2];
    r.GetValidSize(nullptr, false, size);
    const GSRect rect{0, 0, size[0], size[1]};
    const float scale = r.OutputScaleFactor();
    GSTextureCache::Target* ds = tc->FindTarget(layout.u64, size, scale, 1, true, 0, false, false, false, &rect, false,
                                                false, false, nullptr, nullptr, -1);
    if (!ds)
        ds = tc->CreateTargetForDraw(static_cast<uint32_t>(layout.u64), size, size, scale, 1, true, 0, false, false,
                                     false, rect, nullptr);
    // The 32-bit Z is scaled by 2^-32 into 0 to 1: 0x80000000 becomes 0.5, and 0xFFFFFFFF rounds
    // up to 2^32 as a float and gives exactly 1.
    if (ds && ds->texture)
        GSDevice::SetPendingClearDepth(ds->texture,
                                       static_cast<float>(r.vertexQueue->buffer[1].Z) * (1.0f / 4294967296.0f));
    return true;
}

// Rows whose effect is HLE copies between another game's targets and
// palettes (before-draw 0, 5, 10, 12, 15, 16, draw-override 3, both moves):
// they recognise nothing here and leave every draw and move as it is, as a
// fix that finds no target does. Row 17 runs only its idle state, row 9.
bool PassThrough(GSRendererHW&, int32_t*) { return true; }
bool OverrideNothing(GSRendererHW&, GSTexture*, GSTexture*, GSTextureCache::Source*) { return true; }
// The neutral answer is false here but true in the two above, where true lets the draw go on.
bool MoveNothing(GSRendererHW&) { return false; }

// ---- Draw-override fixes ----

bool OI_PointListPalette(GSRendererHW& r, GSTexture*, GSTexture*, GSTextureCache::Source*)
{
    // Writes a list of points straight into local memory, one pixel per vertex, in place of the
    // GPU draw. True hands the draw back to the normal path; false says it is done.
    const DrawRegs d = Regs(r);
    const TESTRegister test(r.m_draw_ctx.TEST);
    const uint32_t count = r.vertexQueue->tail;
    // The states tested here would alter or drop a pixel, so each must be off or without effect
    // before a vertex colour can be stored as it is. fbmsk must be 0 because WritePixel is given
    // no mask.
    const bool plain = r.vertexTrace.primClass == GS_POINT_CLASS && count <= 256 && d.fpsm == PSM_C_32 &&
                       !d.prim.FGE && !d.prim.AA1 && !d.prim.FIX && (!d.prim.ABE || r.BlendingHasNoEffect()) &&
                       !test.DATE && !(r.context->FBA & 1) &&
                       (!test.ZTE || (test.ZTST == kZtstAlways && d.zbuf.ZMSK)) && d.fbmsk == 0;
    if (!plain)
        return true;
    const GSRect rect = r.DrawRectangle();
    const XYOFFSETRegister offset(r.context->XYOFFSET);
    const GSPixelFormatDesc& c32 = GSLocalMemory::Format(PSM_C_32);
    for (uint32_t i = 0; i < count; i++) {
        const GSDrawVertex& v = r.vertexQueue->buffer[i];
        // X and OFX hold 4 fraction bits; adding 8 before the shift rounds to the nearest pixel. A
        // difference of 7 gives 0 and one of 8 gives 1. The signed casts let a point more than
        // half a pixel left of the offset come out negative, to be dropped by the rectangle test
        // below.
        const int32_t x = (static_cast<int32_t>(v.X) - static_cast<int32_t>(offset.OFX) + 8) >> 4;
        const int32_t y = (static_cast<int32_t>(v.Y) - static_cast<int32_t>(offset.OFY) + 8) >> 4;
        if (x < rect.x0 || x >= rect.x1 || y < rect.y0 || y >= rect.y1)
            continue;
        uint32_t rgba;
        std::memcpy(&rgba, v.RGBA, sizeof(rgba));
        c32.WritePixel(r.mem, x, y, rgba, d.fbp * 32, d.fbw);
    }
    // Has to follow the writes: until told, the cache still takes its copies of this area as
    // current.
    if (g_texture_cache)
        g_texture_cache->InvalidateWrittenMemory(r.context->frameAddress, rect, true);
    return false;
}

bool OI_RozenMaidenGebetGarden(GSRendererHW& r, GSTexture*, GSTexture*, GSTextureCache::Source*)
{
    const DrawRegs d = Regs(r);
    const uint32_t zbp = static_cast<uint32_t>(d.zbuf.ZBP);
    if (d.prim.TME || !g_texture_cache)
        return true;
    // Page 0xD2 is block 0x1A40: the draw's depth address, looked up as a colour target and
    // cleared to 0. Whether or not one is found, false drops the draw itself.
    if (d.fbp == 0x46 && zbp == 0xD2) {
        if (GSTextureCache::Target* t = g_texture_cache->FindTargetCovering(zbp * 32, d.fbw, 0, zbp * 32 + 1)) {
            if (t->texture)
                GSDevice::SetPendingClearColor(t->texture, 0);
            t->UpdateDrawnRect(t->valid, true);
        }
        return false;
    }
    // The reverse case: the draw's frame address, 0, is looked up as a depth target (1 in place of
    // 0) and its depth is cleared.
    if (d.fbp == 0 && zbp == 0x8C) {
        GSTextureCache::Target* t = g_texture_cache->FindTargetCovering(0, d.fbw, 1, 1);
        if (t && t->texture)
            GSDevice::SetPendingClearDepth(t->texture, 0.0f);
        return false;
    }
    return true;
}

// True means the sprite has been drawn in local memory, so the two callers negate it for their own
// answer, where true lets the GPU draw go on. A source taken from a target is refused, as its
// texels live in a GPU texture that local memory may not match. A null source is accepted.
bool DrawsSmallSpriteOnCpu(GSRendererHW& r, GSTextureCache::Source* source)
{
    if ((source && source->fromTarget) || !r.CanDrawSpriteOnCpu())
        return false;
    r.DrawSpriteIntoLocalMemory();
    return true;
}

bool OI_DBZBTGames(GSRendererHW& r, GSTexture*, GSTexture*, GSTextureCache::Source* source)
{
    const GSRect rect = r.DrawRectangle();
    // Only an exact match from the origin counts; a 16 by 16 sprite placed at (16, 0) goes to the
    // GPU.
    if (rect != GSRect{0, 0, 16, 16} && rect != GSRect{0, 0, 64, 64})
        return true;
    return !DrawsSmallSpriteOnCpu(r, source);
}

bool OI_BurnoutGames(GSRendererHW& r, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* source)
{
    // False means the points have already been written, so the function must stop here or the same
    // draw would be done a second time.
    if (!OI_PointListPalette(r, rt, ds, source))
        return false;
    if (!r.Prim().TME)
        return true;
    return !DrawsSmallSpriteOnCpu(r, source);
}

bool OI_Fix04(GSRendererHW& r, GSTexture*, GSTexture* ds, GSTextureCache::Source*)
{
    const TESTRegister test(r.m_draw_ctx.TEST);
    // The vertex count is tested before buffer[0] is read. A width of 10 is 640 pixels. The clear
    // comes on top of the draw and does not replace it, hence the true below.
    if (ds && !r.Prim().TME && r.vertexQueue->tail == 2 && Regs(r).fbw == 10 && r.vertexQueue->buffer[0].Z == 0 &&
        test.ZTST == kZtstAlways)
        GSDevice::SetPendingClearDepth(ds, 0.0f);
    return true;
}

} // namespace

// Three groups in a fixed order: 18 before-draw rows, 6 draw-override rows and 2 move rows, each
// filling only its own hook. InitAfterCreate adds a group's index to the sizes of the groups
// before it, so override index 2 reads row 18 + 2 = 20, OI_Fix02. A row added without raising its
// group's count constant would make later indices pick the wrong row or a null hook.
const GSHWFixEntry GSHWFixTable[kGSHWFixRows] = {
    {"GSC_Fix00", PassThrough, nullptr, nullptr},
    {"GSC_Fix01", GSC_Manhunt2, nullptr, nullptr},
    {"GSC_Fix02", GSC_MidnightClub3, nullptr, nullptr},
    {"GSC_Fix03", GSC_SacredBlaze, nullptr, nullptr},
    {"GSC_Lyrant", GSC_Lyrant, nullptr, nullptr},
    {"GSC_Fix05", PassThrough, nullptr, nullptr},
    {"GSC_Fix06", GSC_TalesOfLegendia, nullptr, nullptr},
    {"GSC_Fix07", GSC_TalesofSymphonia, nullptr, nullptr},
    {"GSC_Fix08", GSC_UrbanReign, nullptr, nullptr},
    {"GSC_Fix09", GSC_BlackAndBurnoutSky, nullptr, nullptr},
    {"GSC_Fix10", PassThrough, nullptr, nullptr},
    {"GSC_Fix11", GSC_NFSUndercover, nullptr, nullptr},
    {"GSC_Fix12", PassThrough, nullptr, nullptr},
    {"GSC_Fix13", GSC_MetalGearSolid3, nullptr, nullptr},
    {"GSC_Fix14", GSC_Battlefield2, nullptr, nullptr},
    {"GSC_Fix15", PassThrough, nullptr, nullptr},
    {"GSC_Fix16", PassThrough, nullptr, nullptr},
    {"GSC_Fix17", GSC_BlackAndBurnoutSky, nullptr, nullptr},
    {"OI_PointListPalette", nullptr, OI_PointListPalette, nullptr},
    {"OI_Fix01", nullptr, OI_DBZBTGames, nullptr},
    {"OI_Fix02", nullptr, OI_RozenMaidenGebetGarden, nullptr},
    {"OI_Fix03", nullptr, OverrideNothing, nullptr},
    {"OI_Fix04", nullptr, OI_Fix04, nullptr},
    {"OI_Fix05", nullptr, OI_BurnoutGames, nullptr},
    {"MV_Fix00", nullptr, nullptr, MoveNothing},
    {"MV_Fix01", nullptr, nullptr, MoveNothing},
};

void GSRendererHW::InitAfterCreate()
{
    GSRenderer::InitAfterCreate();
    m_native_resolution = ActiveGSConfig.upscaleMultiplier() == 1.0f;
    s_native_resolution = m_native_resolution;
    // Cleared before the early return, so that a renderer initialised again with the fixes off
    // keeps no hook from before.
    m_fix_before_draw = nullptr;
    m_fix_draw_override = nullptr;
    m_fix_move = nullptr;
    if (ActiveGSConfig.GameFixesOff())
        return;
    const uint16_t before = ActiveGSConfig.BeforeDrawFixIndex();
    const uint16_t override = ActiveGSConfig.DrawOverrideFixIndex();
    const uint16_t move = ActiveGSConfig.MoveFixIndex();
    // An index past its group leaves the hook null instead of reading into the next group; 0xFFFF
    // fails here.
    if (before < kGSHWBeforeDrawFixes)
        m_fix_before_draw = GSHWFixTable[before].beforeDraw;
    if (override < kGSHWDrawOverrideFixes)
        m_fix_draw_override = GSHWFixTable[kGSHWBeforeDrawFixes + override].drawOverride;
    if (move < kGSHWMoveFixes)
        m_fix_move = GSHWFixTable[kGSHWBeforeDrawFixes + kGSHWDrawOverrideFixes + move].move;
}

// Returns true when the current draw lies in a skip range. m_skip_remaining lives across draws and
// is shared: a table fix may set it, and the range from the settings starts only while it is 0.
// False from the fix keeps the draw and leaves the count as it is.
bool GSRendererHW::RunBeforeDrawFix()
{
    if (m_fix_before_draw && !m_fix_before_draw(*this, &m_skip_remaining))
        return false;
    const int32_t skipEnd = ActiveGSConfig.SkipDrawEnd();
    if (m_skip_remaining == 0 && skipEnd > 0) {
        if (!Prim().TME)
            return false;
        // The live registers, not the working copy.
        const TEX0Register tex0(context->TEX0);
        const FRAMERegister frame(context->FRAME);
        const uint32_t tpsm = static_cast<uint32_t>(tex0.PSM);
        // The range starts at a draw whose texture has a depth format or shares memory bits with
        // the frame it draws into.
        if (GSLocalMemory::Format(tpsm).isDepth ||
            GSPsmBitsOverlap(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(frame.PSM),
                             static_cast<uint32_t>(tex0.TBP0), tpsm)) {
            m_skip_delay = ActiveGSConfig.SkipDrawStart();
            m_skip_remaining = skipEnd;
        }
    }
    if (m_skip_remaining > 0) {
        // The delay holds back the first draws while the count already runs, so the settings
        // number draws from 1 and include both ends. With start 3 and end 5, the first two draws
        // return false and take the delay to 2 and then 1, draws 3 to 5 return true, and the count
        // reaches 0.
        m_skip_remaining--;
        if (m_skip_delay < 2)
            return true;
        m_skip_delay--;
        return false;
    }
    return false;
}
