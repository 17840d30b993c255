// Under the private Xvfb: the OpenGL device opened through the host's window
// hook on an SDL window, presenting a texture into the window.
#include "GSDeviceOGL.h"

#include "EmuHost.h"
#include "GLDeviceTestShaders.h"
#include "GLTestSupport.h"
#include "GSActiveConfig.h"
#include "GLSdlWindowFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GSDeviceOGLWindowTest : public GLSdlWindowFixture {
protected:
    void SetUp() override
    {
        GLSdlWindowFixture::SetUp();
        EmuHost::state().acquireWindowHook = [this](bool) { return std::optional<WindowInfo>(wi); };
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        GSSetShaderSourceOverride(&TestShaderSource);
    }
    void TearDown() override
    {
        EmuHost::state().acquireWindowHook = nullptr;
        GSSetShaderSourceOverride(nullptr);
        GLSdlWindowFixture::TearDown();
    }
};

uint32_t Pattern(int x, int y) { return 0xFF000000u | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x); }

TEST_F(GSDeviceOGLWindowTest, PresentsATextureIntoTheWindow)
{
    GSDeviceOGL device;
    ASSERT_TRUE(device.OpenDevice(VSyncMode::FIFO, false));
    EXPECT_TRUE(device.HasWindowSurface());
    device.SetVSyncMode(VSyncMode::FIFO, false);
    device.SetVSyncMode(VSyncMode::Disabled, false);
    device.ResizeWindow(320, 240, 1.0f);  // same size: nothing to do

    GSTexture* t = device.AcquireTexture(64, 48, 1, GSTexture::PixelFormat::Color);
    std::vector<uint32_t> px(64 * 48);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++)
            px[y * 64 + x] = Pattern(x, y);
    t->UploadRect(t->Rect(), px.data(), 64 * 4);

    ASSERT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
    // Texel for window pixel: 5 window pixels per texel across, 5 down.
    device.PresentTextureRect(t, GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, 320, 240}, DisplayShader::Copy, 0.0f,
                              false);
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {10, 20}, {63, 47}}) {
        uint32_t pixel = 0;
        // The window's rows run bottom-up.
        glReadPixels(x * 5 + 2, 239 - (y * 5 + 2), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        EXPECT_EQ(pixel, Pattern(x, y)) << x << "," << y;
    }
    device.FinishPresent();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.ReturnToPool(t);

    device.ReleaseWindowSurface();
    EXPECT_FALSE(device.HasWindowSurface());
    EXPECT_EQ(device.BeginPresent(false), GSDevice::PresentResult::FrameSkipped);
    EXPECT_TRUE(device.ChangeWindow());
    EXPECT_TRUE(device.HasWindowSurface());
    device.CloseDevice();
}

TEST_F(GSDeviceOGLWindowTest, OpensSurfacelessThroughTheHook)
{
    wi = WindowInfo{};
    GSDeviceOGL device;
    ASSERT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
    EXPECT_FALSE(device.HasWindowSurface());
    EXPECT_EQ(device.BeginPresent(false), GSDevice::PresentResult::FrameSkipped);
    device.CloseDevice();
    EXPECT_FALSE(device.Context());
}

} // namespace
