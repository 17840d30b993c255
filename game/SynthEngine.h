// The game's sound driver re-created on the host: runs the driver commands the
// game sends, keeps the 48 voices' bookkeeping, plays one-shot sounds and
// streamed songs on the mixer, renders the output with a control step every
// 240 frames and queues the replies the game polls for.
#pragma once

#include "AudioOutput.h"
#include "SynthMixer.h"
#include "SynthPayload.h"
#include "SynthStream.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lyr {

// A reply to the game: an id and up to three words.
struct SynthReply {
    static constexpr std::size_t kMaxWords = 3;
    std::uint32_t id = 0;
    std::array<std::uint32_t, kMaxWords> words{};
    std::uint8_t wordCount = 0;

    bool operator==(const SynthReply&) const = default;
};

// Reply ids.
enum SynthReplyId : std::uint32_t {
    kReplyDataRequest = 0,
    kReplyStreamFinished = 1,
    kReplyStreamReady = 2,
    kReplyStreamPosition = 3,
    kReplyChannelDrift = 4,
    kReplySoundPosition = 9,
    kReplySoundEnded = 11,
    kReplyUploadDone = 13,
    kReplyResetDone = 14,
};

// A one-shot sound (command 700).
struct SynthSound {
    std::uint32_t id = 0;
    std::uint32_t sampleBase = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t startOffset = 0;
    std::int16_t volume = 0x7FFF;
    std::int16_t pan = 0;
    std::int32_t pitchFactor = 1000;
    std::uint16_t adsr1 = 0x8F1F;
    std::uint16_t adsr2 = 0x03C7;
    std::int32_t effectCore = -1; // no core preference, no reverb send
    std::int32_t voice = -1;
};

// What the engine last set for a voice; while muted it writes nothing to the mixer.
struct SynthVoiceControl {
    std::int16_t volume = 0;
    std::int16_t pan = 0;
    std::int16_t savedPitch = 0;
    std::uint8_t muted = 0;
};

class SynthEngine {
public:
    static constexpr std::uint32_t kFramesPerControlStep = 240;
    // The engine mixes at the rate the audio output plays.
    static constexpr std::uint32_t kOutputRate = kAudioRate;

    // The process-wide engine, built on first use and kept until the process ends.
    static SynthEngine& instance();

    SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    void reset();
    // One driver command with its payload (host memory, `length` bytes).
    void runCommands(std::uint32_t code, const std::uint8_t* payload, std::size_t length);
    // Adds `frames` frames of interleaved float stereo to `output`.
    void tick(float* output, std::size_t frames);
    // Appends the replies published since the last poll, superseded ones dropped.
    void poll(std::vector<SynthReply>& replies);

    void setAudioOffsetMs(std::int32_t offset);
    std::int32_t audioOffsetMs() const;
    std::uint32_t starveCount() const;

    // volume x sin of the angle, in 1/1016ths of a turn (254 a quarter).
    static std::int16_t panGain(std::int32_t volume, std::int32_t angle);

    // Inspection for tests and checks; call while no other thread uses the engine.
    const SynthMixer& mixer() const { return mixer_; }
    const SynthSound* findSound(std::uint32_t id) const;
    const SynthStream* findStream(std::uint32_t id) const;
    bool keyOnPending(int voice) const { return keyOnPending_.test(voice); }
    std::size_t freeVoiceCount() const { return freeVoiceCount_; }
    std::size_t streamBlockCount() const { return blockBitmap_.size(); }
    // Empty when every voice is free or held by exactly one sound or channel
    // and every ring lies inside sample memory; otherwise what is wrong.
    std::string bookkeepingFault() const;

private:
    void resetLocked();
    void controlStep();
    void applyKeyEvents();
    void updateSounds();
    void pushReply(std::uint32_t id, std::initializer_list<std::uint32_t> words = {});

    // Voices.
    int allocateVoice(std::int32_t preference);
    void releaseVoice(std::int32_t voice);
    void setVoiceVolumePan(int voice, std::int16_t volume, std::int16_t pan);
    void setVoicePitch(int voice, std::int64_t pitch);
    void muteVoice(int voice);

    // One-shot sounds.
    void defineSound(const SynthPayload& payload);
    void startSound(SynthSound& sound);
    SynthSound* soundFor(const SynthPayload& payload);

    // Streams (SynthStreams.cpp).
    void runStreamCommand(std::uint32_t code, const SynthPayload& payload);
    void createStream(const SynthPayload& payload);
    void deleteStream(std::uint32_t id);
    void appendStreamData(const SynthPayload& payload);
    SynthStream* streamById(std::uint32_t id);
    SynthChannel* findChannel(std::uint32_t streamId, std::uint32_t index);
    bool takeBlockRun(std::uint32_t blocks, std::uint32_t& first);
    int allocateChannelVoice(SynthChannel& channel, std::uint32_t address);
    void setChannelPitch(SynthChannel& channel);
    void startChannel(SynthChannel& channel);
    void pauseChannel(SynthChannel& channel);
    void resumeChannel(SynthChannel& channel);
    void starveChannel(SynthChannel& channel);
    void resyncChannel(SynthStream& stream, SynthChannel& channel, std::int32_t advance);
    void fillRingBlock(SynthChannel& channel);
    void refillChannel(SynthChannel& channel);
    void updateStream(SynthStream& stream);

    mutable std::mutex lock_;
    SynthMixer mixer_;
    std::uint32_t streamBufferMs_ = 0;
    std::array<SynthVoiceControl, kSynthVoiceCount> voiceControl_{};
    // Free voices in release order: allocation takes the first match, release appends.
    std::array<std::uint8_t, kSynthVoiceCount> freeVoices_{};
    std::size_t freeVoiceCount_ = 0;
    std::bitset<kSynthVoiceCount> keyOnPending_;
    std::bitset<kSynthVoiceCount> keyOffPending_;
    bool core1Default_ = false;
    std::vector<bool> blockBitmap_; // one bit per stream block, set when in use
    std::map<std::uint32_t, std::unique_ptr<SynthStream>> streams_;
    std::map<std::uint32_t, SynthSound> sounds_;
    std::uint32_t uploadAddress_ = 0;
    std::int32_t audioOffsetMs_ = 0;
    std::uint32_t starveCount_ = 0;
    bool uploadDone_ = false;
    bool resetRequested_ = false;
    std::int32_t dataStreamId_ = -1;
    std::int32_t dataChannel_ = -1;
    std::vector<SynthReply> pendingReplies_;
    std::vector<SynthReply> publishedReplies_;
    std::uint32_t framesUntilControl_ = 0;
};

// Pitch for a sample rate with a per-mille factor: 4096 plays one sample per
// output frame.
std::uint32_t basePitch(std::uint32_t sampleRate);
std::int64_t scaledPitch(std::uint32_t sampleRate, std::int64_t factor);

}  // namespace lyr
