// The run loop: how a run ends (the front end, the guest), the GameThread's
// name and join, and the built-in window's screenshots.
#include "BundledGuestModule.h"
#include "ElfFileBuilder.h"
#include "HostPaths.h"
#include "PS2Runtime.h"
#include "RunLoop.h"
#include "RuntimeFixture.h"
#include "SanitizerSkip.h"
#include "stubs/FioFileTable.h"
#include "stubs/GuestPaths.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using testing::HasSubstr;

namespace {

// Counts the entries of /proc/self/task, which has one directory per thread of the process. The
// dot test leaves out "." and "..". The result is 0 when the directory cannot be opened.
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
        // The old value is tested, then lowered: with a budget of 0 the first call already returns
        // false, with 2 the third does. The closing call is counted in frames as well.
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
        // The host paths live outside the runtime object, so the change made in start() would
        // reach later tests if TearDown did not put these back.
        savedPaths = getHostPaths();
    }
    void TearDown() override
    {
        setHostPaths(savedPaths);
        // Does nothing when the run never saved and the folder does not exist.
        std::filesystem::remove_all(cards);
    }

    // Takes over the front end, so a test that wants to read its counters keeps a raw pointer
    // before the move. A failed ASSERT in here leaves only this function, not the test that called
    // it.
    void start(std::unique_ptr<PS2Runtime::HostFrontend> host)
    {
        runtime->hostFrontend = std::move(host);
        runtime->hiddenWindow = true;
        runtime->muteAudio = true;
        ASSERT_TRUE(runtime->initialize("test"));
        // The loader's output is captured and dropped, which leaves only the text of the run
        // itself for run() to return. gtest allows one stdout capture at a time, so this one must
        // end before the next begins.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(runtime->loadELF(bundled_guest::defaultBootElf()));
        testing::internal::GetCapturedStdout();
        // The demo saves its best score: to a card folder of the test's own, not beside the build's demo.
        HostPaths paths = getHostPaths();
        // Only this field changes; the other paths stay as they were read after the load.
        paths.memcardRoot = cards;
        setHostPaths(paths);
    }

    std::string run()
    {
        testing::internal::CaptureStdout();
        runtime->run();
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<PS2Runtime> runtime;
    HostPaths savedPaths;
    // The process id keeps test programs that run side by side out of each other's cards.
    const std::filesystem::path cards =
        std::filesystem::temp_directory_path() / ("lyr_runloop_cards_" + std::to_string(::getpid()));
};

// A guest of our own: its entry, a host function in a one-entry module,
// keeps the GameThread busy until the test's condition holds (or a stop comes),
// so the main thread's frames never race the end of the guest.
std::function<bool()> guestMayEnd;

// Polls once per millisecond on the GameThread, so a condition set by a test is called from that
// thread and not from the test's own. The 10 second deadline turns a condition that never comes
// true into a failed expectation instead of a hang.
void waitingEntry(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!runtime->isStopRequested() && !guestMayEnd() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asked for on each way out of the loop, so the main loop ends with the guest even when its
    // front end would go on.
    runtime->requestStop();
}

class WaitingGuestRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        folder = std::filesystem::temp_directory_path() / ("lyr_runloop_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        lyr_test::ElfFileBuilder elf;
        elf.segments.push_back({});
        // Sixteen zero bytes are enough of a program, because the work is done by the host
        // function in the module's table.
        elf.segments.back().bytes.assign(16, 0);
        lyr_test::writeFile(folder / "wait.elf", elf.build());
        module.table[0] = waitingEntry;
        // By default the guest does not end by itself: a test without a condition of its own
        // depends on a stop request, with the deadline as the last resort.
        guestMayEnd = [] { return false; };
        runtime = std::make_unique<PS2Runtime>(module.descriptor());
        runtime->hiddenWindow = true;
        runtime->muteAudio = true;
    }
    void TearDown() override
    {
        // Drops a lambda that may refer to locals of the finished test. Calling an empty
        // std::function throws, so no guest may still be running at this point.
        guestMayEnd = nullptr;
        std::filesystem::remove_all(folder);
    }

    // Without an argument the runtime gets no front end and uses its built-in window, which SetUp
    // has already set to hidden and muted.
    void start(std::unique_ptr<PS2Runtime::HostFrontend> host = nullptr)
    {
        runtime->hostFrontend = std::move(host);
        ASSERT_TRUE(runtime->initialize("test"));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(runtime->loadELF((folder / "wait.elf").string()));
        testing::internal::GetCapturedStdout();
    }

    std::filesystem::path folder;
    // The descriptor points into this table, so the module has to outlive the runtime. Members are
    // destroyed in reverse order, which is why it is declared before the runtime.
    lyr_test::TestModule module;
    std::unique_ptr<PS2Runtime> runtime;
};

// Width and height from a PNG file's IHDR chunk.
std::pair<uint32_t, uint32_t> pngSize(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Zeroed first, so a missing or short file gives zeros for what could not be read, and a
    // failed comparison instead of random numbers.
    uint8_t header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    auto be32 = [&](int at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 |
               header[at + 3];
    };
    // The 8 byte signature and the chunk's length and type, 4 bytes each, come first, so the width
    // starts at 16 and the height at 20. Both are big-endian: 00 00 02 80 is 2 * 256 + 128 = 640.
    return {be32(16), be32(20)};
}

// Counts the frame through the base class before it throws, so a test can tell that runFrame was
// reached. The base's answer is dropped, which makes the budget of 0 irrelevant.
class ThrowingHost : public CountingHost {
public:
    ThrowingHost() : CountingHost(0) {}
    bool runFrame(PS2Runtime& runtime) override
    {
        CountingHost::runFrame(runtime);
        throw std::runtime_error("host failed");
    }
};

// A guest that starts two saves, one through the card functions and one
// through file I/O, then fails or waits for the end.
std::atomic<bool> savesStarted{false};
// Written before the run begins and left alone during it, so unlike savesStarted it need not be
// atomic.
bool savingGuestFails = false;

// Writes four bytes to each file and closes neither, so both saves are still open when the run
// ends. The card functions take their arguments from the registers starting at a0, as they would
// from guest code.
void savingEntry(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    using namespace guest_reg;
    // Nine bytes take the terminator along, as the name is passed by address alone. The data below
    // needs none, because its length is passed too.
    std::memcpy(rdram + 0x200000, "CARD.DAT", 9);
    std::memcpy(rdram + 0x210000, "half", 4);
    ps2_stubs::sceMcInit(rdram, ctx, runtime);
    const uint32_t open[] = {0, 0, 0x200000, 0x202};  // port 0, slot 0, write and create
    for (int i = 0; i < 4; ++i)
        ctx->gpr[a0 + i].u64[0] = open[i];
    ps2_stubs::sceMcOpen(rdram, ctx, runtime);
    const uint32_t write[] = {1, 0x210000, 4};  // the first descriptor after the card's start
    for (int i = 0; i < 3; ++i)
        ctx->gpr[a0 + i].u64[0] = write[i];
    ps2_stubs::sceMcWrite(rdram, ctx, runtime);
    const int32_t fd = runtime->fioFiles.open("mc0:FIO.DAT", 0x602, currentHostPathRecord(), runtime->romFiles);
    runtime->fioFiles.write(fd, "half", 4);
    // Set last: the front end throws as soon as it sees this, and by then both writes must have
    // been made.
    savesStarted.store(true);
    if (savingGuestFails)
        throw std::runtime_error("guest failed");
    waitingEntry(rdram, ctx, runtime);
}

