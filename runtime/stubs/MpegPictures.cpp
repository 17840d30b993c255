// Where the movie reaches the game: sceMpegGetPicture hands out decoded
// pictures when their timestamps say, as columns of 16 x 16 macroblocks, and
// the guest's stream callbacks are queued as guest calls with the position of
// each video payload or a copy of each audio block.
#include "MpegPictures.h"

#include "GuestMemory.h"
#include "kernel/EeKernel.h"
#include "MpegStream.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "Stubs.h"
#include "common/UnalignedWords.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Four words followed by two 64-bit timestamps, as allocateCallbackRecord lays them out.
constexpr uint32_t kCallbackRecordBytes = 32;
constexpr uint32_t kCallbackRecordAlignment = 16;
constexpr uint32_t kAudioBufferMinimum = 0x10000;
constexpr uint32_t kAudioBufferAlignment = 64;
constexpr uint8_t kPictureWaitKind = 6;
constexpr uint32_t kPicturePhysicalMask = 0x0FFFFFFF;
constexpr uint32_t kPictureUncachedBase = 0x20000000;
constexpr uint32_t kBlockPixels = 16;
constexpr uint32_t kBlockRowBytes = kBlockPixels * 4;
constexpr uint8_t kOpaqueAlpha = 0x80;
// Pixels are R, G, B, A in memory, so on this little-endian host alpha is the top byte. The value
// is 0x80000000, and 0x80 is full opacity to the PS2's graphics hardware.
constexpr uint32_t kBlackPixel = uint32_t(kOpaqueAlpha) << 24;
constexpr uint32_t kDefaultBlackWidth = 320;
constexpr uint32_t kDefaultBlackHeight = 240;
// MPEG timestamps are 33 bits wide and start again from 0 after this many counts.
constexpr uint64_t kPtsWrap = uint64_t(1) << 33;
constexpr double kDecodeCyclesPerPixel = 0.000151;
constexpr double kDecodeCostDivisor = 262.5;
// Also keeps the double inside the range of uint32_t, to which it is converted at the end.
constexpr double kMaxPictureUnits = 4'000'000;

// Whole V-blanks in 32.32 fixed point, the unit of every due time here. Without a runtime the
// clock stands at 0.
uint64_t vblankTick(PS2Runtime* runtime) { return runtime ? runtime->eeKernel().vblankCount() << 32 : 0; }

// Rounds up, so a width of 330 gives 21 columns, the last one holding 10 real pixels.
uint32_t columnsFor(uint32_t width) { return (width + kBlockPixels - 1) / kBlockPixels; }
// Counts pixel rows, not blocks: a height of 250 gives 256.
uint32_t rowsFor(uint32_t height) { return (height + kBlockPixels - 1) / kBlockPixels * kBlockPixels; }

// One 64-byte picture row, clipped at the end of its guest region.
void writePictureRow(uint8_t* rdram, uint32_t address, const uint8_t* row)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    // An unmapped row is dropped without a sign to the caller, and the rows after it are still
    // tried.
    if (!span || span.unmapped)
        return;
    std::memcpy(span.data, row, std::min(span.size, kBlockRowBytes));
}

// Queues a guest function with the record, the data record and the game's registered value as its
// three arguments. The callback does not run here: whatever must outlive it, such as the data
// record, has to be released in the continuation.
void queueCallback(PS2Runtime* runtime, const R5900Context& caller, uint32_t record, uint32_t dataRecord,
                   const MpegRegisteredCallback& callback, GuestContinuation continuation)
{
    GuestCallFrame frame;
    frame.kind = kCallGuestCallback;
    // Starting from the caller's registers leaves the callback those that are not replaced below,
    // such as the global pointer.
    frame.context = caller;
    // The EE keeps 32-bit values sign-extended in its 64-bit registers, hence the int32_t casts:
    // address 0x80001000 becomes 0xFFFFFFFF80001000.
    frame.context.gpr[guest_reg::a0].s64[0] = int32_t(record);
    frame.context.gpr[guest_reg::a1].s64[0] = int32_t(dataRecord);
    frame.context.gpr[guest_reg::a2].s64[0] = int32_t(callback.data);
    // The kernel gives the call its own stack and ends it at the return to pc 0.
    frame.context.gpr[guest_reg::a3].u64[0] = 0;
    frame.context.gpr[guest_reg::sp].u64[0] = 0;
    frame.context.gpr[guest_reg::ra].u64[0] = 0;
    frame.context.pc = callback.function;
    frame.continuation = std::move(continuation);
    runtime->eeKernel().queueGuestCall(std::move(frame));
}

