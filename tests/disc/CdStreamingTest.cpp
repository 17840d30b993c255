// CD streaming: the simulated drive's pace per spindle setting with its
// carried remainder, the buffer limit, whole banks and the file's tail, and
// the stream's set-up checks.
#include "DiscTestFiles.h"
#include "kernel/EeKernel.h"
#include "KernelFixture.h"
#include "disc/CdFiles.h"
#include "disc/CdStreaming.h"
#include "disc/DiscImage.h"
#include "stubs/Stubs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace disc_test;

// Drives the stream by hand: a test starts it at a sector, lets V-blanks pass through nextVblank()
// and looks at the shared stream state or reads sectors into guest RAM. Each V-blank adds to the
// sectors produced, up to the room in the buffer and the end of the file, and sceCdStRead then
// takes from them. The stream and the file search are reset before each test, since both keep
// their state outside the fixture. Loose files must be searched for before streaming, as that
// gives them their sectors.
constexpr int64_t kShortPeriodNs = 1'000'000;
constexpr uint64_t kShortPeriodUnits = 294912;  // one V-blank of 1 ms in EE cycles
constexpr uint32_t kModeRecord = 0x120000;
constexpr uint32_t kRing = 0x130000;
constexpr uint32_t kBuffer = 0x200000;
constexpr uint32_t kErrorWord = 0x140000;
constexpr uint32_t kPathText = 0x110000;
constexpr uint32_t kFileRecord = 0x100000;

// Standard error is captured from SetUp to TearDown. GoogleTest allows one such capture at a time,
// so a test here must not start its own.
class CdStreamingTest : public kernel_test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        kernel->setVblankPeriod(kShortPeriodNs);
        kernel->reset(rdram, *ctx);
        resetCdStream();
        resetCdFileSearch();
        testing::internal::CaptureStderr();  // the stream's trace lines
    }
    void TearDown() override
    {
        testing::internal::GetCapturedStderr();
        KernelTest::TearDown();
    }

    // Takes at most four values, for $a0 to $a3. Registers without a value keep what the last call
    // left in them.
    void call(void (*fn)(uint8_t*, R5900Context*, PS2Runtime*), std::initializer_list<uint32_t> values)
    {
        const int registers[] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3};
        int i = 0;
        for (uint32_t v : values)
            ctx->gpr[registers[i++]].s64[0] = int32_t(v);
        fn(rdram, ctx, runtime.get());
    }
    int64_t v0() const { return ctx->gpr[guest_reg::v0].s64[0]; }

    // The spindle setting is the second byte of the mode record; the other bytes are left as they
    // are.
    void start(uint32_t sector, uint8_t spindle)
    {
        rdram[kModeRecord + 1] = spindle;
        call(ps2_stubs::sceCdStStart, {sector, kModeRecord});
    }
    void nextVblank()
    {
        // The clock is set from the running total and is not turned back when a test restarts its
        // stream, so guest time only moves forward.
        ++vblanks;
        kernel->executedUnits = vblanks * kShortPeriodUnits;
        kernel->serviceTimers();
        advanceCdStream(runtime.get());
    }

    uint64_t vblanks = 0;
};

TEST_F(CdStreamingTest, TheDrivePaceFollowsTheSpindleAndCarriesItsRemainder)
{
    struct RateCase {
        uint8_t spindle;
        uint32_t rate;
        uint64_t firstVblank;  // sectors
        uint64_t remainder;
    };
    // A V-blank counts as 1001/60000 s, whatever the short period of the test kernel. For rate 675
    // that is 675 * 1001 = 675675, which divided by 60000 gives 11 sectors and leaves 15675.
    const RateCase cases[] = {
        {2, 675, 11, 15675}, {11, 1080, 18, 1080}, {3, 1350, 22, 31350}, {0, 2700, 45, 2700}, {1, 2700, 45, 2700},
    };
    for (const RateCase& c : cases) {
        // A buffer of 4000 sectors keeps the buffer limit out of the way: the longest run below
        // produces 1036.
        call(ps2_stubs::sceCdStInit, {4000, 1, kRing});
        start(0, c.spindle);
        EXPECT_EQ(cdStreamState().rate, c.rate);
        nextVblank();
        EXPECT_EQ(cdStreamState().produced, c.firstVblank) << int(c.spindle);
        EXPECT_EQ(cdStreamState().remainder, c.remainder) << int(c.spindle);
    }

    // At 2700 sectors/s: 45 a V-blank, and the carried 2,700/60,000 make the
    // 23rd V-blank in a row bring 46.
    call(ps2_stubs::sceCdStInit, {4000, 1, kRing});
    start(0, 0);
    for (int n = 1; n <= 22; ++n)
        nextVblank();
    // After 22 V-blanks the remainder is 22 * 2700 = 59400, still short of a sector; the next
    // makes it 62100, which is one sector more and 2100 left over.
    EXPECT_EQ(cdStreamState().produced, 22u * 45);
    nextVblank();
    EXPECT_EQ(cdStreamState().produced, 22u * 45 + 46);
}

