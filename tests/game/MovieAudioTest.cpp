// Movie audio: the sound-remote's block-transfer commands answered from the
// per-core record, and the PCM read from IOP memory mixed at the set volumes.
#include "MovieAudio.h"
#include "PS2Runtime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lyr;

constexpr uint32_t kBase = 0x100000;
constexpr uint32_t kEntries = (kSoundRemoteEntry - kBase) / 4 + 4;
constexpr uint32_t kBuffer = 0x100000;  // IOP address of the PCM
constexpr uint32_t kIopRamBytes = 0x200000;

std::vector<GuestFunction> table(kEntries);
int runtimeRemoteCalls = 0;

void runtimeRemote(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ++runtimeRemoteCalls;
    ctx->pc = ctx->gpr[31].u32[0];
}

class MovieAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("LY1_MOVIE_AUDIO");
        detail::resetMovieAudio();
        std::fill(table.begin(), table.end(), nullptr);
        table[(kSoundRemoteEntry - kBase) / 4] = &runtimeRemote;
        runtimeRemoteCalls = 0;
        runtime = std::make_unique<PS2Runtime>(
            GuestModuleDescriptor{table.data(), kBase, kBase + 4 * kEntries, kEntries, "movie"});
        ASSERT_TRUE(runtime->memory.initialize());
        ASSERT_TRUE(runtime->syncCoreSubsystems());
        installMovieAudio(*runtime);
    }
    void TearDown() override
    {
        detail::resetMovieAudio();
        ::unsetenv("LY1_MOVIE_AUDIO");
        ::unsetenv("LY1_MOVIE_DUMP");
    }

    // One remote call through the hooked table entry; answers $v0.
    int32_t remote(uint32_t command, uint32_t param, uint32_t value = 0, uint32_t address = 0, uint32_t size = 0,
                   uint32_t start = 0)
    {
        R5900Context& ctx = runtime->context;
        const uint32_t args[] = {0, command, param, value, address, size, start};
        for (int i = 0; i < 7; ++i)
            ctx.gpr[4 + i].u64[0] = args[i];
        ctx.gpr[2].u64[0] = 0x5A5A;
        ctx.gpr[31].u64[0] = 0x123450;
        runtime->lookupFunction(kSoundRemoteEntry)(runtime->memory.rdram, &ctx, runtime.get());
        EXPECT_EQ(ctx.pc, 0x123450u);
        return int32_t(ctx.gpr[2].u32[0]);
    }
    int32_t start(int core, uint32_t mode, uint32_t address, uint32_t size, uint32_t startAt = 0)
    {
        return remote(0x80E0, uint32_t(core), mode, address, size, startAt);
    }
    uint32_t status(int core) { return uint32_t(remote(0x8100, uint32_t(core))); }
    std::vector<float> mix(std::size_t frames)
    {
        std::vector<float> out(2 * frames, 0.0f);
        mixMovieAudio(out.data(), frames);
        return out;
    }
    // Units of 256 left then 256 right samples, each sample its frame number (and its negation on the right).
    void fillPcm(uint32_t address, uint32_t units)
    {
        std::vector<int16_t> unit(512);
        for (uint32_t u = 0; u < units; ++u) {
            for (int j = 0; j < 256; ++j) {
                unit[j] = int16_t(u * 256 + j);
                unit[256 + j] = int16_t(-(int(u) * 256 + j));
            }
            ASSERT_TRUE(runtime->writeIopMemory(address + u * 1024, unit.data(), 1024));
        }
    }

    std::unique_ptr<PS2Runtime> runtime;
};

TEST_F(MovieAudio, BlockTransferCommandsAndStatus)
{
    // Size rounded down to whole units; looping; status at the start at once.
    EXPECT_EQ(start(0, 0x10, kBuffer, 0x4FFF), 0);
    EXPECT_EQ(detail::movieAudioChannel(0).size, 0x4C00u);
    EXPECT_EQ(detail::movieAudioChannel(0).looping, 1);
    EXPECT_EQ(status(0), kBuffer);
    mix(1024);
    EXPECT_EQ(status(0), kBuffer + 0x1000);

    // Bit 24 from the second half on, back to the start after the whole buffer.
    EXPECT_EQ(start(1, 0x10, kBuffer, 0x4000), 0);
    mix(2047 - 1024);  // core 1 is at frame 1023
    EXPECT_EQ(status(1), kBuffer + 0xC00);
    mix(1025);
    EXPECT_EQ(status(1), kBuffer + 0x2000 + 0x1000000);
    mix(2048);
    EXPECT_EQ(status(1), kBuffer);
    EXPECT_EQ(detail::movieAudioChannel(1).position, 4096u);

    // Mode 3 starts at the unit holding the start address.
    EXPECT_EQ(start(0, 3, kBuffer, 0x4000, kBuffer + 0x1234), 0);
    EXPECT_EQ(detail::movieAudioChannel(0).position, 0x400u);
    EXPECT_EQ(start(0, 3, kBuffer, 0x4000, kBuffer - 4), 0);
    EXPECT_EQ(detail::movieAudioChannel(0).position, 0u) << "a start address before the buffer starts at 0";

    // Stop answers the status it had, then a second stop answers 0.
    mix(256);
    EXPECT_EQ(uint32_t(start(0, 2, 0, 0)), kBuffer + 0x400);
    EXPECT_EQ(start(0, 2, 0, 0), 0);
    EXPECT_EQ(detail::movieAudioChannel(0).active, 0);

    // Refused starts leave the channel alone.
    EXPECT_EQ(start(0, 0, 0, 0x1000), -1);
    EXPECT_EQ(start(0, 0, kBuffer, 0x3FF), -1);
    EXPECT_EQ(detail::movieAudioChannel(0).active, 0);
    EXPECT_EQ(runtimeRemoteCalls, 0) << "block transfers are answered here";

    // Other commands reach the runtime's handler.
    remote(0x8070, 0);
    EXPECT_EQ(runtimeRemoteCalls, 1);
}

