// The movie player follows the CD stream: a start begins a new generation of
// every stream, each chunk read is counted, and the stream's end finishes the
// movies and wakes their readers.
#include "MpegCdStreamHooks.h"

#include "MpegStream.h"

namespace ps2_stubs {

void mpegOnCdStreamStart(PS2Runtime*)
{
    MpegLibraryState& state = mpegLibraryState();
    std::lock_guard lock(state.mutex);
    ++state.cdStreamGeneration;
    state.cdBytesStreamed = 0;
    state.bytesDemuxed = 0;
    state.cdStreamEndAnnounced = false;
    state.cdStreamFinished = false;
    for (auto& [record, stream] : state.streams) {
        MpegStream fresh(state.cdStreamGeneration);
        fresh.width = stream.width;
        fresh.height = stream.height;
        stream = std::move(fresh);
    }
}

void mpegOnCdStreamRead(uint32_t bytes, bool endReached)
{
    MpegLibraryState& state = mpegLibraryState();
    std::lock_guard lock(state.mutex);
    state.cdBytesStreamed += bytes;
    if (endReached)
        state.cdStreamEndAnnounced = true;
}

void mpegNoteCdStreamData(PS2Runtime* runtime)
{
    MpegLibraryState& state = mpegLibraryState();
    std::vector<uint32_t> keys;
    {
        std::lock_guard lock(state.mutex);
        decodePendingStreams(keys);
    }
    for (uint32_t record : keys)
        wakeMpegPictureWaiters(runtime, record, 0);
}

}  // namespace ps2_stubs
