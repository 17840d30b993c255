/*
 * Feeds mixed sound to an SDL stream, or steps the same mixer from a paced thread when no stream
 * is opened. Both paths load one atomic mixer pointer, which also marks the output as open, and
 * hand it zeroed buffers to add into. Opening tries SDL first unless muted and falls back to the
 * thread; closing ends whichever ran before the pointer is cleared.
 */
#include "AudioOutput.h"

#include "AudioFrameCounter.h"
#include "HiResTimer.h"
#include "HostFile.h"
#include "MovieAudio.h"
#include "SynthEngine.h"
#include "Threading.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace lyr {
namespace {

std::atomic<AudioMixer> registeredMixer{nullptr};

struct OutputState {
    SDL_AudioStream* stream = nullptr;
    bool audioInitialised = false;
    Threading::Thread clock;
    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopping = false;

    // A run that ends without closing still stops the clock: a running
    // thread left unjoined at exit would outlive the state it reads.
    ~OutputState() { close(); }

    void close()
    {
        if (stream) {
            SDL_DestroyAudioStream(stream);
            stream = nullptr;
        }
        if (audioInitialised) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audioInitialised = false;
        }
        if (clock.hasHandle()) {
            {
                // Set under the lock so the clock thread cannot check the flag, miss the
                // notification and then sleep out its full wait.
                std::lock_guard lock(stopLock);
                stopping = true;
            }
            stopSignal.notify_all();
            clock.join();
        }
    }
};

OutputState& output()
{
    static OutputState s;
    return s;
}

std::int64_t monotonicNs()
{
    return static_cast<std::int64_t>(HiResTimer::now());
}

class StreamSink : public AudioStreamSink {
public:
    explicit StreamSink(SDL_AudioStream* stream) : stream_(stream) {}
    void put(const void* data, int bytes) override { SDL_PutAudioStreamData(stream_, data, bytes); }

private:
    SDL_AudioStream* stream_;
};

void audioStreamCallback(void*, SDL_AudioStream* stream, int additional, int)
{
    StreamSink sink(stream);
    fillAudioStream(sink, additional);
}

void runClock()
{
    OutputState& s = output();
    const OwnedHostFile dump = HostFile::openDumpNamedBy("LY1_AUDIO_DUMP");
    SilentAudioClock clock(&monotonicNs, [&s](std::int64_t deadline) {
        std::unique_lock lock(s.stopLock);
        // A deadline already past gives a negative wait, which returns at once, so late steps run
        // back to back.
        const auto wait = std::chrono::nanoseconds(deadline - monotonicNs());
        s.stopSignal.wait_for(lock, wait, [&s] { return s.stopping; });
    }, dump.get());
    for (;;) {
        {
            std::lock_guard lock(s.stopLock);
            if (s.stopping)
                break;
        }
        clock.step();
    }
}

}  // namespace

void fillAudioStream(AudioStreamSink& sink, int additional)
{
    // Also keeps a negative request from becoming a huge unsigned frame count.
    if (additional < int(kAudioFrameBytes))
        return;
    static thread_local std::vector<float> buffer;
    // Whole frames only: a request for 1004 bytes gives 125 frames, so 1000 bytes are put.
    const std::size_t frames = std::size_t(additional) / kAudioFrameBytes;
    buffer.assign(frames * kAudioChannels, 0.0f);
    if (AudioMixer mixer = registeredMixer.load())
        mixer(buffer.data(), frames);
    sink.put(buffer.data(), int(frames * kAudioFrameBytes));
}

SilentAudioClock::SilentAudioClock(Now now, SleepUntil sleepUntil, std::FILE* dump)
    : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)), dump_(dump), deadline_(now_())
{
}

void SilentAudioClock::step()
{
    std::memset(frames_, 0, sizeof frames_);
    if (AudioMixer mixer = registeredMixer.load())
        mixer(frames_, kClockFrames);
    if (dump_) {
        std::fwrite(frames_, sizeof frames_, 1, dump_);
        std::fflush(dump_);
    }
    // Advancing from the old deadline, not from the current time, keeps small delays from adding
    // up: 30 ms behind is made up by steps that do not sleep. At 120 ms behind, the backlog is
    // dropped and pacing restarts from now.
    deadline_ += kClockStepNs;
    const std::int64_t current = now_();
    if (current - deadline_ > kClockMaxLagNs)
        deadline_ = current;
    sleepUntil_(deadline_);
}

void openAudioDevice(AudioMixer mixer, bool muted)
{
    if (registeredMixer.exchange(mixer) != nullptr)
        return;
    OutputState& s = output();
    if (!muted) {
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "256");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO)) {
            // Recorded before the stream is tried, so closing still quits the subsystem when only
            // the stream failed.
            s.audioInitialised = true;
            const SDL_AudioSpec spec{SDL_AUDIO_F32, kAudioChannels, kAudioRate};
            s.stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, &audioStreamCallback, nullptr);
            if (s.stream) {
                // SDL opens the device paused; without this the callback would never pull frames.
                SDL_ResumeAudioStreamDevice(s.stream);
                return;
            }
            std::fprintf(stderr, "[audio] no sound device (%s); playing silently\n", SDL_GetError());
        }
    }
    {
        std::lock_guard lock(s.stopLock);
        // Clears the flag a previous close left set, or a reopened clock would end after one step.
        s.stopping = false;
    }
    if (!s.clock.start(&runClock))
        std::fprintf(stderr, "[audio] the audio clock thread did not start\n");
}

void closeAudioDevice()
{
    output().close();
    registeredMixer.store(nullptr);
}

void mixAudioFrames(float* frames, std::size_t count)
{
    SynthEngine::instance().tick(frames, count);
    // Counted after the synthesizer's tick, so during that tick the counter still holds the number
    // of this block's first frame.
    audioFrameCounter().fetch_add(count);
    mixMovieAudio(frames, count);
}

}  // namespace lyr
