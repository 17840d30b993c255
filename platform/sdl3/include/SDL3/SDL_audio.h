// SDL3's audio streams on SDL2: a playback device opened as a stream whose
// callback is asked for the bytes the device needs. SDL2's callback asks the
// stream callback for what is missing and zero-fills whatever it did not put.
// SDL2's own SDL_AudioSpec has another layout; after this header the name is
// SDL3's.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace lyr_sdl3 {

struct AudioSpec {
    SDL_AudioFormat format;
    int channels;
    int freq;
};

struct AudioStream;
using AudioStreamCallback = void (*)(void* userdata, AudioStream* stream, int additional, int total);

struct AudioStream {
    SDL_AudioDeviceID device = 0;
    AudioStreamCallback callback = nullptr;
    void* userdata = nullptr;
    std::vector<Uint8> queued;
};

inline constexpr Uint32 kDefaultPlaybackDevice = 0xFFFFFFFFu;
inline constexpr int kDefaultSampleFrames = 256;

inline void SDLCALL feedDevice(void* userdata, Uint8* out, int length)
{
    auto* stream = static_cast<AudioStream*>(userdata);
    const int queued = int(stream->queued.size());
    if (length > queued && stream->callback)
        stream->callback(stream->userdata, stream, length - queued, length);
    const int have = int(stream->queued.size()) < length ? int(stream->queued.size()) : length;
    if (have > 0)
        std::memcpy(out, stream->queued.data(), size_t(have));
    std::memset(out + have, 0, size_t(length - have));
    stream->queued.erase(stream->queued.begin(), stream->queued.begin() + have);
}

// The sample-frames hint picks the device buffer; SDL2 knows it under no name.
inline Uint16 hintedSampleFrames()
{
    const char* hint = ::SDL_GetHint("SDL_AUDIO_DEVICE_SAMPLE_FRAMES");
    const long frames = hint ? std::strtol(hint, nullptr, 10) : 0;
    return Uint16(frames > 0 && frames <= 0x8000 ? frames : kDefaultSampleFrames);
}

inline AudioStream* OpenAudioDeviceStream(Uint32 /*device*/, const AudioSpec* spec, AudioStreamCallback callback,
                                          void* userdata)
{
    if (spec == nullptr)
        return nullptr;
    auto* stream = new AudioStream;
    stream->callback = callback;
    stream->userdata = userdata;
    ::SDL_AudioSpec wanted{};
    wanted.freq = spec->freq;
    wanted.format = spec->format;
    wanted.channels = Uint8(spec->channels);
    wanted.samples = hintedSampleFrames();
    wanted.callback = &feedDevice;
    wanted.userdata = stream;
    ::SDL_AudioSpec obtained{};
    stream->device = ::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (stream->device == 0) {
        delete stream;
        return nullptr;
    }
    return stream;
}

inline bool ResumeAudioStreamDevice(AudioStream* stream)
{
    if (stream == nullptr)
        return false;
    ::SDL_PauseAudioDevice(stream->device, 0);
    return true;
}

// Called from the stream callback (the device is locked then) or with no device running.
inline bool PutAudioStreamData(AudioStream* stream, const void* data, int length)
{
    if (stream == nullptr || length < 0)
        return false;
    const auto* bytes = static_cast<const Uint8*>(data);
    stream->queued.insert(stream->queued.end(), bytes, bytes + length);
    return true;
}

inline void DestroyAudioStream(AudioStream* stream)
{
    if (stream == nullptr)
        return;
    ::SDL_CloseAudioDevice(stream->device);  // waits for a running callback
    delete stream;
}

} // namespace lyr_sdl3

#define SDL_AudioSpec lyr_sdl3::AudioSpec
#define SDL_AudioStream lyr_sdl3::AudioStream
#define SDL_AudioStreamCallback lyr_sdl3::AudioStreamCallback
#define SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK lyr_sdl3::kDefaultPlaybackDevice
#define SDL_AUDIO_F32 AUDIO_F32LSB
#define SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES "SDL_AUDIO_DEVICE_SAMPLE_FRAMES"
#define SDL_OpenAudioDeviceStream lyr_sdl3::OpenAudioDeviceStream
#define SDL_ResumeAudioStreamDevice lyr_sdl3::ResumeAudioStreamDevice
#define SDL_PutAudioStreamData lyr_sdl3::PutAudioStreamData
#define SDL_DestroyAudioStream lyr_sdl3::DestroyAudioStream
