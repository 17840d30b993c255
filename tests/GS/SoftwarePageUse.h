// Whether the software renderer holds no page: once its workers are done, no
// queued draw may keep a frame, depth or texture page counted.
#pragma once

#include "GSMemoryGeometry.h"
#include "Renderers/SW/GSRendererSW.h"

inline bool AllPagesFree(const isa_native::GSRendererSW& renderer)
{
    for (uint32_t page = 0; page < kGSPageCount; page++)
        if (renderer.FrameDepthPageUse(page) != 0 || renderer.TexturePageUse(page) != 0)
            return false;
    return true;
}
