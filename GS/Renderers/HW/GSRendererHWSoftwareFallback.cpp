// The hardware renderer's software fallback: one draw the GPU cannot
// reproduce is rendered on the GS thread exactly as the software renderer
// would (its converters, parameter rules and single rasterizer), straight
// into GS memory; the texture cache then learns the written area.
#include "GSRendererHWSoftwareFallback.h"

#include "GSFloatToInt.h"
#include "GSPsm.h"
#include "Renderers/SW/GSRendererSW.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kOnlyAlphaWritten = 0x00FFFFFF, kAlphaKept = 0xFF000000;

// The fallback's own dither cache (the software renderer keeps its own).
struct DitherCache {
    bool valid = false;
    uint64_t dimx = 0;
    alignas(32) int16_t table[4][16] = {};
};
DitherCache s_dither;

// Textures are the renderer's slots, re-initialised for every call and
// uploaded at once; the palette is the CLUT's own; nothing is copied, as the
// draw is rendered before the state moves on.
class ImmediateDrawResources final : public isa_native::GSScanlineResources {
public:
    ImmediateDrawResources(GSRendererHW& renderer, GSRendererHW::SoftwareFallbackStore& store)
        : r(renderer), s(store)
    {
    }
    GSTextureCacheSW::Texture* FindTexture(int level, uint64_t tex0, uint64_t texa, int pitchExponent) override
    {
        if (level < 0 || level >= GSRendererHW::kSoftwareTextureSlots)
            return nullptr;
        std::unique_ptr<GSTextureCacheSW::Texture>& slot = s.m_sw_textures[static_cast<size_t>(level)];
        if (slot)
            slot->Reset(pitchExponent, tex0, texa);
        else
            slot = std::make_unique<GSTextureCacheSW::Texture>(r.mem, pitchExponent, tex0, texa);
        return slot.get();
    }
    bool UseTexture(int level, GSTextureCacheSW::Texture& t, const GSRect& rect, GSScanlineDrawParams& p) override
    {
        if (!t.Update(rect)) {
            std::printf("GS: out-of-memory, texturing temporarily disabled\n");
            return false;
        }
        p.tex[level] = t.m_buffer;
        return true;
    }
    const uint32_t* Palette(uint32_t) override { return r.mem.clut.Palette32(); }
    DitherRows Dither(uint64_t dimx) override
    {
        if (!s_dither.valid || s_dither.dimx != dimx) {
            isa_native::BuildScanlineDitherTable(dimx, s_dither.table);
            s_dither.dimx = dimx;
            s_dither.valid = true;
        }
        return s_dither.table;
    }

private:
    GSRendererHW& r;
    GSRendererHW::SoftwareFallbackStore& s;
};

bool ScissorEmpty(const int32_t (&scissor)[4]) { return scissor[0] >= scissor[2] || scissor[1] >= scissor[3]; }

// The frame as the texture cache should see the write: only the alpha byte
// (P_8H) or only the colour (C_24) of a 32-bit frame when FBMSK keeps the rest.
GSAddressHelper WrittenFrameLayout(const GSDrawContext& ctx)
{
    const FRAMERegister frame(ctx.FRAME);
    const uint32_t psm = static_cast<uint32_t>(frame.PSM), fbmsk = static_cast<uint32_t>(frame.FBMSK);
    if (GSLocalMemory::Format(psm).formatClass == 0 && (fbmsk == kOnlyAlphaWritten || fbmsk == kAlphaKept)) {
        const uint32_t layout = fbmsk == kOnlyAlphaWritten ? PSM_P_8H : PSM_C_24;
        return GSAddressHelper::Make(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(frame.FBW), layout);
    }
    return ctx.frameAddress;
}

} // namespace

GSRendererHW::SoftwareFallbackStore& GSRendererHW::SoftwareStore()
{
    if (!m_sw_store)
        m_sw_store = {new SoftwareFallbackStore, [](SoftwareFallbackStore* s) { delete s; }};
    return *m_sw_store;
}

