// The bridge's view of the hardware renderer's own texture cache: set when
// the front end makes a renderer or device, dropped before either goes, so
// that no depth copy reads textures of a freed device.
#include "GsBridgeState.h"

#include "GS.h"
#include "Renderers/Common/GSDevice.h"
#include "Renderers/HW/GSRendererHW.h"

#include <algorithm>

namespace kelvanegs {

namespace {

class RendererTextureCacheView final : public TextureCacheView {
public:
    GSTextureCache* cache = nullptr;

    const DepthTarget* FindDepthTargetCovering(std::uint32_t baseBlock, std::uint32_t bufferWidth,
                                               std::uint32_t block) override
    {
        // A buffer width of 0 is one page wide, as the cache stores it.
        GSTextureCache::Target* t = cache->FindTargetCovering(baseBlock, std::max<std::uint32_t>(bufferWidth, 1), 1, block);
        if (!t)
            return nullptr;
        found.texture = t->texture;
        found.tex0 = static_cast<std::uint32_t>(t->TEX0.u64);
        found.width = t->unscaledSize[0];
        found.height = t->unscaledSize[1];
        found.scale = t->scale;
        return &found;
    }
    std::uint64_t SourceBytes() const override { return cache->sourceBytes; }
    std::uint64_t TargetBytes() const override { return cache->targetBytes; }
    std::uint64_t HashCacheBytes() const override { return cache->hashCacheBytes + cache->replacementBytes; }

private:
    DepthTarget found;
};

RendererTextureCacheView& rendererView()
{
    static RendererTextureCacheView view;
    return view;
}

void followFrontEnd(GSFrontEndEvent event)
{
    RendererTextureCacheView& view = rendererView();
    switch (event) {
    case GSFrontEndEvent::DeviceGoing:
        // The copies in flight are textures and fences of this device.
        releaseDepthCopies();
        bridgeState().copiedThisVsync = false;
        bridgeState().lateReads.invalidateDepthCopy();
        [[fallthrough]];
    case GSFrontEndEvent::RendererGoing:
        view.cache = nullptr;
        setTextureCacheView(nullptr);
        return;
    case GSFrontEndEvent::RendererMade:
    case GSFrontEndEvent::DeviceMade: {
        auto* hardware = dynamic_cast<GSRendererHW*>(GSGetCurrentRenderer());
        view.cache = hardware && GSGetCurrentDevice() ? hardware->TextureCache() : nullptr;
        setTextureCacheView(view.cache ? &view : nullptr);
        return;
    }
    }
}

} // namespace

void followFrontEndRenderers() { GSSetFrontEndListener(followFrontEnd); }

} // namespace kelvanegs