// A front end that fails once the guest is in the middle of its saves.
class FailingDuringTheSaves : public CountingHost {
public:
    // The budget is too large to run out here, so the exception is what ends the run.
    FailingDuringTheSaves() : CountingHost(1 << 30) {}
    bool runFrame(PS2Runtime& runtime) override
    {
        if (savesStarted.load())
            throw std::runtime_error("host failed");
        return CountingHost::runFrame(runtime);
    }
};

TEST_F(WaitingGuestRun, ARunThatFailsInTheMiddleOfASaveLeavesTheOldSaveWhole)
{
    const auto cards = folder / "memcards";
    module.table[0] = savingEntry;
    for (const bool guestFails : {true, false}) {
        SCOPED_TRACE(guestFails ? "the guest fails" : "the front end fails");
        // Both rounds use the same folder, so each starts again from two fresh files that hold
        // "old".
        std::filesystem::remove_all(cards);
        std::filesystem::create_directories(cards);
        for (const char* name : {"CARD.DAT", "FIO.DAT"})
            std::ofstream(cards / name) << "old";
        // In a child of its own: the card state's end comes with the process's.
        EXPECT_EXIT(
            {
                savingGuestFails = guestFails;
                runtime = std::make_unique<PS2Runtime>(module.descriptor());
                runtime->hiddenWindow = true;
                runtime->muteAudio = true;
                start(guestFails ? nullptr : std::make_unique<FailingDuringTheSaves>());
                HostPaths paths = getHostPaths();
                paths.memcardRoot = cards;
                setHostPaths(paths);
                try {
                    // The exception is swallowed so that the child still reaches the reset and
                    // exits with 0. std::exit does not destroy the fixture, so the runtime has to
                    // be taken down by hand before it.
                    runtime->run();
                } catch (const std::exception&) {
                }
                runtime.reset();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "the save in progress .*FIO.DAT was not written; the card keeps its old contents");
        // Read by the parent after the child has ended, so this is what really stayed on disk.
        for (const char* name : {"CARD.DAT", "FIO.DAT"}) {
            std::ifstream in(cards / name);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old") << name;
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cards), {}), 2) << "a temporary was left";
    }
}

TEST_F(WaitingGuestRun, TheBuiltInWindowSavesNumberedScreenshots)
{
    const auto shots = folder / "shots";
    std::filesystem::create_directories(shots);
    runtime->screenshotDir = shots.wstring();
    runtime->screenshotEvery = 1;
    // Waiting for the second file instead of a fixed time makes the test independent of how fast
    // frames are drawn. The guest keeps running until then, so the first file is there as well.
    guestMayEnd = [&] { return std::filesystem::exists(shots / "frame_000002.png"); };
    start();
    testing::internal::CaptureStdout();
    runtime->run();
    testing::internal::GetCapturedStdout();
    // A GS without a frame shows the magenta 640 x 448 picture, saved at that size.
    ASSERT_TRUE(std::filesystem::exists(shots / "frame_000001.png"));
    EXPECT_EQ(pngSize(shots / "frame_000001.png"), std::make_pair(640u, 448u));
    EXPECT_TRUE(std::filesystem::exists(shots / "frame_000002.png"));
}

TEST_F(WaitingGuestRun, AnIntervalWithoutAFolderSavesNothing)
{
    runtime->screenshotEvery = 1;
    const auto began = std::chrono::steady_clock::now();
    // There is no file to wait for, so the guest stays until 300 ms have passed, which gives an
    // unwanted picture time to appear. The clock starts before start(), so loading counts towards
    // it.
    guestMayEnd = [&] { return std::chrono::steady_clock::now() - began > std::chrono::milliseconds(300); };
    start();
    const auto cwd = std::filesystem::current_path();
    // A picture saved without a folder would land in the working directory. Moving that into the
    // test's folder puts it where the check below looks, and the old directory is restored before
    // TearDown deletes this one.
    std::filesystem::current_path(folder);
    testing::internal::CaptureStdout();
    runtime->run();
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(folder / "frame_000001.png"));
}

