// The renderer's snapshot step after the present and its pixel capture.
#include "GSRenderer.h"

void GSRenderer::OnVSyncCaptures() {}

bool GSRenderer::CaptureOutputPixels(uint32_t, uint32_t, bool, bool, uint32_t*, uint32_t*, std::vector<uint32_t>*)
{
    return false;
}
