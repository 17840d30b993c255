// The OpenGL implementation of GSDevice: the context on the render window,
// the stream buffers, framebuffers and vertex arrays, the sampler and
// depth-stencil tables, the fixed programs, the pending-clear and target
// binding through GLState, copies and presentation.
#pragma once

#include "GLContext.h"
#include "GLDriverFeatures.h"
#include "GLProgramKey.h"
#include "GLProgramBinaryCache.h"
#include "GLShaderProgram.h"
#include "GLState.h"
#include "GLStreamBuffer.h"
#include "Renderers/Common/GSDevice.h"
#include "Renderers/Common/GpuQueryRing.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using GLProgramMap = std::unordered_map<GLProgramKey, GLShaderProgram, GLProgramKeyHash>;

namespace HWDrawHelpers {
struct FeedbackTargets;
}

class GSDeviceOGL : public GSDevice {
public:
    static constexpr uint32_t kTextureUploadBufferSize = 128u << 20;
    static constexpr uint32_t kCoverageIndexBufferSize = 16u << 20;
    static constexpr uint32_t kConstantBufferSize = 8u << 20;
    static constexpr uint32_t kSmallUniformBufferSize = 1u << 20;
    // What 16-bit indices reach from a draw's first vertex.
    static constexpr uint32_t kReachableVertices = 65536;
    // The blocks are uploaded whole: every field the shaders read.
    static constexpr uint32_t kVertexConstantsSize = sizeof(HWVertexConstants);
    static constexpr uint32_t kPixelConstantsSize = sizeof(HWPixelConstants);
    static_assert(kVertexConstantsSize % 16 == 0 && kPixelConstantsSize % 16 == 0,
                  "uniform blocks are bound in whole 16-byte rows");

    GSDeviceOGL();
    ~GSDeviceOGL() override;

    // The one OpenGL device that exists, or null; its textures reach it here.
    static GSDeviceOGL* Instance() { return s_instance; }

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
    RenderAPI GetRenderApiId() const override { return RenderAPI::OpenGL; }
    bool HasWindowSurface() const override { return window.type != 0; }
    void ReleaseWindowSurface() override;
    bool ChangeWindow() override;
    void ResizeWindow(int32_t width, int32_t height, float scale) override;
    bool HasExclusiveFullscreenMode() const override { return false; }
    PresentResult BeginPresent(bool frameSkip) override;
    void FinishPresent() override;
    // A software driver bins a draw on this thread and rasterizes only what
    // a flush hands it: a draw of more indices goes in parts of this many,
    // each flushed, so the first is rasterized while the rest is binned.
    // 0: whole draws (a GPU).
    static constexpr uint32_t kSoftwareDrawPartIndices = 1536;
    uint32_t drawPartIndices = 0;

    // The context may show a swap a step late (a software driver's
    // shared-memory window): the merge and the present show it then.
    void ShowPresentedFrame(bool whenDrawn = false) override;
    void SetVSyncMode(VSyncMode mode, bool allowPresentThrottle) override;
    std::string DescribeDriver() const override;
    bool EnableGpuTiming(bool enable) override;
    bool EnablePipelineStatistics(bool enable) override;
    void BeginDebugGroup(const char*, ...) override {}
    void EndDebugGroup() override {}
    void AddDebugMarker(int32_t, const char*, ...) override {}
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

    // ---- The state cache and target binding ----
    void SetDepthStencilState(const GLDepthStencilState& state);
    // Applies a pending clear or invalidation; the scratch framebuffer keeps
    // the draw framebuffer's attachments as they are.
    void CommitClear(GSTexture* texture, bool useScratch);
    void SetRenderTargets(GSTexture* color0, GSTexture* color1, GSTexture* depth, const GSRect* scissor = nullptr);
    void DetachDestroyedTexture(GSTexture* texture);
    GLenum DepthAttachmentPoint() const
    {
        return features.framebufferFetch ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
    }

    // ---- Opening helpers ----
    static GLuint CreateSampler(uint8_t selector);
    static GLDepthStencilState DepthStencilForSelector(uint8_t selector);
    void SetVertexOffsetsBlock(uint32_t first, uint32_t second, bool force, uint32_t third = 0, uint32_t fourth = 0);
    // The pixel stage numbers an indexed draw's primitives by verticesPerPrimitive.
    void DrawIndexedRange(uint32_t rangeOffset, uint32_t count, bool arrayDraw, uint32_t vertexMultiplier,
                          uint32_t verticesPerPrimitive);

