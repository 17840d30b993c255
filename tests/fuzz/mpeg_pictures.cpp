// Fuzz target: sceMpegGetPicture over guest records and output buffers the
// input places anywhere (at the end of RAM or of the scratchpad, in a mirror,
// unmapped), with pictures of any size up to 1023 x 1023 queued directly and
// more decoded from an elementary stream that may stop mid-picture. Every
// write must land in guest memory (the RAM block has no guard bytes, so the
// sanitizer sees a write past it), and the low RAM page, which the
// unmapped-address convention maps to, is written only where a row or a
// record word of this call resolves to. With flag bit 1 the calls run on the
// kernel's main thread, so that pictures not yet due wait for V-blanks (one
// passes after each call), and a video run that starts with 0 is also
// queued as an audio block for a callback.
// Input: u8 flags (bit 0 drains the decoder, bit 1 the kernel, bit 2 leaves
// the stream going, bits 4-5 extra calls), u32 record, output, size and
// work-area words, u8 count of direct pictures and per picture u16 width,
// u16 height, u8 fill (bit 0: with a timestamp), u8 timestamp; the rest is
// video.
#include "PS2Runtime.h"
#include "kernel/EeHostClock.h"
#include "kernel/EeKernel.h"
#include "stubs/GuestMemory.h"
#include "stubs/MpegPictures.h"
#include "stubs/MpegStream.h"
#include "stubs/Stubs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr size_t kPictureBytes = 6;
constexpr uint32_t kMaxDirectPictures = 3;
constexpr uint32_t kWatchedBytes = 0x1000;
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kInputLimit = 1 << 20;

constexpr uint32_t kBase = 0x100000;
constexpr uint32_t kEntries = 4;
constexpr int64_t kVblankNs = 1'000'000;
constexpr uint64_t kVblankUnits = 294912;
constexpr size_t kMaxSteps = 32;

void guestCallback(uint8_t*, R5900Context*, PS2Runtime*) {}

struct Harness {
    std::vector<GuestFunction> table = std::vector<GuestFunction>(kEntries, &guestCallback);
    std::unique_ptr<PS2Runtime> runtime;
    std::shared_ptr<ManualHostClock> clock = std::make_shared<ManualHostClock>();

    Harness()
    {
        runtime = std::make_unique<PS2Runtime>(
            GuestModuleDescriptor{table.data(), kBase, kBase + 4 * kEntries, kEntries, "mpeg"});
        if (!runtime->memory.initialize() || !runtime->syncCoreSubsystems())
            std::abort();
        runtime->eeKernel().setHostClock(clock);
        runtime->eeKernel().setVblankPeriod(kVblankNs);
    }
};

Harness& harness()
{
    static Harness h;
    return h;
}

// One call on the kernel's main thread, or its resumption once a V-blank
// woke it; a call that waits leaves through the dispatcher.
void kernelStep(PS2Runtime* runtime, uint8_t* rdram, const uint32_t args[3], uint64_t& vblanks)
{
    EeKernel& kernel = runtime->eeKernel();
    EeThread* main = kernel.findThread(1);
    if (!main)
        std::abort();
    try {
        if (main->status == kThreadReady && main->resumeContinuation) {
            kernel.ensureCurrentThread(main->context, rdram);
            GuestContinuation resume = std::move(main->resumeContinuation);
            main->resumeContinuation = nullptr;
            resume(main->context, main->context);
        } else if (main->status == kThreadRunning || main->status == kThreadReady) {
            for (int i = 0; i < 3; ++i)
                main->context.gpr[4 + i].u64[0] = args[i];
            ps2_stubs::sceMpegGetPicture(rdram, &main->context, runtime);
        }
    } catch (const EeDispatcherTransfer&) {
    }
    kernel.executedUnits = std::max(kernel.executedUnits, ++vblanks * kVblankUnits);
    kernel.serviceTimers();
}

uint32_t word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The two top bits choose: near the end of RAM, near the end of the
// scratchpad, anywhere in the RAM window, or the word itself.
uint32_t guestAddress(uint32_t w)
{
    switch (w >> 30) {
    case 0: return kGuestRamBytes - (w & 0xFFFFF);
    case 1: return 0x70000000u + kGuestScratchpadBytes - (w & 0x3FFF);
    case 2: return w & (kGuestRamBytes - 1);
    default: return w;
    }
}

// Marks the watched low-RAM bytes that [address, address + size) may write.
void allow(uint8_t* rdram, uint32_t address, uint32_t size, std::vector<bool>& allowed)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    if (!span || span.unmapped || span.data < rdram || span.data >= rdram + kWatchedBytes)
        return;
    const size_t from = size_t(span.data - rdram);
    for (size_t i = from; i < std::min<size_t>(kWatchedBytes, from + std::min(size, span.size)); ++i)
        allowed[i] = true;
}

