// The GS front end: device and renderer creation by code, start failures,
// the upscale clamp, reopen with and without a new renderer, the last-resort
// failure.
#include "GSFrontEndSupport.h"

#include "EmuLog.h"
#include "Renderers/Common/GSRendererNull.h"

using frontend::Assertions;
using frontend::FrontEndTest;

namespace {

TEST_F(FrontEndTest, AutomaticWithLayerAnswering15MakesTheD3D12NamedOpenGLDevice)
{
    // Code 0xFF means automatic, so Start asks the detector, and its answer of 15 picks the
    // device. The last check reads the type back as 15, the resolved code and not 0xFF.
    GSSetRendererDetector([]() -> uint8_t { return 15; });
    // A lambda without captures can still name a static local, which is how the callback reaches
    // this string. The clear below is needed because a static keeps its text if the test is
    // repeated in one process.
    static std::string out;
    out.clear();
    EmuLog::setHostCallback(3, [](int, int, std::string_view text) { out += std::string(text) + "\n"; });
    ASSERT_TRUE(Start(0xFF));
    EmuLog::setHostCallback(0, nullptr);
    EXPECT_EQ(FrontEndDevice::lastApi, RenderAPI::D3D12);
    EXPECT_NE(out.find("D3D12 Graphics Driver Info:"), std::string::npos) << out;
    EXPECT_NE(GSGetCurrentRenderer(), nullptr);
    EXPECT_EQ(GSRenderer::InUse(), GSGetCurrentRenderer());
    EXPECT_EQ(GSGetCurrentRendererType(), 15);
}

TEST_F(FrontEndTest, RefusedCodesLeaveTheOldDevice)
{
    // A working device has to exist first, so that an unchanged pointer afterwards proves
    // something: a refused code must be turned down before the current device is touched.
    ASSERT_TRUE(Start(12));
    GSDevice* before = GSGetCurrentDevice();
    for (uint8_t code : {uint8_t{14}, uint8_t{3}}) {
        // The code is cast because a uint8_t would be streamed as a character, not as a number.
        EXPECT_FALSE(GSCreateDevice(code, true, VSyncMode::Disabled, false)) << int(code);
        EXPECT_EQ(GSGetCurrentDevice(), before) << int(code);
    }
}

TEST_F(FrontEndTest, FailingOpenTearsTheDeviceDown)
{
    // The flag belongs to the class and not to an object, so it can be set before Start makes the
    // device that is to fail.
    FrontEndDevice::failNextOpen = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Start(12));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GSGetCurrentDevice(), nullptr);
    EXPECT_EQ(GSGetCurrentRenderer(), nullptr);
    // The device was already made when its open failed. A null current device alone would not show
    // that it was also destroyed; the count of living devices does.
    EXPECT_EQ(FrontEndDevice::alive, 0);
    EXPECT_NE(err.find("Failed to create render device"), std::string::npos) << err;
    EXPECT_NE(err.find("(Auto)"), std::string::npos) << err;
}

TEST_F(FrontEndTest, UpscaleMultiplierClampsToWhatTheTextureSizeAllows)
{
    // The limit is the texture size divided by 1280, rounded down: 4096 / 1280 = 3.2 gives 3, so 4
    // becomes 3 and 2 stays. With 1000 the quotient is below 1 and the result is held at 1. The
    // negative factor ends at 0, whatever the limit.
    struct Case {
        int32_t maxSize;
        float configured, expected;
    } cases[] = {{4096, 4.0f, 3.0f}, {4096, 2.0f, 2.0f}, {1000, 2.0f, 1.0f}, {8192, -1.0f, 0.0f}};
    for (const Case& c : cases) {
        // The device takes its size limit when it is made, so this has to be set before Start.
        FrontEndDevice::nextMaxTextureSize = c.maxSize;
        GSConfig config;
        config.UpscaleFactor = c.configured;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(Start(12, config));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FLOAT_EQ(ActiveGSConfig.UpscaleFactor, c.expected) << c.maxSize << " " << c.configured;
        // A warning is expected just where the limit lowered the factor. The rows 2 to 2 and -1 to
        // 0 do not get here.
        if (c.configured > c.expected && c.expected > 0) {
            EXPECT_NE(err.find("above your GPU's supported multiplier of"), std::string::npos) << err;
        }
        // Each row needs a device made with its own size, so the running one is stopped before the
        // next Start.
        GSstop();
    }
}

// The recording device can neither time the GPU nor gather pipeline
// statistics: opening it clears the two bits that ask for them, 23 and 25.
TEST_F(FrontEndTest, OpeningClearsTheBitsOfFeaturesTheDeviceLacks)
{
    GSConfig config;
    // Both bits start out set, so finding them clear later can only be the work of the opening.
    config.setOption(23, true);
    config.setOption(25, true);
    ASSERT_TRUE(Start(12, config));
    EXPECT_FALSE(ActiveGSConfig.testOption(23));
    EXPECT_FALSE(ActiveGSConfig.testOption(25));
    EXPECT_FALSE(ActiveGSConfig.GpuTiming());
    EXPECT_FALSE(ActiveGSConfig.PipelineStats());
}

TEST_F(FrontEndTest, NullCodeMakesTheNullRenderer)
{
    ASSERT_TRUE(Start(12));
    GSCreateRenderer(11, &registers);
    // The cast gives null for any other renderer class, so this checks the kind of renderer and
    // not just that there is one.
    EXPECT_NE(dynamic_cast<GSRendererNull*>(GSGetCurrentRenderer()), nullptr);
}

