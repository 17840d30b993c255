// The program-stream demultiplexer on small synthetic streams: start codes
// across calls, pack headers, skipped and unbounded packets, the end code,
// back-pressure, ring reads and the payload addresses the callbacks get.
#include "kernel/EeKernel.h"
#include "MpegFixture.h"
#include "stubs/MpegDemux.h"

namespace {

using namespace mpeg_test;

// Drives the demultiplexer at two levels. Some tests feed guest bytes straight into the stream
// object and inspect the events it reports; others go through the library calls and look at the
// returned byte count and the queued guest calls. The stream keeps unfinished bytes between feeds,
// so consecutive feeds within a test continue one another until the library state is reset. A
// reset also drops the registered callbacks, which is why tests that reset register theirs again.
// The PES header cases at the end need no kernel and call the parser directly.
constexpr uint32_t kVideoCallback = lyr_test::kModuleBase + 8;
constexpr uint32_t kAudioCallback = lyr_test::kModuleBase + 12;

// Stands in for an audio callback that accepts its block: a nonzero $v0 means taken, while 0 would
// have the same block offered again.
void returnOne(uint8_t*, R5900Context* ctx, PS2Runtime*) { ctx->gpr[guest_reg::v0].s64[0] = 1; }

class MpegDemuxTest : public MpegTest {
protected:
    // Registers one callback of type 0 (video) on channel 0, so a video payload yields an event
    // carrying exactly one callback.
    void SetUp() override
    {
        MpegTest::SetUp();
        call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 0, 0, kVideoCallback, 0x77});
    }

    // Feeds guest bytes straight into the stream and keeps its events.
    uint32_t feed(const Bytes& bytes, uint32_t at)
    {
        // The stream reads from guest memory, so the bytes must be there first; at also decides
        // the payload addresses that the events report.
        put(at, bytes);
        std::lock_guard lock(mpegLibraryState().mutex);
        return findMpegStream(kRecord).feedProgramStream(rdram, kRecord, at, uint32_t(bytes.size()), events);
    }
    // Final mode settles what is still buffered: an unfinished packet is dropped, and a video
    // packet without a length is taken as it stands.
    void finalDemux()
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        findMpegStream(kRecord).demux(kRecord, events, true);
    }

    // Shared by the feeds of one test, so a test that checks a second phase clears it first.
    std::vector<MpegStreamCallbackEvent> events;
};

TEST_F(MpegDemuxTest, AStartCodeSplitAcrossCallsIsFoundAndGarbageBeforeItIsDropped)
{
    const Bytes payload(30, 0x42);
    const Bytes garbage = {0x12, 0x34, 0x00, 0x56, 0x78};
    const Bytes all = garbage + mpeg2Pack(3) + pes(0xE0, payload, 9000);
    // Five garbage bytes plus two give 7, so the first call ends with 00 00 and the 01 arrives
    // with the second.
    const size_t split = garbage.size() + 2;  // after "00 00" of the pack's start code
    // The count covers the bytes taken over, including those dropped as garbage and those held
    // back.
    EXPECT_EQ(feed(Bytes(all.begin(), all.begin() + split), kData), split);
    // A start code prefix is three bytes and its id a fourth, so the last three bytes may still
    // begin one and must stay. The four bytes before them, 12 34 00 56, cannot and go.
    EXPECT_EQ(stream().psBuffer, Bytes({0x78, 0x00, 0x00}));
    // Each buffered byte keeps the guest address it came from; that is how a payload can be
    // located after its packet arrived in pieces.
    EXPECT_EQ(stream().psAddresses, std::vector<uint32_t>({kData + 4, kData + 5, kData + 6}));

    const Bytes rest(all.begin() + split, all.end());
    EXPECT_EQ(feed(rest, kData + uint32_t(split)), rest.size());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, kData + uint32_t(all.size() - payload.size())) << "in the caller's buffer";
    EXPECT_EQ(events[0].length, payload.size());
    EXPECT_EQ(events[0].pts, 9000);
    EXPECT_EQ(events[0].callbacks.size(), 1u);
    EXPECT_TRUE(stream().psBuffer.empty());
    // The two buffers run in parallel, and removing bytes from one without the other would shift
    // the addresses of later payloads.
    EXPECT_EQ(stream().psBuffer.size(), stream().psAddresses.size());
}

