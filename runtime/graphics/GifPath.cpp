// The entry of every GIF packet: the thread it is handled on, the PATH3 hold
// while MSKPATH3 masks the path, and the hand-over to the host's GIF packet
// hook (arrival order) and to the runtime's batch (batch order).
#include "PS2Memory.h"

#include "FrameDumps.h"
#include "GraphicsHooks.h"
#include "GraphicsPathStats.h"
#include "Vif1Worker.h"
#include "common/GifTag.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The range is parsed once, on the first call, so later changes to the environment variable have
// no effect.
bool p3Tracing(uint64_t vblank)
{
    static const FrameRange frames = FrameRange::parse(std::getenv("VAXO_P3_TRACE"));
    return frames.contains(vblank);
}

// GIF tags with EOP set in a packet, walking tag to tag.
uint32_t countEops(const uint8_t* data, uint32_t size)
{
    uint32_t eops = 0;
    uint64_t at = 0;
    while (at + GifTag::kBytes <= size) {
        const GifTag tag = GifTag::read(data + at);
        if (tag.eop())
            ++eops;
        // Limiting the step to size ends the walk on an oversized tag: in a 32-byte packet a tag
        // claiming 4096 bytes moves at to 48, past the end.
        at += GifTag::kBytes + std::min<uint64_t>(tag.dataBytes(), size);
    }
    return eops;
}

}  // namespace

void PS2Memory::submitGifPacket(GifPathId path, const uint8_t* data, uint32_t size, bool flushBatch, bool directHl)
{
    if (!data || size < 16)
        return;
    // Off the worker thread the packet is copied, since the caller's buffer need not outlive the
    // queued call, which then runs this function again on the worker and passes this test.
    if (Vif1Worker::isRunning() && !Vif1Worker::isWorkerThread()) {
        auto copy = std::make_shared<std::vector<uint8_t>>(data, data + size);
        Vif1Worker::submitCall([this, path, copy, flushBatch, directHl] {
            submitGifPacket(path, copy->data(), uint32_t(copy->size()), flushBatch, directHl);
        });
        return;
    }
    GraphicsPathStats::bump(graphicsPathStats().gifPackets[uint32_t(path) & 3]);

    if (path == GifPathId::PATH3) {
        const bool masked = path3Masked.load(std::memory_order_relaxed);
        if (p3Tracing(vblankCount()))
            std::fprintf(stderr, "[p3] %llu submit %s %u eops %u bytes\n",
                         static_cast<unsigned long long>(vblankCount()), masked ? "masked" : "open",
                         countEops(data, size), size);
        // A held packet reaches neither hook nor batch until its release, so both see it at that
        // point in the order.
        if (masked) {
            heldPath3Packets.emplace_back(data, data + size);
            return;
        }
        // Packets held earlier go out before this one, which keeps PATH3 in submission order.
        releasePath3Queue(false);
    }

    callGifPacketHook(uint32_t(path), data, size);
    if (gifPacketBatch)
        gifPacketBatch->append(uint32_t(path), data, size, directHl);
    else if (gifPacketConsumer)
        gifPacketConsumer(data, size);
    // While the worker runs, each packet that gets here is delivered at once, whatever flushBatch
    // says; otherwise packets gather until a caller asks.
    if (gifPacketBatch && (flushBatch || Vif1Worker::isRunning()))
        gifPacketBatch->flush();
}

// Does nothing while PATH3 is still masked, so the mask must be cleared before the call.
void PS2Memory::releasePath3Queue(bool flush)
{
    if (path3Masked.load(std::memory_order_relaxed) || heldPath3Packets.empty())
        return;
    std::vector<std::vector<uint8_t>> held;
    // Emptying the member first means a packet held during delivery joins a new list instead of
    // changing the one being walked.
    held.swap(heldPath3Packets);
    if (p3Tracing(vblankCount())) {
        uint32_t eops = 0;
        uint64_t bytes = 0;
        for (const auto& p : held) {
            eops += countEops(p.data(), uint32_t(p.size()));
            bytes += p.size();
        }
        std::fprintf(stderr, "[p3] %llu release %zu submits %u eops %u bytes\n",
                     static_cast<unsigned long long>(vblankCount()), held.size(), eops, uint32_t(bytes));
    }
    for (const auto& p : held) {
        if (p.size() < 16)
            continue;
        callGifPacketHook(uint32_t(GifPathId::PATH3), p.data(), uint32_t(p.size()));
        if (gifPacketBatch)
            gifPacketBatch->append(uint32_t(GifPathId::PATH3), p.data(), uint32_t(p.size()), false);
        else if (gifPacketConsumer)
            gifPacketConsumer(p.data(), uint32_t(p.size()));
    }
    if (gifPacketBatch && (flush || Vif1Worker::isWorkerThread()))
        gifPacketBatch->flush();
}
