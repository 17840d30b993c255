// One voice of the synthesizer's sound processor: its registers and playback
// state, the ADPCM unit decoder and the ADSR envelope step.
#pragma once

#include <array>
#include <cstdint>

namespace lyr {

constexpr std::uint32_t kSampleMemoryBytes = 0x200000;
constexpr std::uint32_t kSampleAddressMask = kSampleMemoryBytes - 1;
constexpr std::uint32_t kUnitAddressMask = kSampleAddressMask & ~0xFu;
constexpr std::uint32_t kAdpcmUnitBytes = 16;
constexpr std::uint32_t kSamplesPerUnit = 28;

// Flag byte of an ADPCM unit.
constexpr std::uint8_t kUnitLoopEnd = 0x01;
constexpr std::uint8_t kUnitRepeat = 0x02;
constexpr std::uint8_t kUnitLoopStart = 0x04;

enum class EnvelopePhase : std::uint8_t { Off = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

constexpr std::int32_t kEnvelopeMax = 0x7FFF;

struct SynthVoice {
    std::int32_t volumeLeft = 0;
    std::int32_t volumeRight = 0;
    std::uint16_t pitch = 0; // 4096: one sample per output frame
    std::uint16_t adsr1 = 0;
    std::uint16_t adsr2 = 0;
    std::uint32_t startAddress = 0;
    std::uint32_t loopAddress = 0;
    std::uint8_t loopAddressSet = 0;
    std::uint8_t effectSend = 0;
    std::uint8_t endFlag = 0;
    std::uint32_t currentAddress = 0;
    std::uint8_t unitFlags = 0;
    std::array<std::int16_t, kSamplesPerUnit> decoded{};
    std::uint32_t sampleIndex = kSamplesPerUnit; // 28: decode the unit at currentAddress first
    std::int32_t history1 = 0;
    std::int32_t history2 = 0;
    std::array<std::int16_t, 4> interpolation{}; // oldest first
    std::uint32_t positionFraction = 0;
    EnvelopePhase envelopePhase = EnvelopePhase::Off;
    std::int32_t envelopeLevel = 0;
    std::int32_t envelopeWait = 0;
};

// Decodes the unit at the voice's currentAddress into `decoded`; `sampleMemory`
// holds kSampleMemoryBytes.
void decodeAdpcmUnit(SynthVoice& voice, const std::uint8_t* sampleMemory);

// After the last sample of a unit: follow its loop flags or go to the next unit.
void finishAdpcmUnit(SynthVoice& voice);

// The voice's next sample, decoding and following the unit flags as needed.
inline std::int16_t takeNextSample(SynthVoice& voice, const std::uint8_t* sampleMemory)
{
    if (voice.sampleIndex >= kSamplesPerUnit) {
        decodeAdpcmUnit(voice, sampleMemory);
        voice.sampleIndex = 0;
    }
    const std::int16_t sample = voice.decoded[voice.sampleIndex++];
    if (voice.sampleIndex == kSamplesPerUnit)
        finishAdpcmUnit(voice);
    return sample;
}

// One step of the envelope phase the voice is in.
void stepEnvelope(SynthVoice& voice);

}  // namespace lyr
