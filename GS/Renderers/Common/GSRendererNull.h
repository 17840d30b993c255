// The null renderer (code 11): takes every draw and presents nothing. Its
// V-sync still empties the recent-transfer list, as every renderer's does.
#pragma once

#include "GSRenderer.h"

class GSRendererNull final : public GSRenderer {
public:
    void DrawPrimitives() override {}
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void OnVSync(int field, bool registersWritten, bool idleFrame) override
    {
        GSRenderer::OnVSync(field, registersWritten, idleFrame);
        recentTransfers.clear();
    }
};
