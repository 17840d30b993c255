// The disc reader guest program, recompiled and started through the program
// entry: with an ISO image on its command line, with loose files beside it,
// and with a broken image.
#include "DiscTestFiles.h"
#include "ProgramEntry.h"
#include "disc/CdFiles.h"
#include "disc/DiscImage.h"
#include "disc_reader_module_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace disc_test;
using testing::HasSubstr;
namespace fs = std::filesystem;

std::string fnv1a(const Bytes& bytes)
{
    uint32_t hash = 2166136261u;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

class DiscProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Each run starts as a new process would, whatever ran before it here.
        configureDisc(fs::path(), fs::path());
        resetCdFileSearch();
    }

    int run(std::vector<std::string> args)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = runProgram(args, guest_module_disc_reader_module::moduleDescriptor);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return code;
    }

    void expectBothFilesRead()
    {
        EXPECT_THAT(out, HasSubstr("disc: read NOTES.BIN size 7000 sum " + fnv1a(notes) + "\n")) << err;
        // 150 sectors in blocking reads of at most 100.
        EXPECT_THAT(out, HasSubstr("disc: streamed MOVIE.PSS size " + std::to_string(movie.size()) + " sum " +
                                   fnv1a(movie) + " in 2 reads\n"))
            << err;
        EXPECT_THAT(out, HasSubstr("disc: done\n"));
    }

    ScratchFolder scratch;
    const Bytes notes = patterned(7000, 11);
    const Bytes movie = patterned(150 * kCdSectorBytes - 300, 12);
    std::string out;
    std::string err;
};

TEST_F(DiscProgram, ReadsAndStreamsFilesOfTheImageOnItsCommandLine)
{
    const fs::path image = scratch.write("disc.iso", IsoImageBuilder()
                                                         .addRootFile({"MOVIE.PSS;1", movie, {}})
                                                         .addFolder("DATA", {{"NOTES.BIN;1", notes, {}}})
                                                         .build());
    ASSERT_EQ(run({"lyrport", DISC_READER_ELF, image.string(), "--hidden", "--mute"}), kExitSuccess) << err;
    expectBothFilesRead();
    EXPECT_THAT(err, HasSubstr("[sceCdStStart] lbn=0x14 endLbn=0xaa rate=2700 sectors/s buffer=64 sectors bank=16"));
    // 45 sectors a V-blank into a 64-sector ring of 16-sector banks: the
    // blocking read of 100 waits one V-blank at a time and takes whole banks
    // until the rest fits.
    EXPECT_THAT(err, HasSubstr("[sceCdStRead] requested=100 accumulated=32 chunk=32 buffered=0 lbn=0x14 end=0xaa\n"
                               "[sceCdStRead] requested=100 accumulated=80 chunk=48 buffered=0 lbn=0x34 end=0xaa\n"
                               "[sceCdStRead] requested=100 accumulated=100 chunk=20 buffered=32 lbn=0x64 end=0xaa\n"));
}

TEST_F(DiscProgram, ReadsLooseFilesBesideTheExecutableWithoutAnImage)
{
    const fs::path elf = scratch.root() / "disc_reader.elf";
    fs::copy_file(DISC_READER_ELF, elf);
    scratch.write("data/Notes.bin", notes);
    scratch.write("MOVIE.PSS", movie);
    ASSERT_EQ(run({"lyrport", elf.string(), "--hidden", "--mute"}), kExitSuccess) << err;
    expectBothFilesRead();
    EXPECT_THAT(out, HasSubstr("lsn=0x100000 size=0x1b58 sectors=0x4"));
}

TEST_F(DiscProgram, ABrokenImageEndsTheStartWithItsReason)
{
    const fs::path broken = scratch.write("broken.iso", Bytes(40 * kCdSectorBytes, 0x5A));
    EXPECT_EQ(run({"lyrport", DISC_READER_ELF, broken.string(), "--hidden", "--mute"}), kExitFailure);
    EXPECT_THAT(err, HasSubstr("disc image \"" + broken.string() + "\": no ISO 9660 volume descriptor\n"));
    EXPECT_THAT(out, testing::Not(HasSubstr("disc: ")));
}

}  // namespace
