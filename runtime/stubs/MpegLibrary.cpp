// The MPEG library's own functions: creating, resetting, deleting and querying
// the game's MPEG records and registering their callbacks.
#include "kernel/EeKernel.h"
#include "MpegStream.h"

#include "GuestMemory.h"
#include "PS2Memory.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "Stubs.h"
#include "common/UnalignedWords.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kMinimumWorkArea = 280;
constexpr uint32_t kWorkAreaHeapOffset = 0x118;
constexpr uint32_t kWorkAreaBlockBytes = 1536;
constexpr uint32_t kWorkAreaBlockAlignment = 8;
constexpr uint32_t kWorkAreaBlockWithoutRuntime = 0x200;

// Work-area words zeroed at creation, in the order the library writes them.
constexpr uint32_t kZeroedWorkAreaWords[] = {0xB4, 0xB8, 0xBC, 0xC0, 0xC4, 0xC8, 0xCC, 0xD0, 0xD4,
                                             0xD8, 0xDC, 0xE0, 0xE4, 0xE8, 0xF8, 0x0C, 0x14, 0x2C,
                                             0x34, 0x3C, 0x48, 0xFC, 0x100, 0x104, 0x70, 0x90, 0xAC};
constexpr uint32_t kAllOnesWorkAreaWords[] = {0x9C, 0x80, 0x94, 0x98};
constexpr uint32_t kGameDecodeEntry = 0x1209F8;  // guest code addresses of the game's library
constexpr uint32_t kGameDecodeExit = 0x120A08;

// The game's own library state: the current record and its table of tables.
constexpr uint32_t kCurrentRecordWord = 0x1717BC;
constexpr uint32_t kStreamTableWords = 0x171800;
constexpr uint32_t kStreamTable[] = {0x171A50, 0x171C58, 0x171CC0, 0x171D28,
                                     0x171D90, 0x171AB8, 0x171B20, 0x171B88};
constexpr uint32_t kExtraTableWord = 0x171820;
constexpr uint32_t kExtraTable = 0x171BF0;
constexpr uint32_t kResetWord = 0x171904;
constexpr uint32_t kStreamWordOffset = 0x28;


void setResult(R5900Context* ctx, int64_t value) { stub_abi::setResult(ctx, value); }

uint64_t currentTick(PS2Runtime* runtime)
{
    return runtime ? runtime->eeKernel().vblankCount() << 32 : kMpegNoTick;
}

// A fresh stream of the current generation that keeps the last picture size.
MpegStream freshStreamKeepingSize(const MpegStream& old, uint64_t generation)
{
    MpegStream fresh(generation);
    fresh.width = old.width;
    fresh.height = old.height;
    return fresh;
}

}  // namespace

MpegLibraryState& mpegLibraryState()
{
    static MpegLibraryState state;
    return state;
}

bool mpegTraceEnabled()
{
    static const bool enabled = std::getenv("VAXO_MPEG_TRACE") != nullptr;
    return enabled;
}

void writeMpegGuest64(uint8_t* rdram, uint32_t address, uint64_t value)
{
    if (uint8_t* at = resolveGuestBytes(rdram, address, 8))
        store64(at, value);
}

uint32_t mpegFifthArgument(uint8_t* rdram, const R5900Context* ctx)
{
    const uint32_t t0 = stub_abi::argument(ctx, 4);
    if (t0 != 0 || !rdram)
        return t0;
    // Read byte by byte so a word at the end of the RAM window wraps.
    const uint32_t address = ctx->gpr[guest_reg::sp].u32[0] + 16;
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value |= uint32_t(rdram[(address + i) & kRamWindowMask]) << (8 * i);
    return value;
}

MpegStream& findMpegStream(uint32_t record)
{
    MpegLibraryState& state = mpegLibraryState();
    return state.streams.try_emplace(record, state.cdStreamGeneration).first->second;
}

std::vector<MpegRegisteredCallback> collectStreamCallbacks(uint32_t record, int32_t type)
{
    std::vector<MpegRegisteredCallback> found;
    MpegLibraryState& state = mpegLibraryState();
    const auto it = state.callbacks.find(record);
    if (it == state.callbacks.end())
        return found;
    for (const MpegRegisteredCallback& cb : it->second)
        if (cb.isStreamCallback && cb.type == type)
            found.push_back(cb);
    return found;
}

