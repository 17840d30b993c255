// The OpenGL device as the GS front end makes it for code 12, surfaceless:
// a preloaded program list, then recorded hardware draws read back.
#include "GSDeviceOGL.h"

#include "EmuHost.h"
#include "GLDeviceTestShaders.h"
#include "GLHardwareDrawScene.h"
#include "GLTestSupport.h"
#include "GS.h"
#include "GSActiveConfig.h"
#include "Renderers/Common/GSRendererNull.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Registers what GSstart needs to build a GSDeviceOGL without a window: a hook that answers with
// an empty WindowInfo, a device factory for code 12 and a null renderer.
class GSDeviceOGLFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmuHost::state().acquireWindowHook = [](bool) { return std::optional<WindowInfo>(WindowInfo{}); };
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        GSRegisterDeviceFactory(12, [](RenderAPI) { return std::make_unique<GSDeviceOGL>(); });
        GSRegisterInterimRenderer([] { return std::make_unique<GSRendererNull>(); });
    }
    void TearDown() override
    {
        // Stops the GS while the hook and factories it was started with are still registered.
        GSstop();
        GSRegisterDeviceFactory(12, nullptr);
        GSRegisterInterimRenderer(nullptr);
        EmuHost::state().acquireWindowHook = nullptr;
    }
    // A member, so that the address given to GSstart stays valid until GSstop in TearDown.
    GSPrivilegedRegisters registers{};
};

// Returns tightly packed rows, pixel (x, y) at y * width + x. The format must have four bytes per
// pixel.
std::vector<uint32_t> Read(GSDevice& device, GSTexture* t)
{
    auto rb = device.CreateReadbackTexture(t->width, t->height, t->format);
    rb->CopyFromDeviceTexture(t->Rect(), t, t->Rect(), 0, false);
    rb->FlushCopy();
    std::vector<uint32_t> px(static_cast<size_t>(t->width) * t->height);
    // Copied row by row, because mappedPitch can be larger than width * 4.
    for (int32_t y = 0; y < t->height; y++)
        std::memcpy(&px[y * t->width], rb->mapped + y * rb->mappedPitch, t->width * 4);
    return px;
}

TEST_F(GSDeviceOGLFrontEndTest, PreloadedProgramsDrawRecordedSetups)
{
    ASSERT_TRUE(GSstart(GSConfig{}, 12, &registers, VSyncMode::Disabled, false));
    auto* device = dynamic_cast<GSDeviceOGL*>(GSGetCurrentDevice());
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->HasWindowSurface());

    GSTexture* rt = device->AcquireRenderTarget(8, 8, GSTexture::PixelFormat::Color, false);
    GSDevice::SetPendingClearColor(rt, Word({10, 10, 10, 128}));
    // A flat sprite, then a quad blended ONE/ONE over it.
    Scene sprite(rt, nullptr);
    sprite.verts = {Vertex(0, 0, {40, 50, 60, 128}), Vertex(4, 4, {40, 50, 60, 128})};
    // One sprite counts as six indices, two triangles; the corners come from the vertex shader's
    // expansion, so the zeros only supply the count.
    sprite.indices.assign(6, 0);
    sprite.s.vs.expand = HWVertexShaderKey::ExpandSprite;
    Scene blended(rt, nullptr);
    blended.Rect(2, 2, 6, 6, {5, 5, 5, 128});
    blended.BlendOneOne();

    // The bridge's preload: each record of its list through the map.
    for (const Scene* s : {&sprite, &blended}) {
        const GLProgramKey key(s->s.ps, s->s.vs);
        // The key goes through its raw bytes, as a stored list would supply it. It must come back
        // equal to the key the draw builds, or the draw would compile again.
        device->FindOrLinkProgram(GLProgramKey::FromBytes(key.bytes.data()));
    }
    EXPECT_EQ(device->ProgramMap.size(), 2u);
    {
        // Lives only around the draws, so compiles made by the preload are not counted.
        GLCallSpy<&glad_glCreateShader> compiles;
        device->ExecuteHardwareDraw(sprite.Done());
        device->ExecuteHardwareDraw(blended.Done());
        EXPECT_EQ(compiles.count(), 0);
    }
    const std::vector<uint32_t> px = Read(*device, rt);
    // Inside the sprite (0 to 4) but outside the quad (2 to 6): the sprite's colour alone.
    EXPECT_EQ(px[1 * 8 + 1], Word({40, 50, 60, 128}));
    // Both cover (3, 3), so ONE/ONE adds them: 40 + 5 = 45, 50 + 5 = 55, 60 + 5 = 65.
    EXPECT_EQ(px[3 * 8 + 3], Word({45, 55, 65, 128}));
    // Quad over the clear colour: 10 + 5 = 15.
    EXPECT_EQ(px[5 * 8 + 5], Word({15, 15, 15, 128}));
    // Neither draw reaches (7, 7), so the pending clear shows through.
    EXPECT_EQ(px[7 * 8 + 7], Word({10, 10, 10, 128}));
    device->ReturnToPool(rt);
}

} // namespace
