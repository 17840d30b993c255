/*
 * Checks how the host folders are filled in: from the working folder, from paths given by hand,
 * and from the path of a loaded ELF. The paths are one shared state behind getHostPaths(), which
 * setHostPaths() and deriveHostPathsFromElfPath() change, so the order of calls in a test matters.
 * The comparisons are on path text; the folders named need not exist.
 */
#include "HostPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class HostPathsTest : public ::testing::Test {
protected:
    // The paths outlive a test, so they are reset on both sides: no test here starts with
    // another's folders, and none are left for later fixtures.
    void SetUp() override { makeDefaultHostPaths(); }
    void TearDown() override { makeDefaultHostPaths(); }
    const fs::path cwd = fs::current_path().lexically_normal();
};

}  // namespace

TEST_F(HostPathsTest, DefaultsComeFromTheWorkingFolder)
{
    const HostPaths& p = getHostPaths();
    EXPECT_TRUE(p.elfPath.empty());
    EXPECT_TRUE(p.cdImagePath.empty());
    EXPECT_EQ(p.elfDirectory, cwd);
    EXPECT_EQ(p.hostRoot, cwd);
    EXPECT_EQ(p.cdRoot, cwd);
    EXPECT_EQ(p.memcardRoot, cwd / "mc0");
}

TEST_F(HostPathsTest, SetFillsMissingFoldersFromTheElf)
{
    HostPaths given;
    given.elfPath = "/games/demo/./bin/../boot.elf";
    setHostPaths(given);
    const HostPaths& p = getHostPaths();
    EXPECT_EQ(p.elfPath, fs::path("/games/demo/boot.elf"));
    EXPECT_EQ(p.elfDirectory, fs::path("/games/demo"));
    EXPECT_EQ(p.hostRoot, fs::path("/games/demo"));
    EXPECT_EQ(p.cdRoot, fs::path("/games/demo"));
    EXPECT_EQ(p.memcardRoot, fs::path("/games/demo/mc0"));
}

TEST_F(HostPathsTest, SetMakesRelativePathsAbsolute)
{
    HostPaths given = getHostPaths();
    given.memcardRoot = "cards/../memcards";
    setHostPaths(given);
    EXPECT_EQ(getHostPaths().memcardRoot, cwd / "memcards");
    // An empty path stays empty rather than becoming the working folder.
    EXPECT_EQ(normalizeHostPath(""), fs::path());
}

TEST_F(HostPathsTest, DeriveFromElfReplacesRoots)
{
    HostPaths given = getHostPaths();
    given.memcardRoot = "/somewhere/cards";
    given.cdImagePath = "/discs/game.iso";
    setHostPaths(given);

    deriveHostPathsFromElfPath("/other/place/SLUS.elf");
    const HostPaths& p = getHostPaths();
    EXPECT_EQ(p.elfDirectory, fs::path("/other/place"));
    EXPECT_EQ(p.hostRoot, fs::path("/other/place"));
    EXPECT_EQ(p.cdRoot, fs::path("/other/place"));
    // The card root set by hand is replaced as well, while the disc image path survives.
    EXPECT_EQ(p.memcardRoot, fs::path("/other/place/mc0"));
    EXPECT_EQ(p.cdImagePath, fs::path("/discs/game.iso"));
}

TEST_F(HostPathsTest, DeriveFromEmptyPathKeepsFolders)
{
    deriveHostPathsFromElfPath("/other/place/SLUS.elf");
    deriveHostPathsFromElfPath("");
    const HostPaths& p = getHostPaths();
    EXPECT_TRUE(p.elfPath.empty());
    EXPECT_EQ(p.elfDirectory, fs::path("/other/place"));
    EXPECT_EQ(p.memcardRoot, fs::path("/other/place/mc0"));
}

TEST_F(HostPathsTest, PathKinds)
{
    HostPaths given;
    given.elfPath = "/a/b.elf";
    given.cdImagePath = "/c/d.iso";
    given.memcardRoot = "/m";
    setHostPaths(given);
    EXPECT_EQ(hostPathForKind(0), fs::path("/a"));
    EXPECT_EQ(hostPathForKind(1), fs::path("/a"));
    EXPECT_EQ(hostPathForKind(2), fs::path("/c/d.iso"));
    EXPECT_EQ(hostPathForKind(3), fs::path("/a"));
    EXPECT_EQ(hostPathForKind(4), fs::path("/m"));
    EXPECT_EQ(hostPathForKind(9), fs::path("/a"));
    EXPECT_EQ(hostPathForKind(-1), fs::path("/a"));
}

// The card root a run checks at the start is the one the ELF's load leaves:
// one rule, for every kind of path the command line may give. An empty path
// keeps the root the host paths hold, whatever folder the last load had.
TEST_F(HostPathsTest, CardRootOfARunIsTheOneTheLoadLeaves)
{
    const fs::path kept = "/somewhere/cards";
    // The file name is cut off the ELF path and mc0 added. A trailing slash leaves an empty name,
    // so /games/demo/ keeps demo, while in /games/demo the last part counts as the file and goes.
    // The parent of / is / itself.
    const struct {
        const char* elf;
        fs::path root;
    } cases[] = {
        {"", kept},
        {"boot.elf", cwd / "mc0"},
        {"sub/../games/boot.elf", cwd / "games/mc0"},
        {"/games/demo/boot.elf", "/games/demo/mc0"},
        {"/games/demo/", "/games/demo/mc0"},
        {"/games/demo", "/games/mc0"},
        {"/", "/mc0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("elf '") + c.elf + "'");
        makeDefaultHostPaths();
        // This load sets another card root first, so the empty path case can tell the kept root
        // from the last load's folder.
        deriveHostPathsFromElfPath("/other/place/SLUS.elf");
        HostPaths given = getHostPaths();
        given.memcardRoot = kept;
        setHostPaths(given);
        // Asked before the load, since the answer has to foretell what the load leaves. A card
        // path given by hand wins over each ELF path in the table.
        EXPECT_EQ(memcardRootOfRun(c.elf, {}), c.root);
        EXPECT_EQ(memcardRootOfRun(c.elf, "cards/../given"), cwd / "given");
        deriveHostPathsFromElfPath(c.elf);
        EXPECT_EQ(getHostPaths().memcardRoot, c.root);
    }
}