void resetMpegState()
{
    MpegLibraryState& state = mpegLibraryState();
    std::lock_guard lock(state.mutex);
    state.nextCallbackId = 1;
    state.cdStreamGeneration = 0;
    state.cdBytesStreamed = 0;
    state.bytesDemuxed = 0;
    state.cdStreamEndAnnounced = false;
    state.cdStreamFinished = false;
    state.streams.clear();
    state.callbacks.clear();
    // A run starts with fresh guest RAM: the audio buffer of an earlier run is
    // forgotten, not freed (sceMpegInit keeps it within a run).
    state.audioBuffer = 0;
    state.audioBufferCapacity = 0;
    state.audioBufferOwner = nullptr;
}

void decodePendingStreams(std::vector<uint32_t>& keys)
{
    MpegLibraryState& state = mpegLibraryState();
    state.cdStreamEndAnnounced = false;
    state.cdStreamFinished = true;
    for (auto& [record, stream] : state.streams) {
        keys.push_back(record);
        if (!stream.active || stream.ended)
            continue;
        // No video callbacks are made for this last data.
        std::vector<MpegStreamCallbackEvent> discarded;
        stream.demux(record, discarded, true);
        stream.ended = true;
        stream.generation = state.cdStreamGeneration;
        stream.drainDecoder();
    }
}

void wakeMpegPictureWaiters(PS2Runtime* runtime, uint32_t record, int32_t result)
{
    if (runtime)
        runtime->eeKernel().signalHostEvent(kMpegPictureChannel, record, result);
}

