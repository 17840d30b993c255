/*
 * Checks a VAG header, takes the sample rate and data size from it, then expands the ADPCM frames
 * into the caller's vector. Each sample is a scaled 4-bit value plus a prediction from the two
 * samples before it, across frame borders too, so frames must be decoded in order. A refused
 * header leaves both outputs untouched.
 */
#include "VagDecoder.h"

#include <algorithm>
#include <cstring>

namespace VagDecoder {

namespace {

constexpr uint8_t kMagic[4] = {'V', 'A', 'G', 'p'};
constexpr uint8_t kReversedMagic[4] = {'p', 'G', 'A', 'V'};
constexpr size_t kDataSizeOffset = 12;
constexpr size_t kSampleRateOffset = 16;
constexpr size_t kSmallestImageWithAFrame = kHeaderBytes + kFrameBytes;
constexpr int kLargestShift = 12;
constexpr int kShiftForReservedNibbles = 9;

// Prediction coefficients for s1 and s2, over 64, by filter number.
constexpr int kCoefficients[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

uint32_t bigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

}  // namespace

bool decode(const uint8_t* image, size_t size, std::vector<int16_t>& pcm, uint32_t& sampleRate)
{
    if (!image || size < kHeaderBytes)
        return false;
    if (std::memcmp(image, kMagic, 4) != 0 && std::memcmp(image, kReversedMagic, 4) != 0)
        return false;
    const uint32_t rate = bigEndian32(image + kSampleRateOffset);
    sampleRate = rate ? rate : kDefaultSampleRate;
    const uint32_t dataSize = bigEndian32(image + kDataSizeOffset);
    const uint32_t frameCount = uint32_t(dataSize + 15) / kFrameBytes;
    // Room only for the frames that lie inside the image: the header's size
    // is outside input and may claim gigabytes.
    const size_t framesInImage = (size - kHeaderBytes) / kFrameBytes;
    const size_t frames = std::min<size_t>(frameCount, framesInImage);
    pcm.clear();
    pcm.reserve(frames * kSamplesPerFrame);
    // An image without a whole frame, or a data size of 0, is a valid empty sound: pcm is empty
    // and the rate is set.
    if (size < kSmallestImageWithAFrame || dataSize == 0)
        return true;

    int s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = image + kHeaderBytes + i * kFrameBytes;
        const int nibble = frame[0] & 0x0F;
        // Nibble 0 scales by 4096 and 12 by 1. Values 13 to 15 count as 9, which also keeps the
        // shift from going negative.
        const int shift = kLargestShift - (nibble >= 13 ? kShiftForReservedNibbles : nibble);
        const int filter = (frame[0] >> 4) & 0x07;
        // The 3-bit field can hold 5 to 7, which would index past the table.
        const int* k = filter <= 4 ? kCoefficients[filter] : kCoefficients[0];
        for (uint32_t n = 0; n < kSamplesPerFrame; ++n) {
            const uint8_t byte = frame[2 + n / 2];
            // The low nibble comes first. At shift 8, 0xF becomes -1 and gives -256.
            const int raw = (n & 1) ? (byte >> 4) : (byte & 0x0F);
            const int value = (raw >= 8 ? raw - 16 : raw) * (1 << shift);
            int predicted = 0;
            if (k[0] || k[1])
                predicted = (k[0] * s1 + k[1] * s2 + 32) / 64;  // truncates towards zero
            const int sample = std::clamp(value + predicted, -32768, 32767);
            pcm.push_back(int16_t(sample));
            s2 = s1;
            s1 = sample;
        }
    }
    return true;
}

}  // namespace VagDecoder
