// Pictures to the game: the presentation clock over V-blanks, the column
// layout, the black picture of an empty stream, the trace lines, and the
// stream callbacks queued as guest calls, also when guest memory runs out.
#include "kernel/EeKernel.h"
#include "MpegFixture.h"
#include "stubs/MpegPictures.h"

namespace {

using namespace mpeg_test;

// Follows pictures and audio on their way out of the library. Pictures are queued directly on the
// stream, sceMpegGetPicture takes them when the V-blank clock allows, and the tests check the time
// or the pixels written. Callbacks are looked at as queued guest calls: a test reads the record
// that $a1 points to and then runs the frame's continuation itself, as if the guest function had
// returned. The last test fills the guest arena to see which of these steps can be retried.
constexpr uint32_t kAudioCallback = lyr_test::kModuleBase + 16;
constexpr uint32_t kVideoCallback = lyr_test::kModuleBase + 20;
// Timestamps count at 90 kHz and a V-blank of 59.94 Hz lasts 1501.5 of them, so two V-blanks are
// the smallest whole number.
constexpr int64_t kPtsPerTwoVblanks = 3003;

// Only its presence at the callback address matters; the tests answer for it through the
// continuation.
void guestCallback(uint8_t*, R5900Context*, PS2Runtime*) {}

class MpegPicturesTest : public MpegTest {
protected:
    void queue(const std::vector<MpegPicture>& list)
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        for (const MpegPicture& p : list)
            findMpegStream(kRecord).pictures.push_back(p);
    }

    // One sceMpegGetPicture, or the resumption of a waiting one; false when
    // the thread waits.
    bool attempt(bool resume)
    {
        // A wait shows as the dispatcher exception, whether it comes from the first call or from a
        // continuation that has to wait again.
        try {
            if (resume)
                resumeMain();
            else
                call(ps2_stubs::sceMpegGetPicture, {kRecord, kPictureOut, 0x1234});
            return true;
        } catch (const EeDispatcherTransfer&) {
            return false;
        }
    }

    // The game asks for a picture every V-blank except in [pauseFrom, pauseTo);
    // answers the V-blank at which each picture came out.
    std::vector<uint64_t> showTimes(size_t count, uint64_t pauseFrom = ~0ull, uint64_t pauseTo = 0)
    {
        std::vector<uint64_t> times;
        bool waiting = false;
        // The limit of 64 V-blanks ends the loop if a picture never comes; the short list then
        // fails the comparison.
        while (times.size() < count && vblanks < 64) {
            const bool paused = vblanks >= pauseFrom && vblanks < pauseTo;
            const uint32_t before = stream().picturesServed;
            // At most one attempt is made per V-blank. A call that waits is not issued again but
            // resumed, and only after the kernel has made the thread ready.
            if (!paused && !waiting)
                waiting = !attempt(false);
            else if (waiting && main->status == kThreadReady)
                waiting = !attempt(true);
            // Judged by the stream's own counter and noted before the clock moves on, so the time
            // is the V-blank in which the picture was handed over.
            if (stream().picturesServed > before)
                times.push_back(vblanks);
            nextVblank();
        }
        return times;
    }
};

std::vector<MpegPicture> timedPictures(std::initializer_list<int64_t> pts, int32_t repeat = 0)
{
    std::vector<MpegPicture> list;
    for (int64_t t : pts)
        list.push_back(solidPicture(16, 16, 0, 0, 0, t, repeat));
    return list;
}

