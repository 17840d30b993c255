#include "Error.h"
#include "HostFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(HostPath, JoinNormalisesSeparators)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"/x/", "/y//z/", "/x/y/z"},
        {"/x", "y", "/x/y"},
        {"dumps\\hw", "f.txt", "dumps/hw/f.txt"},
        {"/", "a", "/a"},
        // An empty folder never turns a file name into a path at the root.
        {"", "y", ""},
    };
    for (const auto& [folder, name, expected] : cases)
        EXPECT_EQ(HostPath::join(folder, name), expected) << folder << " + " << name;
}

TEST(HostPath, FileNamePartFollowsTheLastSeparatorOfEitherKind)
{
    EXPECT_EQ(HostPath::fileNamePart("a/b\\c"), "c");
    EXPECT_EQ(HostPath::fileNamePart("a\\b/c"), "c");
    EXPECT_EQ(HostPath::fileNamePart("abc"), "abc");
    EXPECT_EQ(HostPath::fileNamePart("dir/"), "");
}

TEST(HostPath, SanitizeFileNameReplacesReservedAndInvalidCharacters)
{
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"a:b?c.", false, "a_b_c_"},
        {"a/b\\c", true, "a_b_c"},
        {"a/b\\c", false, "a/b\\c"},
        {"\xFF", false, "\xEF\xBF\xBD"},
        {"name\xC3", false, "name\xEF\xBF\xBD"},
        {"tab\there\"*<>|", false, "tab_here_____"},
        {"caf\xC3\xA9", false, "caf\xC3\xA9"},
    };
    for (const auto& [in, strip, expected] : cases) {
        std::string name = in;
        HostPath::sanitizeFileName(name, strip);
        EXPECT_EQ(name, expected) << in;
    }
}

TEST(HostPath, CanonicalizeNormalisesOnlyAbsolutePaths)
{
    std::string out;
    EXPECT_TRUE(HostPath::canonicalize(out, "/a/./b/../c//d"));
    EXPECT_EQ(out, "/a/c/d");
    EXPECT_TRUE(HostPath::canonicalize(out, "rel/../x"));
    EXPECT_EQ(out, "rel/../x");
    EXPECT_FALSE(HostPath::canonicalize(out, std::string_view("/a\0b", 4)));
    EXPECT_TRUE(out.empty());
    const std::string longPath = "/" + std::string(300, 'p') + "/" + std::string(300, 'q');
    EXPECT_TRUE(HostPath::canonicalize(out, longPath));
    EXPECT_EQ(out, longPath);
}

class HostFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lyr_hostfile_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string path(const char* name) const { return HostPath::join(root_, name); }

    std::string root_;
};

TEST_F(HostFileTest, CreatesEveryMissingLevelAndAcceptsExistingDirectories)
{
    const std::string deep = path("a/b/c");
    Error err;
    EXPECT_FALSE(HostFile::createDirectories(deep.c_str(), false, &err));
    EXPECT_EQ(err.kind(), Error::Kind::Errno);
    EXPECT_TRUE(HostFile::createDirectories(deep.c_str(), true, &err));
    EXPECT_TRUE(HostFile::isDirectory(deep.c_str()));
    EXPECT_TRUE(HostFile::createDirectories((deep + "/").c_str(), true, &err));
    EXPECT_TRUE(HostFile::createDirectories(deep.c_str(), false, &err));
    EXPECT_TRUE(HostFile::ensureDirectory(deep.c_str(), false, &err));

    const std::string file = path("a/file");
    ASSERT_TRUE(HostFile::writeAllBytes(file.c_str(), "x", 1));
    EXPECT_FALSE(HostFile::createDirectories(file.c_str(), true, &err));
    EXPECT_EQ(err.description().rfind("mkdir() failed: errno 17: ", 0), 0u) << err.description();
    EXPECT_FALSE(HostFile::createDirectories((file + "/under").c_str(), true, &err));

    EXPECT_FALSE(HostFile::createDirectories("", true, &err));
    EXPECT_EQ(err.description(), "Path is empty.");
}

TEST_F(HostFileTest, WritesReadsAndDeletesFiles)
{
    const std::string empty = path("empty.bin");
    EXPECT_TRUE(HostFile::writeAllBytes(empty.c_str(), nullptr, 0));
    EXPECT_TRUE(HostFile::exists(empty.c_str()));
    auto emptyBytes = HostFile::readAllBytes(empty.c_str());
    ASSERT_TRUE(emptyBytes.has_value());
    EXPECT_TRUE(emptyBytes->empty());

    const std::string text = path("shader.glsl");
    const std::string source = "void main() {}\n\xC3\xA9";
    EXPECT_TRUE(HostFile::writeAllBytes(text.c_str(), source.data(), source.size()));
    EXPECT_EQ(HostFile::readAllText(text.c_str()), source);
    EXPECT_FALSE(HostFile::readAllText(path("missing").c_str()).has_value());
    EXPECT_FALSE(HostFile::readAllBytes(root_.c_str()).has_value());
    EXPECT_FALSE(HostFile::writeAllBytes(path("no/such/dir/f").c_str(), "x", 1));
    EXPECT_FALSE(HostFile::writeAllBytes(HostPath::join("", "f").c_str(), "x", 1));

    EXPECT_FALSE(HostFile::exists(root_.c_str()));
    EXPECT_TRUE(HostFile::isDirectory(root_.c_str()));
    EXPECT_FALSE(HostFile::isDirectory(""));
    EXPECT_FALSE(HostFile::exists(""));

    Error err;
    EXPECT_FALSE(HostFile::deleteFile(path("missing").c_str(), &err));
    EXPECT_EQ(err.description(), "File does not exist.");
    EXPECT_FALSE(HostFile::deleteFile(root_.c_str(), &err));
    EXPECT_EQ(err.description(), "File does not exist.");
    EXPECT_FALSE(HostFile::deleteFile("", &err));
    EXPECT_EQ(err.description(), "Path is empty.");
    EXPECT_TRUE(HostFile::deleteFile(text.c_str(), &err));
    EXPECT_FALSE(HostFile::exists(text.c_str()));
}

TEST_F(HostFileTest, OpenReportsErrnoAndOwnedHandlesClose)
{
    Error err;
    EXPECT_EQ(HostFile::open(path("missing").c_str(), "rb", &err), nullptr);
    EXPECT_EQ(err.kind(), Error::Kind::Errno);
    EXPECT_EQ(err.description().rfind("errno 2: ", 0), 0u);
    {
        OwnedHostFile file = HostFile::openOwned(path("owned").c_str(), "wb", &err);
        ASSERT_TRUE(file);
        std::fputs("data", file.get());
    }
    EXPECT_EQ(HostFile::readAllText(path("owned").c_str()), "data");
}

} // namespace
