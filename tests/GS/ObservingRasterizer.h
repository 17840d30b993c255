// A rasterizer that shows each record the software renderer submits to a
// test before the rasterizer it wraps draws it.
#pragma once

#include "Renderers/SW/GSRendererSW.h"

#include <functional>
#include <memory>

namespace swtest {

using isa_native::GSRendererSW;

// Hands each record the renderer submits to `seen`, then to the rasterizer
// it wraps: the records as the draw path passes them on, textures uploaded.
class ObservingRasterizer final : public isa_native::IRasterizer {
public:
    using Observer = std::function<void(const GSRendererSW::SharedData&)>;
    ObservingRasterizer(std::unique_ptr<isa_native::IRasterizer> inner, Observer seen)
        : inner(std::move(inner)), seen(std::move(seen))
    {}
    void SubmitDraw(const isa_native::GSRasterizerDataPtr& data) override
    {
        seen(static_cast<const GSRendererSW::SharedData&>(*data));
        inner->SubmitDraw(data);
    }
    void WaitForWorkers() override { inner->WaitForWorkers(); }
    bool AreWorkersIdle() override { return inner->AreWorkersIdle(); }
    int CountDrawnPixels(bool reset) override { return inner->CountDrawnPixels(reset); }
    void PrintDrawStats() override { inner->PrintDrawStats(); }

    std::unique_ptr<isa_native::IRasterizer> inner;
    Observer seen;
};

// Wraps the renderer's rasterizer so that `seen` sees every submitted record.
inline void ObserveSubmissions(GSRendererSW& renderer, ObservingRasterizer::Observer seen)
{
    renderer.m_rc = std::make_unique<ObservingRasterizer>(std::move(renderer.m_rc), std::move(seen));
}

}  // namespace swtest
