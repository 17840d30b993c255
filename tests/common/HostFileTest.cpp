/*
 * Tests path handling and file access on the host. The path tests work on text alone; the file
 * tests each get their own temporary folder, removed afterwards. Reads refuse anything but a
 * regular file within the size cap and report why, and writes either replace the target completely
 * or leave the folder as it was. The failure tests therefore look at the reason and message as
 * well as at what is left on disk.
 */
#include "Error.h"
#include "FileSizeLimit.h"
#include "HostFile.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(HostPath, JoinNormalisesSeparators)
{
    // Repeated separators collapse, backslashes become slashes and a trailing slash on the folder
    // adds nothing.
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
    // The flag decides whether slashes and backslashes are replaced as well; without it a name may
    // still contain folders. A dot at the end is replaced, and bytes that are not valid UTF-8,
    // including a sequence cut short at the end, become the replacement character EF BF BD. Valid
    // accented text is left alone.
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
    // A relative path succeeds but comes back unchanged, with its ".." still in it.
    EXPECT_TRUE(HostPath::canonicalize(out, "rel/../x"));
    EXPECT_EQ(out, "rel/../x");
    // The explicit length keeps the embedded null byte in the view; built from the literal alone
    // it would end at "/a". Failure also empties the output, so the previous result cannot be
    // mistaken for a new one.
    EXPECT_FALSE(HostPath::canonicalize(out, std::string_view("/a\0b", 4)));
    EXPECT_TRUE(out.empty());
    // Names of 300 characters exceed the usual 255-byte limit of file systems, so the result
    // cannot depend on the path existing.
    const std::string longPath = "/" + std::string(300, 'p') + "/" + std::string(300, 'q');
    EXPECT_TRUE(HostPath::canonicalize(out, longPath));
    EXPECT_EQ(out, longPath);
}

class HostFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be a writable array: mkdtemp puts the chosen name over the X characters.
        char pattern[] = "/tmp/lyr_hostfile_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string path(const char* name) const { return HostPath::join(root_, name); }
    // The names in the folder: a failed write must leave no temporary.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            found.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to make two listings comparable.
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string root_;
};

TEST_F(HostFileTest, CreatesEveryMissingLevelAndAcceptsExistingDirectories)
{
    const std::string deep = path("a/b/c");
    Error err;
    // Without the recursive flag the missing parents "a" and "a/b" make this fail.
    EXPECT_FALSE(HostFile::createDirectories(deep.c_str(), false, &err));
    EXPECT_EQ(err.kind(), Error::Kind::Errno);
    EXPECT_TRUE(HostFile::createDirectories(deep.c_str(), true, &err));
    EXPECT_TRUE(HostFile::isDirectory(deep.c_str()));
    // A trailing slash is accepted, and a directory that already exists counts as success with or
    // without the recursive flag.
    EXPECT_TRUE(HostFile::createDirectories((deep + "/").c_str(), true, &err));
    EXPECT_TRUE(HostFile::createDirectories(deep.c_str(), false, &err));
    EXPECT_TRUE(HostFile::ensureDirectory(deep.c_str(), false, &err));

    const std::string file = path("a/file");
    ASSERT_TRUE(HostFile::writeAllBytes(file.c_str(), "x", 1));
    EXPECT_FALSE(HostFile::createDirectories(file.c_str(), true, &err));
    // Errno 17 is EEXIST: an existing file in the directory's place is an error, unlike an
    // existing directory. Searching backwards from position 0 tests that the text starts with the
    // prefix, so the system's wording after it is free to differ.
    EXPECT_EQ(err.description().rfind("mkdir() failed: errno 17: ", 0), 0u) << err.description();
    EXPECT_FALSE(HostFile::createDirectories((file + "/under").c_str(), true, &err));

    EXPECT_FALSE(HostFile::createDirectories("", true, &err));
    EXPECT_EQ(err.description(), "Path is empty.");
}

