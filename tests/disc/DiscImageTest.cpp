// The disc image: its six frame layouts and the files it refuses, ISO 9660
// path lookup and byte reads of extents, and the shared configured instance.
#include "DiscTestFiles.h"
#include "disc/DiscImage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace disc_test;
namespace fs = std::filesystem;

// Builds small ISO images in memory, writes them to a scratch folder under a chosen name and opens
// them through DiscImage. Lookups turn a path into an extent, and the reads then work on sectors
// or on that extent's bytes, which are compared with the patterns the image was built from. Broken
// images are made by changing single bytes or declared sizes of a good one. The last test uses the
// instance shared by the process instead of opening its own.
Bytes sampleImage()
{
    return IsoImageBuilder()
        .addRootFile({"SYSTEM.CNF;1", patterned(100, 1), {}})
        .addFolder("DATA", {{"MOVIE.PSS;1", patterned(5000, 2), {}}, {"FILE.BIN;1", patterned(4096, 3), {}}})
        .build();
}

class DiscImageTest : public ::testing::Test {
protected:
    // The name matters as well as the bytes, since the ending alone decides that a file is taken
    // for a CHD. The error is cleared first so that a message from an earlier call cannot pass for
    // this one's.
    std::unique_ptr<DiscImage> open(const fs::path& name, const Bytes& bytes)
    {
        error.clear();
        return DiscImage::open(scratch.write(name, bytes), error);
    }

    ScratchFolder scratch;
    std::string error;
};

TEST_F(DiscImageTest, EveryFrameLayoutOpensAndYieldsTheSameSectors)
{
    const Bytes iso = sampleImage();
    for (const DiscFrameLayout& layout : kDiscFrameLayouts) {
        const auto image = open("disc.bin", lyr::test::toFrames(iso, layout.frameSize, layout.dataOffset));
        ASSERT_TRUE(image) << layout.frameSize << "/" << layout.dataOffset << ": " << error;
        EXPECT_EQ(image->frameSize(), layout.frameSize);
        EXPECT_EQ(image->dataOffset(), layout.dataOffset);
        EXPECT_EQ(image->frameCount(), iso.size() / kCdSectorBytes);
        const uint32_t sectors = image->frameCount();
        // All sectors are read in one call, so a wrong step from frame to frame would show up in
        // the comparison.
        Bytes read(size_t(sectors) * kCdSectorBytes);
        ASSERT_TRUE(image->readSectors(0, sectors, read.data()));
        EXPECT_EQ(read, iso) << layout.frameSize << "/" << layout.dataOffset;
    }
}

