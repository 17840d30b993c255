// The questions the draw path asks of a draw before it spends a GPU draw:
// software or not, frame/depth and colour clears, palette draws, the draw
// scale, sprite quads and tall copies out of oversized sources.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "GSRendererHWSelection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace hwselect;

namespace {

// CheckLargeSource steps in only when the draw's bottom edge is at least this, so a rectangle that
// ends exactly at row 1024 is left alone.
constexpr int32_t kLargeSourceBottom = 1025;

// Puts the first byte, red, in the lowest bits and alpha in bits 24 to 31 on a little-endian host.
// The clear tests rely on that layout when they compare the result directly with a Z value. The
// memcpy avoids reading a byte array through a wider pointer type.
uint32_t PackedColour(const uint8_t rgba[4])
{
    uint32_t v;
    std::memcpy(&v, rgba, 4);
    return v;
}

bool AllColourAndDepthEqual(const VertexTrace& vt)
{
    // kEqualRgba is a mask of several bits, so it is compared with itself; a plain nonzero test
    // would pass when just one channel is constant.
    return (vt.equal & VertexTrace::kEqualRgba) == VertexTrace::kEqualRgba && (vt.equal & VertexTrace::kEqualZ);
}

}  // namespace

void GSRendererHW::SetDrawRectangle(const GSRect& r)
{
    drawRect[0] = r.x0;
    drawRect[1] = r.y0;
    drawRect[2] = r.x1;
    drawRect[3] = r.y1;
}

void GSRendererHW::EndDraw(bool dropTemporary)
{
    if (dropTemporary)
        textureCache->DropHeldObject();
    // Helpers may have moved the working FRAME or ZBUF; the context's
    // address helpers follow its own registers again.
    const FRAMERegister wf(m_draw_ctx.FRAME), cf(context->FRAME);
    const ZBUFRegister wz(m_draw_ctx.ZBUF), cz(context->ZBUF);
    // Only the fields that decide addresses are compared. A draw that merely changed FBMSK or
    // ZMSK, as the clear helpers do, does not pay for rebuilding the address helpers.
    if (wf.FBP != cf.FBP || wf.FBW != cf.FBW || wf.PSM != cf.PSM || wz.ZBP != cz.ZBP || wz.PSM != cz.PSM)
        context->UpdateAddressing(mem);
}

// True when no old frame RGB can remain in a written pixel: the blend does not take the
// destination colour as A, B or D, and no RGB bit that the format stores is masked. A destination
// alpha factor in C is not tested here; ChooseDrawScale looks at that case itself.
bool GSRendererHW::OverwritesFrameRgb()
{
    const PRIMRegister prim(drawnEnv.PRIM);
    const ALPHARegister alpha(context->ALPHA);
    if (prim.ABE && !BlendingHasNoEffect()) {
        if (!BlendResultIsZero(alpha) && (alpha.A == kBlendDest || alpha.B == kBlendDest || alpha.D == kBlendDest))
            return false;
    }
    const FRAMERegister frame(m_draw_ctx.FRAME);
    return (static_cast<uint32_t>(frame.FBMSK) & Fmt(frame.PSM).frameBitMask & 0x00FFFFFFu) == 0;
}

// True when the draw replaces the frame's alpha. Blending by destination alpha, a single masked
// alpha bit, or an alpha test that fails every pixel and then keeps only RGB each make it false.
bool GSRendererHW::WritesFrameAlpha()
{
    const ALPHARegister alpha(context->ALPHA);
    if (PRIMRegister(drawnEnv.PRIM).ABE && alpha.C == kBlendDest)
        return false;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    // The format's own bit mask comes in first, so FBMSK bits that the format does not store have
    // no influence.
    if (static_cast<uint32_t>(frame.FBMSK) & Fmt(frame.PSM).frameBitMask & 0xFF000000u)
        return false;
    const TESTRegister test(m_draw_ctx.TEST);
    return !(test.ATE && test.ATST == kAtstNever && test.AFAIL == kAfailRgbOnly && frame.PSM == PSM_C_32);
}