TEST_F(CdStreamingTest, TheBufferLimitsProductionAndDropsTheRemainder)
{
    start(0, 0);  // the default 64-sector buffer
    nextVblank();
    EXPECT_EQ(cdStreamState().produced, 45u);
    nextVblank();
    // 45 + 45 would be 90, but 64 is all the buffer holds. The remainder goes too, so a full
    // buffer saves up no progress for later.
    EXPECT_EQ(cdStreamState().produced, 64u);
    EXPECT_EQ(cdStreamState().remainder, 0u);
    EXPECT_EQ(cdStreamAvailable(), 64u);
}

TEST_F(CdStreamingTest, ReadsTakeWholeBanksExceptAtTheFilesTail)
{
    ScratchFolder scratch;
    // Ten sectors with the last one 100 bytes short, so the file's size is no multiple of a
    // sector.
    const Bytes movie = patterned(10 * kCdSectorBytes - 100, 5);
    scratch.write("MOVIE.PSS", movie);
    const Bytes other = patterned(100 * kCdSectorBytes, 6);
    scratch.write("OTHER.PSS", other);
    configureDisc(std::filesystem::path(), scratch.root());
    std::strcpy(reinterpret_cast<char*>(rdram + kPathText), "cdrom0:\\OTHER.PSS;1");
    call(ps2_stubs::sceCdSearchFile, {kFileRecord, kPathText});
    ASSERT_EQ(v0(), 1);
    std::strcpy(reinterpret_cast<char*>(rdram + kPathText), "cdrom0:\\MOVIE.PSS;1");
    call(ps2_stubs::sceCdSearchFile, {kFileRecord, kPathText});
    ASSERT_EQ(v0(), 1);
    // Sectors are given out in the order of the searches, so OTHER.PSS comes first. Its 100
    // sectors and the one left out put MOVIE.PSS 101 further on.
    const uint32_t otherLsn = kFirstLooseSector;
    const uint32_t movieLsn = kFirstLooseSector + 101;

    // 40 buffered in banks of 16: 32 go.
    start(otherLsn, 0);
    // Set directly, because V-blanks would give 45 and then 64. Of the 100 sectors asked for, 40
    // are there, which makes two whole banks of 16.
    cdStreamState().produced = 40;
    call(ps2_stubs::sceCdStRead, {100, kBuffer, 0, kErrorWord});
    EXPECT_EQ(v0(), 32);
    EXPECT_EQ(Bytes(rdram + kBuffer, rdram + kBuffer + 32 * kCdSectorBytes),
              Bytes(other.begin(), other.begin() + 32 * kCdSectorBytes));
    EXPECT_EQ(cdPosition, otherLsn + 32);

    // The last ten sectors of a file need not fill a bank.
    start(movieLsn, 0);
    EXPECT_EQ(cdStreamState().endSector, movieLsn + 10);
    nextVblank();
    EXPECT_EQ(cdStreamState().produced, 10u);  // the file's end cuts the advance
    call(ps2_stubs::sceCdStRead, {16, kBuffer, 0, kErrorWord});
    EXPECT_EQ(v0(), 10);
    EXPECT_EQ(Bytes(rdram + kBuffer, rdram + kBuffer + movie.size()), movie);
    // The tail has been taken, so there is nothing more to give.
    call(ps2_stubs::sceCdStRead, {16, kBuffer, 0, kErrorWord});
    EXPECT_EQ(v0(), 0);
    // A blocking read must come back with 0 here, as waiting could bring no further sector.
    call(ps2_stubs::sceCdStRead, {16, kBuffer, 1, kErrorWord});  // blocking, at the end
    EXPECT_EQ(v0(), 0);
    uint32_t error = 1;
    std::memcpy(&error, rdram + kErrorWord, 4);
    EXPECT_EQ(error, 0u);

    call(ps2_stubs::sceCdStStop, {});
    EXPECT_EQ(v0(), 1);
    call(ps2_stubs::sceCdStRead, {16, kBuffer, 0, kErrorWord});
    EXPECT_EQ(v0(), 0);
}

TEST_F(CdStreamingTest, InitialisationChecksItsSizes)
{
    struct InitCase {
        uint32_t buffer, banks, address;
        int64_t result;
        uint32_t bank;
    };
    // The bank size is the buffer divided by the banks, rounded down: 10 / 4 gives 2. More banks
    // than sectors, no banks or a zero address are refused, and the default bank of 16 stays.
    const InitCase cases[] = {
        {16, 32, kRing, 0, 16}, {64, 4, kRing, 1, 16}, {64, 4, 0, 0, 16}, {64, 0, kRing, 0, 16},
        {10, 4, kRing, 1, 2},   {3, 3, kRing, 1, 1},
    };
    for (const InitCase& c : cases) {
        resetCdStream();
        // Started first so that the effect on a running stream shows: a successful set-up stops
        // it, a refused one leaves it running.
        start(0, 0);
        call(ps2_stubs::sceCdStInit, {c.buffer, c.banks, c.address});
        EXPECT_EQ(v0(), c.result) << c.buffer << "/" << c.banks;
        EXPECT_EQ(cdStreamState().bankSectors, c.bank) << c.buffer << "/" << c.banks;
        EXPECT_EQ(cdStreamState().active, c.result == 0) << c.buffer << "/" << c.banks;
    }
}

}  // namespace
