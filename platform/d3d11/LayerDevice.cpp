#include "LayerDevice.h"

#include "D3D11LayerScript.h"
#include "LayerContext.h"

#include <cstdio>

namespace {

constexpr GLuint kMaxVaryingLocations = 32;

GLenum AddressMode(D3D11_TEXTURE_ADDRESS_MODE mode)
{
    switch (mode) {
    case D3D11_TEXTURE_ADDRESS_WRAP: return GL_REPEAT;
    case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    default: return GL_CLAMP_TO_EDGE;
    }
}

template <typename Shader>
HRESULT MakeShader(LayerDevice& device, const void* bytecode, SIZE_T length, LayerShaderStage stage, GLenum type,
                   Shader** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    auto blob = LayerShaderBlob::Decode({static_cast<const uint8_t*>(bytecode), length});
    if (!blob || blob->stage != stage)
        return E_INVALIDARG;
    LayerGlslResult glsl = CrossCompileToGlsl(*blob, device);
    if (!glsl.error.empty()) {
        std::fprintf(stderr, "D3D11 layer: shader refused: %s\n", glsl.error.c_str());
        return E_INVALIDARG;
    }
    const GLuint shader = glCreateShader(type);
    const char* text = glsl.glsl.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "D3D11 layer: GLSL of a shader failed:\n%s\n%s\n", log, text);
        glDeleteShader(shader);
        return E_INVALIDARG;
    }
    *out = new Shader(shader, std::move(*blob), std::move(glsl.samplers));
    return S_OK;
}

} // namespace

UINT LayerTexture::RowPitch() const
{
    return m_format.compressed ? ((m_desc.Width + 3) / 4) * m_format.bytes : m_desc.Width * m_format.bytes;
}

UINT LayerTexture::Rows() const
{
    return m_format.compressed ? (m_desc.Height + 3) / 4 : m_desc.Height;
}

LayerDevice::LayerDevice(D3D_FEATURE_LEVEL level) : m_level(level) {}

LayerDevice* LayerDevice::Create(D3D_FEATURE_LEVEL level)
{
    if (!glClipControl || !glCreateTextures)
        return nullptr;
    // D3D11's clip space, viewport and texture rows without shader changes.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    LayerDevice* device = new LayerDevice(level);
    device->m_context = new LayerContext(device);
    return device;
}

LayerDevice::~LayerDevice()
{
    m_context->Release();
}

void LayerDevice::GetImmediateContext(ID3D11DeviceContext** context)
{
    m_context->AddRef();
    *context = m_context;
}

GLuint LayerDevice::SemanticLocation(const LayerSignatureElement& element)
{
    const auto key = std::make_pair(element.semantic, element.semanticIndex);
    const auto [it, inserted] = m_semanticLocations.emplace(key, static_cast<GLuint>(m_semanticLocations.size()));
    return it->second % kMaxVaryingLocations;
}

HRESULT LayerDevice::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                  ID3D11Buffer** buffer)
{
    CountLayerCall("ID3D11Device::CreateBuffer");
    if (!desc || !buffer || desc->ByteWidth == 0)
        return E_INVALIDARG;
    *buffer = nullptr;
    if (LayerScript().Fails("ID3D11Device::CreateBuffer"))
        return E_OUTOFMEMORY;
    GLuint name = 0;
    glCreateBuffers(1, &name);
    const GLenum usage = desc->Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW
                         : desc->Usage == D3D11_USAGE_STAGING ? GL_STREAM_READ
                                                              : GL_STATIC_DRAW;
    glNamedBufferData(name, desc->ByteWidth, initial ? initial->pSysMem : nullptr, usage);
    *buffer = new LayerBuffer(*desc, name);
    return S_OK;
}

