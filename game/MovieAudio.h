// The movie sound the game plays by block transfer from IOP memory: the
// sound-remote call's block-transfer commands are answered here from a record
// per core, and the PCM is mixed into the audio output at the game's volumes.
#pragma once

#include <cstddef>
#include <cstdint>

class PS2Runtime;
struct R5900Context;

namespace lyr {

inline constexpr std::uint32_t kSoundRemoteEntry = 0x2F6920;  // sceSdRemote

struct MovieAudioChannel {
    std::uint8_t active = 0;
    std::uint8_t looping = 0;
    std::uint32_t address = 0;  // IOP address of the buffer
    std::uint32_t size = 0;     // bytes, a multiple of one 1,024-byte unit
    std::uint64_t position = 0; // frames since the start, across loops
};

void installMovieAudio(PS2Runtime& runtime);
void movieAudioRemoteHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Whether the call was answered here ($v0 set, pc at $ra).
bool movieAudioRemote(R5900Context& ctx);
// Adds the movie sound for `count` frames into interleaved float stereo.
void mixMovieAudio(float* frames, std::size_t count);

namespace detail {
// Tests only: a copy of a channel, and back to the start-up state (switches re-read).
MovieAudioChannel movieAudioChannel(int core);
float movieAudioVolume(int core, int side);
void resetMovieAudio();
}  // namespace detail

}  // namespace lyr