TEST_F(MpegDemuxTest, BothPackHeaderFormsAndSkippedPacketsAreStepedOver)
{
    const Bytes payload(12, 0x24);
    // A pack header has no length field for its size: the MPEG-1 form is 12 bytes, the MPEG-2 form
    // 14 plus the stuffing, here 7. A wrong step would lose the position of the packets that
    // follow.
    const Bytes movie = mpeg1Pack() + skipped(0xBB, 6) + mpeg2Pack(7) + skipped(0xBE, 20) + skipped(0xF0, 3) +
                        pes(0xE0, payload) + mpeg2Pack();
    feed(movie, kData);
    ASSERT_EQ(events.size(), 1u);
    // The payload ends where the closing pack header begins, so its start is counted back from the
    // end of the movie.
    EXPECT_EQ(events[0].data, kData + uint32_t(movie.size() - mpeg2Pack().size() - payload.size()));
    EXPECT_EQ(events[0].length, payload.size());
}

TEST_F(MpegDemuxTest, APaddingPacketLongerThanTheBufferWaitsAndIsDroppedInFinalMode)
{
    const Bytes padding = skipped(0xBE, 200);
    // Only the first 60 bytes of the padding packet arrive, fewer than its length field announces.
    feed(mpeg2Pack() + Bytes(padding.begin(), padding.begin() + 60), kData);
    EXPECT_EQ(stream().psBuffer.size(), 60u) << "waits for the rest";
    finalDemux();
    EXPECT_TRUE(stream().psBuffer.empty());
    EXPECT_TRUE(stream().psAddresses.empty());
}

TEST_F(MpegDemuxTest, AnUnboundedVideoPacketRunsToTheNextSystemStartCode)
{
    // Picture, slice and sequence header start codes belong to the payload.
    const Bytes payload = {0, 0, 1, 0xB3, 0x14, 0, 0xF0, 0x13, 0, 0, 1, 0x00, 0x55, 0, 0, 1, 0x01, 0x66, 0x77};
    // The last argument writes a packet length of 0. System start codes have ids from 0xB9
    // upwards, so the B3, 00 and 01 codes inside the payload do not end it, while the pack header
    // behind it does.
    feed(mpeg2Pack() + pes(0xE0, payload, -1, -1, 0) + mpeg2Pack(), kData);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].length, payload.size());

    // Without a following start code it waits, and takes everything in final mode.
    events.clear();
    feed(pes(0xE0, payload, -1, -1, 0), kData + 0x1000);
    EXPECT_TRUE(events.empty());
    finalDemux();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].length, payload.size());

    // One that never meets a system start code is taken whole at 1 MiB.
    events.clear();
    // The limit applies without final mode: the buffer reaches 0x100000 payload bytes and the
    // packet is delivered within this feed.
    feed(pes(0xE0, Bytes(0x100000, 0x5A), -1, -1, 0), kData + 0x2000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].length, 0x100000u);
    EXPECT_TRUE(stream().psBuffer.empty());
}

TEST_F(MpegDemuxTest, DataAfterTheEndCodeIsCountedAndIgnored)
{
    // The bytes behind the end code count as consumed too, so the caller sees its whole buffer
    // accepted: 14 for the pack, 4 for the end code, 9 for the PES header and 10 of payload make
    // 37.
    EXPECT_EQ(demux(mpeg2Pack() + endCode() + pes(0xE0, Bytes(10, 1))), int64_t(14 + 4 + 10 + 9));
    EXPECT_TRUE(stream().ended);
    const Bytes more = mpeg2Pack() + pes(0xE0, Bytes(100, 2));
    EXPECT_EQ(demux(more, kData + 0x800), int64_t(more.size()));
    EXPECT_TRUE(stream().psBuffer.empty());
    EXPECT_TRUE(stream().resyncBuffer.empty()) << "nothing reached the decoder";
}

