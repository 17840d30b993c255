// Constant values written straight into GS local memory for clears of
// memory no cached target holds, and the page shift of a draw's buffers.
#include "GSRendererHW.h"

#include "GSPixelAccess.h"
#include "Renderers/Common/GSDevice.h"

#include <algorithm>

namespace {

constexpr uint32_t kClass24 = 1, kClass16 = 2;

// The bits a fill keeps of the old word and the bits it sets: the masked
// bits stay, and a 24-bit format's top byte is not a pixel's.
struct FillBits {
    uint32_t keep, set;

    FillBits(uint32_t cls, uint32_t value, uint32_t mask)
        : keep(cls == kClass24 ? mask | 0xFF000000u : mask), set(value & ~keep)
    {
    }
    uint32_t Apply(uint32_t old) const { return (old & keep) | set; }
};

}  // namespace

void GSRendererHW::FillLocalMemoryRect(const GSAddressHelper& buffer, const GSRect& rect, uint32_t value)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    uint32_t psm = buffer.psm & 0x3F;
    if (psm == PSM_C_32 && frame.FBMSK == 0xFF000000u)
        psm = PSM_C_24;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    const uint32_t cls = f.formatClass;
    if (cls > kClass16)
        return;
    uint32_t mask = f.isDepth ? 0 : static_cast<uint32_t>(frame.FBMSK);
    if (cls == kClass16) {
        // 16-bit formats keep five bits a channel and the alpha bit.
        value = GSPixelAccess::ColorTo16(value);
        mask = GSPixelAccess::ColorTo16(mask);
    }
    const FillBits bits(cls, value, mask);
    const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
    // Outside GS memory's 2048 x 2048 nothing is written.
    const GSRect r{std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, 2048), std::min(rect.y1, 2048)};
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return;

    int32_t firstRow = r.y0;
    const int32_t pageW = f.pageSize[0], pageH = f.pageSize[1];
    if (r.x0 == 0 && r.y0 == 0 && r.x1 % pageW == 0 && fbw >= static_cast<uint32_t>(r.x1 / 64)) {
        // Every pixel gets the same value, so whole pages are written in
        // memory order regardless of the swizzle.
        const int32_t rows = r.y1 / pageH * pageH;
        const uint32_t across = static_cast<uint32_t>(r.x1 / 64);
        uint32_t page = (buffer.baseBlock & kGSBlockMask) / 32;
        uint32_t* words = mem.Words();
        // Loops without a branch, so that the compiler vectorises them.
        const auto keep16 = static_cast<uint16_t>(bits.keep), set16 = static_cast<uint16_t>(bits.set);
        for (int32_t y = 0; y < rows; y += pageH) {
            for (uint32_t p = 0; p < across; p++) {
                uint32_t* w = words + ((page + p) & (kGSPageCount - 1)) * (kGSPageSize / 4);
                if (cls == kClass16) {
                    auto* h = reinterpret_cast<uint16_t*>(w);
                    for (uint32_t i = 0; i < kGSPageSize / 2; i++)
                        h[i] = static_cast<uint16_t>((h[i] & keep16) | set16);
                } else {
                    for (uint32_t i = 0; i < kGSPageSize / 4; i++)
                        w[i] = (w[i] & bits.keep) | bits.set;
                }
            }
            page = (page & (kGSPageCount - 1)) + fbw;
        }
        firstRow = rows;
    }
    // The raw word of a 24-bit pixel is its 32-bit format's.
    const GSPixelFormatDesc& raw = GSLocalMemory::Format(cls == kClass24 ? psm & ~1u : psm);
    const uint32_t bp = buffer.baseBlock & kGSBlockMask;
    for (int32_t y = firstRow; y < r.y1; y++)
        for (int32_t x = r.x0; x < r.x1; x++)
            raw.WritePixel(mem, x, y, bits.Apply(raw.ReadPixel(mem, x, y, bp, fbw)), bp, fbw);
}

