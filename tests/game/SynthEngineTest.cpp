/*
 * Drives the synth engine with numbered commands and checks its voices, replies and sample memory.
 * Starting or releasing a sound changes the bookkeeping at once, while keying the voice on or off
 * waits for the control step that steps() runs. Replies collect until poll() takes them, so a test
 * polls to drop earlier ones before it looks for its own. The fixture uploads two small samples
 * and sends command 0 before each test.
 */
#include "SynthTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lyr {
namespace {

using test::Payload;
using test::reply;
using test::words;

// An angle of 1016 is a full turn: the gain is 0 at 0 and 508, peaks at 254 and is negative at
// 762. Halving the volume halves the gain, as 23130 becomes 11565 at angle 127.
TEST(SynthPan, GainTable)
{
    struct Case {
        std::int32_t volume, angle;
        std::int16_t gain;
    };
    const Case cases[] = {
        {0x7FFF, 381, 23130}, {0x7FFF, 127, 23130}, {0x7FFF, 508, 0},   {0x7FFF, 254, 32767},
        {0x7FFF, 0, 0},       {0x7FFF, 762, -32766}, {0x4000, 127, 11565}, {-0x7FFF, 254, -32766},
        {0, 300, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SynthEngine::panGain(c.volume, c.angle), c.gain) << c.volume << " at " << c.angle;
    for (int angle : {1, 100, 300, 700})
        EXPECT_EQ(SynthEngine::panGain(0x7FFF, angle - 1016), SynthEngine::panGain(0x7FFF, angle)) << angle;
    EXPECT_EQ(SynthEngine::panGain(0x7FFF, -1), SynthEngine::panGain(0x7FFF, 1015));
}

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A looping sample of one unit at 0x1000 and a one-shot of one unit at 0x2000.
        std::vector<std::uint8_t> units(16 * 2, 0);
        units[0] = 0x00;
        // The one unit is both start and end of its loop, so it repeats for as long as the voice
        // is on.
        units[1] = kUnitLoopStart | kUnitLoopEnd | kUnitRepeat;
        std::fill(units.begin() + 2, units.begin() + 16, 0x11);
        synth.upload(0x1000, units);
        std::vector<std::uint8_t> oneShot(16, 0x22);
        oneShot[0] = 0;
        oneShot[1] = kUnitLoopEnd;
        synth.upload(0x2000, oneShot);
        synth.send(0);
        synth.steps();
        synth.poll();
    }
    // Answers -2 for an unknown sound and -1 for a known one without a voice, so a check for -1
    // also proves that the sound still exists.
    int voiceOf(std::uint32_t sound) const
    {
        const SynthSound* s = synth.engine.findSound(sound);
        return s ? s->voice : -2;
    }
    std::vector<SynthReply> repliesWithId(std::uint32_t id)
    {
        std::vector<SynthReply> out;
        for (const SynthReply& r : synth.poll())
            if (r.id == id)
                out.push_back(r);
        return out;
    }
    test::SynthDriver synth;
};

// Voices 0 to 23 belong to core 0 and 24 to 47 to core 1. Effect core -1 takes the default core
// without effect send, 0 or 1 takes that core with send, and 2 gets no voice.
TEST_F(EngineFixture, VoiceAllocationFollowsCoreAndPreference)
{
    struct Case {
        bool core1Default;
        std::int32_t effectCore;
        int lowest, highest; // -1, -1: no voice
        bool send;
    };
    const Case cases[] = {
        {false, -1, 0, 0, false},  {false, 0, 0, 0, true},  {false, 1, 24, 24, true}, {false, 2, -1, -1, false},
        {true, -1, 24, 24, false}, {true, 0, 0, 0, true},  {true, 2, -1, -1, false},
    };
    for (const Case& c : cases) {
        synth.engine.reset();
        synth.send(0);
        synth.send(5, words({c.core1Default ? 7u : 0u}));
        synth.defineSound(1, 0x1000);
        synth.send(708, words({1, static_cast<std::uint32_t>(c.effectCore)}));
        synth.send(702, words({1}));
        const int voice = voiceOf(1);
        if (c.lowest < 0) {
            EXPECT_EQ(voice, -1) << c.core1Default << " " << c.effectCore;
            continue;
        }
        EXPECT_GE(voice, c.lowest);
        EXPECT_LE(voice, c.highest);
        EXPECT_EQ(synth.engine.mixer().voice(voice).effectSend != 0, c.send);
        synth.steps();
        EXPECT_NE(synth.engine.mixer().voice(voice).envelopePhase, EnvelopePhase::Off);
    }
}

