/*
 * Defines the two process-wide pointers, null at start, and a default palette lookup that returns
 * null.
 */
#include "GSPaletteServices.h"

GSPaletteSourceRenderer* GSRendererInUse = nullptr;
GSPaletteTextureDevice* GSDeviceInUse = nullptr;

GSTexture* GSPaletteSourceRenderer::FindPaletteSourceTexture(uint32_t, uint32_t, uint32_t, int32_t&, int32_t&,
                                                             float&, int32_t, int32_t)
{
    return nullptr;
}