TEST_F(MpegPicturesTest, PicturesComeOutWhenTheirTimestampsSay)
{
    struct Case {
        const char* name;
        std::vector<MpegPicture> pictures;
        uint64_t pauseFrom, pauseTo;
        std::vector<uint64_t> times;
    };
    const int64_t k = kPtsPerTwoVblanks;
    std::vector<MpegPicture> repeated = timedPictures({-1, -1, -1});
    // One repeat adds half of the two-V-blank period, so the first picture lasts 3 and the others
    // follow at 3 and 5.
    repeated[0].repeat = 1;
    // In the late case the second picture is due at 2 but is fetched at 10; the clock moves by
    // those 8 V-blanks and the rest follow at 12 and 14 instead of rushing out together. In the
    // wrap case the timestamp falls from 2^33 - 3003 to 0, which counts as 3003 forward.
    const Case cases[] = {
        {"29.97 Hz, every second V-blank", timedPictures({0, k, 2 * k, 3 * k}), ~0ull, 0, {0, 2, 4, 6}},
        {"without timestamps, one period apart", timedPictures({-1, -1, -1}), ~0ull, 0, {0, 2, 4}},
        {"repeat_pict 1 lasts 3 V-blanks", repeated, ~0ull, 0, {0, 3, 5}},
        {"a PTS wrapped past 2^33 counts forward", timedPictures({(int64_t(1) << 33) - k, 0, k}), ~0ull, 0,
         {0, 2, 4}},
        {"a late game moves the clock", timedPictures({0, k, 2 * k, 3 * k}), 1, 10, {0, 10, 12, 14}},
        {"a whole period late without timestamps", timedPictures({-1, -1, -1}), 1, 9, {0, 9, 11}},
    };
    for (const Case& c : cases) {
        resetMpegState();
        kernel->reset(rdram, *ctx);
        // The kernel reset makes the old thread pointer stale, so the main thread is started and
        // fetched again.
        main = &runMain();
        // The count and the kernel's clock go back together, because nextVblank derives one from
        // the other.
        vblanks = 0;
        kernel->executedUnits = 0;
        queue(c.pictures);
        EXPECT_EQ(showTimes(c.pictures.size(), c.pauseFrom, c.pauseTo), c.times) << c.name;
    }
}

TEST(MpegClock, PtsDifferencesBecomeVblankTicksExactly)
{
    EXPECT_EQ(mpegPtsToTicks(3003), 2 * kMpegTickOne);
    EXPECT_EQ(mpegPtsToTicks(uint64_t(3003) * 1000000), 2000000 * kMpegTickOne) << "no overflow";
    // Rounded to the nearest unit: one timestamp step is 2/3003 of a V-blank, and adding 1501,
    // half the divisor, before dividing does the rounding.
    EXPECT_EQ(mpegPtsToTicks(1), (kMpegTickOne * 2 + 1501) / 3003);
    // A period of 0 stands for an unknown one and falls back to two V-blanks.
    EXPECT_EQ(mpegPictureTicks(0, 0), 2 * kMpegTickOne);
    EXPECT_EQ(mpegPictureTicks(kMpegTickOne / 2, 0), kMpegTickOne) << "at least one V-blank";
    // Each repeat adds half a period: two V-blanks with two repeats become 2 + 1 + 1 = 4.
    EXPECT_EQ(mpegPictureTicks(2 * kMpegTickOne, 2), 4 * kMpegTickOne);
}

