/*
 * Brings one core's effect input down to half rate, runs it through reflections, a comb sum and
 * two all-pass stages in a circular work ring, and adds the result to the output at full rate.
 * setMode loads a preset and creates the ring; until then process does nothing and step must not
 * be called. For each frame, process hands one side's filtered input to step and interpolates both
 * sides from the output histories. Register offsets count from position_, so as it advances the
 * delays slide along the ring while the samples stay in place.
 */
#include "SynthReverb.h"

#include <algorithm>

namespace lyr {

namespace {

// The ring gets half as many samples as workBytes, since a sample has 16 bits: 0x26C0 bytes give
// 4960. In registers, step reads the coefficients as signed and the offsets as unsigned values.
struct ReverbPreset {
    std::uint32_t workBytes;
    std::array<std::uint16_t, SynthReverb::kRegisterCount> registers;
};

// Off, room, small, medium and large studio, hall, space echo, echo, delay,
// half echo: the sound processor's published presets.
constexpr std::array<ReverbPreset, SynthReverb::kModeCount> kPresets{{
    {0x10, {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0001, 0x0001,
            0x0001, 0x0001, 0x0001, 0x0001, 0x0000, 0x0000, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001,
            0x0000, 0x0000, 0x0001, 0x0001, 0x0001, 0x0001, 0x0000, 0x0000}},
    {0x26C0, {0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80, 0x5800, 0x5300, 0x04D6, 0x0333,
              0x03F0, 0x0227, 0x0374, 0x01EF, 0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
              0x0000, 0x0000, 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000}},
    {0x1F40, {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4, 0x031B,
              0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135, 0x01D2, 0x00B7,
              0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000}},
    {0x4840, {0x00B1, 0x007F, 0x70F0, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0, 0x5280, 0x4EC0, 0x0904, 0x076B,
              0x0824, 0x065F, 0x07A2, 0x0616, 0x076C, 0x05ED, 0x05EC, 0x042E, 0x050F, 0x0305, 0x0462, 0x02B7,
              0x042F, 0x0265, 0x0264, 0x01B2, 0x0100, 0x0080, 0x8000, 0x8000}},
    {0x6FE0, {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xA680, 0x5680, 0x52C0, 0x0DFB, 0x0B58,
              0x0D09, 0x0A3C, 0x0BD9, 0x0973, 0x0B59, 0x08DA, 0x08D9, 0x05E9, 0x07EC, 0x04B0, 0x06EF, 0x03D2,
              0x05EA, 0x031D, 0x031C, 0x0238, 0x0154, 0x00AA, 0x8000, 0x8000}},
    {0xADE0, {0x01A5, 0x0139, 0x6000, 0x5000, 0x4C00, 0xB800, 0xBC00, 0xC000, 0x6000, 0x5C00, 0x15BA, 0x11BB,
              0x14C2, 0x10BD, 0x11BC, 0x0DC1, 0x11C0, 0x0DC3, 0x0DC0, 0x09C1, 0x0BC4, 0x07C1, 0x0A00, 0x06CD,
              0x09C2, 0x05C1, 0x05C0, 0x041A, 0x0274, 0x013A, 0x8000, 0x8000}},
    {0xF6C0, {0x033D, 0x0231, 0x7E00, 0x5000, 0xB400, 0xB000, 0x4C00, 0xB000, 0x6000, 0x5400, 0x1ED6, 0x1A31,
              0x1D14, 0x183B, 0x1BC2, 0x16B2, 0x1A32, 0x15EF, 0x15EE, 0x1055, 0x1334, 0x0F2D, 0x11F6, 0x0C5D,
              0x1056, 0x0AE1, 0x0AE0, 0x07A2, 0x0464, 0x0232, 0x8000, 0x8000}},
    {0x18040, {0x0001, 0x0001, 0x7FFF, 0x7FFF, 0x0000, 0x0000, 0x0000, 0x8100, 0x0000, 0x0000, 0x1FFF, 0x0FFF,
               0x1005, 0x0005, 0x0000, 0x0000, 0x1005, 0x0005, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
               0x0000, 0x0000, 0x1004, 0x1002, 0x0004, 0x0002, 0x8000, 0x8000}},
    {0x18040, {0x0001, 0x0001, 0x7FFF, 0x7FFF, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x1FFF, 0x0FFF,
               0x1005, 0x0005, 0x0000, 0x0000, 0x1005, 0x0005, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
               0x0000, 0x0000, 0x1004, 0x1002, 0x0004, 0x0002, 0x8000, 0x8000}},
    {0x3C00, {0x0017, 0x0013, 0x70F0, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0x8500, 0x5F80, 0x54C0, 0x0371, 0x02AF,
              0x02E5, 0x01DF, 0x02B0, 0x01D7, 0x0358, 0x026A, 0x01D6, 0x011E, 0x012D, 0x00B1, 0x011F, 0x0059,
              0x01A0, 0x00E3, 0x0058, 0x0040, 0x0028, 0x0014, 0x8000, 0x8000}},
}};

constexpr std::uint32_t kEchoMode = 7;
constexpr std::uint32_t kDelayMode = 8;
// The first preset's 16 bytes come to just this many samples. A ring with at least one sample
// keeps the remainder in ringAt defined.
constexpr std::size_t kMinRingSamples = 8;

// The half-band resampling filter; only its even taps and the centre are not 0.
constexpr std::size_t kTaps = 39;
constexpr std::size_t kCentreTap = 19;
constexpr std::array<std::int32_t, kTaps> kDownFilter{
    -1, 0, 2, 0, -10, 0, 35, 0, -103, 0, 266, 0, -616, 0, 1332, 0, -2960, 0, 10246, 16384,
    10246, 0, -2960, 0, 1332, 0, -616, 0, 266, 0, -103, 0, 35, 0, -10, 0, 2, 0, -1};

// process puts a zero in every other output history entry, so an output frame meets either the
// centre tap or the even taps, not both. Doubling brings each group close to 32768, which stands
// for 1.0: the even taps then add up to 32764.
constexpr std::array<std::int32_t, kTaps> makeUpFilter()
{
    std::array<std::int32_t, kTaps> up{};
    for (std::size_t t = 0; t < kTaps; ++t)
        up[t] = 2 * kDownFilter[t];
    up[kCentreTap] = 32767;
    return up;
}
constexpr std::array<std::int32_t, kTaps> kUpFilter = makeUpFilter();

std::int32_t clamp16(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -0x8000, 0x7FFF));
}

