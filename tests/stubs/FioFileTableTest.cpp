// The guest's open files and the file-I/O functions: ROM, disc-image and host
// files, descriptors, seeks, status records and the VAG samples handed to the
// IOP's sound bank.
#include "DiscTestFiles.h"
#include "FileSizeLimit.h"
#include "PS2Runtime.h"
#include "disc/CdFiles.h"
#include "stubs/FioFileTable.h"
#include "stubs/FioFunctions.h"
#include "stubs/GuestMemory.h"
#include "stubs/IopSoundBank.h"
#include "stubs/RomFileSet.h"
#include "stubs/Stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

using namespace disc_test;
namespace fs = std::filesystem;

// Guest flag values, not the host's open() constants. The two lowest bits are the access and kRW
// is kR and kW together, so flags & kW is true for both ways of writing; the others are modifiers
// added to an access.
constexpr uint32_t kR = 0x1, kW = 0x2, kRW = 0x3, kAppend = 0x100, kCreate = 0x200, kTrunc = 0x400, kExcl = 0x800;
// The three guest addresses lie 0x10000 bytes apart, so the largest block put at kBufferAddress
// here (10000 bytes, or pieces reaching 0x113400) cannot run into the status record at 0x120000.
constexpr uint32_t kPathAddress = 0x100000;
constexpr uint32_t kBufferAddress = 0x110000;
constexpr uint32_t kStatAddress = 0x120000;

// A file that is missing or cannot be opened gives an empty string, so comparing with a non-empty
// text also proves that the file exists.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tests work at two levels. open() and table drive a FioFileTable directly, with the fixture's own
// rom and folders; guestOpen() and call() go through the guest functions, which see only the
// runtime passed to them. A descriptor from one level means nothing at the other.
class FioFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Status records hold local time, so the zone is fixed before any is made; tzset() makes
        // the C library take up the new value. Without it the expected hours would depend on the
        // machine.
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(runtime.memory.initialize());
        rdram = runtime.memory.rdram;
        resetR5900Context(ctx);
        // No image, only the loose disc folder; a test that wants an image configures it itself.
        configureDisc(fs::path(), scratch.root() / "disc");
        // The current paths are read first and only two roots replaced, so whatever else the
        // record holds is kept.
        HostPaths paths = getHostPaths();
        paths.hostRoot = scratch.root() / "host";
        paths.memcardRoot = scratch.root() / "memcards";
        setHostPaths(paths);
        // Taken after setHostPaths(), so that the record names the scratch folders.
        folders = currentHostPathRecord();
        resetCdFileSearch();
        // Four bytes, the size the ROM test expects from its read, its seek to the end and its
        // status.
        rom.setFile("ROMVER", {'0', '1', '6', '0'});
    }
    // The disc configuration is set through a free function and outlives the fixture, so it is
    // emptied before the scratch folder goes.
    void TearDown() override { configureDisc(fs::path(), fs::path()); }

    int32_t open(const std::string& path, uint32_t flags) { return table.open(path, flags, folders, rom); }

    // A file-I/O function called as the guest calls it.
    int64_t call(void (*fn)(uint8_t*, R5900Context*, PS2Runtime*), std::initializer_list<uint64_t> args,
                 PS2Runtime* on = nullptr)
    {
        // A test with a second runtime passes it in on; the register context is the fixture's in
        // either case.
        PS2Runtime& target = on ? *on : runtime;
        // There are registers for three arguments and no check on the count, so a caller must not
        // pass more. Registers for arguments left out keep their values from the call before.
        static constexpr int kRegisters[3] = {guest_reg::a0, guest_reg::a1, guest_reg::a2};
        int slot = 0;
        for (uint64_t v : args) {
            // Both halves of the 128-bit register are set, so nothing left from an earlier call
            // reaches the function in the upper one.
            ctx.gpr[kRegisters[slot]].u64[0] = v;
            ctx.gpr[kRegisters[slot++]].u64[1] = 0;
        }
        fn(target.memory.rdram, &ctx, &target);
        // Checked on each call: a function must write the whole of $v0, upper half included, even
        // when it answers -1.
        EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[1], 0u);
        // The full 64 bits are read as signed, so a test expecting -1 also demands that a 32-bit
        // -1 was sign-extended.
        return ctx.gpr[guest_reg::v0].s64[0];
    }
    int64_t guestOpen(const std::string& path, uint32_t flags)
    {
        // The extra byte copies the terminating zero; without it the end of a longer earlier path
        // would remain attached. The path goes into the fixture's own runtime, not into a second
        // one.
        std::memcpy(rdram + kPathAddress, path.c_str(), path.size() + 1);
        return call(ps2_stubs::fioOpen, {kPathAddress, flags});
    }

    // Declared first and so destroyed last: table and runtime, and any files they still hold open,
    // go while the folder object is alive.
    ScratchFolder scratch;
    FioFileTable table;
    RomFileSet rom;
    HostPathRecord folders;
    PS2Runtime runtime;
    // Points into the runtime's memory and is set once initialize() has succeeded.
    uint8_t* rdram = nullptr;
    R5900Context ctx{};
};

