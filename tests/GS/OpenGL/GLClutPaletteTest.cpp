// The CLUT's GPU palette step on the OpenGL device with the real CLUT
// shaders: the palette texture made from a render target holding the CLUT
// image equals the CPU expansion of the same CLUT.
#include "GLDeviceTestSupport.h"
#include "../GSClutImage.h"

#include "GSClut.h"
#include "GSLocalMemory.h"
#include "GSPaletteServices.h"

namespace {

// The renderer side: one render target that holds the CLUT image at (0, 0).
struct ImageRenderer : GSPaletteSourceRenderer {
    GSTexture* FindPaletteSourceTexture(uint32_t, uint32_t, uint32_t, int32_t&, int32_t&, float& scale, int32_t,
                                        int32_t) override
    {
        scale = 1.0f;
        return image;
    }
    GSTexture* image = nullptr;
};

class GLClutPaletteTest : public GLDeviceTest {};

TEST_F(GLClutPaletteTest, GpuPaletteEqualsTheCpuExpansion)
{
    Open();
    static GSLocalMemory* memory = new GSLocalMemory;
    struct Case {
        const char* name;
        uint32_t cpsm, psm, csa;
    } cases[] = {
        {"16-bit CLUT, 8-bit texture, CSA 1", PSM_C_16, PSM_P_8, 1},
        {"16-bit CLUT, 8-bit texture, CSA 17", PSM_C_16, PSM_P_8, 17},
        {"16-bit CLUT, 4-bit texture, CSA 17", PSM_C_16, PSM_P_4, 17},
        {"32-bit CLUT, 8-bit texture, CSA 1", PSM_C_32, PSM_P_8, 1},
        {"32-bit CLUT, 8-bit texture, CSA 15", PSM_C_32, PSM_P_8, 15},
        {"32-bit CLUT, 4-bit texture, CSA 15", PSM_C_32, PSM_P_4, 15},
    };
    ImageRenderer renderer;
    GSRendererInUse = &renderer;
    GSDeviceInUse = device.get();
    ActiveGSConfig.paletteFromTargets = 2;
    TEXARegister texa;
    texa.TA0 = 0;
    texa.TA1 = 0x80;
    texa.AEM = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t count = c.psm == PSM_P_8 ? 256 : 16;
        const uint32_t cbp = 64;
        std::vector<uint32_t> image(16 * 16, 0);
        for (uint32_t e = 0; e < count; e++) {
            const auto [x, y] = ClutImagePosition(e, count);
            const ClutImageEntry v = ClutImageColour(c.cpsm, e);
            GSLocalMemory::Format(c.cpsm).WritePixel(*memory, x, y, v.stored, cbp, 1);
            image[y * 16 + x] = v.held;
        }
        GSTexture* source = Target(16, 16);
        source->UploadRect(source->Rect(), image.data(), 16 * 4);
        renderer.image = source;

        const TEX0Register tex0 = ClutLoadTex0(c.psm, cbp, c.cpsm, c.csa);
        GSClut& clut = memory->clut;
        clut.Reset();
        clut.Load(tex0, TEXCLUTRegister());
        clut.UpdatePalette(tex0, texa);
        GSTexture* palette = clut.CurrentPaletteTexture();
        ASSERT_NE(palette, nullptr);
        const std::vector<uint32_t> gpu = ReadColor(palette);
        ASSERT_EQ(gpu.size(), count);
        for (uint32_t i = 0; i < count; i++)
            ASSERT_EQ(gpu[i], clut.Palette32()[i]) << "entry " << i;
        device->ReturnToPool(source);
    }
    memory->clut.ReleasePaletteTextures();
    ActiveGSConfig.paletteFromTargets = 0;
    GSRendererInUse = nullptr;
    GSDeviceInUse = nullptr;
}

} // namespace
