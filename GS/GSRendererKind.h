// The renderer codes of the GS settings and the front end.
#pragma once

#include <cstdint>

enum class RendererKind : uint8_t {
    D3D11 = 3,
    Null = 11,
    OpenGL = 12,
    Software = 13,
    Vulkan = 14,
    D3D12 = 15,  // served by an OpenGL device under the name "D3D12"
    Automatic = 0xFF,
};
