// The program-stream demultiplexer: the game's movie bytes are copied from
// guest memory, split into packs and PES packets, the video payloads go to
// the decoder and the guest's video callbacks, and the audio payloads wait
// for the guest's audio callbacks.
#include "MpegDemux.h"

#include "GuestMemory.h"
#include "kernel/EeKernel.h"
#include "PS2Memory.h"
#include "MpegStream.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kProgramEnd = 0xB9;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr size_t kMpeg1PackBytes = 12;
constexpr size_t kMpeg2PackBytes = 14;
constexpr size_t kPesPrefixBytes = 6;
// An unbounded packet that has found no end by this size is taken as it is,
// so a stream without system start codes cannot grow the buffer without end.
constexpr size_t kUnboundedPacketLimit = 0x100000;

// Packets that carry nothing for the decoder or the callbacks.
bool isSkippedStream(uint8_t id)
{
    switch (id) {
    case 0xBB: case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF:
        return true;
    default:
        return false;
    }
}

bool isVideoStream(uint8_t id) { return (id & 0xF0) == 0xE0; }
bool isAudioStream(uint8_t id) { return id == kPrivateStream1 || (id & 0xE0) == 0xC0; }

bool isStartCodePrefix(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

int64_t readTimestamp(const uint8_t* t)
{
    return (int64_t((t[0] >> 1) & 7) << 30) | (int64_t(t[1]) << 22) | (int64_t(t[2] >> 1) << 15) |
           (int64_t(t[3]) << 7) | int64_t(t[4] >> 1);
}

}  // namespace

PesHeader parsePesHeader(const uint8_t* p, size_t length)
{
    PesHeader header;
    header.headerLength = length;
    if (length < 7)
        return header;
    if (length >= 9 && (p[6] & 0xC0) == 0x80) {
        header.headerLength = std::min<size_t>(9 + p[8], length);
        if ((p[7] & 0x80) && header.headerLength >= 14)
            header.pts = readTimestamp(p + 9);
        if (p[7] >= 0xC0 && header.headerLength >= 19)
            header.dts = readTimestamp(p + 14);
        return header;
    }
    size_t pos = 6;
    while (pos < length && p[pos] == 0xFF)
        ++pos;
    if (pos < length && (p[pos] & 0xC0) == 0x40 && length - pos >= 2)
        pos += 2;
    if (pos >= length)
        return header;
    const uint8_t b = p[pos];
    if ((b >> 4) == 0x2 && length - pos >= 5) {
        header.pts = readTimestamp(p + pos);
        header.headerLength = pos + 5;
    } else if ((b >> 4) == 0x3 && length - pos >= 10) {
        header.pts = readTimestamp(p + pos);
        header.dts = readTimestamp(p + pos + 5);
        header.headerLength = pos + 10;
    } else if ((b >> 4) == 0x3) {
        header.headerLength = pos;
    } else {
        header.headerLength = b == 0x0F ? pos + 1 : pos;
    }
    header.headerLength = std::min(header.headerLength, length);
    return header;
}

uint32_t MpegStream::feedProgramStream(uint8_t* rdram, uint32_t record, uint32_t address, uint32_t size,
                                       std::vector<MpegStreamCallbackEvent>& events)
{
    if (size == 0 || !rdram)
        return 0;
    // More than all of RAM would only read it round again.
    size = std::min(size, kGuestRamBytes);
    const uint64_t currentGeneration = mpegLibraryState().cdStreamGeneration;
    uint32_t consumed = 0;
    while (consumed < size) {
        const uint32_t at = address + consumed;
        const GuestSpan span = resolveGuestSpan(rdram, at);
        if (!span || span.unmapped)
            break;
        // Never past the RAM window, nor past the scratchpad.
        const uint32_t chunk = std::min({size - consumed, kGuestRamBytes - (at & kRamWindowMask), span.size});
        if (active && generation != currentGeneration)
            *this = MpegStream(currentGeneration);
        if (ended) {
            if (generation == currentGeneration) {
                // An ended stream swallows what still comes.
                active = true;
                consumed += chunk;
                continue;
            }
            *this = MpegStream(currentGeneration);
        }
        if (!active) {
            generation = currentGeneration;
            active = true;
        }
        psBuffer.insert(psBuffer.end(), span.data, span.data + chunk);
        const size_t first = psAddresses.size();
        psAddresses.resize(first + chunk);
        for (uint32_t i = 0; i < chunk; ++i)
            psAddresses[first + i] = at + i;
        demux(record, events, false);
        consumed += chunk;
    }
    return consumed;
}