TEST_F(MpegDemuxTest, ItHoldsBackAtEightPicturesOrFiveAudioBlocksButStillPumpsAudio)
{
    // The function table is not part of the library state, so setting it once serves all the
    // cases, unlike the callback registration.
    setFunction(kAudioCallback, returnOne);
    call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 1, 0, kAudioCallback, 0x88});
    const Bytes movie = mpeg2Pack() + pes(0xC0, Bytes(8, 3));
    struct Case {
        size_t pictures;
        size_t audioBlocks;
        bool finished;
        bool consumes;
    };
    // Eight queued pictures stop the intake, but not when the CD stream has finished, since the
    // rest must still get through. Five audio blocks stop it as well, and four do not.
    const Case cases[] = {
        {7, 0, false, true}, {8, 0, false, false}, {8, 0, true, true}, {0, 4, false, true}, {0, 5, false, false},
    };
    for (const Case& c : cases) {
        resetMpegState();
        call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 1, 0, kAudioCallback, 0x88});
        {
            std::lock_guard lock(mpegLibraryState().mutex);
            MpegStream& s = findMpegStream(kRecord);
            // Default pictures are enough here, as only the length of the queue matters.
            s.pictures.resize(c.pictures);
            // Each block needs a registered callback to point at, so the registration above has to
            // come before this.
            for (size_t i = 0; i < c.audioBlocks; ++i)
                s.audioBlocks.push_back({1, Bytes(4, 9), -1, -1, collectStreamCallbacks(kRecord, 1)[0]});
            mpegLibraryState().cdStreamFinished = c.finished;
        }
        // Calls left by the previous case would spoil the count below.
        kernel->pendingGuestCalls.clear();
        // A held-back call answers 0 and takes nothing, so the caller has to offer the same bytes
        // again.
        EXPECT_EQ(demux(movie), c.consumes ? int64_t(movie.size()) : 0) << c.pictures << " " << c.audioBlocks;
        if (!c.consumes && c.audioBlocks > 0) {
            EXPECT_EQ(kernel->pendingGuestCalls.size(), 1u) << "a held-back call still pumps audio";
        }
    }
}

TEST_F(MpegDemuxTest, EveryAudioPayloadGoesToEveryAudioCallback)
{
    call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 1, 0, kAudioCallback, 1});
    call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 2, 5, kAudioCallback, 2});
    // Feeding the stream directly queues the blocks without pumping them, so all of them can still
    // be inspected.
    feed(mpeg2Pack() + pes(0xC0, Bytes(6, 1), 3000) + pes(0xBD, Bytes(7, 2)) + pes(0xE0, Bytes(5, 3)), kData);
    const auto& blocks = stream().audioBlocks;
    // Two audio payloads times two callbacks make four blocks, ordered by payload and then by
    // callback. The channel 5 of the second callback does not filter anything out, and the video
    // packet adds no block.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].type, 1);
    EXPECT_EQ(blocks[1].type, 2);
    EXPECT_EQ(blocks[0].pts, 3000);
    EXPECT_EQ(blocks[2].payload, Bytes(7, 2));
}

