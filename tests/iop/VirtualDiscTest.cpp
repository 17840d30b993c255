// The host folder served as an ISO 9660 disc: its layout, names, records,
// sector reads and path lookup, and cdvdman's search and reads over it.
#include "FolderIopHost.h"
#include "disc/IsoDirectoryRecord.h"
#include "iop/IopEmulatorImpl.h"
#include "iop/VirtualDisc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <span>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using iop_test::FolderIopHost;
using iop_test::ScratchFolder;

namespace {

// Checks run at two levels. The Disc fixture drives a VirtualDisc directly: a test fills a scratch
// folder, builds the volume, then reads raw sectors back and compares bytes at fixed ISO 9660
// offsets. CdvdmanOnFolder goes through the emulator instead, passing guest registers and guest
// memory to cdvdman's numbered calls. In both, the host's path table names the folder, and a
// volume keeps what it found when built, so files must exist before the first build or lookup, or
// a reset must follow.
constexpr uint32_t kSector = VirtualDisc::kSectorSize;

// The top byte is cast before the shift because a uint8_t promotes to signed int, where a value of
// 0x80 or more shifted by 24 would reach the sign bit.
uint32_t le32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24; }
uint32_t be32(const uint8_t* at) { return at[3] | at[2] << 8 | at[1] << 16 | uint32_t(at[0]) << 24; }

// `offset` counts bytes from the start of the directory, not of its sector, so a record opening
// the second sector has 2048.
struct Record {
    uint32_t offset, length, extent, size;
    uint8_t flags;
    std::string name;
};

// The records of a directory, walked through the runtime's record reader as
// the disc image and the disc check read them: a zero length byte ends the
// records of a sector.
std::vector<Record> readDirectory(VirtualDisc& disc, uint32_t extent, uint32_t size)
{
    // Only whole sectors are visited, so `size` has to be a multiple of 2048. The checks are
    // EXPECT rather than ASSERT because a fatal assertion can't be used in a function that returns
    // a value.
    std::vector<Record> records;
    std::vector<uint8_t> sector(kSector);
    for (uint32_t s = 0; s < size / kSector; ++s) {
        EXPECT_TRUE(disc.readSector(extent + s, sector.data()));
        for (uint32_t at = 0; at < kSector && sector[at] != 0;) {
            const uint8_t* r = &sector[at];
            iso9660::DirectoryRecord record;
            EXPECT_EQ(iso9660::readDirectoryRecord(std::span(sector).subspan(at), record), iso9660::RecordRead::Record);
            EXPECT_LE(at + r[0], kSector) << "record crosses a sector boundary";
            // ISO 9660 stores extent and size twice, little-endian then big-endian. The record
            // reader's result alone would not show that the two copies agree.
            EXPECT_EQ(le32(r + 2), be32(r + 6));
            EXPECT_EQ(le32(r + 10), be32(r + 14));
            // The name is copied into a string of its own, since the sector buffer is overwritten
            // on the next pass.
            records.push_back({s * kSector + at, record.length, record.extent, record.size, record.flags,
                               std::string(record.name)});
            at += r[0];
        }
    }
    return records;
}

// `disc` is built from a reference to `host`, so `host` must stay declared before it. SetUp only
// sets the path; nothing is built yet, which lets a test add its files first.
struct Disc : ::testing::Test {
    ScratchFolder folder;
    FolderIopHost host;
    VirtualDisc disc{host};
    std::vector<uint8_t> sector = std::vector<uint8_t>(kSector);

    void SetUp() override { host.paths[VirtualDisc::kFolderPathKind] = folder.path(); }
    const IsoDirectoryEntry& entry(const std::string& path)
    {
        // The lookup yields an index into the entry list. A path that isn't found records a
        // failure and falls back to entry 0, the root, so that there is still an entry to refer
        // to.
        const std::optional<uint64_t> found = disc.resolvePath(path);
        EXPECT_TRUE(found) << path;
        return disc.entryList()[found.value_or(0)];
    }
};

}  // namespace

