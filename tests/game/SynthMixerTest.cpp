/*
 * Checks the mixer from its parts up to whole mixes: the Gaussian table, ADPCM decoding and unit
 * flags, single envelope steps, then mixed frames. The free functions work on a bare SynthVoice
 * that the test fills in itself. The fixture instead writes units to sample memory, sets up a
 * voice, keys it on and mixes, then looks at the voice state or the output floats. The mixer adds
 * to the buffer it is given, so the fixture's mix() starts from zeros.
 */
#include "SynthGaussianTable.h"
#include "SynthMixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace lyr {
namespace {

// The data bytes step by 37 and wrap at 256, so the samples vary and a wrong shift or filter shows
// in the decoded values.
std::array<std::uint8_t, 16> unit(std::uint8_t header, std::uint8_t flags, std::uint8_t fill)
{
    std::array<std::uint8_t, 16> u{};
    u[0] = header;
    u[1] = flags;
    for (int i = 2; i < 16; ++i)
        u[i] = static_cast<std::uint8_t>(fill + 37 * i);
    return u;
}

TEST(SynthGaussian, AnchorsAndQuartetSums)
{
    const auto& g = gaussianTable();
    for (int j = 0; j <= 15; ++j)
        EXPECT_EQ(g[j], -1) << j;
    for (int j = 16; j <= 22; ++j)
        EXPECT_EQ(g[j], 0) << j;
    EXPECT_EQ(g[23], 1);
    EXPECT_EQ(g[255], 0x12C7);
    EXPECT_EQ(g[256], 0x1307);
    EXPECT_EQ(g[511], 0x59B3);
    // The four weights for one fraction add up to about 32640, so a constant input keeps some
    // 99.6% of its level. For i = 0 the sum is 4807 + 22963 + 4871 - 1 = 32640.
    for (int i = 0; i < 256; ++i) {
        const int sum = g[255 - i] + g[511 - i] + g[256 + i] + g[i];
        EXPECT_GE(sum, 32639) << i;
        EXPECT_LE(sum, 32641) << i;
    }
    for (int j = 0; j + 1 < 512; ++j)
        ASSERT_LE(g[j], g[j + 1]) << j;
    EXPECT_EQ(interpolationWeights()[3], (std::array<std::int16_t, 4>{g[252], g[508], g[259], g[3]}));
}

TEST(SynthVoiceDecode, OutOfRangeShiftAndFilterDecodeAsTheLargestValid)
{
    std::vector<std::uint8_t> memory(kSampleMemoryBytes, 0);
    // Decodes one unit with a fresh voice, so no call affects the next. The history is not zero,
    // so the choice of filter matters from the first sample on.
    const auto decodeWith = [&](std::uint8_t header, int firstByte = -1) {
        auto u = unit(header, 0, 5);
        if (firstByte >= 0)
            u[2] = static_cast<std::uint8_t>(firstByte);
        std::copy(u.begin(), u.end(), memory.begin() + 0x40);
        SynthVoice voice;
        voice.currentAddress = 0x40;
        voice.history1 = 1200;
        voice.history2 = -700;
        decodeAdpcmUnit(voice, memory.data());
        return voice.decoded;
    };
    // Shifts 13 to 15 decode like shift 9, and filters 5 to 15 like filter 4. The later check of
    // filter 3 against 4 shows that this data can tell filters apart.
    for (int shift = 13; shift <= 15; ++shift)
        EXPECT_EQ(decodeWith(static_cast<std::uint8_t>(0x20 | shift)), decodeWith(0x29)) << shift;
    for (int filter = 5; filter <= 15; ++filter)
        EXPECT_EQ(decodeWith(static_cast<std::uint8_t>(filter << 4 | 3)), decodeWith(0x43)) << filter;
    EXPECT_NE(decodeWith(0x33), decodeWith(0x43));

    // Shift 0, filter 0: nibble 0x7 is 0x7000, nibble 0x8 is -0x8000.
    const auto plain = decodeWith(0x00, 0x87);
    // The low nibble of a byte is decoded first, so 0x87 gives 7 and then 8.
    EXPECT_EQ(plain[0], 0x7000);
    EXPECT_EQ(plain[1], -0x8000);
    // Shift 4, filter 1: the predictor adds 60/64 of the previous sample.
    const auto predicted = decodeWith(0x14, 0x01);
    // 4096 >> 4 is 256 and (72000 + 32) >> 6 is 1125, so the sample is 1381. Adding 32 rounds the
    // prediction.
    EXPECT_EQ(predicted[0], (0x1000 >> 4) + ((1200 * 60 + 32) >> 6));
}

struct FlagCase {
    std::uint8_t flags;
    bool stops;
};

TEST(SynthVoiceDecode, UnitFlagsAtTheEndOfAUnit)
{
    std::vector<std::uint8_t> memory(kSampleMemoryBytes, 0);
    for (const FlagCase c : {FlagCase{0x01, true}, FlagCase{0x03, false}, FlagCase{0x00, false}}) {
        memory[0x1001] = c.flags;
        SynthVoice voice;
        voice.currentAddress = 0x1000;
        voice.loopAddress = 0x300;
        voice.envelopePhase = EnvelopePhase::Sustain;
        voice.envelopeLevel = 0x5000;
        // A unit holds 28 samples. The address must stay put for 27 of them and move with the
        // 28th, when the flags take effect.
        for (int k = 0; k < 27; ++k)
            takeNextSample(voice, memory.data());
        EXPECT_EQ(voice.currentAddress, 0x1000u);
        takeNextSample(voice, memory.data());
        const bool loopEnd = c.flags & kUnitLoopEnd;
        EXPECT_EQ(voice.endFlag, loopEnd ? 1 : 0);
        // A unit that stops the voice still moves it to the loop address.
        EXPECT_EQ(voice.currentAddress, loopEnd ? 0x300u : 0x1010u);
        EXPECT_EQ(voice.envelopePhase, c.stops ? EnvelopePhase::Off : EnvelopePhase::Sustain);
        EXPECT_EQ(voice.envelopeLevel, c.stops ? 0 : 0x5000);
    }
    // The last unit of memory is followed by the first.
    SynthVoice last;
    last.currentAddress = kSampleMemoryBytes - 16;
    for (int k = 0; k < 28; ++k)
        takeNextSample(last, memory.data());
    EXPECT_EQ(last.currentAddress, 0u);
}

TEST(SynthVoiceDecode, LoopStartSetsTheLoopAddressUnlessTheEngineDid)
{
    std::vector<std::uint8_t> memory(kSampleMemoryBytes, 0);
    memory[0x2001] = kUnitLoopStart;
    SynthVoice voice;
    voice.currentAddress = 0x2000;
    voice.loopAddress = 0x10;
    decodeAdpcmUnit(voice, memory.data());
    EXPECT_EQ(voice.loopAddress, 0x2000u);

    SynthVoice set;
    set.currentAddress = 0x2000;
    set.loopAddress = 0x10;
    // With this set, the loop start mark in the unit no longer replaces the address.
    set.loopAddressSet = 1;
    decodeAdpcmUnit(set, memory.data());
    EXPECT_EQ(set.loopAddress, 0x10u);
}

struct EnvelopeCase {
    const char* name;
    std::uint16_t adsr1, adsr2;
    EnvelopePhase phase;
    std::int32_t level;
    // Levels, phases and waits after each step.
    std::vector<std::int32_t> levels;
    // Runs parallel to levels, so both need the same length; lastWait is compared once, after the
    // last step.
    std::vector<EnvelopePhase> phases;
    std::int32_t lastWait;
};

TEST(SynthEnvelope, StepSequences)
{
    using P = EnvelopePhase;
    // In the first case the step is 7 << 11 = 14336, and the third one clamps at 0x7FFF and moves
    // on to decay. 0x3E00 means shift 15 and step 5: shifts above 11 no longer shrink the step but
    // lengthen the wait, here to (1 << 4) - 1 = 15. Exponential falls scale with the level, so a
    // decay from 0x4000 loses 16384 * 0x4000 / 32768 = 0x2000 and lands on sustain level (3 + 1) *
    // 0x800.
    const EnvelopeCase cases[] = {
        {"linear attack, shift 0 step 0", 0x000F, 0, P::Attack, 0, {14336, 28672, 0x7FFF}, {P::Attack, P::Attack, P::Decay}, 0},
        {"slow linear attack", 0x3E00, 0, P::Attack, 0, {5}, {P::Attack}, (1 << 4) - 1},
        {"exponential attack slows near the top", 0x8000 | (10 << 10), 0, P::Attack, 0x6001, {0x6001 + 14, 0x6001 + 28}, {P::Attack, P::Attack}, 3},
        {"decay to sustain level 7", 0x0070 | 7, 0, P::Decay, 0x7FFF, {0x7FFF - 0x7FFF * 128 / 32768, 0x7FFF - 0x7FFF * 128 / 32768 - (0x7FFF - 0x7FFF * 128 / 32768) * 128 / 32768}, {P::Decay, P::Decay}, 0},
        {"decay reaching its level", 0x0000 | 3, 0, P::Decay, 0x4000, {0x2000}, {P::Sustain}, 0},
        {"exponential sustain decreasing", 0, 0xC000 | (4 << 8) | (1 << 6), P::Sustain, 0x4000, {0x4000 + (-7 * 128) * 0x4000 / 32768}, {P::Sustain}, 0},
        {"linear sustain increasing clamps", 0, 0x0000, P::Sustain, 0x7000, {0x7FFF}, {P::Sustain}, 0},
        {"exponential release", 0, 0x0020 | 2, P::Release, 0x7000, {0x7000 - (8 << 9) * 0x7000 / 32768}, {P::Release}, 0},
        {"linear release to off", 0, 0x0000, P::Release, 100, {0}, {P::Off}, 0},
        {"release slower than one step a frame", 0, 13, P::Release, 100, {92}, {P::Release}, 3},
    };
    for (const EnvelopeCase& c : cases) {
        SynthVoice voice;
        voice.adsr1 = c.adsr1;
        voice.adsr2 = c.adsr2;
        voice.envelopePhase = c.phase;
        voice.envelopeLevel = c.level;
        for (std::size_t s = 0; s < c.levels.size(); ++s) {
            // The level changes on each call, even when the last one left a wait: the exponential
            // attack adds 14 twice in a row with a wait of 3. Counting the wait down is left to
            // the caller.
            stepEnvelope(voice);
            EXPECT_EQ(voice.envelopeLevel, c.levels[s]) << c.name << " step " << s;
            EXPECT_EQ(voice.envelopePhase, c.phases[s]) << c.name << " step " << s;
        }
        EXPECT_EQ(voice.envelopeWait, c.lastWait) << c.name;
    }
}

class MixerFixture : public ::testing::Test {
protected:
    // Units of a constant near full scale (filter 1 climbs to 0x7FFF), no flags.
    void fillLoud(std::uint32_t address, std::size_t units)
    {
        for (std::size_t i = 0; i < units; ++i) {
            std::array<std::uint8_t, 16> u{};
            // Filter 1 with shift 0: nibble 7 gives 28672, and the next sample adds 60/64 of that,
            // 26880, and clamps at 32767.
            u[0] = 0x10;
            for (int b = 2; b < 16; ++b)
                u[b] = 0x77;
            mixer.writeSampleMemory(static_cast<std::uint32_t>(address + 16 * i), u.data(), u.size());
        }
    }
    // The registers are set before the key-on, so the first frame already uses them. The attack
    // reaches the top in three steps: 14336, 28672, 32767.
    void startVoice(int voice, std::uint32_t address, std::uint16_t pitch)
    {
        mixer.setVoiceStartAddress(voice, address);
        mixer.setVoicePitch(voice, pitch);
        mixer.setVoiceVolume(voice, 0x7FFF, 0x7FFF);
        mixer.setVoiceAdsr(voice, 0x000F, 0x0000); // fast attack, held at the top
        mixer.keyOn(voice);
    }
    std::vector<float> mix(std::size_t frames)
    {
        std::vector<float> out(2 * frames, 0.0f);
        mixer.mixVoices(out.data(), frames);
        return out;
    }
    // Samples the voice has taken since its key-on, through unit boundaries.
    std::uint32_t samplesTaken(int voice, std::uint32_t start)
    {
        const SynthVoice& v = mixer.voice(voice);
        // At sampleIndex 28 the address has already moved to the next unit, so those 28 samples
        // are in the first term. The count holds as long as the voice neither loops nor wraps.
        return (v.currentAddress - start) / 16 * 28 + (v.sampleIndex == 28 ? 0 : v.sampleIndex);
    }
    SynthMixer mixer;
};

TEST_F(MixerFixture, PitchSetsTheSamplesTakenPerFrame)
{
    struct Case {
        std::uint16_t pitch;
        std::uint32_t taken;
    };
    // Pitch 0x1000 takes one sample a frame. Anything above 0x3FFF counts as 0x3FFF, which gives
    // 280 * 16383 / 4096 = 1119 samples.
    const Case cases[] = {{0x1000, 280}, {0x0800, 140}, {0x3FFF, 280 * 0x3FFF / 0x1000}, {0xFFFF, 280 * 0x3FFF / 0x1000}, {0, 0}};
    for (const Case& c : cases) {
        mixer.reset();
        fillLoud(0x1000, 200);
        startVoice(0, 0x1000, c.pitch);
        mix(280);
        EXPECT_EQ(samplesTaken(0, 0x1000), c.taken) << c.pitch;
        EXPECT_NE(mixer.voice(0).envelopePhase, EnvelopePhase::Off);
    }
    // At pitch 0 the voice holds its place and keeps its value while the envelope moves.
    mixer.reset();
    fillLoud(0x1000, 4);
    startVoice(0, 0x1000, 0x1000);
    mix(10);
    mixer.setVoicePitch(0, 0);
    // A copy, because a reference would change along with the voice during the mix.
    const SynthVoice before = mixer.voice(0);
    const auto held = mix(20);
    EXPECT_EQ(mixer.voice(0).currentAddress, before.currentAddress);
    EXPECT_EQ(mixer.voice(0).interpolation, before.interpolation);
    EXPECT_EQ(held[38], held[36]);
}

TEST_F(MixerFixture, KeyOffInAttackReleasesFromTheCurrentLevel)
{
    fillLoud(0, 10);
    mixer.keyOff(1);
    EXPECT_EQ(mixer.voice(1).envelopePhase, EnvelopePhase::Off);
    startVoice(1, 0, 0x1000);
    // Shift 12 adds 7 at a time with a wait between, so the voice is still in attack after three
    // frames.
    mixer.setVoiceAdsr(1, 0x3000, 0x0005); // slow attack
    mix(3);
    const std::int32_t level = mixer.voice(1).envelopeLevel;
    ASSERT_GT(level, 0);
    ASSERT_EQ(mixer.voice(1).envelopePhase, EnvelopePhase::Attack);
    mixer.keyOff(1);
    EXPECT_EQ(mixer.voice(1).envelopePhase, EnvelopePhase::Release);
    EXPECT_EQ(mixer.voice(1).envelopeLevel, level);
    mix(1);
    EXPECT_LT(mixer.voice(1).envelopeLevel, level);
}

TEST_F(MixerFixture, CoresClampBeforeAndAfterTheMainVolume)
{
    fillLoud(0, 100);
    mixer.setMainVolume(0x7FFE, 0x7FFE);
    startVoice(0, 0, 0x1000);
    startVoice(1, 0, 0x1000);
    mix(200);
    const auto oneCore = mix(1);
    // Two loud voices pass full scale and clamp to 32767; the main volume then gives 32767 * 32766
    // / 32768 = 32765.
    EXPECT_FLOAT_EQ(oneCore[0], 32765.0f / 32768.0f);
    EXPECT_FLOAT_EQ(oneCore[1], 32765.0f / 32768.0f);

    startVoice(24, 0, 0x1000);
    startVoice(25, 0, 0x1000);
    mix(200);
    std::vector<float> out(2, 0.25f);
    mixer.mixVoices(out.data(), 1);
    // Both cores together pass full scale again and clamp at 32767. The 0.25 already in the buffer
    // is added outside that clamp, so the result lies above 1.
    EXPECT_FLOAT_EQ(out[0], 0.25f + 32767.0f / 32768.0f);

    // One side muted by the main volume.
    mixer.setMainVolume(0x7FFE, 0);
    const auto leftOnly = mix(1);
    EXPECT_FLOAT_EQ(leftOnly[1], 0.0f);
}

TEST_F(MixerFixture, EffectSendFeedsTheCoresReverb)
{
    fillLoud(0, 400);
    mixer.setMainVolume(0x7FFE, 0x7FFE);
    SynthReverb& reverb = mixer.reverbUnit(0);
    reverb.setMode(7);
    reverb.setVolume(0x4000, 0x4000);
    startVoice(2, 0, 0x1000);
    mixer.setVoiceVolume(2, 0x2000, 0x2000);
    mixer.setVoiceEffectSend(2, true);
    mix(100);
    mixer.keyOff(2);
    // A linear release at shift 0 takes 16384 a frame, so ten frames are ample to bring 32767 down
    // to 0.
    mixer.setVoiceAdsr(2, 0, 0); // release at once
    mix(10);
    // The voice must be off before the tail is mixed, or the dry sound itself could satisfy the
    // loudness check.
    ASSERT_EQ(mixer.voice(2).envelopePhase, EnvelopePhase::Off);
    // The echo comes back long after the dry sound has gone.
    std::vector<float> tail = mix(34000);
    float loudest = 0;
    for (float v : tail)
        loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.01f);
}

}  // namespace
}  // namespace lyr
