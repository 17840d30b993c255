// The MPEG library's records: creation in the work area, callbacks, the end
// of a stream with and without a CD stream, reset and delete.
#include "kernel/EeKernel.h"
#include "MpegFixture.h"
#include "stubs/MpegCdStreamHooks.h"

namespace {

using namespace mpeg_test;

// Checks the library's bookkeeping through its guest-visible results: return values, words in the
// record and work area, and the state of the main thread. Streams are keyed by the record address
// and come into being with the first call that needs them, so callbacks can precede creation. The
// end of a stream depends on its pictures having had their time and, when a CD stream is running,
// on that stream having finished. Deleting a record also releases a thread that waits on it.
TEST_F(MpegTest, CreateNeeds280UsableBytesCountedFromTheAlignedWorkArea)
{
    struct Case {
        uint32_t area;
        uint32_t size;
        bool created;
    };
    // Aligning the area to 4 costs up to 3 bytes of the size: from kWorkArea + 1 the start moves
    // up by 3, so 283 leaves exactly 280 and 282 one too few.
    const Case cases[] = {
        {kWorkArea, 280, true}, {kWorkArea, 279, false}, {kWorkArea + 1, 283, true}, {kWorkArea + 1, 282, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a zero at 0x40 after a refused creation proves nothing
        // was stored there.
        std::memset(rdram + kRecord, 0, 0x48);
        const uint32_t w = (c.area + 3) & ~3u;
        const int64_t result = call(ps2_stubs::sceMpegCreate, {kRecord, c.area, c.size});
        if (!c.created) {
            EXPECT_EQ(result, 0) << c.size;
            EXPECT_EQ(word(kRecord + 0x40), 0u) << "nothing is written";
            continue;
        }
        const uint32_t usable = c.size - (w - c.area);
        // The 280 bytes (0x118) are the library's own part, and the result is the address just
        // behind them.
        EXPECT_EQ(result, int64_t(w + 0x118));
        EXPECT_EQ(word(kRecord + 0x40), w);
        // What is left behind the library's part; both accepted cases leave 0.
        EXPECT_EQ(word(w + 0x10C), usable - 0x118);
        EXPECT_EQ(word(w + 0x114), w + 0x118);
        const uint32_t block = word(w + 0x44);
        EXPECT_NE(block, 0u);
        EXPECT_EQ(block % 8, 0u);
        EXPECT_EQ(dword(kRecord + 0x10), ~uint64_t(0));
        EXPECT_EQ(dword(kRecord + 0x20), 0u);
        EXPECT_EQ(dword(w + 0xF0), ~uint64_t(0));
        EXPECT_EQ(word(w + 0x1C), 0x1209F8u);
        EXPECT_EQ(word(w + 0xB0), 1u);
        EXPECT_EQ(word(w + 0x98), 0xFFFFFFFFu);
        EXPECT_EQ(word(0x1717BC), kRecord);
        EXPECT_EQ(word(0x171800), 0x171A50u);
        EXPECT_EQ(word(0x17181C), 0x171B88u);
        EXPECT_EQ(word(0x171820), 0x171BF0u);
    }
}

TEST_F(MpegTest, CallbacksMayComeBeforeCreateAndTakeTheirDataFromTheStackWhenT0IsZero)
{
    // Ids count across both kinds of callback. This call answers id 1; the two stream callbacks
    // answer 0 but take ids 2 and 3, so the last call answers 4.
    EXPECT_EQ(call(ps2_stubs::sceMpegAddCallback, {kRecord, 3, 0x100000, 0x55}), 1);
    const uint32_t sp = mainContext().gpr[guest_reg::sp].u32[0];
    // Guest memory is little-endian, so these bytes read back as 0x12345678. The mask turns the
    // stack pointer into an offset within 64 MiB.
    std::memcpy(rdram + ((sp + 16) & 0x3FFFFFF), "\x78\x56\x34\x12", 4);
    EXPECT_EQ(call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 1, 7, 0x100010, 0}), 0);
    // A nonzero fifth argument is used directly and the stack word is left aside.
    EXPECT_EQ(call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 0, 0, 0x100020, 0x99}), 0);
    EXPECT_EQ(call(ps2_stubs::sceMpegAddCallback, {kRecord, 0, 0x100030, 0}), 4);

    std::lock_guard lock(mpegLibraryState().mutex);
    EXPECT_EQ(mpegLibraryState().streams.count(kRecord), 1u);
    const auto audio = collectStreamCallbacks(kRecord, 1);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].data, 0x12345678u);
    EXPECT_EQ(audio[0].channel, 7);
    const auto video = collectStreamCallbacks(kRecord, 0);  // only stream callbacks are collected
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].data, 0x99u);
    EXPECT_EQ(video[0].id, 3);
}

