// The audio output: the stream callback's byte rule, opening once, "--mute",
// the clock's pacing under a fake time source, and SDL's dummy and disk
// drivers as devices.
#include "AudioFrameCounter.h"
#include "AudioOutput.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lyr;

// Counts the frames the quarter mixer was asked for. The audio side adds to it on its own thread
// while a test polls it, hence the atomic.
std::atomic<std::uint64_t> mixedFrames{0};

// Adds to the buffer instead of overwriting it, so a result of exactly 0.25 also shows that the
// buffer was zeroed first. A frame is two floats, left and right.
void quarterMixer(float* frames, std::size_t count)
{
    for (std::size_t i = 0; i < 2 * count; ++i)
        frames[i] += 0.25f;
    mixedFrames.fetch_add(count);
}

void halfMixer(float* frames, std::size_t count)
{
    for (std::size_t i = 0; i < 2 * count; ++i)
        frames[i] += 0.5f;
}

// Keeps a copy of each put as its own vector, so a test can check both the number of puts and
// their contents.
struct RecordingSink : AudioStreamSink {
    std::vector<std::vector<float>> puts;
    void put(const void* data, int bytes) override
    {
        const auto* f = static_cast<const float*>(data);
        puts.emplace_back(f, f + bytes / 4);
    }
};

// Waits for a condition the audio thread brings about; fails after a long bound.
template <typename F> bool eventually(F done)
{
    // At most 1000 sleeps of 5 ms, so a condition that never comes true fails after about 5
    // seconds.
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked once more, so a condition met during the last sleep still counts. The callable may
    // therefore run again after it has returned true.
    return done();
}

// The process id keeps test processes that run at the same time from sharing a file.
std::filesystem::path scratch(const char* name)
{
    return std::filesystem::path(::testing::TempDir()) / (std::string(name) + "-" + std::to_string(::getpid()));
}

class AudioOutput : public ::testing::Test {
protected:
    void SetUp() override { mixedFrames = 0; }
    void TearDown() override
    {
        // Closed before the next test resets the counter, so that no mixer call from this test is
        // counted there. The variables go too, since they would steer the next open.
        closeAudioDevice();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        ::unsetenv("LY1_AUDIO_DUMP");
    }
};

