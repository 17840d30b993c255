// GSDevice11 on a real X11 window under a private Xvfb: the layer makes its
// own device context, the swap chain shows its frames through a
// shared-memory image of the window, and the presented frame is read back
// from the X server the right way up; the OpenGL device presents the same
// frames into the same window alike.
#include "D3D11LayerScript.h"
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
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240;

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
    LayerScript().calls.clear();
    device.FinishPresent();
    device.ShowPresentedFrame();
    // Xvfb's 24-bit window takes the read-back itself: no upload, no swap.
    EXPECT_EQ(LayerScript().Calls("IDXGISwapChain::Present:shared memory"), 1);
    device.ReturnToPool(source);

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

// The frames a run shows on the Direct3D 11 device, then on the OpenGL
// device with its embedded shader texts.
template <class Run>
std::pair<std::vector<std::vector<uint32_t>>, std::vector<std::vector<uint32_t>>> OnBothDevices(Run run)
{
    GSDevice11 d3d;
    auto d3dFrames = run(d3d);
    GSSetShaderSourceOverride(nullptr);
    GSDeviceOGL ogl;
    return {std::move(d3dFrames), run(ogl)};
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
            device.ShowPresentedFrame();
            shown.push_back(WindowPixels(wi));
            EXPECT_EQ(shown.back().size(), size_t(kWidth * kHeight));
        }
        device.ReturnToPool(source);
        device.CloseDevice();
        return shown;
    };
    const auto [d3dFrames, glFrames] = OnBothDevices(presentAll);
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

// On each device the output blur whose vertical pass the present draws into
// the window, over a window not cleared first (the present covers it), shows
// the pixels of the blur drawn whole and presented; the blurred texture drawn
// afterwards for a reader presents them too.
TEST_F(GSDevice11WindowTest, TheBlurFoldedIntoTheUnclearedPresentShowsTheSamePixels)
{
    constexpr int32_t kSourceWidth = 80, kSourceHeight = 60;
    std::vector<uint32_t> pattern(kSourceWidth * kSourceHeight), flat(kSourceWidth * kSourceHeight, 0xFF20C040u);
    for (size_t i = 0; i < pattern.size(); i++)
        pattern[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
    const GSRectF window{0, 0, kWidth, kHeight};
    auto frames = [&](GSDevice& device) {
        std::vector<std::vector<uint32_t>> shown;
        EXPECT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
        GSTexture* source = device.AcquireTexture(kSourceWidth, kSourceHeight, 1, GSTexture::PixelFormat::Color);
        GSTexture* other = device.AcquireTexture(kSourceWidth, kSourceHeight, 1, GSTexture::PixelFormat::Color);
        EXPECT_TRUE(source && source->UploadRect(source->Rect(), pattern.data(), kSourceWidth * 4));
        EXPECT_TRUE(other && other->UploadRect(other->Rect(), flat.data(), kSourceWidth * 4));
        auto present = [&](GSTexture* t, bool covers) {
            device.presentCoversWindow = covers;
            EXPECT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
            device.presentCoversWindow = false;
            device.PresentTextureRect(t, GSRectF{0, 0, 1, 1}, nullptr, window, DisplayShader::Copy, 0.0f, false);
            device.FinishPresent();
            device.ShowPresentedFrame();
        };
        // Before: the three passes into the blurred texture, then its present.
        GSTexture* output = source;
        GSRectF uv{0, 0, 1, 1};
        EXPECT_TRUE(device.BlurOutput(output, uv, window, 1.0f, true));
        present(output, false);
        shown.push_back(WindowPixels(wi));
        // Something else in the window, which the next present must replace.
        present(other, false);
        // After: the vertical pass drawn by the present, the window not cleared.
        output = source;
        uv = GSRectF{0, 0, 1, 1};
        EXPECT_TRUE(device.PresentsConvert());
        EXPECT_TRUE(device.BlurOutputForPresent(output, uv, window));
        device.presentCoversWindow = true;
        EXPECT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
        device.presentCoversWindow = false;
        device.PresentBlurredOutput(window);
        device.FinishPresent();
        device.ShowPresentedFrame();
        shown.push_back(WindowPixels(wi));
        // A reader after the present: the texture gets its vertical pass.
        device.CompleteBlurredOutput();
        present(output, true);
        shown.push_back(WindowPixels(wi));
        device.ReturnToPool(other);
        device.ReturnToPool(source);
        device.CloseDevice();
        return shown;
    };
    const auto [d3dFrames, glFrames] = OnBothDevices(frames);
    for (const auto* shown : {&d3dFrames, &glFrames}) {
        SCOPED_TRACE(shown == &d3dFrames ? "D3D11" : "GL");
        ASSERT_EQ(shown->size(), 3u);
        ASSERT_EQ((*shown)[0].size(), size_t(kWidth * kHeight));
        // The pattern shows: no blank window.
        EXPECT_NE((*shown)[0][kWidth * kHeight / 2 + kWidth / 2], 0u);
        for (size_t i : {1u, 2u}) {
            int at = 0;
            EXPECT_EQ(WorstDifference((*shown)[i], (*shown)[0], &at), 0)
                << "frame " << i << " at " << at % kWidth << "," << at / kWidth << ": " << std::hex << (*shown)[i][at]
                << ", before " << (*shown)[0][at];
        }
    }
}

// Both devices read a presented frame back into the window late, when the
// next frame starts or once its passes are done. However the run ends after
// its last present, that frame reaches the window, and on Direct3D 11 every
// frame goes out once: none lost, none shown twice.
enum class Ending { Close, Resize, Idle };

TEST_F(GSDevice11WindowTest, TheLastPresentedFrameReachesTheWindowOnceHoweverTheRunEnds)
{
    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;  // texture words: A, B, G, R
    constexpr uint32_t kShownRed = 0xFF0000u, kShownGreen = 0x00FF00u;
    Display* display = static_cast<Display*>(wi.displayConnection);
    const Window x11 = static_cast<Window>(reinterpret_cast<uintptr_t>(wi.windowHandle));
    auto centre = [&](int width, int height) { return WindowPixels(wi, width, height)[height / 2 * width + width / 2]; };
    auto resize = [&](int width, int height) {
        SDL_SetWindowSize(window, width, height);
        XWindowAttributes attributes = {};
        for (int i = 0; i < 100 && XGetWindowAttributes(display, x11, &attributes) && attributes.width != width; i++) {
            SDL_PumpEvents();
            SDL_Delay(10);
        }
    };
    for (const Ending ending : {Ending::Close, Ending::Resize, Ending::Idle}) {
        SCOPED_TRACE(static_cast<int>(ending));
        GSSetShaderSourceOverride(&Device11ShaderSource);
        auto run = [&](GSDevice& device) -> std::vector<std::vector<uint32_t>> {
            resize(kWidth, kHeight);
            EXPECT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
            LayerScript().calls.clear();
            auto present = [&](uint32_t colour) {
                std::vector<uint32_t> pixels(16, colour);
                GSTexture* source = device.AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color);
                EXPECT_TRUE(source && source->UploadRect(source->Rect(), pixels.data(), 16));
                EXPECT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
                device.PresentTextureRect(source, GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, kWidth, kHeight},
                                          DisplayShader::Copy, 0, false);
                device.FinishPresent();
                device.ReturnToPool(source);
            };
            present(kRed);
            present(kGreen);
            // The green frame waits: the window still has the red one.
            std::vector<std::vector<uint32_t>> shown{{centre(kWidth, kHeight)}};
            int width = kWidth, height = kHeight;
            switch (ending) {
            case Ending::Close: device.CloseDevice(); break;
            case Ending::Resize:
                width = 200;
                height = 150;
                resize(width, height);
                device.ResizeWindow(width, height, 1.0f);
                break;
            case Ending::Idle:
                // Idle moments: shown once its passes are done, never waited for.
                for (int i = 0; i < 500 && centre(kWidth, kHeight) != kShownGreen; i++) {
                    device.ShowPresentedFrame(true);
                    SDL_Delay(10);
                }
                break;
            }
            shown.push_back({centre(width, height)});
            if (ending != Ending::Close)
                device.CloseDevice();
            return shown;
        };
        const auto [d3dShown, glShown] = OnBothDevices([&](GSDevice& device) {
            auto shown = run(device);
            if (dynamic_cast<GSDevice11*>(&device)) {
                // The swap chain's first black frame, red and green, once each.
                EXPECT_EQ(LayerScript().Calls("IDXGISwapChain::Present:shared memory"), 3);
            }
            return shown;
        });
        for (const auto* shown : {&d3dShown, &glShown}) {
            SCOPED_TRACE(shown == &d3dShown ? "D3D11" : "GL");
            ASSERT_EQ(shown->size(), 2u);
            EXPECT_EQ((*shown)[0][0], kShownRed) << std::hex << (*shown)[0][0];
            EXPECT_EQ((*shown)[1][0], kShownGreen) << std::hex << (*shown)[1][0];
        }
    }
}