void GSRendererHW::ShiftDrawBuffers(uint32_t fbpPages, uint32_t zbpPages, int32_t dx, int32_t dy)
{
    FRAMERegister frame(m_draw_ctx.FRAME);
    ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    frame.FBP = (frame.FBP + fbpPages) & 0x1FF;
    zbuf.ZBP = (zbuf.ZBP + zbpPages) & 0x1FF;
    m_draw_ctx.FRAME = frame.u64;
    m_draw_ctx.ZBUF = zbuf.u64;
    GSDrawVertex* v = vertexQueue->buffer;
    for (uint32_t i = 0; i < vertexQueue->tail; i++) {
        v[i].X = static_cast<uint16_t>(v[i].X + 16 * dx);
        v[i].Y = static_cast<uint16_t>(v[i].Y + 16 * dy);
    }
    ForgetVertexOrder();
    vertexTrace.min.xyzf[0] += static_cast<float>(dx);
    vertexTrace.max.xyzf[0] += static_cast<float>(dx);
    vertexTrace.min.xyzf[1] += static_cast<float>(dy);
    vertexTrace.max.xyzf[1] += static_cast<float>(dy);
    drawRect[0] += dx;
    drawRect[2] += dx;
    drawRect[1] += dy;
    drawRect[3] += dy;
}

void GSRendererHW::RecordFill(uint32_t bp, uint32_t psm, const GSRect& r)
{
    GSTransferRecord rec{};
    rec.bitbltbuf.DBP = bp;
    rec.bitbltbuf.DBW = FRAMERegister(m_draw_ctx.FRAME).FBW;
    rec.bitbltbuf.DPSM = psm;
    rec.rect = r;
    rec.kind = kTransferFill;
    AddTransferRecord(rec, false);
}

bool GSRendererHW::TryFillClear(bool noColour, bool colourPreserve, bool colourPart, uint32_t frameEnd, bool noDepth,
                                bool depthKeep, bool depthPart, uint32_t depthEnd)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const GSRect r{drawRect[0], drawRect[1], drawRect[2], drawRect[3]};
    const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
    if (coverageMode == 1 || r.x1 - r.x0 < static_cast<int32_t>(fbw * 64) - 64)
        return false;
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fpsm = static_cast<uint32_t>(frame.PSM);
    // Short of the buffer's width, the fill marks whole page rows of the
    // targets there as GS memory's, pixels beside it too: a target there
    // draws the clear itself, keeping what it drew beside it.
    const uint32_t zbpFill = static_cast<uint32_t>(zbuf.ZBP) * 32, zpsmFill = static_cast<uint32_t>(zbuf.PSM) | 0x30;
    if ((r.x0 > 0 || r.x1 < static_cast<int32_t>(fbw * 64)) &&
        ((!noColour && textureCache->FindTargetOverlappingRect(fbp, fbw, fpsm, r)) ||
         (!noDepth && !depthKeep && textureCache->FindTargetOverlappingRect(zbpFill, fbw, zpsmFill, r))))
        return false;
    if (!noColour && (!colourPreserve || (BlendingHasNoEffect() && frame.FBMSK != 0))) {
        const GSAddressHelper fb = GSAddressHelper::Make(fbp, fbw, fpsm);
        FillLocalMemoryRect(fb, r, ClearColour());
        const uint32_t first = GSLocalMemory::FirstBlockOfRect(fbp, fbw, fpsm, r);
        if (colourPreserve || !colourPart) {
            textureCache->InvalidateTargetsInBlockRange(first, frameEnd, fpsm, fbw,
                                                        static_cast<uint32_t>(frame.FBMSK), true);
        } else {
            textureCache->InvalidateWrittenMemory(fb, r, false);
            textureCache->InvalidateTargetsInBlockRange(first, frameEnd, fpsm, fbw,
                                                        static_cast<uint32_t>(frame.FBMSK), false);
            RecordFill(fbp, fpsm, r);
        }
    }
    if (!noDepth && !depthKeep) {
        const uint32_t zbp = static_cast<uint32_t>(zbuf.ZBP) * 32, zpsm = static_cast<uint32_t>(zbuf.PSM) | 0x30;
        const GSAddressHelper zb = GSAddressHelper::Make(zbp, fbw, zpsm);
        const uint32_t at = indexQueue->count > 1 ? indexQueue->buffer[1] : 0;
        FillLocalMemoryRect(zb, r, at < vertexQueue->tail ? vertexQueue->buffer[at].Z : 0);
        if (depthPart) {
            textureCache->InvalidateWrittenMemory(zb, r, false);
            textureCache->InvalidateTargetsInBlockRange(GSLocalMemory::FirstBlockOfRect(zbp, fbw, zpsm, r), depthEnd,
                                                        zpsm, fbw, 0, false);
            RecordFill(zbp, zpsm, r);
        }
    }
    return (noColour || colourPart) && (noDepth || depthPart);
}