// Product of a coefficient and a sample, scaled back by 2^15. Sums of several
// terms reach the multipliers, so the product is formed in 64 bits.
std::int64_t scale(std::int64_t coefficient, std::int64_t value)
{
    return (coefficient * value) >> 15;
}

// The filter over the 39 history entries from `first` on.
std::int64_t filterWindow(const std::array<std::int32_t, kTaps>& taps, const std::int16_t* history)
{
    // The centre tap has an odd index and the loop visits the even ones, so it is counted once.
    std::int64_t sum = taps[kCentreTap] * history[kCentreTap];
    for (std::size_t t = 0; t < kTaps; t += 2)
        sum += taps[t] * history[t];
    return sum;
}

}  // namespace

void SynthReverb::reset()
{
    *this = SynthReverb{};
}

// Volumes, frameCounter_ and historyIndex_ are kept, so the turn of left and right goes on across
// a mode change. A mode of 0x107 selects preset 7, while 0x0A falls back to 0.
void SynthReverb::setMode(std::uint32_t mode)
{
    std::uint32_t preset = mode & 0xFF;
    if (preset >= kModeCount)
        preset = 0;
    mode_ = preset;
    registers_ = kPresets[preset].registers;
    workRing_.assign(std::max<std::size_t>(kPresets[preset].workBytes / 2, kMinRingSamples), 0);
    position_ = 0;
    inputHistory_ = {};
    outputHistory_ = {};
}

void SynthReverb::setVolume(std::uint16_t left, std::uint16_t right)
{
    volumeLeft_ = static_cast<std::int16_t>(left);
    volumeRight_ = static_cast<std::int16_t>(right);
}

void SynthReverb::setDelayFeedback(std::uint32_t delay, std::uint32_t feedback)
{
    if (mode_ != kEchoMode && mode_ != kDelayMode)
        return;
    auto& r = registers_;
    // A delay of 127 gives 4096 offset units, or 16,384 ring samples, and leads to the same
    // offsets as the echo and delay presets hold.
    const auto d = static_cast<std::uint16_t>(delay * 32 + 32);
    // 127 gives 32,766, just under 1.0; 128 gives 33,024, which step reads as a negative value.
    r[vWALL] = static_cast<std::uint16_t>(feedback * 258);
    // Each offset is derived from registers that this method leaves alone, so repeated calls do
    // not add up.
    r[mLSAME] = static_cast<std::uint16_t>(2 * d - r[dAPF1]);
    r[mRSAME] = static_cast<std::uint16_t>(d - r[dAPF2]);
    r[dLSAME] = static_cast<std::uint16_t>(r[dRSAME] + d);
    r[mLCOMB1] = static_cast<std::uint16_t>(r[mRCOMB1] + d);
    r[mLAPF1] = static_cast<std::uint16_t>(r[mLAPF2] + d);
    r[mRAPF1] = static_cast<std::uint16_t>(r[mRAPF2] + d);
}

// Needs the ring from setMode, because an empty one would mean a remainder by zero. The result
// refers to the live sample; step both reads and writes through it.
std::int16_t& SynthReverb::ringAt(std::int64_t sampleOffset)
{
    const auto length = static_cast<std::int64_t>(workRing_.size());
    std::int64_t index = (static_cast<std::int64_t>(position_) + sampleOffset) % length;
    // In C++ the remainder of a negative number is not positive: position 0 with offset -1 in a
    // ring of 8 gives -1, which becomes 7.
    if (index < 0)
        index += length;
    return workRing_[static_cast<std::size_t>(index)];
}