TEST_F(DiscImageTest, BrokenAndForeignFilesAreRefusedWithTheirReason)
{
    const Bytes iso = sampleImage();
    Bytes noDescriptor = iso;
    // The ISO 9660 volume descriptor is in sector 16, with its five-letter identifier from byte 1
    // on. Overwriting just that leaves a file of the right size that is no ISO image.
    std::memset(&noDescriptor[16 * kCdSectorBytes + 1], 'X', 5);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    // The two short files end after sector 15, right before the descriptor. The CHD cases are
    // refused by name before their contents count: one holds a good ISO image, the other nothing.
    // Their message is that of a build without CHD support.
    const Case cases[] = {
        {"short.iso", Bytes(iso.begin(), iso.begin() + 16 * kCdSectorBytes), "no ISO 9660 volume descriptor"},
        {"short.bin", lyr::test::toFrames(Bytes(iso.begin(), iso.begin() + 16 * kCdSectorBytes), 2448, 24),
         "no ISO 9660 volume descriptor"},
        {"foreign.iso", noDescriptor, "no ISO 9660 volume descriptor"},
        {"empty.iso", Bytes(), "no ISO 9660 volume descriptor"},
        {"GAME.CHD", iso, "built without CHD support"},
        {"game.chd", Bytes(), "built without CHD support"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(open(c.name, c.bytes)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // A file that is there but cannot be read is not said as missing.
    const fs::path text = scratch.write("notes.txt", Bytes(10, 'n'));
    const fs::path loop = scratch.root() / "loop.iso";
    // A link that points to itself exists but can never be resolved.
    fs::create_symlink(loop, loop);
    const struct {
        fs::path path;
        const char* error;
    } unopened[] = {
        {scratch.root(), "not a regular file"},
        {scratch.root() / "missing.iso", "file not found"},
        {text / "disc.iso", "cannot be read (Not a directory)"},
        {loop, "cannot be read (Too many levels of symbolic links)"},
    };
    for (const auto& c : unopened) {
        // Opened directly, because the fixture's open() would first write a file at the path.
        EXPECT_FALSE(DiscImage::open(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST_F(DiscImageTest, RawMode2SectorsComeFromOffset24AndAPartialLastFrameIsNotRead)
{
    const Bytes iso = sampleImage();
    Bytes raw = lyr::test::toFrames(iso, 2352, 24);
    // A frame is 2352 bytes and its data ends at 24 + 2048 = 2072. With 100 bytes cut off, the
    // data is still complete, but the frame does not count.
    raw.resize(raw.size() - 100);  // the last frame is cut short
    const auto image = open("mode2.bin", raw);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->dataOffset(), 24u);
    const uint32_t last = uint32_t(iso.size() / kCdSectorBytes) - 1;
    EXPECT_EQ(image->frameCount(), last);
    Bytes sector(kCdSectorBytes);
    // Sector 18 holds the root directory in these images, so its bytes are not just zeros.
    ASSERT_TRUE(image->readSectors(18, 1, sector.data()));
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), iso.begin() + 18 * kCdSectorBytes));
    EXPECT_FALSE(image->readSectors(last, 1, sector.data()));
    // The first of these two sectors is there, yet the read fails as a whole because the second is
    // not.
    EXPECT_FALSE(image->readSectors(last - 1, 2, sector.data()));
}

TEST_F(DiscImageTest, PathFormsResolveToTheSameExtent)
{
    const auto image = open("disc.iso", sampleImage());
    ASSERT_TRUE(image);
    DiscExtent movie;
    ASSERT_TRUE(image->lookupPath("cdrom0:\\DATA\\MOVIE.PSS;1", movie));
    EXPECT_EQ(movie.sizeBytes, 5000u);
    EXPECT_FALSE(movie.isDirectory);
    for (const char* path : {"data/movie.pss", "/DATA//MOVIE.PSS", "cdrom:DATA/Movie.Pss"}) {
        DiscExtent other;
        ASSERT_TRUE(image->lookupPath(path, other)) << path;
        EXPECT_EQ(other.firstSector, movie.firstSector) << path;
        EXPECT_EQ(other.sizeBytes, movie.sizeBytes) << path;
    }
    for (const char* root : {"cdrom0:", "", "/"}) {
        DiscExtent extent;
        ASSERT_TRUE(image->lookupPath(root, extent)) << root;
        EXPECT_TRUE(extent.isDirectory);
        // A path with nothing after the device name is the root directory itself.
        EXPECT_EQ(extent.firstSector, 18u);
    }
    DiscExtent none;
    // In turn: a file used as a folder, a name that is not there, a file looked for in the wrong
    // folder, and a name that is only the beginning of a real one.
    for (const char* missing : {"DATA/FILE.BIN/X", "DATA/MISSING.BIN", "MOVIE.PSS", "DATA/MOVIE.PS"})
        EXPECT_FALSE(image->lookupPath(missing, none)) << missing;
}

TEST_F(DiscImageTest, DirectoriesThatLieAboutTheirSizeAnswerFalse)
{
    DiscExtent extent;
    // A root directory extent far past the image's end: refused before its
    // buffer is made.
    const auto huge = open("huge.iso", IsoImageBuilder().addRootFile({"A.BIN;1", patterned(10, 1), {}})
                                           .declareRootSize(0xFFFFF000u)
                                           .build());
    // Opening succeeds, so the declared size is checked when a path is looked up.
    ASSERT_TRUE(huge);
    EXPECT_FALSE(huge->lookupPath("A.BIN", extent));
    const auto empty = open("zero.iso", IsoImageBuilder().declareRootSize(0).build());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->lookupPath("A.BIN", extent));

    // A record whose name runs past the directory's data ends the search.
    Bytes broken = IsoImageBuilder().addRootFile({"A.BIN;1", patterned(10, 1), {}}).declareRootSize(80).build();
    // The records "." and ".." take 34 bytes each, so the third starts at 68, and byte 32 of a
    // record is its name length. The name would end at 68 + 33 + 200 = 301, while the directory
    // declares 80 bytes.
    broken[18 * kCdSectorBytes + 68 + 32] = 200;  // the third record's name length
    const auto image = open("broken.iso", broken);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->lookupPath("A.BIN", extent));

    // So does one whose name runs past its own record, though not past the
    // directory: the name would take in the bytes behind the record.
    Bytes overrun = IsoImageBuilder().addRootFile({"A.BIN;1", patterned(10, 1), {}}).build();
    // The name starts at byte 33 of the record, so 20 characters would end at 53. The directory's
    // declared size is left alone here, so the check against the record's own length is what must
    // catch it.
    overrun[18 * kCdSectorBytes + 68 + 32] = 20;  // the record is 40 bytes long
    const auto overrunImage = open("overrun.iso", overrun);
    ASSERT_TRUE(overrunImage);
    EXPECT_FALSE(overrunImage->lookupPath("A.BIN", extent));
}

TEST_F(DiscImageTest, ALongDirectoryIsWalkedToItsLastRecord)
{
    IsoImageBuilder builder;
    // Each file is given its own number as its size, without any data, so the size found shows
    // which record matched.
    for (int i = 0; i < 1600; ++i)  // about 70 KiB of records
        builder.addRootFile({"F" + std::to_string(i) + ".BIN;1", {}, uint32_t(i)});
    const auto image = open("long.iso", builder.build());
    ASSERT_TRUE(image);
    DiscExtent extent;
    ASSERT_TRUE(image->lookupPath("F1599.BIN", extent));
    EXPECT_EQ(extent.sizeBytes, 1599u);
    EXPECT_FALSE(image->lookupPath("F1600.BIN", extent));
}

TEST_F(DiscImageTest, FileBytesAreCopiedExactlyAcrossSectors)
{
    // The same length and seed as MOVIE.PSS in sampleImage(); the two must be changed together.
    const Bytes contents = patterned(5000, 2);
    const auto image = open("disc.iso", sampleImage());
    ASSERT_TRUE(image);
    DiscExtent movie;
    ASSERT_TRUE(image->lookupPath("DATA/MOVIE.PSS", movie));
    Bytes out(6000, 0xEE);
    // An offset right at the file's end gives no bytes.
    EXPECT_EQ(image->readFileBytes(movie, 5000, out.data(), 10), 0u);
    // Bytes 2040 to 2059 cross a sector border: 8 come from the first sector and 12 from the
    // second.
    EXPECT_EQ(image->readFileBytes(movie, 2040, out.data(), 20), 20u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 20, contents.begin() + 2040));
    EXPECT_EQ(image->readFileBytes(movie, 0, out.data(), out.size()), 5000u);
    EXPECT_TRUE(std::equal(contents.begin(), contents.end(), out.begin()));
    // The file's last sector goes on after its 904 bytes, and none of that may reach the caller's
    // buffer.
    EXPECT_EQ(out[5000], 0xEE);
}

