// The draw dumps write only regular files: a FIFO or a folder where a dump
// would go is left as it is, and opening it never waits for a reader.
#include "BadShaderDump.h"
#include "EmuFolders.h"
#include "GSPerfCounters.h"
#include "GSState.h"
#include "Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

struct DumpWriter {
    const char* name;
    std::function<void(const std::string&)> write;
};

// Default-built arguments are enough, since the tests check that a file exists and is not empty,
// not what it says.
const DumpWriter kWriters[] = {
    {"environment registers", [](const std::string& p) { GSState::DumpEnvironmentRegisters(GSEnvRegisters{}, p); }},
    {"context registers", [](const std::string& p) { GSState::DumpContextRegisters(GSDrawContext{}, p); }},
    {"statistics",
     [](const std::string& p) {
         // The counters after the first three are zero.
         const double values[GSPerfCounters::kCount] = {1, 2, 3};
         GSPerfCounters::Dump(values, p, true);
     }},
    {"hardware draw setup", [](const std::string& p) { GSDevice::DumpHWDrawConfig(p, HWDrawSetup{}); }},
};

// A fresh folder of its own, removed however the test ends.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder()
    {
        // mkdtemp writes the final name over the X's, so it needs a buffer it may change. On
        // failure `path` stays empty, and each test asserts against that before using it.
        std::string name = (std::filesystem::temp_directory_path() / "lyr_gs_dump_files_XXXXXX").string();
        if (::mkdtemp(name.data()))
            path = name;
    }
    ~ScratchFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    // A copy's destructor would remove the folder while the original still used it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace

TEST(GSDumpFiles, FifoWithAReaderGetsNothing)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path& dir = scratch.path;
    for (const DumpWriter& w : kWriters) {
        SCOPED_TRACE(w.name);
        const std::string path = (dir / "dump.txt").string();
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        // A reader that does not wait, so that a writer opening the FIFO would
        // get in and leave its text there.
        const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ::testing::internal::CaptureStderr();
        w.write(path);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        char byte = 0;
        // 0 means that no writer has the FIFO open, and -1 that one has but left no data. A result
        // of 1 would be the first byte of a dump.
        EXPECT_LE(read(reader, &byte, 1), 0);
        close(reader);
        struct stat info {};
        // lstat does not follow links, so this looks at the entry itself and shows that the FIFO
        // was not replaced.
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        // Every writer uses the same path, and mkfifo fails on one that exists.
        std::filesystem::remove(path);
    }
}

TEST(GSDumpFiles, FolderStaysAndRegularFileIsWritten)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path& dir = scratch.path;
    for (const DumpWriter& w : kWriters) {
        SCOPED_TRACE(w.name);
        const std::filesystem::path folder = dir / "folder.txt";
        std::filesystem::create_directory(folder);
        ::testing::internal::CaptureStderr();
        w.write(folder.string());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        std::filesystem::remove(folder);
        const std::filesystem::path file = dir / "file.txt";
        // The same writer has to produce a file on a free path; otherwise the checks above would
        // also pass for a writer that does nothing.
        w.write(file.string());
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        std::filesystem::remove(file);
    }
}

TEST(GSDumpFiles, BadShaderDumpSkipsAFifo)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path& dir = scratch.path;
    const std::string savedFolder = EmuLogFolder;
    EmuLogFolder = dir.string();
    // The FIFO must sit at the exact name the coming dump will pick. With any other number the
    // dump would find its path free and return a file instead of null.
    const std::string path =
        (dir / ("kelvane_bad_shader_" + std::to_string(NextBadShaderDumpNumber()) + ".txt")).string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::testing::internal::CaptureStderr();
    // The FIFO is not removed afterwards, so the success of the second call also shows that a
    // skipped dump moves on to another name.
    EXPECT_EQ(OpenBadShaderDump(), nullptr);
    // Skipped without a word.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    close(reader);
    // The next dump, a regular file, is written.
    EXPECT_NE(OpenBadShaderDump(), nullptr);
    EmuLogFolder = savedFolder;
}