// A display that goes away while a frame waits to be shown: the frame goes
// nowhere, the device reports the loss at the next frame instead of hanging
// in the X connection or crashing, and closes.
TEST_F(GSDevice11WindowTest, ADisplayLostWithAFrameWaitingEndsInADeviceLoss)
{
    Display* own = XOpenDisplay(nullptr);
    ASSERT_TRUE(own);
    // Returning marks the connection dead; later calls on it return at once.
    const XIOErrorHandler previous = XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(own, [](Display*, void*) {}, nullptr);
    const Window x11 = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(own, x11);
    XSync(own, False);
    WindowInfo lost = wi;
    lost.displayConnection = own;
    lost.windowHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(x11));
    EmuHost::state().acquireWindowHook = [&lost](bool) -> std::optional<WindowInfo> { return lost; };
    {
        GSDevice11 device;
        ASSERT_TRUE(device.OpenDevice(VSyncMode::Disabled, false));
        ASSERT_EQ(device.BeginPresent(false), GSDevice::PresentResult::OK);
        device.FinishPresent();
        LayerScript().calls.clear();
        shutdown(ConnectionNumber(own), SHUT_RDWR);
        GSDevice::PresentResult result = GSDevice::PresentResult::OK;
        for (int frame = 0; frame < 3 && result == GSDevice::PresentResult::OK; frame++) {
            result = device.BeginPresent(false);
            if (result == GSDevice::PresentResult::OK)
                device.FinishPresent();
        }
        EXPECT_EQ(result, GSDevice::PresentResult::DeviceLost);
        EXPECT_EQ(LayerScript().Calls("IDXGISwapChain::Present:shared memory"), 0);
        device.CloseDevice();
    }
    XSetIOErrorHandler(previous);
    // Not closed: closing syncs with a server that is no longer there.
}

} // namespace