// Sounds 0 to 23 fill voices 24 to 47. The 25th gets none although core 0 still has 24 free, so a
// sound set to one core does not spill over to the other.
TEST_F(EngineFixture, AFullCoreGivesNoVoice)
{
    for (std::uint32_t id = 0; id < 25; ++id) {
        synth.defineSound(id, 0x1000);
        synth.send(708, words({id, 1}));
        synth.send(702, words({id}));
    }
    EXPECT_EQ(voiceOf(23), 47);
    EXPECT_EQ(voiceOf(24), -1);
    EXPECT_EQ(synth.engine.freeVoiceCount(), 24u);
    EXPECT_EQ(synth.engine.bookkeepingFault(), "");
}

// A start leaves a key-on pending until the control step. A release before that step drops it, so
// the voice stays off and no reply is queued.
TEST_F(EngineFixture, ReleaseBeforeTheControlStepCancelsTheKeyOn)
{
    synth.defineSound(3, 0x1000);
    synth.send(702, words({3}));
    const int voice = voiceOf(3);
    ASSERT_GE(voice, 0);
    synth.send(703, words({3}));
    EXPECT_EQ(voiceOf(3), -1);
    synth.steps(3);
    EXPECT_EQ(synth.engine.mixer().voice(voice).envelopePhase, EnvelopePhase::Off);
    EXPECT_TRUE(synth.poll().empty());
}

// The second start takes another voice and withdraws the first one's pending key-on; otherwise
// both would sound after the next step.
TEST_F(EngineFixture, SoundStartedTwiceInOneStepKeysOnlyTheSecondVoice)
{
    synth.defineSound(4, 0x1000);
    synth.send(702, words({4}));
    const int first = voiceOf(4);
    synth.send(702, words({4}));
    const int second = voiceOf(4);
    ASSERT_NE(first, second);
    EXPECT_FALSE(synth.engine.keyOnPending(first));
    synth.steps();
    EXPECT_EQ(synth.engine.mixer().voice(first).envelopePhase, EnvelopePhase::Off);
    EXPECT_NE(synth.engine.mixer().voice(second).envelopePhase, EnvelopePhase::Off);
    EXPECT_EQ(synth.engine.bookkeepingFault(), "");
}

TEST_F(EngineFixture, AReleasedVoiceTakenAgainIsKeyedOnOneStepLater)
{
    synth.defineSound(5, 0x1000);
    synth.send(702, words({5}));
    synth.steps();
    ASSERT_EQ(voiceOf(5), 0);
    // With these voices taken, the released voice 0 is the one choice left on core 0 for sound 6.
    for (std::uint32_t id = 100; id < 123; ++id) { // voices 1 to 23
        synth.defineSound(id, 0x1000);
        synth.send(708, words({id, 0}));
        synth.send(702, words({id}));
    }
    synth.send(703, words({5}));
    synth.defineSound(6, 0x1000);
    synth.send(708, words({6, 0}));
    synth.send(702, words({6}));
    ASSERT_EQ(voiceOf(6), 0);
    // This step carries out the key-off and leaves the new key-on pending; the step after it keys
    // the voice on.
    synth.steps();
    EXPECT_EQ(synth.engine.mixer().voice(0).envelopePhase, EnvelopePhase::Release);
    EXPECT_TRUE(synth.engine.keyOnPending(0));
    synth.steps();
    EXPECT_FALSE(synth.engine.keyOnPending(0));
    EXPECT_NE(synth.engine.mixer().voice(0).envelopePhase, EnvelopePhase::Release);
    EXPECT_NE(synth.engine.mixer().voice(0).envelopePhase, EnvelopePhase::Off);
    EXPECT_EQ(synth.engine.bookkeepingFault(), "");
}

TEST_F(EngineFixture, SoundRepliesPositionsUntilItEnds)
{
    synth.defineSound(6, 0x1000);
    synth.defineSound(7, 0x2000);
    synth.send(702, words({6}));
    synth.send(702, words({7}));
    synth.steps();
    // Both are keyed on at the end of this step; the one-shot's single unit ends it.
    const auto first = synth.poll();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].id, 9u);
    EXPECT_EQ(first[1].id, 9u);
    EXPECT_EQ(first[1].words[0], 7u);
    synth.steps();
    synth.steps();
    const auto replies = synth.poll();
    // Reply 11 reports that sound 7 ended. Reply 9 gives a sound id and its position; two steps
    // leave just one for sound 6, because a newer one replaces the older.
    EXPECT_EQ(replies, (std::vector<SynthReply>{reply(11, {7}), reply(9, {6, 0})}));
    EXPECT_EQ(voiceOf(7), -1);
    EXPECT_GE(voiceOf(6), 0);
    synth.steps(200);
    EXPECT_EQ(repliesWithId(9).size(), 1u) << "position replies are superseded";
    EXPECT_GE(voiceOf(6), 0) << "a looping sample never ends by itself";
}

