// raylib's wave and sound calls: WAV images parsed to PCM, sounds held in a
// table the audio callback mixes under one lock (the game thread starts and
// stops sounds while SDL's thread mixes).
#include "SoundMixer.h"
#include "raylib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The RIFF tag, a 4-byte size and the WAVE tag; the first chunk follows directly.
constexpr size_t kWavHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr uint16_t kPcmFormat = 1;
constexpr unsigned kPcmBits = 16;
// Maps 16-bit samples to floats: -32768 becomes -1.0 and 32767 about 0.99997.
constexpr float kSampleScale = 1.0f / 32768.0f;

// One loaded sound and its single playback state. position counts source samples, not output
// frames, and keeps its fraction so that resampling does not drift between callbacks.
struct SoundRecord {
    std::vector<int16_t> pcm;  // mono
    unsigned int sampleRate = 0;
    double position = 0;
    float pitch = 1.0f;
    float volume = 1.0f;
    bool playing = false;
};

// The mutex covers all the other fields. Ids start at 1 because LoadSoundFromWave returns id 0 for
// failure.
struct SoundTable {
    std::mutex mutex;
    std::unordered_map<unsigned int, SoundRecord> sounds;
    unsigned int nextId = 1;
    unsigned int mixRate = 48000;
};

SoundTable& table()
{
    static SoundTable t;
    return t;
}

// Built byte by byte, so the result does not depend on the host's byte order and the pointer needs
// no alignment.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

namespace lyr_raylib {

void setMixRate(unsigned int rate)
{
    std::lock_guard lock(table().mutex);
    // The rate is a divisor in mixSounds, so zero is replaced by the default.
    table().mixRate = rate ? rate : 48000;
}

// Adds each playing sound to out, which must hold frameCount * 2 floats and be cleared beforehand,
// as mixSoundsInto does. The lock is held for the whole mix, so sounds cannot be added or erased
// during the loop.
void mixSounds(float* out, size_t frameCount)
{
    SoundTable& t = table();
    std::lock_guard lock(t.mutex);
    for (auto& [id, sound] : t.sounds) {
        if (!sound.playing)
            continue;
        // Pitch by resampling: the step through the source per output frame.
        const double step = double(sound.sampleRate) * double(sound.pitch) / double(t.mixRate);
        for (size_t frame = 0; frame < frameCount; ++frame) {
            // Takes the sample at or before the position, without interpolation. A 24000 Hz sound
            // at pitch 1 and a mix rate of 48000 has step 0.5, so each sample is used twice.
            const size_t index = size_t(sound.position);
            if (index >= sound.pcm.size() || step <= 0) {
                sound.playing = false;
                break;
            }
            const float value = float(sound.pcm[index]) * kSampleScale * sound.volume;
            out[frame * 2] += value;
            out[frame * 2 + 1] += value;
            sound.position += step;
        }
        // Catches a sound that ends exactly with the buffer, so IsSoundPlaying turns false now and
        // not one callback later.
        if (size_t(sound.position) >= sound.pcm.size())
            sound.playing = false;
    }
}

}  // namespace lyr_raylib

