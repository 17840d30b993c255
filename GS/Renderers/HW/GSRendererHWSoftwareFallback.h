// What the hardware renderer's software fallback keeps between calls: the
// converted vertices, one software texture per mip level and the rasterizer.
#pragma once

#include "GSRendererHW.h"
#include "Renderers/SW/GSRasterizer.h"
#include "Renderers/SW/GSTextureCacheSW.h"

#include <array>
#include <cstdlib>
#include <memory>

struct GSRendererHW::SoftwareFallbackStore {
    ~SoftwareFallbackStore() { std::free(m_sw_vertices); }

    GSVertexSW* m_sw_vertices = nullptr;
    size_t vertexCapacity = 0;
    std::array<std::unique_ptr<GSTextureCacheSW::Texture>, kSoftwareTextureSlots> m_sw_textures;
    std::unique_ptr<isa_native::GSSingleRasterizer> m_sw_rasterizer;
};
