// The device, its resources and its immediate context over OpenGL 4.5.
#pragma once

#include "LayerEgl.h"
#include "LayerFormats.h"
#include "LayerShaderBlob.h"

#include "d3d11.h"

#include <glad/gl.h>

#include <map>
#include <memory>
#include <optional>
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

// The layer's texture behind a resource; null for none or a buffer.
LayerTexture* AsLayerTexture(ID3D11Resource* resource);

template <typename Interface>
class LayerTextureView final : public LayerObject<Interface, ID3D11View, ID3D11DeviceChild> {
public:
    explicit LayerTextureView(LayerTexture* texture, bool readOnly = false)
        : m_texture(ComRef<LayerTexture>::share(texture)), m_readOnly(readOnly)
    {
    }
    void GetResource(ID3D11Resource** resource) override
    {
        m_texture->AddRef();
        *resource = m_texture.get();
    }
    LayerTexture* Texture() const { return m_texture.get(); }
    // A depth view with READ_ONLY_DEPTH: depth writes stay off while bound.
    bool ReadOnly() const { return m_readOnly; }

private:
    ComRef<LayerTexture> m_texture;
    bool m_readOnly;
};
using LayerRenderTargetView = LayerTextureView<ID3D11RenderTargetView>;
using LayerDepthStencilView = LayerTextureView<ID3D11DepthStencilView>;
using LayerUnorderedAccessView = LayerTextureView<ID3D11UnorderedAccessView>;

// A texture view, or a structured buffer's element range (a storage buffer).
class LayerShaderResourceView final
    : public LayerObject<ID3D11ShaderResourceView, ID3D11View, ID3D11DeviceChild> {
public:
    explicit LayerShaderResourceView(LayerTexture* texture) : m_texture(ComRef<LayerTexture>::share(texture)) {}
    LayerShaderResourceView(LayerBuffer* buffer, UINT offset, UINT size)
        : m_buffer(ComRef<LayerBuffer>::share(buffer)), m_offset(offset), m_size(size)
    {
    }
    void GetResource(ID3D11Resource** resource) override
    {
        *resource = m_texture ? static_cast<ID3D11Resource*>(m_texture.get()) : m_buffer.get();
        (*resource)->AddRef();
    }
    LayerTexture* Texture() const { return m_texture.get(); }
    LayerBuffer* Buffer() const { return m_buffer.get(); }
    UINT Offset() const { return m_offset; }
    UINT Size() const { return m_size; }

private:
    ComRef<LayerTexture> m_texture;
    ComRef<LayerBuffer> m_buffer;
    UINT m_offset = 0;
    UINT m_size = 0;
};

// Fixed-function state objects keep their descriptions; the context sends
// them to GL at draw time.
template <typename Interface, typename Desc>
class LayerStateObject final : public LayerObject<Interface, ID3D11DeviceChild> {
public:
    explicit LayerStateObject(const Desc& desc) : m_desc(desc) {}
    const Desc& Desc_() const { return m_desc; }

private:
    Desc m_desc;
};
using LayerDepthStencilState = LayerStateObject<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using LayerBlendState = LayerStateObject<ID3D11BlendState, D3D11_BLEND_DESC>;
using LayerRasterizerState = LayerStateObject<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;

// EVENT is a fence, TIMESTAMP a timer query, TIMESTAMP_DISJOINT answers
// 1 GHz and never disjoint, PIPELINE_STATISTICS a pair of GL statistics
// queries.
class LayerQuery final : public LayerObject<ID3D11Query, ID3D11DeviceChild> {
public:
    explicit LayerQuery(D3D11_QUERY kind);
    ~LayerQuery() override;
    D3D11_QUERY Kind() const { return m_kind; }
    void Begin();
    void End();
    HRESULT GetData(void* data, UINT size, UINT flags);

private:
    D3D11_QUERY m_kind;
    GLuint m_queries[2] = {};
    GLsync m_fence = nullptr;
    bool m_ended = false;
};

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
    ~LayerShaderObject() override
    {
        glDeleteShader(m_shader);
        glDeleteShader(m_dualSource);
    }
    GLuint Name() const { return m_shader; }
    // A pixel shader writing SV_Target1: the same with that output as the
    // second source of blending (location 0, index 1); 0 otherwise.
    GLuint DualSource() const { return m_dualSource; }
    void SetDualSource(GLuint shader) { m_dualSource = shader; }
    const LayerShaderBlob& Blob() const { return m_blob; }
    const std::vector<LayerSamplerUse>& Samplers() const { return m_samplers; }

