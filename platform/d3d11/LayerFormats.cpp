/*
 * Translates a DXGI format into what OpenGL needs to store, upload and read back such a texture,
 * or to fetch it as a vertex attribute. A switch picks one of the function's own constant entries
 * and returns its address. Nothing is allocated or changed, so calls may come in any order, and
 * callers may keep the pointer for the program's lifetime but must not free it.
 */
#include "LayerFormats.h"

// The entries are filled by position in LayerFormat's field order, so a field inserted mid-struct
// shifts the values behind it in these lists.
const LayerFormat* FindLayerFormat(DXGI_FORMAT format)
{
    // Depth-stencil readbacks keep both parts: the 8 bytes of GL's packed
    // FLOAT_32_UNSIGNED_INT_24_8_REV match D3D11's R32G8X24 layout.
    static constexpr LayerFormat kRgba8 = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false, false, 4, false, true};
    // Integer textures need the _INTEGER transfer formats; GL refuses a transfer between plain
    // GL_RGBA and an integer texture.
    static constexpr LayerFormat kRgba8ui = {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, false, false, false, 4, true, false};
    // Stored like kRgba8; only the byte order of uploads and readbacks differs.
    static constexpr LayerFormat kBgra8 = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, 4, false, true};
    // The _REV type puts red in the lowest 10 bits, as DXGI does.
    static constexpr LayerFormat kRgb10a2 = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, false, false, 4, false, true};
    static constexpr LayerFormat kRgba16f = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, false, false, 4, false, false};
    static constexpr LayerFormat kRgba16 = {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false, false, false, 4, false, true};
    static constexpr LayerFormat kRgba32f = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, false, false, 4, false, false};
    static constexpr LayerFormat kRgba32ui = {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16, false, false, false, 4, true, false};
    static constexpr LayerFormat kRg32f = {GL_RG32F, GL_RG, GL_FLOAT, 8, false, false, false, 2, false, false};
    static constexpr LayerFormat kRg16ui = {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 4, false, false, false, 2, true, false};
    static constexpr LayerFormat kDepth = {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8, false, true, false, 0, false, false};
    static constexpr LayerFormat kR32f = {GL_R32F, GL_RED, GL_FLOAT, 4, false, false, false, 1, false, false};
    static constexpr LayerFormat kR32ui = {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, false, false, false, 1, true, false};
    static constexpr LayerFormat kR16ui = {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2, false, false, false, 1, true, false};
    static constexpr LayerFormat kR8 = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, 1, false, true};
    // Same storage as kR8; alphaOnly alone tells them apart.
    static constexpr LayerFormat kA8 = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, true, 1, false, true};
    // Bytes count per 4x4 block: a 256x256 BC1 level is 64 * 64 * 8 = 32768 bytes. The zero format
    // and type mean there is no per-pixel transfer.
    static constexpr LayerFormat kBc1 = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true};
    static constexpr LayerFormat kBc2 = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true};
    static constexpr LayerFormat kBc3 = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true};
    static constexpr LayerFormat kBc7 = {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 16, true};
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM: return &kRgba8;
    case DXGI_FORMAT_R8G8B8A8_UINT: return &kRgba8ui;
    case DXGI_FORMAT_B8G8R8A8_UNORM: return &kBgra8;
    case DXGI_FORMAT_R10G10B10A2_UNORM: return &kRgb10a2;
    case DXGI_FORMAT_R16G16B16A16_FLOAT: return &kRgba16f;
    case DXGI_FORMAT_R16G16B16A16_UNORM: return &kRgba16;
    case DXGI_FORMAT_R32G32B32A32_FLOAT: return &kRgba32f;
    case DXGI_FORMAT_R32G32B32A32_UINT: return &kRgba32ui;
    case DXGI_FORMAT_R32G32_FLOAT: return &kRg32f;
    case DXGI_FORMAT_R16G16_UINT: return &kRg16ui;
    // The typeless name, used for a texture with several views, shares the entry of the typed one.
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT: return &kDepth;
    case DXGI_FORMAT_R32_FLOAT: return &kR32f;
    case DXGI_FORMAT_R32_UINT: return &kR32ui;
    case DXGI_FORMAT_R16_UINT: return &kR16ui;
    case DXGI_FORMAT_R8_UNORM: return &kR8;
    case DXGI_FORMAT_A8_UNORM: return &kA8;
    case DXGI_FORMAT_BC1_UNORM: return &kBc1;
    case DXGI_FORMAT_BC2_UNORM: return &kBc2;
    case DXGI_FORMAT_BC3_UNORM: return &kBc3;
    case DXGI_FORMAT_BC7_UNORM: return &kBc7;
    default: return nullptr;
    }
}
