// The renderer's captures: snapshot requests, stems, the pixel capture of
// the presented picture, a screenshot written and read back, the metrics
// messages.
#include "GSFrontEndSupport.h"

#include <png.h>

#include <filesystem>
#include <regex>

using frontend::FrontEndTest;

namespace {

// Drives the renderer's capture code on the recording device and checks names, sizes, pixels and
// messages. The usual path is ShowPicture to supply an output, RequestSnapshot to store a base
// name and dump count, then OnVSyncCapturesForTest to act on the request. Saving goes on in
// workers, so GSJoinScreenshotWorkers has to run before a test reads the file or the message about
// it. The screenshots folder is global state, which the fixture sets for each test and clears
// afterwards.
class CaptureTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        ASSERT_TRUE(Start(12));
        folder = std::filesystem::temp_directory_path() / ("gs_capture_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        GSSetScreenshotsFolder(folder.string());
    }
    void TearDown() override
    {
        // The setting outlives the test, so leaving it would point later names at a folder that is
        // about to be deleted.
        GSSetScreenshotsFolder("");
        FrontEndTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    // A 64 x 32 current output, left half red, right half blue, shown as a
    // 64 x 32 picture.
    void ShowPicture()
    {
        GSDevice* device = GSGetCurrentDevice();
        auto* t = static_cast<RecordingTexture*>(device->AcquireRenderTarget(64, 32, GSTexture::PixelFormat::Color));
        for (int32_t y = 0; y < 32; y++)
            for (int32_t x = 0; x < 64; x++) {
                // Red is the low byte of the word and alpha the high one, so 0xFF0000FF is opaque
                // red.
                const uint32_t v = x < 32 ? 0xFF0000FFu : 0xFFFF0000u;
                std::memcpy(t->At(x, y), &v, 4);
            }
        // Both pointers name the same texture; CaptureSizes later clears CurrentOutput alone to
        // get the no-output case.
        device->CurrentOutput = device->mergeOutput = t;
        Renderer()->OutputResolution[0] = 64;
        Renderer()->OutputResolution[1] = 32;
    }

    std::filesystem::path folder;
};

TEST_F(CaptureTest, RequestSnapshotNames)
{
    // The extension is dropped whatever its case; the vsync capture adds its own.
    Renderer()->RequestSnapshot("shot.PNG", 0);
    EXPECT_EQ(Renderer()->snapshotBaseName, "shot");
    // A pending request wins.
    Renderer()->RequestSnapshot("other.png", 1);
    EXPECT_EQ(Renderer()->snapshotBaseName, "shot");
    Renderer()->CancelSnapshotRequest();
    Renderer()->RequestSnapshot("", 1);
    EXPECT_EQ(Renderer()->snapshotBaseName.rfind(folder.string(), 0), 0u);
    EXPECT_EQ(Renderer()->gsDumpFrames, 1);
    GSSetScreenshotsFolder("");
    Renderer()->CancelSnapshotRequest();
    // Stripping the extension leaves nothing, so a timestamp is generated as for an empty name.
    // With no folder set the whole string has to be the stem: an underscore, 14 digits and perhaps
    // a count.
    Renderer()->RequestSnapshot(".png", 0);
    EXPECT_TRUE(std::regex_match(Renderer()->snapshotBaseName, std::regex(R"(_\d{14}(_\(\d+\))?)")))
        << Renderer()->snapshotBaseName;
}

// Videos have no folder of their own set: the video hotkey's name stays out
// of the screenshots folder.
TEST_F(CaptureTest, VideoNamesAreNotPutAmongScreenshots)
{
    EXPECT_EQ(GSRenderer::MakeScreenshotBaseName().rfind(folder.string(), 0), 0u);
    const std::string video = GSRenderer::MakeVideoBaseName();
    // regex_match covers the whole string, so a folder in front of the stem would fail.
    EXPECT_TRUE(std::regex_match(video, std::regex(R"(_\d{14}(_\(\d+\))?)"))) << video;
}

TEST_F(CaptureTest, StemsWithinOneSecondCount)
{
    // Retry when the second turns over in the middle.
    for (int attempt = 0; attempt < 5; attempt++) {
        const time_t start = std::time(nullptr);
        const std::string a = GSRenderer::MakeTimestampedStem();
        const std::string b = GSRenderer::MakeTimestampedStem();
        const std::string c = GSRenderer::MakeTimestampedStem();
        // The count depends on the second, so stems taken on both sides of a change can't be
        // compared.
        if (std::time(nullptr) != start)
            continue;
        // 15 characters: the underscore and 14 digits.
        const std::string plain = a.substr(0, 15);
        ASSERT_TRUE(std::regex_match(plain, std::regex(R"(_\d{14})"))) << a;
        EXPECT_TRUE(a == plain || a.rfind(plain + "_(", 0) == 0) << a;
        // a may repeat an earlier stem of this second; b and c count on.
        const int first = a == plain ? 1 : std::stoi(a.substr(17));
        // The count starts at index 17, after the 15-character stem and "_(". If a ends in _(3),
        // first is 3 and b must end in _(4); an a without a count stands for 1, so b ends in _(2).
        EXPECT_EQ(b, plain + "_(" + std::to_string(first + 1) + ")");
        EXPECT_EQ(c, plain + "_(" + std::to_string(first + 2) + ")");
        return;
    }
    FAIL() << "the clock never held still";
}

TEST_F(CaptureTest, CaptureSizes)
{
    ShowPicture();
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    // Size mode 0: the picture as fitted into the window, exact (4:3 in 640 x 480).
    EmuConfig.CurrentAspectRatio = 2;
    ASSERT_TRUE(Renderer()->CaptureOutputPixels(640, 480, true, true, &w, &h, &pixels));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    // The dump capture: at least 640 x 480, the picture centred.
    ASSERT_TRUE(Renderer()->CaptureOutputPixels(640, 480, true, false, &w, &h, &pixels));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EmuConfig.CurrentAspectRatio = 1;
    // No window: the screenshot aspect (4:3 from 64 x 32 gives 64 x 48).
    ActiveGSConfig.ScreenshotAspect = 2;
    ASSERT_TRUE(Renderer()->CaptureOutputPixels(0, 0, true, true, &w, &h, &pixels));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    // With both flags off the aspect setting is ignored and the size is OutputResolution, 64 x 32.
    ASSERT_TRUE(Renderer()->CaptureOutputPixels(0, 0, false, false, &w, &h, &pixels));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 32u);
    // Indices 0 and 63 are the two ends of the top row, one in each half of the picture.
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    EXPECT_EQ(pixels[63], 0xFFFF0000u);
    // Without an output: nothing.
    GSGetCurrentDevice()->CurrentOutput = nullptr;
    EXPECT_FALSE(Renderer()->CaptureOutputPixels(0, 0, false, false, &w, &h, &pixels));
    // A failed capture also clears the results, which still held the last picture's size and
    // pixels.
    EXPECT_EQ(w, 0u);
    EXPECT_TRUE(pixels.empty());
}

