// A device of the cache tests: creates shader objects from our layer's blobs
// (refusing bytes that are not one) and fails chosen creations.
#pragma once

#include "LayerShaderBlob.h"

#include "d3d11.h"

#include <span>

class RecordingD3DDevice final : public LayerObject<ID3D11Device> {
public:
    bool failVertexShaders = false;
    bool failInputLayouts = false;
    int vertexShaders = 0;
    int pixelShaders = 0;

    HRESULT CreateVertexShader(const void* code, SIZE_T length, ID3D11ClassLinkage*, ID3D11VertexShader** out) override
    {
        vertexShaders++;
        return Make<ID3D11VertexShader>(failVertexShaders, code, length, out);
    }
    HRESULT CreatePixelShader(const void* code, SIZE_T length, ID3D11ClassLinkage*, ID3D11PixelShader** out) override
    {
        pixelShaders++;
        return Make<ID3D11PixelShader>(false, code, length, out);
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC*, UINT, const void* code, SIZE_T length,
                              ID3D11InputLayout** out) override
    {
        return Make<ID3D11InputLayout>(failInputLayouts, code, length, out);
    }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return D3D_FEATURE_LEVEL_11_0; }

private:
    template <typename T>
    struct Object final : LayerObject<T> {};
    template <typename T>
    static HRESULT Make(bool fail, const void* code, SIZE_T length, T** out)
    {
        *out = nullptr;
        if (fail || !LayerShaderBlob::Decode({static_cast<const uint8_t*>(code), length}))
            return E_INVALIDARG;
        *out = new Object<T>();
        return S_OK;
    }
};