// A 32-byte callback record in guest memory; 0 when none could be placed.
uint32_t allocateCallbackRecord(uint8_t* rdram, PS2Runtime* runtime, uint32_t type, uint32_t data, uint32_t length,
                                int64_t pts, int64_t dts)
{
    const uint32_t address = runtime->allocateGuestRegion(kCallbackRecordBytes, kCallbackRecordAlignment);
    if (address == 0)
        return 0;
    // The record has to be contiguous on the host for the direct writes below. If it is not, the
    // region is given back at once, since the caller only sees 0 and has nothing to free.
    uint8_t* record = resolveGuestBytes(rdram, address, kCallbackRecordBytes);
    if (!record) {
        runtime->freeGuestRegion(address);
        return 0;
    }
    // The layout is type at 0, zero at 4, data address at 8, length at 12, PTS at 16 and DTS at
    // 24. A missing timestamp of -1 is stored with all 64 bits set.
    const uint32_t words[4] = {type, 0, data, length};
    std::memcpy(record, words, sizeof words);
    store64(record + 16, static_cast<uint64_t>(pts));
    store64(record + 24, static_cast<uint64_t>(dts));
    return address;
}

// A registered address alone is not enough: the runtime must also know a function there, or the
// queued call would have nothing to run.
bool isCallable(PS2Runtime* runtime, const MpegRegisteredCallback& callback)
{
    return callback.function != 0 && runtime->hasFunction(callback.function);
}

// Builds the continuation for both waits of sceMpegGetPicture. It runs the whole call again, so
// the arguments are read again from the waiting thread's registers and the queue is judged afresh.
GuestContinuation retryGetPicture(uint8_t* rdram, PS2Runtime* runtime)
{
    return [rdram, runtime](const R5900Context&, R5900Context&) {
        R5900Context* reader = runtime->eeKernel().currentContext();
        // A negative wake-up (the record was deleted) ends the call with it.
        if (!reader || reader->gpr[guest_reg::v0].s32[0] < 0)
            return;
        ps2_stubs::sceMpegGetPicture(rdram, reader, runtime);
    };
}

}  // namespace

uint64_t mpegPtsToTicks(uint64_t pts)
{
    // One PTS count is 2/3003 of a V-blank, so 32.32 ticks are pts * 2^33 / 3003; adding 1501
    // rounds to nearest. A PTS difference of 3003 gives exactly 2 V-blanks. The product needs 128
    // bits because a 33-bit PTS shifted by 33 does not fit in 64.
    const unsigned __int128 scaled = (static_cast<unsigned __int128>(pts) << 33) + 1501;
    return uint64_t(scaled / 3003);
}

uint64_t mpegPictureTicks(uint64_t picturePeriod, int32_t repeat)
{
    // A stream with no known period is taken to last two V-blanks per picture.
    const uint64_t period = picturePeriod == 0 ? 2 * kMpegTickOne : picturePeriod;
    // Computes twice the duration plus one, which the shift below halves with rounding. With a
    // period of 2 V-blanks, repeat 0 lasts 2 and repeat 1 lasts 3; a negative repeat counts as 0.
    const unsigned __int128 lasting =
        static_cast<unsigned __int128>(period) * uint64_t(std::max(repeat, 0) + 2) + 1;
    return std::max(kMpegTickOne, uint64_t(lasting >> 1));
}

