// The CLUT's GPU palette step on the OpenGL device with the real CLUT
// shaders: the palette texture made from a render target holding the CLUT
// image equals the CPU expansion of the same CLUT.
#include "GLDeviceTestSupport.h"
#include "../GSClutImage.h"

#include "GSClut.h"
#include "GSLocalMemory.h"
#include "GSPaletteServices.h"

namespace {

// The renderer side: one render target that holds the CLUT's buffer at
// (0, 0); COU comes in 16-pixel units.
struct ImageRenderer : GSPaletteSourceRenderer {
    // Ignores the address arguments and answers each lookup with `image`. offsetX is rewritten in
    // place from COU units to pixels, so kCou = 2 comes back as 32; the vertical offset stays as
    // the caller passed it.
    GSTexture* FindPaletteSourceTexture(uint32_t, uint32_t, uint32_t, int32_t& offsetX, int32_t&, float& scale,
                                        int32_t, int32_t) override
    {
        offsetX *= 16;
        scale = 1.0f;
        return image;
    }
    // Not owned: each case points it at its own target before UpdatePalette can ask for it.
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
        uint32_t csm = 0;
    } cases[] = {
        {"16-bit CLUT, 8-bit texture, CSA 1", PSM_C_16, PSM_P_8, 1},
        {"16-bit CLUT, 8-bit texture, CSA 17", PSM_C_16, PSM_P_8, 17},
        {"16-bit CLUT, 4-bit texture, CSA 17", PSM_C_16, PSM_P_4, 17},
        {"32-bit CLUT, 8-bit texture, CSA 1", PSM_C_32, PSM_P_8, 1},
        {"32-bit CLUT, 8-bit texture, CSA 15", PSM_C_32, PSM_P_8, 15},
        {"32-bit CLUT, 4-bit texture, CSA 15", PSM_C_32, PSM_P_4, 15},
        // CSM 1: the CLUT is one row at (COU x 16, COV) of a CBW-wide buffer.
        {"CSM 1, 16-bit CLUT, 8-bit texture, CSA 1", PSM_C_16, PSM_P_8, 1, 1},
        {"CSM 1, 16-bit CLUT, 4-bit texture, CSA 17", PSM_C_16, PSM_P_4, 17, 1},
        {"CSM 1, 32-bit CLUT, 8-bit texture", PSM_C_32, PSM_P_8, 0, 1},
        {"CSM 1, 32-bit CLUT, 4-bit texture, CSA 15", PSM_C_32, PSM_P_4, 15, 1},
    };
    // CBW 5 makes the buffer 5 x 64 = 320 pixels wide. A CSM 1 row of 256 entries starts at x = 2
    // x 16 = 32 and ends at 287, so it fits in row 3 of the image.
    constexpr uint32_t kCbw = 5, kCou = 2, kCov = 3;
    constexpr int32_t kImageWidth = kCbw * 64, kImageHeight = 16;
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
        const uint32_t bw = c.csm ? kCbw : 1;
        std::vector<uint32_t> image(kImageWidth * kImageHeight, 0);
        // Each entry is written twice: `stored` goes into local memory for the CPU's load, `held`
        // into the image that becomes the render target. Both must use the same x and y, or the
        // two palettes would come from different CLUTs.
        for (uint32_t e = 0; e < count; e++) {
            const auto [x, y] = c.csm ? std::pair<int32_t, int32_t>(kCou * 16 + e, kCov) : ClutImagePosition(e, count);
            const ClutImageEntry v = ClutImageColour(c.cpsm, e);
            GSLocalMemory::Format(c.cpsm).WritePixel(*memory, x, y, v.stored, cbp, bw);
            image[y * kImageWidth + x] = v.held;
        }
        GSTexture* source = Target(kImageWidth, kImageHeight);
        source->UploadRect(source->Rect(), image.data(), kImageWidth * 4);
        renderer.image = source;

        const TEX0Register tex0 = ClutLoadTex0(c.psm, cbp, c.cpsm, c.csa, c.csm);
        TEXCLUTRegister texclut;
        texclut.CBW = kCbw;
        texclut.COU = kCou;
        texclut.COV = kCov;
        GSClut& clut = memory->clut;
        // The palette texture and Palette32() are read only after Load and UpdatePalette have run
        // for this case's registers.
        clut.Reset();
        clut.Load(tex0, texclut);
        clut.UpdatePalette(tex0, texa);
        GSTexture* palette = clut.CurrentPaletteTexture();
        ASSERT_NE(palette, nullptr);
        const std::vector<uint32_t> gpu = ReadColor(palette);
        // Guards the indexing below: 256 entries for an 8-bit texture, 16 for a 4-bit one.
        ASSERT_EQ(gpu.size(), count);
        for (uint32_t i = 0; i < count; i++)
            ASSERT_EQ(gpu[i], clut.Palette32()[i]) << "entry " << i;
        device->ReturnToPool(source);
    }
    // The static memory outlives this test's device, so its palette textures go back while the
    // device is still in use.
    memory->clut.ReleasePaletteTextures();
    ActiveGSConfig.paletteFromTargets = 0;
    GSRendererInUse = nullptr;
    GSDeviceInUse = nullptr;
}

} // namespace
