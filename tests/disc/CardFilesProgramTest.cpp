// The card program, recompiled and started as the disc check starts the game:
// an ISO image and "--mc" with a card folder. It saves, lists and reads back
// a card file and reads and writes files through the file-I/O functions.
#include "DiscTestFiles.h"
#include "ProgramEntry.h"
#include "card_files_module_module.h"
#include "disc/CdFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace disc_test;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Runs the whole recompiled program once inside the test process and then judges it from outside,
// by its captured output and by the files it leaves on the host. A scratch folder holds the ELF,
// the disc image and the card folder, so the paths handed to runProgram lie in it. The disc
// configuration is shared by the process, so the test clears it before the run and again after it.
// A text within one HasSubstr must appear unbroken, but separate expectations say nothing of the
// order between them.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

TEST(CardFilesProgram, SavesListsAndReadsBackThroughTheCardAndFileFunctions)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    configureDisc(fs::path(), fs::path());
    resetCdFileSearch();
    ScratchFolder scratch;
    // The ELF gets a folder of its own because host0: paths start there: hello.txt lies beside it,
    // and outside.txt one level up, where only a path with ".." could reach it.
    const fs::path elf = scratch.root() / "game" / "card_files.elf";
    fs::create_directories(elf.parent_path());
    fs::copy_file(CARD_FILES_ELF, elf);
    scratch.write("game/hello.txt", text("hello from the host"));
    scratch.write("outside.txt", text("must stay unread"));
    const fs::path image = scratch.write(
        "disc.iso", IsoImageBuilder().addFolder("DATA", {{"SONG.TXT;1", text("a song from the disc"), {}}}).build());
    const fs::path cards = scratch.root() / "memcards";
    fs::create_directories(cards);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runProgram({"lyrport", elf.string(), image.string(), "--mc", cards.string(), "--hidden", "--mute"},
                                guest_module_card_files_module::moduleDescriptor);
    // Both captures are ended before the first ASSERT, which would leave the test with them still
    // running.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    configureDisc(fs::path(), fs::path());
    ASSERT_EQ(code, kExitSuccess) << err;

    EXPECT_THAT(out, HasSubstr("card: getinfo -> sync 1 cmd 1 result 0\ncard: type 2 free 8192 format 1\n"));
    EXPECT_THAT(out, HasSubstr("card: mkdir -> sync 1 cmd 11 result 0\n"));
    // The text "score 4242 streak 17" is 20 bytes long, hence result 20 for the write.
    EXPECT_THAT(out, HasSubstr("[MC] Sync cmd=2 result=1\ncard: open for writing -> sync 1 cmd 2 result 1\n"
                               "[MC] Sync cmd=6 result=20\ncard: write -> sync 1 cmd 6 result 20\n"
                               "[MC] Sync cmd=3 result=0\ncard: close -> sync 1 cmd 3 result 0\n"));
    // The three results are '.', '..' and SCORE.DAT.
    EXPECT_THAT(out, HasSubstr("[MC] GetDir port=0 '/LYRSAVE/*' maxent=8 -> result=3\n"));
    EXPECT_THAT(out, HasSubstr("card: entry '.' size 0 attr 0x80a3\ncard: entry '..' size 0 attr 0x80a3\n"
                               "card: entry 'SCORE.DAT' size 20 attr 0x8093\n"));
    EXPECT_THAT(out, HasSubstr("card: open for reading -> sync 1 cmd 2 result 2\n"));
    EXPECT_THAT(out, HasSubstr("card: read back 'score 4242 streak 17'\n"));
    EXPECT_THAT(out, HasSubstr("fio: cdrom0:\\DATA\\SONG.TXT;1 fd 3 read 20 'a song from the disc' close 0\n"));
    EXPECT_THAT(out, HasSubstr("fio: host0:hello.txt fd 4 read 19 'hello from the host' close 0\n"));
    EXPECT_THAT(out, HasSubstr("fio: open host0:../outside.txt -> -1\n"));
    EXPECT_THAT(out, HasSubstr("fio: mkdir 0 open -1\nfio: open 5 write 20 close 0\n"));
    EXPECT_THAT(out, HasSubstr("fioMkdir: Created directory '" + (elf.parent_path() / "out").string() + "'\n"));
    EXPECT_THAT(out, HasSubstr("fio: getstat 0 mode 0x17 size 19\ncard: done\n"));

    EXPECT_EQ(contents(cards / "LYRSAVE" / "SCORE.DAT"), "score 4242 streak 17");
    // The host iterator leaves out "." and "..", so a count of 1 means that saving left no second
    // file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(cards / "LYRSAVE"), fs::directory_iterator()), 1);
    EXPECT_EQ(contents(elf.parent_path() / "out" / "written.txt"), "score 4242 streak 17");
}

}  // namespace
