// Fuzz target: a movie's program stream fed to the demultiplexer in pieces of
// varying size (the first byte picks them), as the game's ring reads would,
// then finished as at the end of the CD stream; video goes on to the decoder.
#include "stubs/GuestMemory.h"
#include "stubs/MpegDemux.h"
#include "stubs/MpegStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRecord = 0x100000;
constexpr uint32_t kData = 0x200000;
constexpr size_t kInputLimit = 1 << 20;

uint8_t* guestRam()
{
    static std::vector<uint8_t> ram(kGuestRamBytes);
    return ram.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kInputLimit)
        return 0;
    const size_t piece = size_t(data[0]) * 16 + 1;
    ++data;
    --size;
    parsePesHeader(data, size);

    uint8_t* rdram = guestRam();
    resetMpegState();
    MpegLibraryState& state = mpegLibraryState();
    std::lock_guard lock(state.mutex);
    state.callbacks[kRecord] = {{0, 0, 0x1000, 0, 1, true}, {1, 0, 0x1000, 0, 2, true}};
    MpegStream& stream = findMpegStream(kRecord);
    std::vector<MpegStreamCallbackEvent> events;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        std::memcpy(rdram + kData, data + at, n);
        stream.feedProgramStream(rdram, kRecord, kData, uint32_t(n), events);
        for (const MpegStreamCallbackEvent& e : events)
            if (e.data < kData || e.data >= kData + piece)
                __builtin_trap();
        events.clear();
        stream.pictures.clear();
        stream.audioBlocks.clear();
        if (stream.psBuffer.size() != stream.psAddresses.size())
            __builtin_trap();
    }
    std::vector<uint32_t> keys;
    decodePendingStreams(keys);
    for (const MpegPicture& p : stream.pictures)
        if (p.pixels.size() != size_t(p.width) * p.height * 4)
            __builtin_trap();
    if (!stream.psBuffer.empty())
        __builtin_trap();
    state.streams.clear();
    return 0;
}