void MpegStream::demux(uint32_t record, std::vector<MpegStreamCallbackEvent>& events, bool final)
{
    // Bytes before pos are used; they leave both vectors once, on return.
    size_t pos = 0;
    const auto keepFromPos = [&] {
        psBuffer.erase(psBuffer.begin(), psBuffer.begin() + pos);
        psAddresses.erase(psAddresses.begin(), psAddresses.begin() + pos);
    };
    const auto dropAll = [&] {
        psBuffer.clear();
        psAddresses.clear();
    };
    const auto incomplete = [&] {
        if (final)
            dropAll();
        else
            keepFromPos();
    };

    while (true) {
        if (ended) {
            dropAll();
            return;
        }
        const uint8_t* b = psBuffer.data() + pos;
        size_t length = psBuffer.size() - pos;
        if (length < 4) {
            incomplete();
            return;
        }
        size_t p = 0;
        while (p + 4 <= length && !isStartCodePrefix(b + p))
            ++p;
        if (p + 4 > length) {
            if (final) {
                dropAll();
            } else {
                pos = psBuffer.size() - 3;
                keepFromPos();
            }
            return;
        }
        pos += p;
        b += p;
        length -= p;
        const uint8_t id = b[3];

        if (id == kPackHeader) {
            if (length < kMpeg1PackBytes)
                return incomplete();
            size_t packBytes = kMpeg1PackBytes;
            if ((b[4] & 0xC0) == 0x40) {
                if (length < kMpeg2PackBytes)
                    return incomplete();
                packBytes = kMpeg2PackBytes + (b[13] & 7);
            }
            if (length < packBytes)
                return incomplete();
            pos += packBytes;
            continue;
        }
        if (id == kProgramEnd) {
            ended = true;
            generation = mpegLibraryState().cdStreamGeneration;
            drainDecoder();
            dropAll();
            return;
        }
        if (length < kPesPrefixBytes)
            return incomplete();
        const size_t declared = (size_t(b[4]) << 8) | b[5];
        if (isSkippedStream(id)) {
            if (length < declared + kPesPrefixBytes)
                return incomplete();
            pos += declared + kPesPrefixBytes;
            continue;
        }
        size_t packetLength = 0;
        if (declared != 0) {
            if (!final && length < declared + kPesPrefixBytes)
                return incomplete();
            packetLength = std::min(declared + kPesPrefixBytes, length);
        } else {
            // An unbounded packet runs to the next system start code: video is
            // full of its own start codes (pictures, slices, headers), all below
            // the end code.
            size_t q = kPesPrefixBytes;
            while (q + 4 <= length && !(isStartCodePrefix(b + q) && b[q + 3] >= kProgramEnd))
                ++q;
            if (q + 4 <= length)
                packetLength = q;
            else if (final || length >= kUnboundedPacketLimit)
                packetLength = length;
            else
                return incomplete();
        }

        if (isVideoStream(id)) {
            const PesHeader header = parsePesHeader(b, packetLength);
            if (packetLength > header.headerLength) {
                const size_t payload = packetLength - header.headerLength;
                MpegStreamCallbackEvent event{record, 0, psAddresses[pos + header.headerLength], uint32_t(payload),
                                              header.pts, header.dts, collectStreamCallbacks(record, 0)};
                if (!event.callbacks.empty())
                    events.push_back(std::move(event));
                feedVideo(b + header.headerLength, payload, header.pts, header.dts);
            }
        } else if (isAudioStream(id)) {
            const PesHeader header = parsePesHeader(b, packetLength);
            if (packetLength > header.headerLength) {
                const uint8_t* payload = b + header.headerLength;
                for (int32_t type : {1, 2}) {
                    for (const MpegRegisteredCallback& cb : collectStreamCallbacks(record, type))
                        audioBlocks.push_back(
                            {type, std::vector<uint8_t>(payload, b + packetLength), header.pts, header.dts, cb});
                }
            }
        }
        pos += packetLength;
    }
}

