/*
 * Checks exact reads and block-wise hashing through lyr::ImageFile, plus the SHA-1 and file-time
 * helpers. The fixture writes a 10000-byte pattern to a temporary file before each of its tests
 * and removes it afterwards, so results can be compared with the same bytes in memory. sha1Hex is
 * pinned to fixed digests and then serves as the reference for hashes of files. Missing files,
 * folders, pipes and reads past the end must answer with a failure.
 */
#include "ImageFile.h"

#include "Sha1.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(Sha1, KnownAnswers)
{
    const std::string abc = "abc";
    EXPECT_EQ(lyr::sha1Hex({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(lyr::sha1Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(WindowsFileTime, CountsHundredNanosecondsFrom1601)
{
    // Seconds count from 1970, and 11,644,473,600 of them lie between 1601 and 1970. For the third
    // row, 1,577,836,800 plus that is 13,222,310,400 s, times 10,000,000, plus 1,234,567 for the
    // nanoseconds. Times before 1601 come out negative.
    const struct {
        std::int64_t seconds;
        std::int64_t nanoseconds;
        std::int64_t fileTime;
    } cases[] = {
        {0, 0, 116444736000000000},
        {0, 199, 116444736000000001},  // below 100 ns is dropped
        {1577836800, 123456700, 132223104001234567},
        {-11644473600, 0, 0},
        {-11644473601, 0, -10000000},
        {INT64_MAX / 10, 0, lyr::kUnknownFileTime},  // not representable
    };
    for (const auto& c : cases)
        EXPECT_EQ(lyr::windowsFileTime(c.seconds, c.nanoseconds), c.fileTime) << c.seconds << "." << c.nanoseconds;
}

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cut to a byte, the pattern repeats every 256 bytes and neighbours differ, so a read that
        // is off by one shows.
        for (std::size_t i = 0; i < contents_.size(); ++i)
            contents_[i] = static_cast<std::uint8_t>(i * 7);
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(contents_.data()), static_cast<std::streamsize>(contents_.size()));
    }
    void TearDown() override { fs::remove(path_); }

    // The process id keeps test runs at the same time apart.
    const fs::path path_ = fs::temp_directory_path() / ("lyr_imagefile_" + std::to_string(::getpid()) + ".bin");
    std::vector<std::uint8_t> contents_ = std::vector<std::uint8_t>(10000);
};

TEST_F(ImageFileTest, ReadsExactlyOrNotAtAll)
{
    const lyr::ImageFile file(path_);
    ASSERT_TRUE(file.isOpen());
    std::vector<std::uint8_t> out(100);
    // Ends exactly at byte 10000, the last range that fits.
    ASSERT_TRUE(file.readAt(9900, out));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), contents_.begin() + 9900));
    EXPECT_FALSE(file.readAt(9901, out)) << "one byte short";
    // Offset plus length wraps round to 89, which a plain sum would take for a valid end.
    EXPECT_FALSE(file.readAt(UINT64_MAX - 10, out));

    const lyr::ImageFile missing(path_.string() + ".none");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.readAt(0, out));
    EXPECT_FALSE(missing.status());
    EXPECT_FALSE(missing.sha1OfContent(4096));
}

TEST_F(ImageFileTest, HashesTheWholeContentWhateverTheBlockSize)
{
    const lyr::ImageFile file(path_);
    const std::string expected = lyr::sha1Hex(contents_);
    // Covers one block larger than the file, a last block of 1808 bytes, one of 4 bytes, and a
    // block of exactly the file's size.
    for (std::size_t blockSize : {std::size_t{1} << 22, std::size_t{4096}, std::size_t{7}, contents_.size()})
        EXPECT_EQ(file.sha1OfContent(blockSize), expected) << blockSize;
    EXPECT_EQ(file.status()->size, contents_.size());

    const lyr::ImageFile folder(fs::temp_directory_path());
    EXPECT_FALSE(folder.sha1OfContent(4096)) << "a read error is not an end of file";
}

// Opening a pipe for reading normally waits for a writer, and there is none here, so a blocking
// open would hang the test.
TEST(ImageFile, FifoFailsInsteadOfBlocking)
{
    const fs::path fifo = fs::temp_directory_path() / ("lyr_fifo_" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const lyr::ImageFile file(fifo);
    std::vector<std::uint8_t> out(16);
    EXPECT_FALSE(file.readAt(0, out));
    fs::remove(fifo);
}

}  // namespace