HRESULT LayerDevice::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                     ID3D11Texture2D** texture)
{
    CountLayerCall("ID3D11Device::CreateTexture2D");
    if (!desc || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    const LayerFormat* format = FindLayerFormat(desc->Format);
    if (!format || desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384 ||
        desc->ArraySize != 1)
        return E_INVALIDARG;
    if (LayerScript().Fails("ID3D11Device::CreateTexture2D"))
        return E_OUTOFMEMORY;
    D3D11_TEXTURE2D_DESC stored = *desc;
    if (stored.MipLevels == 0)
        stored.MipLevels = 1;
    GLuint name = 0;
    GLuint pixels = 0;
    if (desc->Usage == D3D11_USAGE_STAGING) {
        LayerTexture probe(stored, *format, 0, 0);
        glCreateBuffers(1, &pixels);
        glNamedBufferData(pixels, static_cast<GLsizeiptr>(probe.RowPitch()) * probe.Rows(), nullptr, GL_STREAM_READ);
    } else {
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        glTextureStorage2D(name, static_cast<GLsizei>(stored.MipLevels), format->internalFormat,
                           static_cast<GLsizei>(desc->Width), static_cast<GLsizei>(desc->Height));
        glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(stored.MipLevels - 1));
        if (format->alphaOnly) {
            const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
            glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        }
        if (format->depthStencil)
            glTextureParameteri(name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    }
    LayerTexture* made = new LayerTexture(stored, *format, name, pixels);
    *texture = made;
    if (initial && initial->pSysMem) {
        m_context->UpdateSubresource(made, 0, nullptr, initial->pSysMem, initial->SysMemPitch, 0);
    }
    return S_OK;
}

HRESULT LayerDevice::CreateShaderResourceView(ID3D11Resource* resource, const void*, ID3D11ShaderResourceView** view)
{
    ComRef<ID3D11Texture2D> texture;
    if (!resource || !view || FAILED(resource->QueryInterface(IID_PPV_ARGS(texture.put()))))
        return E_INVALIDARG;
    auto* layer = static_cast<LayerTexture*>(texture.get());
    if (!(layer->Desc().BindFlags & D3D11_BIND_SHADER_RESOURCE))
        return E_INVALIDARG;
    *view = new LayerShaderResourceView(layer);
    return S_OK;
}

HRESULT LayerDevice::CreateRenderTargetView(ID3D11Resource* resource, const void*, ID3D11RenderTargetView** view)
{
    ComRef<ID3D11Texture2D> texture;
    if (!resource || !view || FAILED(resource->QueryInterface(IID_PPV_ARGS(texture.put()))))
        return E_INVALIDARG;
    auto* layer = static_cast<LayerTexture*>(texture.get());
    if (!(layer->Desc().BindFlags & D3D11_BIND_RENDER_TARGET))
        return E_INVALIDARG;
    *view = new LayerRenderTargetView(layer);
    return S_OK;
}

HRESULT LayerDevice::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler)
{
    if (!desc || !sampler)
        return E_INVALIDARG;
    GLuint name = 0;
    glCreateSamplers(1, &name);
    const bool linear = desc->Filter != D3D11_FILTER_MIN_MAG_MIP_POINT;
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(desc->AddressU)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(desc->AddressV)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(desc->AddressW)));
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc->MinLOD);
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc->MaxLOD);
    *sampler = new LayerSampler(name);
    return S_OK;
}

HRESULT LayerDevice::CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                        ID3D11VertexShader** shader)
{
    CountLayerCall("ID3D11Device::CreateVertexShader");
    if (LayerScript().Fails("ID3D11Device::CreateVertexShader")) {
        *shader = nullptr;
        return E_INVALIDARG;
    }
    LayerVertexShader* made = nullptr;
    const HRESULT hr = MakeShader(*this, bytecode, length, LayerShaderStage::Vertex, GL_VERTEX_SHADER, &made);
    *shader = made;
    return hr;
}

HRESULT LayerDevice::CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                       ID3D11PixelShader** shader)
{
    CountLayerCall("ID3D11Device::CreatePixelShader");
    if (LayerScript().Fails("ID3D11Device::CreatePixelShader")) {
        *shader = nullptr;
        return E_INVALIDARG;
    }
    LayerPixelShader* made = nullptr;
    const HRESULT hr = MakeShader(*this, bytecode, length, LayerShaderStage::Pixel, GL_FRAGMENT_SHADER, &made);
    *shader = made;
    return hr;
}

HRESULT LayerDevice::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                                       SIZE_T length, ID3D11InputLayout** layout)
{
    CountLayerCall("ID3D11Device::CreateInputLayout");
    if (!layout)
        return E_INVALIDARG;
    *layout = nullptr;
    const auto blob = LayerShaderBlob::Decode({static_cast<const uint8_t*>(bytecode), length});
    if (!blob || blob->stage != LayerShaderStage::Vertex || (count && !elements) ||
        LayerScript().Fails("ID3D11Device::CreateInputLayout"))
        return E_INVALIDARG;
    std::vector<LayerVertexAttribute> attributes;
    std::map<UINT, UINT> slotEnds;
    for (UINT i = 0; i < count; i++) {
        const D3D11_INPUT_ELEMENT_DESC& element = elements[i];
        const LayerFormat* format = FindLayerFormat(element.Format);
        if (!format || !format->components || !element.SemanticName || element.InputSlot >= 16)
            return E_INVALIDARG;
        const LayerSignatureElement wanted = SplitSemantic(element.SemanticName, 0);
        const UINT offset =
            element.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? slotEnds[element.InputSlot] : element.AlignedByteOffset;
        slotEnds[element.InputSlot] = offset + format->bytes;
        for (const auto& input : blob->inputs)
            if (input.semantic == wanted.semantic && input.semanticIndex == element.SemanticIndex)
                attributes.push_back({input.location, format, element.InputSlot, offset});
    }
    // As D3D11: every input of the shader must be fed by the layout.
    for (const auto& input : blob->inputs) {
        bool fed = false;
        for (const auto& attribute : attributes)
            fed |= attribute.location == input.location;
        if (!fed)
            return E_INVALIDARG;
    }
    *layout = new LayerInputLayout(std::move(attributes));
    return S_OK;
}
