// The audio output: SDL pulls 48,000 Hz float stereo from the registered mixer;
// with "--mute" or without a device a clock thread pulls the same frames every
// 5 ms so the synthesizer's timeline keeps running (LY1_AUDIO_DUMP records them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace lyr {

// Adds `frames` interleaved stereo frames into a cleared buffer.
using AudioMixer = void (*)(float* frames, std::size_t count);

inline constexpr int kAudioRate = 48000;
inline constexpr int kAudioChannels = 2;
inline constexpr std::size_t kAudioFrameBytes = 8;
inline constexpr std::size_t kClockFrames = 240;                 // 5 ms
inline constexpr std::int64_t kClockStepNs = 5'000'000;
inline constexpr std::int64_t kClockMaxLagNs = 100'000'000;     // a longer stall is not caught up

// Only the first call opens anything; a later one re-stores the mixer.
void openAudioDevice(AudioMixer mixer, bool muted);
// Closes the device, stops and joins the clock thread and forgets the mixer;
// done before the engine and the runtime go away.
void closeAudioDevice();

// The mixer the synthesizer installation registers: synthesizer, frame counter, movie sound.
void mixAudioFrames(float* frames, std::size_t count);

// The SDL stream callback's work: mixes additional / 8 frames and puts them.
struct AudioStreamSink {
    virtual ~AudioStreamSink() = default;
    virtual void put(const void* data, int bytes) = 0;
};
void fillAudioStream(AudioStreamSink& sink, int additional);

// The clock thread's pacing, with its time source and sleep passed in.
class SilentAudioClock {
public:
    using Now = std::function<std::int64_t()>;
    using SleepUntil = std::function<void(std::int64_t)>;

    SilentAudioClock(Now now, SleepUntil sleepUntil, std::FILE* dump);
    // One 240-frame step: mix, dump, advance the deadline and sleep to it.
    void step();
    std::int64_t deadline() const { return deadline_; }

private:
    Now now_;
    SleepUntil sleepUntil_;
    std::FILE* dump_;
    std::int64_t deadline_;
    float frames_[kClockFrames * kAudioChannels] = {};
};

}  // namespace lyr
