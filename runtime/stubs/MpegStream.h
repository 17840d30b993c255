// The movie player's host state: one MpegStream per guest MPEG record, the
// callbacks the game registered, and the bookkeeping of the CD stream that
// feeds the movie. Everything here is guarded by the one MPEG mutex.
#pragma once

#include "MpegDecoder.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class PS2Runtime;
struct R5900Context;

inline constexpr uint64_t kMpegTickOne = uint64_t(1) << 32;  // one V-blank in 32.32
inline constexpr uint64_t kMpegNoTick = ~uint64_t(0);
inline constexpr int32_t kMpegPictureChannel = 1;  // host-event channel of picture waits
inline constexpr size_t kMpegMaxQueuedPictures = 7;  // more and the demultiplexer holds back
inline constexpr size_t kMpegMaxQueuedAudioBlocks = 4;
// Where the guest's MPEG record keeps its work area's address.
inline constexpr uint32_t kMpegRecordWorkArea = 0x40;

struct MpegRegisteredCallback {
    int32_t type = 0;
    int32_t channel = 0;
    uint32_t function = 0;
    uint32_t data = 0;
    int32_t id = 0;
    bool isStreamCallback = false;
};

// One announcement of a video payload, made after the mutex is released.
struct MpegStreamCallbackEvent {
    uint32_t record = 0;
    uint32_t type = 0;
    uint32_t data = 0;
    uint32_t length = 0;
    int64_t pts = -1;
    int64_t dts = -1;
    std::vector<MpegRegisteredCallback> callbacks;
};

struct MpegAudioBlock {
    int32_t type = 0;
    std::vector<uint8_t> payload;
    int64_t pts = -1;
    int64_t dts = -1;
    MpegRegisteredCallback callback;
};

struct MpegStream {
    explicit MpegStream(uint64_t currentGeneration = 0) : generation(currentGeneration) {}

    uint32_t picturesServed = 0;
    uint32_t width = 320;
    uint32_t height = 240;
    bool active = false;
    bool ended = false;
    uint64_t generation = 0;
    bool awaitingSequenceHeader = true;
    std::vector<uint8_t> resyncBuffer;
    std::vector<uint8_t> psBuffer;
    std::vector<uint32_t> psAddresses;  // the guest address of every psBuffer byte
    std::deque<MpegPicture> pictures;
    std::unique_ptr<MpegDecoder> decoder;
    std::vector<uint8_t> headerWindow;
    uint64_t picturePeriod = 2 * kMpegTickOne;
    uint64_t nextDueTick = kMpegNoTick;
    uint64_t displayEndTick = kMpegNoTick;
    int64_t basePts = -1;
    uint64_t baseTick = 0;
    std::deque<MpegAudioBlock> audioBlocks;
    bool audioCallbackInFlight = false;

    // Copies guest bytes into psBuffer and demultiplexes them; the bytes
    // consumed. Caller holds the MPEG mutex.
    uint32_t feedProgramStream(uint8_t* rdram, uint32_t record, uint32_t address, uint32_t size,
                               std::vector<MpegStreamCallbackEvent>& events);
    // Splits psBuffer into packs and packets; in final mode nothing stays.
    void demux(uint32_t record, std::vector<MpegStreamCallbackEvent>& events, bool final);
    // One video payload of the elementary stream, toward the decoder.
    void feedVideo(const uint8_t* bytes, size_t length, int64_t pts, int64_t dts);
    // Flushes the decoder's last pictures into the FIFO.
    void drainDecoder();
    // Hands a shown picture's buffer back to the decoder for the next picture.
    void recyclePixels(std::vector<uint8_t>&& pixels)
    {
        if (decoder)
            decoder->recycle(std::move(pixels));
    }
    // After a decoder failure: no decoder until the next valid sequence header.
    void restartDecoding();

private:
    void watchSequenceHeaders(const uint8_t* bytes, size_t length);
};

struct MpegLibraryState {
    std::mutex mutex;
    std::unordered_map<uint32_t, MpegStream> streams;
    std::unordered_map<uint32_t, std::vector<MpegRegisteredCallback>> callbacks;
    int32_t nextCallbackId = 1;
    uint64_t cdStreamGeneration = 0;
    uint64_t cdBytesStreamed = 0;
    uint64_t bytesDemuxed = 0;
    bool cdStreamEndAnnounced = false;
    bool cdStreamFinished = false;
    uint32_t audioBuffer = 0;
    uint32_t audioBufferCapacity = 0;
    const PS2Runtime* audioBufferOwner = nullptr;  // whose guest-RAM allocator placed it
    int rejectedPacketLines = 0;
    int receiveFailureLines = 0;
};

MpegLibraryState& mpegLibraryState();

// Clears every stream and callback (start of each run).
void resetMpegState();
// The stream of a guest record, created with the defaults on first use.
// Caller holds the MPEG mutex.
MpegStream& findMpegStream(uint32_t record);
// Finishes every active stream; keys gets every record address. Caller holds
// the mutex.
void decodePendingStreams(std::vector<uint32_t>& keys);
// Copies of the record's stream callbacks of one type, in registration order.
std::vector<MpegRegisteredCallback> collectStreamCallbacks(uint32_t record, int32_t type);
// Whether VAXO_MPEG_TRACE is set; read once.
bool mpegTraceEnabled();

// Wakes the threads waiting for pictures of a record.
void wakeMpegPictureWaiters(PS2Runtime* runtime, uint32_t record, int32_t result);

// The doubleword the library writes; a write whose address does not
// translate, or that would run past its region, is skipped (words go through
// storeGuestWord).
void writeMpegGuest64(uint8_t* rdram, uint32_t address, uint64_t value);
// The fifth argument of a library call: $t0, or when it is 0 the word at $sp + 16.
uint32_t mpegFifthArgument(uint8_t* rdram, const R5900Context* ctx);

namespace ps2_stubs {
void dispatchGuestStreamCallback(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                                 const MpegStreamCallbackEvent& event, const MpegRegisteredCallback& callback);
void pumpPendingAudio(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t record);
}  // namespace ps2_stubs
