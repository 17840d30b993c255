// The GPU side of the late reads: at a late-read marker the depth target is
// converted to 16 bits and copied into a readback texture behind a fence;
// one or more V-blanks later the copy is collected and published for the
// game thread. At most one copy a V-blank, two in flight.
#include "GsBridgeState.h"

#include "GS.h"
#include "GSDrawTypes.h"
#include "GSLocalMemory.h"
#include "Renderers/Common/GSDevice.h"
#include "Renderers/Common/GSRenderer.h"
#include "Renderers/SW/GSRendererSW.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelvanegs {

namespace {

constexpr std::int32_t kMaxCopySide = 2048;
constexpr std::uint32_t kForcedCollectAge = 6;
constexpr std::uint32_t kLastWaitedAge = 5;
constexpr std::uint32_t kMaxDepthCopyTraceLines = 20, kMaxCollectionTraceLines = 40;

void deleteFence(DepthCopySlot& slot)
{
    if (slot.fence && bridgeState().openGL)
        glDeleteSync(static_cast<GLsync>(slot.fence));
    slot.fence = nullptr;
}

bool slotReady(const DepthCopySlot& slot)
{
    if (!slot.fence)
        return depthCopyFenceDone(slot);
    // Through the saved entry point: the wait statistics count the game's
    // waits, not these polls.
    const ClientWaitSyncFn wait = unwrappedClientWaitSync();
    const GLenum answer = wait ? wait(slot.fence, 0, 0) : glClientWaitSync(static_cast<GLsync>(slot.fence), 0, 0);
    return answer != GL_TIMEOUT_EXPIRED;
}

void collectSlot(DepthCopySlot& slot)
{
    BridgeState& s = bridgeState();
    if (readTraceEnabled() && s.traces.collections < kMaxCollectionTraceLines) {
        ++s.traces.collections;
        std::fprintf(stderr, "[gs read] depth copy collected %u VBlanks after it was made\n", slot.age);
    }
    slot.pending = false;
    if (!slot.readback)
        return;
    const GSRect whole{0, 0, std::int32_t(slot.width), std::int32_t(slot.height)};
    // The fence has answered (or the copy is overdue): the wait is short.
    slot.readback->FlushCopy();
    if (!slot.readback->MapReadback(whole) || !slot.readback->mapped)
        return;
    std::vector<std::uint16_t> values(std::size_t(slot.width) * slot.height, 0);
    for (std::uint32_t y = 0; y < slot.height; ++y)
        std::memcpy(values.data() + std::size_t(y) * slot.width,
                    slot.readback->mapped + std::size_t(y) * slot.readback->mappedPitch, slot.width * 2);
    slot.readback->UnmapReadback();
    s.lateReads.publishDepthCopy(values, slot.width, slot.height, slot.baseBlock, slot.bufferWidth);
}

} // namespace

