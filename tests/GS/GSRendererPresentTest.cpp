// The renderer base's vsync: placement of the picture, blank frames, device
// losses, the nudged upscale factor, the choice of circuits and the
// deinterlace modes of the merge.
#include "GSFrontEndSupport.h"

#include "GSDisplayRegisters.h"
#include "GSRegisters.h"
#include "HiResTimer.h"

#include <cmath>

using frontend::Assertions;
using frontend::FrontEndTest;

namespace {

using gsdisplay::Dispfb;
using gsdisplay::Display;

// Runs whole V-syncs through the front end with hand-made display registers and circuit textures,
// then checks the calls the device recorded and the state left in the renderer. A test sets PMODE
// and the display registers, hands over its textures with Textures, clears the recorded calls and
// runs GSframeUpdate. SetUp starts the renderer with NTSC and the same 640 x 224 picture on both
// circuits. The textures come from the current device's pool, so they must go back before the base
// class shuts the front end down.
class PresentTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        savedEmu = EmuConfig;
        SMODE1Register smode1;
        smode1.CMOD = 2;  // NTSC
        registers.SMODE1 = smode1.u64;
        registers.DISPLAY1 = registers.DISPLAY2 = Display(642, 25, 2560, 224);
        registers.DISPFB1 = Dispfb(0, 10, 0);
        registers.DISPFB2 = Dispfb(0, 10, 0);
        ASSERT_TRUE(Start(12));
        circuit0 = Device()->AcquireRenderTarget(640, 224, GSTexture::PixelFormat::Color);
        circuit1 = Device()->AcquireRenderTarget(640, 224, GSTexture::PixelFormat::Color);
    }
    void TearDown() override
    {
        // A test may end without a current device, and then there is no pool to return the
        // textures to.
        if (GSDevice* device = GSGetCurrentDevice()) {
            device->ReturnToPool(circuit0);
            device->ReturnToPool(circuit1);
        }
        EmuConfig = savedEmu;
        FrontEndTest::TearDown();
    }
    void Textures(GSTexture* a, GSTexture* b, GSTexture* both = nullptr)
    {
        Renderer()->displayTextures[0] = a;
        Renderer()->displayTextures[1] = b;
        Renderer()->displayTextures[2] = both;
        // Requests are recorded by the frame, so old ones are dropped here for the next frame's
        // list to be compared as a whole.
        Renderer()->displayRequests.clear();
    }

    EmuCoreConfig savedEmu;
    GSTexture* circuit0 = nullptr;
    GSTexture* circuit1 = nullptr;
};

TEST_F(PresentTest, PresentRectangles)
{
    struct Case {
        const char* name;
        uint8_t aspect;
        float stretch;
        bool whole;
        int32_t source[4];
        int alignment;
        bool flip;
        GSRectF expected;
    } cases[] = {
        {"4:3 in 16:9", 2, 100, false, {0, 0, 640, 448}, 0, false, {160, 0, 1120, 720}},
        {"stretch", 0, 100, false, {0, 0, 640, 448}, 0, false, {0, 0, 1280, 720}},
        {"vertical stretch 50", 0, 50, false, {0, 0, 640, 448}, 0, false, {0, 180, 1280, 540}},
        {"start alignment", 0, 50, false, {0, 0, 640, 448}, 1, false, {0, 0, 1280, 360}},
        {"OpenGL flip", 0, 50, false, {0, 0, 640, 448}, 1, true, {0, 360, 1280, 720}},
        {"whole multiples", 0, 100, true, {0, 0, 600, 448}, 0, false, {40, 22.5f, 1240, 697.5f}},
    };
    // In a 1280 x 720 window a 4:3 picture is 960 wide, which leaves 160 on each side. A vertical
    // stretch of 50 gives 360 rows, centred at 180 or placed at 0 with start alignment, and the
    // flip measures those from the bottom. For whole multiples 600 fits twice: 1200 wide from x
    // 40, and the height follows the same ratio, 720 x 1200 / 1280 = 675.
    for (const Case& c : cases) {
        EmuConfig.CurrentAspectRatio = c.aspect;
        ActiveGSConfig.VerticalStretch = c.stretch;
        ActiveGSConfig.setOption(GSOptionWholeMultipleScaling, c.whole);
        const GSRectF r = Renderer()->ComputePresentRect(1280, 720, c.source, c.source[2], c.source[3], c.alignment,
                                                         c.flip, false);
        EXPECT_TRUE(std::abs(r.x0 - c.expected.x0) < 1e-3f && std::abs(r.y0 - c.expected.y0) < 1e-3f &&
                    std::abs(r.x1 - c.expected.x1) < 1e-3f && std::abs(r.y1 - c.expected.y1) < 1e-3f)
            << c.name << ": " << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
    }
}

