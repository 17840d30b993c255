// The movie sound the game plays by block transfer from IOP memory, mixed into
// the audio output at the game's volumes.
#pragma once

#include <cstddef>

namespace lyr {

// Adds the movie sound for `count` frames into interleaved float stereo.
void mixMovieAudio(float* frames, std::size_t count);

}  // namespace lyr
