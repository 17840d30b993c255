// The IOP's bank of sound samples: the VAG files the game reads are decoded
// once, keyed by the guest address they were read to, and the sound
// library's voice-start calls play them through the raylib layer's audio
// when the runtime runs its own window.
#pragma once

#include "GuestMemoryMap.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

inline constexpr uint32_t kVagMinimumBytes = 48;
inline constexpr uint32_t kSoundBankAddressMask = guest_memory::kRamMask;

struct VagSample {
    std::vector<int16_t> pcm;  // mono
    uint32_t sampleRate = 0;
};

class IopSoundBank {
public:
    IopSoundBank();
    ~IopSoundBank();
    IopSoundBank(const IopSoundBank&) = delete;
    IopSoundBank& operator=(const IopSoundBank&) = delete;

    // Images that are short or do not decode are ignored; a sample at the
    // same address is replaced.
    void registerSample(const uint8_t* image, uint32_t size, uint32_t address);
    // A call of the sound library's server, with the EE buffers as host
    // pointers (null when absent); only voice starts play anything.
    void handleRpc(uint32_t serverId, uint32_t function, const uint8_t* send, uint32_t sendSize,
                   uint8_t* receive, uint32_t receiveSize);
    void stopAll();

    // Set by the runtime once the audio device is open; nothing plays while false.
    void setAudioReady(bool ready);
    bool audioReady() const;

    std::optional<VagSample> sampleAt(uint32_t address) const;
    size_t sampleCount() const;

    // What is playing, oldest first, for the runtime's diagnostics and tests.
    struct ActiveVoice {
        uint32_t key;
        float speed;
    };
    std::vector<ActiveVoice> activeVoices() const;

private:
    // Holds a raylib sound: defined beside the code that plays it, so that
    // raylib.h stays out of this header.
    struct ActiveSound;

    void playSample(uint32_t address, float speed, float volume, int32_t voice);
    void startVoice(uint32_t key, const VagSample& sample, float speed, float volume, bool exclusive);
    void dropActive(size_t index);

    mutable std::mutex mutex_;
    std::vector<ActiveSound> activeSounds_;
    bool audioReady_ = false;
    uint32_t lastSampleAddress_ = 0;
    std::deque<VagSample> recentSamples_;
    std::deque<uint32_t> recentAddresses_;
    std::unordered_map<uint32_t, VagSample> samples_;
};
