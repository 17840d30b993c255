/*
 * Checks SynthReverb on its own: each test picks a mode, volume or delay, then reads registers
 * back or sends frames through process(). The register tests compare exact values, while the sound
 * tests mainly use run(), which starts from a zeroed output so that the result is the reverb's
 * contribution alone. A reverb keeps its ring between calls, so a test that needs a clean start
 * builds a new object.
 */
#include "SynthReverb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace lyr {
namespace {

TEST(SynthReverb, ModeSelectsPresetAndRingLength)
{
    struct Case {
        std::uint32_t mode;
        std::uint32_t selected;
        std::size_t ringLength;
    };
    // Only the low byte of the mode counts: 0x107 selects 7 and 0xFF08 selects 8. A low byte above
    // 9 falls back to preset 0 with its ring of 8, as 0x10A does through 10.
    const Case cases[] = {
        {0, 0, 8},           {1, 1, 0x26C0 / 2}, {9, 9, 0x3C00 / 2}, {10, 0, 8},
        {12, 0, 8},          {0x107, 7, 0x18040 / 2}, {0x10A, 0, 8}, {0xFF08, 8, 0x18040 / 2},
    };
    for (const Case& c : cases) {
        SynthReverb reverb;
        reverb.setMode(c.mode);
        EXPECT_EQ(reverb.mode(), c.selected) << c.mode;
        EXPECT_EQ(reverb.ringLength(), c.ringLength) << c.mode;
        EXPECT_EQ(reverb.position(), 0u);
    }
}

TEST(SynthReverb, DelayFeedbackOnlyChangesTheEchoPresets)
{
    SynthReverb echo;
    echo.setMode(7);
    echo.setDelayFeedback(0, 127);
    // Feedback 127 becomes 127 * 258 = 32766. Delay 0 gives 0 * 32 + 32 - 1 = 31 in mRSAME, and
    // mLSAME lies 32 above it at 63.
    EXPECT_EQ(echo.reg(SynthReverb::vWALL), 32766);
    EXPECT_EQ(echo.reg(SynthReverb::mLSAME), 63);
    EXPECT_EQ(echo.reg(SynthReverb::mRSAME), 31);
    EXPECT_EQ(echo.reg(SynthReverb::dLSAME), 0x25);
    EXPECT_EQ(echo.reg(SynthReverb::mLCOMB1), 0x0005 + 32);
    EXPECT_EQ(echo.reg(SynthReverb::mLAPF1), 0x0004 + 32);
    EXPECT_EQ(echo.reg(SynthReverb::mRAPF1), 0x0002 + 32);

    // Large arguments wrap to 16 bits instead of being clamped: 0x1000 * 258 = 0x102000 leaves
    // 0x2000, and 0xFFFF * 32 + 31 = 0x1FFFFF leaves 0xFFFF.
    SynthReverb wrapped;
    wrapped.setMode(8);
    wrapped.setDelayFeedback(0xFFFF, 0x1000);
    EXPECT_EQ(wrapped.reg(SynthReverb::vWALL), static_cast<std::uint16_t>(0x1000 * 258));
    EXPECT_EQ(wrapped.reg(SynthReverb::mRSAME), static_cast<std::uint16_t>(0xFFFF * 32 + 32 - 1));

    SynthReverb room;
    room.setMode(1);
    const std::uint16_t wall = room.reg(SynthReverb::vWALL);
    room.setDelayFeedback(3, 100);
    EXPECT_EQ(room.reg(SynthReverb::vWALL), wall);
    EXPECT_EQ(room.reg(SynthReverb::mLSAME), 0x04D6);
}

TEST(SynthReverb, ActiveNeedsAPresetAndAVolume)
{
    struct Case {
        std::uint32_t mode;
        std::uint16_t left, right;
        bool active;
    };
    // One nonzero side is enough, and 0x8000 counts although it is negative when read as a signed
    // 16-bit value.
    const Case cases[] = {{0, 0x4000, 0x4000, false}, {1, 0, 0, false}, {1, 0, 1, true}, {5, 0x8000, 0, true}};
    for (const Case& c : cases) {
        SynthReverb reverb;
        reverb.setMode(c.mode);
        reverb.setVolume(c.left, c.right);
        EXPECT_EQ(reverb.isActive(), c.active) << c.mode;
    }
    SynthReverb fresh;
    fresh.setVolume(0x7FFF, 0x7FFF);
    EXPECT_FALSE(fresh.isActive());
}

// Runs `frames` frames with `input` (pairs, zero past its end) and returns the output pairs.
std::vector<std::int32_t> run(SynthReverb& reverb, std::vector<std::int32_t> input, std::size_t frames)
{
    // Pads with silence, but would also cut an input longer than `frames`; process() reads two
    // values per frame.
    input.resize(2 * frames, 0);
    std::vector<std::int32_t> output(2 * frames, 0);
    reverb.process(input.data(), output.data(), frames);
    return output;
}

TEST(SynthReverb, SilentInputStillRingsOut)
{
    SynthReverb reverb;
    reverb.setMode(5);
    reverb.setVolume(0x7FFF, 0x7FFF);
    std::vector<std::int32_t> burst;
    for (int i = 0; i < 4800; ++i) {
        burst.push_back((i % 40 < 20) ? 12000 : -12000);
        burst.push_back((i % 40 < 20) ? -12000 : 12000);
    }
    run(reverb, burst, 4800);
    // The same object is run again with no input, so whatever comes out was still in its ring from
    // the burst.
    const auto tail = run(reverb, {}, 4800);
    std::int64_t energy = 0;
    for (std::int32_t v : tail)
        energy += std::abs(v);
    EXPECT_GT(energy, 4800);

    // The output adds to what the buffer holds.
    std::vector<std::int32_t> silence(2 * 64, 0);
    // Starts at 1000 so that overwriting would show: a fresh reverb fed silence must leave every
    // value as it was.
    std::vector<std::int32_t> output(2 * 64, 1000);
    SynthReverb quiet;
    quiet.setMode(1);
    quiet.setVolume(0x7FFF, 0x7FFF);
    quiet.process(silence.data(), output.data(), 64);
    EXPECT_EQ(output, std::vector<std::int32_t>(2 * 64, 1000));
}

TEST(SynthReverb, EchoAppearsAtTheLagOfItsRingOffsets)
{
    SynthReverb reverb;
    reverb.setMode(7);
    reverb.setVolume(0x7FFF, 0x7FFF);
    // The echo preset reads its input back through the comb tap and the two
    // all-pass delays: (mSAME - mCOMB1 + dAPF1 + dAPF2) x 4 ring samples, and
    // the ring advances once every two output frames.
    const std::int64_t lagPositions =
        4 * (static_cast<std::int64_t>(reverb.reg(SynthReverb::mLSAME)) - reverb.reg(SynthReverb::mLCOMB1) +
             reverb.reg(SynthReverb::dAPF1) + reverb.reg(SynthReverb::dAPF2));
    const std::size_t expectedFrame = static_cast<std::size_t>(2 * lagPositions);
    const std::size_t filterDelay = 64;

    const auto output = run(reverb, {0x4000, 0x4000}, expectedFrame + 2 * filterDelay);
    // output.size() means "not found", as i stops at half of it. If nothing passes 64, the check
    // on `first` still holds and the peak check fails instead.
    std::size_t first = output.size();
    std::size_t peak = 0;
    for (std::size_t i = 0; i < output.size() / 2; ++i) {
        if (first == output.size() && std::abs(output[2 * i]) > 64)
            first = i;
        if (std::abs(output[2 * i]) > std::abs(output[2 * peak]))
            peak = i;
    }
    EXPECT_GE(first, expectedFrame);
    EXPECT_LT(peak, expectedFrame + filterDelay);
    EXPECT_GT(std::abs(output[2 * peak]), 0x1000);
}

TEST(SynthReverb, LoudInputWithFullFeedbackStaysInRange)
{
    // Every coefficient at its extreme and a full-scale input: the sums fed to
    // the multipliers pass 2^31 when formed in 32 bits.
    SynthReverb reverb;
    reverb.setMode(7);
    reverb.setVolume(0x8000, 0x7FFF);
    reverb.setDelayFeedback(2, 127);
    std::vector<std::int32_t> loud(2 * 48000);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 2) % 3 ? 0x7FFF : -0x8000;
    const auto output = run(reverb, loud, 48000);
    // The upper bound is 0x8000, not 0x7FFF, because a sample of -0x8000 scaled by a volume of
    // -0x8000 / 0x8000 comes to +0x8000.
    for (std::int32_t v : output) {
        ASSERT_GE(v, -0x8000);
        ASSERT_LE(v, 0x8000);
    }
}

}  // namespace
}  // namespace lyr
