/*
 * Sends driver commands to a SynthEngine and checks what its streams do with channel queues, rings
 * in sample memory, voices and replies. Data enters a channel's queue through command 408, which
 * picks the target, and 409, which carries the bytes; a control step then moves it into the ring
 * that the voices play. Command 402 starts a stream once enough data has made it ready, and
 * polling collects its requests, positions and state changes. Ring blocks come from the pool set
 * up by command 0, so tests that look at sample memory or voices call init before create.
 */
#include "SynthTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lyr {
namespace {

using test::Payload;
using test::reply;
using test::words;

// Quiet ADPCM units whose sample bytes are `fill`: shift 12 keeps them tiny.
std::vector<std::uint8_t> units(std::size_t count, std::uint8_t fill = 0x11)
{
    // Each 16-byte unit starts with a shift and filter byte and a flag byte. The flag is cleared
    // so that a fill of 0x80 or more can't be taken for an end mark.
    std::vector<std::uint8_t> bytes(16 * count, fill);
    for (std::size_t u = 0; u < count; ++u) {
        bytes[16 * u] = 0x0C;
        bytes[16 * u + 1] = 0;
    }
    return bytes;
}

class StreamFixture : public ::testing::Test {
protected:
    // The fourth word is the number of ring blocks in the pool and the sixth the buffer length in
    // milliseconds, which sizes the rings of timed channels.
    void init(std::uint32_t blocks, std::uint32_t bufferMs)
    {
        synth.send(0, words({0, 0, 0, blocks, 0, bufferMs}));
    }
    void create(std::uint32_t id, std::uint32_t channels, std::uint32_t rate = 48000, bool timed = false)
    {
        // The payload has room for fifteen channels whatever the count says: rates at offsets 8 to
        // 67 and timed flags at 68 to 82, 83 bytes in all.
        Payload p;
        p.u32(0, id).u16(4, channels);
        for (std::uint32_t i = 0; i < 15; ++i) {
            p.u32(8 + 4 * i, rate);
            p.u8(68 + i, timed ? 1 : 0);
        }
        synth.send(400, p.size(83));
    }
    void data(std::uint32_t id, std::uint32_t channel, const std::vector<std::uint8_t>& bytes)
    {
        // The target is named before every payload because one 409 uses it up.
        synth.send(408, Payload().u32(0, id).u16(4, channel));
        synth.sendBytes(409, bytes);
    }
    // The stream must exist, while a bad index throws. The result refers to the engine's own
    // channel, so a kept reference shows later changes.
    const SynthChannel& channel(std::uint32_t id, std::size_t index)
    {
        return synth.engine.findStream(id)->channels.at(index);
    }
    std::vector<SynthReply> withId(const std::vector<SynthReply>& replies, std::uint32_t id)
    {
        std::vector<SynthReply> out;
        std::copy_if(replies.begin(), replies.end(), std::back_inserter(out), [&](const SynthReply& r) { return r.id == id; });
        return out;
    }
    const std::uint8_t* memory() { return synth.engine.mixer().sampleMemory(); }
    // Plays steps while feeding channel 0 of stream `id`, until `until` holds.
    template <typename Done>
    bool playUntil(Done until, std::size_t maxSteps = 2000)
    {
        // The condition is tested before each step, so one that already holds plays nothing. No
        // data is sent here, which lets callers wait for a channel to run dry. The default limit
        // of 2,000 steps of 240 frames is ten seconds of sound.
        for (std::size_t s = 0; s < maxSteps; ++s) {
            if (until())
                return true;
            synth.steps();
            EXPECT_EQ(synth.engine.bookkeepingFault(), "");
        }
        return until();
    }
    test::SynthDriver synth;
};

TEST_F(StreamFixture, ChannelCountsAndRingSizes)
{
    init(64, 1000);
    // Twenty channels are cut to fifteen. Untimed rings take two blocks of 2,048 bytes each, so
    // this stream uses blocks 0 to 29 and its last channel starts at block 28.
    create(1, 20);
    EXPECT_EQ(synth.engine.findStream(1)->channels.size(), 15u);
    EXPECT_EQ(channel(1, 0).ringBlocks, 2u);
    EXPECT_EQ(channel(1, 0).ringAddress, 0x5010u);
    EXPECT_EQ(channel(1, 14).ringAddress, 0x5010u + 28 * 2048);
    create(2, 1, 48000, true);
    EXPECT_EQ(channel(2, 0).ringBlocks, 30u);
    EXPECT_EQ(channel(2, 0).ringAddress, 0x5010u + 30 * 2048);
    // The bitmap has 4 blocks left: a 30-block ring does not fit.
    create(3, 1, 48000, true);
    // The stream is still created when no ring fits; its channel just has address 0.
    EXPECT_EQ(channel(3, 0).ringAddress, 0u);
    // Deleting stream 1 frees thirty adjacent blocks at the bottom of the pool, exactly what the
    // next timed ring needs.
    synth.send(404, words({1}));
    create(4, 1, 48000, true);
    EXPECT_EQ(channel(4, 0).ringAddress, 0x5010u);
    // A second creation keeps the first stream.
    create(4, 3);
    EXPECT_EQ(synth.engine.findStream(4)->channels.size(), 1u);
    // A payload short of the rates reads them as 0.
    synth.send(400, Payload().u32(0, 5).u16(4, 2));
    EXPECT_EQ(channel(5, 1).sampleRate, 0u);
}

TEST_F(StreamFixture, AudioOffsetDelaysOrSkipsTheSongsStart)
{
    init(64, 0);
    // The offset is set before create because the channel's delay or skip is already fixed when
    // creation returns.
    synth.engine.setAudioOffsetMs(50);
    create(1, 1);
    // 50 ms at 48,000 Hz is 2,400 samples, or 85.7 units of 28, rounded up to 86.
    EXPECT_EQ(channel(1, 0).delayUnits, 86u);
    data(1, 0, units(256, 0x5A));
    synth.steps();
    const std::uint32_t ring = channel(1, 0).ringAddress;
    EXPECT_EQ(memory()[ring + 1], kUnitRepeat | kUnitLoopStart);
    // Unit 85 is the last silent one, and the song's first byte follows in unit 86.
    EXPECT_EQ(memory()[ring + 85 * 16 + 2], 0);
    EXPECT_EQ(memory()[ring + 86 * 16 + 2], 0x5A);

    synth.engine.setAudioOffsetMs(-50);
    create(2, 1);
    // The same 86 units at 16 bytes each, this time taken off the front of the song.
    EXPECT_EQ(channel(2, 0).skipBytes, 1376u);
    std::vector<std::uint8_t> song = units(86, 0xEE);
    const auto rest = units(256, 0x33);
    song.insert(song.end(), rest.begin(), rest.end());
    data(2, 0, song);
    // 342 units came in and 86 were skipped, which leaves 256 units of 16 bytes.
    EXPECT_EQ(channel(2, 0).queue.size(), 4096u);
    synth.steps();
    EXPECT_EQ(memory()[channel(2, 0).ringAddress + 2], 0x33);
}

TEST_F(StreamFixture, DataRewritesFlagBytesAndFindsTheEndMark)
{
    init(8, 0);
    create(1, 1);
    std::vector<std::uint8_t> bytes(32, 0x44);
    // 0x07 must not count as an end mark, while 0x80 in the second unit must. Neither value may
    // reach sample memory, where the flags depend on a unit's place in the ring.
    bytes[1] = 0x07;
    bytes[17] = 0x80;
    data(1, 0, bytes);
    // The mark is found when the data arrives, before any control step.
    EXPECT_TRUE(channel(1, 0).ended);
    EXPECT_EQ(channel(1, 0).queue.size(), 32u);
    // The 408 target is used up: this one goes nowhere.
    synth.sendBytes(409, bytes);
    EXPECT_EQ(channel(1, 0).queue.size(), 32u);
    synth.steps();
    const std::uint32_t ring = channel(1, 0).ringAddress;
    EXPECT_EQ(memory()[ring + 1], kUnitRepeat | kUnitLoopStart);
    EXPECT_EQ(memory()[ring + 17], kUnitRepeat);
    EXPECT_EQ(memory()[ring + 2], 0x44);
    EXPECT_EQ(memory()[ring + 33], kUnitRepeat) << "padding is silent repeating units";
    // The ring is two blocks, or 4,096 bytes. Its last unit starts at 4,080, so the flag that
    // sends the voice back to the start is at 4,081.
    EXPECT_EQ(memory()[ring + 2048 + 2033], kUnitRepeat | kUnitLoopEnd);
    EXPECT_EQ(channel(1, 0).state, ChannelState::Ready);

    // A payload that would overflow the queue is dropped whole.
    create(2, 1);
    data(2, 0, std::vector<std::uint8_t>(16000, 0));
    // 16,000 + 400 bytes would pass the queue's 16,384, and no part of the second payload is kept.
    data(2, 0, std::vector<std::uint8_t>(400, 0));
    EXPECT_EQ(channel(2, 0).queue.size(), 16000u);
}

TEST_F(StreamFixture, AStreamWithoutChannelsIsReadyAtOnce)
{
    create(7, 0);
    synth.steps();
    // With no channel to wait for, the ready reply and a position of 0 come in the same step, even
    // without an init.
    EXPECT_EQ(synth.poll(), (std::vector<SynthReply>{reply(2, {7}), reply(3, {7, 0})}));
}

TEST_F(StreamFixture, DataRequestsGoOutOnceUntilAllowedAgain)
{
    create(1, 2); // no blocks: the channels keep what they get
    synth.steps();
    // A request names the stream, the channel and the free bytes in its queue.
    EXPECT_EQ(synth.poll(), (std::vector<SynthReply>{reply(0, {1, 0, 16384}), reply(0, {1, 1, 16384})}));
    data(1, 0, std::vector<std::uint8_t>(1000, 0));
    synth.steps();
    EXPECT_TRUE(synth.poll().empty());
    synth.send(410, words({1}));
    synth.steps();
    // Command 410 allows both channels to ask again, and the first now has 16,384 - 1,000 bytes
    // free.
    EXPECT_EQ(synth.poll(), (std::vector<SynthReply>{reply(0, {1, 0, 15384}), reply(0, {1, 1, 16384})}));
    data(1, 1, std::vector<std::uint8_t>(16384, 0));
    synth.send(410, words({1}));
    synth.steps();
    // Channel 1 is full, so being allowed to ask again brings no request from it.
    EXPECT_EQ(synth.poll(), std::vector<SynthReply>{reply(0, {1, 0, 15384})});
    // This raises channel 0 to 9,000 bytes, above the level at which a channel asks for more.
    data(1, 0, std::vector<std::uint8_t>(8000, 0));
    synth.send(410, words({1}));
    synth.steps();
    EXPECT_TRUE(synth.poll().empty()) << "no channel is low on data";
}

TEST_F(StreamFixture, OneStarvingChannelHaltsAndResumesTheStream)
{
    init(64, 0);
    create(1, 2);
    data(1, 0, units(1024)); // stays above 8,191 bytes while the other runs dry
    // 256 units are 4,096 bytes, exactly one two-block ring, so the queue of channel 1 is empty
    // after the first step.
    data(1, 1, units(256));
    synth.steps();
    ASSERT_EQ(synth.engine.findStream(1)->state, StreamState::Ready);
    synth.send(402, words({1}));
    const int v0 = channel(1, 0).audibleVoice;
    const int v1 = channel(1, 1).audibleVoice;
    ASSERT_GE(v0, 0);
    ASSERT_GE(v1, 0);
    ASSERT_TRUE(playUntil([&] { return channel(1, 1).state == ChannelState::Starved; }));
    EXPECT_EQ(channel(1, 0).state, ChannelState::Starved);
    // Pitch 0 freezes a voice without releasing it. Both channels stop at once and so stay in step
    // with each other.
    EXPECT_EQ(synth.engine.mixer().voice(v0).pitch, 0);
    EXPECT_EQ(synth.engine.mixer().voice(v1).pitch, 0);
    // The count goes up once per halted channel, not once per stream.
    EXPECT_EQ(synth.engine.starveCount(), 2u);
    const std::uint32_t held = synth.engine.mixer().voiceAddress(v0);
    synth.steps(3);
    EXPECT_EQ(synth.engine.mixer().voiceAddress(v0), held);

    data(1, 1, units(256)); // 4,096 bytes: still waiting
    synth.steps();
    EXPECT_EQ(channel(1, 1).state, ChannelState::Starved);
    // 4,096 + 6,400 = 10,496 bytes, enough to end the wait for both channels.
    data(1, 1, units(400)); // past 8,191 bytes
    synth.steps();
    EXPECT_EQ(channel(1, 0).state, ChannelState::Playing);
    EXPECT_EQ(channel(1, 1).state, ChannelState::Playing);
    // 4096 is the pitch of normal speed for a 48,000 Hz channel.
    EXPECT_EQ(synth.engine.mixer().voice(v0).pitch, 4096);
    EXPECT_EQ(synth.engine.mixer().voice(v1).pitch, 4096);
}

TEST_F(StreamFixture, AnEndMarkAlsoEndsTheWaitForData)
{
    init(64, 0);
    create(1, 1);
    data(1, 0, units(256));
    synth.steps();
    synth.send(402, words({1}));
    ASSERT_TRUE(playUntil([&] { return channel(1, 0).state == ChannelState::Starved; }));
    auto last = units(4);
    // The mark sits in the second of four units. These 64 bytes are far below the usual refill
    // level, so only the mark can end the wait.
    last[16 + 1] = 0x80;
    data(1, 0, last);
    synth.steps();
    EXPECT_NE(channel(1, 0).state, ChannelState::Starved);
}

TEST_F(StreamFixture, ResyncPlacesTheAudibleVoiceAheadOfTheTimingVoice)
{
    init(64, 100);
    create(1, 2, 48000, true);
    ASSERT_EQ(channel(1, 0).ringBlocks, 6u);
    // 768 units are 12,288 bytes, just enough to fill the six-block ring.
    data(1, 0, units(768));
    data(1, 1, units(768));
    synth.steps();
    synth.send(402, words({1}));
    // A timed channel starts with its timing voice alone; the audible voice comes with the first
    // resync.
    EXPECT_EQ(channel(1, 0).audibleVoice, -1);
    // Twenty steps play about 171 units, or 2,740 bytes. That is more than one block, so the play
    // address has clearly left the ring's start.
    synth.steps(20);
    data(1, 0, units(512));
    data(1, 1, units(512));
    synth.steps();
    const SynthChannel& c = channel(1, 0);
    const std::uint32_t ring = c.ringAddress;
    const std::uint32_t ringBytes = 6 * 2048;
    ASSERT_GT(c.lastPlayAddress, ring);

    // 280 samples are ten units, which gives the 160 bytes expected below. The play address is
    // first rounded down to a whole unit, and the sum wraps at the ring's length.
    synth.send(411, Payload().u32(0, 1).u16(4, 0).u32(8, 280));
    const int audible = c.audibleVoice;
    ASSERT_GE(audible, 0);
    EXPECT_EQ(c.resyncOffset, ((c.lastPlayAddress & ~0xFu) + 160 - ring) % ringBytes);
    EXPECT_EQ(synth.engine.mixer().voice(audible).startAddress, ring + c.resyncOffset);
    // The voice starts in the middle of the ring but must loop to its beginning, or it would
    // repeat just a part of it.
    EXPECT_EQ(synth.engine.mixer().voice(audible).loopAddress, ring);
    EXPECT_TRUE(synth.engine.keyOnPending(audible));

    // Going back past the ring's start wraps to its end.
    const std::uint32_t behind = (c.lastPlayAddress & ~0xFu) - ring;
    // Two units more than the distance to the ring's start give -32 bytes, which wraps to 12,288 -
    // 32 = 12,256.
    synth.send(411, Payload().u32(0, 1).u16(4, 0).s32For(8, -static_cast<std::int32_t>(28 * (behind / 16 + 2))));
    EXPECT_EQ(c.resyncOffset, ringBytes - 32);

    // A linked channel takes its partner's offset.
    synth.send(414, words({1, 0, 1}));
    // Without the link, an offset of 0 would put channel 1 at its own play position instead of at
    // 12,256.
    synth.send(411, Payload().u32(0, 1).u16(4, 1).u32(8, 0));
    EXPECT_EQ(channel(1, 1).resyncOffset, c.resyncOffset);

    // The timing voice has moved on since its address was last taken: the drift
    // is measured against where it is now.
    synth.send(411, Payload().u32(0, 1).u16(4, 0).u32(8, 280));
    const std::int32_t ahead = static_cast<std::int32_t>(ring + c.resyncOffset) -
                               static_cast<std::int32_t>(synth.engine.mixer().voiceAddress(c.timingVoice));
    // The replies of the first step are polled and dropped, so that only one step's drift reports,
    // one per channel, are left to count.
    synth.steps();
    synth.poll();
    synth.steps();
    const auto drift = withId(synth.poll(), 4);
    ASSERT_EQ(drift.size(), 2u);
    EXPECT_EQ(drift[0].words[1], 0u);
    const auto d = static_cast<std::int32_t>(drift[0].words[2]);
    // Drift is given in samples and 16 bytes hold 28 of them, so 160 bytes ahead would be 280. One
    // unit of tolerance either way allows for rounding.
    EXPECT_GE(d, ahead * 28 / 16 - 28);
    EXPECT_LE(d, ahead * 28 / 16 + 28);
    EXPECT_GT(ahead, 0);
    EXPECT_EQ(synth.engine.bookkeepingFault(), "");
}

TEST_F(StreamFixture, LifecycleFromFillingToFinished)
{
    init(16, 0);
    create(1, 1);
    std::vector<std::uint32_t> events;
    const auto record = [&] {
        for (const SynthReply& r : synth.poll()) {
            // Position replies arrive all the time and would hide the rest. Repeats in a row
            // collapse into one entry, so the list shows the order of events, not their number.
            if (r.id != 3 && (events.empty() || events.back() != r.id))
                events.push_back(r.id);
        }
    };
    synth.steps();
    record();
    EXPECT_EQ(events, std::vector<std::uint32_t>{0});
    data(1, 0, units(512));
    synth.steps();
    record();
    EXPECT_EQ(channel(1, 0).state, ChannelState::Ready);
    synth.send(410, words({1}));
    synth.send(402, words({1}));
    const int voice = channel(1, 0).audibleVoice;
    // An untimed channel uses one voice for both roles.
    EXPECT_EQ(channel(1, 0).timingVoice, voice);
    // Recording inside the condition polls before every step, so each event is noted in the order
    // it happens.
    ASSERT_TRUE(playUntil([&] { record(); return channel(1, 0).state == ChannelState::Starved; }));
    EXPECT_EQ(synth.engine.starveCount(), 1u);
    synth.send(410, words({1}));
    // 600 units are 9,600 bytes, enough to end the wait for data without an end mark.
    data(1, 0, units(600));
    synth.steps();
    record();
    EXPECT_EQ(channel(1, 0).state, ChannelState::Playing);
    auto last = units(100);
    last[1] = 0x80;
    synth.send(410, words({1}));
    data(1, 0, last);
    ASSERT_TRUE(playUntil([&] { record(); return synth.engine.findStream(1)->state == StreamState::Finished; }));
    EXPECT_EQ(channel(1, 0).state, ChannelState::Ended);
    synth.steps(10);
    record();
    // requested, ready, requested again while playing, finished once.
    EXPECT_EQ(events, (std::vector<std::uint32_t>{0, 2, 0, 1}));

    // Deleting the stream gives back its voice and its blocks.
    synth.send(404, words({1}));
    EXPECT_EQ(synth.engine.findStream(1), nullptr);
    // All 48 voices are free again, and the next ring starts at the pool's first block.
    EXPECT_EQ(synth.engine.freeVoiceCount(), 48u);
    create(2, 1);
    EXPECT_EQ(channel(2, 0).ringAddress, 0x5010u);
}

TEST_F(StreamFixture, PositionCountsUnitsAndLaps)
{
    init(16, 0);
    create(1, 1);
    data(1, 0, units(1000));
    synth.steps();
    synth.send(402, words({1}));
    std::uint32_t lastPosition = 0;
    bool grew = true;
    for (int s = 0; s < 60; ++s) {
        // Data is sent only while fewer than 8,192 bytes are queued, so another 8,192 can't
        // overflow the 16,384-byte queue.
        if (s % 10 == 0 && channel(1, 0).queue.size() < 8192)
            data(1, 0, units(512));
        synth.steps();
        for (const SynthReply& r : withId(synth.poll(), 3)) {
            grew = grew && r.words[1] >= lastPosition;
            lastPosition = r.words[1];
        }
    }
    EXPECT_TRUE(grew);
    // 60 steps of 240 samples: about 514 units, past two laps of the 256-unit ring.
    EXPECT_GT(lastPosition, 256u * 2 - 128);
    EXPECT_LT(lastPosition, 256u * 2 + 128);
}

TEST_F(StreamFixture, PositionsBetweenTwoPollsArriveOnceDataRequestsAll)
{
    init(16, 0);
    create(1, 1);
    create(2, 1);
    data(1, 0, units(512));
    synth.steps();
    synth.send(402, words({1}));
    synth.steps(4);
    synth.poll();
    // Stream 2 has no data and is allowed to ask before each of two steps, with no poll in
    // between. Stream 1 isn't allowed again, so it adds no requests of its own.
    synth.send(410, words({2}));
    synth.steps();
    synth.send(410, words({2}));
    synth.steps();
    const auto replies = synth.poll();
    const auto positions = withId(replies, 3);
    // Just one position is left from the two steps, while both data requests are delivered.
    // Positions replace each other; requests must not get lost.
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].words[0], 1u);
    EXPECT_GT(positions[0].words[1], 2 * 240u / 28u);
    EXPECT_EQ(withId(replies, 0), (std::vector<SynthReply>{reply(0, {2, 0, 16384}), reply(0, {2, 0, 16384})}));
}

