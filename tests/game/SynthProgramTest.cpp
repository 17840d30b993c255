// The sound-driver guest program, recompiled and run with the synthesizer and
// movie audio installed at its own addresses: what SDL's disk driver records
// is the engine alone given the same commands, plus the movie's PCM, once
// each start is found in the recording; LY1_MOVIE_DUMP holds that PCM.
#include "AdpcmEncoder.h"
#include "AudioOutput.h"
#include "ElfImage.h"
#include "GameAddresses.h"
#include "kernel/EeKernel.h"
#include "MovieAudio.h"
#include "PS2Runtime.h"
#include "SynthEngine.h"
#include "SynthService.h"
#include "sound_driver_module_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
using namespace lyr;

constexpr uint32_t kToneAddress = 0x1000;
constexpr uint32_t kMovieBuffer = 0x100000;
constexpr uint32_t kMovieBytes = 0x4000;
constexpr uint32_t kMovieFrames = kMovieBytes / 4;
constexpr size_t kCallbackFrames = 256;
constexpr size_t kFramesAfterExit = 3 * kMovieFrames;

uint32_t symbol(const recomp::ElfImage& elf, const char* name)
{
    const recomp::ElfSymbol* s = elf.findSymbol(name);
    EXPECT_NE(s, nullptr) << name;
    return s ? s->value : 0;
}

// A tone of 7 periods in 700 samples, so its loop is seamless.
std::vector<uint8_t> toneAdpcm()
{
    std::vector<int16_t> samples(700);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 7.0 * double(i) / 700.0)));
    return test::encodeAdpcmLoop(samples);
}

// The movie buffer as the game lays it out: units of 256 left then 256 right
// samples; a cosine on the left so its first frame is not silent.
std::vector<int16_t> moviePcm()
{
    std::vector<int16_t> pcm(kMovieBytes / 2);
    for (uint32_t frame = 0; frame < kMovieFrames; ++frame) {
        const uint32_t unit = frame / 256, k = frame % 256;
        pcm[512 * unit + k] = int16_t(std::lround(9000.0 * std::cos(2.0 * M_PI * 16.0 * frame / kMovieFrames)));
        pcm[512 * unit + 256 + k] = int16_t(std::lround(7000.0 * std::sin(2.0 * M_PI * 24.0 * frame / kMovieFrames)));
    }
    return pcm;
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(v >> (8 * b)));
    return bytes;
}

// The commands the program sends, in its order.
std::vector<float> engineAlone(const std::vector<uint8_t>& tone, size_t frames)
{
    SynthEngine engine;
    auto run = [&](uint32_t code, const std::vector<uint8_t>& payload) {
        engine.runCommands(code, payload.data(), payload.size());
    };
    run(0, words({0, 0, 0, 16, 0, 100}));
    run(200, words({kToneAddress}));
    run(201, tone);
    run(700, words({6, kToneAddress, 48000}));
    run(702, words({6}));
    std::vector<uint8_t> stream(83, 0);
    stream[0] = 3;
    stream[4] = 1;
    for (int i = 0; i < 15; ++i) {
        stream[8 + 4 * i] = 48000 & 0xFF;
        stream[9 + 4 * i] = 48000 >> 8;
    }
    run(400, stream);
    std::vector<float> out(2 * frames, 0.0f);
    for (size_t at = 0; at < frames; at += kCallbackFrames)
        engine.tick(out.data() + 2 * at, std::min(kCallbackFrames, frames - at));
    return out;
}

