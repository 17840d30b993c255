// The primitive the CPU back end's benchmarks start from: a 640-wide 32-bit
// frame with a 32-bit depth buffer, depth test ALWAYS, colour (200, 100, 50, 0x80).
#pragma once

#include "graphics/GSRasterBackend.h"

inline GSRasterPrimitive basePrimitive(uint8_t type, uint8_t count)
{
    GSRasterPrimitive p;
    p.count = count;
    p.attributes.type = type;
    p.context.FBW = 10;
    p.context.PSM = kPsmC32;
    p.context.SCAX1 = 639;
    p.context.SCAY1 = 447;
    p.context.ZBP = 150;
    p.context.ZPSM = kPsmZ32;
    p.context.TEST = 1ull << 17;
    for (auto& v : p.vertices)
        v.R = 200, v.G = 100, v.B = 50, v.A = 0x80;
    return p;
}