TEST_F(Disc, EmptyFolderLayout)
{
    ASSERT_TRUE(disc.build());
    // The root directory takes one sector, 20, yet the volume is 32 sectors long: an empty folder
    // still gets zero sectors up to that length.
    EXPECT_EQ(disc.totalSectors(), 32u);
    ASSERT_TRUE(disc.readSector(16, sector.data()));
    EXPECT_EQ(sector[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&sector[1]), 5), "CD001");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&sector[8]), 32), "VAXOSYSTEM" + std::string(22, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&sector[40]), 32), "VAXO VIRTUAL DISC" + std::string(15, ' '));
    EXPECT_EQ(le32(&sector[80]), 32u);
    EXPECT_EQ(be32(&sector[84]), 32u);
    EXPECT_EQ(le32(&sector[128]), 0x00080800u);  // 2048 in both byte orders
    // The root's directory record is embedded at byte 156, so its fields sit at 156 plus their
    // record offset: extent at 158, size at 166, flags at 181, where 2 marks a directory. Its
    // length is 33 fixed bytes plus a one-byte name.
    EXPECT_EQ(sector[156], 34);
    EXPECT_EQ(le32(&sector[158]), 20u);
    EXPECT_EQ(le32(&sector[166]), 2048u);
    EXPECT_EQ(sector[181], 2);
    EXPECT_EQ(sector[881], 1);
    EXPECT_EQ(sector[813], 0);  // dates are zero bytes, not digits
    ASSERT_TRUE(disc.readSector(17, sector.data()));
    EXPECT_EQ(sector[0], 255);

    const std::vector<Record> root = readDirectory(disc, 20, 2048);
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0].name, std::string(1, '\0'));
    EXPECT_EQ(root[1].name, std::string(1, '\1'));
    // The root has no parent, so its ".." record points back to sector 20 just as "." does.
    for (const Record& r : root) {
        EXPECT_EQ(r.length, 34u);
        EXPECT_EQ(r.extent, 20u);
        EXPECT_EQ(r.flags, 2);
    }
    for (uint32_t s = 21; s < 32; ++s) {
        // The buffer is filled with a non-zero pattern first; otherwise a read that reported
        // success without writing would pass as a zero sector.
        std::memset(sector.data(), 0xAA, kSector);
        EXPECT_TRUE(disc.readSector(s, sector.data())) << s;
        EXPECT_EQ(sector[0] | sector[kSector - 1], 0) << s;
    }
    EXPECT_FALSE(disc.readSector(32, sector.data()));
}

