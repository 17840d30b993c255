// The null renderer (code 11): takes every draw and presents nothing.
#pragma once

#include "GSRenderer.h"

class GSRendererNull final : public GSRenderer {
public:
    void DrawPrimitives() override {}
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
};
