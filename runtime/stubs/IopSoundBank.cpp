/*
 * Decodes VAG images to PCM, stores them by masked guest address, and plays them through raylib
 * when a voice-start call arrives. handleRpc extracts a voice, address and pitch from the send
 * buffer, playSample chooses a stored sample, and startVoice makes room and starts the sound. One
 * mutex guards the samples, the recent list and the active sounds. The public methods take it
 * themselves, so none may be called while it is held; startVoice and dropActive expect it to be
 * held already.
 */
#include "IopSoundBank.h"

#include "common/LittleEndian.h"
#include "common/UnalignedWords.h"
#include "iop/LibSdService.h"
#include "iop/VagDecoder.h"
#include "raylib.h"

#include <cstring>

namespace {

constexpr uint32_t kVoiceStartFunction = 0x8010;
constexpr uint32_t kVoiceStartGroup = 0x8100;
// Twenty bytes cover words 0 to 4, so those can be read without further size checks.
constexpr uint32_t kVoiceStartMinimumBytes = 20;
constexpr uint32_t kVoiceCount = 24;
constexpr uint32_t kLowestSampleAddress = 0x1000;
constexpr uint32_t kSampleAddressLimit = guest_memory::kRamSize;
constexpr float kUnitPitch = 4096.0f;
constexpr size_t kRecentSampleCount = 32;
constexpr size_t kMaximumSounds = 4;
constexpr uint32_t kExclusiveSeconds = 5;
constexpr uint32_t kWavHeaderBytes = 44;

// Copies exactly four characters; the string's terminator is not written.
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A canonical mono 16-bit PCM WAV image of the sample.
std::vector<uint8_t> wavImage(const VagSample& sample)
{
    const uint32_t n = uint32_t(sample.pcm.size() * 2) & ~1u;
    std::vector<uint8_t> image;
    image.reserve(kWavHeaderBytes + n);
    putTag(image, "RIFF");
    // The RIFF size excludes its own 8-byte chunk header, so it is the 44 header bytes less 8,
    // plus the data. A sample of 1000 values has n = 2000 and a RIFF size of 2036.
    appendLe32(image, n + 36);
    putTag(image, "WAVE");
    putTag(image, "fmt ");
    appendLe32(image, 16);
    appendLe16(image, 1);
    appendLe16(image, 1);
    appendLe32(image, sample.sampleRate);
    // Bytes per second: one channel of two-byte samples, so 22050 Hz gives 44100.
    appendLe32(image, sample.sampleRate * 2);
    appendLe16(image, 2);
    appendLe16(image, 16);
    putTag(image, "data");
    appendLe32(image, n);
    for (int16_t value : sample.pcm)
        appendLe16(image, uint16_t(value));
    return image;
}

}  // namespace

struct IopSoundBank::ActiveSound {
    Sound sound;
    uint32_t key;
    float speed;
};

// Defined here rather than in the header because the vector of ActiveSound needs the complete type
// to be built and destroyed.
IopSoundBank::IopSoundBank() = default;
IopSoundBank::~IopSoundBank() { stopAll(); }

// Only playback ends; registered samples stay and can be started again.
void IopSoundBank::stopAll()
{
    std::lock_guard lock(mutex_);
    for (const ActiveSound& active : activeSounds_) {
        StopSound(active.sound);
        UnloadSound(active.sound);
    }
    activeSounds_.clear();
}

void IopSoundBank::setAudioReady(bool ready)
{
    std::lock_guard lock(mutex_);
    audioReady_ = ready;
}

bool IopSoundBank::audioReady() const
{
    std::lock_guard lock(mutex_);
    return audioReady_;
}

void IopSoundBank::registerSample(const uint8_t* image, uint32_t size, uint32_t address)
{
    if (!image || size < kVagMinimumBytes)
        return;
    VagSample sample;
    // Decoding happens before the lock is taken, so a long image does not hold up the other
    // methods.
    if (!VagDecoder::decode(image, size, sample.pcm, sample.sampleRate))
        return;
    const uint32_t key = address & kSoundBankAddressMask;
    std::lock_guard lock(mutex_);
    // The map takes a copy first, because the sample is then moved into the recent list. Both
    // deques grow and shrink together, so an index names the same sample in each.
    samples_[key] = sample;
    lastSampleAddress_ = key;
    recentSamples_.push_back(std::move(sample));
    recentAddresses_.push_back(key);
    if (recentSamples_.size() > kRecentSampleCount) {
        recentSamples_.pop_front();
        recentAddresses_.pop_front();
    }
}