// Decides whether a small draw is rasterised on the CPU into local memory. The cheap refusals come
// first. After that the answer depends on where the current pixels live: without a target for the
// texture, the frame target decides; with one, the texture's channels and dirty areas do. The call
// is not a pure query, because it may read the texture's target back to memory just before it
// returns true.
bool GSRendererHW::ShouldDrawInSoftware(bool noColour, bool noDepth, bool texturedSprite)
{
    const GSConfig& cfg = ActiveGSConfig;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t limit = cfg.SoftwareDrawWidthLimit;
    // A limit of 0 turns the feature off, and a draw that uses depth never qualifies. At level 0
    // only textured sprites go on.
    if (limit == 0 || noColour || !noDepth || !(cfg.SoftwareDrawLevel != 0 || texturedSprite))
        return false;
    // FBW counts 64-pixel units, so the value 32, a 2048-pixel buffer, is let through whatever the
    // limit says.
    if (!(frame.FBW <= limit || frame.FBW == 32))
        return false;
    if (cfg.SoftwareDrawLevel < 2 && (UsesMipLevels() || !BlendingHasNoEffect()))
        return false;
    if (m_split_shuffle.pages || m_split_clear.pages)
        return false;

    const PRIMRegister prim(drawnEnv.PRIM);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM), tpsm = static_cast<uint32_t>(tex0.PSM);
    const GSPixelFormatDesc& ff = Fmt(fpsm);
    const GSRect r = DrawRectangle();
    GSTextureCache::Target* t = prim.TME ? textureCache->FindTargetAtBlock(static_cast<uint32_t>(tex0.TBP0), tpsm)
                                         : nullptr;
    if (!t) {
        // A mask byte counts as whole when it is all clear or all set, so 0x00FF0000 passes and
        // 0x00F00000 does not. The 16-bit class packs its channels differently from bytes and
        // therefore passes only with FBMSK 0.
        const auto whole = [](uint32_t m) { return m == 0 || m == 0xFF; };
        const bool maskWhole = fbmsk == 0 || (ff.formatClass != 2 && whole(fbmsk >> 24) && whole(fbmsk & 0xFF) &&
                                              whole((fbmsk >> 8) & 0xFF) && whole((fbmsk >> 16) & 0xFF));
        if (maskWhole) {
            const bool equalVertices = (vertexTrace.equal & VertexTrace::kEqualRgba) == VertexTrace::kEqualRgba;
            if (!prim.ABE || !equalVertices)
                return true;
            const ALPHARegister a(context->ALPHA);
            const int32_t amax = DrawAlphaMax();
            // These are the equations (A - B) * C + D that give back the source. With A equal to B
            // the product vanishes and D, the source, remains. With A the source, B equal to D and
            // an alpha of exactly 128, which stands for 1.0, the result is (Cs - B) + B = Cs.
            const bool plainSource =
                (a.D == kBlendSource && (amax == 0 || a.A == a.B)) ||
                (a.A == kBlendSource && a.C == kBlendSource && vertexTrace.alphaMin == 128 && amax == 128 && a.B == a.D);
            if (plainSource)
                return true;
        }
        // FBP counts pages and the texture cache is addressed in blocks, 32 to a page.
        GSTextureCache::Target* f = textureCache->FindTargetAtBlock(static_cast<uint32_t>(frame.FBP) * 32, fpsm);
        if (!f)
            return true;
        if (!f->dirty.empty()) {
            // Dirty areas are newer in local memory than in the target. When their union covers
            // the whole draw, the CPU already has every pixel the draw touches; when it covers
            // only part, the GPU keeps the draw.
            const GSRect u = f->UnionOfDirtyFor(fpsm, f->unscaledSize[0], f->unscaledSize[1]);
            return u.x0 <= r.x0 && u.y0 <= r.y0 && u.x1 >= r.x1 && u.y1 >= r.y1;
        }
        return false;
    }

    const ALPHARegister a(context->ALPHA);
    const GSPixelFormatDesc& tf = Fmt(tpsm);
    GSTextureCache::Target* f = textureCache->FindTargetAtBlock(static_cast<uint32_t>(frame.FBP) * 32, fpsm);
    // An effective blend needs the old frame pixels. If the frame's target has nothing dirty and
    // holds valid data for each channel group of the format (bits 0 to 2 colour, bit 3 alpha), the
    // GPU has those pixels and the draw stays there.
    if (prim.ABE && !BlendingHasNoEffect() && f && f->dirty.empty()) {
        const uint32_t ch = GSPsmChannelBits(fpsm);
        if ((!(ch & 7) || f->colorValid) && (!(ch & 8) || (f->alphaLowValid && f->alphaHighValid)))
            return false;
    }
    const bool colourWritten = (~fbmsk & ff.frameBitMask) != 0;
    const uint32_t tfx = static_cast<uint32_t>(tex0.TFX);
    const int32_t amax = DrawAlphaMax();
    bool needsRgb = false;
    // Modulation multiplies the texel by the vertex colour, so with all vertex RGB at 0 the
    // texture's colour drops out. The highlight modes add vertex alpha, which is why a nonzero
    // alpha brings it back for them.
    const bool textureColourMatters = tfx == kTfxDecal || vertexTrace.max.rgba[0] > 0 || vertexTrace.max.rgba[1] > 0 ||
                                      vertexTrace.max.rgba[2] > 0 || (amax > 0 && tfx != kTfxModulate);
    if (textureColourMatters && (~fbmsk & ff.frameBitMask & 0x00FFFFFFu))
        needsRgb = !(prim.ABE && tf.bpp >= 16) || BlendUsesSourceColour();
    // A texture without stored alpha or with a single alpha bit gets its alpha from TEXA. With AEM
    // set, a black texel gets alpha 0, so alpha then depends on RGB, and RGB must be valid even if
    // the colour itself is unused.
    if (!needsRgb && tf.transferBpp <= 24 && tf.paletteSize == 0 &&
        ((prim.ABE && colourWritten && a.C == kBlendSource) || WritesFrameAlpha()))
        needsRgb = TEXARegister(m_draw_ctx.TEXA).AEM;
    const uint32_t tch = GSPsmChannelBits(tpsm);
    bool needsAlpha = false;
    // A format that has only alpha bits always enters this test; otherwise texture alpha counts
    // only when TCC passes it on and the texture function does not multiply it by a zero vertex
    // alpha.
    if (tch == 8 || (tex0.TCC && (amax > 0 || tfx != kTfxModulate))) {
        const TESTRegister test(m_draw_ctx.TEST);
        if (prim.ABE && colourWritten && BlendUsesSourceAlpha())
            needsAlpha = true;
        else
            needsAlpha = (test.ATE && test.ATST != kAtstNever && test.ATST != kAtstAlways) ||
                         (~fbmsk & ff.frameBitMask & 0xFF000000u);
    }
    // The target lacks a channel the draw needs, so it cannot serve as the texture and the draw is
    // left to local memory.
    if ((needsRgb && !t->colorValid) || ((tch & 8) && needsAlpha && !(t->alphaLowValid && t->alphaHighValid)))
        return true;

    const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
    TextureRange range;
    ComputeTextureRange(range, m_draw_ctx.TEX0, m_draw_ctx.CLAMP, (vertexTrace.filter & VertexTrace::kLinear) != 0,
                        false);
    const GSRect tr{range.rect[0], range.rect[1], range.rect[2], range.rect[3]};
    bool covered = false;
    if (t->dirty.empty()) {
        const GSRect in = Intersect(textureCache->TranslateTargetRect(t, tbp, tpsm, tbw, tr, true), t->valid);
        covered = !in.IsEmpty();
    } else {
        // The texture and a dirty area may differ in format and width, so their rectangles are not
        // comparable. Both are turned into inclusive block ranges of local memory instead.
        const uint32_t first = GSLocalMemory::FirstBlockOfRect(tbp, tbw, tpsm, tr);
        const uint32_t last = GSLocalMemory::LastBlockOfRect(tbp, tbw, tpsm, tr);
        for (const GSDirtyArea& d : t->dirty) {
            const uint32_t dpsm = d.psm, dbw = d.bufferWidth;
            const uint32_t df = GSLocalMemory::FirstBlockOfRect(t->BaseBlock(), dbw, dpsm, d.rect);
            const uint32_t dl = GSLocalMemory::LastBlockOfRect(t->BaseBlock(), dbw, dpsm, d.rect);
            if (dl < first || df > last)
                continue;
            const bool contains = df <= first && dl >= last;
            const bool wholeTarget = d.rect.x0 <= 0 && d.rect.y0 <= 0 && d.rect.x1 >= t->unscaledSize[0] &&
                                     d.rect.y1 >= t->unscaledSize[1];
            // The first overlapping area that is conclusive settles the answer. Software is chosen
            // only if the area spans every block of the texture, since then memory holds all of
            // it; a partial overlap that shares bits lets the loop look further.
            if (contains || !GSPsmSharesBits(dpsm, tpsm) || wholeTarget)
                return contains;
        }
    }
    // The target's format can stand in for the texture's, so no readback is worth its cost and the
    // GPU draws.
    if (GSPsmReusable(tpsm, t->Psm()))
        return false;
    if (t->is32Bit && tf.bpp == 16)
        return false;
    // The readback has to come before the return: the software draw samples local memory, which
    // would otherwise still hold the texels from before the target was drawn. With dirty areas
    // present, covered stays false and nothing is read.
    if (covered)
        textureCache->ReadTargetToMemory(t, t->drawn);
    return true;
}

