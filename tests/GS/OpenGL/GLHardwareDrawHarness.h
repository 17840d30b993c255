// Draws GS vertices through the hardware-draw shaders on the test context:
// the vertex constants map GS pixels onto the target at scale 1, and every
// texture the pixel stage reads sits on its unit (source 0, palette 1, target
// copy 2, primitive-id image 3, depth copy 4).
#pragma once

#include "GLShaderHarness.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <functional>

std::string HardwareVertexSource(const ShaderMacros& macros);
std::string HardwarePixelSource(const ShaderMacros& macros);

struct HardwareDraw {
    HardwareDraw();
    ShaderMacros vs;
    ShaderMacros ps;
    std::vector<DrawVertex> vertices;
    HWVertexConstants cbVs{};
    HWPixelConstants cbPs{}; // STScale and ScaledScaleFactor start at 1
    int width = 4;
    int height = 4;
    // The source: RGBA 0-1 texels, texWidth x texHeight (0: the target's
    // size); all 1 when empty.
    std::vector<float> texture;
    int texWidth = 0;
    int texHeight = 0;
    bool linear = false;
    // Palette entries (RGBA 0-1), one row.
    std::vector<float> palette;
    // The target before the draw, also its copy on unit 2.
    RGBA clear = {0, 0, 0, 0};
    // The depth copy's value at every pixel.
    float storedDepth = 1.0f;
    // The primitive-id image's value at every pixel.
    float primMin = 0.0f;
    // Expanding stages: the vertices go to storage buffer 2 (indices for
    // antialiased triangles to 3) and these ids are drawn with no attributes.
    std::vector<uint32_t> expandIds;
    std::vector<uint32_t> indexWords;
    // More GL state for the draw (blending), set after the target is bound.
    std::function<void()> state;
};

// The vertex constants that map GS pixels (12.4) onto the target and the
// texture, where the draw left them unset.
void FitToTarget(HardwareDraw& d);
int TextureWidth(const HardwareDraw& d);
int TextureHeight(const HardwareDraw& d);

// Draws the vertices as triangles into an RGBA32F target of width x height.
DrawResult DrawHardware(HardwareDraw d);

// Sets a selector macro, replacing an earlier value.
void SetMacro(ShaderMacros& macros, const char* name, int value);
// A source texture of one texel (bytes) everywhere.
void FillTexture(HardwareDraw& d, std::array<float, 4> bytes);

// A GS vertex at (x, y) in 12.4 units.
DrawVertex GSVertexAt(uint16_t x, uint16_t y, std::array<uint8_t, 4> rgba = {255, 0, 0, 255});

// A 4 x 4 quad over a 16 x 4 source whose texel column x holds x * x in
// every channel: 4 texels per pixel across, 1 down, shifted by uOffset (12.4
// units); DECAL with sw_aniso = samples (0: off).
HardwareDraw AnisotropicDraw(int samples, uint16_t uOffset);
