// The layer's device on the test GL context (surfaceless llvmpipe), and
// readback of a texture's pixels through a staging copy.
#pragma once

#include "D3D11LayerScript.h"
#include "GLTestSupport.h"

#include "d3d11.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A plain GL draw on the layer's context, without the layer's sampler
// objects and fixed-function state (its default culls GL's
// counter-clockwise strips) and with GL's own clip conventions for its time.
// The layer sets all of its fixed-function state again at its next draw.
template <typename Draw>
auto DrawWithPlainGl(Draw draw)
{
    for (GLuint unit = 0; unit < 8; unit++)
        glBindSampler(unit, 0);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    auto result = draw();
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    LayerScript().foreignGlStateChanges++;
    return result;
}

// The pipeline of one draw; empty lists and null members stay unbound.
struct LayerDrawState {
    ID3D11RenderTargetView* target = nullptr;
    UINT width = 0;
    UINT height = 0;
    ID3D11InputLayout* inputLayout = nullptr;
    ID3D11Buffer* vertices = nullptr;
    UINT stride = 0;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    std::vector<ID3D11Buffer*> vsConstants;
    std::vector<ID3D11Buffer*> psConstants;
    std::vector<ID3D11ShaderResourceView*> textures;
    ID3D11SamplerState* sampler = nullptr;
};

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

    // Binds the state (the target cleared to clear) and draws.
    void Draw(const LayerDrawState& s, UINT vertexCount, const float clear[4])
    {
        context->ClearRenderTargetView(s.target, clear);
        ID3D11RenderTargetView* targets[] = {s.target};
        context->OMSetRenderTargets(1, targets, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, static_cast<float>(s.width), static_cast<float>(s.height), 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetInputLayout(s.inputLayout);
        ID3D11Buffer* buffers[] = {s.vertices};
        const UINT offset = 0;
        context->IASetVertexBuffers(0, 1, buffers, &s.stride, &offset);
        context->IASetPrimitiveTopology(s.topology);
        context->VSSetShader(s.vs, nullptr, 0);
        context->PSSetShader(s.ps, nullptr, 0);
        if (!s.vsConstants.empty())
            context->VSSetConstantBuffers(0, static_cast<UINT>(s.vsConstants.size()), s.vsConstants.data());
        if (!s.psConstants.empty())
            context->PSSetConstantBuffers(0, static_cast<UINT>(s.psConstants.size()), s.psConstants.data());
        if (!s.textures.empty())
            context->PSSetShaderResources(0, static_cast<UINT>(s.textures.size()), s.textures.data());
        ID3D11SamplerState* samplers[] = {s.sampler};
        context->PSSetSamplers(0, 1, samplers);
        context->Draw(vertexCount, 0);
    }

    ComRef<ID3D11Buffer> Buffer(UINT bind, UINT bytes, const void* data)
    {
        const D3D11_BUFFER_DESC desc = {bytes, D3D11_USAGE_DEFAULT, bind, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
        ComRef<ID3D11Buffer> buffer;
        EXPECT_EQ(device->CreateBuffer(&desc, &initial, buffer.put()), S_OK);
        return buffer;
    }

    // A float texture's pixels, row 0 first.
    std::vector<float> ReadBackFloats(ID3D11Texture2D* texture)
    {
        const std::vector<uint8_t> raw = ReadBack(texture);
        std::vector<float> pixels(raw.size() / 4);
        std::memcpy(pixels.data(), raw.data(), pixels.size() * 4);
        return pixels;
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