TEST_F(MovieAudio, AOneShotTransferPlaysOut)
{
    fillPcm(kBuffer, 1);
    EXPECT_EQ(start(0, 0, kBuffer, 1024), 0);
    mix(256);
    EXPECT_EQ(status(0), kBuffer) << "the offset is taken modulo the size";
    EXPECT_EQ(detail::movieAudioChannel(0).active, 1);
    const std::vector<float> after = mix(1);
    EXPECT_EQ(detail::movieAudioChannel(0).active, 0);
    EXPECT_EQ(after[0], 0.0f);
}

TEST_F(MovieAudio, MixesAtTheSetVolumes)
{
    fillPcm(kBuffer, 2);
    remote(0x8010, 0x0F80, 0x4000);  // core 0 left at about half
    remote(0x8010, 0x1081, 0x7FFF);  // core 1 right at full
    EXPECT_EQ(runtimeRemoteCalls, 2) << "parameters are passed on";
    EXPECT_FLOAT_EQ(detail::movieAudioVolume(0, 0), 0x4000 / 32767.0f);
    EXPECT_FLOAT_EQ(detail::movieAudioVolume(1, 1), 1.0f);
    remote(0x8010, 0x0F81, 0x7FFF);
    EXPECT_FLOAT_EQ(detail::movieAudioVolume(1, 0), 1.0f);

    start(0, 0x10, kBuffer, 0x800);
    mix(300);  // across a unit boundary
    const std::vector<float> out = mix(4);
    for (int j = 0; j < 4; ++j) {
        const int frame = 300 + j;
        EXPECT_FLOAT_EQ(out[2 * j], float(frame) * (0x4000 / 32767.0f) / 32768.0f) << j;
        EXPECT_FLOAT_EQ(out[2 * j + 1], float(-frame) / 32768.0f) << j;
    }
    // Both cores add into the same output.
    start(1, 0x10, kBuffer, 0x800);
    const std::vector<float> both = mix(1);
    EXPECT_FLOAT_EQ(both[0], 304.0f * (0x4000 / 32767.0f) / 32768.0f + 0.0f);
}

TEST_F(MovieAudio, ABufferOutsideIopRamEndsItsTransfer)
{
    fillPcm(kIopRamBytes - 1024, 1);
    EXPECT_EQ(start(0, 0x10, kIopRamBytes - 1024, 0x800), 0);
    const std::vector<float> out = mix(512);
    EXPECT_EQ(detail::movieAudioChannel(0).active, 0);
    EXPECT_EQ(detail::movieAudioChannel(0).position, 256u);
    EXPECT_EQ(out[2 * 255], 255.0f / 32768.0f);
    EXPECT_EQ(out[2 * 256], 0.0f);
}

TEST_F(MovieAudio, OffMixesNothingAndKeepsThePosition)
{
    ::setenv("LY1_MOVIE_AUDIO", "off", 1);
    fillPcm(kBuffer, 1);
    EXPECT_EQ(start(0, 0x10, kBuffer, 0x400), 0);
    const std::vector<float> out = mix(100);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(detail::movieAudioChannel(0).position, 0u);
    EXPECT_EQ(status(0), kBuffer);
}

TEST_F(MovieAudio, ADumpTargetThatIsNoRegularFileIsLeftAloneWithoutAWord)
{
    // A FIFO with no reader would hold the mixing thread in open() for good,
    // and the game's sound-remote calls behind the same lock.
    const std::string suffix = "-" + std::to_string(::getpid());
    const std::filesystem::path fifo = std::filesystem::temp_directory_path() / ("movie-dump-fifo" + suffix);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("movie-dump-folder" + suffix);
    std::filesystem::remove(fifo);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    fillPcm(kBuffer, 1);
    for (const auto& target : {fifo, folder}) {
        SCOPED_TRACE(target.string());
        detail::resetMovieAudio();  // the dump is looked for once
        runtime->replaceFunction(kSoundRemoteEntry, &runtimeRemote);
        installMovieAudio(*runtime);
        ::setenv("LY1_MOVIE_DUMP", target.c_str(), 1);
        EXPECT_EQ(start(0, 0x10, kBuffer, 0x400), 0);
        ::testing::internal::CaptureStderr();
        const std::vector<float> out = mix(4);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no dump, and nothing reported";
        EXPECT_EQ(out[2], 1.0f / 32768.0f) << "the movie sound still plays";
        mix(4);
        EXPECT_EQ(status(0), kBuffer);
    }
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove(fifo);
    std::filesystem::remove(folder);
}

}  // namespace
