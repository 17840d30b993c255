// GSDevice11 on a real X11 window under a private Xvfb: the layer makes its
// own device context, the swap chain a context on the window's display, and
// the presented frame is read back from the X server the right way up.
#include "Device11ShaderTexts.h"
#include "GLSdlWindowFixture.h"

#include "EmuHost.h"
#include "GSActiveConfig.h"
#include "GSDevice11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace {

class GSDevice11WindowTest : public GLSdlWindowFixture {
protected:
    void SetUp() override
    {
        GLSdlWindowFixture::SetUp();
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        GSSetShaderSourceOverride(&Device11ShaderSource);
        EmuHost::state().acquireWindowHook = [this](bool) -> std::optional<WindowInfo> { return wi; };
    }
    void TearDown() override
    {
        EmuHost::state().acquireWindowHook = nullptr;
        GSSetShaderSourceOverride(nullptr);
        GLSdlWindowFixture::TearDown();
    }
};

TEST_F(GSDevice11WindowTest, PresentsAFrameIntoTheWindowTheRightWayUp)
{
    GSDevice11 device;
    ASSERT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
    ASSERT_TRUE(device.HasWindowSurface());
    EXPECT_EQ(device.window.surfaceWidth, 320u);
    EXPECT_EQ(device.window.surfaceHeight, 240u);
    // Top half red, bottom half blue.
    std::vector<uint32_t> pixels(4 * 4, 0xFF0000FFu);
    for (int i = 8; i < 16; i++)
        pixels[i] = 0xFFFF0000u;
    GSTexture* source = device.AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color);
    ASSERT_TRUE(source->UploadRect(source->Rect(), pixels.data(), 16));
    ASSERT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
    device.PresentTextureRect(source, GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, 320, 240}, DisplayShader::Copy, 0,
                              false);
    device.FinishPresent();

    Display* display = static_cast<Display*>(wi.displayConnection);
    const Window x11 = static_cast<Window>(reinterpret_cast<uintptr_t>(wi.windowHandle));
    XSync(display, False);
    XImage* image = XGetImage(display, x11, 0, 0, 320, 240, AllPlanes, ZPixmap);
    ASSERT_TRUE(image);
    const unsigned long top = XGetPixel(image, 160, 40), bottom = XGetPixel(image, 160, 200);
    XDestroyImage(image);
    EXPECT_EQ(top & 0xFFFFFF, 0xFF0000u);    // red in a 24-bit visual
    EXPECT_EQ(bottom & 0xFFFFFF, 0x0000FFu); // blue
    device.CloseDevice();
}

} // namespace
