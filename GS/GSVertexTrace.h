// The per-draw summary of the queued vertices: bounds of colour, position
// with fog and texture coordinates, which of them are constant, whether a
// perspective coordinate came out as NaN, and the draw's filtering and LOD
// range. Measured once per draw before the renderer draws it.
#pragma once

#include "GSDrawTypes.h"

#include <cstdint>

class GSState;

class VertexTrace {
public:
    struct Bounds {
        int32_t rgba[4];
        float xyzf[4];  // x and y in pixels from XYOFFSET, z, fog
        float uvq[4];
    };
    using ScanBounds = void (*)(VertexTrace&, const GSDrawVertex*, const uint16_t*, uint32_t);

    // Equal-word bits.
    static constexpr uint32_t kEqualRgba = 0xFFFF;
    static constexpr uint32_t kEqualX = 1u << 16, kEqualY = 1u << 17, kEqualZ = 1u << 18, kEqualF = 1u << 19;
    static constexpr uint32_t kEqualQ = 1u << 22;

    // Filter bits.
    static constexpr uint32_t kMagLinear = 1, kMinLinear = 2, kLinear = 4, kOptLinear = 8;

    void Bind(GSState* owner);
    void Measure(const GSDrawVertex* vertices, const uint16_t* indices, uint32_t vertexCount, uint32_t indexCount,
                 int32_t primClass);

    uint8_t overflowReported;
    GSState* owner;
    ScanBounds minMaxTable[64];
    int32_t primClass;
    Bounds min, max;
    int32_t alphaMin, alphaMax, alphaMinFull, alphaMaxFull;
    uint8_t alphaValid;
    uint32_t equal;
    uint32_t nan;
    uint32_t filter;
    float lodMin, lodMax;
};
