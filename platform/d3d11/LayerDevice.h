// The device, its resources and its immediate context over OpenGL 4.5.
#pragma once

#include "LayerFormats.h"
#include "LayerShaderBlob.h"

#include "d3d11.h"

#include <glad/gl.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LayerDevice;

class LayerBuffer final : public LayerObject<ID3D11Buffer, ID3D11Resource, ID3D11DeviceChild> {
public:
    LayerBuffer(const D3D11_BUFFER_DESC& desc, GLuint buffer) : m_desc(desc), m_buffer(buffer) {}
    ~LayerBuffer() override { glDeleteBuffers(1, &m_buffer); }
    void GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = m_desc; }
    const D3D11_BUFFER_DESC& Desc() const { return m_desc; }
    GLuint Name() const { return m_buffer; }

private:
    D3D11_BUFFER_DESC m_desc;
    GLuint m_buffer;
};

// Staging textures have no GL texture: their pixels sit in a buffer that is
// the pack target of copies out of the GPU and the unpack source of copies in.
class LayerTexture final : public LayerObject<ID3D11Texture2D, ID3D11Resource, ID3D11DeviceChild> {
public:
    LayerTexture(const D3D11_TEXTURE2D_DESC& desc, const LayerFormat& format, GLuint texture, GLuint pixelBuffer)
        : m_desc(desc), m_format(format), m_texture(texture), m_pixelBuffer(pixelBuffer)
    {
    }
    ~LayerTexture() override
    {
        glDeleteTextures(1, &m_texture);
        glDeleteBuffers(1, &m_pixelBuffer);
    }
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = m_desc; }
    const D3D11_TEXTURE2D_DESC& Desc() const { return m_desc; }
    const LayerFormat& Format() const { return m_format; }
    GLuint Texture() const { return m_texture; }
    GLuint PixelBuffer() const { return m_pixelBuffer; }
    // Rows of the staging layout: whole pixels or whole 4x4 blocks.
    UINT RowPitch() const;
    UINT Rows() const;

private:
    D3D11_TEXTURE2D_DESC m_desc;
    LayerFormat m_format;
    GLuint m_texture;
    GLuint m_pixelBuffer;
};

template <typename Interface>
class LayerTextureView final : public LayerObject<Interface, ID3D11View, ID3D11DeviceChild> {
public:
    explicit LayerTextureView(LayerTexture* texture) : m_texture(ComRef<LayerTexture>::share(texture)) {}
    LayerTexture* Texture() const { return m_texture.get(); }

private:
    ComRef<LayerTexture> m_texture;
};
using LayerRenderTargetView = LayerTextureView<ID3D11RenderTargetView>;
using LayerShaderResourceView = LayerTextureView<ID3D11ShaderResourceView>;

class LayerSampler final : public LayerObject<ID3D11SamplerState, ID3D11DeviceChild> {
public:
    explicit LayerSampler(GLuint sampler) : m_sampler(sampler) {}
    ~LayerSampler() override { glDeleteSamplers(1, &m_sampler); }
    GLuint Name() const { return m_sampler; }

private:
    GLuint m_sampler;
};

// A texture unit of a combined image sampler and the sampler slot whose
// state it takes.
struct LayerSamplerUse {
    GLuint unit = 0;
    UINT samplerSlot = 0;
};

template <typename Interface>
class LayerShaderObject final : public LayerObject<Interface, ID3D11DeviceChild> {
public:
    LayerShaderObject(GLuint shader, LayerShaderBlob blob, std::vector<LayerSamplerUse> samplers)
        : m_shader(shader), m_blob(std::move(blob)), m_samplers(std::move(samplers))
    {
    }
    ~LayerShaderObject() override { glDeleteShader(m_shader); }
    GLuint Name() const { return m_shader; }
    const LayerShaderBlob& Blob() const { return m_blob; }
    const std::vector<LayerSamplerUse>& Samplers() const { return m_samplers; }

private:
    GLuint m_shader;
    LayerShaderBlob m_blob;
    std::vector<LayerSamplerUse> m_samplers;
};
using LayerVertexShader = LayerShaderObject<ID3D11VertexShader>;
using LayerPixelShader = LayerShaderObject<ID3D11PixelShader>;

struct LayerVertexAttribute {
    GLuint location;
    const LayerFormat* format;
    UINT slot;
    UINT offset;
};

class LayerInputLayout final : public LayerObject<ID3D11InputLayout, ID3D11DeviceChild> {
public:
    explicit LayerInputLayout(std::vector<LayerVertexAttribute> attributes) : m_attributes(std::move(attributes)) {}
    const std::vector<LayerVertexAttribute>& Attributes() const { return m_attributes; }

private:
    std::vector<LayerVertexAttribute> m_attributes;
};

class LayerContext;

class LayerDevice final : public LayerObject<ID3D11Device> {
public:
    // Null when no GL 4.5 context is current.
    static LayerDevice* Create(D3D_FEATURE_LEVEL level);
    ~LayerDevice() override;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const void* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const void* desc, ID3D11RenderTargetView** view) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) override;
    HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override;
    HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                              SIZE_T length, ID3D11InputLayout** layout) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_level; }
    void GetImmediateContext(ID3D11DeviceContext** context) override;

    // The varying location of a semantic, the same in every shader of the
    // device, so that VS outputs meet PS inputs by semantic.
    GLuint SemanticLocation(const LayerSignatureElement& element);

private:
    explicit LayerDevice(D3D_FEATURE_LEVEL level);
    D3D_FEATURE_LEVEL m_level;
    std::map<std::pair<std::string, uint32_t>, GLuint> m_semanticLocations;
    LayerContext* m_context = nullptr;
};

// GLSL 4.50 of a blob, with its registers remapped for the stage, or the
// reason it cannot run here.
struct LayerGlslResult {
    std::string glsl;
    std::vector<LayerSamplerUse> samplers;
    std::string error;
};
LayerGlslResult CrossCompileToGlsl(const LayerShaderBlob& blob, LayerDevice& device);

// The uniform-block binding of a PS constant buffer register 0: VS and PS
// constant buffers live in separate ranges.
inline constexpr GLuint kPixelConstantBufferBase = 14;
