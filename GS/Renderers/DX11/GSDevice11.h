// The Direct3D 11 implementation of GSDevice, on our D3D11 layer: opening
// (factory, device, swap chain, features, shader cache, the fixed shaders and
// states), the window surface and presentation, the recorded context state
// with target binding and pending clears, copies, and the utility draws and
// post effects. The hardware draw and its shaders by selector are in
// GSDevice11HardwareDraw.cpp and GSDevice11SelectorShaders.cpp.
#pragma once

#include "GSShaderCache11.h"
#include "GSTexture11.h"
#include "HlslMacroList.h"
#include "Renderers/Common/GSDevice.h"
#include "Renderers/Common/GpuQueryRing.h"

#include "d3d11.h"
#include "dxgi1_5.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The pixel-shader map's hash: FNV-1a over each half, combined.
struct HWPixelShaderKeyHash {
    size_t operator()(const HWPixelShaderKey& key) const;
};

namespace HWDrawHelpers {
struct FeedbackTargets;
}

class GSDevice11 : public GSDevice {
public:
    static constexpr uint32_t kIndexBufferIndices = kIndexBufferSize / 2;
    static constexpr uint32_t kExpandVertexStride = 32;
    static constexpr uint32_t kDepthPlaneStride = sizeof(HWDepthPlane);
    static constexpr uint32_t kDepthPlaneBufferSize = (4u << 20) / kDepthPlaneStride * kDepthPlaneStride;
    static constexpr uint32_t kVsIndexBufferSize = 16u << 20;
    static constexpr uint32_t kPixelResourceSlots = 5;
    // 16-bit indices of one batch run, relative to its first vertex.
    static constexpr uint32_t kMaxBatchRecords = 16384;
    static constexpr uint32_t kImGuiMaxIndices = kIndexBufferIndices;

    GSDevice11();
    ~GSDevice11() override;

    // The one Direct3D 11 device that exists, or null; its textures reach it.
    static GSDevice11* Instance() { return s_instance; }
    // The host's fullscreen query (the host of this program answers no), and
    // where the mode it wants comes from: the "FullscreenMode" setting unless
    // a host gives its own text ("W x H @ R").
    static void SetFullscreenQuery(std::function<bool()> query);
    static bool HostWantsFullscreen();
    static void SetFullscreenModeSource(std::function<std::string()> mode);
    static bool RequestedFullscreenMode(uint32_t* width, uint32_t* height, float* refreshRate);