TEST_F(MpegPicturesTest, APictureIsWrittenAsSixteenPixelColumnsPaddedWithOpaqueBlack)
{
    call(ps2_stubs::sceMpegCreate, {kRecord, kWorkArea, kWorkAreaSize});
    MpegPicture p = solidPicture(100, 20, 0, 0, 0);
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 100; ++x) {
            uint8_t* px = p.pixels.data() + 4 * (y * 100 + x);
            // Red and green hold the position of the pixel, so one that lands in the wrong place
            // shows where it came from.
            px[0] = uint8_t(x);
            px[1] = uint8_t(y);
            px[2] = 0x5A;
        }
    queue({p});
    // Covers eight columns although seven are due, which leaves a marked area behind the picture
    // to reveal a write too far.
    std::memset(rdram + kPictureOut, 0xEE, 8 * 32 * 64);
    EXPECT_EQ(call(ps2_stubs::sceMpegGetPicture, {kRecord, kPictureOut, 0x1234}), 0);
    EXPECT_EQ(word(kRecord + 0x00), 100u);
    EXPECT_EQ(word(kRecord + 0x04), 20u);
    EXPECT_EQ(word(kRecord + 0x08), 0u);
    const uint32_t w = word(kRecord + 0x40);
    EXPECT_EQ(word(w + 0xD8), (kPictureOut & 0x0FFFFFFF) | 0x20000000);
    EXPECT_EQ(word(w + 0xE4), 0x1234u);

    // Both sizes are rounded up to 16: 20 rows become 32, and 100 pixels become 7 columns, the
    // last holding x 96 to 99 and then black.
    constexpr uint32_t kRows = 32;
    for (uint32_t c = 0; c < 7; ++c)
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = c * 16 + i;
                // Columns are stored one after the other, each row of a column taking 64 bytes.
                // The pixel at x 20, y 3 is pixel 4 of column 1, at (32 + 3) * 64 + 16 = 2256.
                const uint32_t at = kPictureOut + (c * kRows + r) * 64 + 4 * i;
                // Red is in the low byte. Alpha is 0x80 for picture and padding alike, though the
                // source pixels carry 0xFF; x 20, y 3 gives 0x805A0314.
                const uint32_t expected =
                    (x < 100 && r < 20) ? (x | r << 8 | 0x5A << 16 | 0x80u << 24) : 0x80000000u;
                ASSERT_EQ(word(at), expected) << "column " << c << " row " << r << " pixel " << i;
            }
    EXPECT_EQ(word(kPictureOut + 7 * kRows * 64), 0xEEEEEEEEu) << "seven columns only";
}

TEST_F(MpegPicturesTest, AStreamOverWithoutPicturesGivesABlackPicture)
{
    demux(mpeg2Pack() + endCode());
    // No picture size is known, so 320 by 240 is expected: 20 columns of 240 rows at 64 bytes. The
    // 64 bytes more serve as a guard behind it.
    std::memset(rdram + kPictureOut, 0xEE, 20 * 240 * 64 + 64);
    EXPECT_EQ(call(ps2_stubs::sceMpegGetPicture, {kRecord, kPictureOut, 0}), 0);
    EXPECT_EQ(word(kPictureOut), 0x80000000u);
    EXPECT_EQ(word(kPictureOut + 20 * 240 * 64 - 4), 0x80000000u);
    EXPECT_EQ(word(kPictureOut + 20 * 240 * 64), 0xEEEEEEEEu);
    EXPECT_EQ(word(kRecord + 0x00), 320u);
}

TEST_F(MpegPicturesTest, RowsAtTheEndOfRamAreClipped)
{
    const MpegPicture p = solidPicture(16, 16, 9, 9, 9);
    // The start lies 32 bytes below the end of the 64 MiB, so half of the first row fits; the
    // other 8 pixels and the remaining 15 rows must not be written.
    writeMpegPictureColumns(rdram, 0x3FFFFE0, 16, 16, p.pixels.data());
    EXPECT_EQ(word(0x3FFFFFC), 0x80090909u);
}

TEST_F(MpegPicturesTest, VideoCallbacksGetThePayloadPositionInTheGuestsBuffer)
{
    setFunction(kVideoCallback, guestCallback);
    call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 0, 0, kVideoCallback, 0xABC});
    const Bytes payload(20, 0x33);
    demux(mpeg2Pack() + pes(0xE0, payload, 4500, 1500));
    ASSERT_EQ(kernel->pendingGuestCalls.size(), 1u);
    GuestCallFrame frame = kernel->pendingGuestCalls.front();
    EXPECT_EQ(frame.kind, kCallGuestCallback);
    EXPECT_EQ(frame.context.pc, kVideoCallback);
    EXPECT_EQ(frame.context.gpr[guest_reg::a0].u32[0], kRecord);
    EXPECT_EQ(frame.context.gpr[guest_reg::a2].u32[0], 0xABCu);
    EXPECT_EQ(frame.context.gpr[guest_reg::sp].u64[0], 0u);
    // The record in guest memory holds the type at 0, the payload address at 8, its length at 12,
    // and the two timestamps at 16 and 24.
    const uint32_t data = frame.context.gpr[guest_reg::a1].u32[0];
    EXPECT_EQ(data % 16, 0u);
    EXPECT_EQ(word(data), 0u);
    // The payload is not copied: its address is in the buffer given to the call, behind 14 bytes
    // of pack header and 19 of PES header with both timestamps.
    EXPECT_EQ(word(data + 8), kData + 14 + 19);
    EXPECT_EQ(word(data + 12), payload.size());
    EXPECT_EQ(int64_t(dword(data + 16)), 4500);
    EXPECT_EQ(int64_t(dword(data + 24)), 1500);
    frame.continuation(frame.context, mainContext());  // frees the record
}