TEST_F(Disc, FileDataFollowsTheDirectoriesAndEndsInZeros)
{
    // The scratch file's byte i is i * 7 + 1 here, so its contents can be checked at any position.
    // 3000 bytes take sectors 21 and 22, the second holding 3000 - 2048 = 952 bytes of data.
    folder.file("a.txt", 3000);
    ASSERT_TRUE(disc.build());
    const std::vector<Record> root = readDirectory(disc, 20, 2048);
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root[2].name, "A.TXT;1");
    EXPECT_EQ(root[2].extent, 21u);
    EXPECT_EQ(root[2].size, 3000u);
    EXPECT_EQ(root[2].flags, 0);
    ASSERT_TRUE(disc.readSector(21, sector.data()));
    EXPECT_EQ(sector[1], 8);
    ASSERT_TRUE(disc.readSector(22, sector.data()));
    EXPECT_EQ(sector[951], uint8_t((2048 + 951) * 7 + 1));
    EXPECT_TRUE(std::all_of(sector.begin() + 952, sector.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(host.opened, 1);  // kept open for the second sector

    // A file that can no longer be read fails its sectors.
    VirtualDisc again{host};
    // The size of 3000 is fixed by this build. After the file shrinks to 100 bytes, sector 22
    // still lies inside the volume but starts at file byte 2048, past the new end, and the read
    // must fail rather than return zeros.
    ASSERT_TRUE(again.build());
    std::filesystem::resize_file(folder / "a.txt", 100);
    EXPECT_FALSE(again.readSector(22, sector.data()));
}

TEST(VirtualDiscNames, IsoNamesAndComponents)
{
    // A file gets ";1" unless its name already carries a version, and a directory gets none. The
    // 200-character limit applies before the version is added, so the longest result here has 202.
    struct Case {
        std::string host;
        bool directory;
        std::string iso;
    } names[] = {
        {"/d/a.txt", false, "A.TXT;1"},
        {"/d/x;5", false, "X;5"},
        {"/d/data", true, "DATA"},
        {"/d/caf\xC3\xA9.bin", false, "CAF__.BIN;1"},  // one "_" per UTF-8 byte
        {"/d/" + std::string(250, 'n'), false, std::string(200, 'N') + ";1"},
    };
    for (const Case& c : names)
        EXPECT_EQ(VirtualDisc::isoName(c.host, c.directory), c.iso) << c.host;

    // Only one trailing ";" followed by digits is dropped. "a;" has no digits and "a;1x" doesn't
    // end in them, so both keep the semicolon, while "a;1;22" loses just ";22".
    struct Component {
        std::string text, normalized;
    } components[] = {{"data.bin", "DATA.BIN"}, {"DATA.BIN;1", "DATA.BIN"}, {"Data.Bin;2", "DATA.BIN"},
                      {"a;", "A;"},             {"a;1x", "A;1X"},           {"a;1;22", "A;1"}};
    for (const Component& c : components)
        EXPECT_EQ(VirtualDisc::normalizeComponent(c.text), c.normalized) << c.text;
}

TEST_F(Disc, RecordsOfLongNamesAndFullDirectories)
{
    folder.file(std::string(250, 'q'), 1);
    for (int i = 0; i < 50; ++i)
        folder.file("many/file_with_a_longish_name_" + std::to_string(100 + i) + ".bin", 10);
    folder.file("x;5", 0);
    ASSERT_TRUE(disc.build());

    const std::vector<Record> root = readDirectory(disc, 20, 2048);
    ASSERT_EQ(root.size(), 5u);
    EXPECT_EQ(root[2].name, "MANY");  // "M" < "Q" < "X"
    EXPECT_EQ(root[3].name, std::string(200, 'Q') + ";1");
    // 33 fixed bytes plus a 202-byte name make 235, padded to the even length 236.
    EXPECT_EQ(root[3].length, 236u);
    EXPECT_EQ(root[4].name, "X;5");

    const IsoDirectoryEntry& many = entry("many");
    // Each child's name has 34 characters, so its record takes 33 + 34 = 67 bytes, padded to 68.
    // After the two 34-byte records for "." and "..", 29 children end at 68 + 29 * 68 = 2040. The
    // 30th would end at 2108, so it moves to the next sector, and the directory's size counts both
    // sectors whole.
    EXPECT_EQ(many.size, 4096u);
    const std::vector<Record> records = readDirectory(disc, many.extent, many.size);
    ASSERT_EQ(records.size(), 52u);
    EXPECT_EQ(records[1].extent, 20u);  // ".." is the root
    EXPECT_EQ(records[51].name, "FILE_WITH_A_LONGISH_NAME_149.BIN;1");
    EXPECT_EQ(records[31].offset, 2048u);  // the 30th child would have crossed
}

TEST_F(Disc, GuestPathsResolveAgainstTheTree)
{
    folder.file("data/file.bin", 5);
    folder.file("data/other.bin", 5);
    std::filesystem::create_symlink(folder / "data/file.bin", folder / "link.bin");
    std::filesystem::create_directory_symlink(folder.path(), folder / "data/loop");

    // There is no explicit build here: the first lookup builds the volume, which is why the files
    // and links are made before it.
    const IsoDirectoryEntry& file = entry("data/file.bin");
    EXPECT_EQ(file.isoName, "FILE.BIN;1");
    // Comparing addresses shows that these spellings reach the very same entry. Either slash
    // works, empty and "." components are skipped, and a version number is ignored even when it
    // differs from the stored one.
    for (const char* same : {"\\DATA\\FILE.BIN;1", "cdrom0:\\data\\File.Bin;1", "cdrom:/./data//file.bin;2"})
        EXPECT_EQ(&entry(same), &file) << same;
    EXPECT_EQ(&entry("cdrom0:"), &disc.entryList()[0]);
    // ".." is refused even where the folder would lead back to an existing file. Symbolic links
    // are left out of the volume, so neither the linked file nor a path through the looping folder
    // resolves, and a file can't serve as a folder.
    for (const char* none : {"host0:data/file.bin", "data/../data/file.bin", "", "data/missing.bin", "link.bin",
                             "data/loop/data/file.bin", "data/file.bin/x"})
        EXPECT_FALSE(disc.resolvePath(none)) << none;
}

// A folder bound into itself is reached twice by the walk without any link:
// the volume holds it once. The bind mount is made in a child process with a
// mount namespace of its own; where it cannot be made the test is skipped.
TEST_F(Disc, AFolderBoundIntoItselfIsWalkedOnce)
{
    folder.file("data/file.bin", 5);
    std::filesystem::create_directory(folder / "data/again");
    const std::string source = (folder / "data").string(), target = (folder / "data/again").string();
    // Pending stdio output is written before the fork, since the child would otherwise inherit a
    // copy of it that could appear twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 2: no namespace or mount here; 3: the walk went wrong.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(2);
        const bool built = disc.build();
        // The bound folder itself is still listed, but empty: its contents are already in the
        // volume under "data".
        const bool once = built && disc.resolvePath("data/file.bin") && disc.resolvePath("data/again") &&
                          !disc.resolvePath("data/again/file.bin") && !disc.resolvePath("data/again/again");
        // `_exit` skips destructors and exit handlers, so the child doesn't tear down the scratch
        // folder and test state that the parent still uses.
        _exit(once ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has to fail here, before its exit code is taken for a reason to
    // skip.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no mount namespace for a bind mount here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Disc, NoFolderOrAVolumeTooLargeFailsTheBuild)
{
    host.paths[VirtualDisc::kFolderPathKind] = (folder / "missing").string();
    EXPECT_FALSE(disc.build());
    folder.folder("missing");
    EXPECT_TRUE(!disc.build() && !disc.resolvePath("cdrom0:"));  // a failed build is kept until reset
    disc.reset();
    EXPECT_TRUE(disc.build());

    // Sparse files: the sizes are real, the disc space is not used. A size
    // past 32 bits is cut to 0xFFFFFFFF, and 2048 such files need more
    // sector numbers than 32 bits hold.
    folder.folder("big");
    // Each size of 0xFFFFFFFF rounds up to 2^21 sectors, so 2048 files need 2^32 before any
    // directory is counted. Without one file, 2^21 sector numbers are left over for the rest. File
    // f0 is really 5 GiB and shows the cut, so it must not be the one removed.
    for (int i = 0; i < 2048; ++i) {
        const std::string path = (folder / ("big/f" + std::to_string(i))).string();
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(i == 0 ? 0x140000000ll : 0xFFFFFFFFll)), 0);
        ::close(fd);
    }
    host.paths[VirtualDisc::kFolderPathKind] = (folder / "big").string();
    VirtualDisc big{host};
    EXPECT_FALSE(big.build());
    std::filesystem::remove(folder / "big/f2047");
    // A fresh object is needed because `big` keeps its failed build.
    VirtualDisc fits{host};
    ASSERT_TRUE(fits.build());
    EXPECT_EQ(fits.entryList()[fits.resolvePath("f0").value_or(0)].size, 0xFFFFFFFFu);
}

namespace {

// Member order matters: `front` is created from `host`, and `impl` and `bus` are references into
// `front`.
struct CdvdmanOnFolder : ::testing::Test {
    ScratchFolder folder;
    FolderIopHost host;
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();
    IopBus& bus = impl.bus;

    void SetUp() override
    {
        host.paths[VirtualDisc::kFolderPathKind] = folder.path();
        folder.file("DATA/SONG.DAT", 5000, 3);
    }
    uint32_t call(uint32_t index, std::initializer_list<uint32_t> args)
    {
        // Arguments go into consecutive registers from a0, as a guest call would pass them, and
        // the answer is read from v0. The EXPECT catches an index that cdvdman doesn't handle.
        IopCpuContext context;
        int n = reg::a0;
        for (uint32_t a : args)
            context.gpr[n++] = a;
        EXPECT_TRUE(impl.cdvdman.handleCdvdman(index, context)) << index;
        return context.gpr[reg::v0];
    }
    uint32_t text(const std::string& s)
    {
        // cdvdman takes guest addresses, so the string is copied into IOP memory with its
        // terminating zero.
        const uint32_t at = bus.heap().allocate(uint32_t(s.size() + 1), 16);
        bus.writeBlock(at, s.c_str(), uint32_t(s.size() + 1));
        return at;
    }
    // sceCdSearchFile: the record's sector, size, name and directory byte.
    std::optional<std::tuple<uint32_t, uint32_t, std::string, uint8_t>> search(const std::string& name)
    {
        const uint32_t record = bus.heap().allocate(IopCdvdman::kSearchRecordSize, 16);
        if (call(10, {record, text(name)}) != 1)
            return std::nullopt;
        // One byte more than the 16-byte name field, so a name that fills the field still ends in
        // a zero.
        char shown[17] = {};
        bus.readBlock(record + 8, shown, 16);
        return std::make_tuple(bus.read32(record), bus.read32(record + 4), std::string(shown), bus.read8(record + 24));
    }
};

}  // namespace

TEST_F(CdvdmanOnFolder, SearchesAndReadsTheFolderDisc)
{
    const auto song = search("cdrom0:\\DATA\\SONG.DAT;1");
    ASSERT_TRUE(song);
    const auto [extent, size, name, date] = *song;
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(name, "SONG.DAT");
    EXPECT_EQ(date, 0);
    EXPECT_EQ(std::get<3>(search("\\DATA").value()), 2);
    EXPECT_FALSE(search("\\DATA\\NONE.DAT;1"));
    // The path exists, so the 0 comes from the null record address.
    EXPECT_EQ(call(10, {0, text("\\DATA")}), 0u);

    // 5000 bytes need three sectors, as two hold only 4096. Byte 4999 is the last of the file, and
    // what follows in the third sector must be zero.
    const uint32_t buffer = bus.heap().allocate(3 * kSector, 16);
    EXPECT_EQ(call(6, {extent, 3, buffer, 0}), 1u);
    EXPECT_EQ(bus.read8(buffer + 4999), uint8_t(4999 * 7 + 3));
    EXPECT_EQ(bus.read8(buffer + 5000), 0u);
    EXPECT_EQ(call(6, {0xFFFFFFFF, 2, buffer, 0}), 0u);  // would wrap to sector 0
    EXPECT_EQ(call(8, {}), 48u);
    EXPECT_EQ(call(6, {16, 1, buffer, 0}), 1u);
    EXPECT_EQ(bus.read8(buffer + 1), 'C');

    // Built once: a file added later is found only after an IOP reset.
    folder.file("LATE.BIN", 10);
    EXPECT_FALSE(search("LATE.BIN"));
    // The reset drops the built volume, so the next search walks the folder again and finds the
    // new file.
    front->reset();
    EXPECT_TRUE(search("LATE.BIN"));
    EXPECT_TRUE(host.streams.empty());  // the reset closed the song file
}

TEST_F(CdvdmanOnFolder, ReadsPastTheImageComeFromTheFolder)
{
    const std::filesystem::path image = folder / "image.iso";
    {
        std::vector<char> bytes(2 * kSector, 'I');
        // The stream is a temporary, closed at the end of this statement, so the image is complete
        // on disk before cdvdman reads it.
        std::ofstream(image, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    host.paths[2] = image.string();
    const uint32_t buffer = bus.heap().allocate(2 * kSector, 16);
    // Sectors 0 and 1 are the whole image, and the check looks at the second one to show that the
    // image serves up to its end.
    EXPECT_EQ(call(6, {0, 2, buffer, 0}), 1u);
    EXPECT_EQ(bus.read8(buffer + kSector), 'I');
    EXPECT_EQ(call(6, {16, 2, buffer, 0}), 1u);  // past the image: the folder's volume descriptor
    EXPECT_EQ(bus.read8(buffer + 1), 'C');
    EXPECT_EQ(bus.read8(buffer + kSector), 255u);
    const auto song = search("DATA/SONG.DAT");  // searches use the folder, even with an image
    ASSERT_TRUE(song);
    EXPECT_EQ(std::get<2>(*song), "SONG.DAT");
}