// Closing 3 does not bring it back: the next open answers 5. A guest that keeps a stale number
// therefore gets -1 instead of somebody else's file, until the numbers wrap.
TEST_F(FioFiles, DescriptorsStartAtThreeAndAreNotReused)
{
    scratch.write("host/a.bin", Bytes(4, 1));
    EXPECT_EQ(open("host0:a.bin", kR), 3);
    EXPECT_EQ(open("host0:a.bin", kR), 4);
    EXPECT_EQ(table.close(3), 0);
    EXPECT_EQ(table.close(3), -1);
    EXPECT_EQ(open("host0:a.bin", kR), 5);
    EXPECT_EQ(open("host0:missing", kR), -1);
    EXPECT_EQ(open("host0:a.bin", kR), 6);  // a failed open takes no number
    // Past the largest int32 the numbers wrap to 3, around the open ones.
    table.setNextDescriptor(INT32_MAX);
    EXPECT_EQ(open("host0:a.bin", kR), INT32_MAX);
    // 3 was closed above, so it is free again after the wrap.
    EXPECT_EQ(open("host0:a.bin", kR), 3);
    // 4, 5 and 6 are still open, so the search passes over them and takes 7.
    EXPECT_EQ(open("host0:a.bin", kR), 7);
}

// The cases run in order and share old.bin, each starting from what the one before left: "old"
// becomes "NEW" by overwriting its three bytes, "NEWNEW" by appending, "NEW" again by truncating,
// and stays so when the read-only open refuses the write. Reordering them changes the expected
// contents.
TEST_F(FioFiles, HostFilesOpenByTheirFlags)
{
    scratch.write("host/old.bin", Bytes{'o', 'l', 'd'});
    struct Case {
        const char* path;
        uint32_t flags;
        bool opens;
        const char* after;  // contents after writing "NEW" and closing; null: not checked
    } cases[] = {
        {"host0:missing.bin", kR, false, nullptr},
        {"host0:created.bin", kW | kCreate, true, "NEW"},
        {"host0:retry.bin", kRW | kCreate, true, "NEW"},  // "r+b" cannot create: the "w+b" retry does
        {"host0:old.bin", kW | kCreate | kExcl, false, nullptr},
        {"host0:old.bin", kRW, true, "NEW"},
        {"host0:old.bin", kW | kAppend, true, "NEWNEW"},
        {"host0:old.bin", kRW | kTrunc, true, "NEW"},
        {"host0:old.bin", 0, true, "NEW"},  // no access bits: read-only
        {"C:/tmp/native.bin", kW | kCreate, false, nullptr},
        {"host0:../escape.bin", kW | kCreate, false, nullptr},
    };
    for (const Case& c : cases) {
        const int32_t fd = open(c.path, c.flags);
        EXPECT_EQ(fd >= 3, c.opens) << c.path;
        // A refused open leaves nothing to write or close.
        if (fd < 3)
            continue;
        const int64_t written = table.write(fd, "NEW", 3);
        // A descriptor opened without kW still answers the write, with -1, and the file must keep
        // its contents.
        EXPECT_EQ(written, (c.flags & kW) ? 3 : -1) << c.path;
        EXPECT_EQ(table.close(fd), 0);
        // The host path is rebuilt from the part of the guest path after the device, so
        // host0:old.bin is looked for as host/old.bin.
        EXPECT_EQ(contents(scratch.root() / "host" / translateGuestPath(c.path).rest), c.after) << c.path;
    }
    // From the host folder, ../escape.bin would land here, directly in the scratch root.
    EXPECT_FALSE(fs::exists(scratch.root() / "escape.bin"));
}