TEST_F(WaitingGuestRun, AFailingFrontEndStillStopsAndJoinsTheGameThread)
{
    LYR_SKIP_UNDER_THREAD_SANITIZER("it runs a host thread of its own, which the thread count would see");
    // Counted before start(), so a thread left over from initialize would be noticed as well as
    // the GameThread.
    const int threadsBefore = hostThreadCount();
    auto host = std::make_unique<ThrowingHost>();
    // Still valid after the run: the runtime owns the front end and keeps it until its own end, so
    // the counters can be read.
    ThrowingHost* seen = host.get();
    start(std::move(host));
    // EXPECT_THROW catches the exception, so the capture is closed again even though the run
    // fails.
    testing::internal::CaptureStdout();
    EXPECT_THROW(runtime->run(), std::runtime_error);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen->frames, 1);
    EXPECT_EQ(seen->shutdowns, 1);
    EXPECT_TRUE(runtime->isStopRequested());
    EXPECT_EQ(hostThreadCount(), threadsBefore);
}

TEST_F(RunLoopTest, AFrontEndThatClosesAtOnceStillStartsAndJoinsTheGameThread)
{
    LYR_SKIP_UNDER_THREAD_SANITIZER("it runs a host thread of its own, which the thread count would see");
    const int threadsBefore = hostThreadCount();
    auto host = std::make_unique<CountingHost>(0);
    CountingHost* seen = host.get();
    start(std::move(host));
    const std::string out = run();
    EXPECT_EQ(seen->shutdowns, 1);
    // No frame at all is fine too, as the demo runs on a thread of its own and may end the run
    // before the first one.
    EXPECT_LE(seen->frames, 1);
    EXPECT_THAT(out, HasSubstr("Starting execution at address 0x100000"));
    EXPECT_THAT(out, HasSubstr("Game thread returned. PC=0x"));
    EXPECT_THAT(out, HasSubstr("[run] exiting loop"));
    EXPECT_TRUE(runtime->isStopRequested());
    EXPECT_EQ(hostThreadCount(), threadsBefore);
}

TEST_F(RunLoopTest, AGuestThatExitsEndsTheLoop)
{
    // This front end would go on for about a billion frames, so only the guest's exit can end the
    // loop.
    auto host = std::make_unique<CountingHost>(1 << 30);
    CountingHost* seen = host.get();
    start(std::move(host));
    const std::string out = run();
    EXPECT_THAT(out, HasSubstr("Lyrport demo: score "));
    EXPECT_THAT(out, HasSubstr("[run] exiting loop"));
    EXPECT_EQ(seen->shutdowns, 1);
    // The main context mirrors thread 1 as it stopped: inside the demo's main.
    EXPECT_LT(runtime->context.gpr[guest_reg::sp].u64[0], 0x1FFFFF0u);
    // With the bound above, the stack pointer lies less than 1 MB below 0x1FFFFF0, since 0x1FFFFF0
    // - 0x1F00000 = 0xFFFF0.
    EXPECT_GT(runtime->context.gpr[guest_reg::sp].u64[0], 0x1F00000u);
}

TEST(GameThread, NamesItselfForDebuggers)
{
    std::string name;
    std::thread named([&] {
        setCurrentThreadName("GameThread");
        // Linux thread names have at most 15 characters and a terminator, so 16 bytes hold any of
        // them.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        name = buffer;
    });
    // The join also makes it correct to read name here, as the thread has finished writing it.
    named.join();
    EXPECT_EQ(name, "GameThread");

    // The variable is read again on each call. Text that is not a number counts as 0, the same as
    // an unset variable.
    setenv("VAXO_SHOT_FROM", "120", 1);
    EXPECT_EQ(readShotFrom(), 120u);
    setenv("VAXO_SHOT_FROM", "soon", 1);
    EXPECT_EQ(readShotFrom(), 0u);
    unsetenv("VAXO_SHOT_FROM");
    EXPECT_EQ(readShotFrom(), 0u);
}

}  // namespace