private:
    GLuint m_shader;
    GLuint m_dualSource = 0;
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

class LayerOwnContext;

class LayerDevice final : public LayerObject<ID3D11Device1, ID3D11Device>, public IDXGIDevice, public ID3D11InfoQueue {
public:
    // Null when no GL 4.5 context is current.
    // Without a current GL context the device makes its own (surfaceless).
    static LayerDevice* Create(D3D_FEATURE_LEVEL level, IDXGIAdapter* adapter, bool debug);
    ~LayerDevice() override;

    // Three interfaces on one object: the two non-primary ones forward.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return LayerObject::AddRef(); }
    uint32_t Release() override { return LayerObject::Release(); }

    HRESULT GetAdapter(IDXGIAdapter** adapter) override;
    HRESULT GetParent(REFIID iid, void** parent) override;
    HRESULT SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY, BOOL) override { return S_OK; }
    HRESULT AddStorageFilterEntries(const D3D11_INFO_QUEUE_FILTER* filter) override;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const void* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const void* desc, ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const void* desc,
                                      ID3D11UnorderedAccessView** view) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
    HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) override;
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

    LayerContext* Context() const { return m_context; }
    // Whether the GL context the device runs on still answers (a reset
    // or a lost context ends the device).
    bool ContextLost() const;
    // Makes the device's GL context current again (after a swap chain
    // showed its frame on its own).
    bool MakeCurrent() const;

    // A swap chain whose presented frame waits in its back buffer: it goes
    // to the window once something is about to write that buffer again, the
    // context flushes, or the chain goes, so that its read-back waits for
    // nothing the caller would not wait for anyway. One frame at a time.
    class LatePresent {
    public:
        virtual void ShowLate() = 0;

    protected:
        ~LatePresent() = default;
    };
    void SetLatePresent(LatePresent* chain, const LayerTexture* buffer);
    void ForgetLatePresent(const LatePresent* chain);
    void ShowLatePresent();
    // Called before anything writes `texture`.
    void BeforeWrite(const LayerTexture* texture)
    {
        if (texture && texture == m_lateBuffer)
            ShowLatePresent();
    }

private:
    explicit LayerDevice(D3D_FEATURE_LEVEL level);
    D3D_FEATURE_LEVEL m_level;
    ComRef<IDXGIAdapter> m_adapter;
    std::unique_ptr<LayerOwnContext> m_ownContext;
    // The context current at creation, made current again after presents.
    LayerCurrentEgl m_current;
    bool m_debug = false;
    bool m_pipelineStatistics = false;
    std::map<std::pair<std::string, uint32_t>, GLuint> m_semanticLocations;
    LayerContext* m_context = nullptr;
    LatePresent* m_latePresent = nullptr;
    const LayerTexture* m_lateBuffer = nullptr;
};

// GLSL 4.50 of a blob, with its registers remapped for the stage, or the
// reason it cannot run here.
struct LayerGlslResult {
    std::string glsl;
    std::vector<LayerSamplerUse> samplers;
    std::string error;
};
LayerGlslResult CrossCompileToGlsl(const LayerShaderBlob& blob, LayerDevice& device);

// The info log of a failed shader compile or program link (`status` names
// which, `get` and `read` are the object's kind's calls); none when it worked.
std::optional<std::string> LayerGlFailureLog(PFNGLGETSHADERIVPROC get, PFNGLGETSHADERINFOLOGPROC read, GLuint object,
                                             GLenum status);

// The uniform-block binding of a PS constant buffer register 0: VS and PS
// constant buffers live in separate ranges.
inline constexpr GLuint kPixelConstantBufferBase = 14;
// The storage-buffer binding of a PS structured buffer at register t0: GL's
// storage bindings are one set for the program, and the VS's take 0-15.
inline constexpr GLuint kPixelStorageBufferBase = 16;