    // ---- GSDevice ----
    GSTexture* CreateTextureObject(uint8_t usage, int32_t width, int32_t height, int32_t levels,
                                   GSTexture::PixelFormat format) override;
    void MergeDisplayCircuits(GSTexture* const sources[3], const GSRectF sourceRects[3], GSTexture* destination,
                              const GSRectF destinationRects[3], uint64_t pmode, uint64_t extbuf,
                              uint32_t backgroundColor, bool linear) override;
    void ApplyInterlaceFilter(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                              const GSRectF& destinationRect, uint32_t shader, bool linear,
                              const float constants[4]) override;
    void ApplyFxaaPass(GSTexture* source, GSTexture* destination) override;
    void ApplyShadeBoostPass(GSTexture* source, GSTexture* destination, const float parameters[4]) override;
    bool ApplyCasPass(GSTexture* source, GSTexture* destination, bool sharpenOnly,
                      const CasConstants& constants) override;
    void StretchRectConvert(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                            const GSRectF& destinationRect, ConvertCopyWord word, bool linear) override;
    bool OpenDevice(VSyncMode mode, bool allowPresentThrottle) override;
    void CloseDevice() override;
    RenderAPI GetRenderApiId() const override { return RenderAPI::D3D11; }
    bool HasWindowSurface() const override { return static_cast<bool>(m_swapChain); }
    void ReleaseWindowSurface() override;
    bool ChangeWindow() override;
    void ResizeWindow(int32_t width, int32_t height, float scale) override;
    bool HasExclusiveFullscreenMode() const override { return true; }
    PresentResult BeginPresent(bool frameSkip) override;
    void FinishPresent() override;
    void ShowPresentedFrame(bool whenDrawn = false) override;
    void SetVSyncMode(VSyncMode mode, bool allowPresentThrottle) override;
    std::string DescribeDriver() const override;
    bool EnableGpuTiming(bool enable) override;
    bool EnablePipelineStatistics(bool enable) override;
    void BeginDebugGroup(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void EndDebugGroup() override;
    void AddDebugMarker(int32_t category, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    std::unique_ptr<GSDownloadTexture> CreateReadbackTexture(uint32_t width, uint32_t height,
                                                             GSTexture::PixelFormat format) override;
    void CopyTextureRect(GSTexture* source, GSTexture* destination, const GSRect& sourceRect, uint32_t destinationX,
                         uint32_t destinationY) override;
    void PresentTextureRect(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                            const GSRectF& destinationRect, DisplayShader shader, float shaderTime,
                            bool linear) override;
    bool PresentsConvert() const override { return true; }
    void PresentConvertRect(GSTexture* source, const GSRectF& destinationRect, ShaderConvert shader) override;
    void DrawStretchRectBatch(const StretchRectBatchEntry* entries, uint32_t count, GSTexture* destination,
                              ConvertCopyWord word) override;
    void WriteClutToTexture(GSTexture* source, float scale, int32_t offsetX, int32_t offsetY, GSTexture* target,
                            int32_t entryOffset, int32_t count, uint32_t csm) override;
    void ConvertToPaletteIndexTexture(GSTexture* source, float scale, int32_t offsetX, int32_t offsetY,
                                      uint32_t sourceBufferWidth, uint32_t destinationPsm, GSTexture* destination,
                                      uint32_t destinationBufferWidth) override;
    void DownsampleTextureFiltered(GSTexture* source, GSTexture* destination, uint32_t factor,
                                   const int32_t clampMin[2], const GSRectF& destinationRect) override;
    void ExecuteHardwareDraw(HWDrawSetup& setup) override;
    void WriteDepthWords(GSTexture* depth, const GSRect& rect, const uint32_t* words, uint32_t pitch) override;
    void CopyDepthWords(GSTexture* source, GSTexture* destination, const GSRect& rect) override;
    bool ReadDepthWords(GSTexture* depth, const GSRect& rect, GSTexture* destination) override;
    bool KeepsDepthWords(const GSTexture* depth) const override;
    void FlushSamplerCache() override;

    // ---- Shaders by selector and the state-object caches ----
    void FindOrCompileVertexShader(HWVertexShaderKey vs, const HWVertexConstants& cb);
    void FindOrCompilePixelShader(const HWPixelShaderKey& ps, const HWPixelConstants* cb, SamplerSelector sampler);
    static HlslMacroList VertexShaderMacros(HWVertexShaderKey vs);
    HlslMacroList PixelShaderMacros(const HWPixelShaderKey& ps) const;
    size_t VertexShaderCount() const { return m_vertexShaders.size(); }
    size_t PixelShaderCount() const { return m_pixelShaders.size(); }
    // The maps' selectors in map order, for the bridge's shader list: every
    // vertex entry, and the pixel entries whose compile succeeded.
    std::vector<uint8_t> VertexShaderSelectors() const;
    std::vector<HWPixelShaderKey> CompiledPixelShaderSelectors() const;
    // The fields a draw asserts within their values; selectors from outside
    // are checked with these first.
    static bool VertexShaderKeyInRange(HWVertexShaderKey vs);
    static bool PixelShaderKeyInRange(const HWPixelShaderKey& ps);
    ID3D11SamplerState* SamplerFor(SamplerSelector sampler);
    ID3D11DepthStencilState* DepthStencilFor(DepthStencilSelector depth);
    ID3D11BlendState* BlendFor(uint64_t key);
    static D3D11_SAMPLER_DESC SamplerDescFor(SamplerSelector sampler);
    // The state object for key in map, created from its description once.
    template <typename Map, typename State, typename Desc, typename DescFor>
    State* StateFor(Map& map, const typename Map::key_type& key, HRESULT (ID3D11Device::*create)(const Desc*, State**),
                    DescFor&& descFor);
    static D3D11_DEPTH_STENCIL_DESC DepthStencilDescFor(DepthStencilSelector depth);
    static D3D11_BLEND_DESC BlendDescFor(uint64_t key);

    // ---- Recorded context state and target binding ----
    void BindRenderTargets(GSTexture* rt, GSTexture* rt2, GSTexture* ds, GSTexture* rovColour = nullptr,
                           GSTexture* rovDepth = nullptr, const GSRect* scissor = nullptr,
                           ID3D11DepthStencilView* readOnlyDepth = nullptr, GSTexture* depthWords = nullptr);
    // The words beside a Z_32 depth target (features.depthWords), made
    // (zeroed) when `create` asks; null otherwise.
    GSTexture* DepthWordsOf(GSTexture* depth, bool create);
    void ApplyPendingClear(GSTexture* texture);
    void SetPixelResource(uint32_t slot, GSTexture* texture);
    void SetPixelSampler(ID3D11SamplerState* sampler) { m_state.pendingSampler = sampler; }
    void SendPendingPixelState();
    void SetInputLayout(ID3D11InputLayout* layout);
    void SetTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
    void SetRasterizer(ID3D11RasterizerState* state);
    void SetVertexBuffer(ID3D11Buffer* buffer, UINT stride);
    void SetIndexBuffer(ID3D11Buffer* buffer);
    void SetVertexShader(ID3D11VertexShader* shader, ID3D11Buffer* constants);
    void SetPixelShader(ID3D11PixelShader* shader, ID3D11Buffer* constants);
    void SetDepthStencilState(ID3D11DepthStencilState* state, uint8_t reference);
    void SetBlendState(ID3D11BlendState* state, uint8_t constant);
    void SetViewport(int32_t width, int32_t height);
    // Sets the device's viewport alone; the recorded state keeps its size.
    void ApplyViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetScissor(const GSRect& scissor);
    void SetVertexPushConstants(uint32_t first, uint32_t second, bool force, uint32_t third = 0, uint32_t fourth = 0);
    void DrawIndexedPrimitive();
    void DrawIndexedRange(const HWDrawSetup& config, uint32_t offset, uint32_t count);
    void DrawIndexedExpanded(const HWDrawSetup& config, uint32_t offset, uint32_t count, bool vertexIndexMode,
                             uint32_t perIndex);
    // Unbinds pixel resources that alias the targets about to be bound.
    void UnbindAliasedShaderResources(GSTexture* first, GSTexture* second);

    // ---- Ring uploads: false (and nothing mapped) when the map fails ----
    bool UploadVertices(const void* vertices, uint32_t stride, uint32_t count);
    bool UploadIndices(const uint16_t* indices, uint32_t count);
    bool UploadExpandVertices(const void* vertices, uint32_t stride, uint32_t count);
    // Into the vertex-shader index buffer, which the expanding shader reads.
    bool UploadVsIndices(const uint16_t* indices, uint32_t count);

    ID3D11Device1* Device() const { return m_device.get(); }
    ID3D11DeviceContext1* Context() const { return m_context.get(); }
    IDXGISwapChain1* SwapChain() const { return m_swapChain.get(); }
    D3D_FEATURE_LEVEL FeatureLevel() const { return m_featureLevel; }
    bool ExclusiveFullscreen() const { return m_exclusiveFullscreen; }
    bool UsingFlipModel() const { return m_flipModel; }
    GSTexture* NullTexture() const { return m_nullTexture; }
    const GSShaderCache11& ShaderCache() const { return m_shaderCache; }
    bool FxaaFailed() const { return m_fxaaFailed; }
    static constexpr uint32_t kFxaaBuildAttempts = 3;

    // The draw bookkeeping of the last upload.
    uint32_t vertexStart = 0, vertexCount = 0, indexStart = 0, indexCount = 0;
    // Where the draw's depth planes start in their buffer (zexact).
    uint32_t depthPlaneStart = 0;

protected:
    // ---- Opening ----
    bool CreateDeviceObjects();
    void LogFeatureSupport();
    bool CreateConvertShaders(const std::string& convert);
    bool CreatePresentMergeInterlaceShadeBoost();
    bool CreateDrawBuffers();
    bool CreateCasShaders();
    bool CreateImGuiResources();
    bool CreateConstantBuffer(UINT size, ComRef<ID3D11Buffer>* buffer, const char* failure);
    ComRef<ID3D11PixelShader> CompilePixelShader(const std::string& source, const D3D_SHADER_MACRO* macros,
                                                 const char* entry);
    // Entries "ps_main0" .. of one file, one shader each.
    bool CompileNumberedPixelShaders(const char* file, ComRef<ID3D11PixelShader>* shaders, size_t count);
    void ReleaseSelectorObjects();

    // ---- Hardware draw steps ----
    void SetupStencilDate(GSTexture* source, GSTexture* depthTarget, uint8_t datm, const GSRect& area);
    void SetupOutputMerger(DepthStencilSelector depth, uint64_t blendKey, uint8_t constant);
    // `alsoDraw`, when given, draws a second pass over each range right
    // after the first, from the same copies.
    void SubmitHardwareDraw(const HWDrawSetup& setup, const HWDrawHelpers::FeedbackTargets& targets, bool oneBarrier,
                            bool fullBarrier,
                            const std::function<void(uint32_t offset, uint32_t count)>& alsoDraw = nullptr);

    // ---- Window ----
    bool CreateSwapChain();
    bool CreateSwapChainView();
    void DestroySwapChain();
    void RenderImGui();
    void PollGpuTimingQueries();
    // A debug marker, or the start of a debug group, of printf arguments.
    void Annotate(bool marker, const char* format, va_list args);
    void CollectPipelineStatistics();
    bool CreateTimingQueries();
    void DestroyTimingQueries();
    bool CreatePipelineStatsQueries();
    void DestroyPipelineStatsQueries();
    // Starts measuring in the ring's next slot.
    void OpenTimingSlot();
    void OpenPipelineStatsSlot();

    // ---- Utility draws ----
    // The present's quad (its vertex stage and constants) through a pixel shader.
    void PresentQuad(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                     const GSRectF& destinationRect, ID3D11PixelShader* pixelShader, float shaderTime, bool linear);
    // Uploads the quad from sourceRect to destinationRect on a target of
    // width x height and binds it as a strip through the given vertex stage.
    bool BindQuad(const GSRectF& sourceRect, const GSRectF& destinationRect, float width, float height,
                  ID3D11InputLayout* layout, ID3D11VertexShader* vertexShader);
    void StretchRectCore(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                         const GSRectF& destinationRect, ID3D11PixelShader* shader, ID3D11Buffer* constants,
                         ID3D11BlendState* blend, bool linear);
    void DrawStretchRectGroup(const StretchRectBatchEntry* entries, uint32_t count, int32_t targetWidth,
                              int32_t targetHeight);
    ID3D11PixelShader* ConvertShaderFor(ConvertCopyWord word) const;
    void UpdateMiscConstants(const void* block);
    void DrawPointSampledConvert(GSTexture* source, GSTexture* destination, ShaderConvert shader,
                                 const GSRectF& destinationRect);

    ComRef<IDXGIFactory5> m_factory;
    ComRef<ID3D11Device1> m_device;
    ComRef<ID3D11DeviceContext1> m_context;
    ComRef<ID3DUserDefinedAnnotation> m_annotation;
    ComRef<IDXGISwapChain1> m_swapChain;
    ComRef<ID3D11RenderTargetView> m_swapChainView;
    HWND m_hwnd = nullptr;

    ComRef<ID3D11Buffer> m_vertexRing;
    ComRef<ID3D11Buffer> m_indexRing;
    ComRef<ID3D11Buffer> m_expandVertexBuffer;
    ComRef<ID3D11Buffer> m_expandIndexBuffer;
    ComRef<ID3D11Buffer> m_vsIndexBuffer;
    ComRef<ID3D11ShaderResourceView> m_expandVertexView;
    ComRef<ID3D11ShaderResourceView> m_vsIndexView;
    ComRef<ID3D11Buffer> m_depthPlaneBuffer;  // zexact: one HWDepthPlane per triangle
    ComRef<ID3D11ShaderResourceView> m_depthPlaneView;
    uint32_t m_depthPlanePosition = 0;
    GSTexture* m_nullTexture = nullptr;

    D3D_FEATURE_LEVEL m_featureLevel = D3D_FEATURE_LEVEL_10_0;
    uint32_t m_vertexPosition = 0;  // bytes
    uint32_t m_indexPosition = 0;   // indices
    uint32_t m_expandVertexPosition = 0;
    uint32_t m_vsIndexPosition = 0;
    bool m_tearingSupported = false;
    bool m_flipModel = true;
    bool m_tearingPresent = false;
    bool m_exclusiveFullscreen = false;
    bool m_conservativeDepth = false;
    bool m_rgba16Blending = false;
    bool m_featureLevel11 = false;
    HRESULT m_lastPresentResult = S_OK;
    // Ended after each present: its passes are done once it answers. A
    // flush hands a frame the swap chain has not shown yet to the window.
    ComRef<ID3D11Query> m_presentDrawn;
    bool m_presentWaiting = false;
    bool m_warnedUiIndices = false;  // one line per open device

    // What is bound on the context, so that only changes are sent.
    struct RecordedState {
        D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
        ID3D11InputLayout* layout = nullptr;
        ID3D11Buffer* indexBuffer = nullptr;
        ID3D11Buffer* vertexBuffer = nullptr;
        UINT vertexStride = 0;
        ID3D11VertexShader* vs = nullptr;
        ID3D11Buffer* vsConstants[2] = {};
        ID3D11PixelShader* ps = nullptr;
        ID3D11Buffer* psConstants = nullptr;
        ID3D11ShaderResourceView* pendingResources[kPixelResourceSlots] = {};
        ID3D11ShaderResourceView* boundResources[kPixelResourceSlots] = {};
        ID3D11SamplerState* pendingSampler = nullptr;
        ID3D11SamplerState* boundSampler = nullptr;
        ID3D11DepthStencilState* depthStencil = nullptr;
        uint8_t stencilReference = 0;
        ID3D11BlendState* blend = nullptr;
        ID3D11RasterizerState* rasterizer = nullptr;
        uint8_t blendConstant = 0xFF;
        int32_t viewportWidth = 0, viewportHeight = 0;
        GSRect scissor = {0, 0, 0, 0};
        ComRef<ID3D11RenderTargetView> colour, colour2;
        ComRef<ID3D11DepthStencilView> depth;
        ComRef<ID3D11UnorderedAccessView> rovColour, rovDepth;
        ComRef<ID3D11UnorderedAccessView> depthWords;
        GSTexture* colourTexture = nullptr;
        GSTexture* colour2Texture = nullptr;
        GSTexture* depthTexture = nullptr;
        GSTexture* rovColourTexture = nullptr;
        GSTexture* rovDepthTexture = nullptr;
        bool readOnlyDepth = false;
        GSTexture* pendingTextures[kPixelResourceSlots] = {};
    } m_state;

    struct {
        ComRef<ID3D11Query> disjoint[GpuQueryRing::kSlots], start[GpuQueryRing::kSlots], end[GpuQueryRing::kSlots];
        GpuQueryRing ring;
        uint8_t enabled = 0;
    } m_timing;
    struct {
        ComRef<ID3D11Query> queries[GpuQueryRing::kSlots];
        GpuQueryRing ring;
        uint8_t enabled = 0;
    } m_stats;

    // A constant buffer and the block last written to it: a block goes up
    // only when it differs from that copy.
    template <size_t Size>
    struct CachedConstants {
        ComRef<ID3D11Buffer> buffer;
        uint8_t cached[Size] = {};
        void Update(ID3D11DeviceContext* context, const void* block)
        {
            if (std::memcmp(cached, block, Size) == 0)
                return;
            std::memcpy(cached, block, Size);
            context->UpdateSubresource(buffer.get(), 0, nullptr, block, 0, 0);
        }
    };

    struct {
        ComRef<ID3D11InputLayout> layout;
        ComRef<ID3D11VertexShader> vs;
        std::vector<ComRef<ID3D11PixelShader>> ps;
        ComRef<ID3D11SamplerState> linear, point;
        ComRef<ID3D11DepthStencilState> depthStencil[2];
        ComRef<ID3D11BlendState> blend[16];
    } m_convert;
    struct {
        ComRef<ID3D11PixelShader> ps[static_cast<size_t>(DisplayShader::Count)];
        CachedConstants<96> constants;
    } m_present;
    struct {
        ComRef<ID3D11PixelShader> ps[2];
        CachedConstants<32> constants;
        ComRef<ID3D11BlendState> blend;
    } m_merge;
    struct {
        ComRef<ID3D11PixelShader> ps[5];
        CachedConstants<16> constants;
    } m_interlace;
    ComRef<ID3D11PixelShader> m_fxaa;
    bool m_fxaaFailed = false;
    uint32_t m_fxaaBuildFailures = 0;
    struct {
        ComRef<ID3D11PixelShader> ps;
        CachedConstants<16> constants;
    } m_shadeBoost;
    struct {
        ComRef<ID3D11DepthStencilState> depthStencil;
        ComRef<ID3D11BlendState> blend;
        ComRef<ID3D11PixelShader> ps[4];
    } m_destinationAlpha;
    struct {
        ComRef<ID3D11Buffer> constants;
        ComRef<ID3D11PixelShader> upscale, sharpen;
    } m_cas;
    struct {
        ComRef<ID3D11InputLayout> layout;
        ComRef<ID3D11VertexShader> vs;
        ComRef<ID3D11PixelShader> ps;
        ComRef<ID3D11BlendState> blend;
        CachedConstants<64> constants;  // the projection
    } m_imgui;
    struct {
        ComRef<ID3D11Buffer> vertexConstants, pushConstants, pixelConstants;
        ComRef<ID3D11RasterizerState> rasterizer;
        ComRef<ID3D11RasterizerState> depthClampingRasterizer;  // HWVertexShaderKey::ClampsDepth
        uint32_t cachedPush[4] = {};
    } m_hw;
    GSShaderCache11 m_shaderCache;
    std::string m_tfxSource;

    struct VertexShaderEntry {
        ComRef<ID3D11VertexShader> vs;
        ComRef<ID3D11InputLayout> layout;  // absent for the expanding shaders
    };
    std::unordered_map<uint8_t, VertexShaderEntry> m_vertexShaders;
    std::unordered_map<HWPixelShaderKey, ComRef<ID3D11PixelShader>, HWPixelShaderKeyHash> m_pixelShaders;
    std::unordered_map<uint8_t, ComRef<ID3D11SamplerState>> m_samplers;
    std::unordered_map<uint8_t, ComRef<ID3D11DepthStencilState>> m_depthStencilStates;
    std::unordered_map<uint64_t, ComRef<ID3D11BlendState>> m_blendStates;
    HWVertexConstants m_cachedVsConstants{};
    HWPixelConstants m_cachedPsConstants{};
    // The buffers start undefined, so the first block always goes up.
    bool m_vsConstantsSent = false, m_psConstantsSent = false;

private:
    static inline GSDevice11* s_instance = nullptr;
};