void writeMpegPictureColumns(uint8_t* rdram, uint32_t address, uint32_t width, uint32_t height, const uint8_t* rgba)
{
    const uint32_t columns = columnsFor(width);
    const uint32_t rows = rowsFor(height);
    // A 320 x 240 picture makes 20 columns of 15360 bytes. Pixel (17, 2) is then in column 1 at
    // 15360 + 2 * 64 + 4 = 15492.
    const uint32_t columnBytes = rows * kBlockRowBytes;
    // A column lies in one piece of guest memory unless it meets the end of
    // RAM or of the scratchpad; only then is each of its rows resolved alone.
    std::vector<uint8_t*> whole(columns, nullptr);
    for (uint32_t c = 0; c < columns; ++c)
        whole[c] = resolveGuestBytes(rdram, address + c * columnBytes, columnBytes);
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alpha = _mm_set1_epi32(int32_t(kBlackPixel));
    uint32_t row[kBlockPixels];
    // Row by row of the picture, so its bytes are read in order; each row
    // feeds one 64-byte line of every column.
    for (uint32_t r = 0; r < rows; ++r) {
        // A null source marks a row that is all black: either there is no picture, or the row is
        // padding below its last line.
        const uint8_t* source = rgba && r < height ? rgba + size_t(r) * width * 4 : nullptr;
        for (uint32_t c = 0; c < columns; ++c) {
            const uint32_t x0 = c * kBlockPixels;
            // The last column may be only partly covered. The subtraction cannot go below zero,
            // because columnsFor never yields a column that starts at or beyond the width.
            const uint32_t pixels = source ? std::min(kBlockPixels, width - x0) : 0;
            // The fast path needs 16 real source pixels and a contiguous column, as it reads and
            // writes 64 bytes without further checks.
            if (pixels == kBlockPixels && whole[c]) {
                // R, G, B kept, the picture's own alpha replaced.
                uint8_t* line = whole[c] + r * kBlockRowBytes;
                for (uint32_t q = 0; q < 4; ++q) {
                    // Unaligned loads and stores, since neither the picture buffer nor the guest
                    // address is required to be 16-byte aligned.
                    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x0) + q);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(line) + q,
                                     _mm_or_si128(_mm_and_si128(four, colourMask), alpha));
                }
                continue;
            }
            // The general path builds the line in `row`, real pixels first and black after them,
            // so partial, padded and split columns share one way out.
            uint32_t i = 0;
            for (; i < pixels; ++i) {
                uint32_t pixel;
                std::memcpy(&pixel, source + 4 * (x0 + i), 4);
                row[i] = (pixel & 0x00FFFFFFu) | kBlackPixel;
            }
            for (; i < kBlockPixels; ++i)
                row[i] = kBlackPixel;
            const uint32_t at = address + c * columnBytes + r * kBlockRowBytes;
            if (whole[c])
                std::memcpy(whole[c] + r * kBlockRowBytes, row, kBlockRowBytes);
            else
                writePictureRow(rdram, at, reinterpret_cast<const uint8_t*>(row));
        }
    }
}