// The order of the tests on the flags matters. For reading and writing, truncate beats append, and
// create alone still gives "r+b", which keeps an existing file's contents. For writing alone,
// append gives "ab", create or truncate "wb", and neither gives "r+b", because "wb" would empty
// the file. Without kW, create and truncate change nothing.
TEST(FioOpenModes, FlagsChooseTheStdioMode)
{
    struct Case {
        uint32_t flags;
        const char* mode;
    } cases[] = {
        {kRW | kTrunc, "w+b"}, {kRW | kTrunc | kAppend, "w+b"}, {kRW | kAppend, "a+b"}, {kRW | kCreate, "r+b"},
        {kRW, "r+b"},          {kW | kAppend, "ab"},            {kW | kCreate, "wb"},  {kW | kTrunc, "wb"},
        {kW, "r+b"},           {kR | kCreate | kTrunc, "rb"},   {0, "rb"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(hostOpenModeString(c.flags), c.mode) << std::hex << c.flags;
}

TEST_F(FioFiles, RomFilesAreReadOnlyMemoryFiles)
{
    // A ROM file refuses writing, a create flag and flags of 0, although a host file accepts 0 as
    // read-only.
    EXPECT_EQ(open("rom0:ROMVER", kW), -1);
    EXPECT_EQ(open("rom0:ROMVER", kR | kCreate), -1);
    EXPECT_EQ(open("rom0:ROMVER", 0), -1);
    EXPECT_EQ(open("rom0:NOTHERE", kR), -1);
    // Device and file name match in any case, and the leading backslash is dropped: this finds
    // ROMVER.
    const int32_t fd = open("ROM0:\\romver", kR);
    ASSERT_GE(fd, 3);
    char bytes[100] = {};
    // A read past the end is cut to the four bytes there are; the next one, at the end, answers 0
    // and not -1.
    EXPECT_EQ(table.read(fd, bytes, 100), 4);
    EXPECT_EQ(std::string(bytes, 4), "0160");
    EXPECT_EQ(table.read(fd, bytes, 100), 0);
    EXPECT_EQ(table.write(fd, "x", 1), -1);
    // The seeks run in order from position 4, where the reads stopped. Offset 2 from the start
    // gives 2, 1 from there gives 3, and -4 from 3 would be -1, so it fails. The end itself is a
    // valid position, one past it is not, and whence 3 is refused.
    struct Seek {
        int64_t offset;
        int32_t whence;
        int64_t answer;
    } seeks[] = {{0, 2, 4}, {1, 2, -1}, {-1, 0, -1}, {2, 0, 2}, {1, 1, 3}, {-4, 1, -1}, {0, 3, -1}};
    for (const Seek& s : seeks)
        EXPECT_EQ(table.seek(fd, s.offset, s.whence), s.answer) << s.offset << " from " << s.whence;
    // One byte is left after position 3, which shows that the two failed seeks at the end of the
    // list did not move it.
    EXPECT_EQ(table.read(fd, bytes, 100), 1);  // still at 3
    FioStatInfo info;
    // The status comes from the path alone and needs no open descriptor.
    EXPECT_TRUE(table.stat("rom0:ROMVER", folders, rom, info));
    EXPECT_EQ(info.size, 4u);
    EXPECT_TRUE(info.readOnly);
}

TEST_F(FioFiles, DiscPathsReadTheImageOrTheDiscFolderWithoutOne)
{
    const Bytes song = patterned(5000, 3);
    const fs::path image =
        scratch.write("disc.iso", IsoImageBuilder().addFolder("DATA", {{"SONG.BIN;1", song, {}}}).build());
    // The same path as in the image but with 10 bytes instead of 5000, so the length of a read
    // tells which source answered.
    scratch.write("disc/data/Song.bin", Bytes(10, 9));

    configureDisc(image, scratch.root() / "disc");
    // A folder in the image has a status but cannot be opened. Update access and flags of 0 are
    // refused too, while a create flag beside kR is tolerated, unlike for a ROM file.
    EXPECT_EQ(open("cdrom0:\\DATA;1", kR), -1);
    EXPECT_EQ(open("cdrom0:\\DATA\\SONG.BIN;1", kRW), -1);
    EXPECT_EQ(open("cdrom0:\\DATA\\SONG.BIN;1", 0), -1);
    int32_t fd = open("cdrom0:\\DATA\\SONG.BIN;1", kR | kCreate);
    ASSERT_GE(fd, 3);
    Bytes read(6000);
    // The end, 5000, is a valid position and 5001 is not. The seek back to 0 is needed before the
    // read below, which asks for 6000 bytes and gets 5000.
    EXPECT_EQ(table.seek(fd, 5000, 0), 5000);
    EXPECT_EQ(table.seek(fd, 5001, 0), -1);
    EXPECT_EQ(table.seek(fd, 0, 0), 0);
    EXPECT_EQ(table.read(fd, read.data(), read.size()), 5000);
    EXPECT_TRUE(std::equal(song.begin(), song.end(), read.begin()));
    EXPECT_EQ(table.write(fd, "x", 1), -1);
    FioStatInfo info;
    EXPECT_TRUE(table.stat("cdrom0:\\DATA", folders, rom, info));
    EXPECT_TRUE(info.isDirectory);
    EXPECT_EQ(info.size, 0u);

    // Without the image the same path finds the loose file, whatever its case.
    configureDisc(fs::path(), scratch.root() / "disc");
    fd = open("cdrom0:\\DATA\\SONG.BIN;1", kR);
    ASSERT_GE(fd, 3);
    EXPECT_EQ(table.read(fd, read.data(), read.size()), 10);
    EXPECT_FALSE(table.stat("host0:missing", folders, rom, info));
}

TEST_F(FioFiles, HostFileSeeksStayInside32Bits)
{
    scratch.write("host/f.bin", Bytes(100, 0));
    const int32_t fd = open("host0:f.bin", kR);
    // 1 << 31 is 2147483648, one more than the largest int32, so it is refused, though a host file
    // could be positioned there.
    EXPECT_EQ(table.seek(fd, int64_t(1) << 31, 0), -1);
    EXPECT_EQ(table.seek(fd, 0, 2), 100);
    // From 100, where the seek to the end left it, 10 back is 90.
    EXPECT_EQ(table.seek(fd, -10, 1), 90);
}

// What is written must stay out of sight under the save's own name until the file is closed, so an
// interrupted save leaves the old one whole.
TEST_F(FioFiles, CardFilesAreReplacedOnlyAtClose)
{
    scratch.write("memcards/SAVE.DAT", Bytes{'o', 'l', 'd'});
    const int32_t fd = open("mc0:SAVE.DAT", kW | kTrunc);
    ASSERT_GE(fd, 3);
    EXPECT_EQ(table.write(fd, "brand new", 9), 9);
    EXPECT_EQ(contents(scratch.root() / "memcards" / "SAVE.DAT"), "old");
    table.clear();  // as the runtime's end closes files
    EXPECT_EQ(contents(scratch.root() / "memcards" / "SAVE.DAT"), "brand new");
    // One entry: the save itself, with no working file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.root() / "memcards"), fs::directory_iterator()), 1);
}

// The guest's fflush(0) flushes every host stream, a card save's too: when
// that flush fails (the disk full) the stream drops what it held and only its
// error indicator says so; the close must still refuse the save.
TEST_F(FioFiles, ASaveAFlushOfEveryStreamCouldNotWriteIsNotPutInPlace)
{
    scratch.write("memcards/SAVE.DAT", Bytes{'o', 'l', 'd'});
    const std::string bytes(3000, 'n');
    std::memcpy(rdram + kBufferAddress, bytes.data(), bytes.size());
    const int64_t fd = guestOpen("mc0:SAVE.DAT", kW | kTrunc);
    ASSERT_GE(fd, 3);
    EXPECT_EQ(call(ps2_stubs::fioWrite, {uint64_t(fd), kBufferAddress, 3000}), 3000);  // held by the stream
    {
        // The limit ends with this block, before the close. The close then has room to write, so
        // it can fail only by having noticed the earlier error.
        FileSizeLimit full(1024);
        EXPECT_EQ(call(ps2_stubs::fflush, {0}), -1);
    }
    EXPECT_EQ(call(ps2_stubs::fioClose, {uint64_t(fd)}), -1);
    // Had the close ignored the error, a save lacking the 3000 bytes would have replaced the old
    // one.
    EXPECT_EQ(contents(scratch.root() / "memcards" / "SAVE.DAT"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.root() / "memcards"), fs::directory_iterator()), 1);
}

// The runtime's end closes the files the guest left open: a card save whose
// close fails there (the disk full) is said on standard error, as the card
// functions say theirs; a host file outside the card folders and a card file
// only read are not saves.
TEST_F(FioFiles, ACardSaveTheEndCannotCloseIsSaid)
{
    scratch.write("memcards/SAVE.DAT", Bytes{'o', 'l', 'd'});
    scratch.write("memcards/READ.DAT", Bytes{'r'});
    scratch.write("host/log.bin", Bytes{});
    struct Case {
        const char* path;
        uint32_t flags;
        const char* said;  // nullptr: nothing
    } cases[] = {
        {"mc0:SAVE.DAT", kW | kTrunc, "memcards/SAVE.DAT could not be written; the card keeps its old contents"},
        {"mc0:NEW.DAT", kW | kCreate, "memcards/NEW.DAT could not be written; the card has no file of that name"},
        {"mc0:READ.DAT", kR, nullptr},
        {"host0:log.bin", kW | kTrunc, nullptr},
    };
    const std::string bytes(3000, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int32_t fd = open(c.path, c.flags);
        ASSERT_GE(fd, 3);
        // READ.DAT is open for reading only, so there is nothing to write to it.
        if (c.flags != kR) {
            EXPECT_EQ(table.write(fd, bytes.data(), bytes.size()), 3000);  // held by the stream
        }
        std::string said;
        {
            // The 3000 bytes reach the disk only when clear() closes the file, so the limit has to
            // be in force there and not at the write.
            FileSizeLimit full(1024);
            testing::internal::CaptureStderr();
            table.clear();
            said = testing::internal::GetCapturedStderr();
        }
        if (c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        } else {
            // The failed close of the host file loses data too, yet nothing at all may be printed
            // for it.
            EXPECT_EQ(said, "");
        }
    }
    EXPECT_EQ(contents(scratch.root() / "memcards" / "SAVE.DAT"), "old");
    // A new save that fails must not leave even an empty file under its name.
    EXPECT_FALSE(fs::exists(scratch.root() / "memcards" / "NEW.DAT"));
}

TEST_F(FioFiles, AVagFileReadInPiecesIsRegisteredOnceAtClose)
{
    Bytes vag = patterned(5000, 5);
    // The tag in the first four bytes marks the data as VAG; the file's name plays no part, as
    // later.bin below shows.
    std::memcpy(vag.data(), "VAGp", 4);
    scratch.write("host/se.vag", vag);
    scratch.write("host/short.vag", Bytes(vag.begin(), vag.begin() + 40));
    const int64_t fd = guestOpen("host0:se.vag", kR);
    ASSERT_GE(fd, 3);
    EXPECT_EQ(call(ps2_stubs::fioRead, {uint64_t(fd), kBufferAddress, 2048}), 2048);
    // The 5000 bytes arrive as 2048, 1024, 1024 and a last 904, at addresses with gaps between
    // them. The sample therefore has to be gathered read by read; it does not lie in one piece in
    // guest memory.
    for (uint32_t piece = 1; piece <= 3; ++piece)
        call(ps2_stubs::fioRead, {uint64_t(fd), kBufferAddress + piece * 0x1000, 1024});
    // Nothing may be registered before the close, as the guest could still read more.
    EXPECT_EQ(runtime.soundBank.sampleCount(), 0u);
    EXPECT_EQ(call(ps2_stubs::fioClose, {uint64_t(fd)}), 0);
    ASSERT_EQ(runtime.soundBank.sampleCount(), 1u);
    // The sample is known by the address of the first read, not by those of the later pieces.
    EXPECT_TRUE(runtime.soundBank.sampleAt(kBufferAddress));
    EXPECT_EQ(call(ps2_stubs::fioClose, {uint64_t(fd)}), -1);

    const int64_t shortFd = guestOpen("host0:short.vag", kR);
    // The 40 bytes begin with the tag but are too few to make a sample: the close still answers 0
    // and registers nothing. A fresh address keeps the lookup from finding the sample above.
    EXPECT_EQ(call(ps2_stubs::fioRead, {uint64_t(shortFd), 0x200000, 40}), 40);
    EXPECT_EQ(call(ps2_stubs::fioClose, {uint64_t(shortFd)}), 0);
    EXPECT_FALSE(runtime.soundBank.sampleAt(0x200000));

    // A capture starts at the first read that looks like VAG.
    scratch.write("host/later.bin", [&] {
        Bytes bytes(100, 0);
        bytes.insert(bytes.end(), vag.begin(), vag.end());
        return bytes;
    }());
    const int64_t later = guestOpen("host0:later.bin", kR);
    call(ps2_stubs::fioRead, {uint64_t(later), kBufferAddress, 100});
    // The first read got the 100 zero bytes, so this one is the first to begin with the tag, and
    // its address, 0x300000, names the sample.
    call(ps2_stubs::fioRead, {uint64_t(later), 0x300000, 5000});
    call(ps2_stubs::fioClose, {uint64_t(later)});
    EXPECT_TRUE(runtime.soundBank.sampleAt(0x300000));
}

TEST_F(FioFiles, ACaptureLeftOpenByAnEndedRuntimeCollectsNothingOfTheNextFile)
{
    Bytes vag = patterned(5000, 5);
    std::memcpy(vag.data(), "VAGp", 4);
    scratch.write("host/se.vag", vag);
    scratch.write("host/plain.bin", patterned(5000, 9));
    const int64_t fd = guestOpen("host0:se.vag", kR);
    // Only part of the file is read and it is never closed, so its capture is still collecting
    // when the second runtime starts.
    EXPECT_EQ(call(ps2_stubs::fioRead, {uint64_t(fd), kBufferAddress, 2048}), 2048);

    // A second runtime hands out the same descriptor for a file that is no VAG.
    PS2Runtime other;
    ASSERT_TRUE(other.memory.initialize());
    std::memcpy(other.memory.rdram + kPathAddress, "host0:plain.bin", 16);
    // Both runtimes number their files alike, so the descriptor alone cannot say whose capture is
    // meant.
    ASSERT_EQ(call(ps2_stubs::fioOpen, {kPathAddress, kR}, &other), fd);
    EXPECT_EQ(call(ps2_stubs::fioRead, {uint64_t(fd), kBufferAddress, 5000}, &other), 5000);
    EXPECT_EQ(call(ps2_stubs::fioClose, {uint64_t(fd)}, &other), 0);
    // If captures were kept by descriptor alone, these 5000 bytes would join the 2048 already
    // collected and the close would register a sample.
    EXPECT_EQ(other.soundBank.sampleCount(), 0u);
}

TEST_F(FioFiles, FunctionsAnswerAsTheConsoleLibraryDoes)
{
    scratch.write("host/f.bin", Bytes(200, 1));
    // Capturing starts before the first two reads, so the exact comparison below also proves that
    // reading from an unknown descriptor prints nothing.
    testing::internal::CaptureStderr();
    // A read of 0 bytes answers 0 even for descriptor 99, which is not open; asking for one byte
    // brings out the error.
    EXPECT_EQ(call(ps2_stubs::fioRead, {99, kBufferAddress, 0}), 0);
    EXPECT_EQ(call(ps2_stubs::fioRead, {99, kBufferAddress, 1}), -1);
    const int64_t fd = guestOpen("host0:f.bin", kR);
    EXPECT_EQ(call(ps2_stubs::fioLseek, {uint64_t(fd), 0, 3}), -1);
    EXPECT_EQ(call(ps2_stubs::fioLseek, {uint64_t(fd), uint64_t(-1), 2}), 199);
    // 16 bytes starting 8 before the end of guest memory would run 8 past it; the read is refused
    // as a whole, not shortened.
    EXPECT_EQ(call(ps2_stubs::fioRead, {uint64_t(fd), kGuestRamBytes - 8, 16}), -1);
    EXPECT_EQ(guestOpen("C:\\Windows\\win.ini", kR), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "fioLseek error: Invalid whence value 3 for fd " + std::to_string(fd) + "\n" +
                  "fioRead error: Buffer runs past the end of guest memory at 0x3fffff8\n"
                  "guest path refused: drive path 'C:\\Windows\\win.ini' names no guest device\n");

    // This variant prints nothing and also sets $v1: 0 on success, 0xFFFFFFFF on failure. That
    // value is not sign-extended, unlike the -1 in $v0.
    EXPECT_EQ(call(ps2_stubs::fioLseekQuiet, {uint64_t(fd), 100, 0}), 100);
    EXPECT_EQ(ctx.gpr[guest_reg::v1].u64[0], 0u);
    EXPECT_EQ(call(ps2_stubs::fioLseekQuiet, {1234, 100, 0}), -1);
    EXPECT_EQ(ctx.gpr[guest_reg::v1].u64[0], 0xFFFFFFFFu);

    testing::internal::CaptureStdout();
    std::memcpy(rdram + kPathAddress, "host0:saves", 12);
    EXPECT_EQ(call(ps2_stubs::fioMkdir, {kPathAddress}), 0);
    // Making a folder that already exists succeeds and prints the same line again.
    EXPECT_EQ(call(ps2_stubs::fioMkdir, {kPathAddress}), 0);
    const std::string line = "fioMkdir: Created directory '" + (scratch.root() / "host" / "saves").string() + "'\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line);
    EXPECT_TRUE(fs::is_directory(scratch.root() / "host" / "saves"));

    // Filled with 0xFF first, so that the zeroes found afterwards must have been written by the
    // call.
    std::memset(rdram + kBufferAddress, 0xFF, 4);
    EXPECT_EQ(call(ps2_stubs::fioIoctlStub, {uint64_t(fd), 1, kBufferAddress}), 0);
    EXPECT_EQ(std::memcmp(rdram + kBufferAddress, "\0\0\0\0", 4), 0);
}

TEST_F(FioFiles, TheStatusRecordsBytes)
{
    const fs::path file = scratch.write("host/s.bin", Bytes(5000, 0));
    // The first entry is the access time, left as it is by UTIME_OMIT; the second sets the
    // modification time, the one the record has to show.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1718454896, 0}};  // 2024-06-15 12:34:56 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::memcpy(rdram + kPathAddress, "host0:s.bin", 12);
    // The filler makes any byte of the record that the function leaves unwritten show up in the
    // comparisons.
    std::memset(rdram + kStatAddress, 0xCC, kGuestFioStatBytes);
    ASSERT_EQ(call(ps2_stubs::fioGetstat, {kPathAddress, kStatAddress}), 0);
    // A zero byte, then seconds, minutes, hours, day and month, then the year in two bytes, low
    // one first: 0x07E8 is 2024.
    const uint8_t when[8] = {0, 56, 34, 12, 15, 6, 0xE8, 0x07};
    const uint8_t* record = rdram + kStatAddress;
    // The mode takes the first four bytes and the low half of the size starts at byte 8: 0x88,
    // 0x13 is 0x1388, or 5000.
    const uint8_t head[12] = {0x17, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x13, 0, 0};
    EXPECT_EQ(std::memcmp(record, head, 12), 0);
    // All three time fields carry the modification time.
    for (size_t time : {12u, 20u, 28u})
        EXPECT_EQ(std::memcmp(record + time, when, 8), 0) << time;
    EXPECT_EQ(std::memcmp(record + 36, "\0\0\0\0", 4), 0);

    // A read-only disc file of 6 GiB: mode 0x15, both halves of the size, and
    // the local time of the moment 0.
    FioStatInfo info;
    info.readOnly = true;
    // In hex the size is 0x180000001: the low half 0x80000001 goes to byte 8 and the high half 1
    // to byte 36.
    info.size = (uint64_t(6) << 30) + 1;
    const auto encoded = encodeGuestFioStat(info);
    const uint8_t expected[kGuestFioStatBytes] = {0x15, 0, 0, 0, 0,    0, 0, 0,    1, 0, 0, 0x80, 0, 0, 0, 0, 1, 1, 0xB2, 0x07,
                                                  0,    0, 0, 0, 1,    1, 0xB2, 0x07, 0, 0, 0, 0, 1, 1, 0xB2, 0x07, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(encoded.data(), expected, kGuestFioStatBytes), 0);

    std::memcpy(rdram + kPathAddress, "host0:none", 11);
    std::memset(rdram + kStatAddress, 0xCC, 4);
    EXPECT_EQ(call(ps2_stubs::fioGetstat, {kPathAddress, kStatAddress}), -1);
    // On failure the guest's record is left untouched, so the filler is still there.
    EXPECT_EQ(record[0], 0xCC);
}

// Links planted in the host, card and disc folders, leading outside them.
class FioPlantedLinks : public FioFiles {
protected:
    void SetUp() override
    {
        // The base set-up must come first, since it points the host, card and disc roots at the
        // scratch folder.
        FioFiles::SetUp();
        scratch.write("outside/SECRET", Bytes{'s', 'e', 'c', 'r', 'e', 't'});
        // Writing a plain file into each folder also creates the folder the links are then put in,
        // and gives the test something that must still open.
        scratch.write("host/keep.bin", Bytes{'k'});
        scratch.write("memcards/keep.bin", Bytes{'k'});
        scratch.write("disc/keep.bin", Bytes{'k'});
        for (const char* folder : {"host", "memcards", "disc"}) {
            // Two kinds of link: one to a folder, met in the middle of a path, and one to a file,
            // met as its last part.
            fs::create_directory_symlink(outside(), scratch.root() / folder / "LINKDIR");
            fs::create_symlink(outside() / "SECRET", scratch.root() / folder / "LINK.BIN");
        }
    }
    fs::path outside() const { return scratch.root() / "outside"; }
    int64_t guestMkdir(const std::string& path)
    {
        std::memcpy(rdram + kPathAddress, path.c_str(), path.size() + 1);
        return call(ps2_stubs::fioMkdir, {kPathAddress});
    }
};

TEST_F(FioPlantedLinks, NoGuestPathReadsWritesOrMakesAnythingThroughALink)
{
    const char* reads[] = {"host0:LINKDIR/SECRET",          "host0:LINK.BIN",         "mc0:LINKDIR/SECRET",
                           "mc0:LINK.BIN",                  "cdrom0:\\LINKDIR\\SECRET;1", "cdrom0:\\LINK.BIN;1",
                           "cdrom0:\\linkdir\\secret;1", "LINK.BIN"};
    for (const char* path : reads) {
        SCOPED_TRACE(path);
        FioStatInfo info;
        EXPECT_EQ(open(path, kR), -1);
        EXPECT_FALSE(table.stat(path, folders, rom, info));
        CdFileMapping mapping;
        // Only disc paths have this second lookup, which must refuse the link just as open() does.
        if (translateGuestPath(path).kind == GuestDeviceKind::Disc) {
            EXPECT_FALSE(searchCdFile(path, mapping));  // sceCdSearchFile's lookup
        }
    }
    // A name found only by the loose-file index is no way round either.
    CdFileMapping mapping;
    EXPECT_FALSE(searchCdFile("cdrom0:\\SECRET;1", mapping));

    const char* writes[] = {"host0:LINKDIR/NEW", "host0:LINK.BIN", "mc0:LINKDIR/NEW", "mc0:LINK.BIN"};
    for (const char* path : writes) {
        SCOPED_TRACE(path);
        // SECRET exists, so following LINK.BIN with truncation would empty it; the contents are
        // checked at the end.
        EXPECT_EQ(open(path, kW | kCreate | kTrunc), -1);
        EXPECT_EQ(open(path, kRW | kCreate), -1);
        EXPECT_EQ(open(path, kW | kAppend), -1);
    }
    // Captured only to keep the refusals out of the test's output; the text is not compared.
    testing::internal::CaptureStderr();
    EXPECT_EQ(guestMkdir("host0:LINKDIR/MADE"), -1);
    EXPECT_EQ(guestMkdir("mc0:LINKDIR/MADE"), -1);
    // For a real folder that exists the answer would be 0, so -1 shows that the link is not taken
    // for one.
    EXPECT_EQ(guestMkdir("mc0:LINKDIR"), -1);
    testing::internal::GetCapturedStderr();

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside()))
        names.push_back(entry.path().filename().string());
    // The listing catches a file or folder made under any name, NEW and MADE included.
    EXPECT_EQ(names, std::vector<std::string>{"SECRET"});
    EXPECT_EQ(contents(outside() / "SECRET"), "secret");
    // Files beside the links still open.
    for (const char* path : {"host0:keep.bin", "mc0:keep.bin", "cdrom0:\\KEEP.BIN;1"})
        EXPECT_GE(open(path, kR), 3) << path;
}