// Only canonical mono or stereo 16-bit PCM; anything else is a wave with no
// data. Stereo is kept as frames for LoadSoundFromWave to fold.
Wave LoadWaveFromMemory(const char* fileType, const unsigned char* fileData, int dataSize)
{
    Wave wave{0, 0, 0, 0, nullptr};
    if (!fileType || std::string_view(fileType) != ".wav" || !fileData || dataSize < int(kWavHeaderBytes))
        return wave;
    const size_t size = size_t(dataSize);
    if (std::memcmp(fileData, "RIFF", 4) != 0 || std::memcmp(fileData + 8, "WAVE", 4) != 0)
        return wave;
    unsigned channels = 0, rate = 0, bits = 0;
    bool haveFormat = false;
    size_t at = kWavHeaderBytes;
    while (at + kChunkHeaderBytes <= size) {
        const unsigned char* chunk = fileData + at;
        const size_t length = le32(chunk + 4);
        const size_t body = at + kChunkHeaderBytes;
        // The loop condition guarantees body <= size, so the subtraction cannot wrap. Comparing
        // this way also avoids adding an untrusted length to an offset.
        if (length > size - body)
            return wave;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
            haveFormat = le16(chunk + 8) == kPcmFormat;
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            // Offsets include the 8-byte chunk header, so 22 is byte 14 of the format data; the
            // length check of 16 covers it.
            bits = le16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format chunk has to come before the data chunk, since the samples cannot be
            // measured without it.
            if (!haveFormat || bits != kPcmBits || channels < 1 || channels > 2 || rate == 0)
                return wave;
            // A trailing partial frame is dropped: 10 bytes of stereo at 4 bytes per frame give 2
            // frames.
            const size_t frames = length / (2 * channels);
            if (frames == 0)
                return wave;
            void* data = std::malloc(frames * 2 * channels);
            if (!data)
                return wave;
            std::memcpy(data, fileData + body, frames * 2 * channels);
            return Wave{unsigned(frames), rate, bits, channels, data};
        }
        // RIFF chunks start on even offsets, so an odd length has one pad byte: a 5-byte chunk
        // advances by 8 + 5 + 1 = 14.
        at = body + length + (length & 1);
    }
    return wave;
}

void UnloadWave(Wave wave) { std::free(wave.data); }

// Copies the samples into a new record, so the wave still belongs to the caller, who unloads it
// separately.
Sound LoadSoundFromWave(Wave wave)
{
    if (!wave.data || wave.frameCount == 0 || wave.sampleSize != kPcmBits || wave.channels < 1 || wave.channels > 2)
        return Sound{0, 0};
    SoundRecord record;
    record.sampleRate = wave.sampleRate;
    record.pcm.resize(wave.frameCount);
    const int16_t* samples = static_cast<const int16_t*>(wave.data);
    // Stereo is averaged in int, because the sum can exceed 16 bits: 30000 + 30000 is 60000,
    // halved to 30000.
    for (unsigned i = 0; i < wave.frameCount; ++i)
        record.pcm[i] = wave.channels == 1 ? samples[i] : int16_t((int(samples[2 * i]) + samples[2 * i + 1]) / 2);
    SoundTable& t = table();
    // Locked only after the samples are converted, so a long sound does not hold up the audio
    // callback.
    std::lock_guard lock(t.mutex);
    const unsigned int id = t.nextId++;
    t.sounds.emplace(id, std::move(record));
    return Sound{id, wave.frameCount};
}

void UnloadSound(Sound sound)
{
    std::lock_guard lock(table().mutex);
    table().sounds.erase(sound.id);
}

void PlaySound(Sound sound)
{
    std::lock_guard lock(table().mutex);
    auto found = table().sounds.find(sound.id);
    if (found == table().sounds.end())
        return;
    // A sound has one position, so playing it again restarts it and does not layer a second copy.
    found->second.position = 0;
    found->second.playing = true;
}

void StopSound(Sound sound)
{
    std::lock_guard lock(table().mutex);
    auto found = table().sounds.find(sound.id);
    // The position is left where it was, but PlaySound resets it, so a stopped sound does not
    // resume midway.
    if (found != table().sounds.end())
        found->second.playing = false;
}

bool IsSoundPlaying(Sound sound)
{
    std::lock_guard lock(table().mutex);
    auto found = table().sounds.find(sound.id);
    return found != table().sounds.end() && found->second.playing;
}

void SetSoundVolume(Sound sound, float volume)
{
    std::lock_guard lock(table().mutex);
    auto found = table().sounds.find(sound.id);
    if (found != table().sounds.end())
        found->second.volume = std::isfinite(volume) ? volume : 0.0f;
}

void SetSoundPitch(Sound sound, float pitch)
{
    std::lock_guard lock(table().mutex);
    auto found = table().sounds.find(sound.id);
    // Zero, negative or non-finite pitch falls back to normal speed; mixSounds would end a sound
    // whose step is not positive.
    if (found != table().sounds.end())
        found->second.pitch = std::isfinite(pitch) && pitch > 0 ? pitch : 1.0f;
}
