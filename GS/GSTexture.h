// The device texture of the GS renderer. So far only what its first users
// need: the pixel-format codes and destruction through the base by an owner.
#pragma once

#include <cstdint>

class GSTexture {
public:
    enum class PixelFormat : uint8_t {
        Invalid = 0,
        Color = 1,
        ColorHQ = 2,
        ColorHDR = 3,
        ColorClip = 4,
        DepthStencil = 5,
        DepthColor = 6,
        UNorm8 = 7,
        UInt16 = 8,
        UInt32 = 9,
        PrimID = 10,
        BC1 = 11,
        BC2 = 12,
        BC3 = 13,
        BC7 = 14,
    };

    GSTexture() = default;
    GSTexture(const GSTexture&) = delete;
    GSTexture& operator=(const GSTexture&) = delete;
    virtual ~GSTexture() = default;
};
