// Fuzz target: texture-cache source lookup and invalidation over guest
// register values on the recording device. Input: records of one operation
// byte, three 64-bit words (TEX0/TEXA/CLAMP, or BITBLTBUF-style layouts) and
// four 16-bit rectangle edges. Whatever the values, nothing may read or write
// outside GS memory, the unswizzle buffer or a texture.
#include "../GS/RecordingDevice.h"
#include "FuzzSupport.h"
#include "GSActiveConfig.h"
#include "Renderers/HW/GSTextureCache.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kRecordBytes = 33;
constexpr uint32_t kMaxTargets = 12;

int32_t Edge(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<int32_t>(v % 4097);
}

// The recording device stays current across inputs unless a test host
// replaced it; each input gets a cache and a texture pool of its own.
RecordingDevice* CurrentDevice()
{
    if (!GSGetCurrentDevice()) {
        auto owned = std::make_unique<RecordingDevice>();
        owned->logCalls = false;
        GSSetCurrentDevice(std::move(owned));
    }
    return static_cast<RecordingDevice*>(GSGetCurrentDevice());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GSLocalMemory memory;
    RecordingDevice* device = CurrentDevice();
    auto cache = std::make_unique<GSTextureCache>(memory);
    g_texture_cache = cache.get();
    GSTextureCache& tc = *cache;
    const GSConfig saved = ActiveGSConfig;
    for (size_t at = 0; at + kRecordBytes <= size; at += kRecordBytes) {
        const uint8_t op = data[at];
        const uint64_t a = fuzz_support::read64(data + at + 1), b = fuzz_support::read64(data + at + 9), c = fuzz_support::read64(data + at + 17);
        const GSRect r = {Edge(data + at + 25), Edge(data + at + 27), Edge(data + at + 29), Edge(data + at + 31)};
        const uint32_t bp = static_cast<uint32_t>(a & 0x3FFF), bw = static_cast<uint32_t>((a >> 16) & 0x3F);
        const uint32_t psm = static_cast<uint32_t>((a >> 24) & 0x3F);
        const int32_t lod[2] = {static_cast<int32_t>(b & 7), static_cast<int32_t>((b >> 3) & 7)};
        switch (op % 10) {
        case 0:
            tc.FindSourceForDraw(a, b, c, r, (op & 0x10) ? lod : nullptr, c >> 20,
                                 {.otherKind = true,
                                  .possibleShuffle = (op & 0x20) != 0,
                                  .linear = (op & 0x40) != 0,
                                  .needsColor = (op & 0x80) != 0});
            break;
        case 1:
            tc.FindDepthSourceForDraw(a, b, c, r, c >> 20,
                                      {.otherKind = (op & 0x10) != 0,
                                       .possibleShuffle = (op & 0x20) != 0,
                                       .linear = (op & 0x40) != 0,
                                       .needsAlpha = (op & 0x80) != 0,
                                       .attachPalette = (op & 0x10) != 0});
            break;
        case 2: tc.InvalidateWrittenMemory(GSAddressHelper::Make(bp, bw, psm), r, op & 0x10); break;
        case 3: tc.InvalidateForGuestRead(bp, bw, psm, r, op & 0x10); break;
        case 4: {
            if (tc.targets[0].size() + tc.targets[1].size() >= kMaxTargets)
                break;
            const int kind = (op >> 4) & 1;
            auto* t = new GSTextureCache::Target(bp, bw, psm, kind);
            const int32_t w = 1 + static_cast<int32_t>(b % 1024), h = 1 + static_cast<int32_t>((b >> 10) % 1024);
            t->texture = device->AcquireRenderTarget(
                w, h, kind ? GSTexture::PixelFormat::DepthStencil : GSTexture::PixelFormat::Color, false);
            if (!t->texture) {
                delete t;
                break;
            }
            t->unscaledSize[0] = w;
            t->unscaledSize[1] = h;
            t->ExtendValidRect({0, 0, std::min(r.x1, w), std::min(r.y1, h)}, true);
            t->drawn = {0, 0, std::min(r.x0, w), std::min(r.y0, h)};
            t->colorValid = c & 1;
            t->alphaLowValid = (c >> 1) & 1;
            t->alphaHighValid = (c >> 2) & 1;
            t->is32Bit = (c >> 3) & 1;
            t->used = 1;
            t->age = static_cast<int32_t>((c >> 4) & 3);
            t->lastDraw = static_cast<int64_t>((c >> 8) & 0xFF);
            tc.AdoptTarget(t);
            if (c & 0x10000)
                t->AddDirtyArea(r, psm, bw, static_cast<uint32_t>(c >> 17) & 15, 0);
            break;
        }
        case 5:
            tc.InvalidateTargetsInBlockRange(bp, static_cast<uint32_t>(b & 0x7FFF), psm, bw,
                                             static_cast<uint32_t>(c), op & 0x10);
            break;
        case 6: tc.UpdateTargetChannelValidity(op & 0x10 ? 1 : 0, bp, psm, static_cast<uint32_t>(c), op & 0x20); break;
        case 7: tc.FindTargetCovering(bp, bw, op & 0x10 ? 1 : 0, static_cast<uint32_t>(b & 0x7FFF)); break;
        case 8: tc.AgeEntries(); break;
        case 9:
            ActiveGSConfig.TexturePreloading = static_cast<uint8_t>(a % 3);
            ActiveGSConfig.TextureInsideTargetLevel = static_cast<uint8_t>((a >> 2) % 3);
            ActiveGSConfig.ReadbackMode = static_cast<uint8_t>((a >> 4) % 3);
            ActiveGSConfig.DepthIsolation = (a >> 6) & 1;
            ActiveGSConfig.TargetsFor4BitTextures = (a >> 7) & 1;
            ActiveGSConfig.PaletteTextures = (a >> 8) & 1;
            ActiveGSConfig.RemoveRepeatingSources = (a >> 9) & 1;
            ActiveGSConfig.setOption(GSOptionHardwareMipmapping, (a >> 10) & 1);
            break;
        }
    }
    cache.reset();
    g_texture_cache = nullptr;
    ActiveGSConfig = saved;
    // The pool goes with the cache: a texture it kept would carry one input
    // into the next, so a crash could need both to replay. What the device
    // was asked goes too, or it would grow input after input.
    device->PurgePool();
    device->ForgetRecords();
    return 0;
}