TEST_F(MpegPicturesTest, AnAudioCallbackAnsweringZeroIsOfferedTheSameBlockAgain)
{
    setFunction(kAudioCallback, guestCallback);
    call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 1, 0, kAudioCallback, 0x11});
    demux(mpeg2Pack() + pes(0xC0, Bytes(24, 0x61), 900) + pes(0xC0, Bytes(12, 0x62)));
    ASSERT_EQ(kernel->pendingGuestCalls.size(), 1u) << "one block in flight at a time";

    // Plays the guest's part for the oldest queued call: reads the record, puts the answer in $v0
    // and runs the continuation, which decides whether the block is kept.
    const auto answer = [&](int64_t result) {
        GuestCallFrame frame = std::move(kernel->pendingGuestCalls.front());
        kernel->pendingGuestCalls.pop_front();
        const uint32_t data = frame.context.gpr[guest_reg::a1].u32[0];
        const uint32_t buffer = word(data + 8);
        // Copied out before the continuation runs, since that may release the record or put the
        // next block into the buffer.
        const Bytes seen(rdram + buffer, rdram + buffer + word(data + 12));
        EXPECT_EQ(word(data), 1u);
        R5900Context callee = frame.context;
        callee.gpr[guest_reg::v0].s64[0] = result;
        frame.continuation(callee, mainContext());
        return seen;
    };
    EXPECT_EQ(answer(0), Bytes(24, 0x61));
    // A refused block is not queued again at once, which would keep calling a guest that has no
    // room; it waits for the next library call.
    EXPECT_TRUE(kernel->pendingGuestCalls.empty());
    setArgs({kRecord, 0, 0});  // every library call pumps; this one then waits for a picture
    EXPECT_THROW(ps2_stubs::sceMpegGetPicture(rdram, &mainContext(), runtime.get()), EeDispatcherTransfer);
    ASSERT_EQ(kernel->pendingGuestCalls.size(), 1u);
    EXPECT_EQ(answer(1), Bytes(24, 0x61)) << "offered again";
    ASSERT_EQ(kernel->pendingGuestCalls.size(), 1u) << "the next block follows";
    EXPECT_EQ(answer(1), Bytes(12, 0x62));
    EXPECT_TRUE(stream().audioBlocks.empty());
}

