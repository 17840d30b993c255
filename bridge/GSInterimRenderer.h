// The renderer that stands in for the hardware and software renderers until
// they exist: the GS state's flushed draws are drawn into its own memory by
// the runtime's CPU back end, and each display circuit is read from that
// memory into a pooled texture for the renderer base's merge.
#pragma once

#include "Renderers/Common/GSRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

class GSCpuBackend;

class GSInterimRenderer final : public GSRenderer {
public:
    GSInterimRenderer();
    ~GSInterimRenderer() override;

    void DrawPrimitives() override;
    void DiscardCachedTextures(bool sources, bool targets, bool hashCache) override;
    GSTexture* RenderDisplayOutput(int circuit, float& scale, int& verticalOffset) override;
    void ReleaseDrawResources() override;
    void OnLocalMemoryWrite(const BITBLTBUFRegister&, const GSRect&) override { ++memoryWrites; }
    void ResetGS(bool hardReset) override;

    // Registers it for every code but 11 (the null renderer).
    static void Register();

private:
    // What a display texture was last read from: the same circuit over
    // unchanged memory keeps its texture as it is.
    struct DisplaySource {
        uint64_t fbp = 0, fbw = 0, psm = 0;
        uint64_t memoryWrites = ~uint64_t{0};
        bool operator==(const DisplaySource&) const = default;
    };

    std::unique_ptr<GSCpuBackend> backend;
    GSTexture* displayTextures[2] = {nullptr, nullptr};
    DisplaySource displaySources[2];
    // Every draw, transfer and reset counts: any of them may change what a
    // circuit shows (a loaded state writes the memory after its reset).
    uint64_t memoryWrites = 0;
    std::vector<uint32_t> displayPixels;  // kept: a frame's worth is too big to allocate per V-blank
};