namespace ps2_stubs {

// Serves the front picture once it is due, waits when it is early or when nothing is decoded yet,
// and finishes without a picture once the stream is over. Both waits go through retryGetPicture,
// so everything before them may run several times for one guest call.
void sceMpegGetPicture(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    const uint32_t output = stub_abi::argument(ctx, 1);
    const uint32_t sizeArgument = stub_abi::argument(ctx, 2);
    // Must come before the lock: pumpPendingAudio takes the same mutex, which is not recursive.
    // Each retry pumps again, which also gives blocks the game refused another chance.
    pumpPendingAudio(rdram, ctx, runtime, record);

    MpegLibraryState& state = mpegLibraryState();
    std::unique_lock lock(state.mutex);
    MpegStream& stream = findMpegStream(record);
    const size_t queued = stream.pictures.size();
    MpegPicture shown;
    bool showing = false;
    bool over = false;
    uint32_t index = 0;
    if (queued > 0) {
        const MpegPicture& front = stream.pictures.front();
        const uint64_t now = vblankTick(runtime);
        const uint64_t period = mpegPictureTicks(stream.picturePeriod, front.repeat);
        uint64_t due = now;
        // The first picture with a timestamp ties the PTS clock to the V-blank clock and is due
        // immediately.
        if (front.pts >= 0 && stream.basePts < 0) {
            stream.basePts = front.pts;
            stream.baseTick = now;
        } else if (front.pts >= 0) {
            // The difference as a signed 33-bit value, so a wrapped PTS counts on.
            uint64_t j = uint64_t(front.pts - stream.basePts) & (kPtsWrap - 1);
            if (j >= kPtsWrap / 2) {
                const uint64_t back = mpegPtsToTicks(kPtsWrap - j);
                // A picture stamped before the base is due earlier than baseTick; the clamp stops
                // the unsigned tick from wrapping to a huge value.
                due = stream.baseTick > back ? stream.baseTick - back : 0;
            } else {
                due = stream.baseTick + mpegPtsToTicks(j);
            }
        } else if (stream.nextDueTick != kMpegNoTick) {
            // Without a timestamp a picture follows directly on the end of the one before it. If
            // there was none, it stays due now.
            due = stream.nextDueTick;
        }
        uint64_t at = due;
        // With a period of 2, a picture due at 10 and seen at 13 is shown at 13 and the base moves
        // by 3. Seen at 11 it keeps 10 as its start, so the next one is due at 12 and the delay is
        // made up.
        if (due <= now && now - due >= period) {
            // A whole period late: show it now and move the clock, rather than
            // running through the backlog.
            if (front.pts >= 0 && stream.basePts >= 0)
                stream.baseTick += now - due;
            at = now;
        } else if (due > now && runtime) {
            // The retry locks the mutex again, so it is released before the wait. The picture is
            // still in the queue at this point.
            lock.unlock();
            EeKernel& kernel = runtime->eeKernel();
            kernel.ensureCurrentThread(*ctx, rdram);
            // Rounded up to a whole V-blank: a due time of 10.5 gives 11. Rounding down would let
            // the retry find the picture still early.
            const uint64_t target = (due + kMpegTickOne - 1) >> 32;
            kernel.waitNextVblank(target - 1, -1, retryGetPicture(rdram, runtime));
        }
        if (mpegTraceEnabled()) {
            char line[128];
            std::snprintf(line, sizeof line, "[mpegtr] getpicture frame %u queued=%zu tick=%llu",
                          stream.picturesServed, queued, static_cast<unsigned long long>(now >> 32));
            stub_abi::writeErrorLine(line);
        }
        // Moved out of the queue so that the pixels can be copied to guest memory after the mutex
        // is released.
        shown = std::move(stream.pictures.front());
        stream.pictures.pop_front();
        stream.width = shown.width;
        stream.height = shown.height;
        // The index handed to the game is the count before this picture, so the first one is 0.
        index = stream.picturesServed++;
        // Counted from the scheduled start rather than from now, so small delays do not add up.
        stream.nextDueTick = stream.displayEndTick = at + period;
        showing = true;
    } else {
        // An empty queue means waiting only while more data can still arrive. Without a runtime
        // there is no thread to suspend, so the call ends as if the stream were over.
        if (!state.cdStreamFinished && !stream.ended && runtime) {
            if (mpegTraceEnabled()) {
                char line[128];
                std::snprintf(line, sizeof line, "[mpegtr] getpicture waits for frames ra=%x served=%u tick=%llu",
                              ctx->gpr[guest_reg::ra].u32[0], stream.picturesServed,
                              static_cast<unsigned long long>(runtime->eeKernel().vblankCount()));
                stub_abi::writeErrorLine(line);
            }
            lock.unlock();
            EeKernel& kernel = runtime->eeKernel();
            kernel.ensureCurrentThread(*ctx, rdram);
            // Waits under the record's own address, so the waiters of one stream can be told from
            // those of another.
            kernel.waitHostEvent(kPictureWaitKind, kMpegPictureChannel, record, retryGetPicture(rdram, runtime));
        }
        over = true;
        index = stream.picturesServed;
    }
    // Copied while the lock is held, because the stream may change as soon as it is released.
    const uint32_t width = stream.width;
    const uint32_t height = stream.height;
    const uint32_t served = stream.picturesServed;
    lock.unlock();

    storeGuestWord(rdram, record + 0x00, width);
    storeGuestWord(rdram, record + 0x04, height);
    storeGuestWord(rdram, record + 0x08, index);
    // A record that was never created has no work area to write into.
    if (const uint32_t w = loadGuestWord(rdram, record + kMpegRecordWorkArea); w != 0) {
        storeGuestWord(rdram, w + 0xB0, 1);
        // The physical address seen through the EE's uncached window: 0x00123400 becomes
        // 0x20123400.
        storeGuestWord(rdram, w + 0xD8, (output & kPicturePhysicalMask) | kPictureUncachedBase);
        storeGuestWord(rdram, w + 0xE4, sizeArgument);
        // Clears the two words at 0xDC and 0xE0, between the fields written above.
        writeMpegGuest64(rdram, w + 0xDC, 0);
    }

    if (showing) {
        if (output != 0 && !shown.pixels.empty() && shown.width > 0 && shown.height > 0)
            writeMpegPictureColumns(rdram, output, shown.width, shown.height, shown.pixels.data());
        if (runtime) {
            EeKernel& kernel = runtime->eeKernel();
            // Charges the guest for decoding work that the host did for it, in proportion to the
            // picture's area. For 320 x 240 the factor is 76800 * 0.000151 / 262.5, about 4.4
            // percent of the cycles in one V-blank.
            const uint64_t cycles =
                static_cast<uint64_t>(static_cast<double>(kernel.vblankPeriodNs()) * kEeClockHz / 1e9);
            const double units = std::min(
                kMaxPictureUnits, double(cycles) * (double(shown.width) * shown.height * kDecodeCyclesPerPixel) /
                                      kDecodeCostDivisor);
            kernel.addExecutedUnits(uint32_t(units));
        }
        // The stream is looked up again, and with find rather than findMpegStream: it may have
        // been removed while the mutex was free, and must not be created anew just to take back a
        // buffer.
        std::lock_guard relock(state.mutex);
        if (const auto found = state.streams.find(record); found != state.streams.end())
            found->second.recyclePixels(std::move(shown.pixels));
    } else if (over && served == 0 && output != 0) {
        // A stream that never had a picture still hands the game a black one.
        writeMpegPictureColumns(rdram, output, width == 0 ? kDefaultBlackWidth : width,
                                height == 0 ? kDefaultBlackHeight : height, nullptr);
    }
    // A shown picture and the end of the stream both answer 0.
    stub_abi::setResult(ctx, 0);
}

// Announces a video payload by its position in guest memory, without copying it. An event is
// dropped when its callback cannot be called or no record can be placed.
void dispatchGuestStreamCallback(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                                 const MpegStreamCallbackEvent& event, const MpegRegisteredCallback& callback)
{
    if (!rdram || !ctx || !runtime || !isCallable(runtime, callback))
        return;
    const uint32_t data =
        allocateCallbackRecord(rdram, runtime, 0, event.data, event.length, event.pts, event.dts);
    if (data == 0)
        return;
    // The record must live until the callback has returned, so the continuation is what frees it.
    queueCallback(runtime, *ctx, event.record, data, callback,
                  [runtime, data](const R5900Context&, R5900Context&) { runtime->freeGuestRegion(data); });
}

// Offers the stream's oldest audio block to the game, one callback at a time.
// pumpPendingAudioContinuation removes the block once it is accepted and calls back here for the
// next, so a whole queue drains as a chain of guest calls.
void pumpPendingAudio(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t record)
{
    if (!rdram || !ctx || !runtime)
        return;
    MpegLibraryState& state = mpegLibraryState();
    std::unique_lock lock(state.mutex);
    const auto found = state.streams.find(record);
    if (found == state.streams.end())
        return;
    MpegStream& stream = found->second;
    // Blocks without a callable function are discarded, or they would hold up those behind them
    // for good.
    while (!stream.audioBlocks.empty() && !isCallable(runtime, stream.audioBlocks.front().callback))
        stream.audioBlocks.pop_front();
    // The flag keeps a second pump from offering the same block again while the game is still
    // working on it.
    if (stream.audioCallbackInFlight || stream.audioBlocks.empty())
        return;
    const MpegAudioBlock& block = stream.audioBlocks.front();
    const uint32_t size = uint32_t(block.payload.size());
    // The buffer outlives resets but belongs to one runtime's guest RAM.
    if (state.audioBufferOwner != runtime) {
        // The old address is forgotten, not freed, because it means nothing to the new runtime's
        // allocator.
        state.audioBuffer = 0;
        state.audioBufferCapacity = 0;
        state.audioBufferOwner = runtime;
    }
    // The buffer is kept between blocks and replaced only by a larger one. Its contents need not
    // be carried over, as each block is copied in afresh.
    if (state.audioBufferCapacity < size) {
        if (state.audioBuffer != 0)
            runtime->freeGuestRegion(state.audioBuffer);
        const uint32_t capacity = std::max(size, kAudioBufferMinimum);
        state.audioBuffer = runtime->allocateGuestRegion(capacity, kAudioBufferAlignment);
        // A failed allocation leaves the capacity at 0, so the next block tries again.
        state.audioBufferCapacity = state.audioBuffer != 0 ? capacity : 0;
    }
    uint8_t* audio = resolveGuestBytes(rdram, state.audioBuffer, size);
    if (state.audioBuffer == 0 || !audio) {
        // A block that cannot be placed is dropped rather than retried, so the movie goes on
        // without that sound.
        stream.audioBlocks.pop_front();
        return;
    }
    std::memcpy(audio, block.payload.data(), size);
    // Set before the mutex is released, so no other pump can slip in between. Each later path must
    // clear it, or the stream's audio stops.
    stream.audioCallbackInFlight = true;
    const uint32_t buffer = state.audioBuffer;
    // `block` refers into the deque, which may change once the mutex is free, so the fields needed
    // later are copied here.
    const MpegRegisteredCallback callback = block.callback;
    const int64_t pts = block.pts;
    const int64_t dts = block.dts;
    lock.unlock();

    const uint32_t data = allocateCallbackRecord(rdram, runtime, uint32_t(callback.type), buffer, size, pts, dts);
    if (data == 0) {
        // The block stays queued for a later pump.
        std::lock_guard relock(state.mutex);
        const auto again = state.streams.find(record);
        if (again != state.streams.end())
            again->second.audioCallbackInFlight = false;
        return;
    }
    // The continuation captures the record's address and not the stream, which may be gone by the
    // time the game answers.
    queueCallback(runtime, *ctx, record, data, callback,
                  [rdram, runtime, record, data](const R5900Context& callee, R5900Context& caller) {
                      pumpPendingAudioContinuation(rdram, runtime, record, data, callee, caller);
                  });
}

void pumpPendingAudioContinuation(uint8_t* rdram, PS2Runtime* runtime, uint32_t record, uint32_t dataRecord,
                                  const R5900Context& callee, R5900Context& caller)
{
    // Freed before the stream is looked up, so the record is released even if the stream has
    // vanished.
    runtime->freeGuestRegion(dataRecord);
    MpegLibraryState& state = mpegLibraryState();
    bool more = false;
    {
        std::lock_guard lock(state.mutex);
        const auto found = state.streams.find(record);
        if (found == state.streams.end())
            return;
        MpegStream& stream = found->second;
        stream.audioCallbackInFlight = false;
        // A callback answering 0 took nothing: the block is offered again.
        if (callee.gpr[guest_reg::v0].u32[0] != 0 && !stream.audioBlocks.empty()) {
            stream.audioBlocks.pop_front();
            more = !stream.audioBlocks.empty();
        }
    }
    // Runs after the lock's scope has closed, since pumpPendingAudio locks the mutex itself. A
    // refused block does not lead here, which avoids calling the game in an endless loop.
    if (more)
        pumpPendingAudio(rdram, &caller, runtime, record);
}

}  // namespace ps2_stubs
