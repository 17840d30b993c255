// The abstract graphics device under the GS renderer, and what every back end
// shares: the texture pools and every way of acquiring a texture, the pending
// clears, the depth-as-colour helper, the output chain of the presentation
// (merge, deinterlace, shade boost, FXAA, resize, blur, sharpening), the
// format-converting copies, the quad index table, vsync pacing and the name
// tables. Exactly one device is current at a time; the GPU back ends derive
// from this class and supply the pure operations.
#pragma once

#include "GSFastList.h"
#include "GSPaletteServices.h"
#include "GSRect.h"
#include "GSTexture.h"
#include "HWDrawSetup.h"
#include "WindowInfo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct ImDrawData;

enum class RenderAPI : uint8_t { None = 0, D3D11 = 1, Metal = 2, D3D12 = 3, Vulkan = 4, OpenGL = 5 };

enum class VSyncMode : uint8_t { Disabled = 0, FIFO = 1, Mailbox = 2 };

// Index of a conversion shader of GSDevice::StretchRectConvert.
enum class ShaderConvert : uint8_t {
    COPY = 0,
    DEPTH_COPY,
    RGB5A1_TO_16_BITS,
    DATM_1,
    DATM_0,
    DATM_1_RTA_CORRECTION,
    DATM_0_RTA_CORRECTION,
    COLCLIP_INIT,
    COLCLIP_RESOLVE,
    RTA_CORRECTION,
    RTA_DECORRECTION,
    TRANSPARENCY_FILTER,
    DEPTH32_TO_16_BITS,
    DEPTH32_TO_32_BITS,
    DEPTH32_TO_RGBA8,
    DEPTH32_TO_RGB8,
    DEPTH16_TO_RGB5A1,
    RGBA8_TO_DEPTH32,
    RGBA8_TO_DEPTH24,
    RGBA8_TO_DEPTH16,
    RGB5A1_TO_DEPTH16,
    DEPTH32_TO_DEPTH24,
    PRIMID_TO_RGBA8,
    DOWNSAMPLE_COPY,
    RGBA_TO_8I,
    RGB5A1_TO_8I,
    CLUT_4,
    CLUT_8,
    YUV,
    GAUSSIAN_BLUR_H,
    GAUSSIAN_BLUR_V,
    Count
};

// Index of a present shader of GSDevice::PresentTextureRect.
enum class DisplayShader : uint8_t {
    Copy = 0,
    Scanlines,
    Diagonal,
    Triangular,
    Complex,
    Lottes,
    RGSS4x,
    AutomagicalSupersampling,
    Count
};

// The shader argument of the converting copies: bits 0-7 the ShaderConvert
// index, 8-11 the colour write mask (red, green, blue, alpha), 16-17 the
// variant of the conversion shader.
using ConvertCopyWord = uint32_t;

inline constexpr uint32_t kWriteMaskRGBA = 0xF;
inline constexpr uint32_t kWriteMaskRGB = 0x7;
// Bit 16: a copy into a depth-stencil texture; bit 17: the batch's per-entry
// option for the colour-to-depth conversions.
inline constexpr ConvertCopyWord kConvertVariantDepthTarget = 1u << 16;
inline constexpr ConvertCopyWord kConvertVariantBatchOption = 1u << 17;

constexpr ConvertCopyWord MakeConvertCopyWord(ShaderConvert shader, uint32_t writeMask = kWriteMaskRGBA)
{
    return static_cast<uint32_t>(shader) | ((writeMask & 0xF) << 8);
}
constexpr ShaderConvert ConvertCopyShader(ConvertCopyWord word) { return static_cast<ShaderConvert>(word & 0xFF); }
constexpr uint32_t ConvertCopyWriteMask(ConvertCopyWord word) { return (word >> 8) & 0xF; }
// Conversions that sample texel by texel whatever filter the caller asks for:
// the colour-to-depth ones read exact texels (their bilinear variant filters
// in the shader), and the Gaussian passes take their taps at offsets from a
// texel centre.
constexpr bool ConvertSamplesPoints(ConvertCopyWord word)
{
    const ShaderConvert shader = ConvertCopyShader(word);
    return (shader >= ShaderConvert::RGBA8_TO_DEPTH32 && shader <= ShaderConvert::RGB5A1_TO_DEPTH16) ||
           shader == ShaderConvert::GAUSSIAN_BLUR_H || shader == ShaderConvert::GAUSSIAN_BLUR_V;
}

