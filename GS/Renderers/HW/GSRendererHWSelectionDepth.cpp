// The temporary depth texture: when the frame and the depth buffer sit at
// other page offsets inside their targets, depth is drawn into a texture laid
// out at the frame's offset, filled from the depth target before the draw
// and copied back into it afterwards.
#include "GSRendererHW.h"

#include "GSLog.h"
#include "GSRendererHWSelection.h"

#include <algorithm>
#include <cmath>

using namespace hwselect;

namespace {

GSRect Scaled(const GSRect& r, float scale)
{
    return {static_cast<int32_t>(std::floor(r.x0 * scale)), static_cast<int32_t>(std::floor(r.y0 * scale)),
            static_cast<int32_t>(std::ceil(r.x1 * scale)), static_cast<int32_t>(std::ceil(r.y1 * scale))};
}

// Copies rect (texture pixels of from) to the same rect moved by (dx, dy)
// in to, both clamped so that no pixel is read or written outside either
// texture.
void CopyDepthRect(GSTexture* from, GSRect rect, GSTexture* to, int32_t dx, int32_t dy)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !from || !to)
        return;
    rect = Intersect(rect, {0, 0, from->width, from->height});
    rect = Intersect(rect, Moved({0, 0, to->width, to->height}, -dx, -dy));
    if (rect.IsEmpty())
        return;
    const float w = static_cast<float>(from->width), h = static_cast<float>(from->height);
    const GSRectF source{rect.x0 / w, rect.y0 / h, rect.x1 / w, rect.y1 / h};
    const GSRect d = Moved(rect, dx, dy);
    const GSRectF destination{static_cast<float>(d.x0), static_cast<float>(d.y0), static_cast<float>(d.x1),
                              static_cast<float>(d.y1)};
    device->CopyConvertingFormats(from, source, to, destination, false, 32, 32);
}

int32_t PageCount(int64_t blocks)
{
    return static_cast<int32_t>(blocks / 32);
}

// Where ds's pixels lie in rt's (draw) coordinates when the depth buffer
// starts depthPages into ds and the frame framePages into rt.
GSRendererHW::PixelOffset PageOffsetBetween(int32_t depthPages, const GSTextureCache::Target& ds, int32_t framePages,
                                            const GSTextureCache::Target& rt)
{
    int32_t ddx, ddy, fdx, fdy;
    PageOffsetPixels(depthPages, static_cast<uint32_t>(ds.TEX0.TBW), ds.Psm(), ddx, ddy);
    PageOffsetPixels(framePages, static_cast<uint32_t>(rt.TEX0.TBW), rt.Psm(), fdx, fdy);
    return {ddx - fdx, ddy - fdy};
}

}  // namespace

GSRendererHW::PixelOffset GSRendererHW::DepthPageOffset(const DrawSelection& sel) const
{
    if (!sel.rt || !sel.ds)
        return {0, 0};
    const int64_t dOff = static_cast<int64_t>(ZBUFRegister(m_draw_ctx.ZBUF).ZBP) * 32 - sel.ds->BaseBlock();
    const int64_t fOff = static_cast<int64_t>(FRAMERegister(m_draw_ctx.FRAME).FBP) * 32 - sel.rt->BaseBlock();
    // Draw coordinates are rt's (a frame inside rt moved the draw there).
    return PageOffsetBetween(PageCount(dOff), *sel.ds, PageCount(fOff), *sel.rt);
}