// Side s adds 0 or 1 to the index of a left register, so left and right entries must stay
// neighbours in the enum. All ring reads come before the four writes at the end; an earlier write
// could change a later read where two offsets meet.
std::int32_t SynthReverb::step(int side, std::int32_t input)
{
    const auto& r = registers_;
    const auto coef = [&](std::size_t index) { return static_cast<std::int64_t>(static_cast<std::int16_t>(r[index])); };
    const auto offset = [&](std::size_t index) { return 4 * static_cast<std::int64_t>(r[index]); };
    const std::size_t s = static_cast<std::size_t>(side & 1);

    const std::int64_t in = scale(coef(vLIN + s), input);

    // One sample before the write place lies what this side's previous step stored, because
    // position_ has moved on by one since. The next statement moves from that old value toward the
    // new one by the share vIIR, which makes a one-pole low-pass.
    const std::int64_t sameOld = ringAt(offset(mLSAME + s) - 1);
    const std::int64_t same = scale(scale(ringAt(offset(dLSAME + s)), coef(vWALL)) + in - sameOld, coef(vIIR)) + sameOld;

    // The same filter, but index 1 - s feeds it from the other side's delay, which carries sound
    // between left and right.
    const std::int64_t diffOld = ringAt(offset(mLDIFF + s) - 1);
    const std::int64_t diff =
        scale(scale(ringAt(offset(dLDIFF + (1 - s))), coef(vWALL)) + in - diffOld, coef(vIIR)) + diffOld;

    const std::int64_t comb = scale(coef(vCOMB1), ringAt(offset(mLCOMB1 + s))) +
                              scale(coef(vCOMB2), ringAt(offset(mLCOMB2 + s))) +
                              scale(coef(vCOMB3), ringAt(offset(mLCOMB3 + s))) +
                              scale(coef(vCOMB4), ringAt(offset(mLCOMB4 + s)));

    // Each all-pass stage stores its inner value, apf1 or apf2, and meets it again here once
    // position_ has advanced by 4 * dAPF1 or 4 * dAPF2 samples.
    const std::int64_t a1 = ringAt(offset(mLAPF1 + s) - offset(dAPF1));
    const std::int64_t apf1 = comb - scale(coef(vAPF1), a1);
    const std::int64_t out1 = scale(coef(vAPF1), apf1) + a1;

    const std::int64_t a2 = ringAt(offset(mLAPF2 + s) - offset(dAPF2));
    const std::int64_t apf2 = out1 - scale(coef(vAPF2), a2);
    const std::int64_t out2 = scale(coef(vAPF2), apf2) + a2;

    ringAt(offset(mLSAME + s)) = static_cast<std::int16_t>(clamp16(same));
    ringAt(offset(mLDIFF + s)) = static_cast<std::int16_t>(clamp16(diff));
    ringAt(offset(mLAPF1 + s)) = static_cast<std::int16_t>(clamp16(apf1));
    ringAt(offset(mLAPF2 + s)) = static_cast<std::int16_t>(clamp16(apf2));
    return clamp16(out2);
}

void SynthReverb::process(const std::int32_t* input, std::int32_t* output, std::size_t frames)
{
    if (workRing_.empty())
        return;
    const std::int32_t volumes[2] = {volumeLeft_, volumeRight_};
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint32_t k = historyIndex_;
        for (std::size_t side = 0; side < 2; ++side) {
            const auto value = static_cast<std::int16_t>(clamp16(input[2 * i + side]));
            inputHistory_[side][k] = value;
            // The second copy lets a window run past entry 63. With k = 10 it covers 35 to 73, and
            // entries 64 to 73 repeat 0 to 9.
            inputHistory_[side][k + kHistoryLength] = value;
        }
        const int s = static_cast<int>(frameCounter_ & 1);
        // The window is the 39 entries before k: this frame's input enters next frame.
        const std::uint32_t first = (k + 25) % kHistoryLength;
        const std::int32_t x = clamp16(filterWindow(kDownFilter, &inputHistory_[s][first]) >> 15);
        const auto y = static_cast<std::int16_t>(step(s, x));
        outputHistory_[s][k] = y;
        outputHistory_[s][k + kHistoryLength] = y;
        // The idle side gets a zero for the up-filter to interpolate over; a slot left alone would
        // replay a sample from 64 frames ago.
        outputHistory_[1 - s][k] = 0;
        outputHistory_[1 - s][k + kHistoryLength] = 0;
        for (std::size_t side = 0; side < 2; ++side) {
            const std::int32_t z = clamp16(filterWindow(kUpFilter, &outputHistory_[side][first]) >> 15);
            output[2 * i + side] += static_cast<std::int32_t>(scale(z, volumes[side]));
        }
        // Both sides of a pair work at the same ring position, so it moves only after the right
        // one.
        if (s == 1)
            position_ = (position_ + 1) % static_cast<std::uint32_t>(workRing_.size());
        historyIndex_ = (k + 1) % kHistoryLength;
        ++frameCounter_;
    }
}

}  // namespace lyr