TEST_F(StreamFixture, ChannelCommandsReachThePlayingVoices)
{
    init(64, 100);
    create(1, 2, 48000, false);
    data(1, 0, units(256));
    data(1, 1, units(256));
    // The core is chosen before the start because 402 takes the voices: core 0 has numbers 0 to
    // 23, core 1 has 24 to 47.
    synth.send(401, Payload().u32(0, 1).u16(4, 1).u16(6, 1)); // channel 1 on core 1
    synth.steps();
    synth.send(402, words({1}));
    const SynthChannel& c = channel(1, 0);
    const int v = c.audibleVoice;
    ASSERT_GE(v, 0);
    EXPECT_LT(v, 24);
    EXPECT_GE(channel(1, 1).audibleVoice, 24);
    const SynthVoice& voice = synth.engine.mixer().voice(v);

    // Pan 127 is fully right, so the left side falls to 0 and the right side gets the whole
    // volume.
    synth.send(405, Payload().u32(0, 1).u16(4, 0).u16(6, 0x7FFF).u16(8, 127));
    EXPECT_EQ(voice.volumeLeft, 0);
    EXPECT_EQ(voice.volumeRight, 32766);
    synth.send(406, Payload().u32(0, 1).u16(4, 0).u16(6, 1));
    EXPECT_EQ(voice.effectSend, 1);
    // Pitch and speed are in thousandths. 2000 doubles 4096 to 8192, and the speed of 500 then
    // halves it again for channel 0 alone.
    synth.send(407, Payload().u32(0, 1).u16(4, 2000));
    EXPECT_EQ(voice.pitch, 8192);
    synth.send(413, words({1, 0, 500}));
    EXPECT_EQ(voice.pitch, 4096) << "speed applies on top of the stream's pitch";
    EXPECT_EQ(synth.engine.mixer().voice(channel(1, 1).audibleVoice).pitch, 8192);
    synth.send(415, Payload().u32(0, 1).u16(4, 0).u16(6, 0xAAAA).u16(8, 0x5555));
    EXPECT_EQ(voice.adsr1, 0xAAAA);
    EXPECT_EQ(voice.adsr2, 0x5555);

    // Pausing zeroes pitch and volume in the voice only. The channel keeps its settings, and the
    // next 402 restores both.
    synth.send(403, words({1}));
    EXPECT_EQ(voice.pitch, 0);
    EXPECT_EQ(voice.volumeRight, 0);
    synth.send(402, words({1}));
    EXPECT_EQ(voice.pitch, 4096);
    EXPECT_EQ(voice.volumeRight, 32766);

    synth.send(412, words({1, 0}));
    EXPECT_EQ(c.audibleVoice, -1);
    EXPECT_EQ(c.timingVoice, -1);
    // Channel 1 still plays on its own voice, which leaves 47 of 48 free.
    EXPECT_EQ(synth.engine.freeVoiceCount(), 47u);
    EXPECT_EQ(synth.engine.bookkeepingFault(), "");
}

