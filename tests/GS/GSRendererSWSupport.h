// The software renderer's test fixture: the renderer made by the GS front end
// for code 13 over the recording device, GIF streams drawn through the GS
// state, the records it queues as the draw path hands them over, and a
// rasterizer that holds queued draws until the renderer waits for it.
#pragma once

#include "GSFrontEndSupport.h"
#include "ObservingRasterizer.h"
#include "Renderers/SW/GSRendererSW.h"
#include "SoftwarePageUse.h"

#include <memory>
#include <vector>

namespace swtest {

using isa_native::GSRendererSW;

// Queued draws stay queued, so "the workers are busy", until a wait draws them.
class HeldRasterizer final : public isa_native::IRasterizer {
public:
    void SubmitDraw(const isa_native::GSRasterizerDataPtr& data) override { held.push_back(data); }
    void WaitForWorkers() override
    {
        for (auto& d : held)
            single.DrawNow(*d);
        held.clear();
        waits++;
    }
    bool AreWorkersIdle() override { return held.empty(); }
    int CountDrawnPixels(bool reset) override { return single.CountDrawnPixels(reset); }
    void PrintDrawStats() override {}

    isa_native::GSSingleRasterizer single;
    std::vector<isa_native::GSRasterizerDataPtr> held;
    int waits = 0;
};

// What one queued record carried.
struct QueuedDraw {
    GSScanlineKey key;
    GSScanlineDrawParams params;
    int32_t bbox[4];
    int32_t syncLevel;
    std::vector<GSVertexSW> vertices;
    GSTextureCacheSW::Texture* texture;
    int levels;  // texture-list entries before the end
};

class SoftwareRendererTest : public frontend::FrontEndTest {
protected:
    void StartRenderer(int threads = 0)
    {
        GSRegisterSoftwareRenderer();
        GSConfig config;
        config.SoftwareThreads = static_cast<uint16_t>(threads);
        // The display geometry tells the renderers apart by the configured code.
        config.RendererCode = 13;
        ASSERT_TRUE(Start(13, config));
        r = dynamic_cast<GSRendererSW*>(GSGetCurrentRenderer());
        ASSERT_NE(r, nullptr);
        ObserveSubmissions(*r, [this](const GSRendererSW::SharedData& d) {
            QueuedDraw q;
            q.key = d.scanlineParams.key;
            q.params = d.scanlineParams;
            std::copy(d.bbox, d.bbox + 4, q.bbox);
            q.syncLevel = d.syncLevel;
            q.vertices.assign(d.vertices, d.vertices + d.vertexCount);
            q.texture = d.textures[0].texture;
            q.levels = 0;
            while (q.levels < GSRendererSW::kMaxLevels && d.textures[q.levels].texture)
                q.levels++;
            queued.push_back(q);
        });
    }
    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartRenderer();
    }
    // The renderer's rasterizer replaced by a held one, still observed.
    HeldRasterizer& HoldDraws()
    {
        auto held = std::make_unique<HeldRasterizer>();
        HeldRasterizer& h = *held;
        static_cast<ObservingRasterizer&>(*r->m_rc).inner = std::move(held);
        return h;
    }
    void Send(const gsstate::GifStream& s)
    {
        r->TransferGIFPath3(s.Data(), s.Units());
        r->FlushForReason(GSFlushIdle);
    }

    GSRendererSW* r = nullptr;
    std::vector<QueuedDraw> queued;
};

// Register values.
inline uint64_t Rgbaq(uint32_t r, uint32_t g, uint32_t b, uint32_t a, float q = 1.0f)
{
    uint32_t qb;
    std::memcpy(&qb, &q, 4);
    return r | (g << 8) | (b << 16) | (uint64_t{a} << 24) | (uint64_t{qb} << 32);
}
inline uint64_t St(float s, float t)
{
    uint32_t sb, tb;
    std::memcpy(&sb, &s, 4);
    std::memcpy(&tb, &t, 4);
    return sb | (uint64_t{tb} << 32);
}
inline uint64_t Uv(uint32_t u, uint32_t v) { return u | (uint64_t{v} << 16); }
inline uint64_t Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t tcc = 1,
                     uint32_t tfx = 0)
{
    return tbp | (uint64_t{tbw} << 14) | (uint64_t{psm} << 20) | (uint64_t{tw} << 26) | (uint64_t{th} << 30) |
           (uint64_t{tcc} << 34) | (uint64_t{tfx} << 35);
}
inline uint64_t Zbuf(uint32_t zbp, uint32_t psm, bool zmsk)
{
    return zbp | (uint64_t{psm} << 24) | (uint64_t{zmsk} << 32);
}
inline uint64_t TestReg(uint32_t ate, uint32_t atst, uint32_t aref, uint32_t afail, uint32_t date, uint32_t zte,
                     uint32_t ztst)
{
    return ate | (atst << 1) | (aref << 4) | (afail << 12) | (date << 14) | (zte << 16) | (uint64_t{ztst} << 17);
}
inline uint64_t Clamp(uint32_t wms, uint32_t wmt, uint32_t minu, uint32_t maxu, uint32_t minv = 0, uint32_t maxv = 0)
{
    return wms | (wmt << 2) | (uint64_t{minu} << 4) | (uint64_t{maxu} << 14) | (uint64_t{minv} << 24) |
           (uint64_t{maxv} << 34);
}

} // namespace swtest
