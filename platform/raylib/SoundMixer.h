// The sounds of the raylib layer as the audio callback sees them: mono
// 16-bit PCM mixed into the device's stereo float stream.
#pragma once

#include <cstddef>

namespace lyr_raylib {

// Called on SDL's audio thread; adds every playing sound to the frames.
void mixSounds(float* stereoFrames, size_t frameCount);
// The device's rate, set when it opens.
void setMixRate(unsigned int rate);

}  // namespace lyr_raylib
