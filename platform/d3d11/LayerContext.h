// The immediate context of the layer: records the bound state and sends it
// to GL at each draw; programs are linked per (VS, PS) pair on first draw and
// framebuffers cached by their attachment set.
#pragma once

#include "LayerDevice.h"

#include <array>
#include <map>
#include <vector>

class LayerContext final : public LayerObject<ID3D11DeviceContext, ID3D11DeviceChild> {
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
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, void* depthStencil) override;
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) override;
    void Draw(UINT vertexCount, UINT startVertex) override;
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT rowPitch, UINT depthPitch) override;
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void Flush() override { glFlush(); }

private:
    static constexpr UINT kSlots = 16;
    // D3D11's 14 constant-buffer slots per stage; PS ones sit behind VS ones.
    static constexpr UINT kConstantSlots = kPixelConstantBufferBase;
    struct VertexBinding {
        ComRef<LayerBuffer> buffer;
        UINT stride = 0;
        UINT offset = 0;
    };

    GLuint ProgramFor(LayerVertexShader* vs, LayerPixelShader* ps);
    GLuint FramebufferFor(const std::vector<ComRef<LayerRenderTargetView>>& targets);
    void ApplyState();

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
    std::vector<ComRef<LayerRenderTargetView>> m_targets;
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
    std::map<std::pair<GLuint, GLuint>, LinkedProgram> m_programs;
    std::map<std::vector<GLuint>, CachedFramebuffer> m_framebuffers;
};
