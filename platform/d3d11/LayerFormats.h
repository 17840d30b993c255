// DXGI formats as OpenGL 4.5 stores them: R32G8X24 as DEPTH32F_STENCIL8,
// A8_UNORM as R8 swizzled to alpha, BC formats compressed.
#pragma once

#include "dxgiformat.h"

#include <glad/gl.h>

struct LayerFormat {
    GLenum internalFormat = 0;
    GLenum format = 0; // of uploads and readbacks
    GLenum type = 0;
    // Bytes of one pixel, or of one 4x4 block when compressed.
    unsigned bytes = 0;
    bool compressed = false;
    bool depthStencil = false;
    bool alphaOnly = false;
    // Vertex attributes: components, and whether they stay integers.
    int components = 0;
    bool integer = false;
    bool normalized = false;
};

// Null for a format the layer does not know.
const LayerFormat* FindLayerFormat(DXGI_FORMAT format);