namespace {

struct DemuxOutcome {
    uint32_t consumed = 0;
    size_t picturesBefore = 0;
    size_t picturesAfter = 0;
    bool throttled = false;
    bool wakeRecord = false;
    std::vector<uint32_t> finishedKeys;
    std::vector<MpegStreamCallbackEvent> events;
};

// The feed step of both library functions, under the mutex; the feed itself
// is given the stream and the event list.
template <typename Feed>
DemuxOutcome demuxUnderLock(uint32_t record, Feed&& feed)
{
    DemuxOutcome out;
    MpegLibraryState& state = mpegLibraryState();
    std::lock_guard lock(state.mutex);
    MpegStream& stream = findMpegStream(record);
    out.picturesBefore = stream.pictures.size();
    const bool endedBefore = stream.ended;
    if ((state.cdStreamFinished || out.picturesBefore <= kMpegMaxQueuedPictures) &&
        stream.audioBlocks.size() <= kMpegMaxQueuedAudioBlocks) {
        out.consumed = feed(stream, out.events);
        state.bytesDemuxed += out.consumed;
        if (state.cdStreamEndAnnounced && state.bytesDemuxed >= state.cdBytesStreamed) {
            decodePendingStreams(out.finishedKeys);
            out.wakeRecord = true;
        }
    } else {
        out.throttled = true;
    }
    out.picturesAfter = stream.pictures.size();
    // A stream that ended here wakes its reader even without a new picture.
    out.wakeRecord = out.wakeRecord || out.picturesAfter != out.picturesBefore || (stream.ended && !endedBefore);
    return out;
}

void finishDemux(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t record, const DemuxOutcome& out)
{
    if (out.throttled) {
        ps2_stubs::pumpPendingAudio(rdram, ctx, runtime, record);
        stub_abi::setResult(ctx, 0);
        return;
    }
    if (out.wakeRecord)
        wakeMpegPictureWaiters(runtime, record, 0);
    for (uint32_t key : out.finishedKeys)
        if (key != record)
            wakeMpegPictureWaiters(runtime, key, 0);
    for (const MpegStreamCallbackEvent& event : out.events)
        for (const MpegRegisteredCallback& callback : event.callbacks)
            ps2_stubs::dispatchGuestStreamCallback(rdram, ctx, runtime, event, callback);
    ps2_stubs::pumpPendingAudio(rdram, ctx, runtime, record);
    stub_abi::setResult(ctx, int32_t(out.consumed));
}

void traceRingDemux(uint8_t* rdram, const R5900Context* ctx, PS2Runtime* runtime, uint32_t available,
                    const DemuxOutcome& out)
{
    constexpr uint32_t kStackWords = 128;
    constexpr uint32_t kCodeLow = 0x100000;
    constexpr uint32_t kCodeHigh = 0x2A0000;
    constexpr size_t kStackListLimit = 148;
    std::string stack;
    const uint32_t sp = ctx->gpr[guest_reg::sp].u32[0];
    for (uint32_t i = 0; i < kStackWords && stack.size() < kStackListLimit; ++i) {
        // An unreadable word reads as 0, below the code.
        const uint32_t word = loadGuestWord(rdram, sp + 4 * i);
        if (word % 4 == 0 && word >= kCodeLow && word < kCodeHigh)
            stack += " " + stub_abi::hex(word);
    }
    char line[256];
    std::snprintf(line, sizeof line, "[mpegtr] demux ra=%x avail=%u consumed=%zu decoded %zu->%zu bp=%d tick=%llu stack",
                  ctx->gpr[guest_reg::ra].u32[0], available, size_t(out.consumed), out.picturesBefore,
                  out.picturesAfter, out.throttled ? 1 : 0,
                  static_cast<unsigned long long>(runtime ? runtime->eeKernel().vblankCount() : 0));
    stub_abi::writeErrorLine(line + stack);
}

}  // namespace

namespace ps2_stubs {

void sceMpegDemuxPss(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    const uint32_t data = stub_abi::argument(ctx, 1);
    const uint32_t size = stub_abi::argument(ctx, 2);
    const DemuxOutcome out = demuxUnderLock(record, [&](MpegStream& stream, auto& events) {
        return stream.feedProgramStream(rdram, record, data, size, events);
    });
    finishDemux(rdram, ctx, runtime, record, out);
}

void sceMpegDemuxPssRing(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t record = stub_abi::argument(ctx, 0);
    const uint32_t readable = stub_abi::argument(ctx, 1);
    const uint32_t available = stub_abi::argument(ctx, 2);
    const uint32_t ringBase = stub_abi::argument(ctx, 3);
    const uint32_t ringSize = mpegFifthArgument(rdram, ctx);
    const DemuxOutcome out = demuxUnderLock(record, [&](MpegStream& stream, auto& events) -> uint32_t {
        if (available == 0)
            return 0;
        const uint32_t offset = (readable - ringBase) & kRamWindowMask;
        if (ringBase == 0 || ringSize < 1 || ringSize > kGuestRamBytes || offset >= ringSize)
            return stream.feedProgramStream(rdram, record, readable, available, events);
        const uint32_t firstPart = std::min(available, ringSize - offset);
        uint32_t consumed = stream.feedProgramStream(rdram, record, readable, firstPart, events);
        if (available > firstPart && consumed == firstPart)
            consumed += stream.feedProgramStream(rdram, record, ringBase, available - firstPart, events);
        return consumed;
    });
    if (mpegTraceEnabled())
        traceRingDemux(rdram, ctx, runtime, available, out);
    finishDemux(rdram, ctx, runtime, record, out);
}

}  // namespace ps2_stubs
