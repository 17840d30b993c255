// The renderer codes of the GS settings and the front end.
#pragma once

#include <cstdint>

enum class RendererKind : uint8_t {
    DX11 = 3,
    Null = 11,
    OpenGL = 12,
    SW = 13,
    Vulkan = 14,
    // Served by an OpenGL device.
    DX12 = 15,
    Auto = 255,
};