TEST_F(PresentTest, NudgedUpscaleFactor)
{
    ActiveGSConfig.HalfPixelMode = 1;
    // At 3, 4 and 5 the nudge adds 0.1, 0.2 and 0.3. An upscale of 1 gives 0, which is also the
    // answer when the mode is off.
    const std::pair<float, float> cases[] = {{3.0f, 3.1f}, {4.0f, 4.2f}, {5.0f, 5.3f}, {1.0f, 0.0f}};
    for (auto [upscale, expected] : cases) {
        Renderer()->upscale = upscale;
        EXPECT_FLOAT_EQ(Renderer()->NudgedUpscaleFactor(), expected) << upscale;
    }
    ActiveGSConfig.HalfPixelMode = 0;
    Renderer()->upscale = 4.0f;
    EXPECT_FLOAT_EQ(Renderer()->NudgedUpscaleFactor(), 0.0f);
}

TEST_F(PresentTest, BlankFrameStillPresentsTheBackBuffer)
{
    registers.PMODE = 1;  // circuit 0 on, its texture missing
    Textures(nullptr, nullptr);
    // Drops the calls made during set-up, so the counts below belong to this one frame.
    Device()->calls.clear();
    GSframeUpdate(0, true);
    // The present is begun and finished although nothing is merged or drawn in between.
    EXPECT_EQ(Device()->CountCalls("BeginPresent"), 1u);
    EXPECT_EQ(Device()->CountCalls("FinishPresent"), 1u);
    EXPECT_EQ(Device()->CountCalls("PresentTextureRect"), 0u);
    EXPECT_EQ(Device()->CountCalls("MergeDisplayCircuits"), 0u);
    EXPECT_EQ(Renderer()->OutputResolution[0], 0);
}

TEST_F(PresentTest, MergedFrameIsBlurredAndPresented)
{
    registers.PMODE = 1;
    Textures(circuit0, nullptr);
    Device()->calls.clear();
    GSframeUpdate(0, true);
    EXPECT_EQ(Device()->CountCalls("MergeDisplayCircuits"), 1u);
    EXPECT_EQ(Device()->CountCalls("PresentTextureRect"), 1u);
    EXPECT_TRUE(Renderer()->blurApplied);
    EXPECT_EQ(Renderer()->OutputResolution[0], 640);
    EXPECT_EQ(Renderer()->OutputResolution[1], 224);

    // Blur factor 0 lets sharpening run.
    ActiveGSConfig.OutputBlurFactor = 0;
    ActiveGSConfig.SharpeningMode = 1;
    // Sharpening takes the device's support as well as the setting, so the test switches on both.
    Device()->features.casSharpening = 1;
    Device()->calls.clear();
    GSframeUpdate(1, true);
    EXPECT_FALSE(Renderer()->blurApplied);
    EXPECT_EQ(Device()->CountCalls("ApplyCasPass"), 1u);
}

