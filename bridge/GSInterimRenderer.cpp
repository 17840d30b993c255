/*
 * Turns the draws queued by the GS state into single primitives for a CPU back end, and turns GS
 * local memory back into textures for display. Both directions meet in mem: the constructor
 * attaches it to the back end, which draws into it, and RenderDisplayOutput reads pixels from it.
 * A write counter links the two, since a display texture is reused only while the counter and the
 * circuit's frame registers stay the same. Textures come from the current device and are held, one
 * per circuit, until their size changes or the draw resources are released.
 */
#include "GSInterimRenderer.h"

#include "GS.h"
#include "GSLocalMemory.h"
#include "GSMemoryGeometry.h"
#include "GSPsmCodes.h"
#include "Renderers/Common/GSDevice.h"
#include "graphics/GSCpuBackend.h"
#include "graphics/GSRasterFields.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using raster_fields::field;

GSRasterContext DecodeContext(const GSDrawContext& c)
{
    GSRasterContext r;
    raster_fields::setFrame(r, c.FRAME);
    raster_fields::setScissor(r, c.SCISSOR);
    raster_fields::setTex0(r.tex0, c.TEX0);
    raster_fields::setXyoffset(r, c.XYOFFSET);
    raster_fields::setZbuf(r, c.ZBUF);
    r.TEX1 = c.TEX1;
    r.MIPTBP1 = c.MIPTBP1;
    r.MIPTBP2 = c.MIPTBP2;
    r.CLAMP = c.CLAMP;
    r.ALPHA = c.ALPHA;
    r.TEST = c.TEST;
    r.FBA = c.FBA;
    return r;
}

// Positions are fixed point with four fraction bits, so 0x8008 becomes 2048.5; the XYOFFSET
// travels in the context and is not subtracted here. Z is a double because a float can't hold
// every 32-bit depth exactly.
GSRasterVertex ToRaster(const GSDrawVertex& v)
{
    GSRasterVertex r;
    r.X = static_cast<float>(v.X) / 16.0f;
    r.Y = static_cast<float>(v.Y) / 16.0f;
    r.Z = static_cast<double>(v.Z);
    r.R = v.RGBA[0], r.G = v.RGBA[1], r.B = v.RGBA[2], r.A = v.RGBA[3];
    r.Q = v.Q;
    r.S = v.S;
    r.T = v.T;
    r.U = static_cast<uint16_t>(field(v.UV, 0, 14));
    r.V = static_cast<uint16_t>(field(v.UV, 16, 14));
    r.FOG = static_cast<uint8_t>(v.FOG);
    return r;
}

// The queued draw's classes as the back end's list primitives.
constexpr uint8_t kClassPrimitive[4] = {kPrimPoint, kPrimLine, kPrimTriangle, kPrimSprite};
// Indexed by the same class number as the table above, so the two must stay in step.
constexpr uint8_t kClassVertices[4] = {1, 2, 3, 2};

// A displayed pixel as RGBA8, from any colour format's raw value.
uint32_t ToRgba(uint32_t psm, uint32_t raw)
{
    // Five-bit channels move to the top of their bytes with the low three bits zero, and bit 15
    // becomes alpha 0x80: 0xFFFF gives 0x80F8F8F8. The 24-bit formats store no alpha and get 0x80,
    // which the GS takes as 1.0.
    switch (psm) {
    case PSM_C_16:
    case PSM_C_16S:
    case PSM_Z_16:
    case PSM_Z_16S:
        return ((raw & 0x1F) << 3) | (((raw >> 5) & 0x1F) << 11) | (((raw >> 10) & 0x1F) << 19) |
               ((raw & 0x8000) ? 0x80000000u : 0);
    case PSM_C_24:
    case PSM_Z_24: return (raw & 0xFFFFFF) | 0x80000000u;
    default: return raw;
    }
}

} // namespace

GSInterimRenderer::GSInterimRenderer() : backend(std::make_unique<GSCpuBackend>())
{
    backend->attachVram(mem.memoryBase, kGSMemorySize);
}

GSInterimRenderer::~GSInterimRenderer() { ReleaseDrawResources(); }

void GSInterimRenderer::Register()
{
    GSRegisterInterimRenderer([] { return std::make_unique<GSInterimRenderer>(); });
}

void GSInterimRenderer::ResetGS(bool hardReset)
{
    ++memoryWrites;
    GSRenderer::ResetGS(hardReset);
}