TEST_F(CaptureTest, ScreenshotIsWrittenAndReadsBack)
{
    ShowPicture();
    ActiveGSConfig.ScreenshotSizeMode = 2;
    const std::string base = (folder / "shot").string();
    Renderer()->RequestSnapshot(base + ".PNG", 0);
    testing::internal::CaptureStderr();
    Renderer()->OnVSyncCapturesForTest();
    GSJoinScreenshotWorkers();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Saved screenshot to 'shot.png'."), std::string::npos) << err;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (base + ".png").c_str()));
    // Set after the header is read, because that call fills in the file's own format; from here
    // libpng converts to four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> read(PNG_IMAGE_SIZE(image) / 4);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 32u);
    EXPECT_EQ(read[0], 0xFF0000FFu);
    EXPECT_EQ(read[63], 0xFFFF0000u);

    // jpg is not written.
    ActiveGSConfig.ScreenshotFormat = 1;
    Renderer()->RequestSnapshot((folder / "shot2.png").string(), 0);
    ActiveGSConfig.ScreenshotFormat = 1;
    testing::internal::CaptureStderr();
    Renderer()->snapshotBaseName = (folder / "shot2").string();
    Renderer()->OnVSyncCapturesForTest();
    GSJoinScreenshotWorkers();
    // The extension comes from ScreenshotFormat, not from the name in the request.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to save screenshot to 'shot2.jpg'."),
              std::string::npos);
}