// Recognises a clear that fills alternate strips through the frame and the strips between them
// through depth, with both buffers on the same page or one page apart. It is rewritten as one
// wider colour rectangle with depth writes off. On false, neither the draw nor the flags have been
// changed.
bool GSRendererHW::TryFrameDepthClear(bool& noColour, bool& noDepth)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP), zbp = static_cast<uint32_t>(zbuf.ZBP);
    if (!(fbp == zbp || (frame.FBW >= 2 && (fbp == zbp + 1 || zbp == fbp + 1))) || zbuf.ZMSK)
        return false;
    const GSPixelFormatDesc& ff = Fmt(frame.PSM);
    // Frame and depth formats that correspond share their low four bits, so this demands the same
    // pixel size and one format of each kind.
    if ((frame.PSM & 0xF) != (zbuf.PSM & 0xF) || ff.isDepth || !Fmt(zbuf.PSM).isDepth)
        return false;
    if (!AllColourAndDepthEqual(vertexTrace) || vertexQueue->tail < 2)
        return false;
    const GSDrawVertex& v = vertexQueue->buffer[indexQueue->buffer[0]];
    // The single colour rectangle also fills the depth strips, so the colour's bits must be the
    // same as the Z value.
    if (PackedColour(v.RGBA) != v.Z)
        return false;
    // On the same page the depth format swaps the page's two halves, so each strip is half a page
    // wide: 32 pixels for a 64-pixel page. On neighbouring pages a strip is a full page.
    const int32_t w = fbp == zbp ? ff.pageSize[0] / 2 : ff.pageSize[0];
    for (uint32_t i = 0; i + 1 < indexQueue->count; i += 2) {
        const GSDrawVertex& a = vertexQueue->buffer[indexQueue->buffer[i]];
        const GSDrawVertex& b = vertexQueue->buffer[indexQueue->buffer[i + 1]];
        // X is in sixteenths of a pixel, so a 32-pixel strip must measure exactly 512.
        if (std::abs(static_cast<int32_t>(b.X) - static_cast<int32_t>(a.X)) != w * 16)
            return false;
    }
    GSRect r = DrawRectangle();
    // The missing strip lies left of the rectangle when the frame is not below the depth buffer
    // and the draw starts off the edge; otherwise it lies to the right. With w = 32, a draw over
    // 32..640 becomes 0..640, and one over 0..608 becomes 0..640 too.
    if (fbp >= zbp && r.x0 != 0)
        r.x0 -= w;
    else
        r.x1 += w;
    const int32_t one[2] = {1, 1};
    ReplaceDrawWithRect(r, one);
    // The stored rectangle must follow the replaced geometry, because later steps read it rather
    // than the vertices.
    SetDrawRectangle(r);
    zbuf.ZMSK = 1;
    m_draw_ctx.ZBUF = zbuf.u64;
    noColour = false;
    noDepth = true;
    return true;
}

