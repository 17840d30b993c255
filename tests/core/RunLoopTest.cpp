// The run loop: how a run ends (the front end, the guest), the GameThread's
// name and join, and the built-in window's screenshots.
#include "BundledGuestModule.h"
#include "HostPaths.h"
#include "PS2Runtime.h"
#include "RunLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using testing::HasSubstr;

namespace {

int hostThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// A front end that ends the run after a number of frames and records what
// the runtime asked of it.
class CountingHost : public PS2Runtime::HostFrontend {
public:
    explicit CountingHost(int framesBeforeClose) : framesLeft_(framesBeforeClose) {}
    bool initialize(PS2Runtime&, const char*) override { return true; }
    bool runFrame(PS2Runtime&) override
    {
        ++frames;
        return framesLeft_-- > 0;
    }
    void shutdown(PS2Runtime&) override { ++shutdowns; }

    int frames = 0;
    int shutdowns = 0;

private:
    int framesLeft_;
};

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        runtime = std::make_unique<PS2Runtime>(bundled_guest::module());
    }

    void start(std::unique_ptr<PS2Runtime::HostFrontend> host)
    {
        runtime->hostFrontend = std::move(host);
        runtime->hiddenWindow = true;
        runtime->muteAudio = true;
        ASSERT_TRUE(runtime->initialize("test"));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(runtime->loadELF(bundled_guest::defaultBootElf()));
        testing::internal::GetCapturedStdout();
    }

    std::string run()
    {
        testing::internal::CaptureStdout();
        runtime->run();
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<PS2Runtime> runtime;
};

TEST_F(RunLoopTest, AFrontEndThatClosesAtOnceStillStartsAndJoinsTheGameThread)
{
    const int threadsBefore = hostThreadCount();
    auto host = std::make_unique<CountingHost>(0);
    CountingHost* seen = host.get();
    start(std::move(host));
    const std::string out = run();
    EXPECT_EQ(seen->shutdowns, 1);
    EXPECT_LE(seen->frames, 1);
    EXPECT_THAT(out, HasSubstr("Starting execution at address 0x100000"));
    EXPECT_THAT(out, HasSubstr("Game thread returned. PC=0x"));
    EXPECT_THAT(out, HasSubstr("[run] exiting loop"));
    EXPECT_TRUE(runtime->isStopRequested());
    EXPECT_EQ(hostThreadCount(), threadsBefore);
}

TEST_F(RunLoopTest, AGuestThatExitsEndsTheLoop)
{
    auto host = std::make_unique<CountingHost>(1 << 30);
    CountingHost* seen = host.get();
    start(std::move(host));
    const std::string out = run();
    EXPECT_THAT(out, HasSubstr("Lyrport demo: score "));
    EXPECT_THAT(out, HasSubstr("[run] exiting loop"));
    EXPECT_EQ(seen->shutdowns, 1);
    // The main context mirrors thread 1 as it stopped: inside the demo's main.
    EXPECT_LT(runtime->context.gpr[guest_reg::sp].u64[0], 0x1FFFFF0u);
    EXPECT_GT(runtime->context.gpr[guest_reg::sp].u64[0], 0x1F00000u);
}

TEST_F(RunLoopTest, TheBuiltInWindowSavesNumberedScreenshots)
{
    const auto shots = std::filesystem::temp_directory_path() / ("lyr_shots_" + std::to_string(::getpid()));
    std::filesystem::create_directories(shots);
    runtime->screenshotDir = shots.wstring();
    runtime->screenshotEvery = 1;
    start(nullptr);
    run();
    // The demo ends within a few frames; whatever was shown was saved, in
    // order from frame 1, as the magenta picture of a GS without a frame.
    EXPECT_TRUE(std::filesystem::exists(shots / "frame_000001.png"));
    std::filesystem::remove_all(shots);
}

TEST(GameThread, NamesItselfForDebuggers)
{
    std::string name;
    std::thread named([&] {
        setCurrentThreadName("GameThread");
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        name = buffer;
    });
    named.join();
    EXPECT_EQ(name, "GameThread");

    setenv("VAXO_SHOT_FROM", "120", 1);
    EXPECT_EQ(readShotFrom(), 120u);
    setenv("VAXO_SHOT_FROM", "soon", 1);
    EXPECT_EQ(readShotFrom(), 0u);
    unsetenv("VAXO_SHOT_FROM");
    EXPECT_EQ(readShotFrom(), 0u);
}

}  // namespace