TEST_F(MpegDemuxTest, ARingReadThatWrapsFeedsTheTailThenTheHead)
{
    constexpr uint32_t kRingBase = 0x210000;
    constexpr uint32_t kRingSize = 0x1000;
    const Bytes first(40, 0x51);
    const Bytes second(50, 0x52);
    const Bytes movie = mpeg2Pack() + pes(0xE0, first) + pes(0xE0, second) + mpeg2Pack();
    // The first payload starts at 14 + 9 = 23, so 7 of its 40 bytes lie in the tail and 33 at the
    // start of the ring.
    const uint32_t tail = 30;  // the first packet's payload starts in the tail, the second lies in the head
    put(kRingBase + kRingSize - tail, Bytes(movie.begin(), movie.begin() + tail));
    put(kRingBase, Bytes(movie.begin() + tail, movie.end()));
    // The ring size comes from the stack when $t0 is 0.
    const uint32_t sp = mainContext().gpr[guest_reg::sp].u32[0];
    std::memcpy(rdram + sp + 16, &kRingSize, 4);
    const int64_t consumed = call(ps2_stubs::sceMpegDemuxPssRing,
                                  {kRecord, kRingBase + kRingSize - tail, uint32_t(movie.size()), kRingBase, 0});
    EXPECT_EQ(consumed, int64_t(movie.size()));
    ASSERT_EQ(kernel->pendingGuestCalls.size(), 0u) << "the test module has no function there";
    // All 40 + 50 payload bytes arrived, so the wrap lost and repeated nothing.
    ASSERT_EQ(stream().headerWindow.size(), first.size() + second.size());

    // The same read straight into the stream shows the payload addresses.
    resetMpegState();
    call(ps2_stubs::sceMpegAddStrCallback, {kRecord, 0, 0, kVideoCallback, 0x77});
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        MpegStream& s = findMpegStream(kRecord);
        // These two feeds make the same split as the ring call: 30 bytes up to the end of the
        // ring, then 106 from its base.
        s.feedProgramStream(rdram, kRecord, kRingBase + kRingSize - tail, tail, events);
        s.feedProgramStream(rdram, kRecord, kRingBase, uint32_t(movie.size() - tail), events);
    }
    ASSERT_EQ(events.size(), 2u);
    // The event names the address of the first payload byte only, 7 bytes before the end of the
    // ring.
    EXPECT_EQ(events[0].data, kRingBase + kRingSize - tail + 14 + 9);
    // The second payload begins at offset 72 of the movie, which is 72 - 30 = 42 bytes into the
    // head.
    EXPECT_EQ(events[1].data, kRingBase + (14 + 9 + 40 + 9) - tail);
}

TEST(MpegPesHeader, MpegOneAndTwoHeadersGiveTheirLengthsAndTimestamps)
{
    struct Case {
        const char* name;
        Bytes packet;
        size_t headerLength;
        int64_t pts;
        int64_t dts;
    };
    const Bytes body(8, 0xAA);
    // Start code and length take 6 bytes, stuffing 2 and the buffer field 2; the 5 timestamp bytes
    // bring the header to 15. The timestamp has bit 32 set, so a 32-bit reader would lose it.
    Bytes mpeg1Pts = {0, 0, 1, 0xC0, 0, 0, 0xFF, 0xFF, 0x40, 0x20};  // stuffing, STD buffer
    putTimestamp(mpeg1Pts, 2, 0x1ABCDEF01);
    Bytes mpeg1Both = {0, 0, 1, 0xC0, 0, 0};
    putTimestamp(mpeg1Both, 3, 90000);
    putTimestamp(mpeg1Both, 1, 87000);
    // An MPEG-2 header is 9 bytes plus 5 for each timestamp, hence 9, 14 and 19; 8589934591 is the
    // largest 33-bit value. Damaged headers give no timestamps and a length that stays inside the
    // packet: the last one claims 9 + 40 bytes but is cut to the 11 present.
    const Case cases[] = {
        {"mpeg-2 without timestamps", pes(0xE0, body), 9, -1, -1},
        {"mpeg-2 pts", pes(0xE0, body, 123456), 14, 123456, -1},
        {"mpeg-2 pts and dts", pes(0xE0, body, 8589934591, 42), 19, 8589934591, 42},
        {"mpeg-1 stuffing, std and pts", mpeg1Pts + body, 15, 0x1ABCDEF01, -1},
        {"mpeg-1 pts and dts", mpeg1Both + body, 16, 90000, 87000},
        {"mpeg-1 no timestamp", Bytes({0, 0, 1, 0xC0, 0, 0, 0x0F}) + body, 7, -1, -1},
        {"mpeg-1 truncated pts and dts", Bytes({0, 0, 1, 0xC0, 0, 0, 0x31, 0, 1}), 6, -1, -1},
        {"too short", Bytes({0, 0, 1, 0xE0, 0, 0}), 6, -1, -1},
        {"mpeg-2 header longer than the packet", Bytes({0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 40, 1, 2}), 11, -1, -1},
    };
    for (const Case& c : cases) {
        const PesHeader h = parsePesHeader(c.packet.data(), c.packet.size());
        EXPECT_EQ(h.headerLength, c.headerLength) << c.name;
        EXPECT_EQ(h.pts, c.pts) << c.name;
        EXPECT_EQ(h.dts, c.dts) << c.name;
    }
}

}  // namespace
