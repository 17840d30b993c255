// GSDevice11 on a real X11 window under a private Xvfb: the layer makes its
// own device context, the swap chain a context on the window's display, and
// the presented frame is read back from the X server the right way up; the
// OpenGL device presents the same frames into the same window alike.
#include "Device11ShaderTexts.h"
#include "GLSdlWindowFixture.h"

#include "EmuHost.h"
#include "GSActiveConfig.h"
#include "GSDevice11.h"
#include "GSDeviceOGL.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's polygon shape, which would hide DisplayShader::Complex.
#undef Complex

#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240;

// The window's pixels as the X server holds them, 0x00RRGGBB.
std::vector<uint32_t> WindowPixels(const WindowInfo& wi)
{
    Display* display = static_cast<Display*>(wi.displayConnection);
    const Window x11 = static_cast<Window>(reinterpret_cast<uintptr_t>(wi.windowHandle));
    XSync(display, False);
    XImage* image = XGetImage(display, x11, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            pixels[y * kWidth + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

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

// Every display shader presents one frame of the same source on each device;
// the windows read back equal (the filtering shaders within one step). The
// filters that follow the output pixel's position count their lines from
// the window's top on both devices: each device's frame is checked against
// its own copy frame through the filter's rule.
enum class Mask { Plain, Scanlines, Diagonal, Triangular };

// The copy frame's pixel through a position filter at output pixel (x, line).
uint32_t Masked(uint32_t copy, Mask mask, int x, int line)
{
    int kept = -1;  // the channel kept whole; -1: none
    switch (mask) {
    case Mask::Plain: return copy;
    case Mask::Scanlines: kept = line % 2 == 0 ? 3 : -1; break;
    case Mask::Diagonal: kept = (x + line % 3) % 3; break;
    case Mask::Triangular: kept = ((x + ((line >> 1) & 1) * 3) >> 1) % 3; break;
    }
    uint32_t out = 0;
    for (int channel = 0; channel < 3; channel++) {
        // 0 red, 1 green, 2 blue; the window holds 0x00RRGGBB.
        const int shift = 16 - 8 * channel;
        const uint32_t byte = copy >> shift & 0xFF;
        out |= (kept == 3 || kept == channel ? byte : byte / 2) << shift;
    }
    return out;
}

int WorstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int* at)
{
    int worst = 0;
    for (size_t p = 0; p < a.size() && p < b.size(); p++)
        for (int shift : {0, 8, 16}) {
            const int diff = std::abs(int(a[p] >> shift & 0xFF) - int(b[p] >> shift & 0xFF));
            if (diff > worst) {
                worst = diff;
                *at = int(p);
            }
        }
    return worst;
}

TEST_F(GSDevice11WindowTest, PresentsTheSameFramesAsTheOpenGLDevice)
{
    constexpr int32_t kSourceWidth = 64, kSourceHeight = 48;
    std::vector<uint32_t> pattern(kSourceWidth * kSourceHeight);
    for (int y = 0; y < kSourceHeight; y++)
        for (int x = 0; x < kSourceWidth; x++)
            pattern[y * kSourceWidth + x] = 0xFF000000u | static_cast<uint32_t>((x * y * 7) & 0xFF) << 16 |
                                            static_cast<uint32_t>(y * 5) << 8 | static_cast<uint32_t>(x * 4);
    struct Frame {
        DisplayShader shader;
        bool linear;
        Mask mask;
        int tolerance;
    } frames[] = {
        // The first frame is the copy the masks are checked against.
        {DisplayShader::Copy, false, Mask::Plain, 0},
        {DisplayShader::Copy, true, Mask::Plain, 1},
        {DisplayShader::Scanlines, false, Mask::Scanlines, 1},
        {DisplayShader::Diagonal, false, Mask::Diagonal, 1},
        {DisplayShader::Triangular, false, Mask::Triangular, 1},
        {DisplayShader::Complex, true, Mask::Plain, 1},
        {DisplayShader::RGSS4x, true, Mask::Plain, 1},
        {DisplayShader::AutomagicalSupersampling, true, Mask::Plain, 1},
        // The Lottes filter's shadow mask follows the position too, by a
        // rule of its own: presented on both, not compared.
        {DisplayShader::Lottes, true, Mask::Plain, -1},
    };
    auto presentAll = [&](GSDevice& device) {
        std::vector<std::vector<uint32_t>> shown;
        EXPECT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
        EXPECT_TRUE(device.HasWindowSurface());
        GSTexture* source = device.AcquireTexture(kSourceWidth, kSourceHeight, 1, GSTexture::PixelFormat::Color);
        EXPECT_TRUE(source && source->UploadRect(source->Rect(), pattern.data(), kSourceWidth * 4));
        for (const Frame& f : frames) {
            EXPECT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
            device.PresentTextureRect(source, GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, kWidth, kHeight}, f.shader,
                                      0.0f, f.linear);
            device.FinishPresent();
            shown.push_back(WindowPixels(wi));
            EXPECT_EQ(shown.back().size(), size_t(kWidth * kHeight));
        }
        device.ReturnToPool(source);
        device.CloseDevice();
        return shown;
    };
    GSDevice11 d3d;
    const std::vector<std::vector<uint32_t>> d3dFrames = presentAll(d3d);
    GSSetShaderSourceOverride(nullptr);
    GSDeviceOGL ogl;
    const std::vector<std::vector<uint32_t>> glFrames = presentAll(ogl);
    ASSERT_EQ(d3dFrames.size(), std::size(frames));
    ASSERT_EQ(glFrames.size(), std::size(frames));
    // The source shows: the copy is no blank window.
    EXPECT_NE(d3dFrames[0][kWidth * kHeight - 1], 0u);
    for (size_t i = 0; i < std::size(frames); i++) {
        const Frame& f = frames[i];
        SCOPED_TRACE(testing::Message() << "display shader " << int(f.shader) << " linear " << f.linear);
        if (f.tolerance < 0)
            continue;
        int at = 0;
        if (f.mask == Mask::Plain) {
            const int worst = WorstDifference(d3dFrames[i], glFrames[i], &at);
            EXPECT_LE(worst, f.tolerance) << "at " << at % kWidth << "," << at / kWidth << ": D3D11 " << std::hex
                                          << d3dFrames[i][at] << ", GL " << glFrames[i][at];
            continue;
        }
        for (bool gl : {false, true}) {
            const std::vector<uint32_t>& copy = gl ? glFrames[0] : d3dFrames[0];
            std::vector<uint32_t> expected(copy.size());
            for (int y = 0; y < kHeight; y++)
                for (int x = 0; x < kWidth; x++)
                    expected[y * kWidth + x] = Masked(copy[y * kWidth + x], f.mask, x, y);
            const std::vector<uint32_t>& shown = gl ? glFrames[i] : d3dFrames[i];
            const int worst = WorstDifference(expected, shown, &at);
            EXPECT_LE(worst, f.tolerance) << (gl ? "GL" : "D3D11") << " at " << at % kWidth << "," << at / kWidth
                                          << ": " << std::hex << shown[at] << ", by the rule " << expected[at];
        }
    }
}

} // namespace
