// The GIF fuzz targets' input: any bytes as 16-byte units on a path chosen by
// the first byte, cut where the second byte's generator says, with flushes
// and readbacks between some chunks and the caller's step after each.
#pragma once

#include "../GS/GSRandomGif.h"
#include "GSDrawTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace fuzz_support {

// afterChunk(rng) runs after each chunk; the state is flushed at the end.
template <class State, class AfterChunk>
void FeedGifChunks(State& gs, const uint8_t* data, size_t size, AfterChunk afterChunk)
{
    if (size < 2)
        return;
    const int path = data[0] % 3;
    std::mt19937 rng(data[1]);
    std::vector<uint8_t> units(data + 2, data + size);
    units.resize((units.size() + 15) / 16 * 16, 0);
    gsrandom::TameTransferSizes(units);
    gs.ResetGS(true);
    const uint32_t count = static_cast<uint32_t>(units.size() / 16);
    uint32_t at = 0;
    uint8_t readback[256];
    while (at < count) {
        const uint32_t n = std::min<uint32_t>(1 + rng() % 16, count - at);
        const uint8_t* p = units.data() + 16 * at;
        if (path == 0)
            gs.TransferGIFPath1(p, n);
        else if (path == 1)
            gs.TransferGIFPath2(p, n);
        else
            gs.TransferGIFPath3(p, n);
        at += n;
        switch (rng() % 8) {
        case 0: gs.FlushForReason(GSFlushVSync); break;
        case 1:
            gs.BeginLocalToHostTransfer(readback, sizeof(readback));
            gs.ReadbackQuadwords(readback, sizeof(readback) / 16);
            break;
        default: break;
        }
        afterChunk(rng);
    }
    gs.FlushForReason(GSFlushReopen);
}

}  // namespace fuzz_support
