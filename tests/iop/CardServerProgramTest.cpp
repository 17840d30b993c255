// The card-server program, recompiled and started with a card folder: it
// loads the card and controller-manager modules (absent, so the built-in
// servers answer), saves and reads back a file through card-server RPC calls,
// asks the controller manager its version and reads the ROM version.
#include "HostPaths.h"
#include "ProgramEntry.h"
#include "card_server_module_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CardServerProgram, SavesThroughTheBuiltInCardServerAndReadsTheRomVersion)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string pattern = (fs::temp_directory_path() / "lyr-card-server-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path elf = root / "game" / "card_server.elf";
    const fs::path cards = root / "memcards";
    fs::create_directories(elf.parent_path());
    fs::create_directories(cards);
    fs::copy_file(CARD_SERVER_ELF, elf);
    const HostPaths saved = getHostPaths();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runProgram({"lyrport", elf.string(), "--mc", cards.string(), "--hidden", "--mute"},
                                guest_module_card_server_module::moduleDescriptor);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    setHostPaths(saved);
    const std::string saveFile = contents(cards / "LYRSRV" / "BEST.DAT");
    const auto entries = std::distance(fs::directory_iterator(cards / "LYRSRV"), fs::directory_iterator());
    fs::remove_all(root);
    ASSERT_EQ(code, kExitSuccess) << err;

    // No module file on the disc: the built-in servers stand in for both.
    EXPECT_THAT(out, HasSubstr("[SIF module] load-emulated id=1073741824 ref=1 "
                               "path=\"cdrom0:\\MODULES\\MCSERV.IRX;1\"\n"));
    EXPECT_THAT(out, HasSubstr("[SIF module] load-emulated id=1073741825 ref=1 "
                               "path=\"cdrom0:\\MODULES\\DBCMAN.IRX;1\"\n"));
    EXPECT_THAT(out, HasSubstr("modules: mcserv 1 dbcman 1\n"));
    EXPECT_THAT(out, HasSubstr("card: bind 0 bound 1\ncard: init 0 0x205 0x206\n"));
    EXPECT_THAT(out, HasSubstr("card: getinfo 0 type 2 free 8192 format 1\n"));
    EXPECT_THAT(out, HasSubstr("card: mkdir 0\ncard: open 1 write 23 close 0\n"));
    EXPECT_THAT(out, HasSubstr("card: open 2 read 23 'LYR1best 2440 streak 31'\ncard: close 0\n"));
    EXPECT_THAT(out, HasSubstr("card: unknown -5 short block -5\n"));
    EXPECT_THAT(err, HasSubstr("MCSERV unknown RPC sid=0x80000400 function=0x7 send=0x"));
    EXPECT_THAT(out, HasSubstr("dbcman: bind 0 bound 1\ndbcman: version 0x310 0x310 0x310 0x310\n"));
    EXPECT_THAT(err, HasSubstr("[DBCMAN:HLE] check-version reply=0x310"));
    EXPECT_THAT(out, HasSubstr("rom: fd 1 read 14 '0200AC20040614' close 0 stat 0 size 14\ndone\n"));

    EXPECT_EQ(saveFile, "LYR1best 2440 streak 31");
    EXPECT_EQ(entries, 1);
}

}  // namespace
