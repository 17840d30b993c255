// A renderer for the draw-analysis tests: its coverage and walked-lines
// answers are set by the test, and a draw is placed straight into the vertex
// and index records and measured, as the per-draw step would before asking
// the analysis.
#pragma once

#include "Renderers/Common/GSRenderer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace gsanalysis {

class AnalysisRenderer final : public GSRenderer {
public:
    AnalysisRenderer() { SetInUse(this); }
    ~AnalysisRenderer() override { SetInUse(nullptr); }
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override {}
    bool IsCoverageAlphaSupported() override { return coverage; }
    bool AreLinesWalked() const override { return linesWalked; }

    // Queues one draw of the given primitive type and measures it.
    void Queue(uint32_t primType, const std::vector<GSDrawVertex>& vertices, const std::vector<uint16_t>& indices,
               uint64_t primBits = 0)
    {
        env.PRIM = (primType & 7) | primBits;
        primAttributes = &env.PRIM;
        activeEnv = &env;
        SelectCurrentContext();
        while (vertexCapacity < vertices.size() || vertexCapacity < indices.size())
            GrowBuffer();
        if (!vertices.empty())
            std::memcpy(vertexQueue->buffer, vertices.data(), vertices.size() * sizeof(GSDrawVertex));
        vertexQueue->head = vertexQueue->tail = vertexQueue->next = static_cast<uint32_t>(vertices.size());
        if (!indices.empty())
            std::memcpy(indexQueue->buffer, indices.data(), indices.size() * sizeof(uint16_t));
        indexQueue->count = static_cast<uint32_t>(indices.size());
        pairTestsComputed[0] = pairTestsComputed[1] = 0;
        ForgetVertexOrder();
        drawLists.clear();
        primitiveBoxes.clear();
        vertexTrace.primClass = kGSPrimClass[primType & 7];
        vertexTrace.Measure(vertexQueue->buffer, indexQueue->buffer, vertexQueue->next, indexQueue->count,
                            kGSPrimClass[primType & 7]);
    }

    bool coverage = false;
    bool linesWalked = false;
};

// A vertex at (x, y) in 12.4 units.
inline GSDrawVertex Vertex(uint16_t x, uint16_t y)
{
    GSDrawVertex v{};
    v.X = x;
    v.Y = y;
    v.Q = 1.0f;
    v.RGBA[3] = 0x80;
    return v;
}
// The same in whole pixels.
inline GSDrawVertex Pixel(int x, int y) { return Vertex(static_cast<uint16_t>(x * 16), static_cast<uint16_t>(y * 16)); }

// Sequential indices 0 .. n - 1.
inline std::vector<uint16_t> Sequence(size_t n)
{
    std::vector<uint16_t> s(n);
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<uint16_t>(i);
    return s;
}

// Two triangles (a, b, c) and (c, b, d)... of an axis-aligned rectangle from
// pixel corners: vertices appended to v, six indices appended to idx.
inline void AddRect(std::vector<GSDrawVertex>& v, std::vector<uint16_t>& idx, int x0, int y0, int x1, int y1)
{
    const uint16_t base = static_cast<uint16_t>(v.size());
    v.push_back(Pixel(x0, y0));
    v.push_back(Pixel(x1, y0));
    v.push_back(Pixel(x0, y1));
    v.push_back(Pixel(x1, y1));
    for (uint16_t i : {0, 1, 2, 2, 1, 3})
        idx.push_back(static_cast<uint16_t>(base + i));
}

}  // namespace gsanalysis
