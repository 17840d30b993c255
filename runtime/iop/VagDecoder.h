// Decodes the console's VAG sound files (a 48-byte header, then 16-byte
// ADPCM frames of 28 samples each) to mono 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VagDecoder {

inline constexpr uint32_t kHeaderBytes = 48;
inline constexpr uint32_t kFrameBytes = 16;
inline constexpr uint32_t kSamplesPerFrame = 28;
inline constexpr uint32_t kDefaultSampleRate = 44100;

// False for a null or short image or a wrong magic. A header that claims more
// data than the image holds decodes the frames that are there.
bool decode(const uint8_t* image, size_t size, std::vector<int16_t>& pcm, uint32_t& sampleRate);

}  // namespace VagDecoder