// One copy of GSDevice::DrawStretchRectBatch.
struct StretchRectBatchEntry {
    GSRectF source;       // normalised to the source size
    GSRectF destination;  // destination pixels
    GSTexture* texture;
    uint32_t option;      // linear flag of plain copies; bit 0 becomes bit 17 for 17-20
    uint8_t writeMask;    // low four bits
};

// The constants of the contrast-adaptive sharpening pass.
struct CasConstants {
    uint32_t const0[4];
    uint32_t const1[4];
    int32_t sourceOffset[2];
};

// File name -> source text of the embedded shaders; filled before main and
// never changed.
const std::map<std::string, std::string, std::less<>>& EmbeddedShaderSources();
// Builds that table; run by a static initialiser of the table's own file.
void InitEmbeddedShaderSources();

// Tests stand their own texts in for GSDevice::GetShaderSource (null restores
// the embedded ones); the override's no-text answer means a missing file.
using GSShaderSourceOverride = std::optional<std::string> (*)(std::string_view name);
void GSSetShaderSourceOverride(GSShaderSourceOverride source);

class GSDevice : public GSPaletteTextureDevice {
public:
    // Three bytes of capability bits the back end sets while opening, then
    // the maximum texture size.
    struct Features {
        // byte 0
        uint8_t amdAdapter : 1;
        uint8_t vsExpand : 1;           // points, lines and sprites expanded in the vertex stage
        uint8_t primitiveId : 1;        // primitive id available to pixel shaders
        uint8_t textureBarrier : 1;     // the bound target may be sampled after a barrier
        uint8_t framebufferCopy : 1;    // the target is copied into a texture the draw samples
        uint8_t provokingVertex : 1;    // set to 1 by OpenGL, 0 by Direct3D 11; read by no one here
        uint8_t pointExpand : 1;        // hardware point expansion
        uint8_t lineExpand : 1;         // hardware line expansion
        // byte 1
        uint8_t preferUnusedTextures : 1;  // the pool avoids textures used this frame
        uint8_t dxtTextures : 1;
        uint8_t bc7Textures : 1;
        uint8_t framebufferFetch : 1;
        uint8_t stencilBuffer : 1;      // set to 1 by both back ends; read by no one here
        uint8_t casSharpening : 1;
        uint8_t depthTestSample : 1;
        uint8_t depthFeedback : 1;      // a bound depth-stencil texture may be sampled
        // byte 2
        uint8_t coverageAlpha : 1;
        uint8_t rasterizerOrderedViews : 1;
        uint8_t shaderPointSampling : 1;  // the pixel shader honours point_sampler (Direct3D 11)
        uint8_t exactDepth : 1;           // the pixel stage reads a triangle's vertices back (zexact)
        uint8_t depthWords : 1;           // Z_32 depth targets keep their words beside the float (zint)
        uint8_t preciseFloat : 1;         // the pixel stage's float sums keep each add unfused (sprite_rows)
        uint8_t : 2;
        int32_t maxTextureSize;
    };

    enum class PresentResult : uint8_t { OK = 0, FrameSkipped = 1, DeviceLost = 2 };

    // The depth-as-colour helper target and what it mirrors.
    struct HeldDepthColor {
        GSTexture* helper = nullptr;
        GSTexture* depth = nullptr;
        GSRect copied = {0, 0, 0, 0};
    };