// Recognises a draw that writes the same value to a frame and a depth buffer lying next to each
// other in memory. It grows the rectangle so that one write, from the lower buffer, runs on over
// the upper one, and switches the other write off. The context changes only after all the refusals
// have passed; two refused cases still update channel validity in the cache.
bool GSRendererHW::TryDepthClear(bool& noColour, bool& noDepth)
{
    const TESTRegister test(m_draw_ctx.TEST);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    if (test.ZTST != kZtstAlways || !test.ZTE || zbuf.ZMSK || noColour || noDepth)
        return false;
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM), zpsm = static_cast<uint32_t>(zbuf.PSM);
    const GSPixelFormatDesc& ff = Fmt(fpsm);
    const GSPixelFormatDesc& zf = Fmt(zpsm);
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
    // The second vertex of a primitive supplies a sprite's Z and flat colour. The min keeps the
    // index valid for a draw with one index, which is refused only further down.
    const GSDrawVertex& v = vertexQueue->buffer[indexQueue->buffer[std::min<uint32_t>(1, indexQueue->count - 1)]];
    if (fbmsk != 0) {
        // A protected alpha byte is acceptable only if overwriting it changes nothing: the
        // vertices carry alpha 0, Z leaves its top byte 0, and the frame's target has no alpha
        // above 0.
        if (fbmsk != 0xFF000000u || ff.bpp != 32 || zf.bpp != 32 || vertexTrace.max.rgba[3] != 0 ||
            v.Z >= (1u << 24))
            return false;
        const GSTextureCache::Target* f = textureCache->FindTargetAtBlock(static_cast<uint32_t>(frame.FBP) * 32, fpsm);
        if (f && f->alphaMax > 0)
            return false;
    }
    if (!AllColourAndDepthEqual(vertexTrace) || indexQueue->count < 2)
        return false;
    uint32_t colour = PackedColour(v.RGBA);
    // Reduces the colour to the bits the frame really stores. For the 16-bit class these are the
    // top five bits of each colour channel and the top alpha bit; for full 32-bit frames FBA
    // forces that alpha bit on.
    if (ff.formatClass == 1)
        colour &= 0x00FFFFFFu;
    else if (ff.formatClass == 2)
        colour &= 0x80F8F8F8u;
    else if ((context->FBA & 1))
        colour |= 0x80000000u;
    // The 32-bit case is split off because shifting a 32-bit 1 by 32 is undefined. For 24 bits the
    // limit is 0xFFFFFF.
    const uint32_t zmax = zf.bpp >= 32 ? 0xFFFFFFFFu : (1u << zf.bpp) - 1;
    if (colour != std::min(v.Z, zmax))
        return false;
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32, zb = static_cast<uint32_t>(zbuf.ZBP) * 32;
    if (fb == zb)
        return false;
    const bool frameFirst = fb < zb;
    const uint32_t first = frameFirst ? fb : zb, second = frameFirst ? zb : fb;
    const GSRect r = DrawRectangle();
    const GSPixelFormatDesc& pf = frameFirst ? ff : zf;
    const int32_t across = CeilDiv(r.x1, pf.pageSize[0]), rows = CeilDiv(r.y1, pf.pageSize[1]);
    // Pages are counted from the buffer's origin, not from the rectangle's left or top. A draw
    // that ends at 640x448 with 64x32 pages spans 10 * 14 = 140 pages, so the second buffer may
    // start at most 4480 blocks after the first.
    const uint32_t pages = static_cast<uint32_t>(std::max(across, 1) * std::max(rows, 1));
    if (second > first + pages * 32 || second < first)
        return false;
    // One write cannot give both buffers the right bits here. For a zero clear with a live first
    // target, the cache is still told about both addresses, as colour and as depth, and then the
    // draw goes on unchanged.
    if ((ff.bpp != zf.bpp && fbmsk) || !GSPsmSameLayout(fpsm, zpsm)) {
        if (colour == 0 && textureCache->FindTargetAtBlock(first, frameFirst ? fpsm : zpsm)) {
            for (uint32_t b : {fb, zb}) {
                textureCache->UpdateTargetChannelValidity(0, b, fpsm, 0, false);
                textureCache->UpdateTargetChannelValidity(1, b, zpsm, 0, false);
            }
        }
        return false;
    }
    const GSDrawContext& n = NextDrawContext();
    // If the next draw keeps both buffers and has no test that could reject pixels, the two writes
    // are left as they are.
    if (FRAMERegister(n.FRAME).FBP == frame.FBP && ZBUFRegister(n.ZBUF).ZBP == zbuf.ZBP) {
        const TESTRegister nt(n.TEST);
        if (!nt.ATE && !nt.DATE && (!nt.ZTE || nt.ZTST == kZtstAlways))
            return false;
    }
    const GSTextureCache::Target* live = textureCache->FindTargetAtBlock(second, frameFirst ? zpsm : fpsm);
    // The second buffer already has a target that covers the draw and was used within the last
    // draw, so it is in active use and is not folded into the first.
    if (live && live->ValidRectSet() && live->valid.x1 >= r.x1 && live->valid.y1 >= r.y1 &&
        static_cast<uint64_t>(drawSerial - live->lastDraw) < 2)
        return false;

    // The extension over the second buffer: by whole pages across.
    const uint32_t extraPages = (second - first) / 32;
    GSRect grown = r;
    int32_t pw = pf.pageSize[0];
    const uint32_t fbw = std::max<uint32_t>(static_cast<uint32_t>(frame.FBW), 1);
    // Doubling downwards is chosen only for short draws on a live target: rows 0..128 end at 256,
    // within the limit of 300, while rows 0..224 would end at 448 and are widened instead.
    if (textureCache->FindTargetAtBlock(first, frameFirst ? fpsm : zpsm) && rows > 0 &&
        r.y1 + r.Height() <= std::min<int32_t>(300, r.y1 * 2)) {
        grown.y1 += r.Height();
    } else {
        // With a right edge at 320 (5 pages of 64) and the second buffer 160 blocks on (5 pages),
        // the new edge is (5 + 5) * 64 = 640.
        grown.x1 = std::max(grown.x1, static_cast<int32_t>(extraPages + static_cast<uint32_t>(across)) * pw);
        if (grown.x1 > static_cast<int32_t>(fbw) * 64) {
            FRAMERegister wide(m_draw_ctx.FRAME);
            // FBW is a six-bit field, hence the cap of 63. In the example above a width of 5 units
            // holds only 320 pixels, so it doubles to 10.
            wide.FBW = std::min<uint64_t>(fbw * 2, 63);
            m_draw_ctx.FRAME = wide.u64;
        }
    }
    const int32_t one[2] = {1, 1};
    ReplaceDrawWithRect(grown, one);
    SetDrawRectangle(grown);
    // The format with more bits per pixel does the writing, since the narrower one could not fill
    // the other buffer. On equal sizes colour is kept.
    if (ff.bpp < zf.bpp) {
        SetDrawZBuffer(first, zpsm);
        FRAMERegister f(m_draw_ctx.FRAME);
        f.FBMSK = 0xFFFFFFFFu;
        m_draw_ctx.FRAME = f.u64;
        noColour = true;
    } else {
        // The width is read back from the context, not from the frame copied at the top, because
        // it may have just been doubled.
        SetDrawFrame(first, static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).FBW), fpsm);
        ZBUFRegister z(m_draw_ctx.ZBUF);
        z.ZMSK = 1;
        m_draw_ctx.ZBUF = z.u64;
        noDepth = true;
    }
    textureCache->UpdateTargetChannelValidity(0, second, fpsm, 0, false);
    textureCache->UpdateTargetChannelValidity(1, second, zpsm, 0, false);
    return true;
}

