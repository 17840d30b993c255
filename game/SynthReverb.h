// One core's reverb of the synthesizer: the console sound processor's reverb
// (a preset of 32 registers over a work ring) running at half the output rate,
// left and right in turn, behind a 39-tap half-band down- and up-sampler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lyr {

class SynthReverb {
public:
    static constexpr std::uint32_t kModeCount = 10;
    static constexpr std::size_t kRegisterCount = 32;
    static constexpr std::size_t kHistoryLength = 64;

    // Register indices (offsets are in units of 4 ring samples).
    enum Register : std::size_t {
        dAPF1 = 0, dAPF2 = 1, vIIR = 2, vCOMB1 = 3, vCOMB2 = 4, vCOMB3 = 5, vCOMB4 = 6,
        vWALL = 7, vAPF1 = 8, vAPF2 = 9, mLSAME = 10, mRSAME = 11, mLCOMB1 = 12, mRCOMB1 = 13,
        mLCOMB2 = 14, mRCOMB2 = 15, dLSAME = 16, dRSAME = 17, mLDIFF = 18, mRDIFF = 19,
        mLCOMB3 = 20, mRCOMB3 = 21, mLCOMB4 = 22, mRCOMB4 = 23, dLDIFF = 24, dRDIFF = 25,
        mLAPF1 = 26, mRAPF1 = 27, mLAPF2 = 28, mRAPF2 = 29, vLIN = 30, vRIN = 31,
    };

    // Back to the state after a mixer reset: mode 0, no ring, inactive.
    void reset();

    // Low byte of `mode`, 0 when that is not a preset; clears ring and histories.
    void setMode(std::uint32_t mode);
    void setVolume(std::uint16_t left, std::uint16_t right);
    // The echo and delay presets only: derive the wall and ring offsets.
    void setDelayFeedback(std::uint32_t delay, std::uint32_t feedback);
    bool isActive() const { return mode_ != 0 && (volumeLeft_ != 0 || volumeRight_ != 0); }

    // Adds n frames of reverb for n frames of input; both are (left, right) pairs.
    void process(const std::int32_t* input, std::int32_t* output, std::size_t frames);

    std::uint32_t mode() const { return mode_; }
    std::uint16_t reg(std::size_t index) const { return registers_[index]; }
    std::size_t ringLength() const { return workRing_.size(); }
    std::uint32_t position() const { return position_; }
    std::int32_t volumeLeft() const { return volumeLeft_; }
    std::int32_t volumeRight() const { return volumeRight_; }

    // The half-rate reverb formula for side s (0 left, 1 right).
    std::int32_t step(int side, std::int32_t input);

private:
    // The ring sample `sampleOffset` samples from the current position.
    std::int16_t& ringAt(std::int64_t sampleOffset);

    std::uint32_t mode_ = 0;
    std::array<std::uint16_t, kRegisterCount> registers_{};
    std::int32_t volumeLeft_ = 0;
    std::int32_t volumeRight_ = 0;
    std::vector<std::int16_t> workRing_;
    std::uint32_t position_ = 0;
    std::uint64_t frameCounter_ = 0;
    // Each side's 64-entry ring stored twice so 39 taps read without wrapping.
    std::array<std::array<std::int16_t, 2 * kHistoryLength>, 2> inputHistory_{};
    std::array<std::array<std::int16_t, 2 * kHistoryLength>, 2> outputHistory_{};
    std::uint32_t historyIndex_ = 0;
};

}  // namespace lyr