// A GS dump request writes the cached targets back first when the setting
// asks for it; a screenshot request alone never does. The request's
// screenshot is taken either way.
TEST_F(CaptureTest, GsDumpStartWritesTargetsBackWhenAsked)
{
    struct Case {
        int dumpFrames;
        bool readBack;
        int writeBacks;
    };
    for (const Case c : {Case{1, true, 1}, Case{-1, true, 1}, Case{1, false, 0}, Case{0, true, 0}}) {
        ShowPicture();
        ActiveGSConfig.setOption(GSOptionReadBackBeforeDump, c.readBack);
        // One renderer serves all rows, so the count starts again for each.
        Renderer()->writeBacks = 0;
        Renderer()->RequestSnapshot((folder / "dump.png").string(), c.dumpFrames);
        testing::internal::CaptureStderr();
        Renderer()->OnVSyncCapturesForTest();
        GSJoinScreenshotWorkers();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Renderer()->writeBacks, c.writeBacks) << c.dumpFrames << c.readBack;
        EXPECT_NE(err.find("Saved screenshot to 'dump.png'."), std::string::npos) << err;
        EXPECT_EQ(err.find("No GS dump writer") != std::string::npos, c.dumpFrames != 0) << err;
        // A request still pending would win over the next row's.
        Renderer()->CancelSnapshotRequest();
    }
}

// With no writer to take it, a GS dump request says which dump it was: one
// frame or several, and the configured compression.
TEST_F(CaptureTest, AnUnsavedGsDumpNamesItsFramesAndCompression)
{
    struct Case {
        int dumpFrames;
        uint8_t compression;
        const char* said;
    };
    // A count of 1 is a single frame; -1 and 3 both read as several.
    for (const Case c : {Case{1, 0, "the single frame GS dump with no compression is not saved."},
                         Case{-1, 1, "the multi-frame GS dump with LZMA compression is not saved."},
                         Case{3, 2, "the multi-frame GS dump with Zstandard compression is not saved."}}) {
        ShowPicture();
        ActiveGSConfig.DumpCompression = c.compression;
        Renderer()->RequestSnapshot((folder / "dump.png").string(), c.dumpFrames);
        testing::internal::CaptureStderr();
        Renderer()->OnVSyncCapturesForTest();
        GSJoinScreenshotWorkers();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("No GS dump writer: ") + c.said), std::string::npos) << err;
        Renderer()->CancelSnapshotRequest();
    }
}

TEST_F(CaptureTest, ScreenshotWithoutPictureFails)
{
    Renderer()->RequestSnapshot("x.png", 0);
    testing::internal::CaptureStderr();
    Renderer()->OnVSyncCapturesForTest();
    // The workers are not joined here, so the failure has to be reported by the capture call
    // itself.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to render/download screenshot."),
              std::string::npos);
    // The failed request is dropped; kept, it would block the next one.
    EXPECT_TRUE(Renderer()->snapshotBaseName.empty());
}

TEST_F(CaptureTest, MetricsMessages)
{
    struct Case {
        int64_t seconds;
        // The newline is part of the match: for 0 and -1 it has to follow "metrics" directly, so
        // no length may be printed.
        const char* text;
    } cases[] = {{0, "Started saving performance metrics\n"},
                 {-1, "Started saving performance metrics\n"},
                 {10, "Started saving performance metrics (10 seconds)\n"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Renderer()->BeginMetricsLog(c.seconds);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.text), std::string::npos) << c.seconds;
        EXPECT_TRUE(Renderer()->IsMetricsLogActive());
        testing::internal::CaptureStderr();
        // One vsync ends the log, even when 10 seconds were asked for.
        Renderer()->OnVSyncCapturesForTest();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Logging saved performance metrics"), std::string::npos);
        EXPECT_FALSE(Renderer()->IsMetricsLogActive());
    }
}

} // namespace