void GSRendererHW::PrepareTemporaryDepth(DrawSelection& sel)
{
    GSTextureCache::Target* ds = sel.ds;
    GSTextureCache::Target* rt = sel.rt;
    GSTextureCache& tc = *textureCache;
    const int64_t dOff = static_cast<int64_t>(ZBUFRegister(m_draw_ctx.ZBUF).ZBP) * 32 - ds->BaseBlock();
    const int64_t fOff = static_cast<int64_t>(FRAMERegister(m_draw_ctx.FRAME).FBP) * 32 - rt->BaseBlock();
    GSTextureCache::TemporaryTextureDesc rec = tc.TemporaryTextureInfo();
    if (dOff == fOff && (!tc.TemporaryTexture() || rec.baseBlock != ds->BaseBlock()))
        return;
    const int32_t dp = PageCount(dOff), fp = PageCount(fOff);
    const PixelOffset o = PageOffsetBetween(dp, *ds, fp, *rt);
    const float scale = ds->scale;
    const GSRect draw = DrawRectangle();
    m_temp_depth_active = true;
    if (GSTexture* temp = tc.TemporaryTexture()) {
        const bool same = rec.baseBlock == ds->BaseBlock() && static_cast<int32_t>(rec.words[0]) == dp &&
                          static_cast<int32_t>(rec.words[1]) == fp;
        if (same) {
            const GSRect stale{rec.rect[0], rec.rect[1], rec.rect[2], rec.rect[3]};
            if (!Intersect(stale, draw).IsEmpty() && DepthTestReads(m_draw_ctx.TEST)) {
                // Depth drawn into ds directly since the fill comes in again.
                CopyDepthRect(ds->texture, Scaled(stale, scale), temp, -static_cast<int32_t>(o.dx * scale),
                              -static_cast<int32_t>(o.dy * scale));
                rec.rect[0] = rec.rect[1] = rec.rect[2] = rec.rect[3] = 0;
                tc.SetTemporaryTextureRecord(rec);
            }
            return;
        }
        if (rec.baseBlock == ds->BaseBlock() && m_temp_depth_written) {
            // The offset the texture was made for, not the current one.
            const PixelOffset made =
                PageOffsetBetween(static_cast<int32_t>(rec.words[0]), *ds, static_cast<int32_t>(rec.words[1]), *rt);
            CopyDepthRect(temp, Scaled(Moved(ds->valid, -made.dx, -made.dy), scale), ds->texture,
                          static_cast<int32_t>(made.dx * scale), static_cast<int32_t>(made.dy * scale));
        }
        tc.ReleaseTemporary();
        m_temp_depth_active = false;
        m_temp_depth_written = false;
        if (dOff == fOff)
            return;
    }

    // A copy of old depth would hide the areas; the draw itself then waits
    // for them.
    if (!ds->UploadDirtyAreas(false)) {
        m_temp_depth_active = false;
        return;
    }
    m_temp_depth_active = true;
    const int32_t cap = TargetSizeCap(scale);
    const int32_t W = std::min({std::max({ds->unscaledSize[0], rt->unscaledSize[0], sel.size[0]}), kNativeTargetCap, cap});
    const int32_t H = std::min({std::max({ds->unscaledSize[1], rt->unscaledSize[1], sel.size[1]}), kNativeTargetCap, cap});
    GSDevice* device = GSGetCurrentDevice();
    const int32_t tw = static_cast<int32_t>(std::ceil(W * scale)), th = static_cast<int32_t>(std::ceil(H * scale));
    GSTexture* temp = device && tw > 0 && th > 0 ? device->AcquireDepthStencil(tw, th, true, true) : nullptr;
    if (!temp) {
        GSDevWarningPrintf("HW: Temporary depth buffer creation failed.");
        m_temp_depth_active = false;
        return;
    }
    GSRect area = draw;
    // Only what the frame's width lets the draw reach.
    area.x1 = std::min(area.x1, area.x0 + static_cast<int32_t>(FRAMERegister(m_draw_ctx.FRAME).FBW) * 64);
    const GSRect scaledDraw = Scaled(draw, scale);
    const bool coversAll = Contains(scaledDraw, {0, 0, temp->width, temp->height});
    if (DepthTestReads(m_draw_ctx.TEST) || !coversAll)
        CopyDepthRect(ds->texture, Scaled(Moved(area, o.dx, o.dy), scale), temp, -static_cast<int32_t>(o.dx * scale),
                      -static_cast<int32_t>(o.dy * scale));
    tc.SetTemporaryTexture(temp);
    tc.SetTemporaryTextureInfo(ds->BaseBlock(), static_cast<uint32_t>(dp), static_cast<uint32_t>(fp));
    sel.size[1] = std::max(sel.size[1], H);
}