// Handles a draw whose frame and depth start at the same address, so both writes land on the same
// memory. One of them is dropped and the caller's flags say which one remains. It refuses when
// depth is already masked or when no written colour bit overlaps the depth format.
bool GSRendererHW::TryColourClear(bool& noColour, bool& noDepth, uint32_t colourMask)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const GSPixelFormatDesc& zf = Fmt(zbuf.PSM);
    const GSPixelFormatDesc& ff = Fmt(frame.PSM);
    const uint32_t written = ~static_cast<uint32_t>(frame.FBMSK) & zf.frameBitMask & colourMask;
    if (frame.FBP != zbuf.ZBP || zbuf.ZMSK || written == 0)
        return false;
    const GSDrawVertex& v = vertexQueue->buffer[indexQueue->buffer[0]];
    const bool equal = AllColourAndDepthEqual(vertexTrace);
    const auto dropDepth = [&] {
        zbuf.ZMSK = 1;
        m_draw_ctx.ZBUF = zbuf.u64;
        noColour = false;
        noDepth = true;
    };
    // Zero in both colour and depth, with different pixel sizes, goes straight to a colour-only
    // clear. Everything else must first cover whole 64-pixel columns, because only there do the
    // two layouts touch the same memory.
    if (!equal || PackedColour(v.RGBA) != 0 || v.Z != 0 || ff.bpp == zf.bpp) {
        const GSRect r = DrawRectangle();
        if (r.x0 % 64 != 0 || r.x1 % 64 != 0)
            return false;
        // The count of leading zeros is undefined for 0; the early return for written == 0
        // protects this line. A written mask of 0x00FFFFFF gives 23.
        const int highest = 31 - __builtin_clz(written);
        const GSTextureCache::Target* d = textureCache->FindTargetAtBlock(static_cast<uint32_t>(zbuf.ZBP) * 32,
                                                                          static_cast<uint32_t>(zbuf.PSM));
        const bool depthHeld = highest < static_cast<int>(zf.bpp) && d && d->colorValid;
        // Depth is kept if a valid depth target lives here, or if colour writes fewer bits than
        // depth would. Colour writing 24 bits against 24-bit depth is not fewer, so without such a
        // target the depth write is the one dropped.
        if (depthHeld || static_cast<uint32_t>(__builtin_popcount(written)) < zf.bpp) {
            FRAMERegister f(m_draw_ctx.FRAME);
            f.FBMSK = 0xFFFFFFFFu;
            m_draw_ctx.FRAME = f.u64;
            noColour = true;
            noDepth = false;
        } else {
            dropDepth();
        }
        return true;
    }
    dropDepth();
    return true;
}

// Tests for a draw that prepares a palette in a frame one 64-pixel unit wide; returns 1 if it
// looks like one and 0 if not. Depth must be masked and constant, and blending is allowed only
// when no colour bit is written.
int GSRendererHW::TestPaletteDrawSinglePage()
{
    const TESTRegister test(m_draw_ctx.TEST);
    if (m_shuffle_batch_active || m_texture_shuffle.kind || test.ATE)
        return 0;
    const PRIMRegister prim(drawnEnv.PRIM);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const bool colourBits = (~static_cast<uint32_t>(frame.FBMSK) & Fmt(frame.PSM).frameBitMask) != 0;
    if ((prim.ABE && colourBits) || frame.FBW != 1 || UsesMipLevels() || !ZBUFRegister(m_draw_ctx.ZBUF).ZMSK ||
        !(vertexTrace.equal & VertexTrace::kEqualZ))
        return 0;
    if (vertexTrace.primClass == kPrimClassPoint || vertexTrace.primClass == kPrimClassLine)
        return 1;
    if (vertexTrace.primClass != kPrimClassSprite)
        return 0;
    // For sprites the shape alone proves too little, so the last palette load must have come from
    // the frame's page or the one after it.
    const uint32_t page = mem.clut.GetLastCBP() / 32;
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP);
    return page == fbp || page == fbp + 1;
}

// A looser test that measures the drawn area. It returns 0 for an ordinary draw, 1 for a palette
// draw whose texels, if it has any, are current in local memory, and 2 when the texture area lies
// in a target with nothing dirty there. Before it returns 1 for a textured draw, it makes memory
// current unless the previous draw just filled it.
int GSRendererHW::TestPaletteDraw()
{
    const TESTRegister test(m_draw_ctx.TEST);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    // An alpha test that fails every pixel and then updates only depth writes no colour at all, so
    // unmasked depth is tolerated in that case.
    const bool discardsAllColour = test.ATE && test.ATST == kAtstNever && test.AFAIL == kAfailZbOnly;
    if (m_shuffle_batch_active || m_texture_shuffle.kind ||
        (!zbuf.ZMSK && !discardsAllColour && vertexTrace.primClass != kPrimClassPoint) ||
        !(vertexTrace.equal & VertexTrace::kEqualZ) || UsesMipLevels())
        return 0;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32;
    // A frame that a display circuit shows is picture output, not palette storage.
    for (const GSDisplayCircuit& c : display.circuit)
        if (fb == static_cast<uint32_t>(c.FBP) * 32)
            return 0;
    const bool sampled = m_texture_sampled;
    const TEX0Register tex0(m_draw_ctx.TEX0);
    if (sampled) {
        const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0);
        bool displayed = false;
        for (const GSDisplayCircuit& c : display.circuit)
            displayed |= tbp == static_cast<uint32_t>(c.FBP) * 32;
        if (displayed && !(mem.clut.GetWriteState() & 2))
            return 0;
        if ((frame.FBW != 1 && tex0.TBW == frame.FBW) || Fmt(tex0.PSM).paletteSize)
            return 0;
    }
    if (Fmt(mem.clut.GetLastCPSM()).bpp != Fmt(frame.PSM).bpp)
        return 0;
    const GSPixelFormatDesc& ff = Fmt(frame.PSM);
    const int32_t pw = ff.pageSize[0], ph = ff.pageSize[1];
    const int32_t minX = static_cast<int32_t>(std::floor(vertexTrace.min.xyzf[0]));
    const int32_t minY = static_cast<int32_t>(std::floor(vertexTrace.min.xyzf[1]));
    if (minX < 0 || minY < 0 || minX >= pw || minY >= ph)
        return 0;
    int32_t width = static_cast<int32_t>(vertexTrace.max.xyzf[0] - vertexTrace.min.xyzf[0]);
    const int32_t height = static_cast<int32_t>(vertexTrace.max.xyzf[1] - vertexTrace.min.xyzf[1]);
    // Points at columns 0 to 15 span only 15, one less than the columns they fill; rounding up to
    // even gives 16, and a span that is already 16 stays 16.
    if (vertexTrace.primClass == kPrimClassPoint)
        width = (width + 1) & ~1;
    if (width != 8 && width != 16 && width != 32 && width != 64)
        return 0;
    if (!(width >= 7 || height >= 1))
        return 0;
    // A draw as wide as a page may have any height; a narrower one must fit within one page's
    // height.
    if (width != pw && !(height <= ph && width < pw))
        return 0;
    if (!sampled)
        return 1;
    const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
    TextureRange range;
    ComputeTextureRange(range, m_draw_ctx.TEX0, m_draw_ctx.CLAMP, false, true);
    const GSRect area{range.rect[0], range.rect[1], range.rect[2], range.rect[3]};
    // Filled by the previous draw: memory already holds it, no readback.
    if (TextureWasJustFilled(area))
        return 1;
    if (ActiveGSConfig.PaletteDrawReadback) {
        // With the readback option on, a target that holds the texture is put back to its plain
        // alpha scale first, and only then is its dirty state checked.
        if (GSTextureCache::Target* t = textureCache->FindTargetOverlappingRect(tbp, tbw, static_cast<uint32_t>(tex0.PSM), area)) {
            t->RemoveRtaCorrection();
            if (!t->DirtyUnionOverlaps(area))
                return 2;
        }
    }
    // Describes the texture as the source of a transfer, so that the local-memory read path brings
    // GPU-held texels back before the draw uses them.
    BITBLTBUFRegister b;
    b.SBP = tbp;
    b.SBW = tbw;
    b.SPSM = tex0.PSM;
    OnLocalMemoryRead(b, area, false);
    return 1;
}

