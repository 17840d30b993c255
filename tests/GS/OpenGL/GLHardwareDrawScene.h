// Small hardware draws built as HWDrawSetup values for the OpenGL device
// tests: GS vertices by pixel, rectangles as two triangles, and vertex
// constants that map GS pixels onto the target.
#pragma once

#include "GSDrawTypes.h"
#include "Renderers/Common/GSTexture.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

using Colour = std::array<uint8_t, 4>;

inline uint32_t Word(Colour c) { return c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24); }

// A vertex at pixel (x, y); UV in 12.4 units like XY.
inline GSDrawVertex Vertex(int x, int y, Colour c, uint32_t z = 0)
{
    GSDrawVertex v{};
    v.X = static_cast<uint16_t>(x * 16);
    v.Y = static_cast<uint16_t>(y * 16);
    std::copy(c.begin(), c.end(), v.RGBA);
    v.Q = 1.0f;
    v.Z = z;
    v.UV = static_cast<uint32_t>(x * 16) | (static_cast<uint32_t>(y * 16) << 16);
    v.FOG = 255;
    return v;
}

// One draw: flat untextured triangles by default, no depth or stencil test,
// the whole target writable; the vertex constants map GS pixels onto it.
struct Scene {
    std::vector<GSDrawVertex> verts;
    std::vector<uint16_t> indices;
    std::vector<uint64_t> drawlist;
    std::vector<GSRect> bounds;
    HWDrawSetup s;

    Scene(GSTexture* rt, GSTexture* ds)
    {
        s.Clear();
        s.rt = rt;
        s.ds = ds;
        const GSTexture* sized = rt ? rt : ds;
        const int w = sized->width, h = sized->height;
        s.scissor = s.drawarea = s.samplearea = {0, 0, w, h};
        s.topology = HWDrawSetup::Triangle;
        s.indices_per_prim = 3;
        s.colormask = 15;
        s.depth.ztst = DepthStencilSelector::Always;
        s.ps.tfx = 4;
        s.ps.tcc = 1;
        s.ps.fst = 1;
        s.vs.fst = 1;
        s.cb_vs.vertex_scale[0] = 2.0f / (16.0f * w);
        s.cb_vs.vertex_scale[1] = 2.0f / (16.0f * h);
        s.cb_vs.vertex_offset[0] = s.cb_vs.vertex_offset[1] = 1.0f;
        s.cb_vs.texture_scale[0] = 1.0f / (16.0f * w);
        s.cb_vs.texture_scale[1] = 1.0f / (16.0f * h);
        s.cb_vs.max_depth = 0xFFFFFFFFu;
        s.cb_ps.TA_MaxDepth_Af[3] = 1.0f;
        s.cb_ps.STScale[0] = s.cb_ps.STScale[1] = 1.0f;
    }
    // Two triangles over pixels [x0, x1) x [y0, y1).
    void Rect(int x0, int y0, int x1, int y1, Colour c, uint32_t z = 0)
    {
        const uint16_t b = static_cast<uint16_t>(verts.size());
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
            verts.push_back(Vertex(x, y, c, z));
        for (uint16_t i : {0, 1, 2, 1, 2, 3})
            indices.push_back(static_cast<uint16_t>(b + i));
    }
    // Blending ONE/ONE for colour, alpha as the shader writes it.
    void BlendOneOne()
    {
        s.blend.enable = 1;
        s.blend.src_factor = s.blend.dst_factor = BlendSelector::One;
        s.blend.src_factor_alpha = BlendSelector::One;
        s.blend.dst_factor_alpha = BlendSelector::Zero;
    }
    HWDrawSetup& Done()
    {
        s.verts = verts.data();
        s.nverts = static_cast<uint32_t>(verts.size());
        s.indices = indices.data();
        s.nindices = static_cast<uint32_t>(indices.size());
        if (!drawlist.empty()) {
            s.drawlist = &drawlist;
            s.drawlist_bbox = &bounds;
        }
        return s;
    }
};