    // Pool limits.
    static constexpr uint32_t kPoolSoftLimit = 300;
    static constexpr uint32_t kTexturePoolMaxAge = 10;
    static constexpr uint32_t kTargetPoolMaxAge = 20;
    static constexpr uint32_t kQuadIndexCount = 98298;
    // The streamed vertex and index rings of the GPU back ends.
    static constexpr uint32_t kVertexBufferSize = 32u << 20;
    static constexpr uint32_t kIndexBufferSize = 16u << 20;

    GSDevice();
    GSDevice(const GSDevice&) = delete;
    GSDevice& operator=(const GSDevice&) = delete;

    // ---- The virtual operations, in the interface's order ----
    virtual GSTexture* CreateTextureObject(uint8_t usage, int32_t width, int32_t height, int32_t levels,
                                           GSTexture::PixelFormat format) = 0;
    // Sources: the two display circuits and the feedback texture, any null.
    virtual void MergeDisplayCircuits(GSTexture* const sources[3], const GSRectF sourceRects[3],
                                      GSTexture* destination, const GSRectF destinationRects[3], uint64_t pmode,
                                      uint64_t extbuf, uint32_t backgroundColor, bool linear) = 0;
    // Shader 0 weave, 1 bob, 2 blend, 3 and 4 the two adaptive passes.
    virtual void ApplyInterlaceFilter(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                      const GSRectF& destinationRect, uint32_t shader, bool linear,
                                      const float constants[4]) = 0;
    virtual void ApplyFxaaPass(GSTexture* source, GSTexture* destination) = 0;
    virtual void ApplyShadeBoostPass(GSTexture* source, GSTexture* destination, const float parameters[4]) = 0;
    virtual bool ApplyCasPass(GSTexture* source, GSTexture* destination, bool sharpenOnly,
                              const CasConstants& constants) = 0;
    virtual void StretchRectConvert(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                    const GSRectF& destinationRect, ConvertCopyWord word, bool linear) = 0;
    virtual ~GSDevice();
    virtual void GetDepthAsColorTarget(GSTexture* depth, const GSRect& rect);
    virtual bool OpenDevice(VSyncMode mode, bool allowPresentThrottle);
    virtual void CloseDevice();
    virtual RenderAPI GetRenderApiId() const = 0;
    virtual bool HasWindowSurface() const = 0;
    virtual void ReleaseWindowSurface() = 0;
    virtual bool ChangeWindow() = 0;
    virtual void ResizeWindow(int32_t width, int32_t height, float scale) = 0;
    virtual bool HasExclusiveFullscreenMode() const = 0;
    virtual PresentResult BeginPresent(bool frameSkip) = 0;
    virtual void FinishPresent() = 0;
    // Where a device shows a swapped frame only as the next frame begins (the
    // GL device on a software driver), this shows it now: for a reader of
    // the window right after a present, or, with whenDrawn, only if the
    // frame's passes are done (an idle moment, which must not wait).
    virtual void ShowPresentedFrame(bool /*whenDrawn*/ = false) {}
    virtual void SetVSyncMode(VSyncMode mode, bool allowPresentThrottle) = 0;
    virtual std::string DescribeDriver() const = 0;
    virtual bool EnableGpuTiming(bool enable) = 0;
    // Milliseconds since the last call.
    float TakeAccumulatedGpuTime();
    virtual bool EnablePipelineStatistics(bool enable) = 0;
    // Vertex and pixel shader invocations since the last call.
    std::pair<uint64_t, uint64_t> TakePipelineStatistics();
    virtual void BeginDebugGroup(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void EndDebugGroup() = 0;
    // The leading value is ignored by both back ends.
    virtual void AddDebugMarker(int32_t ignored, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual std::unique_ptr<GSDownloadTexture> CreateReadbackTexture(uint32_t width, uint32_t height,
                                                                     GSTexture::PixelFormat format) = 0;
    virtual void CopyTextureRect(GSTexture* source, GSTexture* destination, const GSRect& sourceRect,
                                 uint32_t destinationX, uint32_t destinationY) = 0;
    // A null destination is the window's back buffer.
    // The whole source point-sampled onto destinationRect of the window
    // through a convert shader, after BeginPresent, where PresentsConvert.
    virtual bool PresentsConvert() const { return false; }
    virtual void PresentConvertRect(GSTexture* /*source*/, const GSRectF& /*destinationRect*/, ShaderConvert /*shader*/) {}
    virtual void PresentTextureRect(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                    const GSRectF& destinationRect, DisplayShader shader, float shaderTime,
                                    bool linear) = 0;
    // Base: one StretchRectConvert per entry; the back ends batch.
    virtual void DrawStretchRectBatch(const StretchRectBatchEntry* entries, uint32_t count, GSTexture* destination,
                                      ConvertCopyWord word);
    // WriteClutToTexture (16 entries: CLUT_4, else CLUT_8) is declared by the
    // palette-texture base.
    virtual void ConvertToPaletteIndexTexture(GSTexture* source, float scale, int32_t offsetX, int32_t offsetY,
                                              uint32_t sourceBufferWidth, uint32_t destinationPsm,
                                              GSTexture* destination, uint32_t destinationBufferWidth) = 0;
    virtual void DownsampleTextureFiltered(GSTexture* source, GSTexture* destination, uint32_t factor,
                                           const int32_t clampMin[2], const GSRectF& destinationRect) = 0;
    virtual void ExecuteHardwareDraw(HWDrawSetup& setup) = 0;
    virtual void FlushSamplerCache() = 0;
    // A device with features.depthWords keeps the 32-bit words of a Z_32
    // depth target beside its float, which holds only their top 24 bits.
    // Where a path wrote the float alone since, the float holds: a word
    // counts only where the float is its own (DepthWordOwnsFloat).
    // Write: `words` (rows `pitch` words apart) into `rect` of the target's.
    // Copy: a rectangle of one target's words into another's at the same place.
    // Read: a rectangle of the words into `destination` (UInt32) at (0, 0);
    // false where the device keeps none for the target.
    virtual void WriteDepthWords(GSTexture* /*depth*/, const GSRect& /*rect*/, const uint32_t* /*words*/,
                                 uint32_t /*pitch*/)
    {
    }
    virtual void CopyDepthWords(GSTexture* /*source*/, GSTexture* /*destination*/, const GSRect& /*rect*/) {}
    virtual bool ReadDepthWords(GSTexture* /*depth*/, const GSRect& /*rect*/, GSTexture* /*destination*/)
    {
        return false;
    }
    // Whether the device keeps words for `depth`: they exist, or exact depth
    // makes them on the first write. Where not, a write is thrown away and a
    // read finds none, so the caller need not build or fetch them.
    virtual bool KeepsDepthWords(const GSTexture* /*depth*/) const { return false; }
    // Whether the float `depthWord` (the float depth as a word) is the top
    // 24 bits of `word`, truncated or rounded to nearest.
    static bool DepthWordOwnsFloat(uint32_t word, uint32_t depthWord);

    // ---- Window, names and pure helpers ----
    bool AcquireRenderWindow(bool recreate);
    // The "Core/GS" "FullscreenMode" setting: false with zeros unless it is
    // a mode such as "1920 x 1080 @ 59.94 hz".
    static bool ParseFullscreenMode(uint32_t* width, uint32_t* height, float* refreshRate);
    static bool ParseFullscreenModeText(std::string_view text, uint32_t* width, uint32_t* height,
                                        float* refreshRate);
    static GSRect FitSubRect(const GSRect& full, const GSRect& sub);
    static int32_t MipLevelsForSize(int32_t width, int32_t height);
    static void BuildQuadIndexTable(uint16_t* table);
    static std::optional<std::string> GetShaderSource(std::string_view name);
    static const char* ShaderConvertName(uint32_t shader);
    static const char* ShaderConvertLabel(uint32_t shader);  // null above 30
    static const char* DisplayShaderName(uint32_t shader);
    static const char* RenderApiName(uint32_t api);
    bool IsRenderApiOpenGL() const { return GetRenderApiId() == RenderAPI::OpenGL; }
    // True: the caller drops this frame to keep pace with the display.
    bool PaceVSync();
    void ReleaseHelperTextures();
    // Answers the UI layer's texture requests (create, update, destroy).
    void UpdateImGuiTextures();
    // Ends the UI frame and answers its texture requests: what to draw, or
    // null outside a frame the UI opened.
    const ImDrawData* EndImGuiFrame();

    // ---- Texture pool and acquisition ----
    GSTexture* PoolFetch(uint8_t usage, int32_t width, int32_t height, int32_t levels, GSTexture::PixelFormat format,
                         bool clear, bool takeAny);
    // Levels below 0: MipLevelsForSize.
    GSTexture* AcquireTexture(int32_t width, int32_t height, int32_t levels, GSTexture::PixelFormat format,
                              bool takeAny = false);
    GSTexture* AcquireBySizePair(uint8_t usage, std::pair<int32_t, int32_t> size, int32_t levels,
                                 GSTexture::PixelFormat format, bool clear, bool takeAny);
    GSTexture* AcquireRenderTarget(int32_t width, int32_t height, GSTexture::PixelFormat format, bool clear = true,
                                   bool takeAny = false);
    GSTexture* AcquireRenderTargetAux(int32_t width, int32_t height, GSTexture::PixelFormat format, bool clear,
                                      bool takeAny) override;
    GSTexture* AcquireDepthStencil(int32_t width, int32_t height, bool clear = true, bool takeAny = false);
    GSTexture* AcquireDepthStencilBySizePair(std::pair<int32_t, int32_t> size, bool clear = true,
                                             bool takeAny = false);
    GSTexture* AcquireLike(const GSTexture* like, bool clear = true, bool takeAny = false);
    GSTexture* AcquireLikeWithSize(const GSTexture* like, int32_t width, int32_t height, bool clear = true,
                                   bool takeAny = false);
    GSTexture* AcquireLikeWithSizePair(const GSTexture* like, std::pair<int32_t, int32_t> size, bool clear = true,
                                       bool takeAny = false);
    // 5 (depth-stencil and feedback) with depth feedback, else 1.
    uint8_t DepthStencilUsage() const;

    void ReturnToPool(GSTexture* texture);
    void AgePool();
    void PurgePool();

    static void SetPendingClearColor(GSTexture* texture, uint32_t color);
    static void SetPendingClearDepth(GSTexture* texture, float depth);
    // The same with the depth's word, which the float may round.
    static void SetPendingClearDepthWord(GSTexture* texture, uint32_t word);
    static void SetContentsDirty(GSTexture* texture);
    // True when the copy from source into destination that asked is not
    // needed: whole copies hand the pending clear over, partial ones match it.
    static bool TakeOverClearState(GSTexture* source, GSTexture* destination, bool whole);

    void ReleaseIfHeld(GSTexture* texture);
    void ReleaseHeldTexture();

    bool ResizeTexture(GSTexture*& texture, int32_t width, int32_t height, bool keep = true, bool recycle = true);

    // ---- Format-converting copies ----
    void ConvertRect(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                     const GSRectF& destinationRect, ConvertCopyWord word, bool linear);
    // The shader for the two formats and a bit depth (16, 24 or 32); the
    // depth hint picks RGB5A1_TO_DEPTH16 for 16-bit colour.
    static ConvertCopyWord ConvertingCopyWord(GSTexture::PixelFormat source, GSTexture::PixelFormat destination,
                                              uint32_t sourceDepthHint, uint32_t bitDepth);
    void CopyConvertingFormats(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                               const GSRectF& destinationRect, bool linear, uint32_t sourceDepthHint,
                               uint32_t bitDepth);
    void CopyConvertingFormatsFullSource(GSTexture* source, GSTexture* destination, const GSRectF& destinationRect,
                                         bool linear, uint32_t sourceDepthHint, uint32_t bitDepth);
    void CopyConvertingFormatsWhole(GSTexture* source, GSTexture* destination, bool linear, uint32_t sourceDepthHint,
                                    uint32_t bitDepth);
    void CopyConvertingFormatsMasked(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                     const GSRectF& destinationRect, bool red, bool green, bool blue, bool alpha,
                                     uint32_t sourceDepthHint, uint32_t bitDepth);
    static bool BlendTouchesChannels(const BlendSelector& blend, uint8_t colorMask);

    // ---- The output chain ----
    // The colour's bytes (red lowest) as floats in 0..1.
    static std::array<float, 4> ColourFloats(uint32_t rgba);
    // The passes of MergeDisplayCircuits as PMODE and EXTBUF order them, the
    // same on every device: circuit 1 copied (the background, or under SLBG
    // only for the write-back, into the rectangle it reads), then circuit 0
    // blended over it; the write-back (a YUV copy of the output into
    // sources[2]) after the circuit FBIN names.
    struct MergePasses {
        bool copyCircuit1;
        uint32_t circuit1Rect;
        bool writeBackAfter1;
        // SLBG: the background clear hides circuit 1 again after the write-back.
        bool clearAfterWriteBack;
        bool blendCircuit0;
        // MMOD: circuit 0's alpha is the background colour's, not its own.
        bool alphaFromRegister;
        bool writeBackAfter0;
        uint32_t emoda, emodc;
    };
    static MergePasses PlanMerge(GSTexture* const sources[3], uint64_t pmode, uint64_t extbuf);
    void Merge(GSTexture* const sources[3], const GSRectF sourceRects[3], const GSRectF destinationRects[3],
               int32_t outputWidth, int32_t outputHeight, uint64_t pmode, uint64_t extbuf, uint32_t backgroundColor);
    // Mode 0 weave, 1 bob, 2 blend, 3 adaptive.
    void Interlace(int32_t width, int32_t height, int32_t field, int32_t mode, float fieldOffset);
    void ApplyShadeBoost();
    void ApplyFxaa();
    void ResizeOutput(int32_t width, int32_t height);
    bool BlurOutput(GSTexture*& output, GSRectF& sourceRect, const GSRectF& destinationRect, float factor,
                    bool force);
    // The blur at the window's own size with its vertical pass left to the
    // present (PresentBlurredOutput), which draws it straight into the
    // window: the blurred texture is drawn only for a reader after the
    // present (CompleteBlurredOutput). False where the device cannot draw a
    // convert pass into its window or the output does not fit whole pixels.
    bool BlurOutputForPresent(GSTexture*& output, GSRectF& sourceRect, const GSRectF& destinationRect);
    void PresentBlurredOutput(const GSRectF& destinationRect);
    void CompleteBlurredOutput();
    // The next merge replaced the output: the vertical pass is not needed.
    void DropBlurredOutputPass() { blurVerticalPending = false; }
    void ApplyCas(GSTexture*& output, GSRect& sourceRect, GSRectF& normalizedSource, const GSRectF& destinationRect,
                  bool sharpenOnly);
    static bool GetCasShaderSource(std::string& source);
    // The adaptive deinterlace's buffer index, kept across frames and devices.
    static int32_t& AdaptiveBufferIndex();

    // ---- Hardware draws ----
    // The indices one primitive of a draw takes: the pixel stage numbers a
    // draw's primitives from its first index over this.
    static constexpr uint32_t VerticesPerPrimitive(HWDrawSetup::Topology topology)
    {
        return topology == HWDrawSetup::Triangle ? 3 : topology == HWDrawSetup::Line ? 2 : 1;
    }

    // ---- Draw-configuration dump ----
    static std::string DumpHWDrawConfigText(const HWDrawSetup& setup, const HWDumpSections& sections = {});
    static void DumpHWDrawConfig(const std::string& path, const HWDrawSetup& setup,
                                 const HWDumpSections& sections = {});

    // ---- State the base and the back ends share ----
    std::string name;
    Features features;
    uint32_t FrameNumber = 0;
    FastList<GSTexture*> texturePool;  // usage 0
    FastList<GSTexture*> targetPool;   // any usage bit
    uint64_t PoolBytes = 0;
    WindowInfo window;
    VSyncMode vsyncMode = VSyncMode::Disabled;
    bool allowPresentThrottle = false;
    // Set by the renderer before BeginPresent when its present draws every
    // window pixel: the window is then not cleared first.
    bool presentCoversWindow = false;
    // Set with it: the window rectangle the present draws over opaquely
    // (empty when unknown); a device may clear only the window outside it.
    GSRectF presentOpaqueArea{};
    uint64_t lastPresentTime = 0;
    GSTexture* mergeOutput = nullptr;
    GSTexture* weaveOutput = nullptr;     // weave and bob
    GSTexture* blendOutput = nullptr;     // second blend pass
    GSTexture* adaptiveOutput = nullptr;  // double height
    GSTexture* temporaryOutput = nullptr;
    GSTexture* CurrentOutput = nullptr;   // one of the outputs; never owned separately
    GSTexture* sharpeningOutput = nullptr;
    GSTexture* blurOutput = nullptr;
    GSTexture* blurPassOutput = nullptr;  // the horizontal pass, for a present that folds in the vertical one
    bool blurVerticalPending = false;
    GSTexture* colclipTarget = nullptr;   // kept by the back ends' hardware draw
    HeldDepthColor held;
    GSRectF blurSourceRect = {0, 0, 0, 0};

protected:
    void CreatePoolLists();
    // The devices' MergeDisplayCircuits: clears the destination to the
    // background, then draws the planned passes in that order; the device
    // draws the write-back and circuit 0 its own way, the copy of circuit 1
    // and the clears are shared.
    void RunMergePasses(const MergePasses& m, GSTexture* const sources[3], const GSRectF sourceRects[3],
                        GSTexture* destination, const GSRectF destinationRects[3], uint32_t backgroundColor,
                        bool linear, const std::function<void()>& writeBack,
                        const std::function<void()>& blendCircuit0);

    // What the back end's timing and pipeline-statistics queries have read
    // back since the last Take.
    struct GpuTotals {
        float milliseconds = 0.0f;
        uint64_t vertexInvocations = 0, pixelInvocations = 0;
    } m_gpuTotals;

private:
    FastList<GSTexture*>& PoolFor(uint8_t usage) { return usage ? targetPool : texturePool; }
    void DestroyPooled(FastList<GSTexture*>& pool, uint16_t node);
    // The output helpers' sizing step: false (and logged) when no texture
    // can be had.
    bool SizeOutput(GSTexture*& slot, int32_t width, int32_t height, bool recycleOld);
    GSTexture*& AlternateOutputSlot() { return CurrentOutput == temporaryOutput ? mergeOutput : temporaryOutput; }
};

// The current device, owned here; the GS front end installs and removes it.
// Installing also points the CLUT's palette device at it.
GSDevice* GSGetCurrentDevice();
void GSSetCurrentDevice(std::unique_ptr<GSDevice> device);
// The deleter of the hardware renderer's owning texture handles.
void ReturnTextureToCurrentDevice(GSTexture* texture);

// The timer PaceVSync reads; tests put a fake clock in its place (null
// restores the host timer).
using GSDeviceClock = uint64_t (*)();
void GSSetDeviceClock(GSDeviceClock clock);
// That clock's ticks: the pacing and the renderer's device-loss timing.
uint64_t GSDeviceNow();