TEST_F(HostFileTest, WritesReadsAndDeletesFiles)
{
    const std::string empty = path("empty.bin");
    // A null pointer is allowed when the size is 0, and the file is still created.
    EXPECT_TRUE(HostFile::writeAllBytes(empty.c_str(), nullptr, 0));
    EXPECT_TRUE(HostFile::exists(empty.c_str()));
    auto emptyBytes = HostFile::readAllBytes(empty.c_str());
    // An empty file gives an empty vector, which differs from the missing value that a failed read
    // gives.
    ASSERT_TRUE(emptyBytes.has_value());
    EXPECT_TRUE(emptyBytes->empty());

    const std::string text = path("shader.glsl");
    const std::string source = "void main() {}\n\xC3\xA9";
    EXPECT_TRUE(HostFile::writeAllBytes(text.c_str(), source.data(), source.size()));
    EXPECT_EQ(HostFile::readAllText(text.c_str()), source);
    EXPECT_FALSE(HostFile::readAllText(path("missing").c_str()).has_value());
    EXPECT_FALSE(HostFile::readAllBytes(root_.c_str()).has_value());
    EXPECT_FALSE(HostFile::writeAllBytes(path("no/such/dir/f").c_str(), "x", 1));
    // Joining an empty folder gives an empty path, so the write fails instead of landing at "/f".
    EXPECT_FALSE(HostFile::writeAllBytes(HostPath::join("", "f").c_str(), "x", 1));

    // Counts files alone, so a directory does not exist in this sense. Deleting one below
    // therefore reports a missing file and leaves the directory in place.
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
        // The text may still sit in the stream's buffer; the handle closes at the end of this
        // block, which writes it out before the file is read back.
        std::fputs("data", file.get());
    }
    EXPECT_EQ(HostFile::readAllText(path("owned").c_str()), "data");
}