TEST_F(AudioOutput, CallbackPutsWholeFramesOnly)
{
    // A frame is 8 bytes: 12 bytes hold one whole frame and 4 bytes hold none, so the second call
    // must not put at all.
    RecordingSink silent;
    fillAudioStream(silent, 12);
    fillAudioStream(silent, 4);
    ASSERT_EQ(silent.puts.size(), 1u) << "4 bytes put nothing";
    EXPECT_EQ(silent.puts[0], (std::vector<float>{0.0f, 0.0f})) << "12 bytes put one frame, no mixer: silence";

    openAudioDevice(&quarterMixer, true);
    openAudioDevice(&halfMixer, true);  // a second call only re-stores the mixer
    RecordingSink mixed;
    fillAudioStream(mixed, 16);
    ASSERT_EQ(mixed.puts.size(), 1u);
    // 16 bytes are two frames, so four floats. 0.5 shows that the second mixer replaced the first;
    // both together would give 0.75.
    EXPECT_EQ(mixed.puts[0], (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(AudioOutput, ClockPacesFiveMillisecondStepsAndDropsAStall)
{
    // No device open: the test drives the clock itself.
    std::int64_t now = 1'000'000'000;
    std::vector<std::int64_t> sleeps;
    std::FILE* dump = std::tmpfile();
    ASSERT_NE(dump, nullptr);
    // The fake sleep moves the time on to the deadline, but never back when the deadline has
    // already passed. The clock thus sees a sleep that ends exactly on time.
    SilentAudioClock clock([&] { return now; }, [&](std::int64_t until) {
        sleeps.push_back(until);
        if (until > now)
            now = until;
    }, dump);
    clock.step();
    clock.step();
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{1'005'000'000, 1'010'000'000}));
    // The time is now 1.160 s while the next deadline would be 1.015 s, so the clock is 145 ms
    // behind and starts afresh from the present time.
    now += 150'000'000;  // a stall longer than 100 ms
    clock.step();
    EXPECT_EQ(sleeps.back(), now) << "the backlog is dropped, not mixed in a burst";
    // The time is 1.210 s and the deadline 1.165 s. Being 45 ms late is within the bound, so the
    // deadline stays on the 5 ms grid.
    now += 50'000'000;  // a short one is caught up
    clock.step();
    EXPECT_EQ(sleeps.back(), 1'165'000'000);
    // The four steps each write 1920 bytes, which is 240 frames of 8 bytes, or 5 ms at 48 kHz. The
    // step after the stall adds no extra frames.
    EXPECT_EQ(std::ftell(dump), 4 * 1920);
    std::fclose(dump);
}

TEST_F(AudioOutput, ClockMixesTheRegisteredMixerIntoTheDump)
{
    const auto path = scratch("audio-dump");
    ::setenv("LY1_AUDIO_DUMP", path.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    // The disk driver would create this file if a device were opened, so its absence proves that
    // muting opens none.
    const auto device = scratch("audio-device");
    ::setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
    ::testing::internal::CaptureStderr();
    openAudioDevice(&quarterMixer, true);
    ASSERT_TRUE(eventually([] { return mixedFrames.load() >= 3 * kClockFrames; }));
    closeAudioDevice();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "muted: no device, no message";
    EXPECT_FALSE(std::filesystem::exists(device)) << "muted: no device opened";
    const auto size = std::filesystem::file_size(path);
    EXPECT_EQ(size % 1920, 0u);
    // Holds only because the close ends the mixing and completes the file first: each frame
    // counted must be in the dump as 8 bytes.
    EXPECT_EQ(size / 8, mixedFrames.load());
    std::ifstream in(path, std::ios::binary);
    float first[2] = {};
    in.read(reinterpret_cast<char*>(first), sizeof first);
    EXPECT_EQ(first[0], 0.25f);
    EXPECT_EQ(first[1], 0.25f);
    std::filesystem::remove(path);
}

TEST_F(AudioOutput, ADumpTargetThatIsNoRegularFileIsLeftAloneWithoutAWord)
{
    // A FIFO with no reader would hold the clock thread in open() for good.
    const auto fifo = scratch("audio-fifo");
    const auto folder = scratch("audio-folder");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const auto& target : {fifo, folder}) {
        SCOPED_TRACE(target.string());
        // Reset for each target, or the second wait would be met by the frames of the first.
        mixedFrames = 0;
        ::setenv("LY1_AUDIO_DUMP", target.c_str(), 1);
        ::testing::internal::CaptureStderr();
        openAudioDevice(&quarterMixer, true);
        ASSERT_TRUE(eventually([] { return mixedFrames.load() >= kClockFrames; })) << "the clock keeps time";
        closeAudioDevice();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no dump, and nothing reported";
    }
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove(fifo);
    std::filesystem::remove(folder);
}

TEST_F(AudioOutput, NoDeviceFallsBackToTheClockWithAMessage)
{
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/device.raw", 1);
    ::testing::internal::CaptureStderr();
    // The disk driver cannot create its file in a folder that does not exist, so opening the
    // device fails and the clock has to take over.
    openAudioDevice(&quarterMixer, false);
    ASSERT_TRUE(eventually([] { return mixedFrames.load() >= kClockFrames; })) << "the clock keeps time";
    closeAudioDevice();
    const std::string out = ::testing::internal::GetCapturedStderr();
    // rfind from position 0 is a test for the beginning of the text. The reason in the brackets is
    // left unchecked, as its wording is not this program's.
    EXPECT_EQ(out.rfind("[audio] no sound device (", 0), 0u) << out;
    EXPECT_NE(out.find("); playing silently\n"), std::string::npos) << out;
}

TEST_F(AudioOutput, DummyDriverPullsFramesThroughTheMixer)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::internal::CaptureStderr();
    openAudioDevice(&quarterMixer, false);
    EXPECT_TRUE(eventually([] { return mixedFrames.load() >= 1024; }));
    closeAudioDevice();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Taken after the close. The 20 ms that follow would be four clock steps, enough for a thread
    // left running to show.
    const std::uint64_t after = mixedFrames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(mixedFrames.load(), after) << "nothing pulls frames after the close";
}

TEST_F(AudioOutput, DiskDriverRecordsWhatTheDeviceWasGiven)
{
    const auto device = scratch("audio-disk");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);
    // SDL2 may write whole silent device buffers (256 stereo frames) before the
    // device is resumed, more of them on a slow (sanitized) build; from the
    // first frame it pulls, every sample is the mixer's.
    std::vector<float> samples;
    std::size_t silent = 0;
    // Reads the recording afresh at each poll, while the driver may still be writing it, and notes
    // how many samples precede the first one that is not zero.
    const auto readDevice = [&] {
        std::ifstream in(device, std::ios::binary);
        std::error_code ec;
        samples.assign(std::filesystem::file_size(device, ec) / sizeof(float), 0.0f);
        in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
        // Cut to the whole floats really read, so that no zeros from the assign remain at the end.
        samples.resize(std::size_t(in.gcount()) / sizeof(float));
        silent = std::size_t(std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }) -
                             samples.begin());
        // Waits for 4096 samples of sound, which is 2048 stereo frames.
        return samples.size() - silent >= 4 * 1024;
    };
    openAudioDevice(&quarterMixer, false);
    ASSERT_TRUE(eventually(readDevice));
    closeAudioDevice();
    // Read again now that the file is complete, so the checks below cover the tail too. The
    // iterator is taken after this, because the read refills the vector.
    readDevice();
    const auto first = samples.begin() + std::ptrdiff_t(silent);
    EXPECT_EQ(silent % (2 * 256), 0u);
    ASSERT_GE(samples.size() - silent, 2u * 1024);
    for (auto it = first; it != samples.end(); ++it)
        ASSERT_EQ(*it, 0.25f);
    std::filesystem::remove(device);
}

TEST_F(AudioOutput, ExitWithoutClosingStopsTheClock)
{
    // The threadsafe style runs the test binary anew for the child instead of carrying on from a
    // bare fork, which matters where other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The clock is still running when exit starts the static destructors. A crash, an abort or a
    // hang there would keep the child from ending with code 0.
    EXPECT_EXIT(
        {
            openAudioDevice(&quarterMixer, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
