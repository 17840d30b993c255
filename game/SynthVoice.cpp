/*
 * Decodes 16-byte ADPCM units into 28 samples and steps an ADSR envelope, both on state kept in a
 * SynthVoice. The header's takeNextSample drives the decoding: it calls decodeAdpcmUnit when its
 * index has reached 28 and finishAdpcmUnit after the last sample, which relies on the flags the
 * decoder stored. The envelope step works apart from this, but a unit that ends without repeat
 * also switches the envelope off.
 */
#include "SynthVoice.h"

#include <algorithm>

namespace lyr {

namespace {

constexpr int kMaxShift = 12;
constexpr int kOutOfRangeShift = 9; // shifts 13 to 15 decode as 9
constexpr int kFilterCount = 5;
constexpr std::int32_t kFilterCoefficients[kFilterCount][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

constexpr int kRateShiftPivot = 11;

int max0(int value)
{
    return value > 0 ? value : 0;
}

struct EnvelopeMove {
    std::int32_t delta;
    std::int32_t count;
};

// The rate part shared by every phase: a step of `step` units at `shift`.
EnvelopeMove rateMove(std::int32_t step, int shift, bool slowNearTop)
{
    // Below the pivot the step grows, above it the wait grows, so one of the two factors is always
    // 1. Step 7 at shift 9 gives a delta of 28 with count 1; at shift 13 it gives 7 with count 4.
    EnvelopeMove move{step * (1 << max0(kRateShiftPivot - shift)), slowNearTop ? 4 : 1};
    move.count <<= max0(shift - kRateShiftPivot);
    return move;
}

}  // namespace

void decodeAdpcmUnit(SynthVoice& voice, const std::uint8_t* sampleMemory)
{
    // The mask also clears the low four bits, so the 16 bytes read from here stay inside sample
    // memory.
    const std::uint8_t* unit = sampleMemory + (voice.currentAddress & kUnitAddressMask);
    voice.unitFlags = unit[1];
    // A loop address already marked as set wins over the unit's own loop start flag.
    if ((voice.unitFlags & kUnitLoopStart) && !voice.loopAddressSet)
        voice.loopAddress = voice.currentAddress;

    int shift = unit[0] & 0x0F;
    if (shift > kMaxShift)
        shift = kOutOfRangeShift;
    const int filter = std::min(unit[0] >> 4, kFilterCount - 1);
    const std::int32_t c0 = kFilterCoefficients[filter][0];
    const std::int32_t c1 = kFilterCoefficients[filter][1];

    for (std::uint32_t k = 0; k < kSamplesPerUnit; ++k) {
        const std::uint8_t byte = unit[2 + k / 2];
        const std::uint16_t nibble = (k & 1) ? (byte >> 4) : (byte & 0x0F);
        // The nibble goes to the top of a 16-bit value so that the right shift extends its sign:
        // 0xF becomes -4096, and at shift 12 that is -1.
        const std::int32_t s = static_cast<std::int16_t>(static_cast<std::uint16_t>(nibble << 12)) >> shift;
        // Adding 32 rounds the division by 64. The clamped value is also what enters the history,
        // so later predictions build on what was really output.
        const std::int32_t sample =
            std::clamp(s + ((voice.history1 * c0 + voice.history2 * c1 + 32) >> 6), -0x8000, 0x7FFF);
        voice.history2 = voice.history1;
        voice.history1 = sample;
        voice.decoded[k] = static_cast<std::int16_t>(sample);
    }
}

void finishAdpcmUnit(SynthVoice& voice)
{
    if (voice.unitFlags & kUnitLoopEnd) {
        voice.endFlag = 1;
        // The jump is made even without the repeat flag; that flag only decides whether the voice
        // keeps sounding.
        voice.currentAddress = voice.loopAddress;
        if (!(voice.unitFlags & kUnitRepeat)) {
            voice.envelopePhase = EnvelopePhase::Off;
            voice.envelopeLevel = 0;
        }
    } else {
        // The mask wraps the address: the unit after 0x1FFFF0 is at 0.
        voice.currentAddress = (voice.currentAddress + kAdpcmUnitBytes) & kSampleAddressMask;
    }
}

void stepEnvelope(SynthVoice& voice)
{
    const std::int32_t level = voice.envelopeLevel;
    EnvelopeMove move{0, 1};
    EnvelopePhase next = voice.envelopePhase;
    switch (voice.envelopePhase) {
    case EnvelopePhase::Off:
        return;
    case EnvelopePhase::Attack: {
        const bool exponential = voice.adsr1 & 0x8000;
        move = rateMove(7 - ((voice.adsr1 >> 8) & 3), (voice.adsr1 >> 10) & 0x1F, exponential && level > 0x6000);
        if (level + move.delta > kEnvelopeMax - 1)
            next = EnvelopePhase::Decay;
        break;
    }
    case EnvelopePhase::Decay: {
        const int shift = (voice.adsr1 >> 4) & 0x0F;
        move = rateMove(-8, shift, false);
        // The fall is proportional to the level: a delta of -8 at level 0x4000 becomes -4.
        move.delta = move.delta * level / 32768;
        break;
    }
    case EnvelopePhase::Sustain: {
        const bool exponential = voice.adsr2 & 0x8000;
        const bool decreasing = voice.adsr2 & 0x4000;
        const int shift = (voice.adsr2 >> 8) & 0x1F;
        const std::int32_t step = (voice.adsr2 >> 6) & 3;
        if (decreasing) {
            move = rateMove(step - 8, shift, false);
            if (exponential)
                move.delta = move.delta * level / 32768;
        } else {
            move = rateMove(7 - step, shift, exponential && level > 0x6000);
        }
        break;
    }
    case EnvelopePhase::Release: {
        const bool exponential = voice.adsr2 & 0x0020;
        move = rateMove(-8, voice.adsr2 & 0x1F, false);
        if (exponential)
            move.delta = move.delta * level / 32768;
        if (level + move.delta <= 0)
            next = EnvelopePhase::Off;
        break;
    }
    }
    voice.envelopeLevel = std::clamp(level + move.delta, 0, kEnvelopeMax);
    voice.envelopeWait = move.count - 1;
    // The low four bits of adsr1 choose the sustain level in steps of 0x800. A value of 15 gives
    // 0x8000, above the highest level, so the first decay step already ends the phase.
    if (voice.envelopePhase == EnvelopePhase::Decay &&
        voice.envelopeLevel <= ((voice.adsr1 & 0x0F) + 1) * 0x800)
        next = EnvelopePhase::Sustain;
    voice.envelopePhase = next;
}

}  // namespace lyr
