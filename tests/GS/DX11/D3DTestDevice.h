// The layer's device on the test GL context (surfaceless llvmpipe), and
// readback of a texture's pixels through a staging copy.
#pragma once

#include "GLTestSupport.h"

#include "d3d11.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

struct LayerTestDevice {
    ComRef<ID3D11Device> device;
    ComRef<ID3D11DeviceContext> context;

    LayerTestDevice()
    {
        TestGLContext();
        D3D_FEATURE_LEVEL level{};
        EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    device.put(), &level, context.put()),
                  S_OK);
    }

    ComRef<ID3D11Texture2D> Texture(UINT width, UINT height, DXGI_FORMAT format, UINT bind,
                                    D3D11_USAGE usage = D3D11_USAGE_DEFAULT, const void* pixels = nullptr,
                                    UINT pitch = 0)
    {
        D3D11_TEXTURE2D_DESC desc = {width, height, 1, 1, format, {1, 0}, usage, bind,
                                     usage == D3D11_USAGE_STAGING ? D3D11_CPU_ACCESS_READ : 0u, 0};
        const D3D11_SUBRESOURCE_DATA initial = {pixels, pitch, 0};
        ComRef<ID3D11Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(&desc, pixels ? &initial : nullptr, texture.put()), S_OK);
        return texture;
    }

    // Rows of the texture's pixels as a staging Map(READ) gives them.
    std::vector<uint8_t> ReadBack(ID3D11Texture2D* texture)
    {
        D3D11_TEXTURE2D_DESC desc;
        texture->GetDesc(&desc);
        auto staging = Texture(desc.Width, desc.Height, desc.Format, 0, D3D11_USAGE_STAGING);
        context->CopyResource(staging.get(), texture);
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped) != S_OK)
            return {};
        std::vector<uint8_t> bytes(static_cast<const uint8_t*>(mapped.pData),
                                   static_cast<const uint8_t*>(mapped.pData) + mapped.DepthPitch);
        context->Unmap(staging.get(), 0);
        return bytes;
    }
};
