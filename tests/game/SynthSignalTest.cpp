// A tone made here, encoded here, played through the synthesizer as a sound
// and as a stream: it must come out at its frequency and level.
#include "AdpcmEncoder.h"
#include "SynthTestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace lyr {
namespace {

using test::Payload;
using test::words;

// One period fills exactly two 28-sample ADPCM units, so a signal of whole periods can also end on
// a unit boundary.
constexpr int kPeriod = 56; // samples: 857.14 Hz at 48,000 Hz
constexpr double kAmplitude = 12000;
// 4,760 frames, a whole number of periods. Sine and cosine are orthogonal over such a span, so
// fitTone can sum them separately without one leaking into the other.
constexpr std::size_t kMeasureFrames = 85 * kPeriod;
// Centre pan (23130 / 32767 of the volume), full envelope, main volume 0x7FFE.
constexpr double kPanGain = 23130.0 / 32768.0;
// Together the gains turn an amplitude of 12,000 into about 8,470 on each side.
constexpr double kMainGain = 32766.0 / 32768.0;

std::vector<std::int16_t> tone(std::size_t samples)
{
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * i / kPeriod)));
    return out;
}

struct Fit {
    double amplitude;     // of the tone's frequency, in 16-bit units
    double residualRms;   // of everything else
};

// The tone's frequency component of one side of `frames` frames, and what is left.
Fit fitTone(const std::vector<float>& frames, int side)
{
    const std::size_t n = frames.size() / 2;
    double s = 0, c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = frames[2 * i + side] * 32768.0;
        s += x * std::sin(2 * std::numbers::pi * i / kPeriod);
        c += x * std::cos(2 * std::numbers::pi * i / kPeriod);
    }
    // Over whole periods the squared sine sums to n / 2, so 2 / n turns the sum into an amplitude.
    s *= 2.0 / n;
    c *= 2.0 / n;
    double residual = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = frames[2 * i + side] * 32768.0;
        const double fitted = s * std::sin(2 * std::numbers::pi * i / kPeriod) + c * std::cos(2 * std::numbers::pi * i / kPeriod);
        residual += (x - fitted) * (x - fitted);
    }
    // The hypotenuse of both parts doesn't depend on phase, so the delay between key-on and the
    // measured window has no effect on the result.
    return {std::hypot(s, c), std::sqrt(residual / n)};
}

std::vector<float> render(test::SynthDriver& synth, std::size_t frames)
{
    std::vector<float> out(2 * frames, 0.0f);
    synth.engine.tick(out.data(), frames);
    return out;
}

void expectTone(const std::vector<float>& frames, double expected)
{
    for (int side = 0; side < 2; ++side) {
        const Fit fit = fitTone(frames, side);
        EXPECT_NEAR(fit.amplitude, expected, expected * 0.02) << "side " << side;
        EXPECT_LT(fit.residualRms, expected * 0.01) << "side " << side;
    }
}

TEST(SynthSignal, LoopingSoundPlaysTheToneAtItsLevel)
{
    test::SynthDriver synth;
    synth.send(0);
    // 560 samples are ten whole periods, so the loop joins its own start without a jump that would
    // raise the residual.
    synth.upload(0x1000, test::encodeAdpcmLoop(tone(20 * 28)));
    synth.defineSound(1, 0x1000, 48000);
    synth.send(702, words({1}));
    // The first 4,800 frames are thrown away to keep the start of the note out of the fit.
    render(synth, 4800);
    const auto frames = render(synth, kMeasureFrames);
    expectTone(frames, kAmplitude * kPanGain * kMainGain);
    // By now 9,560 frames have passed, far more than the 560 samples uploaded, and the looping
    // sound must still hold its voice.
    EXPECT_EQ(synth.engine.findSound(1)->voice, 0);
}

TEST(SynthSignal, StreamedToneMatchesTheSound)
{
    test::SynthDriver sound;
    sound.send(0);
    sound.upload(0x1000, test::encodeAdpcmLoop(tone(20 * 28)));
    sound.defineSound(1, 0x1000, 48000);
    sound.send(702, words({1}));
    render(sound, 4800);
    const auto reference = render(sound, kMeasureFrames);

    test::SynthDriver song;
    song.send(0, words({0, 0, 0, 16, 0, 0}));
    Payload create;
    // The rate of channel 0 sits at offset 8. The remaining bytes up to 83 stay zero, which leaves
    // the channel untimed.
    create.u32(0, 5).u16(4, 1).u32(8, 48000).size(83);
    song.send(400, create);
    test::AdpcmHistory history;
    // The integer division rounds 96,000 down to 95,984 samples, or 1,714 periods. The 60 steps
    // below play only 14,400, so the signal can't run out.
    const auto signal = tone(48000 * 2 / kPeriod * kPeriod);
    const auto encoded = test::encodeAdpcm(signal, history);
    std::size_t sent = 0;
    const auto feed = [&] {
        const SynthChannel& c = song.engine.findStream(5)->channels[0];
        // A chunk goes out only if it fits whole, because the queue drops a payload that would
        // overflow it.
        while (sent < encoded.size() && c.queue.size() + 2048 <= kStreamQueueBytes) {
            const std::size_t n = std::min<std::size_t>(2048, encoded.size() - sent);
            song.send(408, Payload().u32(0, 5).u16(4, 0));
            song.sendBytes(409, std::vector<std::uint8_t>(encoded.begin() + sent, encoded.begin() + sent + n));
            sent += n;
        }
    };
    feed();
    song.steps();
    ASSERT_EQ(song.engine.findStream(5)->state, StreamState::Ready);
    song.send(402, words({5}));
    std::vector<float> played;
    for (int s = 0; s < 60; ++s) {
        feed();
        const auto block = song.steps();
        // Skipping 20 steps of 240 frames matches the 4,800 frames skipped for the sound. The 40
        // steps kept give 9,600 frames, so the resize below only trims.
        if (s >= 20)
            played.insert(played.end(), block.begin(), block.end());
    }
    played.resize(2 * kMeasureFrames);
    EXPECT_EQ(song.engine.starveCount(), 0u);
    expectTone(played, kAmplitude * kPanGain * kMainGain);
    for (int side = 0; side < 2; ++side)
        EXPECT_NEAR(fitTone(played, side).amplitude, fitTone(reference, side).amplitude, kAmplitude * 0.01);
}

}  // namespace
}  // namespace lyr