TEST_F(MpegPicturesTest, TracedCallsSayWhatTheyShowAndWhatTheyWaitFor)
{
    // ctest runs it with VAXO_MPEG_TRACE set, in a process of its own.
    if (!mpegTraceEnabled())
        GTEST_SKIP() << "needs VAXO_MPEG_TRACE set";
    queue({solidPicture(16, 16, 1, 2, 3), solidPicture(16, 16, 4, 5, 6)});
    // Starts the clock at 3, so the first trace line shows that the tick counts V-blanks and not
    // pictures.
    for (int i = 0; i < 3; ++i)
        nextVblank();
    // The trace prints the low 32 bits in hex without leading zeros, hence ra=123458.
    mainContext().gpr[guest_reg::ra].u64[0] = 0xFFFFFFFF00123458ull;
    struct Case {
        const char* name;
        bool waits;
        const char* line;
    };
    // Two V-blanks pass after each call, giving ticks 3, 5 and 7. The queue length is taken before
    // the picture leaves it. The waiting case must be last, as it leaves the main thread blocked.
    const Case cases[] = {
        {"the first picture", false, "[mpegtr] getpicture frame 0 queued=2 tick=3\n"},
        {"the second, a period later", false, "[mpegtr] getpicture frame 1 queued=1 tick=5\n"},
        {"none left", true, "[mpegtr] getpicture waits for frames ra=123458 served=2 tick=7\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const bool shown = attempt(false);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, !c.waits) << c.name;
        EXPECT_EQ(said, c.line) << c.name;
        nextVblank();
        nextVblank();
    }
}

TEST_F(MpegPicturesTest, AFailedGuestAllocationSkipsAVideoCallbackAndKeepsOrDropsAnAudioBlock)
{
    setFunction(kVideoCallback, guestCallback);
    setFunction(kAudioCallback, guestCallback);
    struct Case {
        const char* name;
        uint8_t streamId;
        uint32_t reserved;  // left free in the full guest arena
        size_t blocksLeft;  // queued after the failure
        bool calledOnceFreed;
    };
    // With nothing free the audio buffer cannot be had and the block is dropped. With 0x10000
    // bytes free the buffer succeeds and only the record after it fails, so the block stays queued
    // for another try.
    const Case cases[] = {
        {"a video callback's record", 0xE0, 0, 0, true},
        {"the shared audio buffer", 0xC0, 0, 0, false},
        {"an audio callback's record", 0xC0, 0x10000, 1, true},
    };
    for (const Case& c : cases) {
        resetMpegState();
        call(ps2_stubs::sceMpegAddStrCallback, {kRecord, c.streamId == 0xE0 ? 0u : 1u, 0,
                                                c.streamId == 0xE0 ? kVideoCallback : kAudioCallback, 0});
        // Set aside before the arena is filled and given back afterwards, so exactly this region
        // is free during the demultiplexing.
        const uint32_t reserve = c.reserved ? runtime->allocateGuestRegion(c.reserved, 64) : 0;
        std::vector<uint32_t> held;
        // The falling sizes fill the arena quickly and then close the small gaps, down to the 16
        // bytes that a later allocation might still use.
        for (const uint32_t size : {0x40000u, 0x1000u, 16u})
            for (uint32_t at; (at = runtime->allocateGuestRegion(size, 16)) != 0;)
                held.push_back(at);
        runtime->freeGuestRegion(reserve);

        demux(mpeg2Pack() + pes(c.streamId, Bytes(24, 0x61), 900));
        EXPECT_TRUE(kernel->pendingGuestCalls.empty()) << c.name;
        EXPECT_EQ(stream().audioBlocks.size(), c.blocksLeft) << c.name;
        // A failed attempt must not leave the mark set, or the block still queued would wait for
        // an answer that never comes.
        EXPECT_FALSE(stream().audioCallbackInFlight) << c.name;

        for (const uint32_t at : held)
            runtime->freeGuestRegion(at);
        // A missed video callback is not made up for, so it takes a new packet to see that
        // callbacks work again; a kept audio block only needs another pump.
        if (c.streamId == 0xE0)
            demux(mpeg2Pack() + pes(c.streamId, Bytes(24, 0x62), 1800));
        else
            ps2_stubs::pumpPendingAudio(rdram, &mainContext(), runtime.get(), kRecord);
        ASSERT_EQ(kernel->pendingGuestCalls.size(), c.calledOnceFreed ? 1u : 0u) << c.name;
        if (c.calledOnceFreed) {
            GuestCallFrame frame = std::move(kernel->pendingGuestCalls.front());
            kernel->pendingGuestCalls.pop_front();
            const uint32_t data = frame.context.gpr[guest_reg::a1].u32[0];
            // The first payload byte tells which packet was delivered: 0x62 is the later video
            // packet, 0x61 the audio block kept from the failed attempt.
            EXPECT_EQ(rdram[word(data + 8)], c.streamId == 0xE0 ? 0x62 : 0x61) << c.name;
            frame.continuation(frame.context, mainContext());
        }
    }
}

}  // namespace