TEST_F(FrontEndTest, DeviceOnlyReopenKeepsTheRendererAndDropsPaletteTextures)
{
    ASSERT_TRUE(Start(12));
    gsstate::RecordingRenderer* renderer = Renderer();
    // A GPU palette made by the old device from a render target.
    RecordingTexture source(1, 16, 16, 1, GSTexture::PixelFormat::Color, nullptr);
    renderer->paletteSource = &source;
    ActiveGSConfig.paletteFromTargets = 2;
    TEX0Register tex0;
    tex0.PSM = 0x14;  // PSMT4
    tex0.CBP = 300;
    tex0.CLD = 1;
    GSClut& clut = renderer->mem.clut;
    clut.Load(tex0, TEXCLUTRegister());
    clut.UpdatePalette(tex0, TEXARegister());
    // Without a palette texture here, the null check after the reopen would pass without testing
    // anything.
    ASSERT_NE(clut.CurrentPaletteTexture(), nullptr);
    const int madeBefore = FrontEndDevice::made;

    // The first flag asks for a new device, the second for a new renderer. One more device made
    // with still one alive means that the old one was destroyed.
    ASSERT_TRUE(GSreopen(true, false, 12, nullptr));
    EXPECT_EQ(Renderer(), renderer);
    EXPECT_EQ(FrontEndDevice::made, madeBefore + 1);
    EXPECT_EQ(FrontEndDevice::alive, 1);
    EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);
    EXPECT_EQ(Device()->CountCalls("OpenDevice"), 1u);
    // The source is a local of this test while the renderer outlives the body, so the pointer must
    // not stay behind.
    renderer->paletteSource = nullptr;
}

// A 4 x 2 PSMCT32 upload of which the first row comes before the reopen.
TEST_F(FrontEndTest, RendererRecreationCarriesAHalfDoneUpload)
{
    using namespace gsstate;
    ASSERT_TRUE(Start(12));
    GifStream head;
    head.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0, 1, 0)}, {kTRXPOS, 0}, {kTRXREG, 4 | uint64_t{2} << 32}, {kTRXDIR, 0}});
    // The tag announces two units of image data but the head carries one. A unit is 16 bytes, four
    // 32-bit pixels, which is exactly one row of this upload.
    head.Tag(2, true, 2, 0, 0);
    head.Unit(0x2222222211111111ull, 0x4444444433333333ull);
    Renderer()->TransferGIFPath3(head.Data(), head.Units());

    ASSERT_TRUE(GSreopen(false, true, 12, nullptr));
    ASSERT_NE(Renderer(), nullptr);
    EXPECT_EQ(GSGetCurrentRenderer()->privileged, &registers);
    // The tail has no tag of its own. It is taken as pixels only if the new renderer inherits both
    // the unfinished packet and the write position; otherwise its first unit would be read as a
    // tag.
    GifStream tail;
    tail.Unit(0x6666666655555555ull, 0x8888888877777777ull);
    Renderer()->TransferGIFPath3(tail.Data(), tail.Units());
    const GSPixelFormatDesc& f = GSLocalMemory::Format(0);
    const GSLocalMemory& mem = Renderer()->mem;
    // Row 0 shows that memory was carried over, row 1 that the transfer went on. The low half of
    // each 64-bit word comes first, so 0x11111111 lands at x = 0 and 0x44444444 at x = 3.
    EXPECT_EQ(f.ReadPixel(mem, 0, 0, 0, 1), 0x11111111u);
    EXPECT_EQ(f.ReadPixel(mem, 3, 0, 0, 1), 0x44444444u);
    EXPECT_EQ(f.ReadPixel(mem, 0, 1, 0, 1), 0x55555555u);
    EXPECT_EQ(f.ReadPixel(mem, 3, 1, 0, 1), 0x88888888u);
}

TEST_F(FrontEndTest, LastResortFailureLeavesTheRendererWithoutADeviceAndVSyncDoesNothing)
{
    ASSERT_TRUE(Start(12));
    gsstate::RecordingRenderer* renderer = Renderer();
    // The new code has no device and the configured one (automatic, 255,
    // answered by 3) none either.
    GSSetRendererDetector([]() -> uint8_t { return 3; });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GSreopen(true, false, 14, nullptr));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(Assertions().size(), 1u);
    EXPECT_NE(Assertions()[0].find("Failed to reopen GS on old config"), std::string::npos);
    EXPECT_EQ(GSGetCurrentDevice(), nullptr);
    EXPECT_EQ(Renderer(), renderer);
    // Nothing is checked after these two calls: the test passes if they return with no device
    // present and null pointers given.
    GSframeUpdate(0, true);
    GSreadLocalMemory(nullptr, 4);
}

TEST_F(FrontEndTest, ReadDisplayFramebufferWithoutRendererLeavesTheOutputs)
{
    // The starting values are arbitrary marks. A call that fails must leave them all as they were,
    // so a caller may not take them for a result.
    uint32_t w = 7, h = 9;
    std::vector<uint32_t> pixels{1, 2};
    EXPECT_FALSE(GSreadDisplayFramebuffer(640, 480, true, false, &w, &h, &pixels));
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(h, 9u);
    EXPECT_EQ(pixels.size(), 2u);
}

} // namespace