std::vector<float> readFloats(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / 8 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

struct Alignment {
    size_t synth = 0;  // recording frame of the engine's first frame
    size_t movie = 0;  // recording frame of the movie's first frame
};

// The device may play silence before it first asks the mixer for frames, so
// the engine's first frame may be anywhere in the recording; the movie starts
// at any frame, found as the first one the engine alone does not explain. The
// whole recording must then be both, frame for frame.
std::optional<Alignment> align(const std::vector<float>& recorded, const std::vector<float>& synth,
                               const std::vector<int16_t>& pcm)
{
    const size_t frames = recorded.size() / 2;
    auto synthAt = [&](size_t n, size_t a, int side) { return n < a ? 0.0f : synth[2 * (n - a) + side]; };
    auto movieAt = [&](size_t n, size_t b, int side) -> std::optional<float> {
        if (n < b)
            return std::nullopt;
        const size_t position = n - b, unit = (position * 4 / 1024 * 1024) % kMovieBytes;
        return float(pcm[unit / 2 + 256 * side + position % 256]) * 1.0f * (1.0f / 32768.0f);
    };
    size_t firstSound = 0;
    while (firstSound < synth.size() / 2 && synth[2 * firstSound] == 0.0f)
        ++firstSound;
    // Each must play for a while in the recording, or silence would match it.
    const size_t overlap = 2 * kMovieFrames;
    for (size_t a = 0; a + firstSound + overlap <= frames; ++a) {
        size_t b = 0;
        while (b < frames && recorded[2 * b] == synthAt(b, a, 0) && recorded[2 * b + 1] == synthAt(b, a, 1))
            ++b;
        if (b + overlap > frames)
            continue;
        bool match = true;
        for (size_t n = 0; n < frames && match; ++n) {
            for (int side = 0; side < 2 && match; ++side) {
                const float s = synthAt(n, a, side);
                const std::optional<float> m = movieAt(n, b, side);
                match = recorded[2 * n + side] == (m ? s + *m : s);
            }
        }
        if (match)
            return Alignment{a, b};
    }
    return std::nullopt;
}

TEST(SynthProgram, TheProgramsSoundIsRecordedAsTheEngineAndTheMovieMakeIt)
{
    const auto device = std::filesystem::path(::testing::TempDir()) / ("sound-driver-" + std::to_string(::getpid()));
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);
    ::unsetenv("LY1_MOVIE_AUDIO");
    ::unsetenv("LY1_TRACE");
    const auto movieDump = std::filesystem::path(device.string() + "-movie");
    ::setenv("LY1_MOVIE_DUMP", movieDump.c_str(), 1);

    const recomp::ElfImage elf = recomp::loadElfFile(SOUND_DRIVER_ELF);
    static const GameAddresses addresses{symbol(elf, "synthPoll"), symbol(elf, "synthHandlerWord"),
                                         symbol(elf, "synthReplyBuffer"), 0, 0, 0, 0x14};
    ASSERT_EQ(symbol(elf, "sceSdRemote"), kSoundRemoteEntry);

    auto runtime = std::make_unique<PS2Runtime>(guest_module_sound_driver_module::moduleDescriptor);
    ASSERT_TRUE(runtime->memory.initialize());
    ASSERT_TRUE(runtime->syncCoreSubsystems());
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runtime->loadELF(SOUND_DRIVER_ELF));
    ::testing::internal::GetCapturedStdout();

    const std::vector<uint8_t> tone = toneAdpcm();
    uint8_t* rdram = runtime->memory.rdram;
    const uint32_t toneBytes = uint32_t(tone.size());
    std::memcpy(rdram + symbol(elf, "tone"), tone.data(), tone.size());
    std::memcpy(rdram + symbol(elf, "toneBytes"), &toneBytes, 4);
    const std::vector<int16_t> pcm = moviePcm();
    ASSERT_TRUE(runtime->writeIopMemory(kMovieBuffer, pcm.data(), kMovieBytes));

    runtime->muteAudio = false;
    installSynth(*runtime, addresses, 0);
    installMovieAudio(*runtime);

    // The device has played a while before the program starts.
    std::error_code ec;
    for (int i = 0; i < 2000 && std::filesystem::file_size(device, ec) < 8 * 3000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EeKernel& kernel = runtime->eeKernel();
    ::testing::internal::CaptureStdout();
    kernel.reset(rdram, runtime->context);
    kernel.runScheduler();
    const std::string out = ::testing::internal::GetCapturedStdout();

    // The recording goes on for a few movie loops past the program's end.
    const uintmax_t atExit = std::filesystem::file_size(device, ec);
    for (int i = 0; i < 2000 && std::filesystem::file_size(device, ec) < atExit + 8 * kFramesAfterExit; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    closeAudioDevice();

    EXPECT_THAT(out, HasSubstr("module 1\nbind 0\nupload 0\nsound 0\nstream 0\n"));
    EXPECT_THAT(out, HasSubstr("reply 13: no data, buffer 0\n"));
    EXPECT_THAT(out, HasSubstr("reply 9: 8 bytes at the reply buffer 1, first 6\n"));
    EXPECT_THAT(out, HasSubstr("reply 0: 12 bytes at the reply buffer 1, words 3 0 16384\n"));
    EXPECT_THAT(out, HasSubstr("replies 1, polls chained 1\n"));
    EXPECT_THAT(out, HasSubstr("movie 0 status 100000, then moving 1\n"));

    const std::vector<float> recorded = readFloats(device);
    std::filesystem::remove(device);
    ASSERT_GT(recorded.size(), 2 * kFramesAfterExit);
    const std::vector<float> synth = engineAlone(tone, recorded.size() / 2);
    const std::optional<Alignment> found = align(recorded, synth, pcm);
    float loudest = 0.0f;
    for (float v : synth)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.1f) << "the engine alone plays the tone";
    ASSERT_TRUE(found) << "the recording is not the engine's output plus the movie's PCM";

    // LY1_MOVIE_DUMP holds the movie's frames as played: left, right, from the buffer's start, looping.
    std::ifstream in(movieDump, std::ios::binary);
    std::vector<int16_t> dumped(4 * kMovieFrames);
    in.read(reinterpret_cast<char*>(dumped.data()), std::streamsize(dumped.size() * 2));
    ASSERT_TRUE(in) << "two loops of the movie in its dump";
    for (uint32_t frame = 0; frame < 2 * kMovieFrames; ++frame) {
        const uint32_t f = frame % kMovieFrames, unit = f / 256, k = f % 256;
        ASSERT_EQ(dumped[2 * frame], pcm[512 * unit + k]) << frame;
        ASSERT_EQ(dumped[2 * frame + 1], pcm[512 * unit + 256 + k]) << frame;
    }
    std::filesystem::remove(movieDump);
}

}  // namespace