void allowPicture(uint8_t* rdram, uint32_t output, uint32_t width, uint32_t height, std::vector<bool>& allowed)
{
    const uint32_t rows = (height + 15) / 16 * 16;
    const uint32_t total = (width + 15) / 16 * rows;
    for (uint32_t row = 0; row < total; ++row)
        allow(rdram, output + row * 64, 64, allowed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes || size > kInputLimit)
        return 0;
    PS2Runtime* runtime = harness().runtime.get();
    uint8_t* rdram = runtime->memory.rdram;
    const uint8_t flags = data[0];
    const bool onKernel = flags & 2;
    const uint32_t record = guestAddress(word(data + 1));
    const uint32_t output = guestAddress(word(data + 5));
    const uint32_t sizeArgument = word(data + 9);
    const uint32_t workArea = guestAddress(word(data + 13));
    const uint32_t direct = std::min<uint32_t>(data[17] % 4, uint32_t((size - kHeaderBytes) / kPictureBytes));
    const uint8_t* video = data + kHeaderBytes + direct * kPictureBytes;
    const size_t videoBytes = size - kHeaderBytes - direct * kPictureBytes;

    resetMpegState();
    if (onKernel) {
        // The kernel's own words at the bottom of RAM are laid before the canary.
        EeKernel& kernel = runtime->eeKernel();
        kernel.reset(rdram, runtime->context);
        kernel.ensureCurrentThread(runtime->context, rdram);
    }
    std::memset(rdram, kCanary, kWatchedBytes);
    storeGuestWord(rdram, record + kMpegRecordWorkArea, workArea);
    MpegLibraryState& state = mpegLibraryState();
    {
        std::lock_guard lock(state.mutex);
        MpegStream& stream = findMpegStream(record);
        for (uint32_t i = 0; i < direct && i < kMaxDirectPictures; ++i) {
            const uint8_t* p = data + kHeaderBytes + i * kPictureBytes;
            MpegPicture picture;
            picture.width = (p[0] | p[1] << 8) & 0x3FF;
            picture.height = (p[2] | p[3] << 8) & 0x3FF;
            picture.pts = (p[4] & 1) ? int64_t(p[5]) * 1501 : -1;
            picture.pixels.assign(size_t(picture.width) * picture.height * 4, p[4]);
            stream.pictures.push_back(std::move(picture));
        }
        if (videoBytes > 0) {
            stream.feedVideo(video, videoBytes, -1, -1);
            if (flags & 1)
                stream.drainDecoder();
        }
        if (onKernel && videoBytes > 0 && !video[0]) {
            MpegAudioBlock block;
            block.type = 1;
            block.payload.assign(video, video + videoBytes);
            block.callback = {1, 0, kBase, 0, 1, true};
            stream.audioBlocks.push_back(std::move(block));
        }
        stream.ended = !(flags & 4);
    }

    std::vector<bool> allowed(kWatchedBytes, false);
    // Word by word: a record at the top of the address space wraps to RAM.
    for (uint32_t at : {0u, 4u, 8u, kMpegRecordWorkArea})
        allow(rdram, record + at, 4, allowed);
    const size_t calls = std::min<size_t>(state.streams[record].pictures.size(), 8) + ((flags >> 4) & 3) + 1;
    R5900Context ctx{};
    uint64_t vblanks = 0;
    for (size_t call = 0; call < (onKernel ? kMaxSteps : calls); ++call) {
        uint32_t width = 320;
        uint32_t height = 240;
        {
            std::lock_guard lock(state.mutex);
            const MpegStream& stream = state.streams[record];
            if (!stream.pictures.empty()) {
                width = stream.pictures.front().width;
                height = stream.pictures.front().height;
            } else if (stream.picturesServed != 0) {
                width = height = 0;
            }
        }
        // A picture written over the record changes its work area for the next call.
        if (const uint32_t w = loadGuestWord(rdram, record + kMpegRecordWorkArea); w != 0)
            for (uint32_t at : {0xB0u, 0xD8u, 0xDCu, 0xE0u, 0xE4u})
                allow(rdram, w + at, 4, allowed);
        if (output != 0)
            allowPicture(rdram, output, width, height, allowed);
        const uint32_t args[3] = {record, output, sizeArgument};
        if (onKernel) {
            kernelStep(runtime, rdram, args, vblanks);
            continue;
        }
        for (int i = 0; i < 3; ++i)
            ctx.gpr[4 + i].u64[0] = args[i];
        ps2_stubs::sceMpegGetPicture(rdram, &ctx, nullptr);
        if (ctx.gpr[2].u64[0] != 0)
            __builtin_trap();
    }
    for (uint32_t i = 0; i < kWatchedBytes; ++i)
        if (!allowed[i] && rdram[i] != kCanary)
            __builtin_trap();
    resetMpegState();
    return 0;
}