namespace ps2_stubs {

void sceMpegInit(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    MpegLibraryState& state = mpegLibraryState();
    {
        std::lock_guard lock(state.mutex);
        state.nextCallbackId = 1;
        state.streams.clear();
        state.callbacks.clear();
    }
    setResult(ctx, 0);
}

void sceMpegCreate(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    const uint32_t area = stub_abi::argument(ctx, 1);
    const uint32_t size = stub_abi::argument(ctx, 2);
    const uint32_t w = (area + 3) & ~3u;
    const int64_t usable = int64_t(size) - int64_t(w - area);
    if (usable < kMinimumWorkArea) {
        setResult(ctx, 0);
        return;
    }
    const uint32_t s = uint32_t(usable);
    MpegLibraryState& state = mpegLibraryState();
    {
        std::lock_guard lock(state.mutex);
        findMpegStream(record) = MpegStream(state.cdStreamGeneration);
    }

    storeGuestWord(rdram, record + kMpegRecordWorkArea, w);
    storeGuestWord(rdram, w + 0x108, w + kWorkAreaHeapOffset);
    storeGuestWord(rdram, w + 0x10C, s - kWorkAreaHeapOffset);
    storeGuestWord(rdram, w + 0x110, w + kWorkAreaHeapOffset);
    storeGuestWord(rdram, w + 0x114, w + kWorkAreaHeapOffset);
    const uint32_t block = runtime ? runtime->allocateGuestRegion(kWorkAreaBlockBytes, kWorkAreaBlockAlignment)
                                   : w + kWorkAreaBlockWithoutRuntime;
    storeGuestWord(rdram, w + 0x44, block);
    for (uint32_t offset : {0x00u, 0x04u, 0x08u})
        storeGuestWord(rdram, record + offset, 0);
    writeMpegGuest64(rdram, record + 0x10, ~uint64_t(0));
    writeMpegGuest64(rdram, record + 0x18, ~uint64_t(0));
    writeMpegGuest64(rdram, record + 0x20, 0);
    writeMpegGuest64(rdram, record + 0x28, ~uint64_t(0));
    writeMpegGuest64(rdram, record + 0x30, ~uint64_t(0));
    writeMpegGuest64(rdram, record + 0x38, 0);
    for (uint32_t offset : kZeroedWorkAreaWords)
        storeGuestWord(rdram, w + offset, 0);
    writeMpegGuest64(rdram, w + 0x78, 0);
    writeMpegGuest64(rdram, w + 0x88, 0);
    writeMpegGuest64(rdram, w + 0xF0, ~uint64_t(0));
    storeGuestWord(rdram, w + 0x1C, kGameDecodeEntry);
    storeGuestWord(rdram, w + 0x24, kGameDecodeExit);
    storeGuestWord(rdram, w + 0xB0, 1);
    for (uint32_t offset : kAllOnesWorkAreaWords)
        storeGuestWord(rdram, w + offset, 0xFFFFFFFFu);
    storeGuestWord(rdram, kCurrentRecordWord, record);
    for (uint32_t i = 0; i < std::size(kStreamTable); ++i)
        storeGuestWord(rdram, kStreamTableWords + 4 * i, kStreamTable[i]);
    storeGuestWord(rdram, kExtraTableWord, kExtraTable);
    const uint32_t heap = loadGuestWord(rdram, w + 0x110);
    storeGuestWord(rdram, w + 0x114, heap);
    setResult(ctx, int32_t(heap));
}

void sceMpegDelete(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    MpegLibraryState& state = mpegLibraryState();
    {
        std::lock_guard lock(state.mutex);
        state.callbacks.erase(record);
        state.streams.erase(record);
    }
    wakeMpegPictureWaiters(runtime, record, kErrWaitDeleted);
    setResult(ctx, 0);
}

void sceMpegReset(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    MpegLibraryState& state = mpegLibraryState();
    {
        std::lock_guard lock(state.mutex);
        MpegStream& old = findMpegStream(record);
        MpegStream fresh = freshStreamKeepingSize(old, state.cdStreamGeneration);
        if (old.ended) {
            // An ended stream stays ended, so sceMpegIsEnd keeps answering.
            fresh.active = true;
            fresh.ended = true;
            fresh.generation = old.generation;
        }
        old = std::move(fresh);
    }
    const uint32_t w = loadGuestWord(rdram, record + kMpegRecordWorkArea);
    if (w == 0)
        return;
    for (uint32_t offset : {0x00u, 0x04u, 0x08u}) {
        storeGuestWord(rdram, record + offset, 0);
        storeGuestWord(rdram, w + offset, 0);
    }
    storeGuestWord(rdram, w + 0x80, 0xFFFFFFFFu);
    storeGuestWord(rdram, w + 0xAC, 0);
    storeGuestWord(rdram, kResetWord, 0);
}

void sceMpegIsEnd(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    MpegLibraryState& state = mpegLibraryState();
    bool answer = false;
    {
        std::lock_guard lock(state.mutex);
        const MpegStream& stream = findMpegStream(record);
        bool ended = stream.ended;
        if (state.cdStreamGeneration != 0)
            ended = ended && state.cdStreamFinished && stream.generation == state.cdStreamGeneration;
        const uint64_t tick = currentTick(runtime);
        answer = ended && stream.pictures.empty() &&
                 (stream.displayEndTick == kMpegNoTick || tick >= stream.displayEndTick);
    }
    setResult(ctx, answer ? 1 : 0);
}

void sceMpegAddCallback(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    MpegLibraryState& state = mpegLibraryState();
    int32_t id = 0;
    {
        std::lock_guard lock(state.mutex);
        findMpegStream(record);
        id = state.nextCallbackId++;
        state.callbacks[record].push_back({int32_t(stub_abi::argument(ctx, 1)), 0, stub_abi::argument(ctx, 2),
                                           stub_abi::argument(ctx, 3), id, false});
    }
    setResult(ctx, id);
}

void sceMpegAddStrCallback(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    const uint32_t data = mpegFifthArgument(rdram, ctx);
    MpegLibraryState& state = mpegLibraryState();
    {
        std::lock_guard lock(state.mutex);
        findMpegStream(record);
        const int32_t id = state.nextCallbackId++;
        state.callbacks[record].push_back({int32_t(stub_abi::argument(ctx, 1)), int32_t(stub_abi::argument(ctx, 2)),
                                           stub_abi::argument(ctx, 3), data, id, true});
    }
    setResult(ctx, 0);
}

void mpegFlushStream(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    MpegLibraryState& state = mpegLibraryState();
    bool wake = false;
    {
        std::lock_guard lock(state.mutex);
        MpegStream& stream = findMpegStream(record);
        if (stream.decoder) {
            const size_t before = stream.pictures.size();
            stream.drainDecoder();
            wake = stream.pictures.size() != before;
        }
        wake = wake || stream.ended;
    }
    if (wake)
        wakeMpegPictureWaiters(runtime, record, 0);
    setResult(ctx, 0);
}

void mpegClearStreamWords(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    for (uint32_t i = 0; i < std::size(kStreamTable); ++i) {
        const uint32_t pointer = loadGuestWord(rdram, kStreamTableWords + 4 * i);
        if (pointer != 0)
            storeGuestWord(rdram, pointer + kStreamWordOffset, 0);
    }
    setResult(ctx, 1);
}

}  // namespace ps2_stubs