TEST_F(StreamFixture, ATimedChannelsTimingVoiceIsSilentAndKeepsTheStreamPitch)
{
    init(64, 100);
    create(1, 1, 48000, true);
    data(1, 0, units(768));
    synth.steps();
    synth.send(402, words({1}));
    const SynthChannel& c = channel(1, 0);
    ASSERT_GE(c.timingVoice, 0);
    const SynthVoice& timing = synth.engine.mixer().voice(c.timingVoice);
    EXPECT_EQ(timing.volumeLeft, 0);
    EXPECT_EQ(timing.volumeRight, 0);
    synth.send(411, Payload().u32(0, 1).u16(4, 0).u32(8, 0));
    ASSERT_GE(c.audibleVoice, 0);
    // Speed 1500 moves the audible voice to 4096 * 1.5 = 6144. The timing voice has to ignore it,
    // or the position it stands for would run at the wrong rate.
    synth.send(413, words({1, 0, 1500}));
    EXPECT_EQ(synth.engine.mixer().voice(c.audibleVoice).pitch, 6144);
    EXPECT_EQ(timing.pitch, 4096);
    EXPECT_EQ(synth.engine.mixer().voice(c.audibleVoice).volumeLeft, 23130);
    synth.send(404, words({1}));
    // Deleting the stream must return both voices of the timed channel.
    EXPECT_EQ(synth.engine.freeVoiceCount(), 48u);
}

}  // namespace
}  // namespace lyr