void GSRendererHW::ResizeTemporaryDepth(DrawSelection& sel, int32_t w, int32_t h)
{
    GSTextureCache& tc = *textureCache;
    GSTexture* old = tc.TemporaryTexture();
    GSDevice* device = GSGetCurrentDevice();
    if (!old || !device || !sel.ds)
        return;
    const float scale = sel.ds->scale;
    const int32_t tw = static_cast<int32_t>(std::ceil(w * scale)), th = static_cast<int32_t>(std::ceil(h * scale));
    if (tw <= old->width && th <= old->height)
        return;
    GSTexture* fresh = device->AcquireDepthStencil(std::max(tw, old->width), std::max(th, old->height), true, true);
    if (!fresh) {
        GSDevWarningPrintf("HW: Temporary depth buffer creation failed.");
        return;
    }
    // The old contents keep their place; the new texture only adds room.
    CopyDepthRect(old, {0, 0, old->width, old->height}, fresh, 0, 0);
    const GSTextureCache::TemporaryTextureDesc rec = tc.TemporaryTextureInfo();
    tc.ReleaseTemporary();
    tc.SetTemporaryTexture(fresh);
    tc.SetTemporaryTextureRecord(rec);
}

void GSRendererHW::FinishTemporaryDepth(DrawSelection& sel)
{
    GSTextureCache& tc = *textureCache;
    GSTextureCache::Target* ds = sel.ds;
    const GSRect draw = DrawRectangle();
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    if (m_temp_depth_active && tc.TemporaryTexture()) {
        const PixelOffset o = DepthPageOffset(sel);
        const GSRect written = Intersect(Moved(draw, o.dx, o.dy), {0, 0, ds->unscaledSize[0], ds->unscaledSize[1]});
        if (!written.IsEmpty())
            ds->ExtendValidRect(written, !zbuf.ZMSK);
        // Page by page through both contexts: the copy back waits for the
        // last page.
        const GSDrawContext& a = env.ctxt[0];
        const GSDrawContext& b = env.ctxt[1];
        if (FRAMERegister(a.FRAME).FBP == FRAMERegister(b.FRAME).FBP && ZBUFRegister(a.ZBUF).ZBP == ZBUFRegister(b.ZBUF).ZBP &&
            NextDrawContinuesPage()) {
            m_temp_depth_written = true;
            return;
        }
        const GSRect back = m_temp_depth_written ? Moved(ds->valid, -o.dx, -o.dy) : draw;
        const float scale = ds->scale;
        CopyDepthRect(tc.TemporaryTexture(), Scaled(back, scale), ds->texture, static_cast<int32_t>(o.dx * scale),
                      static_cast<int32_t>(o.dy * scale));
        m_temp_depth_written = false;
        return;
    }
    if (!tc.TemporaryTexture())
        return;
    ds->ExtendValidRect(Intersect(draw, {0, 0, ds->unscaledSize[0], ds->unscaledSize[1]}), true);
    ds->UpdateDrawnRect(draw, !m_texture_shuffle.kind);
    GSTextureCache::TemporaryTextureDesc rec = tc.TemporaryTextureInfo();
    if (rec.baseBlock == ds->BaseBlock()) {
        const GSRect stale{rec.rect[0], rec.rect[1], rec.rect[2], rec.rect[3]};
        const GSRect u = stale.IsEmpty() ? draw
                                         : GSRect{std::min(stale.x0, draw.x0), std::min(stale.y0, draw.y0),
                                                  std::max(stale.x1, draw.x1), std::max(stale.y1, draw.y1)};
        rec.rect[0] = u.x0;
        rec.rect[1] = u.y0;
        rec.rect[2] = u.x1;
        rec.rect[3] = u.y1;
        tc.SetTemporaryTextureRecord(rec);
    }
}
