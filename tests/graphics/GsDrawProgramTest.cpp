// A recompiled guest program resets the GS and draws through the library and
// a GIF DMA chain; its read-back and the displayed frame match a reference
// picture. LYRPORT_WRITE_GS_REFERENCE=<file> writes the frame instead.
#include "GsDrawTestStubs.h"
#include "GuestProgramRun.h"
#include "kernel/EeKernel.h"
#include "PngPicture.h"
#include "gs_draw_module_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kReadX = 24, kReadY = 24, kReadSize = 16;

// The number of the newest screenshot "frame_<n>.png" in the folder, 0 for none.
uint64_t latestShot(const std::filesystem::path& folder)
{
    uint64_t latest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        unsigned long long n = 0;
        if (std::sscanf(entry.path().filename().c_str(), "frame_%llu.png", &n) == 1)
            latest = std::max<uint64_t>(latest, n);
    }
    return latest;
}

}  // namespace

TEST(GsDrawProgram, TheDrawnFrameAndTheReadBackMatchTheReference)
{
    auto runtime = guest_program::loadProgram(guest_module_gs_draw_module::moduleDescriptor, GS_DRAW_ELF);
    ASSERT_TRUE(runtime);
    gs_draw_test_stubs::readBackAddress = 0;
    runtime->eeKernel().setVblankPeriod(guest_program::kShortVblankPeriodNs);
    guest_program::runScheduler(*runtime);

    ASSERT_NE(gs_draw_test_stubs::readBackAddress.load(), 0u);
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
// window under SDL's dummy video driver saves a screenshot of every frame it
// shows. The program shows its picture until told to stop; the test waits for
// two V-blanks after the drawing, then for a screenshot number that can only
// come after them, and compares that frame, so a slow window cannot leave it
// an older one.
TEST(GsDrawProgram, TheBuiltInWindowsScreenshotEqualsTheReference)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::filesystem::path shots = std::filesystem::temp_directory_path() / "lyr_gs_draw_shots";
    std::filesystem::remove_all(shots);
    std::filesystem::create_directories(shots);
    gs_draw_test_stubs::readBackAddress = 0;
    gs_draw_test_stubs::shownVblanks = std::numeric_limits<uint32_t>::max();
    uint64_t compared = 0;
    bool reached = false;
    {
        auto runtime = std::make_unique<PS2Runtime>(guest_module_gs_draw_module::moduleDescriptor);
        runtime->muteAudio = true;
        runtime->hiddenWindow = true;
        ASSERT_TRUE(runtime->initialize("gs draw"));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(runtime->loadELF(GS_DRAW_ELF));
        runtime->screenshotDir = shots.wstring();
        runtime->screenshotEvery = 1;
        std::thread watcher([&] {
            // The bound only ends a run that never gets there; what is compared
            // does not depend on it.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            const auto waitFor = [&](const auto& done) {
                while (!done() && !runtime->isStopRequested() && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return done();
            };
            uint64_t drawnBy = 0;
            reached = waitFor([&] { return gs_draw_test_stubs::readBackAddress.load() != 0; }) &&
                      (drawnBy = runtime->eeKernel().vblankCount() + 2,
                       waitFor([&] { return runtime->eeKernel().vblankCount() >= drawnBy; })) &&
                      // The frame after the next: the next may have taken its picture already.
                      (compared = latestShot(shots) + 2, waitFor([&] { return latestShot(shots) >= compared; }));
            runtime->requestStop();
        });
        runtime->run();
        watcher.join();
        testing::internal::GetCapturedStdout();
    }
    gs_draw_test_stubs::shownVblanks = 6;
    ASSERT_TRUE(reached) << "the window showed no frame after the drawing";
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06llu.png", static_cast<unsigned long long>(compared));
    PngPicture shot, reference;
    ASSERT_TRUE(readPngPicture((shots / name).c_str(), shot)) << name;
    ASSERT_TRUE(readPngPicture(GS_DRAW_REFERENCE, reference));
    EXPECT_EQ(shot.width, reference.width);
    EXPECT_EQ(shot.height, reference.height);
    EXPECT_TRUE(shot.rgba == reference.rgba) << name;
    std::filesystem::remove_all(shots);
}