    // ---- What the textures read ----
    GLStreamBuffer* TextureUploadBuffer() const { return m_textureUploadBuffer.get(); }
    GLuint ReadFramebuffer() const { return m_readFramebuffer; }
    GLuint DrawFramebuffer() const { return m_drawFramebuffer; }
    bool ReadbackWithoutPackBuffers() const { return m_readbackWithoutPackBuffers; }
    GLContext* Context() const { return m_context.get(); }
    const std::array<GLuint, 256>& SamplerTable() const { return m_samplerTable; }
    GLuint LinearSampler() const { return m_linearSampler; }
    GLuint PointSampler() const { return m_pointSampler; }
    const GLDepthStencilState& DepthStencilTable(uint32_t i) const { return m_depthStencilTable[i]; }

    // ---- Programs (built at open) ----
    std::string BuildShaderHeader(std::string_view entry, GLenum stage, std::string_view body) const;
    std::string AssembleShaderSource(std::string_view entry, GLenum stage, std::string_view macros,
                                     std::string_view file) const;
    const GLShaderProgram& ConvertProgram(uint32_t entry) const { return m_convertPrograms[entry]; }

    // ---- Hardware-draw programs by selector ----
    std::string BuildVertexShaderSource(HWVertexShaderKey vs) const;
    std::string BuildPixelShaderSource(const HWPixelShaderKey& ps) const;
    // Makes the key's program current, building it on first use; the
    // bridge's preloader calls it for every key of its program list.
    void FindOrLinkProgram(const GLProgramKey& key);
    // Empty at open, grows by use and preload, emptied at close; the bridge
    // walks it to write its program list.
    GLProgramMap ProgramMap;

    // Device loss: the next BeginPresent answers DeviceLost (tests force it).
    void ForceDeviceLostForTest() { m_deviceLost = true; }

    // Where the current draw's data starts in the vertex and index streams.
    uint32_t baseVertexStart = 0;
    uint32_t baseVertexCount = 0;
    uint32_t baseIndexStart = 0;
    uint32_t baseIndexCount = 0;
    GLenum topology = GL_TRIANGLES;

protected:
    // Opening from the driver check on, on a context that is already current
    // (tests open on their shared context through this); the context and the
    // window are the caller's.
    bool OpenOnCurrentContext();
    // BeginPresent's clear of what the present leaves (presentOpaqueArea).
    void ClearOutsidePresent();
    // Steps of opening that need no shader text.
    bool CreateBuffersAndArrays();
    void CreateSamplerTable();
    void DestroyGLObjects();
    void EnableDebugOutput();
    void ApplySwapInterval();
    void ClearWindowSurface();
    void RenderImGui();
    void CollectPipelineStatistics();
    void DestroyTimingQueries();
    void DestroyStatisticsQueries();
    void BeginTimingQuery();
    void BeginStatisticsPair();
    bool LinkProgram(GLShaderProgram* out, std::string_view vertex, std::string_view fragment);
    // Entry `entry` of a stage file as the fragment stage over the convert
    // vertex stage, as the copies and the post passes draw.
    bool LinkOverConvertVertex(GLShaderProgram* out, std::string_view entry, std::string_view macros,
                               std::string_view file);
    bool CreateConvertPrograms();
    bool CreatePresentMergeInterlacePrograms();
    // Entries "ps_main0" .. of one file over the convert vertex stage, one
    // program each with the one uniform it takes.
    bool LinkNumberedPrograms(const char* file, GLShaderProgram* programs, size_t count, const char* uniform);
    bool CreateShadeBoostPipeline();
    bool CreateFxaaPipeline();
    bool CreateCasPipelines();
    bool CreateDatmPrograms();
    bool ReadTfxSources();
    bool CreateImGuiResources();

    // ---- Utility draws ----
    void DrawStretchRect(const GSRectF& source, const GSRectF& destination, int32_t targetWidth,
                         int32_t targetHeight);
    void StretchRectCore(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                         const GSRectF& destinationRect, const GLShaderProgram& program, bool alphaBlend,
                         uint8_t colorMask, bool linear);
    void DrawStretchRectBatchRun(const StretchRectBatchEntry* entries, uint32_t count, int32_t targetWidth,
                                 int32_t targetHeight);
    // An unblended copy of all four channels that samples source on unit 0.
    void SetOpaqueCopyState(const GLDepthStencilState& depthStencil, GSTexture* source, GLuint sampler);
    // ---- The hardware draw's steps ----
    // The depth words of a target, made (zeroed) when `create` asks and the
    // device keeps them; 0 otherwise.
    GLuint DepthWordsOf(GSTexture* depth, bool create);
    // Brings the words in step with the float (bound at image unit 0 after).
    void SyncDepthWords(GSTexture* depth);
    bool CreateDepthWordsProgram();
    // `alsoDraw`, when given, draws a second pass over each range right
    // after the first, from the same copies.
    void SendHardwareDraws(const HWDrawSetup& setup, const HWDrawHelpers::FeedbackTargets& targets, bool oneBarrier,
                           bool fullBarrier,
                           const std::function<void(uint32_t offset, uint32_t count)>& alsoDraw = nullptr);
    void SetupDestinationAlphaStencil(GSTexture* source, GSTexture* depthTarget, uint8_t datm, const GSRect& area);
    // One pass over the index range with the draw's expansion. When the
    // draw's indices outgrow a stream chunk they are streamed here, a chunk
    // of whole primitives before each draw call.
    void DrawHardwareRange(const HWDrawSetup& setup, uint32_t offset, uint32_t count);
    void DrawUploadedRange(const HWDrawSetup& setup, uint32_t offset, uint32_t count);
    // Streams a constant block and binds it when its bytes differ from the
    // last copy kept at `last`.
    void UploadConstantBlock(GLStreamBuffer& buffer, uint8_t* last, const void* block, uint32_t size,
                             GLuint binding);
    void UploadPixelConstants(const HWPixelConstants& constants);
    void ApplyHardwareBlend(const BlendSelector& blend, const BlendSelector& effectTest, uint8_t colorMask);

