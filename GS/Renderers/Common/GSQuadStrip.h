// The quads the utility draws of both devices: their vertex, the four strip
// vertices of a rectangle, and the indices that join quads into one strip.
#pragma once

#include "GSRect.h"

#include <cstdint>

struct QuadVertex {
    float x, y, z, w;
    float u, v;
    uint32_t pad[2];
};
static_assert(sizeof(QuadVertex) == 32);

// Where a target's first row lies in clip space: at the top (Direct3D) or at
// the bottom (OpenGL's framebuffers).
enum class QuadRows { TopDown, BottomUp };

// Four triangle-strip vertices: the target's first-row left, first-row
// right, last-row left, last-row right, from a target rectangle in pixels.
inline void BuildQuad(const GSRectF& source, const GSRectF& target, float width, float height, QuadVertex* out,
                      QuadRows rows = QuadRows::TopDown)
{
    const float left = 2.0f * target.x0 / width - 1.0f;
    const float right = 2.0f * target.x1 / width - 1.0f;
    const float first = 2.0f * target.y0 / height, last = 2.0f * target.y1 / height;
    const float top = rows == QuadRows::TopDown ? 1.0f - first : first - 1.0f;
    const float bottom = rows == QuadRows::TopDown ? 1.0f - last : last - 1.0f;
    out[0] = {left, top, 0.5f, 1.0f, source.x0, source.y0, {}};
    out[1] = {right, top, 0.5f, 1.0f, source.x1, source.y0, {}};
    out[2] = {left, bottom, 0.5f, 1.0f, source.x0, source.y1, {}};
    out[3] = {right, bottom, 0.5f, 1.0f, source.x1, source.y1, {}};
}

// A strip of `quads` quads of four vertices each, joined by degenerate
// triangles: four indices for the first quad, six for each after, and the
// last repeated.
inline constexpr uint32_t QuadStripIndexCount(uint32_t quads) { return quads ? 6 * quads - 1 : 0; }
inline void WriteQuadStripIndices(uint32_t quads, uint16_t* out)
{
    for (uint32_t i = 0; i < quads; i++) {
        const uint16_t b = static_cast<uint16_t>(i * 4);
        if (i != 0) {
            *out++ = static_cast<uint16_t>(b - 1);
            *out++ = b;
        }
        for (uint16_t k = 0; k < 4; k++)
            *out++ = static_cast<uint16_t>(b + k);
    }
    if (quads)
        *out = static_cast<uint16_t>(quads * 4 - 1);
}