bool GSRendererHW::TryClearAfterLookup(GSTextureCache::Target* rt, GSTextureCache::Target* ds, bool keepColour,
                                       bool keepDepth)
{
    // The trace's word has no bits above the texture coordinates, and a
    // sprite's two corners never share X and Y: colour and Z decide.
    constexpr uint32_t kSameColourAndZ = VertexTrace::kEqualRgba | VertexTrace::kEqualZ;
    if ((vertexTrace.equal & kSameColourAndZ) != kSameColourAndZ)
        return false;
    // Sprites that leave part of their rectangle undrawn are no clear of it.
    if (coverageMode == 1)
        return false;
    const GSRect r{drawRect[0], drawRect[1], drawRect[2], drawRect[3]};
    auto inside = [&](const GSRect& v) { return v.x0 >= r.x0 && v.y0 >= r.y0 && v.x1 <= r.x1 && v.y1 <= r.y1; };
    bool result = false;
    // Colour only when the blend and the frame mask leave the vertex colour
    // as it is (a candidate of the second kind blends or masks it).
    if (!keepColour && rt && IsClearCandidate() == 1) {
        const uint32_t fpsm = static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).PSM);
        const uint32_t cls = GSLocalMemory::Format(fpsm).formatClass;
        // There is no setting to switch dithering off: a dithered 16-bit
        // clear is left to the GPU draw.
        const bool dithered = (drawnEnv.DTHE & 1) && cls == kClass16 && drawnEnv.DIMX != 0;
        if (!dithered && inside(rt->valid)) {
            const uint32_t colour = ClearColour();
            const uint32_t alpha = colour >> 24;
            const bool rt24 = GSLocalMemory::Format(rt->Psm()).formatClass == kClass24;
            // Alpha up to 0x80 is stored over 128 in an alpha-corrected target,
            // rounded as the draw's alpha / 128 is: doubled, 0x78 would read
            // back as 0x79.
            const bool corrected = alpha <= 0x80 && !rt24;
            const uint32_t stored = !corrected ? colour : (colour & 0xFFFFFFu) | ((alpha * 255 + 64) / 128) << 24;
            rt->alphaCorrected = corrected;
            GSDevice::SetPendingClearColor(rt->texture, stored);
            rt->dirty.clear();
            if (!rt24) {
                rt->alphaMax = rt->alphaMin = static_cast<int32_t>(alpha);
                if (!rt->is32Bit) {
                    rt->alphaMax &= 0x80;
                    rt->alphaMin &= 0x80;
                }
            }
            rt->alphaInexact = 0;
            result = true;
        }
    }
    if (keepDepth || !ds)
        return result && !(keepDepth && ds);
    if (!inside(ds->valid))
        return false;
    const uint32_t at = indexQueue->count > 1 ? indexQueue->buffer[1] : 0;
    const uint32_t zpsm = ds->Psm();
    const uint32_t zclass = GSLocalMemory::Format(zpsm).formatClass;
    const uint32_t z = std::min(at < vertexQueue->tail ? vertexQueue->buffer[at].Z : 0u, 0xFFFFFFFFu >> (8 * zclass));
    GSDevice::SetPendingClearDepthWord(ds->texture, z);
    ds->dirty.clear();
    ds->alphaMax = ds->alphaMin = static_cast<int32_t>(zclass == kClass16 ? (z >> 24) & 0x80 : z >> 24);
    return result;
}