// Classifies how the draw relates in size to its texture. The result is -1 for a copy at about
// equal size or a draw without a source, 1 for a shrinking draw that replaces frame pixels, 2 for
// a strong enlargement or a sprite strip that blends, and 0 for no special treatment.
int GSRendererHW::ChooseDrawScale(const GSTextureCache::Source* source, bool notLine)
{
    const uint8_t setting = ActiveGSConfig.DrawScalingMode;
    if (setting == 0)
        return 0;
    const VertexTrace& vt = vertexTrace;
    const TEX0Register tex0(m_draw_ctx.TEX0);
    // The size fields are exponents; capping them at 11 limits a side to 2048 texels.
    const int32_t tw = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 11);
    const int32_t th = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 11);
    const float dw = vt.max.xyzf[0] - vt.min.xyzf[0], dh = vt.max.xyzf[1] - vt.min.xyzf[1];
    const float uw = std::min(vt.max.uvq[0], static_cast<float>(tw)) - std::max(vt.min.uvq[0], 0.0f);
    const float uh = std::min(vt.max.uvq[1], static_cast<float>(th)) - std::max(vt.min.uvq[1], 0.0f);
    // Empty spans leave here, which also keeps the divisions by uw and uh below away from zero.
    if (dw == 0.0f || dh == 0.0f || uw <= 0.0f || uh <= 0.0f)
        return 0;
    const bool copy1to1 = std::abs(dw - uw) <= 1.0f && std::abs(dh - uh) <= 2.0f;
    const GSTextureCache::Target* st = source && source->fromTarget ? source->target : nullptr;
    if (source) {
        bool copy;
        if (st)
            copy = copy1to1;
        else
            copy = copy1to1 || indexQueue->count == 2;
        if (st && (setting > 2 || st->downscaled))
            copy = copy1to1;
        if (copy)
            return -1;
    } else {
        return -1;
    }
    const PRIMRegister prim(drawnEnv.PRIM);
    const bool cls = vt.primClass == kPrimClassTriangle || vt.primClass == kPrimClassSprite;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32;
    // Looks one draw ahead: this frame may be drawn with nearest filtering and then be sampled
    // with linear filtering by the next draw, and that qualifies as well.
    const GSDrawContext& n = NextDrawContext();
    const bool nextReadsLinear = PRIMRegister(env.PRIM).TME && TEX0Register(n.TEX0).TBP0 == fb &&
                                 TEX1Register(n.TEX1).MMAG;
    if (!prim.TME || !cls || !(TEX1Register(context->TEX1).MMAG || nextReadsLinear))
        return 0;
    const bool textureIsFrame = tex0.TBP0 == fb;
    const GSRect r = DrawRectangle();
    // Sampling the frame being drawn is accepted only if the area read and the area written do not
    // overlap.
    if (textureIsFrame) {
        TextureRange range;
        ComputeTextureRange(range, m_draw_ctx.TEX0, m_draw_ctx.CLAMP, true, false);
        const GSRect tr{range.rect[0], range.rect[1], range.rect[2], range.rect[3]};
        if (!Intersect(tr, r).IsEmpty())
            return 0;
    }
    if (MipMappingEnabled() || Fmt(tex0.PSM).bpp <= 8)
        return 0;
    const bool nextRendersIntoTexture = FRAMERegister(n.FRAME).FBP * 32 == tex0.TBP0 && TEX0Register(n.TEX0).TBP0 == fb;
    // Any shrink counts when the next draw samples this frame and renders back into this texture,
    // a back-and-forth chain. Otherwise both sides must shrink to 75% or less: 640x448 texels
    // drawn at 480x336 just qualifies.
    bool downscale = (dw < uw && dh < uh && nextRendersIntoTexture) || (dw <= 0.75f * uw && dh <= 0.75f * uh);
    if (tex0.TBW < frame.FBW)
        downscale = false;
    // The cast truncates before the comparison, so the enlargement must reach 4 on one axis; 3.9
    // becomes 3 and fails.
    const bool upscale = frame.FBW >= tex0.TBW && (static_cast<int32_t>(dw / uw) > 3 || static_cast<int32_t>(dh / uh) > 3);
    if (downscale) {
        int32_t res[2];
        display.GetResolution(res);
        // A result at least as wide as the display is taken as a full picture and not as a
        // reduction step.
        if (dw >= static_cast<float>(res[0]) || textureIsFrame)
            return 0;
        if (!(TEX1Register(context->TEX1).MMIN & 1) && st && source->unscaledSize[0] > 2 * uw &&
            source->unscaledSize[1] > 2 * uh && setting < 3 && !st->downscaled)
            return 0;
    }
    bool candidate = downscale || upscale;
    // When notLine is false, only sprites that join into a strip remain candidates.
    if (!notLine)
        candidate = candidate && vt.primClass == kPrimClassSprite && SpritesFormStrip();
    const ALPHARegister a(context->ALPHA);
    const bool plainCopy = !prim.ABE || (a.A == a.B && a.D == kBlendSource) ||
                           (a.B == kBlendSource && a.C == kBlendZeroOrFix && a.FIX == 0) ||
                           (a.A == kBlendSource && a.C == kBlendZeroOrFix && a.B == a.D && a.FIX == 128);
    // Upscales are reported only if they blend, because a plain copy gains nothing from the
    // special case. Downscales are reported only if they replace the frame's colour or alpha.
    if (candidate && !textureIsFrame) {
        if (upscale)
            return plainCopy ? 0 : 2;
        const bool fixedAlpha = TEXARegister(m_draw_ctx.TEXA).TA0 == 255 && !tex0.TCC;
        if (OverwritesFrameRgb() || WritesFrameAlpha() || (prim.ABE && a.C == kBlendDest && fixedAlpha))
            return 1;
        return 0;
    }
    if (!candidate && vt.primClass == kPrimClassSprite && indexQueue->count >= 3) {
        const GSDrawVertex* v = vertexQueue->buffer;
        const uint16_t* ix = indexQueue->buffer;
        const int32_t pdx = v[ix[1]].X - v[ix[0]].X, pdy = v[ix[1]].Y - v[ix[0]].Y;
        const int32_t tdx = static_cast<int32_t>(v[ix[1]].UV & 0x3FFF) - static_cast<int32_t>(v[ix[0]].UV & 0x3FFF);
        const int32_t tdy = static_cast<int32_t>((v[ix[1]].UV >> 16) & 0x3FFF) -
                            static_cast<int32_t>((v[ix[0]].UV >> 16) & 0x3FFF);
        // Positions and texture coordinates are both in sixteenths, so 4 * 16 lets the first
        // sprite differ from its texels by four pixels on each axis.
        bool strip = std::abs(pdx - tdx) <= 4 * 16 && std::abs(pdy - tdy) <= 4 * 16;
        for (uint32_t i = 2; strip && i + 1 < indexQueue->count; i += 2) {
            const GSDrawVertex& a0 = v[ix[i]];
            const GSDrawVertex& a1 = v[ix[i + 1]];
            const GSDrawVertex& p0 = v[ix[i - 2]];
            // Every further sprite must have the first one's size and sit exactly one step to the
            // right of, or below, its predecessor.
            strip = a1.X - a0.X == pdx && a1.Y - a0.Y == pdy &&
                    ((a0.X == p0.X + pdx && a0.Y == p0.Y) || (a0.Y == p0.Y + pdy && a0.X == p0.X));
        }
        const bool moves = pdx / 16 != tw && pdy / 16 != th;
        const TESTRegister test(m_draw_ctx.TEST);
        const bool depthRejects = test.ZTE && test.ZTST == kZtstNever;
        if (strip && moves && !plainCopy && !depthRejects && Fmt(tex0.PSM).bpp == Fmt(frame.PSM).bpp)
            return st && st->downscaled ? -1 : 2;
    }
    return 0;
}

