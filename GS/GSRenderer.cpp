/*
 * Resets the device before the GS state on a hard reset, and keeps both in-use renderer pointers
 * equal through SetInUse.
 */
#include "GSRenderer.h"

GSRenderer* GSRenderer::inUse = nullptr;
int64_t GSDumpFrameNumber = 0;

GSRenderer::~GSRenderer()
{
    if (inUse == this)
        SetInUse(nullptr);
}

void GSRenderer::ResetGS(bool hardReset)
{
    if (hardReset)
        ResetDevice();
    GSState::ResetGS(hardReset);
}

void GSRenderer::SetInUse(GSRenderer* renderer)
{
    inUse = renderer;
    GSRendererInUse = renderer;
}
