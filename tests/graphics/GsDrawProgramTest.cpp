// A recompiled guest program resets the GS and draws through the library and
// a GIF DMA chain; its read-back and the displayed frame match a reference
// picture. LYRPORT_WRITE_GS_REFERENCE=<file> writes the frame instead.
#include "GsDrawTestStubs.h"
#include "GuestProgramRun.h"
#include "PngPicture.h"
#include "gs_draw_module_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kReadX = 24, kReadY = 24, kReadSize = 16;

}  // namespace

TEST(GsDrawProgram, TheDrawnFrameAndTheReadBackMatchTheReference)
{
    auto runtime = guest_program::loadProgram(guest_module_gs_draw_module::moduleDescriptor, GS_DRAW_ELF);
    ASSERT_TRUE(runtime);
    gs_draw_test_stubs::readBackAddress = 0;
    runtime->eeKernel().setVblankPeriod(guest_program::kShortVblankPeriodNs);
    guest_program::runScheduler(*runtime);

    ASSERT_NE(gs_draw_test_stubs::readBackAddress, 0u);
    EXPECT_EQ(gs_draw_test_stubs::readBackResult, 0);
    runtime->gsDevice.finishFrame();
    PngPicture frame;
    ASSERT_TRUE(runtime->gsDevice.takeDisplayedFrame(frame.rgba, &frame.width, &frame.height, nullptr, nullptr,
                                                     nullptr));
    ASSERT_EQ(frame.width, 256u);
    ASSERT_EQ(frame.height, 64u);
    if (const char* out = std::getenv("LYRPORT_WRITE_GS_REFERENCE")) {
        ASSERT_TRUE(writePngPicture(out, frame));
        GTEST_SKIP() << "reference written to " << out;
    }

    PngPicture reference;
    ASSERT_TRUE(readPngPicture(GS_DRAW_REFERENCE, reference));
    ASSERT_EQ(reference.width, frame.width);
    ASSERT_EQ(reference.height, frame.height);
    EXPECT_TRUE(frame.rgba == reference.rgba);

    // The read-back is the frame's C_32 words: R, G, B as shown, alpha as drawn.
    const uint8_t* back = runtime->memory.rdram + gs_draw_test_stubs::readBackAddress;
    for (uint32_t y = 0; y < kReadSize; ++y)
        for (uint32_t x = 0; x < kReadSize; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(back[(y * kReadSize + x) * 4 + c],
                          reference.rgba[((kReadY + y) * reference.width + kReadX + x) * 4 + c])
                    << x << "," << y;
}

// The same program under the run loop of the program itself: the built-in
// window under SDL's dummy video driver saves screenshots of the displayed
// frame, and the last one equals the reference.
TEST(GsDrawProgram, TheBuiltInWindowsScreenshotEqualsTheReference)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::filesystem::path shots = std::filesystem::temp_directory_path() / "lyr_gs_draw_shots";
    std::filesystem::remove_all(shots);
    std::filesystem::create_directories(shots);
    {
        auto runtime = std::make_unique<PS2Runtime>(guest_module_gs_draw_module::moduleDescriptor);
        runtime->muteAudio = true;
        runtime->hiddenWindow = true;
        ASSERT_TRUE(runtime->initialize("gs draw"));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(runtime->loadELF(GS_DRAW_ELF));
        runtime->screenshotDir = shots.wstring();
        runtime->screenshotEvery = 1;
        runtime->run();
        testing::internal::GetCapturedStdout();
    }
    std::filesystem::path last;
    for (const auto& entry : std::filesystem::directory_iterator(shots))
        if (last.empty() || entry.path().filename() > last.filename())
            last = entry.path();
    ASSERT_FALSE(last.empty()) << "no screenshot written";
    PngPicture shot, reference;
    ASSERT_TRUE(readPngPicture(last.c_str(), shot));
    ASSERT_TRUE(readPngPicture(GS_DRAW_REFERENCE, reference));
    EXPECT_EQ(shot.width, reference.width);
    EXPECT_EQ(shot.height, reference.height);
    EXPECT_TRUE(shot.rgba == reference.rgba) << last;
    std::filesystem::remove_all(shots);
}
