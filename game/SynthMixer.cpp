/*
 * Renders the voices in integer arithmetic and adds the result to a float stereo buffer. Each
 * voice is interpolated, scaled by its envelope and volumes, and summed into its core's dry buffer
 * and, if it sends, the reverb input. The cores are then clamped, scaled by the main volume and
 * joined. Setters only store values for the next rendering, and nothing here locks, so the caller
 * must keep them apart from mixVoices().
 */
#include "SynthMixer.h"

#include "SynthGaussianTable.h"

#include <algorithm>
#include <cstring>

namespace lyr {

namespace {

constexpr std::uint32_t kPitchOne = 0x1000;
// Just under four samples per output frame, so renderVoice() takes at most four new samples in a
// frame.
constexpr std::uint16_t kMaxPitch = 0x3FFF;
constexpr float kOutputScale = 1.0f / 32768.0f;

// The register value is signed and bit 0 is ignored: 0xFFFF becomes -2. Negative volumes invert
// the phase.
std::int32_t volumeValue(std::uint16_t value)
{
    return static_cast<std::int16_t>(value & 0xFFFE);
}

std::int32_t clamp16(std::int32_t value)
{
    return std::clamp(value, -0x8000, 0x7FFF);
}

// The four weighted samples, each product scaled by 2^-15 before the sum. The
// products are independent and issue together; this measured faster than one
// SSE4.1 multiply of four 32-bit lanes, which has to widen and sum across lanes.
std::int32_t interpolate(const std::array<std::int16_t, 4>& w, const std::array<std::int16_t, 4>& h)
{
    return ((w[0] * h[0]) >> 15) + ((w[1] * h[1]) >> 15) + ((w[2] * h[2]) >> 15) + ((w[3] * h[3]) >> 15);
}

}  // namespace

SynthMixer::SynthMixer()
    : sampleMemory_(std::make_unique<SampleMemory>())
{
    reset();
}

void SynthMixer::reset()
{
    std::memset(sampleMemory_->bytes, 0, kSampleMemoryBytes);
    voices_.fill(SynthVoice{});
    mainVolumeLeft_ = 0;
    mainVolumeRight_ = 0;
    for (auto& unit : reverb_)
        unit.reset();
}

// The mask keeps the address inside sample memory, and data that runs past the end continues from
// the wrapped address.
void SynthMixer::writeSampleMemory(std::uint32_t address, const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t at = address & kSampleAddressMask;
    while (count > 0) {
        const std::size_t chunk = std::min<std::size_t>(count, kSampleMemoryBytes - at);
        std::memcpy(sampleMemory_->bytes + at, bytes, chunk);
        bytes += chunk;
        count -= chunk;
        at = static_cast<std::uint32_t>((at + chunk) & kSampleAddressMask);
    }
}

void SynthMixer::setVoiceVolume(int voice, std::uint16_t left, std::uint16_t right)
{
    voices_[voice].volumeLeft = volumeValue(left);
    voices_[voice].volumeRight = volumeValue(right);
}

void SynthMixer::setMainVolume(std::uint16_t left, std::uint16_t right)
{
    mainVolumeLeft_ = volumeValue(left);
    mainVolumeRight_ = volumeValue(right);
}

void SynthMixer::setVoiceAdsr(int voice, std::uint16_t adsr1, std::uint16_t adsr2)
{
    voices_[voice].adsr1 = adsr1;
    voices_[voice].adsr2 = adsr2;
}

// keyOn() clears the mark set here, so this must follow the key-on to count for that note.
void SynthMixer::setVoiceLoopAddress(int voice, std::uint32_t address)
{
    voices_[voice].loopAddress = address & kUnitAddressMask;
    voices_[voice].loopAddressSet = 1;
}

// Copies startAddress, so it must be set before this call. Volumes, pitch and envelope settings
// are left alone. The cleared interpolation window makes the first output silent, until samples
// shift in.
void SynthMixer::keyOn(int voice)
{
    SynthVoice& v = voices_[voice];
    v.currentAddress = v.startAddress;
    v.loopAddressSet = 0;
    v.endFlag = 0;
    v.sampleIndex = kSamplesPerUnit;
    v.history1 = 0;
    v.history2 = 0;
    v.interpolation = {};
    v.positionFraction = 0;
    v.envelopePhase = EnvelopePhase::Attack;
    v.envelopeLevel = 0;
    v.envelopeWait = 0;
}

// The voice sounds on through its release. Clearing the wait starts that on the next frame, and a
// voice that is Off stays Off.
void SynthMixer::keyOff(int voice)
{
    SynthVoice& v = voices_[voice];
    if (v.envelopePhase != EnvelopePhase::Off) {
        v.envelopePhase = EnvelopePhase::Release;
        v.envelopeWait = 0;
    }
}

void SynthMixer::renderVoice(SynthVoice& voice, std::int32_t* dry, std::int32_t* effect, std::size_t frames)
{
    const InterpolationWeights& weights = interpolationWeights();
    const std::uint8_t* memory = sampleMemory_->bytes;
    const std::uint32_t pitch = std::min(voice.pitch, kMaxPitch);
    for (std::size_t j = 0; j < frames && voice.envelopePhase != EnvelopePhase::Off; ++j) {
        // The top eight bits of the 12-bit fraction pick the weights: 0x800, half way between
        // samples, gives row 128.
        const std::int32_t out = interpolate(weights[(voice.positionFraction >> 4) & 0xFF], voice.interpolation);
        const std::int32_t e = (out * voice.envelopeLevel) >> 15;
        const std::int32_t left = (e * voice.volumeLeft) >> 15;
        const std::int32_t right = (e * voice.volumeRight) >> 15;
        dry[2 * j] += left;
        dry[2 * j + 1] += right;
        if (effect) {
            effect[2 * j] += left;
            effect[2 * j + 1] += right;
        }

        // The envelope moves once per output frame whatever the pitch, so it also runs at pitch 0.
        if (voice.envelopeWait > 0)
            --voice.envelopeWait;
        else
            stepEnvelope(voice);

        voice.positionFraction += pitch;
        // One sample shifts in per whole step. At pitch 0x1800 from 0, the first frame takes one
        // and leaves 0x800; the second takes two and leaves 0.
        while (voice.positionFraction >= kPitchOne && voice.envelopePhase != EnvelopePhase::Off) {
            voice.positionFraction -= kPitchOne;
            auto& h = voice.interpolation;
            h[0] = h[1];
            h[1] = h[2];
            h[2] = h[3];
            h[3] = takeNextSample(voice, memory);
        }
    }
}

void SynthMixer::mixVoices(float* output, std::size_t frames)
{
    for (int core = 0; core < kSynthCoreCount; ++core) {
        dry_[core].assign(2 * frames, 0);
        effectIn_[core].assign(2 * frames, 0);
        effectOut_[core].assign(2 * frames, 0);
    }
    for (int v = 0; v < kSynthVoiceCount; ++v) {
        SynthVoice& voice = voices_[v];
        if (voice.envelopePhase == EnvelopePhase::Off)
            continue;
        const int core = v / kVoicesPerCore;
        renderVoice(voice, dry_[core].data(), voice.effectSend ? effectIn_[core].data() : nullptr, frames);
    }
    // An inactive unit is skipped, and its output buffer stays at the zeros assigned above.
    for (int core = 0; core < kSynthCoreCount; ++core) {
        if (reverb_[core].isActive())
            reverb_[core].process(effectIn_[core].data(), effectOut_[core].data(), frames);
    }
    const std::int32_t main[2] = {mainVolumeLeft_, mainVolumeRight_};
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const std::int32_t volume = main[i & 1];
        // Each core saturates before the main volume applies, and the sum again after it. Two
        // cores at 32767 with volume 0x7FFE give 32765 each, and their sum is clamped to 32767.
        const std::int32_t c0 = clamp16(effectOut_[0][i] + dry_[0][i]);
        const std::int32_t c1 = clamp16(effectOut_[1][i] + dry_[1][i]);
        const std::int32_t s = clamp16(((c0 * volume) >> 15) + ((c1 * volume) >> 15));
        output[i] += static_cast<float>(s) * kOutputScale;
    }
}

}  // namespace lyr
