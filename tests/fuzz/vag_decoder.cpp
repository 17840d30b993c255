// VAG images come from the game's disc: any bytes must decode or fail
// without a crash, and never produce more samples than the image holds.
#include "iop/VagDecoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    if (VagDecoder::decode(data, size, pcm, rate)) {
        const size_t frames = size >= 48 ? (size - 48) / 16 : 0;
        if (pcm.size() > frames * 28 || pcm.capacity() > frames * 28 + 64 || rate == 0)
            std::abort();
    }
    return 0;
}
