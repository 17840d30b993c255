// The immediate context of the layer: records the bound state and sends it
// to GL at each draw; programs are linked per (VS, PS) pair on first draw and
// framebuffers cached by their attachment set.
#pragma once

#include "LayerDevice.h"

#include <array>
#include <map>
#include <tuple>
#include <unordered_set>
#include <vector>

class LayerContext final : public LayerObject<ID3D11DeviceContext1, ID3D11DeviceContext, ID3D11DeviceChild>,
                           public ID3DUserDefinedAnnotation {
public:
    explicit LayerContext(LayerDevice* device);
    ~LayerContext() override;

    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void VSSetShader(ID3D11VertexShader* shader, void* const*, UINT) override;
    void PSSetShader(ID3D11PixelShader* shader, void* const*, UINT) override;
    void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) override;
    void VSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depthStencil) override;
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                   ID3D11DepthStencilView* depthStencil, UINT uavStart, UINT uavCount,
                                                   ID3D11UnorderedAccessView* const* uavs,
                                                   const UINT* initialCounts) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
    void OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sampleMask) override;
    void RSSetState(ID3D11RasterizerState* state) override;
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void RSSetScissorRects(UINT count, const D3D11_RECT* rects) override;
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) override;
    void Draw(UINT vertexCount, UINT startVertex) override;
    void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override;
    void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                               ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) override;
    void GenerateMips(ID3D11ShaderResourceView* view) override;
    void Begin(ID3D11Asynchronous* query) override;
    void End(ID3D11Asynchronous* query) override;
    HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) override;
    void DiscardView(ID3D11View* view) override;

    // The annotation interface on the same object.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return LayerObject::AddRef(); }
    uint32_t Release() override { return LayerObject::Release(); }
    INT BeginEvent(LPCWSTR name) override;
    INT EndEvent() override;
    void SetMarker(LPCWSTR name) override;
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT rowPitch, UINT depthPitch) override;
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    // A frame the swap chain left waiting is part of what a flush sends.
    void Flush() override;

private:
    static constexpr UINT kSlots = 16;
    // D3D11's 14 constant-buffer slots per stage; PS ones sit behind VS ones.
    static constexpr UINT kConstantSlots = kPixelConstantBufferBase;
    struct VertexBinding {
        ComRef<LayerBuffer> buffer;
        UINT stride = 0;
        UINT offset = 0;
    };

    GLuint ProgramFor(LayerVertexShader* vs, LayerPixelShader* ps, bool dualSource);
    GLuint FramebufferFor(const std::vector<ComRef<LayerRenderTargetView>>& targets, LayerTexture* depth);
    void SetTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depthStencil);
    bool BlendUsesSecondSource() const;
    void ApplyFixedFunction();
    void ApplyState();
    void ForgetForeignGlState();
    bool PrepareDraw();
    void FinishUnorderedWrites();
    void NoteTargetWrite(const LayerTexture* texture);
    void WaitForTargetWrites(const LayerTexture* texture);

    LayerDevice* m_device; // owns this context
    GLuint m_vertexArray = 0;
    ComRef<LayerInputLayout> m_layout;
    std::array<VertexBinding, kSlots> m_vertexBuffers;
    GLenum m_topology = GL_TRIANGLES;
    ComRef<LayerVertexShader> m_vs;
    ComRef<LayerPixelShader> m_ps;
    std::array<ComRef<LayerBuffer>, kConstantSlots> m_vsConstants;
    std::array<ComRef<LayerBuffer>, kConstantSlots> m_psConstants;
    std::array<ComRef<LayerShaderResourceView>, kSlots> m_psResources;
    std::array<ComRef<LayerSampler>, kSlots> m_psSamplers;
    std::array<ComRef<LayerShaderResourceView>, kSlots> m_vsResources;
    std::vector<ComRef<LayerRenderTargetView>> m_targets;
    ComRef<LayerDepthStencilView> m_depthView;
    static constexpr UINT kUavSlots = 8;
    std::array<ComRef<LayerUnorderedAccessView>, kUavSlots> m_uavs;
    ComRef<LayerBuffer> m_indexBuffer;
    GLenum m_indexType = GL_UNSIGNED_SHORT;
    UINT m_indexOffset = 0;
    ComRef<LayerDepthStencilState> m_depthState;
    UINT m_stencilRef = 0;
    ComRef<LayerBlendState> m_blendState;
    float m_blendFactor[4] = {1, 1, 1, 1};
    ComRef<LayerRasterizerState> m_rasterizer;
    D3D11_RECT m_scissor = {0, 0, 0, 0};
    // The fixed-function state GL holds as this context last sent it;
    // unknown until the first draw (and after foreign GL use), when all of
    // it is sent.
    struct GlFixedState {
        struct StencilFace {
            GLenum func, fail, depthFail, pass;
            bool operator==(const StencilFace&) const = default;
        };
        struct Target {
            bool blend;
            GLenum src, dst, srcAlpha, dstAlpha, op, opAlpha;
            uint8_t mask;
            bool operator==(const Target&) const = default;
        };
        bool depthTest = false, depthMask = false, stencilTest = false;
        GLenum depthFunc = 0;
        StencilFace faces[2] = {};
        GLint stencilRef = 0;
        GLuint stencilReadMask = 0, stencilWriteMask = 0;
        Target targets[2] = {};
        float blendColour[4] = {};
        bool cull = false, depthClamp = false, scissorTest = false;
        GLenum cullFace = 0, frontFace = 0, polygonMode = 0;
        GLint scissor[4] = {};
    };
    GlFixedState m_gl;
    bool m_glKnown = false;
    uint64_t m_foreignChangesSeen = 0;
    // The draw framebuffer of m_targets and m_depthView, looked up again
    // only after they change.
    GLuint m_drawFramebuffer = 0;
    bool m_targetsChanged = true;
    uint32_t m_enabledAttributes = 0;
    uint32_t m_boundVertexSlots = 0;
    uint32_t m_boundStorageSlots = 0;
    uint32_t m_boundImageSlots = 0;
    uint32_t m_boundVertexConstants = 0;
    uint32_t m_boundPixelConstants = 0;
    uint32_t m_boundTextureUnits = 0;
    // The cached objects hold their shaders and textures, so that GL never
    // hands a cached name out again while the cache entry lives.
    struct LinkedProgram {
        GLuint program = 0;
        ComRef<LayerVertexShader> vs;
        ComRef<LayerPixelShader> ps;
    };
    struct CachedFramebuffer {
        GLuint framebuffer = 0;
        std::vector<ComRef<LayerTexture>> textures;
    };
    std::map<std::tuple<GLuint, GLuint, bool>, LinkedProgram> m_programs;
    std::map<std::vector<GLuint>, CachedFramebuffer> m_framebuffers;
    // llvmpipe copies and uploads textures on the CPU, and before one it
    // waits only for the draws of the framebuffer bound now: a texture an
    // earlier framebuffer drew or cleared may still be being shaded by its
    // threads. The textures drawn or cleared since the last wait, on it.
    bool m_targetWritesUnordered = false;
    std::unordered_set<GLuint> m_targetWrites;
};
