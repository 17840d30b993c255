// The hardware renderer with every flushed draw handed to its software
// fallback or to its before-draw fix, over the recording device, and the
// registers its tests draw with.
#pragma once

#include "GSRendererHWTestSupport.h"
#include "GSRendererSWSupport.h"
#include "Renderers/HW/GSRendererHWSoftwareFallback.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace fallbacktest {

using namespace gsstate;
using namespace swtest;

// Every flushed draw goes to the fallback, or to the before-draw fix with
// the skip-draw range, or to what a test draws with.
class FallbackRenderer final : public GSRendererHW {
public:
    void DrawPrimitives() override
    {
        CaptureDrawContext();
        if (beforeCall)
            beforeCall(*this);
        if (draw)
            results.push_back(draw(*this));
        else
            results.push_back(beforeDraw ? RunBeforeDrawFix() : m_sw_fallback(*this, invalidate, record));
        if (afterDraw)
            afterDraw(*this);
    }
    bool beforeDraw = false, invalidate = true, record = true;
    std::vector<bool> results;
    std::function<void(FallbackRenderer&)> beforeCall, afterDraw;
    std::function<bool(FallbackRenderer&)> draw;  // in place of the fallback
};

struct FallbackRig {
    explicit FallbackRig(bool mipmaps = false)
    {
        InitSoftwareVertexConverters();
        auto owned = std::make_unique<RecordingDevice>();
        device = owned.get();
        GSSetCurrentDevice(std::move(owned));
        r = std::make_unique<FallbackRenderer>();
        r->mipmapping = mipmaps;
        r->InitAfterCreate();
        std::memset(r->mem.memoryBase, 0, kGSMemorySize);
        serialAtStart = isa_native::GSRendererSW::s_drawSerial;
    }
    ~FallbackRig()
    {
        r.reset();
        GSSetCurrentDevice(nullptr);
    }
    void Send(const GifStream& s)
    {
        r->TransferGIFPath3(s.Data(), s.Units());
        r->FlushForReason(GSFlushIdle);
    }
    // A render target over the frame with a source taken from it: what the
    // cache must give up once the fallback writes there.
    GSTextureCache::Target* FrameTargetWithSource(uint32_t fbp, uint32_t fbw, uint32_t sourcePsm)
    {
        GSTextureCache::Target* t = AddTestTarget(*g_texture_cache, *device, fbp * 32, fbw, PSM_C_32, 0, 256, 256);
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        AddTestSource(*g_texture_cache, *device, Tex0(fbp * 32, fbw, sourcePsm, 8, 8), t);
        return t;
    }
    bool SourcesLeft() const { return !g_texture_cache->sourceMap.sources.empty(); }
    // Draws handed to the software rasterizer since the rig was made: every
    // one takes a number from the serial the software renderer shares (a
    // declined draw takes none).
    int32_t SoftwareDraws() const { return isa_native::GSRendererSW::s_drawSerial - serialAtStart; }
    // The target is dropped, or its written area is to be read from GS memory.
    bool TargetReadsMemoryAgain(const GSTextureCache::Target* t) const
    {
        const auto& list = g_texture_cache->targets[0];
        for (uint16_t i = list.First(); i; i = list.Next(i))
            if (list[i] == t)
                return !t->dirty.empty();
        return true;
    }
    std::vector<uint8_t> Memory() const { return {r->mem.memoryBase, r->mem.memoryBase + kGSMemorySize}; }

    RecordingDevice* device = nullptr;
    std::unique_ptr<FallbackRenderer> r;
    int32_t serialAtStart = 0;
};

constexpr uint32_t kFbw = 4, kZbp = 0x40, kTbp = 0x1000;

inline uint32_t Pixel(const GSLocalMemory& m, uint32_t bp, uint32_t bw, int x, int y)
{
    return GSLocalMemory::Format(PSM_C_32).ReadPixel(m, x, y, bp, bw);
}

inline void Common(GifStream& s, uint64_t test = TestReg(0, 0, 0, 0, 0, 1, 1), uint32_t fbmsk = 0)
{
    s.AD({{kFRAME_1, Frame(0, kFbw, PSM_C_32, fbmsk)}, {kSCISSOR_1, Scissor(0, 255, 0, 255)}, {kXYOFFSET_1, 0},
          {kTEST_1, test}, {kZBUF_1, Zbuf(kZbp, PSM_Z_32, true)}, {kPRMODECONT, 1}, {kALPHA_1, 0}, {kDTHE, 0},
          {kCOLCLAMP, 1}, {kTEXA, 0x80 | uint64_t{0x80} << 32}, {kSCANMSK, 0}});
}

inline void Sprite(GifStream& s, uint64_t prim, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour = 0x80,
            uint32_t u1 = 64, uint32_t v1 = 64)
{
    s.AD({{kPRIM, prim}, {kRGBAQ, Rgbaq(colour, 255 - colour, 60, 0x60)}, {kUV, Uv(0, 0)},
          {kXYZ2, Xyz(x0 * 16, y0 * 16, 0)}, {kUV, Uv(u1 * 16, v1 * 16)}, {kXYZ2, Xyz(x1 * 16, y1 * 16, 0)}});
}

} // namespace fallbacktest