void IopSoundBank::handleRpc(uint32_t serverId, uint32_t function, const uint8_t* send, uint32_t sendSize,
                             uint8_t* /*receive*/, uint32_t /*receiveSize*/)
{
    if (serverId != vaxo::iop::LibSdService::kLibSdServerId)
        return;
    // The second group ignores the low byte, so 0x8123 passes as well as 0x8100.
    if (function != kVoiceStartFunction && (function & 0xFF00) != kVoiceStartGroup)
        return;
    if (!send || sendSize < kVoiceStartMinimumBytes)
        return;
    const uint32_t w0 = loadWord(send, 0), w1 = loadWord(send, 4);
    // Word 1 is preferred over word 0, and -1 means neither is below 24. For w0 = 3 and w1 =
    // 0x2000 the voice is 3.
    const int32_t voice = w1 < kVoiceCount ? int32_t(w1) : w0 < kVoiceCount ? int32_t(w0) : -1;

    uint32_t address = 0;
    bool found = false;
    for (uint32_t index = 3; index <= 6 && !found; ++index) {
        // Words 5 and 6 end at bytes 24 and 28, so they are read only if the buffer reaches that
        // far.
        if ((index == 5 && sendSize < 24) || (index == 6 && sendSize < 28))
            break;
        const uint32_t candidate = loadWord(send, index * 4);
        if (candidate >= kLowestSampleAddress && candidate < kSampleAddressLimit) {
            address = candidate;
            found = true;
        }
    }
    // The lock is confined to this read; playSample locks the same non-recursive mutex and would
    // deadlock if it were still held.
    if (!found) {
        std::lock_guard lock(mutex_);
        address = lastSampleAddress_;
    }
    uint16_t pitch;
    std::memcpy(&pitch, send + 8, 2);
    // A zero pitch would divide by zero, so it plays at normal speed.
    const float speed = pitch ? kUnitPitch / float(pitch) : 1.0f;
    playSample(address, speed, 1.0f, voice);
}

void IopSoundBank::playSample(uint32_t address, float speed, float volume, int32_t voice)
{
    // Held until startVoice returns, since the sample pointer refers into the map or deque and
    // another registration could invalidate it.
    std::lock_guard lock(mutex_);
    uint32_t key = address & kSoundBankAddressMask;
    const VagSample* sample = nullptr;
    if (auto it = samples_.find(key); it != samples_.end()) {
        // An exact address match wins, then the voice number as an index into the recent list (0
        // is the oldest), then the last registered sample. The key follows the sample chosen, so
        // the duplicate check in startVoice sees what really plays.
        sample = &it->second;
    } else if (voice != -1 && size_t(voice) < recentSamples_.size() && size_t(voice) < recentAddresses_.size()) {
        sample = &recentSamples_[size_t(voice)];
        key = recentAddresses_[size_t(voice)];
    } else if (auto last = samples_.find(lastSampleAddress_); last != samples_.end()) {
        sample = &last->second;
        key = lastSampleAddress_;
    }
    if (!sample || sample->pcm.empty())
        return;
    // Samples longer than five seconds play alone: at 22050 Hz that means more than 110250 values.
    // The 64-bit product cannot overflow.
    const bool exclusive = uint64_t(sample->sampleRate) * kExclusiveSeconds < sample->pcm.size();
    startVoice(key, *sample, speed, volume, exclusive);
}

void IopSoundBank::dropActive(size_t index)
{
    StopSound(activeSounds_[index].sound);
    UnloadSound(activeSounds_[index].sound);
    activeSounds_.erase(activeSounds_.begin() + std::ptrdiff_t(index));
}

// Runs under the mutex.
void IopSoundBank::startVoice(uint32_t key, const VagSample& sample, float speed, float volume, bool exclusive)
{
    if (!audioReady_ || sample.pcm.empty())
        return;
    // Walks backwards because dropActive erases: only entries already visited shift. Finished
    // sounds go first, so they neither block a replay of their key nor use up a slot.
    for (size_t i = activeSounds_.size(); i-- > 0;)
        if (!IsSoundPlaying(activeSounds_[i].sound))
            dropActive(i);
    for (const ActiveSound& active : activeSounds_)
        if (active.key == key)
            return;  // never twice at once
    // Comes after the duplicate test, so a repeated start of a long sample leaves it playing
    // instead of cutting it off.
    if (exclusive)
        while (!activeSounds_.empty())
            dropActive(0);
    // Drops the oldest until three remain, which leaves room for the new one within the limit of
    // four.
    while (activeSounds_.size() > kMaximumSounds - 1)
        dropActive(0);

    const std::vector<uint8_t> image = wavImage(sample);
    Wave wave = LoadWaveFromMemory(".wav", image.data(), int(image.size()));
    if (!wave.data || wave.frameCount == 0) {
        UnloadWave(wave);
        return;
    }
    // raylib copies the wave's data into the sound's own buffer, so the wave can be unloaded
    // before playback starts.
    const Sound sound = LoadSoundFromWave(wave);
    UnloadWave(wave);
    SetSoundPitch(sound, speed);
    SetSoundVolume(sound, volume);
    activeSounds_.push_back({sound, key, speed});
    PlaySound(sound);
}

// Returns a copy, which stays valid if the sample at that address is later replaced.
std::optional<VagSample> IopSoundBank::sampleAt(uint32_t address) const
{
    std::lock_guard lock(mutex_);
    const auto it = samples_.find(address & kSoundBankAddressMask);
    if (it == samples_.end())
        return std::nullopt;
    return it->second;
}

size_t IopSoundBank::sampleCount() const
{
    std::lock_guard lock(mutex_);
    return samples_.size();
}

std::vector<IopSoundBank::ActiveVoice> IopSoundBank::activeVoices() const
{
    std::lock_guard lock(mutex_);
    std::vector<ActiveVoice> voices;
    for (const ActiveSound& active : activeSounds_)
        voices.push_back({active.key, active.speed});
    return voices;
}
