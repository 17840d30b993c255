// The CD library's search and read functions on a disc image and on a loose
// file tree, the argument-order recovery of sceCdRead, the clock record and
// the small fixed answers.
#include "DiscTestFiles.h"
#include "disc/CdFiles.h"
#include "disc/CdStreaming.h"
#include "disc/DiscImage.h"
#include "stubs/GuestMemory.h"
#include "stubs/Stubs.h"

#include "PS2Memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace disc_test;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Calls the CD functions directly, with arguments set in a bare register context and the answer
// taken from $v0. A search reads its path from guest RAM at kPathText and fills the record at
// kFileRecord; the sector found there is then what a read needs to bring data to kBuffer. Search
// results, drive position, last error and stream state live outside the fixture, so the order of
// calls within a test matters. A test that searches must call configureDisc first.
constexpr uint32_t kFileRecord = 0x100000;
constexpr uint32_t kPathText = 0x110000;
constexpr uint32_t kBuffer = 0x200000;

// The memory object owns guest RAM and rdram just points into it. The context is reset for every
// test, which is why the trace lines show pc=0x0 and ra=0x0.
class CdFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(memory.initialize());
        rdram = memory.rdram;
        resetR5900Context(ctx);
        // Forgets the files found by earlier tests, so that loose files are numbered from the
        // first loose sector again.
        resetCdFileSearch();
    }

    // Values go in sign-extended from 32 bits, as the CPU keeps 32-bit values in its 64-bit
    // registers. Arguments left out become 0 and do not keep the last call's value.
    void args(uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0)
    {
        ctx.gpr[guest_reg::a0].s64[0] = int32_t(a0);
        ctx.gpr[guest_reg::a1].s64[0] = int32_t(a1);
        ctx.gpr[guest_reg::a2].s64[0] = int32_t(a2);
    }
    int64_t v0() const { return ctx.gpr[guest_reg::v0].s64[0]; }

    int64_t search(const std::string& path)
    {
        // The extra byte copies the terminator, which also cuts off the rest of a longer path from
        // an earlier search.
        std::memcpy(rdram + kPathText, path.c_str(), path.size() + 1);
        args(kFileRecord, kPathText);
        ps2_stubs::sceCdSearchFile(rdram, &ctx, nullptr);
        return v0();
    }
    // Takes plain registers and not a sector, count and buffer, because one test passes them in
    // swapped order.
    int64_t read(uint32_t a0, uint32_t a1, uint32_t a2)
    {
        args(a0, a1, a2);
        ps2_stubs::sceCdRead(rdram, &ctx, nullptr);
        return v0();
    }
    int64_t lastError()
    {
        ps2_stubs::cdLastError(rdram, &ctx, nullptr);
        return v0();
    }
    // The record holds the first sector at offset 0, the size in bytes at 4 and the file's name,
    // ended by a zero, from 8.
    uint32_t recordWord(uint32_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, rdram + kFileRecord + offset, 4);
        return value;
    }
    std::string recordName() const { return reinterpret_cast<const char*>(rdram + kFileRecord + 8); }
    Bytes ram(uint32_t address, size_t size) const { return Bytes(rdram + address, rdram + address + size); }

    ScratchFolder scratch;
    PS2Memory memory;
    uint8_t* rdram = nullptr;
    R5900Context ctx{};
};