TEST_F(PresentTest, TheBlurAtTheWindowsSizeIsFoldedIntoAnUnclearedPresent)
{
    registers.PMODE = 1;
    Textures(circuit0, nullptr);
    // Lets the device convert while it presents, which the fold relies on: the blur's last pass
    // and the present become a single draw.
    Device()->presentsConvert = true;
    struct Case {
        uint8_t tvShader;
        bool folded;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tvShader));
        ActiveGSConfig.TvShader = c.tvShader;
        Device()->calls.clear();
        GSframeUpdate(0, true);
        EXPECT_TRUE(Renderer()->blurApplied);
        EXPECT_EQ(Device()->CountCalls("PresentConvertRect"), c.folded ? 1u : 0u);
        EXPECT_EQ(Device()->CountCalls("PresentTextureRect"), c.folded ? 0u : 1u);
        // The 4:3 picture fills the 640 x 480 window; a TV shader's present
        // keeps the clear.
        EXPECT_EQ(Device()->beganCoveringWindow, c.folded);
        // The covering flag and the opaque area hold for one present only. The device records what
        // they were at its beginning, and both must be reset by the end of the frame.
        EXPECT_FALSE(Device()->presentCoversWindow);
        // What the present draws over, the window's other pixels cleared.
        const GSRectF area = c.folded ? GSRectF{0, 0, 640, 480} : GSRectF{};
        EXPECT_EQ(Device()->beganOpaqueArea, area);
        EXPECT_EQ(Device()->presentOpaqueArea, GSRectF{});
        // After a fold the output texture has had only the horizontal pass; the flag marks that
        // the vertical one is still owed to it.
        EXPECT_EQ(Device()->blurVerticalPending, c.folded);
    }
    ActiveGSConfig.TvShader = 0;
    // A reader of the output after a folded present gets the vertical pass.
    GSframeUpdate(0, true);
    ASSERT_TRUE(Device()->blurVerticalPending);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    // Reading the output makes the renderer run the owed pass first, which clears the flag.
    EXPECT_TRUE(Renderer()->CaptureOutputPixels(0, 0, false, true, &w, &h, &pixels));
    EXPECT_FALSE(Device()->blurVerticalPending);
}

TEST_F(PresentTest, DeviceLossesCloseTogetherAreReported)
{
    // Static, since the clock function captures nothing and still has to see the time move.
    static uint64_t now;
    // Far from any other test's losses in this process.
    now = HiResTimer::frequency() * 100000;
    GSSetDeviceClock([] { return now; });
    // The losses fall at 0, 20 and 30 seconds. A gap of 20 seconds passes without a word, while
    // the third loss, 10 seconds after the second, is reported.
    struct Step {
        double secondsLater;
        size_t assertions;
    } steps[] = {{0, 0}, {20, 0}, {10, 1}};
    registers.PMODE = 1;
    Textures(circuit0, nullptr);
    for (const Step& s : steps) {
        now += static_cast<uint64_t>(s.secondsLater * HiResTimer::frequency());
        // Set again in each step, because recovery replaces the device and the new one does not
        // carry this answer.
        Device()->presentAnswer = GSDevice::PresentResult::DeviceLost;
        GSDevice* lost = Device();
        // The circuit textures belong to the device about to go.
        lost->ReturnToPool(circuit0);
        circuit0 = circuit1 = nullptr;
        // The renderer must not keep pointers to textures of the lost device. The frame is blank
        // without them, but a blank frame still presents and so still meets the loss.
        Textures(nullptr, nullptr);
        Assertions().clear();
        testing::internal::CaptureStderr();
        GSframeUpdate(0, true);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Assertions().size(), s.assertions) << s.secondsLater;
        if (s.assertions) {
            EXPECT_NE(Assertions()[0].find("Host GPU lost too many times"), std::string::npos);
        }
        // The device is recovered each time, even when the loss is also reported.
        EXPECT_NE(err.find("was recovered"), std::string::npos) << err;
        ASSERT_NE(Device(), nullptr);
        // The next step, or TearDown, needs a texture that belongs to the new device.
        circuit0 = Device()->AcquireRenderTarget(640, 224, GSTexture::PixelFormat::Color);
    }
}

TEST_F(PresentTest, CircuitChoice)
{
    struct Case {
        const char* name;
        uint64_t pmode;
        uint64_t dispfb2;
        uint64_t display2;
        std::vector<int> requests;
        bool merged;
    } cases[] = {
        {"circuit 0 hidden by PMODE", 1 | 2 | (1 << 5) | (1 << 6), Dispfb(100, 10, 0), Display(642, 25, 2560, 224), {1}, true},
        {"both, separate buffers", 1 | 2, Dispfb(100, 10, 0), Display(642, 25, 2560, 224), {0, 1}, true},
        {"same source", 1 | 2, Dispfb(0, 10, 0), Display(642, 25, 2560, 224), {-1}, true},
        {"same source past the 2048 edge", 1 | 2, Dispfb(0, 10, 0, 1408), Display(642, 25, 2560, 224), {0, 1}, true},
        {"circuit 0 covers circuit 1 with SLBG", 1 | 2 | (1 << 5) | (255 << 8) | (1 << 7), Dispfb(100, 10, 0),
         Display(642, 25, 2560, 224), {0}, true},
        {"both off: the background", 0, Dispfb(100, 10, 0), Display(642, 25, 2560, 224), {}, true},
    };
    for (const Case& c : cases) {
        registers.PMODE = c.pmode;
        // The table holds only the second circuit's registers, so this case is picked out by name
        // to give both the same start at 1408. Their registers are then equal, yet each circuit is
        // requested separately.
        registers.DISPFB1 = c.name == std::string("same source past the 2048 edge") ? Dispfb(0, 10, 0, 1408)
                                                                                      : Dispfb(0, 10, 0);
        registers.DISPFB2 = c.dispfb2;
        registers.DISPLAY2 = c.display2;
        Textures(circuit0, circuit1, circuit0);
        Device()->calls.clear();
        GSframeUpdate(0, true);
        EXPECT_EQ(Renderer()->displayRequests, c.requests) << c.name;
        // Even with both circuits off the merge runs, since the background still has to be drawn.
        EXPECT_EQ(Device()->CountCalls("MergeDisplayCircuits"), c.merged ? 1u : 0u) << c.name;
    }
}