// True when the sprites together form one rectangle: a single sprite, or a row or column of
// abutting strips whose texture coordinates continue as well. Such a draw can be treated like one
// quad.
bool GSRendererHW::IsSpriteQuadDraw()
{
    if (vertexTrace.primClass != kPrimClassSprite)
        return false;
    const uint32_t n = indexQueue->count;
    if (n == 2)
        return true;
    if (n < 4)
        return false;
    const GSDrawVertex* v = vertexQueue->buffer;
    const uint16_t* ix = indexQueue->buffer;
    const GSRect r = DrawRectangle();
    // Adding 8 before the shift rounds sixteenths to the nearest pixel, so a span of 639.5 pixels
    // counts as 640.
    const int32_t spanW = (std::abs(v[ix[1]].X - v[ix[0]].X) + 8) >> 4;
    const int32_t spanH = (std::abs(v[ix[1]].Y - v[ix[0]].Y) + 8) >> 4;
    const bool vertical = spanW >= r.Width();
    const bool horizontal = !vertical && spanH >= r.Height();
    if (!vertical && !horizontal)
        return false;
    for (uint32_t i = 2; i + 1 < n; i += 2) {
        const GSDrawVertex& p = v[ix[i - 1]];
        const GSDrawVertex& c = v[ix[i]];
        const int32_t pos = vertical ? c.Y - p.Y : c.X - p.X;
        const int32_t pu = vertical ? static_cast<int32_t>((p.UV >> 16) & 0x3FFF) : static_cast<int32_t>(p.UV & 0x3FFF);
        const int32_t cu = vertical ? static_cast<int32_t>((c.UV >> 16) & 0x3FFF) : static_cast<int32_t>(c.UV & 0x3FFF);
        const GSDrawVertex& pf = v[ix[i - 2]];
        const bool moved = vertical ? c.Y != pf.Y : c.X != pf.X;
        // The end of one strip and the start of the next may be a pixel and a texel apart at most.
        // The start must also differ from the previous strip's start, or sprites stacked on the
        // same spot would pass as a row.
        if (std::abs(pos) > 16 || std::abs(cu - pu) > 16 || !moved)
            return false;
    }
    return true;
}

// Handles an unblended single sprite that reaches below row 1024 and samples an unshared source.
// The result is written into a taller copy of the source's own texture instead of a frame target.
// True means the draw does not match and nothing was touched; once the conditions hold, the answer
// is false. The zero check on TBW also guards the division below.
bool GSRendererHW::CheckLargeSource(GSTextureCache::Target* rt, GSTextureCache::Source* source, const int32_t rect[4])
{
    const PRIMRegister prim(drawnEnv.PRIM);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    if (rect[3] < kLargeSourceBottom || indexQueue->count != 2 || !prim.TME || !m_texture_sampled || prim.ABE ||
        !source || source->shared || tex0.TBW == 0 || ActiveGSConfig.LargeSourceCopyOff ||
        vertexTrace.primClass != kPrimClassSprite || !source->texture)
        return true;
    GSDevice* device = GSGetCurrentDevice();
    // A page has 32 blocks and, in 32-bit layout, 32 rows, so blocks divided by the width in pages
    // gives rows. A texture 4480 blocks after the frame with TBW 10 starts at frame row 448.
    const int32_t offset =
        (static_cast<int32_t>(tex0.TBP0) - static_cast<int32_t>(frame.FBP) * 32) / static_cast<int32_t>(tex0.TBW);
    const int32_t w = source->texture->width, h0 = source->texture->height;
    const int32_t h = std::max(h0, rect[3] - offset);
    // A height past the device's limit is not asked for: the copy is left out.
    if (device && h > 0 && h <= device->features.maxTextureSize) {
        // Two textures are needed: the stretch must write to a render target while it samples the
        // old texture, and the finished image is then copied into the one the source keeps.
        GSTexture* grown = device->AcquireTexture(w, h, 1, source->texture->format);
        GSTexture* work = grown ? device->AcquireRenderTarget(w, h, source->texture->format, false) : nullptr;
        if (grown && work) {
            GSTexture* old = source->texture;
            // The old contents go in first, so rows outside the drawn rectangle survive the change
            // of texture.
            device->CopyTextureRect(old, work, old->Rect(), 0, 0);
            // Normalised by the old height h0 and not by h, because the stretch samples the old
            // texture.
            const GSRectF from{vertexTrace.min.uvq[0] / w, vertexTrace.min.uvq[1] / h0, vertexTrace.max.uvq[0] / w,
                               vertexTrace.max.uvq[1] / h0};
            const GSRectF to{static_cast<float>(rect[0]), static_cast<float>(rect[1] - offset),
                             static_cast<float>(rect[2]), static_cast<float>(rect[3] - offset)};
            const GSRectF clampedTo{std::max(to.x0, 0.0f), std::max(to.y0, 0.0f), std::min(to.x1, float(w)),
                                    std::min(to.y1, float(h))};
            if (clampedTo.x0 < clampedTo.x1 && clampedTo.y0 < clampedTo.y1)
                device->CopyConvertingFormats(old, from, work, clampedTo,
                                              (vertexTrace.filter & VertexTrace::kLinear) != 0, 32, 32);
            device->CopyTextureRect(work, grown, work->Rect(), 0, 0);
            device->ReturnToPool(work);
            // The old texture goes only after its last read above.
            const int32_t size[2] = {w, h};
            textureCache->ReleaseSourceTexture(source, grown, source->scale, size, nullptr, false);
            // The same area is sent to local memory as well, clipped to the texture, so that later
            // reads from memory see the drawn pixels.
            const GSRect area = Intersect({rect[0], rect[1] - offset, rect[2], rect[3] - offset}, {0, 0, w, h});
            if (!area.IsEmpty())
                textureCache->DownloadTextureRect(source, area);
        } else {
            GSErrorPrintf("Failed to allocate %dx%d texture for a large source", w, h);
            // work is only requested once grown exists, so grown is the one texture that can be
            // left over here.
            if (grown)
                device->ReturnToPool(grown);
        }
    }
    if (rt)
        textureCache->DropTargetsInside(rt);
    return false;
}

