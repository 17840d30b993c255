// The CLUT's GPU palette step on the OpenGL device with the real CLUT
// shaders: the palette texture made from a render target holding the CLUT
// image equals the CPU expansion of the same CLUT.
#include "GLDeviceTestSupport.h"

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

// Where entry e of a CLUT stored with CSM 0 sits: 8 x 2 for 16 entries; for
// 256, a 16 x 16 block in which entries 8-15 and 16-23 of every 32 trade
// places.
std::pair<int, int> ImagePosition(uint32_t e, uint32_t count)
{
    if (count == 16)
        return {static_cast<int>(e % 8), static_cast<int>(e / 8)};
    const uint32_t j = (e & ~0x18u) | ((e & 8) << 1) | ((e & 16) >> 1);
    return {static_cast<int>(j % 16), static_cast<int>(j / 16)};
}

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
        const bool wide = c.cpsm == PSM_C_32;
        const uint32_t cbp = 64;
        // Entry e: a distinct colour; the image target holds what a 16-bit
        // target would (five bits shifted up, alpha 0x80 for bit 15).
        std::vector<uint32_t> image(16 * 16, 0);
        for (uint32_t e = 0; e < count; e++) {
            const auto [x, y] = ImagePosition(e, count);
            uint32_t target;
            if (wide) {
                const uint32_t v = 0x01000000u * (e & 0x7F) | (e << 8) | (255 - e) | 0x00010000u;
                GSLocalMemory::Format(PSM_C_32).WritePixel(*memory, x, y, v, cbp, 1);
                target = v;
            } else {
                const uint32_t r = e & 31, g = (e * 7) & 31, b = (e >> 3) & 31, a = e & 1;
                GSLocalMemory::Format(PSM_C_16).WritePixel(*memory, x, y, r | (g << 5) | (b << 10) | (a << 15), cbp,
                                                            1);
                target = (r << 3) | (g << 11) | (b << 19) | (a ? 0x80000000u : 0);
            }
            image[y * 16 + x] = target;
        }
        GSTexture* source = Target(16, 16);
        source->UploadRect(source->Rect(), image.data(), 16 * 4);
        renderer.image = source;

        TEX0Register tex0;
        tex0.PSM = c.psm;
        tex0.CBP = cbp;
        tex0.CPSM = c.cpsm;
        tex0.CSA = c.csa;
        tex0.CLD = 1;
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