void GSInterimRenderer::DrawPrimitives()
{
    // Counted before the early returns, so a skipped draw costs at most one needless re-read of
    // the display.
    ++memoryWrites;
    if (!vertexQueue || !indexQueue || !context || !activeEnv)
        return;
    const GSEnvRegisters& e = *activeEnv;
    GSRasterPrimitive p;
    p.context = DecodeContext(*context);
    p.attributes = raster_fields::attributes(*primAttributes);
    const int primClass = kGSPrimClass[p.attributes.type & 7];
    // Guards the four-entry tables indexed below.
    if (primClass < 0 || primClass > 3)
        return;
    // The indices are consumed in separate groups, so strips and fans must reach the back end as
    // plain lists.
    p.attributes.type = kClassPrimitive[primClass];
    p.TA0 = static_cast<uint8_t>(e.TEXA), p.AEM = static_cast<uint8_t>(field(e.TEXA, 15, 1));
    p.TA1 = static_cast<uint8_t>(e.TEXA >> 32);
    p.texclut = raster_fields::texClut(e.TEXCLUT);
    p.PABE = static_cast<uint8_t>(e.PABE & 1);
    p.SCANMSK = e.SCANMSK, p.DIMX = e.DIMX, p.DTHE = e.DTHE, p.COLCLAMP = e.COLCLAMP;
    p.fogR = static_cast<uint8_t>(e.FOGCOL), p.fogG = static_cast<uint8_t>(e.FOGCOL >> 8);
    p.fogB = static_cast<uint8_t>(e.FOGCOL >> 16);
    // The exponent is capped at 10: TW 8 gives 256, and TW 12 gives 1024.
    p.textureWidth = static_cast<uint16_t>(1u << std::min<uint32_t>(p.context.tex0.TW, 10));
    p.textureHeight = static_cast<uint16_t>(1u << std::min<uint32_t>(p.context.tex0.TH, 10));
    const uint64_t mmin = field(p.context.TEX1, 6, 3);
    // One flag serves both directions: it is set when either the magnifying or the minifying
    // filter is linear. MMIN 5 sets it by its bit 2; MMIN 2 with MMAG 0 leaves it clear.
    p.bilinear = static_cast<uint8_t>(field(p.context.TEX1, 5, 1) == 1 || mmin == 1 || (mmin & 4));

    // Uploads and CLUT loads went through the GS state: the back end only
    // draws, with the state's CLUT.
    backend->flushTexturePageCache();
    if (p.attributes.TME)
        backend->setClut(mem.clut.ClutBuffer());
    const uint32_t per = kClassVertices[primClass];
    p.count = static_cast<uint8_t>(per);
    // An incomplete last group is dropped: seven indices of a triangle list draw two triangles.
    // Only the vertices of p change between primitives.
    for (uint32_t i = 0; i + per <= indexQueue->count; i += per) {
        for (uint32_t k = 0; k < per; k++)
            p.vertices[k] = ToRaster(vertexQueue->buffer[indexQueue->buffer[i + k]]);
        backend->drawPrimitive(p);
    }
}

// The flags don't matter here, as the display textures are all this class caches.
void GSInterimRenderer::DiscardCachedTextures(bool, bool, bool) { ReleaseDrawResources(); }

void GSInterimRenderer::ReleaseDrawResources()
{
    for (GSTexture*& t : displayTextures)
        ReleaseHeldTexture(t);
    // A default source has a counter of all ones, which doesn't match the running count, so the
    // next display reads memory again.
    displaySources[0] = displaySources[1] = DisplaySource{};
}

GSTexture* GSInterimRenderer::RenderDisplayOutput(int circuit, float& scale, int& verticalOffset)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return nullptr;
    const int index = circuit == 1 ? 1 : 0;
    const GSDisplayCircuit& c = display.circuit[index];
    int32_t rect[4];
    display.GetCircuitFramebufferRect(rect, circuit < 0 ? 0 : circuit);
    // The merge samples framebuffer coordinates, so the texture starts at
    // (0, 0); nothing reads past the 2048 edge.
    const int32_t width = std::clamp(rect[2], 0, 2048), height = std::clamp(rect[3], 0, 2048);
    if (width == 0 || height == 0)
        return nullptr;
    GSTexture*& slot = displayTextures[index];
    if (slot && (slot->width != width || slot->height != height)) {
        device->ReturnToPool(slot);
        slot = nullptr;
    }
    scale = 1.0f;
    verticalOffset = 0;
    const DisplaySource source{static_cast<uint64_t>(c.FBP), static_cast<uint64_t>(c.FBW),
                               static_cast<uint64_t>(c.PSM), memoryWrites};
    if (slot && displaySources[index] == source)
        return slot;
    // Forgotten before the texture is acquired and set again only after the upload, so a failed
    // acquisition can't leave a source that looks current.
    displaySources[index] = DisplaySource{};
    if (!slot)
        slot = device->AcquireTexture(width, height, 1, GSTexture::PixelFormat::Color);
    if (!slot)
        return nullptr;
    const uint32_t psm = static_cast<uint32_t>(c.PSM);
    const GSPixelFormatDesc& format = GSLocalMemory::Format(psm);
    displayPixels.resize(static_cast<size_t>(width) * height);
    // FBP counts units of 8192 bytes and ReadPixel takes 256-byte blocks, hence the factor 32: FBP
    // 70 starts at block 2240.
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            displayPixels[static_cast<size_t>(y) * width + x] =
                ToRgba(psm, format.ReadPixel(mem, x, y, static_cast<uint32_t>(c.FBP) * 32, static_cast<uint32_t>(c.FBW)));
    slot->UploadRect(GSRect{0, 0, width, height}, displayPixels.data(), static_cast<uint32_t>(width) * 4, 0);
    displaySources[index] = source;
    return slot;
}
