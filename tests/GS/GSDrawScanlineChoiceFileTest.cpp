// The USE_C_DRAW_SCANLINE file in a temporary folder: reading Y/N choices,
// the two bad-line warnings, one line per new key, no rewrite for a known
// key, and a failed rewrite keeping the old file; the benches' switch for
// every key.
#include "Renderers/SW/GSDrawScanlineChoiceFile.h"

#include "EmuLog.h"
#include "Renderers/SW/GSScanlineKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string g_warnings;

class ChoiceFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lyr_choices_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/choices.txt";
        g_warnings.clear();
        EmuLog::setHostCallback(3, [](int, int, std::string_view text) { g_warnings += std::string(text) + "\n"; });
    }
    void TearDown() override
    {
        EmuLog::setHostCallback(0, nullptr);
        fs::remove_all(folder);
    }
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder, path;
};

TEST_F(ChoiceFileTest, WithoutAPathNothingIsChosenOrWritten)
{
    DrawScanlineChoiceFile file(std::nullopt);
    EXPECT_FALSE(file.UseReference(0x1234));
    EXPECT_TRUE(fs::is_empty(folder));
}

// The benches' switch: every key to the C++ routine while it is set.
TEST(ReferenceForAllTest, SendsEveryKeyToTheCxxRoutineWhileSet)
{
    if (std::getenv("USE_C_DRAW_SCANLINE"))
        GTEST_SKIP() << "a choice file of the environment decides";
    EXPECT_FALSE(UseReferenceDrawScanline(0x1234));
    SetReferenceDrawScanlineForAll(true);
    EXPECT_TRUE(UseReferenceDrawScanline(0x1234));
    EXPECT_TRUE(UseReferenceDrawScanline(0x5678));
    SetReferenceDrawScanlineForAll(false);
    EXPECT_FALSE(UseReferenceDrawScanline(0x1234));
}

TEST_F(ChoiceFileTest, ReadsChoicesInEitherCase)
{
    Write("00000000000abcde y\n00000000000ABCDF Y and further words\n12 n\n");
    DrawScanlineChoiceFile file(path);
    EXPECT_TRUE(file.UseReference(0xabcde));
    EXPECT_TRUE(file.UseReference(0xabcdf));
    EXPECT_FALSE(file.UseReference(0x12));
    EXPECT_EQ(g_warnings, "");
}

TEST_F(ChoiceFileTest, BadLinesAreReported)
{
    Write("not a key\n12 Q\n");
    const auto choices = DrawScanlineChoiceFile::Parse("not a key\n12 Q\n");
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_FALSE(choices.at(0x12));
    EXPECT_EQ(g_warnings, "Failed to process line not a key\nFailed to parse 12 Q: Not y/n\n");
}

TEST_F(ChoiceFileTest, ANewKeyWritesOneLineAndAKnownKeyNothing)
{
    const uint64_t key = 0x0000123400005678ull;
    {
        DrawScanlineChoiceFile file(path);
        EXPECT_FALSE(file.UseReference(key));
    }
    const std::string expected =
        "0000123400005678 N " + SelectorToString(GSScanlineKey::FromValue(key)) + "\n";
    EXPECT_EQ(Read(), expected);

    // A known key leaves the file alone, even one changed under the reader.
    DrawScanlineChoiceFile file(path);
    EXPECT_FALSE(file.UseReference(key));
    Write("edited\n");
    EXPECT_FALSE(file.UseReference(key));
    EXPECT_EQ(Read(), "edited\n");
}

TEST_F(ChoiceFileTest, AFailedRewriteKeepsTheOldFile)
{
    // The new file cannot be made: a folder stands in its place (root
    // writes into read-only folders, so their mode would not do).
    Write("0000000000000001 Y\n");
    fs::create_directory(path + ".new");
    DrawScanlineChoiceFile file(path);
    EXPECT_FALSE(file.UseReference(2));
    EXPECT_TRUE(file.UseReference(1));
    EXPECT_EQ(Read(), "0000000000000001 Y\n");
    EXPECT_NE(g_warnings.find("Failed to write C draw scanline usage config: Is a directory"), std::string::npos)
        << g_warnings;
}

TEST_F(ChoiceFileTest, AFifoInTheNewFilesPlaceIsNeitherWrittenNorKept)
{
    // With a reader waiting, a plain open would write the list into the FIFO
    // and then rename the FIFO over the list.
    Write("0000000000000001 Y\n");
    const std::string fifo = path + ".new";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    DrawScanlineChoiceFile file(path);
    EXPECT_FALSE(file.UseReference(2));
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(Read(), "0000000000000001 Y\n");
    EXPECT_NE(g_warnings.find("Failed to write C draw scanline usage config: not a regular file"), std::string::npos)
        << g_warnings;
}

TEST_F(ChoiceFileTest, LongLinesAreReadWhole)
{
    const std::string line = "0000000000000007 Y " + std::string(5000, 'x') + "\n8 y\n";
    const auto choices = DrawScanlineChoiceFile::Parse(line);
    EXPECT_EQ(choices.size(), 2u);
    EXPECT_TRUE(choices.at(7));
    EXPECT_TRUE(choices.at(8));
}

} // namespace