TEST_F(EngineFixture, StatusRepliesAreSupersededOthersKept)
{
    synth.defineSound(8, 0x1000);
    synth.send(702, words({8}));
    synth.steps();
    synth.sendBytes(201, std::vector<std::uint8_t>{1});
    synth.steps();
    synth.sendBytes(201, std::vector<std::uint8_t>{1});
    synth.steps();
    // Three steps reported a position, but the last report alone is left, and it stands behind
    // both upload replies.
    const auto replies = synth.poll();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], reply(13));
    EXPECT_EQ(replies[1], reply(13));
    EXPECT_EQ(replies[2].id, 9u);
}

TEST_F(EngineFixture, MainVolumeClearsTheLowestBit)
{
    // 0xFFFF is -1 as a signed value and becomes -2 without its lowest bit. One field sets both
    // sides.
    synth.send(2, Payload().u16(0, 0xFFFF));
    EXPECT_EQ(synth.engine.mixer().mainVolumeLeft(), -2);
    EXPECT_EQ(synth.engine.mixer().mainVolumeRight(), -2);
    synth.send(2, Payload().u16(0, 0x7FFF));
    EXPECT_EQ(synth.engine.mixer().mainVolumeLeft(), 0x7FFE);
    synth.send(2);
    EXPECT_EQ(synth.engine.mixer().mainVolumeRight(), 0);
}

TEST_F(EngineFixture, UploadWithoutANewAddressWritesAtTheSameAddress)
{
    synth.send(200, words({0x1FFFFE}));
    // Bytes 1 and 2 fill the end of memory, and 3 and 4 wrap to addresses 0 and 1. The next upload
    // starts again at 0x1FFFFE and overwrites just the first two.
    synth.sendBytes(201, std::vector<std::uint8_t>{1, 2, 3, 4});
    synth.sendBytes(201, std::vector<std::uint8_t>{9, 8});
    const std::uint8_t* memory = synth.engine.mixer().sampleMemory();
    EXPECT_EQ(memory[0x1FFFFE], 9);
    EXPECT_EQ(memory[0x1FFFFF], 8);
    EXPECT_EQ(memory[0], 3);
    EXPECT_EQ(memory[1], 4);
    synth.steps();
    // Both uploads fell into one control step, so a single reply 13 answers for them.
    EXPECT_EQ(synth.poll(), std::vector<SynthReply>{reply(13)});
}

TEST_F(EngineFixture, ResetCommandTakesEffectAtTheNextControlStep)
{
    // The fourth word is the stream block count; the 4 set here is still in force after the reset.
    synth.send(0, words({0, 0, 0, 4, 0, 100}));
    synth.send(400, Payload().u32(0, 9).u16(4, 1).u32(8, 48000).size(83));
    synth.defineSound(10, 0x1000);
    synth.send(702, words({10}));
    synth.steps();
    synth.poll();
    synth.send(1);
    // Until the control step runs, the sound is still defined.
    EXPECT_NE(synth.engine.findSound(10), nullptr);
    synth.steps();
    const auto replies = synth.poll();
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.front(), reply(14));
    EXPECT_EQ(synth.engine.findSound(10), nullptr);
    EXPECT_EQ(synth.engine.findStream(9), nullptr);
    EXPECT_EQ(synth.engine.freeVoiceCount(), 48u);
    EXPECT_EQ(synth.engine.streamBlockCount(), 4u);
    EXPECT_EQ(synth.engine.bookkeepingFault(), "");
}

TEST_F(EngineFixture, InitCutsTheBlockCountToSampleMemory)
{
    struct Case {
        std::size_t length;
        std::uint32_t blocks;
        std::size_t expected;
    };
    // A payload of 23 bytes is too short and gives no blocks. Counts above 1013 are cut, so 1014
    // and 0xFFFFFFFF both end at 1013.
    const Case cases[] = {{24, 40, 40}, {24, 1013, 1013}, {24, 1014, 1013}, {28, 0xFFFFFFFF, 1013}, {23, 40, 0}};
    for (const Case& c : cases) {
        synth.engine.reset();
        synth.send(0, Payload().u32(12, c.blocks).size(c.length));
        EXPECT_EQ(synth.engine.streamBlockCount(), c.expected) << c.blocks;
        EXPECT_EQ(synth.engine.mixer().mainVolumeLeft(), 0x7FFE);
    }
}