// What a player or the system may leave where a file is expected: every one
// is refused at once (a FIFO without a writer would block an ordinary open
// for ever), with the one line, and an oversized file is refused by its size
// before any byte is read.
TEST_F(HostFileTest, AnythingButARegularFileIsRefusedWithoutBlocking)
{
    using HostFile::ReadRefusal;
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(path("folder"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket");
    // strcpy does not check the size of the fixed sun_path array, so the length has to be verified
    // first.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_TRUE(HostFile::writeAllBytes(path("small").c_str(), "12345678", 8));
    // 64 GiB that take no disk: read whole they were an allocation failure.
    { std::ofstream(path("sparse")); }
    std::filesystem::resize_file(path("sparse"), uint64_t(64) << 30);

    // A cap of 0 means no limit, and the cap itself is still allowed: the 8-byte file passes with
    // 8 and is refused with 7. A missing file has a reason of its own but no message line.
    const struct {
        std::string file;
        uint64_t maxBytes;
        ReadRefusal why;
        std::string line;
    } cases[] = {
        {path("fifo"), 0, ReadRefusal::NotRegular, path("fifo") + " is not a regular file; not read"},
        {path("folder"), 0, ReadRefusal::NotRegular, path("folder") + " is not a regular file; not read"},
        {path("socket"), 0, ReadRefusal::NotRegular, path("socket") + " is not a regular file; not read"},
        {"/dev/null", 0, ReadRefusal::NotRegular, "/dev/null is not a regular file; not read"},
        {path("sparse"), 1 << 20, ReadRefusal::TooLarge,
         path("sparse") + " is larger than 1048576 bytes, so it is broken; not read"},
        {path("small"), 7, ReadRefusal::TooLarge, path("small") + " is larger than 7 bytes, so it is broken; not read"},
        {path("missing"), 0, ReadRefusal::Missing, ""},
        {path("small"), 8, ReadRefusal::None, ""},
    };
    for (const auto& c : cases) {
        ReadRefusal why = ReadRefusal::None;
        std::string line;
        const auto bytes = HostFile::readAllBytes(c.file.c_str(), c.maxBytes, &why, &line);
        EXPECT_EQ(bytes.has_value(), c.why == ReadRefusal::None) << c.file;
        EXPECT_EQ(int(why), int(c.why)) << c.file;
        EXPECT_EQ(line, c.line) << c.file;
        // The stream form and a read-write open refuse the same way.
        why = ReadRefusal::None;
        // Both outputs are reset so that the second call is judged by what it reports itself, not
        // by what the first one left.
        line.clear();
        EXPECT_EQ(bool(HostFile::openRegularStream(c.file.c_str(), "r+b", c.maxBytes, &why, &line)),
                  c.why == ReadRefusal::None)
            << c.file;
        EXPECT_EQ(int(why), int(c.why)) << c.file;
    }
    EXPECT_EQ(HostFile::readAllBytes(path("small").c_str(), 8).value_or(std::vector<uint8_t>()).size(), 8u);
    ::close(sock);
    // Without a cap there is no size to name.
    EXPECT_EQ(HostFile::refusalReason(ReadRefusal::TooLarge, 0, 0), "is too large, so it is broken; not read");

    // Without somewhere to put the line, it goes to standard error.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(HostFile::readAllText(path("fifo").c_str()).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path("fifo") + " is not a regular file; not read\n");
}

// A write that fails leaves the old file as it was, or none, and nothing
// beside it; a FIFO, a device or a folder in the file's place is not touched.
TEST_F(HostFileTest, AFailedWriteLeavesNoPartialFile)
{
    ASSERT_TRUE(HostFile::writeAllBytes(path("kept").c_str(), "old", 3));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(path("folder"));
    // Taken with the old file, the FIFO and the folder in place. Any temporary left by a failed
    // write would show up as an extra name.
    const std::vector<std::string> before = names();

    Error err;
    // Even /dev/null, which would accept the bytes, is refused, because the check looks at the
    // kind of file and not at whether writing works.
    const std::string notRegular[] = {path("fifo"), path("folder"), "/dev/full", "/dev/null"};
    for (const std::string& target : notRegular) {
        EXPECT_FALSE(HostFile::writeAllBytes(target.c_str(), "x", 1, &err)) << target;
        EXPECT_EQ(err.description(), target + " is not a regular file; not written");
    }
    // Putting a finished file in its place would have turned the FIFO into a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(path("fifo")));

    // A full disk, as a file-size limit gives it anywhere: the write stops
    // part-way with EFBIG.
    const std::vector<uint8_t> big(64 * 1024, 0x5A);
    // The results are stored here and checked after the block. A file-size limit applies to the
    // whole process, so a failure message going to a log file could run into it as well. They
    // start as true, so a call that did not run cannot pass as a failed write.
    bool overKept = true, overNew = true, image = true;
    {
        const FileSizeLimit full(4096);
        // 64 KiB against a limit of 4096 bytes, so the write fails after it has begun.
        overKept = HostFile::writeAllBytes(path("kept").c_str(), big.data(), big.size(), &err);
        overNew = HostFile::writeAllBytes(path("new").c_str(), big.data(), big.size());
        // The callback stands for an image writer that fails; its false result must leave neither
        // the picture nor a temporary behind.
        image = HostFile::writeReplacing(path("shot.png"), [](const char*) { return false; });
    }
    EXPECT_FALSE(overKept);
    // Errno 27 is EFBIG.
    EXPECT_EQ(err.description().rfind("errno 27: ", 0), 0u) << err.description();
    EXPECT_FALSE(overNew);
    EXPECT_FALSE(image);
    EXPECT_EQ(HostFile::readAllText(path("kept").c_str()), "old");
    EXPECT_EQ(names(), before);

    // And a whole write replaces the file, keeping its permissions.
    ::chmod(path("kept").c_str(), 0640);
    // The mode 0640 set just before must survive: a newly created file put in the old one's place
    // would otherwise bring its own permissions.
    ASSERT_TRUE(HostFile::writeAllBytes(path("kept").c_str(), "new!", 4));
    EXPECT_EQ(HostFile::readAllText(path("kept").c_str()), "new!");
    struct stat info {};
    ASSERT_EQ(::stat(path("kept").c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), before);
}

} // namespace