// Pulls the end coordinate of each sprite back by half a texel, so that linear filtering does not
// blend in the texel past the edge. U and V are handled separately, and mirrored axes, whose end
// is not above their start, stay as they are.
void GSRendererHW::RoundSpriteCoordsLinear()
{
    if (vertexTrace.primClass != kPrimClassSprite)
        return;
    GSDrawVertex* v = vertexQueue->buffer;
    const uint16_t* ix = indexQueue->buffer;
    for (uint32_t i = 0; i + 1 < indexQueue->count; i += 2) {
        GSDrawVertex& a = v[ix[i]];
        GSDrawVertex& b = v[ix[i + 1]];
        const int32_t au = a.UV & 0x3FFF, bu = b.UV & 0x3FFF;
        const int32_t av = (a.UV >> 16) & 0x3FFF, bv = (b.UV >> 16) & 0x3FFF;
        // The extra 32 is two texels of slack. A span of 256 over 256 position units passes, since
        // 288 >= 256, and an end of 256 becomes 248. A clearly magnified sprite fails the test and
        // keeps its end.
        if (bu > au && bu - au + 32 >= std::abs(b.X - a.X))
            b.UV = (b.UV & ~0x3FFFu) | static_cast<uint32_t>(bu - 8);
        if (bv > av && bv - av + 32 >= std::abs(b.Y - a.Y))
            b.UV = (b.UV & ~(0x3FFFu << 16)) | (static_cast<uint32_t>(bv - 8) << 16);
    }
}

// Replaces each sprite's end coordinates with the whole texels that its first and last pixel
// centres sample, so nearest sampling no longer depends on fractions. The vertices are changed in
// place, one axis at a time.
void GSRendererHW::RoundSpriteCoordsNearest()
{
    if (vertexTrace.primClass != kPrimClassSprite)
        return;
    GSDrawVertex* v = vertexQueue->buffer;
    const uint16_t* ix = indexQueue->buffer;
    const XYOFFSETRegister off(context->XYOFFSET);
    const int32_t origin[2] = {static_cast<int32_t>(off.OFX), static_cast<int32_t>(off.OFY)};
    for (uint32_t i = 0; i + 1 < indexQueue->count; i += 2) {
        GSDrawVertex& a = v[ix[i]];
        GSDrawVertex& b = v[ix[i + 1]];
        for (int axis = 0; axis < 2; axis++) {
            // The drawing offset is removed first, because the rounding to pixel centres below
            // works on the window's pixel grid.
            const int32_t p0 = (axis ? a.Y : a.X) - origin[axis], p1 = (axis ? b.Y : b.X) - origin[axis];
            const int shift = axis * 16;
            const int32_t t0 = static_cast<int32_t>((a.UV >> shift) & 0x3FFF);
            const int32_t t1 = static_cast<int32_t>((b.UV >> shift) & 0x3FFF);
            // A sprite with no extent on this axis would divide by zero in the interpolation, so
            // its coordinates are kept.
            if (p1 == p0)
                continue;
            // The texel at each end's first sampled pixel centre.
            const auto at = [&](int32_t p) {
                const float centre = static_cast<float>(((p + 7) & ~15) + 8);
                const float f = std::clamp((centre - p0) / static_cast<float>(p1 - p0), 0.0f, 1.0f);
                return (1.0f - f) * t0 + f * t1;
            };
            // Clearing the low four bits drops the fraction of a texel. For positions 0..256 and
            // texels 0..256, the start samples at 8 and becomes 0, and the last pixel samples at
            // 248 and becomes 240.
            int32_t n0 = static_cast<int32_t>(at(p0)) & ~15, n1 = static_cast<int32_t>(at(p1 - 16)) & ~15;
            // Keeps at least one texel of span on magnified sprites: 0..16 stretched over 256
            // rounds to 0 at both ends, and the end is moved to 16.
            if (t1 > t0 && n1 <= n0)
                n1 = n0 + 16;
            // Each coordinate has 14 bits; without the clamp, an end pushed up to 0x4000 would
            // spill into the neighbouring bits of UV.
            n0 = std::clamp(n0, 0, 0x3FFF);
            n1 = std::clamp(n1, 0, 0x3FFF);
            a.UV = (a.UV & ~(0x3FFFu << shift)) | (static_cast<uint32_t>(n0) << shift);
            b.UV = (b.UV & ~(0x3FFFu << shift)) | (static_cast<uint32_t>(n1) << shift);
        }
    }
}
