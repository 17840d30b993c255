// A target's pages moved on the GPU to their places for another buffer
// width, in one batched copy.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSLog.h"

#include <algorithm>
#include <cmath>

using namespace TargetGeometry;

namespace {

// Moves a target's pages to where another buffer width puts them, keeping each page's number and
// so its place in GS memory. Waiting dirty areas are uploaded first; then the new valid and drawn
// areas are worked out page by page, a texture of that size is acquired, and one batch of
// rectangles copies the pages over with a shader chosen by texture format and depth. The target
// takes the new texture, size, areas and width after the batch is issued, so an earlier exit
// leaves it at its old width.
ShaderConvert RearrangeShader(const GSTexture* t, uint32_t bpp)
{
    const bool depthFormat =
        t->format == GSTexture::PixelFormat::DepthStencil || t->format == GSTexture::PixelFormat::DepthColor;
    const auto none = static_cast<ShaderConvert>(255);
    if (!depthFormat && t->format != GSTexture::PixelFormat::Color)
        return none;
    if (t->IsDepthStencil()) {
        if (depthFormat)
            return bpp == 32 || bpp == 16 ? ShaderConvert::DEPTH_COPY : none;
        return bpp == 32 ? ShaderConvert::DEPTH32_TO_RGBA8 : bpp == 16 ? ShaderConvert::DEPTH16_TO_RGB5A1 : none;
    }
    if (depthFormat)
        return bpp == 32 ? ShaderConvert::RGBA8_TO_DEPTH32 : bpp == 16 ? ShaderConvert::RGB5A1_TO_DEPTH16 : none;
    return ShaderConvert::COPY;
}

}  // namespace

// Page i lies at column i % width and row i / width in either layout. Going from width 10 to width
// 8, page 12 moves from column 2, row 1 to column 4, row 1.
void GSTextureCache::RearrangeTarget(Target* t, uint32_t nbw, bool returnOld)
{
    GSDevice* device = GSGetCurrentDevice();
    const uint32_t bw = static_cast<uint32_t>(t->TEX0.TBW);
    // Both widths are divisors below, so zero must not get past this test. Equal widths would move
    // nothing.
    if (!device || !t->texture || nbw == 0 || !ActiveGSConfig.TargetRearrange || bw == 0 || bw == nbw)
        return;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(t->Psm());
    const int32_t pw = f.pageSize[0], ph = f.pageSize[1];
    const int32_t across = std::min<int32_t>(static_cast<int32_t>(bw) * 64, RoundUp(t->valid.x1, pw)) / pw;
    const int32_t rows = RoundUp(t->valid.y1, ph) / ph;
    const int64_t pages = static_cast<int64_t>(across) * rows;
    // Pages moved with their areas still dirty would take them to the old
    // places: the target keeps its width.
    if (!t->UploadDirtyAreas(false) || pages <= 0)
        return;

    const float s = t->scale;
    // At least 1, as both are divided by when the source rectangles are made.
    const float uw = static_cast<float>(std::max(t->unscaledSize[0], 1));
    const float uh = static_cast<float>(std::max(t->unscaledSize[1], 1));
    GSRect valid = {0, 0, 0, 0}, drawn = {0, 0, 0, 0};
    for (int64_t i = 0; i < pages; i++) {
        const int32_t ox = static_cast<int32_t>(i % bw), oy = static_cast<int32_t>(i / bw);
        const int32_t nx = static_cast<int32_t>(i % nbw), ny = static_cast<int32_t>(i / nbw);
        const GSRect O = {ox * pw, oy * ph, ox * pw + pw, oy * ph + ph};
        const GSRect Q = {nx * pw, ny * ph, nx * pw + pw, ny * ph + ph};
        // A page that is touched at all counts in full, and the result is a bounding rectangle.
        // With pages of 64x32, a valid row of 640x32 going from width 10 to 8 fills eight pages
        // and two of the next row, so valid becomes 512x64.
        if (Meets(t->valid, O))
            valid = Union(valid, Q);
        if (Meets(t->drawn, O))
            drawn = Union(drawn, Q);
    }
    const int32_t nw = RoundUp(valid.x1, pw), nh = RoundUp(valid.y1, ph);
    const int32_t sw = static_cast<int32_t>(std::ceil(nw * s)), sh = static_cast<int32_t>(std::ceil(nh * s));
    // A narrow width of many pages can ask for more than the device holds.
    GSTexture* fresh = AcquireTargetLike(t->texture, sw, sh, false, true, false);
    // Apart from the uploaded dirty areas nothing of the target has changed yet, so it can go on
    // with its old width.
    if (!fresh) {
        GSDevWarningPrintf("TC: Failed to create target for rearrangement of %x!", t->BaseBlock());
        return;
    }
    rearrangeBatch.clear();
    for (int64_t i = 0; i < pages; i++) {
        const int32_t ox = static_cast<int32_t>(i % bw), oy = static_cast<int32_t>(i / bw);
        const int32_t nx = static_cast<int32_t>(i % nbw), ny = static_cast<int32_t>(i / nbw);
        StretchRectBatchEntry e;
        // Sources are fractions of the unscaled size, destinations are scaled texels of the new
        // texture. For a target 640 wide, column 2 reads 0.2 to 0.3; at scale 2, column 4 is
        // written at 512 to 640.
        e.source = {ox * pw / uw, oy * ph / uh, (ox + 1) * pw / uw, (oy + 1) * ph / uh};
        e.destination = {nx * pw * s, ny * ph * s, (nx + 1) * pw * s, (ny + 1) * ph * s};
        e.texture = t->texture;
        e.option = 0;
        e.writeMask = 0xF;
        rearrangeBatch.push_back(e);
    }
    // A 24-bit format lies in 32-bit words and takes the 32-bit shaders.
    const ShaderConvert shader = RearrangeShader(t->texture, f.bpp >= 24 ? 32 : f.bpp);
    ConvertCopyWord word = static_cast<uint32_t>(shader) | 0x0F00;
    const bool depthOut = shader == ShaderConvert::DEPTH_COPY || shader == ShaderConvert::RGBA8_TO_DEPTH32 ||
                          shader == ShaderConvert::RGB5A1_TO_DEPTH16;
    if (t->texture->format == GSTexture::PixelFormat::DepthStencil && depthOut)
        word |= 1u << 16;
    device->DrawStretchRectBatch(rearrangeBatch.data(), static_cast<uint32_t>(rearrangeBatch.size()), fresh, word);
    GSTexture* old = t->texture;
    t->texture = fresh;
    // When returnOld is false the old texture is not released here, and the target no longer
    // points to it: the caller must have kept the pointer from before the call. The new texture's
    // bytes are then counted here.
    if (returnOld)
        RetireTargetTexture(old, fresh, t->scale);
    else
        targetBytes += TextureBytes(fresh);
    t->unscaledSize[0] = nw;
    t->unscaledSize[1] = nh;
    t->valid = valid;
    t->drawn = drawn;
    // TBW is a 6-bit register field.
    t->TEX0.TBW = nbw & 0x3F;
}
