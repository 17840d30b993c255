// The renderer that stands in for the hardware and software renderers until
// they exist: the GS state's flushed draws are drawn into its own memory by
// the runtime's CPU back end, and each display circuit is read from that
// memory into a pooled texture for the renderer base's merge.
#pragma once

#include "Renderers/Common/GSRenderer.h"

#include <memory>

class GSCpuBackend;

class GSInterimRenderer final : public GSRenderer {
public:
    GSInterimRenderer();
    ~GSInterimRenderer() override;

    void DrawPrimitives() override;
    void DiscardCachedTextures(bool sources, bool targets, bool hashCache) override;
    GSTexture* RenderDisplayOutput(int circuit, float& scale, int& verticalOffset) override;
    void ReleaseDrawResources() override;

    // Registers it for every code but 11 (the null renderer).
    static void Register();

private:
    std::unique_ptr<GSCpuBackend> backend;
    GSTexture* displayTextures[2] = {nullptr, nullptr};
};
