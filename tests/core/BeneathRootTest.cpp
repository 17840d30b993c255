// The resolver every guest path goes through: links planted below a guest
// folder are refused for every operation, whether the kernel resolves the
// path (openat2) or the resolver walks it one component at a time; and only
// regular files open, without blocking on a FIFO.
#include "BeneathRoot.h"
#include "FrameDumps.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The parameter picks the resolver: true forces the component walk, false leaves that override
// off. Tests written with TEST_P run once per value on a freshly built tree, so an expectation
// here, errno included, has to hold for both ways of resolving a path.
class BeneathRoot : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // This switch lives outside the fixture and would carry over into later tests, which is
        // why TearDown puts it back to false.
        beneath::useComponentWalkOnly(GetParam());
        std::string pattern = (fs::temp_directory_path() / "lyr-beneath-XXXXXX").string();
        // mkdtemp overwrites the six X characters in the buffer it is given, so the pattern has to
        // be a mutable string.
        scratch_ = mkdtemp(pattern.data());
        fs::create_directories(root() / "inside");
        fs::create_directories(outside() / "deep");
        std::ofstream(root() / "inside" / "file.bin") << "inside";
        std::ofstream(outside() / "secret.bin") << "secret";
        std::ofstream(outside() / "deep" / "secret.bin") << "deep";
        // The links a guest could have planted in its own folder.
        fs::create_directory_symlink(outside(), root() / "out");
        // The link is itself the last component here, while "out" above puts one in the middle of
        // a path.
        fs::create_symlink(outside() / "secret.bin", root() / "secret.bin");
        // The target does not exist: a create that followed this link would make new.bin outside,
        // and outsideNames() would show it.
        fs::create_symlink(outside() / "new.bin", root() / "dangling.bin");
        // This link never leaves the root. It is refused all the same, which shows that links are
        // rejected as such and not by where they lead.
        fs::create_directory_symlink(root() / "inside", root() / "alias");
    }
    void TearDown() override
    {
        beneath::useComponentWalkOnly(false);
        // remove_all deletes symlinks without following them; outside() goes too because it also
        // lies under scratch_.
        fs::remove_all(scratch_);
    }

    fs::path root() const { return scratch_ / "root"; }
    fs::path outside() const { return scratch_ / "outside"; }
    // Lists files and folders below outside() by relative name. Directory iteration has no fixed
    // order, so the names are sorted to let two snapshots be compared. After SetUp that gives
    // "deep", "deep/secret.bin", "secret.bin".
    std::vector<std::string> outsideNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(outside()))
            names.push_back(entry.path().lexically_relative(outside()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path scratch_;
};

TEST_P(BeneathRoot, EveryOperationThroughAPlantedLinkIsRefusedAndTouchesNothingOutside)
{
    const std::vector<std::string> before = outsideNames();
    const char* throughLinks[] = {"out/secret.bin", "secret.bin", "dangling.bin", "out/deep/secret.bin",
                                  "alias/file.bin", "out/new.bin"};
    for (const char* name : throughLinks) {
        SCOPED_TRACE(name);
        const fs::path path = root() / name;
        struct stat status {};
        EXPECT_FALSE(beneath::openFile(root(), path, O_RDONLY));
        // Following the link with these flags would empty an existing target or create a missing
        // one, so this call could do visible damage outside.
        EXPECT_FALSE(beneath::openFile(root(), path, O_WRONLY | O_CREAT | O_TRUNC));
        EXPECT_FALSE(beneath::statEntry(root(), path, status));
        EXPECT_FALSE(beneath::makeFolder(root(), path));
        // Removal fails even where the last component is the link itself, as with "secret.bin".
        EXPECT_FALSE(beneath::removeEntry(root(), path));
        EXPECT_FALSE(beneath::makeFolder(root(), path / "made"));
    }
    for (const char* folder : {"out", "out/deep", "alias"}) {
        std::vector<beneath::FolderEntry> entries;
        EXPECT_FALSE(beneath::listFolder(root(), root() / folder, entries)) << folder;
        // errno is checked directly after the call, before anything else can change it. ELOOP
        // separates a refused link from a folder that is merely absent, which would be ENOENT.
        EXPECT_EQ(errno, ELOOP) << folder;
    }
    EXPECT_EQ(outsideNames(), before);
    std::ifstream secret(outside() / "secret.bin");
    // The name list would not notice a truncated file, so the contents are compared as well.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
    // A path that is not below the folder at all.
    EXPECT_FALSE(beneath::openFile(root(), outside() / "secret.bin", O_RDONLY));
    // A path outside the folder gets EXDEV, unlike the ELOOP of a planted link.
    EXPECT_EQ(errno, EXDEV);
    EXPECT_FALSE(beneath::openFile(root(), root() / ".." / "outside" / "secret.bin", O_RDONLY));
}

TEST_P(BeneathRoot, FilesAndFoldersBelowTheFolderWorkAndListingsLeaveLinksOut)
{
    const HostFd file = beneath::openFile(root(), root() / "inside" / "file.bin", O_RDONLY);
    ASSERT_TRUE(file);
    char bytes[6] = {};
    EXPECT_EQ(::read(file.get(), bytes, 6), 6);
    EXPECT_EQ(std::string(bytes, 6), "inside");
    EXPECT_TRUE(beneath::makeFolder(root(), root() / "inside" / "made"));
    const HostFd created = beneath::openFile(root(), root() / "inside" / "made" / "new.bin", O_WRONLY | O_CREAT);
    EXPECT_TRUE(created);
    struct stat status {};
    // The root itself is a valid target for stat, although nothing remains of the path once the
    // root is taken off.
    EXPECT_TRUE(beneath::statEntry(root(), root(), status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The file goes before its folder, so the folder is empty when its turn comes. The descriptor
    // in "created" is still open, which does not stop POSIX from unlinking the name.
    EXPECT_TRUE(beneath::removeEntry(root(), root() / "inside" / "made" / "new.bin"));
    EXPECT_TRUE(beneath::removeEntry(root(), root() / "inside" / "made"));
    EXPECT_FALSE(fs::exists(root() / "inside" / "made"));

    std::vector<beneath::FolderEntry> entries;
    ASSERT_TRUE(beneath::listFolder(root(), root(), entries));
    // The root holds five entries, "inside" and four links, and one is listed. ASSERT stops the
    // test before entries[0] is read from an empty vector.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "inside");
}

TEST_P(BeneathRoot, OnlyRegularFilesOpenAndAFifoNeverBlocks)
{
    const fs::path fifo = root() / "inside" / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each of these would wait for the FIFO's other end without O_NONBLOCK.
    for (int flags : {O_RDONLY, O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC}) {
        EXPECT_FALSE(beneath::openFile(root(), fifo, flags)) << flags;
        // openRegularFile takes no root, so the FIFO check has to hold for plain host paths too.
        EXPECT_FALSE(beneath::openRegularFile(fifo, flags)) << flags;
    }
    EXPECT_FALSE(beneath::openRegularStream(fifo, "wb"));
    EXPECT_FALSE(beneath::openFile(root(), root() / "inside", O_RDONLY));
    // A plain read-only open() of a directory succeeds on POSIX, so this error has to come from an
    // explicit check of the file type.
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(beneath::openFile(root(), root(), O_RDONLY));
    // A regular file opens blocking as usual.
    const HostFd file = beneath::openFile(root(), root() / "inside" / "file.bin", O_RDONLY);
    ASSERT_TRUE(file);
    // O_NONBLOCK stays with an open file description, so a flag used while opening would still
    // affect later reads unless it was taken off.
    EXPECT_EQ(::fcntl(file.get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_P(BeneathRoot, AFrameDumpNamingAFifoIsRefusedWithoutBlocking)
{
    // The per-frame diagnostic dumps run on the guest's threads: a FIFO named
    // like one would hold them in open() for good.
    const fs::path folder = root() / "inside";
    // The name has to match what openFrameDump builds: prefix, underscore, frame number padded to
    // six digits, so 7 gives vif1_000007.bin.
    ASSERT_EQ(::mkfifo((folder / "vif1_000007.bin").c_str(), 0600), 0);
    EXPECT_EQ(openFrameDump(folder.string(), "vif1", 7, "ab"), nullptr);
    EXPECT_TRUE(fs::is_fifo(folder / "vif1_000007.bin"));
    // Frame 8 uses the same folder, prefix and mode, so the refusal above can only come from the
    // FIFO.
    std::FILE* dump = openFrameDump(folder.string(), "vif1", 8, "ab");
    ASSERT_NE(dump, nullptr);
    std::fclose(dump);
    EXPECT_TRUE(fs::is_regular_file(folder / "vif1_000008.bin"));
}

INSTANTIATE_TEST_SUITE_P(Resolution, BeneathRoot, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComponentWalk" : "Openat2"; });

// A purely lexical check that needs no files on disk and no resolver parameter. "/a/bc" shares
// characters with "/a/b" but not a whole component, and "/a/b/../c" really means "/a/c"; both are
// refused and leave the output path empty.
TEST(BeneathRootPaths, RelativeBelowKeepsToTheFolder)
{
    const struct {
        const char* root;
        const char* path;
        bool below;
        const char* relative;
    } cases[] = {
        {"/a/b", "/a/b/c/d", true, "c/d"},
        {"/a/b", "/a/b", true, ""},
        {"/a/b/", "/a/b/c", true, "c"},
        {"/a/b", "/a/bc", false, ""},
        {"/a/b", "/a/b/../c", false, ""},
        {"/a/b", "/a", false, ""},
        {"mc0", "mc0/SAVE/x", true, "SAVE/x"},
    };
    for (const auto& c : cases) {
        fs::path relative;
        EXPECT_EQ(beneath::relativeBelow(c.root, c.path, relative), c.below) << c.root << " " << c.path;
        EXPECT_EQ(relative, fs::path(c.relative)) << c.root << " " << c.path;
    }
}

}  // namespace