// The voice counts as free at once, but its envelope enters Release at the next control step.
TEST_F(EngineFixture, RedefiningASoundingSoundFreesItsVoice)
{
    synth.defineSound(11, 0x1000);
    synth.send(702, words({11}));
    synth.steps();
    const int voice = voiceOf(11);
    ASSERT_GE(voice, 0);
    synth.defineSound(11, 0x2000);
    EXPECT_EQ(voiceOf(11), -1);
    EXPECT_EQ(synth.engine.freeVoiceCount(), 48u);
    synth.steps();
    EXPECT_EQ(synth.engine.mixer().voice(voice).envelopePhase, EnvelopePhase::Release);
    EXPECT_EQ(synth.engine.bookkeepingFault(), "");
}

TEST_F(EngineFixture, SoundParametersReachItsVoice)
{
    synth.defineSound(12, 0x1000, 44100);
    synth.send(702, words({12}));
    const int voice = voiceOf(12);
    // This is a reference to the mixer's own voice, so the checks below see what a command wrote
    // without running a control step.
    const SynthVoice& v = synth.engine.mixer().voice(voice);
    // 44100 / 48000 * 4096 is 3763.2, cut to 3763.
    EXPECT_EQ(v.pitch, 3763);
    EXPECT_EQ(v.volumeLeft, 23130);
    synth.send(705, Payload().u32(0, 12).u16(4, 0x7FFF).u16(6, 127));
    EXPECT_EQ(v.volumeLeft, 0);
    EXPECT_EQ(v.volumeRight, 32766);
    // The factor is in thousandths: 2000 doubles 3763 to 7526, and 500 further down gives 1881,
    // the half rounded down.
    synth.send(706, words({12, 2000}));
    EXPECT_EQ(v.pitch, 7526);
    // Pausing writes 0 to the voice's pitch and volume, while the sound keeps its own values so
    // that resuming can restore them.
    synth.send(704, words({12, 1}));
    EXPECT_EQ(v.pitch, 0);
    EXPECT_EQ(v.volumeRight, 0);
    synth.send(706, words({12, 500}));
    EXPECT_EQ(v.pitch, 0) << "a paused voice keeps its pitch for later";
    synth.send(704, words({12, 0}));
    EXPECT_EQ(v.pitch, 1881);
    EXPECT_EQ(v.volumeRight, 32766);
    synth.send(707, Payload().u32(0, 12).u16(4, 0x1234).u16(6, 0x5678));
    EXPECT_EQ(v.adsr1, 0x1234);
    EXPECT_EQ(v.adsr2, 0x5678);
    // The offset is rounded down to a 16-byte unit, so 0x1000 + 0x27 starts at 0x1020. The sound
    // is started again to use it and may get another voice, hence the new lookup.
    synth.send(709, words({12, 0x27}));
    synth.send(702, words({12}));
    EXPECT_EQ(synth.engine.mixer().voice(voiceOf(12)).startAddress, 0x1020u);
    // A payload short of its fields reads the missing bytes as 0.
    synth.send(705, words({12}));
    EXPECT_EQ(synth.engine.findSound(12)->volume, 0);
}

TEST_F(EngineFixture, ReverbCommandsReachTheCoresUnit)
{
    // 3: core, mode, then the fields of 4: left, right volume, delay, feedback.
    synth.send(3, Payload().u32(0, 3).u32(4, 0x107).u16(8, 0x1234).u16(10, 0x8000).u32(12, 0).u32(16, 127));
    const SynthReverb& echo = synth.engine.mixer().reverbUnit(1);
    EXPECT_EQ(echo.mode(), 7u);
    EXPECT_EQ(echo.volumeLeft(), 0x1234);
    EXPECT_EQ(echo.volumeRight(), -0x8000);
    EXPECT_EQ(echo.reg(SynthReverb::vWALL), 32766);
    EXPECT_EQ(synth.engine.mixer().reverbUnit(0).mode(), 0u);

    synth.send(3, Payload().u32(0, 0).u32(4, 1));
    synth.send(4, Payload().u32(0, 0).u16(8, 0x100).u16(10, 0x200).u32(12, 5).u32(16, 5));
    const SynthReverb& room = synth.engine.mixer().reverbUnit(0);
    EXPECT_EQ(room.mode(), 1u);
    EXPECT_EQ(room.volumeLeft(), 0x100);
    EXPECT_EQ(room.volumeRight(), 0x200);
    EXPECT_EQ(room.reg(SynthReverb::vWALL), 0xBA80) << "only the echo presets take delay and feedback";
    EXPECT_TRUE(room.isActive());
}

}  // namespace
}  // namespace lyr
