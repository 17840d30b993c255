// The sound-processor half of the synthesizer: 2 MiB of ADPCM sample memory,
// 48 voices on two cores of 24, each core's reverb, the main volume, and the
// mix into 48,000 Hz float stereo.
#pragma once

#include "SynthReverb.h"
#include "SynthVoice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lyr {

constexpr int kSynthVoiceCount = 48;
constexpr int kVoicesPerCore = 24;
constexpr int kSynthCoreCount = 2;

class SynthMixer {
public:
    SynthMixer();
    SynthMixer(const SynthMixer&) = delete;
    SynthMixer& operator=(const SynthMixer&) = delete;

    void reset();

    // Byte k goes to (address + k) modulo the sample memory size.
    void writeSampleMemory(std::uint32_t address, const std::uint8_t* bytes, std::size_t count);

    // Volumes keep 15 bits: the lowest bit is cleared, the rest read as signed.
    void setVoiceVolume(int voice, std::uint16_t left, std::uint16_t right);
    void setMainVolume(std::uint16_t left, std::uint16_t right);
    void setVoicePitch(int voice, std::uint16_t pitch) { voices_[voice].pitch = pitch; }
    void setVoiceAdsr(int voice, std::uint16_t adsr1, std::uint16_t adsr2);
    void setVoiceStartAddress(int voice, std::uint32_t address) { voices_[voice].startAddress = address & kUnitAddressMask; }
    void setVoiceLoopAddress(int voice, std::uint32_t address);
    void setVoiceEffectSend(int voice, bool send) { voices_[voice].effectSend = send ? 1 : 0; }
    void keyOn(int voice);
    void keyOff(int voice);

    std::uint32_t voiceAddress(int voice) const { return voices_[voice].currentAddress; }
    bool voiceEnded(int voice) const { return voices_[voice].endFlag != 0; }
    std::uint16_t voiceEnvelope(int voice) const { return static_cast<std::uint16_t>(voices_[voice].envelopeLevel); }
    const SynthVoice& voice(int voice) const { return voices_[voice]; }
    SynthReverb& reverbUnit(std::uint32_t core) { return reverb_[core & 1]; }
    const SynthReverb& reverbUnit(std::uint32_t core) const { return reverb_[core & 1]; }
    std::int32_t mainVolumeLeft() const { return mainVolumeLeft_; }
    std::int32_t mainVolumeRight() const { return mainVolumeRight_; }
    const std::uint8_t* sampleMemory() const { return sampleMemory_->bytes; }

    // Mixes n frames and adds them to the interleaved float stereo output.
    void mixVoices(float* output, std::size_t frames);

private:
    struct alignas(32) SampleMemory {
        std::uint8_t bytes[kSampleMemoryBytes];
    };

    void renderVoice(SynthVoice& voice, std::int32_t* dry, std::int32_t* effect, std::size_t frames);

    std::unique_ptr<SampleMemory> sampleMemory_;
    std::array<SynthVoice, kSynthVoiceCount> voices_{};
    std::int32_t mainVolumeLeft_ = 0;
    std::int32_t mainVolumeRight_ = 0;
    std::array<SynthReverb, kSynthCoreCount> reverb_{};
    // Interleaved (left, right) per core; reused from call to call.
    std::array<std::vector<std::int32_t>, kSynthCoreCount> dry_;
    std::array<std::vector<std::int32_t>, kSynthCoreCount> effectIn_;
    std::array<std::vector<std::int32_t>, kSynthCoreCount> effectOut_;
};

}  // namespace lyr
