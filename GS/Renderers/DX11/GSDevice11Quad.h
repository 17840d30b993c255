// The convert and present vertex and the quad the utility draws and the
// stencil mask of destination alpha draw with.
#pragma once

#include "GSRect.h"

#include <cstdint>

struct QuadVertex {
    float x, y, z, w;
    float u, v;
    uint32_t pad[2];
};
static_assert(sizeof(QuadVertex) == 32);

// Four triangle-strip vertices: top-left, top-right, bottom-left,
// bottom-right, from a target rectangle in pixels.
inline void BuildQuad(const GSRectF& source, const GSRectF& target, float width, float height, QuadVertex* out)
{
    const float left = 2.0f * target.x0 / width - 1.0f;
    const float right = 2.0f * target.x1 / width - 1.0f;
    const float top = 1.0f - 2.0f * target.y0 / height;
    const float bottom = 1.0f - 2.0f * target.y1 / height;
    out[0] = {left, top, 0.5f, 1.0f, source.x0, source.y0, {}};
    out[1] = {right, top, 0.5f, 1.0f, source.x1, source.y0, {}};
    out[2] = {left, bottom, 0.5f, 1.0f, source.x0, source.y1, {}};
    out[3] = {right, bottom, 0.5f, 1.0f, source.x1, source.y1, {}};
}