TEST_F(PresentTest, CircuitWithoutTextureGivesABlankFrame)
{
    registers.PMODE = 1 | 2;
    registers.DISPFB2 = Dispfb(100, 10, 0);
    Textures(nullptr, nullptr);
    GSframeUpdate(0, true);
    EXPECT_EQ(Renderer()->OutputResolution[0], 0);
    EXPECT_EQ(Renderer()->OutputResolution[1], 0);
}

TEST_F(PresentTest, DeinterlaceModes)
{
    // Interlaced display (SYNCV bit 0 with NTSC), FFMD set.
    registers.SYNCV = 1;
    registers.SMODE2 = 1 | 2;
    registers.PMODE = 1;
    struct Case {
        uint8_t mode;
        int field;
        int passes;
        uint32_t shader;
    } cases[] = {
        {1, 0, 0, 0}, {2, 0, 1, 0}, {3, 0, 1, 0}, {4, 0, 1, 1}, {5, 1, 1, 1}, {6, 0, 2, 0}, {7, 0, 2, 0},
        {8, 0, 2, 3}, {0, 0, 2, 3},
    };
    // Mode 1 leaves the fields alone, 2 to 5 take one pass and the rest two. Mode 0 behaves like
    // mode 8 here: two passes, the first with shader 3. Only the first pass's shader is compared.
    for (const Case& c : cases) {
        ActiveGSConfig.DeinterlaceMode = c.mode;
        Textures(circuit0, nullptr);
        Device()->interlacePasses.clear();
        GSframeUpdate(static_cast<uint32_t>(c.field), true);
        // Stops the test on a wrong count, so entry 0 read below is sure to exist.
        ASSERT_EQ(static_cast<int>(Device()->interlacePasses.size()), c.passes) << int(c.mode);
        if (c.passes) {
            EXPECT_EQ(Device()->interlacePasses[0].shader, c.shader) << int(c.mode);
        }
    }
}

} // namespace

namespace {

// The present samples unfiltered only where every window pixel is a texel centre.
TEST(PresentTexelForTexel, OnlyTheWholeOutputOnWholePixelsAtItsOwnSize)
{
    RecordingTexture output(GSTexture::UsageRenderTarget, 640, 480, 1, GSTexture::PixelFormat::Color, nullptr);
    const GSRectF full{0, 0, 1, 1};
    // The rectangle must be 640 x 480 and start on whole pixels; a flipped one still counts, as
    // its rows only change order. Half a pixel in, the size fits but each sample falls between
    // texels. At 639 wide the step between samples is slightly more than a texel, and the cropped
    // case spreads 320 texels over 640 pixels.
    struct Case {
        const char* name;
        GSRectF uv, rect;
        bool texelForTexel;
    } cases[] = {
        {"the window's own size", full, {0, 0, 640, 480}, true},
        {"placed at a whole offset", full, {100, 40, 740, 520}, true},
        {"flipped for OpenGL", full, {0, 480, 640, 0}, true},
        {"half a pixel in", full, {0.5f, 0, 640.5f, 480}, false},
        {"scaled", full, {0, 0, 1280, 960}, false},
        {"one pixel short", full, {0, 0, 639, 480}, false},
        {"cropped", {0, 0, 0.5f, 1}, {0, 0, 640, 480}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSRenderer::PresentsTexelForTexel(output, c.uv, c.rect), c.texelForTexel) << c.name;
}

} // namespace
