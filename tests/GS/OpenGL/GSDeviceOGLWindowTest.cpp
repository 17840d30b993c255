// Under the private Xvfb: the OpenGL device opened through the host's window
// hook on an SDL window, presenting a texture into the window.
#include "GSDeviceOGL.h"

#include "GLContextEGL.h"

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

// A picture narrower or lower than the window: BeginPresent clears only the
// bars beside it (the window held another frame before), the present draws
// the rest; rectangles in GL's window coordinates, rows from the bottom.
TEST_F(GSDeviceOGLWindowTest, TheClearBeforeAPresentLeavesOnlyBlackBars)
{
    GSDeviceOGL device;
    ASSERT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
    GSTexture* white = device.AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color);
    GSTexture* grey = device.AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color);
    const std::vector<uint32_t> whites(16, 0xFFFFFFFFu), greys(16, 0xFF808080u);
    white->UploadRect(white->Rect(), whites.data(), 16);
    grey->UploadRect(grey->Rect(), greys.data(), 16);
    const auto present = [&](GSTexture* t, const GSRectF& rect) {
        device.presentOpaqueArea = rect;
        ASSERT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
        device.presentOpaqueArea = GSRectF{};
        device.PresentTextureRect(t, GSRectF{0, 0, 1, 1}, nullptr, rect, DisplayShader::Copy, 0.0f, false);
        device.FinishPresent();
        device.ShowPresentedFrame();
    };
    struct Case {
        GSRectF rect;
        int inside[2], outside[2];  // window pixels, top row first
    } cases[] = {
        {{40, 0, 280, 240}, {40, 120}, {39, 120}},     // bars left and right
        {{40, 0, 280, 240}, {279, 0}, {280, 239}},
        {{0, 30.5f, 320, 209.5f}, {0, 31}, {319, 29}},  // above and below, on half pixels
        {{0, 30.5f, 320, 209.5f}, {160, 209}, {160, 210}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.x0 << "," << c.rect.y0);
        present(white, GSRectF{0, 0, 320, 240});
        present(grey, c.rect);
        const std::vector<uint32_t> shown = WindowPixels(wi);
        ASSERT_EQ(shown.size(), 320u * 240u);
        EXPECT_EQ(shown[c.inside[1] * 320 + c.inside[0]], 0x808080u);
        EXPECT_EQ(shown[c.outside[1] * 320 + c.outside[0]], 0u);
    }
    device.ReturnToPool(white);
    device.ReturnToPool(grey);
    device.CloseDevice();
}

// On a software driver the window gets a frame as the next one begins, so
// that its last passes run meanwhile; a skipped frame shows it too.
TEST_F(GSDeviceOGLWindowTest, PresentReachesTheWindowAsTheNextFrameBegins)
{
    GSDeviceOGL device;
    ASSERT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
    const bool late = static_cast<GLContextEGL*>(device.Context())->SwapsThroughSharedMemory();
    std::vector<GSTexture*> colours;
    for (const uint32_t colour : {0xFFFFFFFFu, 0xFF808080u, 0xFF0000FFu}) {
        colours.push_back(device.AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color));
        const std::vector<uint32_t> texels(16, colour);
        colours.back()->UploadRect(colours.back()->Rect(), texels.data(), 16);
    }
    const auto present = [&](GSTexture* t) {
        ASSERT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
        device.PresentTextureRect(t, GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, 320, 240}, DisplayShader::Copy, 0.0f,
                                  false);
        device.FinishPresent();
    };
    const auto shown = [&] { return WindowPixels(wi).at(120 * 320 + 160); };
    present(colours[0]);
    device.ShowPresentedFrame();
    EXPECT_EQ(shown(), 0xFFFFFFu);
    present(colours[1]);
    EXPECT_EQ(shown(), late ? 0xFFFFFFu : 0x808080u);
    ASSERT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
    EXPECT_EQ(shown(), 0x808080u);
    device.PresentTextureRect(colours[2], GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, 320, 240}, DisplayShader::Copy,
                              0.0f, false);
    device.FinishPresent();
    EXPECT_EQ(device.BeginPresent(true), GSDevice::PresentResult::FrameSkipped);
    EXPECT_EQ(shown(), 0xFF0000u);
    for (GSTexture* t : colours)
        device.ReturnToPool(t);
    device.CloseDevice();
}

// A device closed with timing and statistics on and opened again makes
// their queries anew when asked to, and does not hand back what the closed
// device measured.
TEST_F(GSDeviceOGLWindowTest, TimingAndStatisticsAcrossAReopen)
{
    GSDeviceOGL device;
    ASSERT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
    ASSERT_TRUE(device.EnableGpuTiming(true));
    const bool stats = device.EnablePipelineStatistics(true);
    for (int i = 0; i < 8; i++) {
        ASSERT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
        device.FinishPresent();
        glFinish();
    }
    device.CloseDevice();
    ASSERT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
    EXPECT_EQ(device.TakeAccumulatedGpuTime(), 0.0f);
    EXPECT_EQ(device.TakePipelineStatistics(), (std::pair<uint64_t, uint64_t>{0, 0}));
    GLCallSpy<&glad_glGenQueries> made;
    EXPECT_TRUE(device.EnableGpuTiming(true));
    EXPECT_EQ(device.EnablePipelineStatistics(true), stats);
    EXPECT_EQ(made.count(), stats ? 2 : 1);
    ASSERT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
    device.FinishPresent();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(device.EnableGpuTiming(false));
    EXPECT_TRUE(device.EnablePipelineStatistics(false));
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