TEST_F(FioFiles, OnlyRegularHostFilesOpenAndAFifoNeverBlocks)
{
    scratch.write("host/DIR/x", Bytes{1});
    ASSERT_EQ(::mkfifo((scratch.root() / "host" / "PIPE").c_str(), 0600), 0);
    // Each open of the FIFO would wait in open() for its other end.
    for (uint32_t flags : {kR, kW, kRW, kW | kCreate | kTrunc, kW | kAppend}) {
        EXPECT_EQ(open("host0:PIPE", flags), -1) << flags;
        EXPECT_EQ(open("host0:DIR", flags), -1) << flags;  // never a descriptor for a folder
    }
    FioStatInfo info;
    EXPECT_FALSE(table.stat("host0:PIPE", folders, rom, info));
    // A folder can be asked for its status although it cannot be opened; the FIFO gets neither.
    EXPECT_TRUE(table.stat("host0:DIR", folders, rom, info));
    EXPECT_TRUE(info.isDirectory);
}

TEST_F(FioFiles, TheDiscIsReadOnlyWithOrWithoutAnImage)
{
    scratch.write("disc/data/Song.bin", Bytes(10, 9));
    // New files under each spelling of a disc path, with cdrom0:, cdrom: or no device, and then
    // the existing file opened for update and for appending.
    const struct {
        const char* path;
        uint32_t flags;
    } writes[] = {
        {"cdrom0:\\NEW.BIN", kW | kCreate},     {"cdrom:NEW.BIN", kRW | kCreate},
        {"NEW.BIN", kW | kCreate | kTrunc},     {"cdrom0:\\DATA\\SONG.BIN;1", kRW},
        {"cdrom0:data/Song.bin", kW | kAppend},
    };
    for (const auto& c : writes)
        EXPECT_EQ(open(c.path, c.flags), -1) << c.path;
    testing::internal::CaptureStderr();
    std::memcpy(rdram + kPathAddress, "cdrom0:MADE", 12);
    EXPECT_EQ(call(ps2_stubs::fioMkdir, {kPathAddress}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fioMkdir error: the disc is read-only: 'cdrom0:MADE'\n");
    EXPECT_FALSE(fs::exists(scratch.root() / "disc" / "NEW.BIN"));
    EXPECT_FALSE(fs::exists(scratch.root() / "disc" / "MADE"));
    // Ten characters of value 9, the bytes written at the start: neither refused open changed the
    // file.
    EXPECT_EQ(contents(scratch.root() / "disc" / "data" / "Song.bin"), std::string(10, 9));
    EXPECT_GE(open("cdrom0:\\DATA\\SONG.BIN;1", kR), 3);
}

TEST_F(FioFiles, AWriteThatDoesNotFitIsReportedAndTheOldSaveStays)
{
    scratch.write("memcards/SAVE.DAT", Bytes{'o', 'l', 'd'});
    scratch.write("host/log.bin", Bytes{});
    // 10000 bytes are more than the stream holds, so the write itself meets the limit; 3000 fit in
    // the stream and meet it only when the close flushes them.
    const std::string big(10000, 'n');
    const struct {
        const char* path;
        uint32_t bytes;
        int64_t written;  // a write the stream holds fails only at the close
    } cases[] = {
        {"mc0:SAVE.DAT", 10000, -1},
        {"mc0:SAVE.DAT", 3000, 3000},
        {"host0:log.bin", 10000, -1},
        {"host0:log.bin", 3000, 3000},
    };
    std::memcpy(rdram + kBufferAddress, big.data(), big.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bytes));
        const int64_t fd = guestOpen(c.path, kW | kTrunc);
        ASSERT_GE(fd, 3);
        // Set after the open and in force until the end of the turn, so it covers both the write
        // and the close. Its end restores the room for the next case.
        FileSizeLimit full(1024);
        EXPECT_EQ(call(ps2_stubs::fioWrite, {uint64_t(fd), kBufferAddress, c.bytes}), c.written);
        EXPECT_EQ(call(ps2_stubs::fioClose, {uint64_t(fd)}), -1);  // what was written is not all there
    }
    // Two failed saves in a row leave the old contents and no working file behind.
    EXPECT_EQ(contents(scratch.root() / "memcards" / "SAVE.DAT"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.root() / "memcards"), fs::directory_iterator()), 1);
}

}  // namespace
