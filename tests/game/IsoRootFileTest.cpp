/*
 * Builds small ISO 9660 images in memory and checks how a file in the root directory is found by
 * name and read back. The directory walk is tested straight on hand-made record bytes. The other
 * tests use a fixture that writes the image to a temporary file, may stretch it, and opens it for
 * the read. An empty optional is the expected answer for a refused image.
 */
#include "IsoRootFile.h"

#include "IsoImageBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using lyr::test::Bytes;
using lyr::test::IsoImageBuilder;
using lyr::test::isoDirectoryRecord;

namespace {

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(IsoDirectoryWalk, StopsAtBrokenRecordsAndSkipsSectorPadding)
{
    const Bytes target = isoDirectoryRecord(500, 1234, false, "SLUS_298.71;1");
    const Bytes other = isoDirectoryRecord(40, 10, false, "OTHER.BIN;1");
    // A directory record has 33 fixed bytes before its name, so a length byte of 20 cannot
    // describe a whole one. The walk must end there and not reach the target behind it.
    Bytes shortRecord(20, 0);
    shortRecord[0] = 20;
    Bytes nameOverruns = isoDirectoryRecord(40, 10, false, "LONGNAME.BIN;1");
    // Byte 32 holds the name length; 200 runs far beyond the end of this record.
    nameOverruns[32] = 200;
    // A zero length byte makes the rest of the sector padding, whatever it holds.
    Bytes padded = other;
    // The 0x55 filling would read as a record length of 85 if the walk stepped past the zero byte
    // instead of going to the next sector.
    padded.resize(2048, 0x55);
    padded[other.size()] = 0;

    const struct {
        const char* what;
        Bytes directory;
        bool found;
    } cases[] = {
        {"after another record", concat({other, target}), true},
        {"in the next sector after padding", concat({padded, target}), true},
        {"behind a 20-byte record", concat({other, shortRecord, target}), false},
        {"behind a name longer than its record", concat({nameOverruns, target}), false},
        {"cut off by the directory's end", Bytes(target.begin(), target.end() - 1), false},
        {"absent from an all-padding sector", Bytes(2048, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The records carry the version suffix ";1" and the search name does not, so a hit also
        // shows that the suffix is ignored.
        const auto found = lyr::findIsoDirectoryRecord(c.directory, "SLUS_298.71");
        ASSERT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->sector, 500u);
            EXPECT_EQ(found->size, 1234u);
        }
    }
}

class IsoRootFileTest : public ::testing::Test {
protected:
    void TearDown() override { fs::remove(path_); }

    std::optional<Bytes> readBoot(const Bytes& image, std::optional<std::uint64_t> sparseSize = {})
    {
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        // The stream was closed at the end of the inner block, so its bytes are in the file before
        // it is resized or read.
        if (sparseSize)
            fs::resize_file(path_, *sparseSize);
        const lyr::ImageFile file(path_);
        return lyr::readIsoRootFile(file, "SLUS_298.71", 64u << 20);
    }

    const fs::path path_ = fs::temp_directory_path() / ("lyr_isoroot_" + std::to_string(::getpid()) + ".iso");
};

TEST_F(IsoRootFileTest, RootDirectorySizeMustBeBetweenOneByteAndOneMebibyte)
{
    const Bytes boot(100, 0x5A);
    auto image = [&](std::uint32_t rootSize) {
        return IsoImageBuilder().addRootFile({"SLUS_298.71;1", boot, {}}).declareRootSize(rootSize).build();
    };
    EXPECT_FALSE(readBoot(image(0)));
    // Within the limit but past the end of the file: the read fails cleanly.
    EXPECT_FALSE(readBoot(image(1u << 20)));
    EXPECT_EQ(readBoot(image(2048)), boot);
    // The root sits at sector 18; a sparse extension makes the file hold all of
    // the declared directory, so only the limit can reject it.
    const std::uint64_t rootEnd = 18 * 2048 + (1u << 20) + 2048;
    EXPECT_EQ(readBoot(image(1u << 20), rootEnd), boot) << "exactly one mebibyte is allowed";
    EXPECT_FALSE(readBoot(image((1u << 20) + 1), rootEnd));
}

TEST_F(IsoRootFileTest, BootFileMayBeSixtyFourMebibytesButNoMore)
{
    constexpr std::uint32_t kLimit = 64u << 20;
    // The data lies past the built image; a sparse extension supplies zeros.
    const Bytes atLimit = IsoImageBuilder().addRootFile({"SLUS_298.71;1", {}, kLimit}).build();
    const std::optional<Bytes> boot = readBoot(atLimit, atLimit.size() + kLimit);
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->size(), kLimit);

    const Bytes overLimit = IsoImageBuilder().addRootFile({"SLUS_298.71;1", {}, kLimit + 1}).build();
    // The extra 2048 bytes make the file hold all kLimit + 1 bytes, so a short read cannot be the
    // cause of the refusal.
    EXPECT_FALSE(readBoot(overLimit, overLimit.size() + kLimit + 2048));
    // A size within the limit whose data the file does not hold.
    const Bytes truncated = IsoImageBuilder().addRootFile({"SLUS_298.71;1", Bytes(10, 1), 4096}).build();
    EXPECT_FALSE(readBoot(truncated));
}

TEST_F(IsoRootFileTest, NeedsTheStandardIdentifier)
{
    Bytes image = IsoImageBuilder().addRootFile({"SLUS_298.71;1", Bytes(10, 1), {}}).build();
    EXPECT_TRUE(readBoot(image));
    // The primary volume descriptor is in sector 16, with "CD001" in its bytes 1 to 5. The
    // unchanged image was read first, so this one byte causes the failure.
    image[16 * 2048 + 5] = 'X';  // "CD00X"
    EXPECT_FALSE(readBoot(image));
    EXPECT_FALSE(readBoot(Bytes(16 * 2048 + 100, 0))) << "shorter than the volume descriptor";
}

}  // namespace