TEST_F(CdFunctionsTest, FilesOfTheImageAreFoundAndRead)
{
    const Bytes song = patterned(5000, 9);
    const fs::path image = scratch.write("disc.iso", IsoImageBuilder()
                                                         .addRootFile({"SYSTEM.CNF;1", patterned(40, 1), {}})
                                                         .addFolder("DATA", {{"SONG.VAG;1", song, {}}})
                                                         .build());
    configureDisc(image, scratch.root());
    testing::internal::CaptureStdout();
    ASSERT_EQ(search("cdrom0:\\DATA\\SONG.VAG;1"), 1);
    const uint32_t lsn = recordWord(0);
    EXPECT_EQ(recordWord(4), 5000u);
    EXPECT_EQ(recordName(), "SONG.VAG");
    EXPECT_EQ(cdPosition, lsn);
    // 5000 bytes fill two sectors of 2048 and 904 bytes of a third, so the file ends three sectors
    // after its first.
    EXPECT_EQ(cdStreamState().endSector, lsn + 3);
    EXPECT_EQ(search("cdrom0:\\data\\song.vag"), 1);  // the same key: the mapping answers
    EXPECT_EQ(recordWord(0), lsn);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("[sceCdSearchFile] pc=0x0 ra=0x0 file=0x100000 pathAddr=0x110000 path=\"cdrom0:\\DATA\\SONG.VAG;1\"\n"));
    EXPECT_THAT(out, HasSubstr("[sceCdSearchFile:ok] path=\"cdrom0:\\DATA\\SONG.VAG;1\" lsn=0x"));

    ASSERT_EQ(read(lsn, 3, kBuffer), 1);
    EXPECT_EQ(ram(kBuffer, 5000), song);
    EXPECT_EQ(cdPosition, lsn + 3);
    EXPECT_EQ(lastError(), 0);
    // A read of no sectors counts as done.
    EXPECT_EQ(read(lsn, 0, kBuffer), 1);

    // Past the last sector: refused, and the error query says so.
    testing::internal::CaptureStderr();
    // Sector lsn + 2 is still there but lsn + 3 is not, and the request fails as a whole.
    EXPECT_EQ(read(lsn + 2, 2, kBuffer), 0);
    EXPECT_EQ(lastError(), -1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("[sceCdRead] unresolved request"));

    // The buffer in $a0 and the sector in $a2: read in that order instead.
    testing::internal::CaptureStdout();
    // Cleared first, or the data of the earlier read would pass for the result of this one. Taken
    // as a sector, 0x200000 lies far outside this small image, so the plain order cannot succeed.
    std::memset(rdram + kBuffer, 0, 5000);
    EXPECT_EQ(read(kBuffer, 3, lsn), 1);
    EXPECT_EQ(ram(kBuffer, 5000), song);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("[sceCdRead] recovered with alternate args a2/a1/a0 (pc=0x0 ra=0x0 a0=0x200000 a1=0x3 a2=0x"));

    testing::internal::CaptureStderr();
    EXPECT_EQ(search("cdrom0:\\DATA"), 0);  // a folder is no file
    EXPECT_EQ(search("cdrom0:\\DATA\\NONE.VAG;1"), 0);
    EXPECT_EQ(lastError(), -1);
    testing::internal::GetCapturedStderr();
}

TEST_F(CdFunctionsTest, LooseFilesGetSectorNumbersAndAreFoundWhateverTheirCase)
{
    // The root is a folder below the scratch root, so that outside.bin really exists one level
    // above it and a refusal is not just a missing file.
    const fs::path root = scratch.root() / "disc";
    const Bytes a = patterned(5000, 1);
    scratch.write("disc/DATA/A.BIN", a);
    scratch.write("disc/b.bin", patterned(10, 2));
    scratch.write("disc/Movies/Track01.pss", patterned(3000, 3));
    scratch.write("outside.bin", patterned(10, 4));
    configureDisc(fs::path(), root);

    ASSERT_EQ(search("cdrom0:\\DATA\\A.BIN;1"), 1);
    EXPECT_EQ(recordWord(0), 0x100000u);
    EXPECT_EQ(recordWord(4), 5000u);
    ASSERT_EQ(search("cdrom0:\\B.BIN;1"), 1);  // three sectors, then one left out
    EXPECT_EQ(recordWord(0), 0x100004u);
    // The ten bytes of b.bin take sector 0x100004 and 0x100005 is left out, which gives 0x100006.
    // The host name Track01.pss and the guest name TRACK1.PSS meet in the key "track1.pss", which
    // ignores case and leading zeros.
    ASSERT_EQ(search("cdrom0:\\MOVIES\\TRACK1.PSS;1"), 1);  // through the key index
    EXPECT_EQ(recordWord(0), 0x100006u);
    // The name in the record is the one asked for, not the host file's Track01.pss.
    EXPECT_EQ(recordName(), "TRACK1.PSS");

    // Filled with 0xEE so that the zeros after the file's end must have been written by the read:
    // 6144 - 5000 = 1144 bytes.
    std::memset(rdram + kBuffer, 0xEE, 3 * kCdSectorBytes);
    ASSERT_EQ(read(0x100000, 3, kBuffer), 1);
    EXPECT_EQ(ram(kBuffer, 5000), a);
    EXPECT_EQ(ram(kBuffer + 5000, 3 * kCdSectorBytes - 5000), Bytes(3 * kCdSectorBytes - 5000, 0));

    // Guest paths stay below the loose-file root.
    testing::internal::CaptureStderr();
    // The first path climbs at once, the second goes down one folder and up two, and the third has
    // no device name.
    for (const char* escape : {"cdrom0:..\\outside.bin", "cdrom0:\\DATA\\..\\..\\outside.bin", "../outside.bin"})
        EXPECT_EQ(search(escape), 0) << escape;
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("sceCdSearchFile failed: cdrom0:..\\outside.bin (root: " + root.string() + ", repeat=1)"));

    // A sector of a known file whose read fails: zeros, and no other order tried.
    fs::remove(root / "b.bin");
    // The earlier search still ties sector 0x100004 to b.bin although the host file is now gone.
    std::memset(rdram + kBuffer, 0xEE, kCdSectorBytes);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(0x100004, 1, kBuffer), 0);
    EXPECT_EQ(ram(kBuffer, kCdSectorBytes), Bytes(kCdSectorBytes, 0));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::Not(HasSubstr("recovered")));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("[sceCdRead] unresolved request"));

    // A sector that no file holds, without an image: unresolved and zero-filled.
    std::memset(rdram + kBuffer, 0xEE, kCdSectorBytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(0x50, 1, kBuffer), 0);
    EXPECT_EQ(ram(kBuffer, kCdSectorBytes), Bytes(kCdSectorBytes, 0));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("sceCdRead unresolved LBN 0x50 sectors=1 (no mapped file and no configured CD image)"));
}

