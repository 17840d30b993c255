// The card-server program, recompiled and run with a card folder: it loads
// the card, controller-manager and sound-library modules (absent, so the
// built-in servers answer), saves and reads back a file through card-server
// RPC calls, asks the controller manager its version, reads the ROM version
// and starts a voice on a VAG sample it read from the disc folder.
#include "GuestProgramRun.h"
#include "HostPaths.h"
#include "card_server_module_module.h"
#include "raylib.h"
#include "stubs/IopSoundBank.h"
#include "stubs/Sif.h"
#include "stubs/SifModules.h"
#include "stubs/SifRpc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

constexpr uint32_t kSampleFrames = 6;
constexpr uint32_t kSampleRate = 22050;

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A VAG file: the 48-byte header (big-endian sizes) and frames of a ramp.
void writeVag(const fs::path& path)
{
    std::vector<uint8_t> image = {'V', 'A', 'G', 'p'};
    image.resize(48 + kSampleFrames * 16, 0);
    const uint32_t dataSize = kSampleFrames * 16;
    for (int i = 0; i < 4; ++i) {
        image[12 + i] = uint8_t(dataSize >> (24 - 8 * i));
        image[16 + i] = uint8_t(kSampleRate >> (24 - 8 * i));
    }
    for (uint32_t f = 0; f < kSampleFrames; ++f)
        for (uint32_t b = 2; b < 16; ++b)
            image[48 + f * 16 + b] = 0x21;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
}

class CardServerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lyr-card-server-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        saved = getHostPaths();
    }
    void TearDown() override
    {
        setHostPaths(saved);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root;
    HostPaths saved;
};

TEST_F(CardServerProgram, SavesThroughTheBuiltInServersAndPlaysTheSampleItRead)
{
    const fs::path elf = root / "game" / "card_server.elf";
    const fs::path cards = root / "memcards";
    fs::create_directories(elf.parent_path());
    fs::create_directories(cards);
    fs::copy_file(CARD_SERVER_ELF, elf);
    writeVag(elf.parent_path() / "SOUND" / "CLAP.VAG");

    resetRpcStateForTests();
    clearSifModuleList();
    auto runtime = guest_program::loadProgram(guest_module_card_server_module::moduleDescriptor, elf.string());
    ASSERT_TRUE(runtime);
    HostPaths paths = getHostPaths();
    paths.memcardRoot = cards;
    setHostPaths(paths);
    resetSifState();
    // The built-in window's sound path, on SDL's dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitAudioDevice();
    ASSERT_TRUE(IsAudioDeviceReady());
    runtime->soundBank.setAudioReady(true);

    const guest_program::StillClockRun run = guest_program::runOnStillClock(*runtime);
    const auto& [out, err] = run.output;
    EXPECT_FALSE(run.runaway);

    // No module file on the disc: the built-in servers stand in for all three.
    for (const char* module : {"MCSERV", "DBCMAN", "LIBSD"})
        EXPECT_THAT(out, HasSubstr(std::string("ref=1 path=\"cdrom0:\\MODULES\\") + module + ".IRX;1\"\n"));
    EXPECT_THAT(out, HasSubstr("modules: mcserv 1 dbcman 1\n"));
    EXPECT_THAT(out, HasSubstr("card: bind 0 bound 1\ncard: init 0 0x205 0x206\n"));
    EXPECT_THAT(out, HasSubstr("card: getinfo 0 type 2 free 8192 format 1\n"));
    EXPECT_THAT(out, HasSubstr("card: mkdir 0\ncard: open 1 write 23 close 0\n"));
    EXPECT_THAT(out, HasSubstr("card: open 2 read 23 'LYR1best 2440 streak 31'\ncard: close 0\n"));
    EXPECT_THAT(out, HasSubstr("card: unknown -5 short block -5\n"));
    EXPECT_THAT(err, HasSubstr("MCSERV unknown RPC sid=0x80000400 function=0x7 send=0x"));
    EXPECT_THAT(out, HasSubstr("dbcman: bind 0 bound 1\ndbcman: version 0x310 0x310 0x310 0x310\n"));
    EXPECT_THAT(err, HasSubstr("[DBCMAN:HLE] check-version reply=0x310"));
    EXPECT_THAT(out, HasSubstr("rom: fd 1 read 14 '0200AC20040614' close 0 stat 0 size 14\n"));
    EXPECT_THAT(out, HasSubstr("sound: libsd 1 read 144 close 0\nsound: bind 0 bound 1\nsound: start 0\ndone\n"));

    EXPECT_EQ(contents(cards / "LYRSRV" / "BEST.DAT"), "LYR1best 2440 streak 31");
    EXPECT_EQ(std::distance(fs::directory_iterator(cards / "LYRSRV"), fs::directory_iterator()), 1);

    // The sample read to guest memory plays at half speed.
    const auto voices = runtime->soundBank.activeVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_FLOAT_EQ(voices[0].speed, 0.5f);
    const auto sample = runtime->soundBank.sampleAt(voices[0].key);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->pcm.size(), kSampleFrames * 28);
    EXPECT_EQ(sample->sampleRate, kSampleRate);
    runtime.reset();
    EXPECT_FALSE(IsAudioDeviceReady());
}

}  // namespace