bool GSRendererHW::RenderDrawInSoftware(GSRendererHW& r, bool invalidate, bool record)
{
    if (!r.context || !r.activeEnv || !r.vertexQueue || !r.indexQueue)
        return false;
    const GSDrawContext& ctx = *r.context;
    const int32_t primClass = r.vertexTrace.primClass;
    const int vertexCount = static_cast<int>(r.vertexQueue->tail), indexCount = static_cast<int>(r.indexQueue->count);
    if (primClass < GS_POINT_CLASS || primClass > GS_SPRITE_CLASS || vertexCount <= 0 || indexCount <= 0)
        return false;
    // An inverted scissor leaves no box to draw in.
    if (ScissorEmpty(ctx.pixelScissor))
        return false;
    // The indices are the state's own: one past the vertices would send the
    // rasterizer outside them.
    const uint16_t* indices = r.indexQueue->buffer;
    for (int i = 0; i < indexCount; i++)
        if (indices[i] >= vertexCount)
            return false;

    SoftwareFallbackStore& store = r.SoftwareStore();
    const size_t evenVertices = (static_cast<size_t>(vertexCount) + 1) & ~size_t{1};
    if (store.vertexCapacity < evenVertices) {
        void* grown = std::aligned_alloc(32, evenVertices * sizeof(GSVertexSW));
        if (!grown)
            return false;
        std::free(store.m_sw_vertices);
        store.m_sw_vertices = static_cast<GSVertexSW*>(grown);
        store.vertexCapacity = evenVertices;
    }

    isa_native::GSRasterizerData data;
    data.primClass = static_cast<uint32_t>(primClass);
    data.vertices = store.m_sw_vertices;
    data.vertexCount = vertexCount;
    data.indices = r.indexQueue->buffer;
    data.indexCount = indexCount;
    data.scanmsk = static_cast<uint8_t>(r.activeEnv->SCANMSK & 3);
    const PRIMRegister prim = r.Prim();
    SoftwareVertexConverter(static_cast<uint32_t>(primClass), prim.TME, prim.FST, isa_native::QDivideForDraw(r))(
        ctx, data.vertices, r.vertexQueue->buffer, vertexCount);

    const VertexTrace& vt = r.vertexTrace;
    const int32_t* sc = ctx.pixelScissor;
    int32_t extent[4];
    for (int a = 0; a < 2; a++) {
        extent[a] = GSFloorToInt32(vt.min.xyzf[a]);
        extent[a + 2] = GSCeilToInt32(vt.max.xyzf[a]);
    }
    GSRect box{std::clamp(extent[0], sc[0], sc[2]), std::clamp(extent[1], sc[1], sc[3]),
               std::clamp(extent[2], sc[0], sc[2]), std::clamp(extent[3], sc[1], sc[3])};
    if (primClass <= GS_LINE_CLASS) {
        if (box.x1 == box.x0)
            box.x1 = box.x0 + 1;
        if (box.y1 == box.y0)
            box.y1 = box.y0 + 1;
    }
    // The rasterizer and the rules read the record's box to tell whether
    // every pixel lies inside the scissor: they get the software renderer's,
    // or a point or sprite reaching past the scissor would not be clipped.
    isa_native::SoftwareDrawBox(r, data.bbox);
    std::copy(sc, sc + 4, data.scissor);
    data.frame = static_cast<int64_t>(r.perf.frame);

    ImmediateDrawResources resources(r, store);
    if (!isa_native::FillScanlineParamsFor(r, data, resources))
        return false;
    // Only a draw the rasterizer gets takes a number: a declined one takes none.
    data.serial = isa_native::GSRendererSW::s_drawSerial++;

    if (!store.m_sw_rasterizer)
        store.m_sw_rasterizer = std::make_unique<isa_native::GSSingleRasterizer>();
    store.m_sw_rasterizer->DrawNow(data);

    if (invalidate && g_texture_cache)
        g_texture_cache->InvalidateWrittenMemory(WrittenFrameLayout(ctx), box, true);
    if (record) {
        const FRAMERegister frame(r.m_draw_ctx.FRAME);
        GSTransferRecord rec{};
        rec.bitbltbuf.DBP = static_cast<uint32_t>(frame.FBP) * 32;
        rec.bitbltbuf.DBW = static_cast<uint32_t>(frame.FBW);
        rec.bitbltbuf.DPSM = static_cast<uint32_t>(frame.PSM);
        rec.drawSerial = drawSerial;
        rec.rect = box;
        rec.kind = kTransferUpload;
        rec.transferNumber = r.transferCount;
        r.recentTransfers.push_back(rec);
        // Written depth too: a depth target made after the draw takes it
        // from GS memory as it takes an upload.
        if (r.DepthReallyWritten()) {
            const ZBUFRegister zbuf(r.m_draw_ctx.ZBUF);
            rec.bitbltbuf.DBP = static_cast<uint32_t>(zbuf.ZBP) * 32;
            rec.bitbltbuf.DPSM = static_cast<uint32_t>(zbuf.PSM) | 0x30;
            r.recentTransfers.push_back(rec);
        }
        lastTransferSerial = drawSerial;
    }
    return true;
}

bool GSRendererHW::DrawPastTheFrameWidthInSoftware(bool writesDepth)
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const int32_t width = static_cast<int32_t>(frame.FBW) * 64;
    const GSRect rect = DrawRectangle();
    // Shuffles address memory by their own rules and keep the GPU path.
    if (!m_sw_fallback || width == 0 || rect.x1 <= width || !textureCache || m_texture_shuffle.kind != 0 ||
        m_shuffle_batch_active)
        return false;
    // Every row the draw reaches, and the page row below it that its columns
    // past the width land in, for each buffer it reads or writes.
    const auto bringUpToDate = [&](uint32_t bp, uint32_t psm) {
        const int32_t below = GSLocalMemory::Format(psm).pageSize[1];
        textureCache->InvalidateForGuestRead(bp, static_cast<uint32_t>(frame.FBW), psm,
                                             {0, rect.y0, width, rect.y1 + below}, false);
    };
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM);
    bringUpToDate(static_cast<uint32_t>(frame.FBP) * 32, fpsm);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const uint32_t zpsm = static_cast<uint32_t>(zbuf.PSM) | 0x30;
    const bool depthUsed = TESTRegister(m_draw_ctx.TEST).ZTE;
    if (depthUsed)
        bringUpToDate(static_cast<uint32_t>(zbuf.ZBP) * 32, zpsm);
    const PRIMRegister prim(drawnEnv.PRIM);
    if (prim.TME) {
        const TEX0Register tex0(m_draw_ctx.TEX0);
        const GSRect texels = {0, 0, 1 << std::min<uint32_t>(tex0.TW, 10), 1 << std::min<uint32_t>(tex0.TH, 10)};
        textureCache->InvalidateForGuestRead(static_cast<uint32_t>(tex0.TBP0), static_cast<uint32_t>(tex0.TBW),
                                             static_cast<uint32_t>(tex0.PSM), texels, false);
    }
    if (!m_sw_fallback(*this, true, true))
        return false;
    if (depthUsed && writesDepth)
        textureCache->InvalidateWrittenMemory(context->depthAddress, rect, true);
    return true;
}

void InstallSoftwareFallback(GSRendererHW& renderer)
{
    // The converter table is otherwise filled only when a software renderer
    // is made; the fallback would call its empty entries.
    InitSoftwareVertexConverters();
    renderer.m_sw_fallback = &GSRendererHW::RenderDrawInSoftware;
}