TEST_F(CdFunctionsTest, EmptyPathsAreAnsweredWithTheirMessages)
{
    configureDisc(fs::path(), scratch.root());
    testing::internal::CaptureStderr();
    EXPECT_EQ(search(""), 0);
    EXPECT_EQ(search("cdrom0:"), 0);
    // Without the device, the separator and the version only a blank is left, which counts as
    // empty too.
    EXPECT_EQ(search("cdrom0:\\ ;1"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The preview shows the raw bytes at the address; 00 is the terminator that search() wrote.
    EXPECT_THAT(err, HasSubstr("[sceCdSearchFile] empty path at 0x110000 preview=00 "));
    EXPECT_THAT(err, HasSubstr("sceCdSearchFile failed: cdrom0: (normalized path is empty, root: " +
                               scratch.root().string() + ")"));
    EXPECT_EQ(lastError(), -1);
}

TEST(CdPaths, NormalisedPathsAndLooseFileKeys)
{
    // Leading slashes go before blanks are trimmed, so the slash in " /a" stays. A version is cut
    // only if digits follow the semicolon up to the end, so "a;1x" and "a;" stay whole. ".." is
    // kept here; the search is what refuses paths that leave the root.
    const std::pair<const char*, const char*> paths[] = {
        {"cdrom0:\\DATA\\SONG.VAG;1", "DATA/SONG.VAG"},
        {"CDROM:/x.bin", "x.bin"},
        {"//  a b  ", "a b"},
        {" /a", "/a"},
        {"a;1x", "a;1x"},
        {"a;", "a;"},
        {"..\\x", "../x"},
        {"cdrom0:", ""},
    };
    for (const auto& [in, out] : paths)
        EXPECT_EQ(normalizeCdPath(in), out) << in;

    // Each run of digits loses its leading zeros, but a lone 0 stays: "B0100_0" becomes "b100_0".
    const std::pair<const char*, const char*> keys[] = {
        {"Movies/Track01.pss", "movies/track1.pss"},
        {"TRACK1.PSS;1", "track1.pss"},
        {"A0/B0100_0.BIN", "a0/b100_0.bin"},
        {"x/007", "x/7"},
    };
    for (const auto& [in, out] : keys)
        EXPECT_EQ(cdLoosePathKeyFromRelative(in), out) << in;
    // Nothing is left of "/" to make a key from, and that throws instead of giving an empty key.
    EXPECT_THROW(cdLoosePathKeyFromRelative("/"), std::runtime_error);
}

TEST_F(CdFunctionsTest, TheClockRecordIsBcdOfTheLocalTime)
{
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so month 11 must come out as 0x12 and year
    // 126 as 0x26.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    uint8_t record[8];
    encodeCdClock(local, record);
    // The order is a zero byte, second, minute, hour, another zero byte, day, month and the year's
    // last two digits. In BCD the decimal digits can be read off the hex: day 31 is 0x31.
    EXPECT_EQ(Bytes(record, record + 8), (Bytes{0x00, 0x07, 0x05, 0x09, 0x00, 0x31, 0x12, 0x26}));

    args(kBuffer);
    ps2_stubs::sceCdReadClock(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 1);
    // Four bytes are left there for a record of eight.
    args(kGuestRamBytes - 4);  // the record would run past RAM's end
    ps2_stubs::sceCdReadClock(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0);
    args(0x50000000);
    ps2_stubs::sceCdReadClock(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 0);
}

TEST_F(CdFunctionsTest, TheSmallQueriesAnswerTheirFixedValues)
{
    configureDisc(fs::path(), scratch.root());
    testing::internal::CaptureStderr();
    // This read fails on purpose: it sets the last error to -1, so that the 0 after cdInitState
    // shows a real reset. The stream's active flag and rate are changed below for the same reason.
    read(0x50, 1, kBuffer);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(lastError(), -1);
    cdStreamState().active = true;
    cdStreamState().rate = 675;
    ps2_stubs::cdInitState(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 1);
    EXPECT_EQ(lastError(), 0);
    EXPECT_FALSE(cdStreamState().active);
    EXPECT_EQ(cdStreamState().rate, 2700u);
    ps2_stubs::cdDiskType(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 20);
    ps2_stubs::cdReady(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 2);
    args(7);
    ps2_stubs::cdSetMediaMode(rdram, &ctx, nullptr);
    EXPECT_EQ(v0(), 1);
    // Guest registers are 128 bits wide, and the answer must leave the upper half zero.
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[1], 0u);
}

}  // namespace