TEST_F(MpegTest, WithoutACdStreamTheEndCodeEndsTheStreamOnceItsLastPictureHasBeenShown)
{
    call(ps2_stubs::sceMpegCreate, {kRecord, kWorkArea, kWorkAreaSize});
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 0);
    demux(mpeg2Pack() + endCode());
    // Queued by hand, which spares the test an encoded picture; the stream has already ended by
    // now.
    stream().pictures.push_back(solidPicture(16, 16, 1, 2, 3));
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 0) << "a picture is still queued";
    call(ps2_stubs::sceMpegGetPicture, {kRecord, kPictureOut, 0});
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 0) << "the picture has not had its period";
    // A picture without timing lasts two V-blanks, so after the first one the stream is still not
    // over.
    nextVblank();
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 0);
    nextVblank();
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 1);

    // A reset keeps the ended stream ended.
    call(ps2_stubs::sceMpegReset, {kRecord});
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 1);
    EXPECT_EQ(word(kRecord + 0x08), 0u);
}

TEST_F(MpegTest, WithACdStreamTheEndWaitsForTheCdStreamToFinish)
{
    stream().width = 100;
    // From here on the end code alone no longer ends the stream.
    ps2_stubs::mpegOnCdStreamStart(runtime.get());
    EXPECT_EQ(stream().width, 100u) << "a new CD stream keeps the last picture size";
    const Bytes movie = mpeg2Pack() + endCode();
    // Announces 2048 bytes more than are demultiplexed below, so the byte count cannot finish the
    // CD stream and the next check sees it still open.
    ps2_stubs::mpegOnCdStreamRead(uint32_t(movie.size()) + 2048, false);
    demux(movie);
    EXPECT_TRUE(stream().ended);
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 0);
    // Finishes the CD stream, and with the end code already met the stream is over.
    ps2_stubs::mpegNoteCdStreamData(runtime.get());
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 1);

    // The stream's end is also noticed once everything streamed was demultiplexed.
    ps2_stubs::mpegOnCdStreamStart(runtime.get());
    const Bytes partial = mpeg2Pack() + pes(0xE0, Bytes(40, 0x11));
    // Now the announced size is exact: 14 + 9 + 40 = 63 bytes. Once those are demultiplexed the CD
    // stream counts as finished, although no end code came.
    ps2_stubs::mpegOnCdStreamRead(uint32_t(partial.size()), true);
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 0);
    demux(partial);
    EXPECT_TRUE(mpegLibraryState().cdStreamFinished);
    EXPECT_EQ(call(ps2_stubs::sceMpegIsEnd, {kRecord}), 1);
}

TEST_F(MpegTest, DeleteWakesAWaitingReaderWithMinus425AndTheCallIsNotRetried)
{
    call(ps2_stubs::sceMpegCreate, {kRecord, kWorkArea, kWorkAreaSize});
    setArgs({kRecord, kPictureOut, 0});
    // With no picture queued the call cannot return; the exception hands control to the dispatcher
    // and leaves the main thread waiting.
    EXPECT_THROW(ps2_stubs::sceMpegGetPicture(rdram, &mainContext(), runtime.get()), EeDispatcherTransfer);
    EXPECT_EQ(main->status, kThreadWaiting);
    EXPECT_EQ(main->waitKind, 6);

    // A context of its own keeps the result of the delete out of the main thread's registers,
    // where -425 is expected later.
    R5900Context other{};
    other.gpr[guest_reg::a0].s64[0] = kRecord;  // another thread deletes the record
    ps2_stubs::sceMpegDelete(rdram, &other, runtime.get());
    EXPECT_EQ(main->status, kThreadReady);
    resumeMain();
    // The value is set by the continuation, which runs only now; the delete itself just made the
    // thread ready.
    EXPECT_EQ(v0(), -425);
    EXPECT_EQ(main->status, kThreadRunning) << "not waiting again";
    std::lock_guard lock(mpegLibraryState().mutex);
    EXPECT_EQ(mpegLibraryState().streams.count(kRecord), 0u);
}

}  // namespace