bool startDepthCopy()
{
    BridgeState& s = bridgeState();
    GSRenderer* renderer = openRenderer();
    GSDevice* device = openDevice();
    if (!renderer || !device || !s.textureCache || !hardwareRendererOpen())
        return false;
    const std::uint64_t bitbltbuf = renderer->env.BITBLTBUF;
    if (!isDepth16Format(registerField(bitbltbuf, 24, 6)))
        return false;
    if (s.copiedThisVsync)
        return true;
    renderer->FlushForReason(GSFlushDownloadFifo);

    const std::uint32_t sbp = registerField(bitbltbuf, 0, 14), sbw = registerField(bitbltbuf, 16, 6);
    const DepthTarget* target = s.textureCache->FindDepthTargetCovering(sbp, sbw, sbp);
    if (!target || !target->texture || !isDepth16Format(registerField(target->tex0, 20, 6)))
        return false;

    DepthCopySlot& slot = s.slots[s.nextSlot];
    if (slot.pending) {
        if (!slotReady(slot) && slot.age <= kLastWaitedAge) {
            s.copiedThisVsync = true;
            return true;
        }
        collectSlot(slot);
    }

    const std::int32_t width = std::clamp(target->width, 1, kMaxCopySide);
    const std::int32_t height = std::clamp(target->height, 1, kMaxCopySide);
    GSTexture* converted = device->AcquireRenderTarget(width, height, GSTexture::PixelFormat::UInt16, false);
    if (!converted)
        return false;
    const GSTexture& source = *target->texture;
    const GSRectF sourceRect{0, 0, width * target->scale / float(source.width),
                             height * target->scale / float(source.height)};
    device->StretchRectConvert(target->texture, sourceRect, converted,
                               GSRectF{0, 0, float(width), float(height)},
                               MakeConvertCopyWord(ShaderConvert::DEPTH32_TO_16_BITS), false);
    if (!slot.readback || slot.readback->width != std::uint32_t(width) ||
        slot.readback->height != std::uint32_t(height)) {
        std::unique_ptr<GSDownloadTexture> made =
            device->CreateReadbackTexture(std::uint32_t(width), std::uint32_t(height), GSTexture::PixelFormat::UInt16);
        if (!made) {
            device->ReturnToPool(converted);
            return false;
        }
        slot.readback = std::move(made);
    }
    const GSRect whole{0, 0, width, height};
    slot.readback->CopyFromDeviceTexture(whole, converted, whole, 0, true);
    if (s.openGL) {
        deleteFence(slot);
        slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    fenceDepthCopy(slot);
    device->ReturnToPool(converted);

    slot.width = std::uint32_t(width);
    slot.height = std::uint32_t(height);
    slot.baseBlock = sbp;
    slot.bufferWidth = sbw;
    slot.pending = true;
    slot.age = 0;
    s.nextSlot ^= 1;
    s.copiedThisVsync = true;
    if (readTraceEnabled() && s.traces.depthCopies < kMaxDepthCopyTraceLines) {
        ++s.traces.depthCopies;
        std::fprintf(stderr, "[gs read] depth copy of bp %x bw %u: %dx%d at scale %.2f\n", sbp, sbw, width, height,
                     double(target->scale));
    }
    return true;
}

void noteReadbackSource()
{
    BridgeState& s = bridgeState();
    const GSRenderer* renderer = openRenderer();
    if (!renderer)
        return;
    s.noted = true;
    s.notedBase = registerField(renderer->env.BITBLTBUF, 0, 14);
    s.notedWidth = registerField(renderer->env.BITBLTBUF, 16, 6);
}

void collectDepthSlots()
{
    BridgeState& s = bridgeState();
    // Whether a copy was in flight over the V-blank period that ends here: a
    // copy collected now stays valid for the next period.
    const bool inFlight = s.slots[0].pending || s.slots[1].pending;
    for (DepthCopySlot& slot : s.slots) {
        if (slot.pending && slot.age >= kForcedCollectAge)
            collectSlot(slot);
        else if (slot.pending && slot.age >= 1 && slotReady(slot))
            collectSlot(slot);
        if (slot.pending)
            ++slot.age;
    }
    if (!inFlight && !s.copiedThisVsync)
        s.lateReads.invalidateDepthCopy();
    s.copiedThisVsync = false;

    GSRenderer* renderer = openRenderer();
    if (s.noted && renderer) {
        s.noted = false;
        // The software renderer's workers may still be writing GS memory;
        // the V-sync waits for them anyway, so waiting here first costs no
        // more and the copy holds whole draws.
        if (auto* software = dynamic_cast<isa_native::GSRendererSW*>(renderer))
            software->SyncWorkers();
        s.lateReads.publishSnapshot(renderer->mem.memoryBase, s.notedBase, s.notedWidth);
    } else {
        s.lateReads.invalidateSnapshot();
    }
}

void releaseDepthCopies()
{
    BridgeState& s = bridgeState();
    for (DepthCopySlot& slot : s.slots) {
        deleteFence(slot);
        slot.readback.reset();
        slot.width = slot.height = slot.baseBlock = slot.bufferWidth = 0;
        slot.pending = false;
        slot.age = 0;
        releaseDepthCopyFence(slot);
    }
}

} // namespace kelvanegs