    // The one-draw helpers of the CLUT, palette-index and downsample slots.
    void DrawPointSampledQuad(GSTexture* source, GSTexture* destination, const GLShaderProgram& program,
                              const GSRectF& destinationRect);

    std::unique_ptr<GLContext> m_context;
    uint8_t m_driverFlags = 0;
    bool m_readbackWithoutPackBuffers = false;
    bool m_rgba16BlendingUsable = true;
    GLuint m_drawFramebuffer = 0;
    GLuint m_readFramebuffer = 0;
    GLuint m_scratchFramebuffer = 0;
    std::unique_ptr<GLStreamBuffer> m_textureUploadBuffer;
    std::unique_ptr<GLStreamBuffer> m_vertexStream;
    std::unique_ptr<GLStreamBuffer> m_indexStream;
    std::unique_ptr<GLStreamBuffer> m_coverageIndexBuffer;
    // The buffer the current draw streams its indices into range by range;
    // null when they were uploaded whole.
    GLStreamBuffer* m_indicesPerRange = nullptr;
    // The current draw's first depth plane in the vertex stream (64-byte
    // units), and the first index of the range being drawn (zexact).
    uint32_t m_depthPlaneStart = 0;
    uint32_t m_rangeIndexStart = 0;
    GLuint m_expansionIndexBuffer = 0;
    GLuint m_mainVertexArray = 0;
    GLuint m_expansionVertexArray = 0;
    GLuint m_coverageVertexArray = 0;
    std::unique_ptr<GLStreamBuffer> m_vertexConstants;
    std::unique_ptr<GLStreamBuffer> m_pixelConstants;
    std::unique_ptr<GLStreamBuffer> m_smallUniforms;
    uint32_t m_uniformOffsetAlignment = 256;
    GLShaderProgram m_mergePrograms[2];
    GLShaderProgram m_interlacePrograms[5];
    std::string m_convertVertexSource;
    std::vector<GLShaderProgram> m_convertPrograms;
    GLuint m_linearSampler = 0;
    GLuint m_pointSampler = 0;
    GLDepthStencilState m_copyNoDepth;
    GLDepthStencilState m_copyWithDepth;
    GLShaderProgram m_presentPrograms[static_cast<size_t>(DisplayShader::Count)];
    GLShaderProgram m_fxaaProgram;
    GLDepthStencilState m_datmStencil;
    GLShaderProgram m_datmInitPrograms[4];
    GLShaderProgram m_shadeBoostProgram;
    GLShaderProgram m_casPrograms[2];
    GLShaderProgram m_imguiProgram;
    GLuint m_depthWordsProgram = 0;  // compute: depth words in step with the float
    GLuint m_imguiVertexArray = 0;
    std::array<GLuint, 256> m_samplerTable = {};
    std::array<GLDepthStencilState, 32> m_depthStencilTable = {};
    GLProgramBinaryCache m_programCache;
    GLuint m_paletteSampler = 0;
    uint8_t m_lastConstants[kVertexConstantsSize + kPixelConstantsSize] = {};
    uint32_t m_lastVertexOffsets[4] = {};
    std::string m_tfxVertexSource;
    std::string m_tfxFragmentSource;
    // A broken FXAA text costs one attempt until the device reopens.
    bool m_fxaaFailed = false;
    bool m_deviceLost = false;

    struct {
        GLuint queries[GpuQueryRing::kSlots] = {};
        GpuQueryRing ring;
        uint8_t enabled = 0;
    } m_timing;
    struct {
        GLuint queries[GpuQueryRing::kSlots][2] = {};
        GpuQueryRing ring;
        uint8_t enabled = 0;
    } m_stats;
    bool m_pipelineStatsSupported = false;

private:
    static inline GSDeviceOGL* s_instance = nullptr;
};
