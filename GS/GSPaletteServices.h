// What the CLUT's GPU palette step asks of the renderer and the device in use:
// a render target that holds the palette, a one-row palette texture, and the
// conversion of one into the other. GSRenderer and GSDevice implement these
// bases; the GS front end points the two process-wide pointers at the
// objects it makes (null while there are none).
#pragma once

#include "Renderers/Common/GSTexture.h"

#include <cstdint>

class GSPaletteSourceRenderer {
public:
    // The render target holding the palette at (offsetX, offsetY) of a CBP/CPSM
    // buffer (cbw 0: any width), or null. On success the offset becomes the
    // palette's position inside the returned texture and scale its scale.
    // A renderer without a texture cache finds nothing and touches nothing.
    virtual GSTexture* FindPaletteSourceTexture(uint32_t cbp, uint32_t cpsm, uint32_t cbw, int32_t& offsetX,
                                                int32_t& offsetY, float& scale, int32_t width, int32_t height);

protected:
    ~GSPaletteSourceRenderer() = default;
};

class GSPaletteTextureDevice {
public:
    // A render target of one mip level, or null when none can be made; the
    // caller owns it.
    virtual GSTexture* AcquireRenderTargetAux(int32_t width, int32_t height, GSTexture::PixelFormat format,
                                              bool clear, bool takeAny) = 0;
    // Draws count (16 or 256) palette pixels of source at the offset (scaled)
    // into the first pixels of the one-row target, from entryOffset on; csm
    // is TEX0's: 0 the CLUT lies in a block, 1 in one row.
    virtual void WriteClutToTexture(GSTexture* source, float scale, int32_t offsetX, int32_t offsetY,
                                    GSTexture* target, int32_t entryOffset, int32_t count, uint32_t csm) = 0;

protected:
    ~GSPaletteTextureDevice() = default;
};

extern GSPaletteSourceRenderer* GSRendererInUse;
extern GSPaletteTextureDevice* GSDeviceInUse;
