// The memory-card state, operations and listing on a scratch card root, with
// the sceMcSync record each call leaves, and saves that survive a kill.
#include "MemoryCardTestSupport.h"
#include "AsUnprivileged.h"
#include "FileSizeLimit.h"
#include "disc/MemoryCardDirectory.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace card_test;
namespace fs = std::filesystem;
using ps2_stubs::sceMcChdir;
using ps2_stubs::sceMcDelete;
using ps2_stubs::sceMcGetDir;
using ps2_stubs::sceMcMkdir;
using ps2_stubs::sceMcSetFileInfo;

// Counts the entries of /proc/self/fd. The iterator's own descriptor is among them, so the number
// is good for comparing two calls, not as an exact count.
size_t openDescriptorCount()
{
    return size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(MemoryCardPaths, PortFoldersAreTheRootAndItsSibling)
{
    // The host paths are shared by the whole process, so they are put back at the end for the
    // tests that follow.
    const HostPaths saved = getHostPaths();
    // The second card's folder comes from the last name of the cleaned root: mc0 or MC0 gives mc1,
    // and the other names get _slot1 appended. The path is normalised first, so /x/./y/../saves/
    // becomes /x/saves and then /x/saves_slot1.
    struct Case {
        const char* root;
        const char* port0;
        const char* port1;
    } cases[] = {
        {"/x/memcards", "/x/memcards", "/x/memcards_slot1"},
        {"/x/MC0", "/x/MC0", "/x/mc1"},
        // Trailing separators name the same folder, whose sibling is not inside it.
        {"/x/./y/../saves/", "/x/saves", "/x/saves_slot1"},
        {"/x/saves//", "/x/saves", "/x/saves_slot1"},
        {"/x/mc0/", "/x/mc0", "/x/mc1"},
    };
    for (const Case& c : cases) {
        HostPaths paths = saved;
        paths.memcardRoot = c.root;
        setHostPaths(paths);
        EXPECT_EQ(mcHostPath(0), fs::path(c.port0)) << c.root;
        EXPECT_EQ(mcHostPath(1), fs::path(c.port1)) << c.root;
    }
    setHostPaths(saved);
}

TEST(MemoryCardPaths, GuestPathsResolveToCanonicalCardPaths)
{
    // Empty and "." components drop out and ".." removes the one before it, so A//B/./C/../D gives
    // /A/B/D. At the root ".." has nothing to remove and stays there. An mc0: or mc1: prefix is
    // dropped in either case, and what follows it is still relative to the current folder unless
    // it starts with a separator.
    struct Case {
        const char* cwd;
        const char* path;
        const char* canonical;
    } cases[] = {
        {"/", "..", "/"},           {"/", "../..", "/"},          {"/", "./", "/"},
        {"/", "", "/"},             {"/", "A//B/./C/../D", "/A/B/D"}, {"/", "A\\B\\C", "/A/B/C"},
        {"/DATA", "mc1:SAVE", "/DATA/SAVE"}, {"/DATA", "MC0:/SAVE", "/SAVE"}, {"/DATA", "..", "/"},
    };
    MemoryCardState& state = memoryCardState();
    for (const Case& c : cases) {
        // The current folder is shared state, so the lock is held from setting it until the path
        // has been resolved and the folder reset.
        std::lock_guard lock(state.mutex);
        state.ports[0].cwd = c.cwd;
        EXPECT_EQ(mcResolvePath(0, c.path), c.canonical) << c.cwd << " + " << c.path;
        // The card state outlives this test, so the port goes back to the root folder.
        state.ports[0].cwd = "/";
    }
    // Whatever a component holds, its host path stays below the card folder.
    EXPECT_EQ(mcCardHostPath(0, "/C:/x").lexically_relative(mcHostPath(0)), fs::path("C:/x"));
}

class MemoryCards : public CardTest {};

TEST_F(MemoryCards, DescriptorsCountFromOneAndTheThirtyThirdOpenIsRefused)
{
    EXPECT_EQ(sync().answer, -1);  // nothing recorded since Init
    EXPECT_EQ(open("A", kWrite | kCreate), 1);
    // The open helper has already collected the record of its call, so a further sync finds
    // nothing.
    const SyncRecord none = sync();
    EXPECT_EQ(none.answer, -1);
    ASSERT_EQ(open("B", kWrite | kCreate), 2);
    EXPECT_EQ(close(1), 0);
    // Descriptor 1 is free again but is not handed out: the counter moves on to 3, and a second
    // close of 1 finds no file.
    EXPECT_EQ(open("C", kWrite | kCreate), 3);
    EXPECT_EQ(close(1), kMcNoEntry);

    // B and C are still open, so 30 more files make 32, the most that may be open at once.
    for (int i = 0; i < 30; ++i)
        ASSERT_GE(open("F" + std::to_string(i), kWrite | kCreate), 1);
    // Comparing the process's descriptors before and after shows that a refused open leaves no
    // host file open behind it.
    const size_t before = openDescriptorCount();
    EXPECT_EQ(open("ONE_TOO_MANY", kWrite | kCreate), kMcNoDescriptor);
    // The limit holds for reading a file that exists as well as for creating one.
    EXPECT_EQ(open("A", kRead), kMcNoDescriptor);
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_FALSE(fs::exists(root() / "ONE_TOO_MANY"));
    EXPECT_EQ(snapshotMemoryCards().openFiles.size(), 32u);
}

TEST_F(MemoryCards, SyncHandsBackTheLastRecordOnce)
{
    putString(kNameAddress, "SAVE");
    // The stub is called directly here because the open helper would collect the record that this
    // test wants to see.
    setArgs({0, 0, kNameAddress, kWrite | kCreate});
    ps2_stubs::sceMcOpen(rdram, &ctx, nullptr);
    // The call itself answers 0 for a request taken; the descriptor arrives only through the sync
    // record's result.
    EXPECT_EQ(v0(), 0);
    const SyncRecord first = sync();
    EXPECT_EQ(first.answer, 1);
    EXPECT_EQ(first.command, kMcCommandOpen);
    EXPECT_EQ(first.result, 1);
    const SyncRecord second = sync();
    EXPECT_EQ(second.answer, -1);
    EXPECT_EQ(second.command, 0xDEAD);  // nothing stored
    // A snapshot leaves a pending record pending.
    setArgs({1});
    ps2_stubs::sceMcClose(rdram, &ctx, nullptr);
    EXPECT_EQ(snapshotMemoryCards().lastCommand, kMcCommandClose);
    EXPECT_EQ(sync().answer, 1);
}

TEST_F(MemoryCards, OpenFlagsDecideWhatHappensToTheFile)
{
    // The cases share this file and run in order, each starting from what the one before left.
    // Writing ab over 0123456789 gives ab23456789, truncating leaves xy, two appends make xy++ and
    // xy++!, and a plain read-write open replaces the first byte: Qy++!.
    put("DATA/OLD", "0123456789");
    struct Case {
        const char* name;
        uint32_t flags;
        // Descriptors keep rising from case to case, so 1 stands for any valid one and other
        // values are compared exactly.
        int32_t result;  // 1: a descriptor
        const char* written;
        const char* after;  // the file after writing and closing
    } cases[] = {
        {"DATA/NEW", kWrite | kCreate, 1, "abc", "abc"},
        {"DATA/NEW2", kWrite, kMcNoEntry, "", nullptr},
        {"DATA", kWrite | kCreate, kMcRefused, "", nullptr},
        {"/", kRead, kMcRefused, "", nullptr},
        {"MISSING/NEW", kWrite | kCreate, kMcNoEntry, "", nullptr},
        {"DATA/OLD", kWrite, 1, "ab", "ab23456789"},
        {"DATA/OLD", kWrite | kTruncate, 1, "xy", "xy"},
        {"DATA/OLD", kWrite | kAppend, 1, "++", "xy++"},
        {"DATA/OLD", kRead | kWrite | kAppend, 1, "!", "xy++!"},
        {"DATA/OLD", kRead | kWrite, 1, "Q", "Qy++!"},
    };
    for (const Case& c : cases) {
        const int32_t fd = open(c.name, c.flags);
        if (c.result != 1) {
            EXPECT_EQ(fd, c.result) << c.name;
            continue;
        }
        ASSERT_GE(fd, 1) << c.name;
        EXPECT_EQ(write(fd, c.written), int32_t(strlen(c.written)));
        EXPECT_EQ(close(fd), 0);
        // The contents are read after the close, because a rewritten save reaches its own name
        // only then.
        EXPECT_EQ(contents(root() / c.name), c.after) << c.name << " flags " << c.flags;
    }
}

TEST_F(MemoryCards, AReadOnlySaveIsNotReplaced)
{
    put("LOCKED", "keep");
    fs::permissions(root() / "LOCKED", fs::perms::owner_read);
    // A user such as root may write despite the file's mode, and then there is no refusal to
    // observe.
    if (access((root() / "LOCKED").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights to write any file";
    // The folder stays writable, so the refusal has to come from the permission of the file
    // itself, at the open and not at a later close.
    EXPECT_EQ(open("LOCKED", kWrite | kTruncate), kMcRefused);
    // Descriptor 1 is still the next number, so the refused open used none up.
    EXPECT_EQ(open("LOCKED", kRead), 1);
    EXPECT_EQ(contents(root() / "LOCKED"), "keep");
}

TEST_F(MemoryCards, ReadsSeeksAndTransfersOfNothing)
{
    put("SAVE", "hello world");
    // Descriptor 77 is not open. A transfer of zero bytes succeeds before the descriptor matters,
    // while one byte with the same descriptor is an error.
    EXPECT_EQ(card(ps2_stubs::sceMcRead, {77, kBufferAddress, 0}), 0);
    EXPECT_EQ(card(ps2_stubs::sceMcWrite, {77, kBufferAddress, 0}), 0);
    EXPECT_EQ(card(ps2_stubs::sceMcRead, {77, kBufferAddress, 1}), kMcNoEntry);
    const int32_t fd = open("SAVE", kRead);
    EXPECT_EQ(read(fd, 5), "hello");
    // Mode 2 counts from the end and mode 1 from the current position, and the answer is the new
    // position: the end is at 11, five back is 6. The read of 100 from there returns the five
    // bytes left.
    EXPECT_EQ(card(ps2_stubs::sceMcSeek, {uint32_t(fd), 0, 2}), 11);
    EXPECT_EQ(card(ps2_stubs::sceMcSeek, {uint32_t(fd), uint32_t(-5), 1}), 6);
    EXPECT_EQ(read(fd, 100), "world");
    // A buffer that runs past the end of RAM is refused.
    EXPECT_EQ(card(ps2_stubs::sceMcRead, {uint32_t(fd), kGuestRamBytes - 4, 8}), kMcRefused);
    EXPECT_EQ(card(ps2_stubs::sceMcWrite, {uint32_t(fd), kBufferAddress, 3}), kMcRefused);  // read-only stream
    EXPECT_EQ(close(fd), 0);
}

TEST_F(MemoryCards, DirectoriesAreMadeChangedAndDeleted)
{
    put("FILE", "x");
    EXPECT_EQ(withName(sceMcMkdir, 0, "SAVES"), 0);
    // Making a folder that exists succeeds and changes nothing, whereas a file of that name
    // refuses the call and a missing parent is no entry.
    EXPECT_EQ(withName(sceMcMkdir, 0, "SAVES"), 0);
    EXPECT_EQ(withName(sceMcMkdir, 0, "FILE"), kMcRefused);
    EXPECT_EQ(withName(sceMcMkdir, 0, "NO/SUCH"), kMcNoEntry);
    EXPECT_EQ(withName(sceMcMkdir, 1, "ON_PORT_ONE"), 0);
    EXPECT_TRUE(fs::is_directory(scratch.root() / "memcards_slot1" / "ON_PORT_ONE"));
    // Ports 0 and 1 are the ones with a card folder.
    EXPECT_EQ(withName(sceMcMkdir, 2, "BAD_PORT"), kMcNoEntry);

    // Chdir reports the directory it leaves the port in.
    EXPECT_EQ(withName(sceMcChdir, 0, "..", {kBufferAddress}), 0);
    EXPECT_EQ(stringAt(kBufferAddress), "/");
    EXPECT_EQ(withName(sceMcChdir, 0, "SAVES", {kBufferAddress}), 0);
    EXPECT_EQ(stringAt(kBufferAddress), "/SAVES");
    // A file is no folder to change to. The port stays where it was, and the buffer still receives
    // that folder, /SAVES.
    EXPECT_EQ(withName(sceMcChdir, 0, "/FILE", {kBufferAddress}), kMcNoEntry);
    EXPECT_EQ(stringAt(kBufferAddress), "/SAVES");
    // A relative name now lands in /SAVES.
    const int32_t fd = open("GAME.DAT", kWrite | kCreate);
    ASSERT_GE(fd, 1);
    EXPECT_EQ(close(fd), 0);
    EXPECT_TRUE(fs::exists(root() / "SAVES" / "GAME.DAT"));

    // A folder has to be empty before it can go. The root is never deleted, and it answers like a
    // name that does not exist.
    EXPECT_EQ(withName(sceMcDelete, 0, "/SAVES"), kMcNotEmpty);
    EXPECT_EQ(withName(sceMcDelete, 0, "/"), kMcNoEntry);
    EXPECT_EQ(withName(sceMcDelete, 0, "/NOTHING"), kMcNoEntry);
    // The port is still in /SAVES, so the bare name means /SAVES/GAME.DAT. With it gone the folder
    // can be deleted, even as the port's current one.
    EXPECT_EQ(withName(sceMcDelete, 0, "GAME.DAT"), 0);
    EXPECT_EQ(withName(sceMcDelete, 0, "/SAVES"), 0);
    EXPECT_FALSE(fs::exists(root() / "SAVES"));
}

TEST_F(MemoryCards, FormatClosesThePortsFilesAndUnformatRefusesPaths)
{
    put("SAVE", "old");
    // One file open for reading and one new save not yet closed: the format has to drop both
    // kinds.
    const int32_t reader = open("SAVE", kRead);
    const int32_t writer = open("NEW", kWrite | kCreate);
    ASSERT_GE(writer, 1);
    EXPECT_EQ(card(ps2_stubs::sceMcFormat, {0, 0}), 0);
    // Both descriptors are gone after the format. The empty folder below also shows that the
    // unfinished save was discarded and not put in place.
    EXPECT_EQ(close(reader), kMcNoEntry);
    EXPECT_EQ(close(writer), kMcNoEntry);
    EXPECT_TRUE(fs::is_directory(root()));
    EXPECT_TRUE(fs::is_empty(root()));

    EXPECT_EQ(card(ps2_stubs::sceMcUnformat, {0, 0}), 0);
    // On an unformatted card even an open that would create its file is refused, until the next
    // format.
    EXPECT_EQ(open("SAVE", kWrite | kCreate), kMcNotFormatted);
    putWord(kBufferAddress, 9);
    EXPECT_EQ(card(ps2_stubs::sceMcGetInfo, {0, 0, kBufferAddress, kBufferAddress + 4, kBufferAddress + 8}),
              kMcNotFormatted);
    EXPECT_EQ(stringAt(kBufferAddress + 8), "");  // format word 0
    EXPECT_EQ(card(ps2_stubs::sceMcFormat, {0, 0}), 0);
    EXPECT_EQ(card(ps2_stubs::sceMcGetInfo, {0, 0, kBufferAddress, kBufferAddress + 4, kBufferAddress + 8}), 0);
    // The three output pointers were adjacent words, so they read back as one array. Its last
    // element is the format word, 1 now and 0 while the card was unformatted.
    const uint32_t* info = reinterpret_cast<const uint32_t*>(rdram + kBufferAddress);
    EXPECT_EQ(info[0], 2u);
    EXPECT_EQ(info[1], 8192u);
    EXPECT_EQ(info[2], 1u);
}

// The listing of a card folder, as names in the order of the guest's table.
class CardListing : public CardTest {
protected:
    // Runs the listing into guest memory and reads the names back from offset 32 of each entry. A
    // negative answer skips the loop and gives an empty list, just as no match does, so a test
    // that must tell them apart looks at count.
    std::vector<std::string> list(const std::string& pattern, int32_t maxEntries = 64)
    {
        // The fill value marks entries the call did not write, which is how a test sees that
        // nothing went past the maximum.
        std::memset(rdram + kTableAddress, 0xCC, 64 * kMcDirEntryBytes);
        count = withName(sceMcGetDir, 0, pattern, {0, uint32_t(maxEntries), kTableAddress});
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i)
            names.push_back(stringAt(kTableAddress + uint32_t(i) * kMcDirEntryBytes + 32));
        return names;
    }
    // The index is not checked against count, so that a test can also look at an entry that should
    // be untouched.
    const uint8_t* entry(int i) const { return rdram + kTableAddress + size_t(i) * kMcDirEntryBytes; }

    int32_t count = 0;
};

TEST_F(CardListing, PseudoEntriesFirstThenNamesIgnoringCase)
{
    using testing::ElementsAre;
    // Mixed case tells the orders apart: by byte value the lower-case a would come after C, while
    // ignoring case it comes first.
    put("SAVE/B", "b");
    put("SAVE/a", "aa");
    put("SAVE/C", "ccc");
    put("SAVE/BA.DAT", "");
    EXPECT_THAT(list("/SAVE/*"), ElementsAre(".", "..", "a", "B", "BA.DAT", "C"));
    EXPECT_THAT(list("/SAVE/*", 2), ElementsAre(".", ".."));
    EXPECT_EQ(entry(2)[0], 0xCC);  // nothing copied past the maximum
    EXPECT_THAT(list("/SAVE/BA*"), ElementsAre("BA.DAT"));
    // This pattern needs a dot in the name, so it takes both pseudo entries and BA.DAT but leaves
    // out a, B and C.
    EXPECT_THAT(list("/SAVE/*.*"), ElementsAre(".", "..", "BA.DAT"));
    // One character exactly: "." fits, ".." does not.
    EXPECT_THAT(list("/SAVE/?"), ElementsAre(".", "a", "B", "C"));
    EXPECT_THAT(list("/SAVE/C"), ElementsAre("C"));
    EXPECT_THAT(list("/SAVE/MISSING"), ElementsAre());
    // An existing folder without a match answers 0, while a missing folder is an error, though
    // both give an empty list.
    EXPECT_EQ(count, 0);
    EXPECT_THAT(list("/NOWHERE/*"), ElementsAre());
    EXPECT_EQ(count, kMcNoEntry);
    // An empty pattern lists the port's current folder, here the root.
    EXPECT_THAT(list(""), ElementsAre(".", "..", "SAVE"));
    EXPECT_THAT(list("*", 0), ElementsAre());
    // A pattern that names a folder lists what is in it: two pseudo entries and four files make 6.
    EXPECT_EQ(withName(sceMcGetDir, 0, "/SAVE", {0, 64, 0}), 6);  // no table: the full count
}

// A root given as "--mc /a/cards/" is the folder cards all the same: what
// card 1 saves lies beside it, never among card 0's entries.
TEST_F(CardListing, ARootWithTrailingSeparatorsKeepsCardOnesSavesOutOfCardZero)
{
    for (const char* separators : {"/", "//"}) {
        SCOPED_TRACE(separators);
        HostPaths paths = getHostPaths();
        paths.memcardRoot = root().string() + separators;
        setHostPaths(paths);
        EXPECT_EQ(withName(sceMcMkdir, 1, "CARD_ONE"), 0);
        EXPECT_TRUE(fs::is_directory(scratch.root() / "memcards_slot1" / "CARD_ONE"));
        // The folder made on port 1 must not show up here, as it would if the sibling were placed
        // inside card 0.
        EXPECT_THAT(list("/*"), testing::ElementsAre(".", ".."));
        // Clears both places where the folder could have landed, so the second spelling starts
        // from the same state. Removing a path that does not exist is no error.
        fs::remove_all(scratch.root() / "memcards_slot1");
        fs::remove_all(root() / "mc1");
    }
}

TEST_F(CardListing, EntriesCarrySizeAttributesTimeAndAShortName)
{
    // The name field holds 32 bytes with its closing zero, so 40 characters are cut to 31 and byte
    // 63 of the entry stays 0.
    const std::string longName(40, 'N');
    put("DIR/" + longName, "12345");
    put("DIR/SUB/x", "");
    {
        std::ofstream big(root() / "DIR" / "BIG", std::ios::binary);
        // Seeking past the end and writing one byte gives the file a size of 5 GiB + 7 while the
        // gap is not written out.
        big.seekp((int64_t(5) << 30) + 7 - 1);
        big.put('!');
    }
    // UTIME_OMIT leaves the access time alone and only the modification time is set, so the
    // entry's times must come from that one.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1718454896, 0}};  // 2024-06-15 12:34:56 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, (root() / "DIR" / "BIG").c_str(), times, 0), 0);

    EXPECT_THAT(list("/DIR/*"), testing::ElementsAre(".", "..", "BIG", longName.substr(0, 31), "SUB"));
    // Copies a field of two or four bytes into a zeroed word, so the bytes not copied read as 0 in
    // the shorter case.
    auto word = [&](int i, size_t offset, size_t bytes) {
        uint32_t v = 0;
        std::memcpy(&v, entry(i) + offset, bytes);
        return v;
    };
    // The size field has 32 bits: 5 GiB + 7 is 0x140000007, and the leading 1 is lost.
    EXPECT_EQ(word(2, 16, 4), 0x40000007u);  // the low 32 bits of 5 GiB + 7
    EXPECT_EQ(word(2, 20, 2), kMcFileAttributes);
    // After one zero byte come second, minute, hour, day and month, then the year with its low
    // byte first: 0x07E8 is 2024. The expected hour is the UTC one, and the same time stands in
    // both time fields.
    const uint8_t when[8] = {0, 56, 34, 12, 15, 6, 0xE8, 0x07};
    EXPECT_EQ(std::memcmp(entry(2), when, 8), 0);
    EXPECT_EQ(std::memcmp(entry(2) + 8, when, 8), 0);
    EXPECT_EQ(word(3, 16, 4), 5u);
    EXPECT_EQ(entry(3)[63], 0);
    // A folder reports size 0 whatever it holds, and "." carries the same attributes as a real
    // folder.
    EXPECT_EQ(word(4, 16, 4), 0u);
    EXPECT_EQ(word(4, 20, 2), kMcDirectoryAttributes);
    EXPECT_EQ(word(0, 20, 2), kMcDirectoryAttributes);
    // A table that would run past the end of RAM is refused.
    EXPECT_EQ(withName(sceMcGetDir, 0, "/DIR/*", {0, 64, kGuestRamBytes - 64}), kMcRefused);
}

TEST(CardPatterns, WildcardsMatchAsTheCardLibraryDoes)
{
    // The pattern must cover the whole name, so a*c does not match abcd. For *b*b on abab each
    // star takes one a. Letter case counts here, unlike in the order of a listing, and *.* wants a
    // real dot, so ab does not match.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "", true},         {"*", "abc", true},    {"?", "a", true},      {"?", "ab", false},
        {"a*c", "abbbc", true},  {"a*c", "abcd", false}, {"*.*", ".", true},   {"*.*", "..", true},
        {"*.*", "ab", false},    {"A*", "abc", false},  {"*b*b", "abab", true}, {"a**", "a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchMcPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(MemoryCards, AFileDeletedWhileOpenForWritingStaysDeleted)
{
    put("SAVE", "old");
    const int32_t fd = open("SAVE", kWrite | kTruncate);
    EXPECT_EQ(write(fd, "new"), 3);
    EXPECT_EQ(contents(root() / "SAVE"), "old");  // replaced only at close
    // Deleting the name also cancels the pending save. The close still answers 0 but puts nothing
    // in place, and the folder ends up without a temporary too.
    EXPECT_EQ(withName(sceMcDelete, 0, "SAVE"), 0);
    EXPECT_EQ(close(fd), 0);
    EXPECT_FALSE(fs::exists(root() / "SAVE"));
    EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(MemoryCards, TemporaryFilesAreNeverListedAndDoNotFillAFolder)
{
    ASSERT_EQ(withName(sceMcMkdir, 0, "DIR"), 0);
    // The new save exists only as a temporary until its close, so the folder is not empty on the
    // host while the card shows it as empty.
    const int32_t fd = open("DIR/NEW", kWrite | kCreate);
    EXPECT_EQ(write(fd, "data"), 4);
    EXPECT_EQ(withName(sceMcGetDir, 0, "/DIR/*", {0, 64, 0}), 2);  // "." and ".." only
    // The delete has to succeed despite the temporary, because the guest cannot see it and could
    // not remove it.
    EXPECT_EQ(withName(sceMcDelete, 0, "/DIR"), 0);
    EXPECT_EQ(close(fd), 0);  // its write goes with the folder
    EXPECT_FALSE(fs::exists(root() / "DIR"));
}

TEST_F(MemoryCards, InitClosesFilesIntoPlaceAndClearsLeftovers)
{
    // A child that exits at once supplies a process id that belongs to nobody. It has to be waited
    // for, since an unreaped child would still count as an existing process.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    // A temporary's name carries the id of the process that writes it. This one belongs to the
    // finished child; the next belongs to the parent of this test, which is still running.
    const std::string stale = "STALE.~lyrsave" + std::to_string(gone) + "-7";
    const std::string running = "RUNNING.~lyrsave" + std::to_string(getppid()) + "-2";
    put(stale, "half a save");
    put(running, "another run is saving");
    const int32_t fd = open("SAVE", kWrite | kCreate);
    EXPECT_EQ(write(fd, "whole"), 5);
    // Init puts the open save in place and removes leftovers of processes that are gone, but must
    // not touch the file of one that may still be writing.
    ps2_stubs::sceMcInit(rdram, &ctx, nullptr);
    EXPECT_EQ(contents(root() / "SAVE"), "whole");
    EXPECT_FALSE(fs::exists(root() / stale));
    EXPECT_TRUE(fs::exists(root() / running));
    EXPECT_EQ(open("A", kWrite | kCreate), 1);  // the counter starts again
}

// A run killed in the middle of rewriting a save leaves the old one whole.
TEST_F(MemoryCards, AKilledRunLeavesTheOldSaveByteForByte)
{
    // The step of 31 is odd, so the bytes run through all 256 values, zeros and line ends
    // included, and a change in handling any of them would show.
    std::string old(100000, '\0');
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = char(i * 31 + 7);
    put("SAVE.DAT", old);
    // The pipe lets the child say that it is in the middle of the save, so the kill does not
    // depend on timing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // never outlives a parent that failed before the kill
        const int32_t fd = open("SAVE.DAT", kWrite | kTruncate);
        // The byte goes out after nine rounds, 36,864 bytes into the save. The child then writes
        // on up to 16 MiB and waits without closing, so the kill finds the save unfinished
        // whenever it lands.
        for (int round = 0; round < 4096; ++round) {
            write(fd, std::string(4096, char('A' + round % 26)));
            // The global write is meant here, not the card helper of the same name used above it.
            if (round == 8)
                (void)!::write(ready[1], "k", 1);
        }
        // The child must not leave this block, or it would run the rest of the tests a second
        // time.
        for (;;)
            pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // SIGKILL cannot be caught, so no clean-up code of the child gets to run.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Confirms that the child died by a signal and did not end by itself.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(contents(root() / "SAVE.DAT"), old);
    EXPECT_EQ(withName(sceMcGetDir, 0, "*", {0, 64, 0}), 3);  // ".", "..", SAVE.DAT

    // The next run replaces it whole and clears what the killed one left.
    ps2_stubs::sceMcInit(rdram, &ctx, nullptr);
    const int32_t fd = open("SAVE.DAT", kWrite | kTruncate);
    // The new save has 20 * 4096 = 81,920 bytes, fewer than the old 100,000, so a leftover tail of
    // the old one would be noticed.
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(write(fd, std::string(4096, char('a' + round))), 4096);
    EXPECT_EQ(close(fd), 0);
    std::string expected;
    for (int round = 0; round < 20; ++round)
        expected += std::string(4096, char('a' + round));
    EXPECT_EQ(contents(root() / "SAVE.DAT"), expected);
    // Counted on the host, because a card listing leaves temporaries out. The save is the one file
    // left.
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
}

TEST_F(MemoryCards, TheIopRoadRunsTheSameOperationsByIndex)
{
    const auto& table = memoryCardRequestTable();
    // The table holds the very functions the guest calls directly, so both ways share one state
    // and one set of rules.
    EXPECT_EQ(table[size_t(McRequestIndex::Open)], &ps2_stubs::sceMcOpen);
    EXPECT_EQ(table[size_t(McRequestIndex::Mkdir)], &ps2_stubs::sceMcMkdir);
    EXPECT_EQ(table[size_t(McRequestIndex::Init)], &ps2_stubs::sceMcInit);
    EXPECT_EQ(open("A", kWrite | kCreate), 1);
    EXPECT_EQ(open("B", kWrite | kCreate), 2);
    EXPECT_EQ(open("C", kWrite | kCreate), 3);
    // Closing the middle file leaves descriptors 1 and 3 in the snapshot, and the next number
    // stays 4.
    EXPECT_EQ(close(2), 0);
    const MemoryCardSnapshot snapshot = snapshotMemoryCards();
    ASSERT_EQ(snapshot.openFiles.size(), 2u);
    EXPECT_EQ(snapshot.openFiles[0].descriptor, 1);
    EXPECT_EQ(snapshot.openFiles[1].descriptor, 3);
    EXPECT_EQ(snapshot.openFiles[1].hostPath, root() / "C");
    EXPECT_EQ(snapshot.nextDescriptor, 4);
    EXPECT_EQ(snapshot.ports[1].portFolder, scratch.root() / "memcards_slot1");

    // A request runs its operation and answers what it recorded, which the
    // game's next sceMcSync still collects.
    putString(kNameAddress, "D");
    // The first field picks the operation and the rest are its arguments in order. The answer is
    // the recorded result, here descriptor 4, and not the 0 that the call itself gives.
    EXPECT_EQ(runMemoryCardRequest({int32_t(McRequestIndex::Open), 0, 0, int32_t(kNameAddress),
                                    int32_t(kWrite | kCreate), 0},
                                   rdram, nullptr),
              4);
    // Port 5 does not exist. The error is recorded like any other result and replaces the pending
    // record of the open.
    EXPECT_EQ(runMemoryCardRequest({int32_t(McRequestIndex::GetInfo), 5, 0, 0, 0, 0}, rdram, nullptr), kMcNoEntry);
    // Neither 15 nor -1 names an operation. Both answer -1 and record nothing, which is why the
    // sync below still finds the GetInfo record.
    EXPECT_EQ(runMemoryCardRequest({15, 0, 0, 0, 0, 0}, rdram, nullptr), -1);
    EXPECT_EQ(runMemoryCardRequest({-1, 0, 0, 0, 0, 0}, rdram, nullptr), -1);
    const SyncRecord collected = sync();
    EXPECT_EQ(collected.answer, 1);
    EXPECT_EQ(collected.command, kMcCommandGetInfo);
    EXPECT_EQ(runMemoryCardRequest({int32_t(McRequestIndex::Init), 0, 0, 0, 0, 0}, rdram, nullptr), 0);
    EXPECT_TRUE(snapshotMemoryCards().openFiles.empty());
}

}  // namespace

namespace {

// A card folder with links planted in it that lead outside, as a guest or
// another program could leave them.
class PlantedLinks : public CardListing {
protected:
    // The base set-up has to run first, as the links go into the card folder it prepares. The
    // outside folder lies in the scratch folder and is removed with it.
    void SetUp() override
    {
        CardListing::SetUp();
        fs::create_directories(outside());
        std::ofstream(outside() / "SECRET") << "secret";
        fs::create_directory_symlink(outside(), root() / "LINKDIR");
        fs::create_symlink(outside() / "SECRET", root() / "LINK.DAT");
    }
    fs::path outside() const { return scratch.root() / "outside"; }
    std::vector<std::string> outsideNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(outside()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(PlantedLinks, NoCardOperationReadsWritesMakesOrDeletesThroughALink)
{
    // The two names cover a link in the middle of a path and a link as its last part.
    for (const char* name : {"LINKDIR/SECRET", "LINK.DAT"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(open(name, kRead), 0);
        EXPECT_LT(open(name, kRead | kWrite), 0);
        // Followed through the link, this open would empty the file outside.
        EXPECT_LT(open(name, kWrite | kCreate | kTruncate), 0);
        EXPECT_LT(withName(sceMcDelete, 0, name), 0);
        EXPECT_EQ(withName(sceMcSetFileInfo, 0, name), kMcNoEntry);
    }
    // With the link in the parent position, creating a file or folder would leave something new
    // outside the card.
    EXPECT_LT(open("LINKDIR/NEW", kWrite | kCreate), 0);
    EXPECT_LT(withName(sceMcMkdir, 0, "LINKDIR/MADE"), 0);
    EXPECT_LT(withName(sceMcMkdir, 0, "LINKDIR"), 0);  // a link is no folder
    EXPECT_EQ(withName(sceMcChdir, 0, "LINKDIR", {kBufferAddress}), kMcNoEntry);
    EXPECT_EQ(withName(sceMcGetDir, 0, "LINKDIR/*", {0, 64, 0}), kMcNoEntry);

    // The answers alone do not prove that nothing happened, so the target folder and its file are
    // checked as well.
    EXPECT_EQ(outsideNames(), std::vector<std::string>{"SECRET"});
    EXPECT_EQ(contents(outside() / "SECRET"), "secret");
    // The link itself is still there, neither deleted nor replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(root() / "LINK.DAT"));
}

TEST_F(PlantedLinks, ListingsLeaveLinksOutAndAFifoNeverBlocksAnOpen)
{
    put("SAVE.DAT", "x");
    // A named pipe is neither a regular file nor a folder, so the listing leaves it out along with
    // the links.
    ASSERT_EQ(::mkfifo((root() / "PIPE").c_str(), 0600), 0);
    EXPECT_THAT(list("*"), testing::ElementsAre(".", "..", "SAVE.DAT"));
    // Each open would wait in open() for the FIFO's other end.
    EXPECT_LT(open("PIPE", kRead), 0);
    EXPECT_LT(open("PIPE", kWrite), 0);
    EXPECT_LT(open("PIPE", kWrite | kCreate | kTruncate), 0);
    EXPECT_TRUE(fs::is_fifo(root() / "PIPE"));
}

TEST_F(CardListing, ASaveThatDoesNotFitKeepsTheOldOneAndIsReportedFailed)
{
    put("BEST.DAT", "100");
    const std::string score(3000, 's');
    struct Case {
        const char* what;
        uint32_t flags;
        size_t bytes;  // written before the close; past the limit of 1,024
    } cases[] = {
        {"a save that fails at the write", kWrite | kTruncate, 3000},
        {"a save that fails at the flush", kWrite | kTruncate, 2000},
        {"an appended save", kWrite | kAppend, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t fd = open("BEST.DAT", c.flags);
        ASSERT_GE(fd, 1);
        {
            // Files of this process cannot grow past 1,024 bytes within this block, which stands
            // in for a full disk. The limit ends with the block, before the old save is checked.
            FileSizeLimit full(1024);
            EXPECT_EQ(write(fd, score.substr(0, c.bytes)), kMcRefused);
            // Once a write has failed, the flush and the close report failure too, so a guest that
            // looks only at the close still learns of it.
            EXPECT_EQ(card(ps2_stubs::sceMcFlush, {uint32_t(fd)}), kMcRefused);
            EXPECT_EQ(close(fd), kMcNoEntry);  // the close of a save that could not be written
        }
        EXPECT_EQ(contents(root() / "BEST.DAT"), "100");
        EXPECT_THAT(list("*"), testing::ElementsAre(".", "..", "BEST.DAT"));
        // Counted on the host, since the listing above would not show a temporary.
        EXPECT_EQ(std::distance(fs::directory_iterator(root()), {}), 1) << "a temporary was left";
    }
    // Room again: the next save goes through.
    const int32_t fd = open("BEST.DAT", kWrite | kTruncate);
    EXPECT_EQ(write(fd, "2440"), 4);
    EXPECT_EQ(close(fd), 0);
    EXPECT_EQ(contents(root() / "BEST.DAT"), "2440");
}

// A reset closes the open saves with no descriptor left to report on: one it
// cannot put in place (a folder now stands where it goes) is said on
// standard error, naming the file; one it keeps, a file only read and a save
// deleted while open are not.
TEST_F(CardListing, AResetThatCannotKeepASaveSaysWhichOne)
{
    struct Case {
        const char* what;
        // Both entries take the same arguments and have to report alike, so one body tests the
        // two.
        Call reset;
    } cases[] = {
        {"sceMcInit", ps2_stubs::sceMcInit},
        {"the card reset", ps2_stubs::mcResetState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first pass leaves a folder under this name, which would keep the second from
        // creating the file.
        fs::remove_all(root() / "BEST.DAT");
        put("BEST.DAT", "100");
        put("KEPT.DAT", "1");
        put("READ.DAT", "r");
        put("GONE.DAT", "g");
        const int32_t lost = open("BEST.DAT", kWrite | kTruncate);
        const int32_t kept = open("KEPT.DAT", kWrite | kTruncate);
        const int32_t reading = open("READ.DAT", kRead);
        const int32_t gone = open("GONE.DAT", kWrite | kTruncate);
        // A failed open gives a negative number, so checking the smallest of the four checks them
        // all.
        ASSERT_GE(std::min({lost, kept, reading, gone}), 1);
        EXPECT_EQ(write(lost, "2440"), 4);
        EXPECT_EQ(write(kept, "2"), 1);
        EXPECT_EQ(write(gone, "x"), 1);
        EXPECT_EQ(withName(sceMcDelete, 0, "GONE.DAT"), 0);
        // Puts a folder with something in it where the save has to go. A file cannot be renamed
        // over a folder, so the reset fails for this save alone.
        fs::remove(root() / "BEST.DAT");
        fs::create_directories(root() / "BEST.DAT" / "IN");
        testing::internal::CaptureStderr();
        setArgs({});
        c.reset(rdram, &ctx, nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find((root() / "BEST.DAT").string()), std::string::npos) << said;
        EXPECT_EQ(said.find("KEPT.DAT"), std::string::npos) << said;
        EXPECT_EQ(said.find("READ.DAT"), std::string::npos) << said;
        EXPECT_EQ(said.find("GONE.DAT"), std::string::npos) << said;
        // The folder in the way is left as it was, contents included.
        EXPECT_TRUE(fs::is_directory(root() / "BEST.DAT" / "IN"));
        EXPECT_EQ(contents(root() / "KEPT.DAT"), "2");
        EXPECT_FALSE(fs::exists(root() / "GONE.DAT"));
        // Three entries remain: the folder BEST.DAT and the files KEPT.DAT and READ.DAT.
        EXPECT_EQ(std::distance(fs::directory_iterator(root()), {}), 3) << "a temporary was left";
    }
}

// A save that does not fit, closed by a reset: the message says what the
// card holds, the old save where there was one, no file for a new save.
TEST_F(CardListing, AResetThatCannotWriteASaveSaysWhatTheCardHolds)
{
    struct Case {
        const char* name;
        const char* before;  // nullptr: a new save
        const char* said;
    } cases[] = {
        {"BEST.DAT", "100", "the card keeps its old contents"},
        {"NEW.DAT", nullptr, "the card has no file of that name"},
    };
    const std::string score(2000, 's');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without earlier contents the file does not exist, and the message has to say so instead
        // of speaking of an old save.
        if (c.before)
            put(c.name, c.before);
        const int32_t fd = open(c.name, kWrite | kCreate | kTruncate);
        ASSERT_GE(fd, 1);
        std::string said;
        {
            // The limit has to cover the reset as well as the write, or the close inside the reset
            // could find room again.
            FileSizeLimit full(1024);
            EXPECT_EQ(write(fd, score), kMcRefused);
            testing::internal::CaptureStderr();
            setArgs({});
            ps2_stubs::mcResetState(rdram, &ctx, nullptr);
            said = testing::internal::GetCapturedStderr();
        }
        // The full host path must stand directly before the wording, so the message names the file
        // it is about.
        EXPECT_NE(said.find((root() / c.name).string() + " could not be written; " + c.said), std::string::npos)
            << said;
        // A failed new save must not leave an empty or partial file under its name.
        EXPECT_EQ(fs::exists(root() / c.name), c.before != nullptr);
        if (c.before) {
            EXPECT_EQ(contents(root() / c.name), c.before);
        }
    }
}

// A card folder made read-only in play (as nobody: root may write anyway): a
// save already being written, and a new one, are card errors, and the old
// save stays whole; the next start clears what the refused save left.
TEST_F(CardListing, ACardFolderMadeReadOnlyInPlayRefusesTheSaveAndKeepsTheOldOne)
{
    put("BEST.DAT", "100");
    // mkdtemp makes the scratch folder for its owner alone, so it is opened up for the
    // unprivileged user to reach the card below it.
    fs::permissions(scratch.root(), fs::perms::all);
    // Only root can give files away. Any other user already owns the folder, and its mode will
    // bind that user without a change of owner.
    if (::geteuid() == 0 && ::chown(root().c_str(), kNobodyId, kNobodyId) != 0)
        GTEST_SKIP() << "cannot give " << root() << " to nobody";
    ::chown((root() / "BEST.DAT").c_str(), kNobodyId, kNobodyId);
    const UnprivilegedAnswer answer = answerAsUnprivileged([&]() -> std::optional<std::string> {
        const int32_t fd = open("BEST.DAT", kWrite | kTruncate);
        // The folder is closed only after the open, so the save is already under way. Mode 0500
        // still lets names be looked up but no entry be added, renamed or removed. No answer means
        // the scene could not be set up, and the test is skipped.
        if (fd < 1 || ::chmod(root().c_str(), 0500) != 0)
            return std::nullopt;
        const int32_t written = write(fd, "2440");
        const int32_t closed = close(fd);
        const int32_t created = open("NEW.DAT", kWrite | kCreate);
        const int32_t made = withName(sceMcMkdir, 0, "SAVES");
        // The four results travel as one line of text, in the order write, close, open and mkdir,
        // and are compared below in the same order.
        return std::to_string(written) + " " + std::to_string(closed) + " " + std::to_string(created) + " " +
               std::to_string(made);
    });
    // The rights come back before the skip check, so the folder can be read and removed whichever
    // way the test ends.
    fs::permissions(root(), fs::perms::owner_all);
    if (!answer.shown)
        GTEST_SKIP() << "cannot work in " << root() << " as an unprivileged user";
    // The write lands in the temporary; the close cannot put it in place.
    EXPECT_EQ(answer.text, "4 " + std::to_string(kMcNoEntry) + " " + std::to_string(kMcNoEntry) + " " +
                               std::to_string(kMcRefused));
    EXPECT_EQ(contents(root() / "BEST.DAT"), "100");
    EXPECT_THAT(list("*"), testing::ElementsAre(".", "..", "BEST.DAT"));
    // The refused close could not remove its temporary from a read-only folder either; with the
    // rights back, Init clears it and the old save is the one entry left.
    ps2_stubs::sceMcInit(rdram, &ctx, nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), {}), 1) << "a temporary was left";
}

}  // namespace