TEST_F(DiscImageTest, TheConfiguredImageIsOpenedOnceAndAFailedPathIsNotRetried)
{
    const fs::path good = scratch.write("good.iso", sampleImage());
    configureDisc(good, scratch.root());
    DiscImage* first = openConfiguredDiscImage();
    ASSERT_NE(first, nullptr);
    // The same pointer means the image was not opened a second time. It belongs to the shared
    // configuration, so the test does not use it after the next configureDisc.
    EXPECT_EQ(openConfiguredDiscImage(), first);

    // The quotes in the name test the message, which must print them with a backslash before each.
    const fs::path bad = scratch.write("bad \"x\".iso", Bytes(100, 0));
    configureDisc(bad, scratch.root());
    testing::internal::CaptureStderr();
    EXPECT_EQ(openConfiguredDiscImage(), nullptr);
    scratch.write("bad \"x\".iso", sampleImage());  // fixed, but the path is not tried again
    EXPECT_EQ(openConfiguredDiscImage(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // Compared as a whole and not as a part, which shows that two failed calls print the message
    // once.
    EXPECT_EQ(err, "disc image \"" + (scratch.root() / "bad \\\"x\\\".iso").string() +
                       "\": no ISO 9660 volume descriptor\n");

    // An empty path means no image, and it also takes the shared configuration off this test's
    // files.
    configureDisc(fs::path(), scratch.root());
    EXPECT_EQ(openConfiguredDiscImage(), nullptr);
}

}  // namespace
