// The renderer that draws on the GPU through the current GSDevice: it owns
// the texture cache, keeps it consistent with guest transfers and V-syncs,
// and holds the draw analysis its draw path runs before issuing a draw.
#pragma once

#include "GSDrawTypes.h"
#include "GSRendererHWEmulation.h"
#include "GSTextureCache.h"
#include "Renderers/Common/GSRenderer.h"
#include "Renderers/Common/HWDrawHelpers.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <cstdint>
#include <memory>
#include <string>

struct BlendDrawState;
struct BlendPlan;

// The draw's primitive class under the names the renderer's files test it by.
constexpr int32_t kPrimClassPoint = GS_POINT_CLASS, kPrimClassLine = GS_LINE_CLASS,
                  kPrimClassTriangle = GS_TRIANGLE_CLASS, kPrimClassSprite = GS_SPRITE_CLASS;

// The held colour-clip texture is another size than the target.
inline bool ColclipHeldOtherSize(const GSTexture* held, const GSTexture* rt)
{
    return held && rt && !HWDrawHelpers::SameSize(held, rt);
}

class GSRendererHW : public GSRenderer, public GSTextureCacheRenderer {
public:
    // Past this the hash cache is switched off for the rest of the run.
    static constexpr uint64_t kHashCacheLimit = 0x40000000;
    // Transfers older than this many draws leave the recent-transfer list.
    static constexpr int64_t kTransferKeepDraws = 50;
    static constexpr int64_t kTransferIdleDraws = 19;

    using SoftwareFallback = bool (*)(GSRendererHW& renderer, bool invalidate, bool record);
    // The three kinds of per-game fix: before-draw (may write a skip count),
    // draw-override (false ends the draw undrawn) and move (true: done).
    using BeforeDrawFix = bool (*)(GSRendererHW& renderer, int32_t* skipRemaining);
    using DrawOverrideFix = bool (*)(GSRendererHW& renderer, GSTexture* rt, GSTexture* ds,
                                     GSTextureCache::Source* source);
    using FixHook = bool (*)(GSRendererHW& renderer);

    // The draw's registers as the draw path sees them; helpers and fixes
    // change this copy, never the registers.
    struct DrawContextCopy {
        uint64_t TEX0, TEXA, CLAMP, TEST, FRAME, ZBUF;
    };
    struct TextureShuffleState {
        int32_t kind;
        uint32_t mask;
        bool flag;
    };
    struct SplitShuffleState {
        uint32_t pages, rows, startFbp, startTbp, width;
    };
    struct SplitClearState {
        uint64_t frame, zbuf;
        uint32_t pages, colour;
    };

    GSRendererHW();
    ~GSRendererHW() override;
    // The cache this renderer owns, for the bridge's memory statistics and
    // depth copies.
    GSTextureCache* TextureCache() const { return textureCache.get(); }

    // ---- GSState slots ----
    void ResetGS(bool hardReset) override;
    void ApplySettingsChange(const GSConfig& previous) override;
    void DrawPrimitives() override;
    void DiscardCachedTextures(bool sources, bool targets, bool hashCache) override;
    void WriteBackCachedTargets() override;
    void OnLocalMemoryWrite(const BITBLTBUFRegister& b, const GSRect& r) override;
    void OnLocalMemoryRead(const BITBLTBUFRegister& b, const GSRect& r, bool clut) override;
    void CopyLocalToLocal() override;

    // ---- GSRenderer slots ----
    GSTexture* RenderDisplayOutput(int circuit, float& scale, int& verticalOffset) override;
    GSTexture* RenderFeedbackOutput(float& scale) override;
    void ReleaseDrawResources() override;
    void OnVSync(int field, bool registersWritten, bool idleFrame) override;
    bool IsUpscaling() override;
    float UpscaleMultiplier() override;
    float OutputScaleFactor() override;
    GSTexture* FindPaletteSourceTexture(uint32_t cbp, uint32_t cpsm, uint32_t cbw, int32_t& offsetX,
                                        int32_t& offsetY, float& scale, int32_t width, int32_t height) override;

    // ---- What the texture cache asks of its renderer ----
    float UpscaleFactor() const override;
    float NudgedUpscaleFactor() const override;
    // The draw's FRAME, ZBUF and FBMSK from its working copy; no draw until
    // the first one is captured.
    uint32_t DrawFrameBase() const override;
    uint32_t DrawDepthBase() const override;
    uint32_t DrawFrameMask() const override;
    uint32_t DrawFrameWidth() const override;
    // The texels the cache unswizzled from GS memory into its sources.
    void CountUploadedTexels(uint64_t texels) override
    {
        perf.Add(GSPerfCounters::Unswizzle, static_cast<double>(texels));
    }
    const GSTexture* LastDisplayedTexture() const override { return lastDisplayed; }
    void RaiseNewestDrawShown(int64_t draw) override;
    uint64_t MipLevelTex0(int level) const override { return GetTex0ForMipLevel(level); }
    const std::vector<GSTransferRecord>* RecentTransfers() const override { return &recentTransfers; }
    std::vector<GSTransferRecord>* EditableRecentTransfers() override { return &recentTransfers; }
    bool ShiftChannelsInTarget(GSTexture* t, float scale, const GSRect& r, bool left) override;

    // Records a local-to-local move done on the GPU into dst, merged with
    // the newest record when that is a GPU move to the same base block.
    void RecordGpuMove(const BITBLTBUFRegister& b, const GSRect& dst);
    // Trims the recent-transfer list at a non-idle V-sync.
    void TrimRecentTransfers();

    // ---- Draw size and next-draw tests ----
    // The size a draw renders into, in pixels, at most 2047 each way.
    void GetValidSize(const GSTextureCache::Source* source, bool trustTextureShuffle, int32_t out[2]);
    bool IsChannelShuffleDraw() const;
    bool OtherContextMatchesDraw() const;
    bool NextDrawContinuesPage() const;
    bool NextDrawBlendsIntoSameFrame() const;
    bool DrawFitsInOnePage() const;
    // The context the next draw will use (N).
    const GSDrawContext& NextDrawContext() const;
    // Whether two contexts differ at most in their texture and frame bases.
    static bool SameDrawSettings(const GSDrawContext& a, const GSDrawContext& b);
    // Takes the working copy of the draw's registers.
    void CaptureDrawContext();

    // ---- Draw predicates ----
    bool ColourWriteNeeded();
    bool DrawWritesColor();
    bool DrawWritesColor() const override { return const_cast<GSRendererHW*>(this)->DrawWritesColor(); }
    // Whether the texture at block bp is what the draw changes (its frame,
    // or its depth buffer unless ignoreDepth); false before any draw.
    bool TextureIsDrawTarget(uint32_t bp, bool ignoreDepth) override;
    bool BlendUsesSourceColour();
    bool BlendUsesSourceAlpha();
    // An AA1 line or triangle without ABE blends too, by its coverage as As.
    bool BlendUsesCoverageAlpha();
    // The draw's alpha maximum, the range computed on first use.
    int32_t DrawAlphaMax();
    // The written alphas of source alphas lo..hi under FBA (bit 7 set):
    // below 128 they move up by 128, so a range across 128 reaches 255.
    static void FbaAlphaRange(int32_t& lo, int32_t& hi)
    {
        if (hi < 128) {
            lo += 128;
            hi += 128;
        } else if (lo < 128) {
            lo = 128;
            hi = 255;
        }
    }
    // PABE leaves pixels whose source alpha is below 128 unblended: they
    // write Cs whatever the blend. Some may (or, with `all`, every one must).
    bool PabeLeavesPixelsUnblended(bool all = false);
    bool RgbFullyMasked() const;

    // ---- Vertex rewrites ----
    void ExpandSpritesToTriangles();
    void ExpandLineIndices();
    void MergeSprites(const GSTextureCache::Source* source);
    void ComputeTextureOffset(const GSTextureCache::Source& source, float out[4]);
    void ReplaceDrawWithSprite(const GSRect& position, const GSRect& texture, const int32_t textureSize[2],
                               const GSRect& scissor);
    void ReplaceDrawWithRect(const GSRect& rect, const int32_t textureSize[2]);
    void ReplaceHalfPageSprites();
    // ---- Direct sprite draws into local memory ----
    bool CanDrawSpriteOnCpu();
    void DrawSpriteIntoLocalMemory();

    // ---- Texture shuffles ----
    // Kind, channel mask and flag of the draw: triangle pairs and sprites
    // each by their own detector, any other class none.
    void DetectTextureShuffle();
    TextureShuffleState DetectSpriteShuffle();
    TextureShuffleState DetectTrianglePairShuffle();
    // Adjusts the kind and flag once the draw's target and source are known.
    void CheckShuffleWriteMask(const GSTextureCache::Target* rt, const GSTextureCache::Source* source);
    // Rewrites the queue, the draw rectangle, the scissor and the vertex
    // bounds into one rectangle over the 32-bit target (sprite or triangle
    // pair, UV or STQ as the draw has them).
    void ConvertTextureShuffleDraw(const GSTextureCache::Target* rt, const GSTextureCache::Source* source);
    // A (left, top, right, bottom) box snapped to the shuffle's 8-pixel
    // columns; kind 8 (2 x 2) boxes under 8 wide are floored instead.
    static void SnapShuffleBox(float box[4], int32_t kind);
    // A strip of a split texture shuffle over the texture's target (its
    // layout word and valid rectangle): true when skipped and accumulated.
    bool TryFoldSplitDraw(uint64_t targetWord, const GSRect& valid);
    // Widens the draw that ends an open split shuffle to the whole run.
    void ApplyPendingSplit();
    // The context whose index the state recorded at the last vertex kick.
    const GSDrawContext& KickContext() const;

    // ---- Split clears ----
    // 0 not a clear, 1 a clear of every colour bit, 2 a clear-like draw
    // with masked bits or a blend.
    int IsClearCandidate();
    bool DrawOverwritesAllColour();
    // The clear colour (of a split clear or a fill) as the frame buffer
    // stores it.
    uint32_t ClearColour() const;
    bool ClearContinuesInNextDraw(const GSRect& r, uint32_t* pages) const;
    bool TryLargeClear();
    bool ContinueLargeClear();
    void FinishLargeClear();
    // FBW (and PSM) of a FRAME-style word from the next draw, the cache or
    // the display; true when a width of 2 or more was written.
    bool DeduceFrameWidth(uint64_t& frameWord, bool keep);
    void SetDrawFrame(uint32_t bp, uint32_t bw, uint32_t psm);
    void SetDrawZBuffer(uint32_t bp, uint32_t psm);

    // ---- Local-memory fills ----
    // Writes value (a 32-bit colour, packed here for 16-bit formats) over
    // rect of the buffer, merged under FBMSK for colour formats.
    void FillLocalMemoryRect(const GSAddressHelper& buffer, const GSRect& rect, uint32_t value);
    bool TryFillClear(bool noColour, bool colourPreserve, bool colourPart, uint32_t frameEnd, bool noDepth,
                      bool depthKeep, bool depthPart, uint32_t depthEnd);
    void ShiftDrawBuffers(uint32_t fbpPages, uint32_t zbpPages, int32_t dx, int32_t dy);
    // The source lookup moves frame and depth by the same pages.
    void ShiftDrawBuffers(int32_t pages, int32_t dx, int32_t dy) override
    {
        ShiftDrawBuffers(static_cast<uint32_t>(pages), static_cast<uint32_t>(pages), dx, dy);
    }
    // A clear the known targets take as a pending clear; true when no
    // device draw is needed.
    bool TryClearAfterLookup(GSTextureCache::Target* rt, GSTextureCache::Target* ds, bool keepColour,
                             bool keepDepth);

    // ---- HLE draws ----
    // The draw configuration of one rectangle (left, top, right, bottom in
    // target pixels) from src into rt and/or ds, for the caller to complete.
    HWDrawSetup& PrepareHLEHardwareDraw(GSTexture* rt, GSTexture* ds, float rtScale, GSTexture* src,
                                        float srcScale, const int32_t rect[4]);
    // Issues it; a texture that is also a bound target is read through the
    // frame buffer or a copy as the device allows (always a copy with
    // forceCopy).
    void EndHLEHardwareDraw(bool forceCopy);
    // Whether rect of the draw's texture was filled by the previous draw.
    bool TextureWasJustFilled(const GSRect& rect);

    // ---- Channel-shuffle batching ----
    // Channel values of the pixel shader's channel field.
    static constexpr uint32_t kChannelFetchRed = 1, kChannelFetchGreen = 2, kChannelFetchBlue = 3,
                              kChannelFetchAlpha = 4, kChannelFetchGXBY = 6;
    // At the start of a draw: true when it was absorbed into the open batch;
    // a draw that ends the batch first flushes the deferred draw.
    bool ContinueShuffleBatch();
    // Opens a batch for a channel shuffle whose frame is its texture.
    void OpenShuffleBatch();
    // The channel the pixel shader fetches (or the depth HLE bit) for a
    // batch whose source was taken from a target.
    void SelectShuffleChannel(const GSTextureCache::Source& source);
    // The texture, end and frame blocks of a batch opened over rt.
    void NoteShuffleBatchBlocks(const GSTextureCache::Target* rt, const GSTextureCache::Target* sourceTarget,
                                uint32_t sourceTbp);
    // The simple whole-target form's bookkeeping: the pages that make the
    // draw deferred.
    void SetShuffleBatchPages(const GSTextureCache::Target* rt, const GSTextureCache::Target* sourceTarget,
                              bool rtUsedThisDraw);
    // True when the draw is held for the batch instead of issued.
    bool DeferShuffleDraw(GSTextureCache::Target* rt);
    // The pages the run covered, in the batch target's pixels.
    GSRect ShuffleBatchArea() const;
    void FlushShuffleBatch();
    // Issues a deferred batch draw, if any, and closes the run; keepBlocks
    // leaves the page blocks a following run may continue from.
    void EndShuffleBatch(bool keepBlocks = false);
    // Ends a batch whose opening draw was dropped or issued nothing.
    void EndUndeferredShuffleBatch();
    // Where the batched draw goes to the device.
    void IssueShuffleBatchDraw();
    bool ShuffleBatchHasHle() const;
    bool DrawInShuffleBatchRange(uint32_t pages) const;

    // ---- Draw-path debug dumps ----
    static std::string DumpTargetName(const char* tag, int64_t draw, int64_t frame, uint32_t block, uint32_t base,
                                      uint32_t psm);
    static std::string DumpDepthAfterName(int64_t draw, int64_t frame, uint32_t block, uint32_t psm);
    static std::string DumpTextureName(int64_t draw, int64_t frame, bool fromTarget, uint32_t tbp, uint32_t base,
                                       uint32_t psm, uint64_t clamp);
    static std::string DumpPaletteName(int64_t draw, int64_t frame, uint32_t cbp, uint32_t cpsm);
    static std::string DumpConfigName(int64_t draw);
    void DumpShuffleBatch();
    void DumpBeforeDraw(const GSTextureCache::Source* src, const GSTextureCache::Target* rt,
                        const GSTextureCache::Target* ds);
    void DumpDrawConfig();
    // The depth image a dump shows: the temporary depth texture while it stands in.
    GSTexture* DepthDumpImage(const GSTextureCache::Target* ds) const;
    void DumpAfterDraw(const GSTextureCache::Target* rt, const GSTextureCache::Target* ds);

    // Vertex and index counts after a rewrite.
    void SetQueueCounts(uint32_t vertices, uint32_t indices);

    // ---- Draw classification, source and target selection ----
    // Clear and palette shortcuts, the software choice and the draw scale.
    void EndDraw(bool dropTemporary);
    bool ShouldDrawInSoftware(bool noColour, bool noDepth, bool texturedSprite);
    // A draw whose columns pass the frame's width writes them into the next
    // page row, where a target holds other pixels: it is rendered by the
    // software fallback over GS memory the targets first write back to.
    bool DrawPastTheFrameWidthInSoftware(bool writesDepth);
    bool TryFrameDepthClear(bool& noColour, bool& noDepth);
    bool TryDepthClear(bool& noColour, bool& noDepth);
    bool TryColourClear(bool& noColour, bool& noDepth, uint32_t colourMask);
    bool OverwritesFrameRgb();
    bool WritesFrameAlpha();
    int TestPaletteDrawSinglePage();
    int TestPaletteDraw();
    int ChooseDrawScale(const GSTextureCache::Source* source, bool notLine);
    bool IsSpriteQuadDraw();
    bool CheckLargeSource(GSTextureCache::Target* rt, GSTextureCache::Source* source, const int32_t rect[4]);
    void RoundSpriteCoordsLinear();
    void RoundSpriteCoordsNearest();

    // The draw path's values the selection reads (worked out by the draw path),
    // and what it hands on: source, targets, scale and their rectangles.
    struct DrawSelection {
        bool noColour = false, noDepth = false, colourKeep = true, depthKeep = true;
        bool colourPreserve = false, alphaPreserve = false, textureInFrame = false, preload = false;
        uint32_t fm = 0, zm = 0;
        int clearCandidate = 0;

        GSTextureCache::Source* source = nullptr;
        GSTextureCache::Target* rt = nullptr;
        GSTextureCache::Target* ds = nullptr;
        TextureRange textureRange = {};
        float scale = 1.0f;
        int scaleClass = 0;
        bool scaleMatched = false;
        bool shuffle = false, shuffleCandidate = false, shuffleConfirmed = false, sourceInFrame = false;
        bool needRgb = false, needAlpha = false;
        bool preserveAny = false;
        int32_t size[2] = {0, 0};
        // Targets that took a copy from an overlapping target (render, depth).
        GSTextureCache::Target* overlapCopied[2] = {nullptr, nullptr};
    };
    enum class DrawOutcome { Continue, End, EndWithCleanup };
    // Level of detail, texture range, region clamp, need-RGB/alpha and the
    // source lookup, with the alpha refinement after it.
    DrawOutcome SelectTextureSource(DrawSelection& sel);
    void ComputeLodRange(uint64_t& tex0, uint64_t& clamp);
    bool IsTextureShuffleCandidate(const DrawSelection& sel);
    void ComputeTextureNeeds(DrawSelection& sel);
    // Render and depth targets, placement, scale, sizes and rectangles up
    // to the draw; then the source's follow-ups that need the targets.
    DrawOutcome SelectTargets(DrawSelection& sel);
    DrawOutcome FinishTextureSource(DrawSelection& sel);
    // Its steps, each reading the draw as the stretch found it.
    struct TargetStretch {
        FRAMERegister frame;
        ZBUFRegister zbuf;
        TEX0Register tex0;
        PRIMRegister prim;
        ALPHARegister alpha;
        uint32_t fb = 0, zb = 0, fpsm = 0;
        GSTextureCache::Source* src = nullptr;        // the sampled source
        GSTextureCache::Target* srcTarget = nullptr;  // ... and the target it was taken from
    };
    struct TargetGrowth {
        int32_t width = 0, height = 0;  // the size both targets take
        GSRect rect{};                  // the draw rectangle
        bool grow = false;              // the render target's valid area grows as drawn
        bool depthGrow = false;         // the depth target's
        bool fullWidthClear = false;
    };
    float ChooseTargetScale(DrawSelection& sel, const TargetStretch& ts);
    DrawOutcome SelectRenderTarget(DrawSelection& sel, const TargetStretch& ts, float scale);
    void MatchTargetScales(DrawSelection& sel, const TargetStretch& ts, float scale);
    void RelayoutTarget(const DrawSelection& sel, const TargetStretch& ts, GSTextureCache::Target* t, uint32_t lbw,
                        uint32_t lpsm);
    void MergeScreenQuadSprites(const PRIMRegister& prim);
    void TargetSizeForDraw(const DrawSelection& sel, int32_t& W, int32_t& H);
    bool SizeTargetsForDateDraw(const DrawSelection& sel, const TargetStretch& ts, int32_t W, int32_t H);
    bool DrawGrowsValidArea(const DrawSelection& sel, const TargetStretch& ts, const GSRect& r, bool depth);
    void GrowRenderTarget(DrawSelection& sel, const TargetStretch& ts, const TargetGrowth& g);
    void GrowDepthTarget(DrawSelection& sel, const TargetGrowth& g);
    // The rectangles and the temporary depth texture after the draw.
    void UpdateTargetsAfterDraw(DrawSelection& sel);
    // The largest unscaled target side at a scale: 2048, or 999999 with the
    // target-rearrange flag, never more than the device's textures allow.
    static int32_t TargetSizeCap(float scale);
    // Looks up (or creates) the depth target for the draw at a scale.
    DrawOutcome SelectDepthTarget(DrawSelection& sel, float scale);
    // A source from GS memory inside the new render target's frame area
    // reads that target from now on.
    void RepointSourceToTarget(DrawSelection& sel, uint64_t layout);
    // A texture shuffle sampling its own target swaps the texture over.
    void SwapShuffleTexture(DrawSelection& sel);
    // The temporary depth texture (draws whose frame and depth sit at other
    // page offsets inside their targets).
    void PrepareTemporaryDepth(DrawSelection& sel);
    void ResizeTemporaryDepth(DrawSelection& sel, int32_t w, int32_t h);
    void FinishTemporaryDepth(DrawSelection& sel);
    // The page offset between the depth and the render target, in pixels.
    struct PixelOffset {
        int32_t dx, dy;
    };
    PixelOffset DepthPageOffset(const DrawSelection& sel) const;
    // Moves the draw into a target found at another base block (by whole
    // pages of psm); false when the target could not grow.
    bool PlaceDrawInTarget(DrawSelection& sel, GSTextureCache::Target* t, uint32_t base, uint32_t psm,
                           uint32_t nextPage);
    // The draw rectangle (m_draw_rect) and its change.
    GSRect DrawRectangle() const { return {drawRect[0], drawRect[1], drawRect[2], drawRect[3]}; }
    void SetDrawRectangle(const GSRect& r);

    int32_t m_lod_range[2] = {0, 0};
    // The GS's level of detail for the draw, in 1/65536 of a level: a
    // constant one (LCM, UV, or a draw past MXL) or one from Q per pixel,
    // whether the two levels around it blend (MMIN mip-linear), and the
    // largest it may be.
    struct LevelOfDetail {
        bool constant = false;
        bool blend = false;
        int32_t lod = 0;
        int32_t maxLod = 0;
    };
    LevelOfDetail m_lod;
    // The pixel stage's level constants and manual_lod from m_lod.
    void SetShaderLevels(const TEX1Register& tex1);
    // Set by the first CaptureDrawContext: before it m_draw_ctx is no draw.
    bool m_draw_captured = false;
    bool m_temp_depth_active = false;
    bool m_temp_depth_written = false;
    bool m_target_offset_applied = false;
    int32_t m_target_page_offset = 0;

    // ---- The draw path and its configuration ----
    // A black point at the origin left behind by a PRIM change.
    bool DrawIsEmptyPoint() const;
    // The draw rectangle from the vertex trace, clamped to the scissor;
    // false when nothing of it is left.
    bool ComputeDrawRectangle();
    // The device's colour-clip texture of an earlier draw resolved into its
    // target before a draw to another frame, or one that samples it.
    void ResolveColourClip();
    // A clear 1024 rows or more down a frame one page wide drawn as the wider
    // frame it clears; true when no wider layout was found (the draw is tall).
    bool RelayoutTallFrame();
    // A 16-bit clear written through a narrow 32-bit frame drawn as the
    // 16-bit clear of twice the size it is.
    void RewriteNarrow16BitClear(DrawSelection& sel);
    // A clear written straight into GS memory; true when nothing is left to
    // draw. A tall draw is filled without looking for targets.
    bool TryDirectFill(DrawSelection& sel, uint32_t frameEnd, bool tall);
    // After the targets: a channel shuffle opens the batch over its target
    // (the source re-pointed to rt when it came from GS memory); any other
    // textured draw closes it.
    void OpenShuffleBatchOverTarget(DrawSelection& sel);
    // The source shares rt's texture and takes its layout, valid rectangle
    // and alpha range.
    void PointSourceAtTarget(GSTextureCache::Source& src, GSTextureCache::Target& rt);
    // False when a target's dirty areas could not be uploaded: they stay for
    // the next draw, and this one is not issued.
    bool UploadTargetsBeforeDraw(DrawSelection& sel);
    void AdjustUpscaledSprites(const GSTextureCache::Target* rt);
    // What the draw wrote, told to the CLUT and the texture cache.
    void NoteWrittenMemory(const DrawSelection& sel);
    // Fills m_draw_setup and issues it (or keeps it for the batch); true
    // when the device drew.
    bool ConfigureAndIssueDraw(DrawSelection& sel);
    void ConfigureTexture(const DrawSelection& sel, GSTextureCache::Source& src, bool batch);
    uint32_t SpriteRowSteps(const GSTextureCache::Source& src) const;
    // The batch's draw over the whole source target, or the simple form.
    void RewriteShuffleBatchDraw(GSTextureCache::Target* rt, const GSTextureCache::Source& source);
    // The configuration dump and device slot 36.
    void IssueHardwareDraw();
    // A copy of the source for a draw that samples what it writes; null
    // when it cannot be made.
    GSTexture* MakeHazardCopy(const GSTextureCache::Source& source, const GSRect& area);
    // The copy was made by the filtered downsample and is sampled at scale 1.
    bool m_hazard_copy_native = false;
    // Where a page-offset placement moved the draw inside rt, in pixels.
    PixelOffset DrawPageOffsetPixels(const GSTextureCache::Target* rt) const;
    // Pages from frame to texture: of the open batch, and of this draw.
    int32_t ShuffleBatchPageOffset() const;
    int32_t DrawTexturePageOffset() const;
    // The draw's first page is the page its texels come from.
    bool DrawOnItsTexturePage() const;
    // A batched texture's place inside rt, in rt's pixels.
    PixelOffset ShuffleTexturePlace(const GSTextureCache::Target& rt, const TEX0Register& tex0,
                                    const CLAMPRegister& clamp) const;
    // The hazard copy and the stencil pass's depth texture, back to the pool
    // once the draw that uses them went out.
    void ReleaseDrawTemporaries();
    GSTexture* m_hazard_copy = nullptr;
    GSTexture* m_held_depth = nullptr;

    // ---- GS pipeline emulation: blend, alpha tests, alpha range, depth and
    // vertex set-up, texture hazards. Each fills its part of m_draw_setup. ----
    bool IsCoverageAlphaSupported() override;
    bool AreLinesWalked() const override { return m_lines_walked; }
    // Render-target alpha range and its correction.
    bool TestsMayRejectPixels();
    bool FullAlphaOverwrite(const GSTextureCache::Target* rt);
    void ComputeAlphaRanges(GSTextureCache::Target* rt, GSTextureCache::Target* ds, int32_t& rtAlphaMin,
                            int32_t& rtAlphaMax, int32_t& writtenMin, int32_t& writtenMax);
    void DecideRtaCorrection(GSTextureCache::Target* rt, GSTextureCache::Source* source, bool sourceIsRt,
                             int32_t writtenMax, bool& correctionAllowed, bool& rtAlphaCorrected);
    // Alpha test and destination alpha.
    bool DateFromTargetAlpha(DateEmulationPlan& plan, const GSTextureCache::Target* rt);
    void ChooseDateMode(DateEmulationPlan& plan, const GSTextureCache::Target* rt, int32_t& rtAlphaMin,
                        int32_t& rtAlphaMax);
    uint64_t OverlapListSize(float scale);
    void SetupAlphaTest(DateEmulationPlan& plan);
    static void MapAlphaTest(uint32_t atst, uint8_t aref, bool invert, int32_t& code, float& reference);
    void SetupStencilDestinationAlpha(DateEmulationPlan& plan, bool rtAlphaCorrected, GSTexture*& heldDepth);
    void EmulateAlphaTestSecondPass();
    // Blend.
    void SetupBlend(int32_t rtAlphaMin, int32_t rtAlphaMax, DateEmulationPlan& plan, GSTextureCache::Target* rt,
                    bool correctionAllowed, bool& rtAlphaCorrected);
    // Its steps: the state the plan reads, and the plan carried out.
    BlendDrawState BlendStateOfDraw(int32_t rtAlphaMin, int32_t rtAlphaMax, const DateEmulationPlan& plan,
                                    const GSTextureCache::Target* rt, bool correctionAllowed, bool rtAlphaCorrected);
    void ApplyBlendPlan(const BlendPlan& p, DateEmulationPlan& plan, GSTextureCache::Target* rt,
                        bool& rtAlphaCorrected);
    void SetupDither();
    // Depth, AA1, colour mask and vertices.
    void SetupDepth(const GSTextureCache::Target* ds);
    // The draw's largest Z as the GS takes it (2^31 for 2^31 and more) and
    // its depth format's largest word.
    struct DepthLimits {
        uint32_t maxZ, formatMax;
        bool Rounds() const { return maxZ == 0x80000000u; }  // words round instead of truncating
        bool Clamps() const { return maxZ > formatMax; }
    };
    DepthLimits DrawDepthLimits() const;
    void SetupAA1();
    bool LineDrawnWithCoverage() const;
    void SelectChannelVariant(GSTextureCache::Target* rt, const GSTextureCache::Source* source);
    bool CheckDepthSourceUse(const GSTextureCache::Target* target);
    bool CheckDepthSourceUse(const GSTextureCache::Target& target) override { return CheckDepthSourceUse(&target); }
    void SetupVertexScaleOffset(const GSTextureCache::Target* rt, float scale, const int32_t textureSize[2],
                                const int32_t unscaledSize[2], float& scaleX, float& scaleY);
    void ExpandFlatShadedVertices();
    void SetupTopology(float scale, float scaleX, float scaleY, bool copyQueues, bool noCoverage);
    // A wider viewport for a triangle draw whose vertices reach past its
    // target (SetupTopology).
    void WidenViewportPastTheTarget(float scale);
    // How SetupTopology draws a line draw: as bands with coverage (AA1), as
    // bands whose pixels the pixel stage finds by the GS's walk, or neither.
    enum class LineBand : uint8_t { None, Coverage, Walk };
    LineBand LineBandOf(float scale, bool noCoverage) const;
    void BuildDepthPlanes();
    // Whether a triangle draw's depth comes from its planes (zexact).
    bool ExactDepthPlanesApply() const;
    // Whether a line draw's depth comes from the GS's walk (zexact on the
    // bands SetupTopology draws lines as), and each line's walk.
    bool ExactLineDepthApplies(float scale, bool noCoverage) const;
    void BuildLineDepths();
    // Z_32 tested and written against the depth target's words (zint).
    void SetupDepthWords(const GSTextureCache::Target* ds);
    // A stencil or primitive-ID destination alpha test becomes the shader's
    // own, read from the target.
    void MoveDestinationAlphaIntoShader();
    // Texture hazards, barriers and ordered pixel access.
    bool CanSampleTargetDirectly(const GSTextureCache::Target& rt, const GSTextureCache::Source& source,
                                 const int32_t rect[4]);
    bool SetTextureHazard(const GSTextureCache::Target* rt, const GSTextureCache::Target* ds, bool oneBarrier);
    void ChooseOrderedPixelAccess(const GSTextureCache::Target* rt, const GSTextureCache::Target* ds);
    void ApplyOrderedPixelAccess(bool colour, bool depth);
    void EnsureTargetUsage(GSTextureCache::Target* rt, GSTextureCache::Target* ds);
    void ConvertTargetUsage(GSTextureCache::Target& t, bool unorderedAccess);
    void FinalizeBarriers(const GSTextureCache::Target* rt);
    // Shared tests of the emulation.
    bool DepthReallyWritten() const;
    bool DeviceCanReadFramebuffer() const;
    bool DrawIsDisjoint() const { return primitiveOverlap == 2; }
    void EnsureSourceAlphaRange();
    // The outcome of SetupAlphaTest (HWAlphaTestMode).
    int32_t m_alpha_test_mode = kAlphaTestOff;
    // Set while the coverage question computes the source-alpha range,
    // which asks it again.
    bool m_coverage_query_active = false;
    // The overlap-free batches in the form the device reads.
    std::vector<uint64_t> m_draw_list_wide;
    std::vector<HWDepthPlane> m_depthPlanes;  // the draw's triangles' depth planes (zexact)

    // ---- Software fallback for single draws and the per-game fix table ----
    // Renders the current draw as the software renderer would, straight into
    // GS memory, then tells the texture cache (invalidate) and the transfer
    // list (record); false: declined, nothing written.
    static bool RenderDrawInSoftware(GSRendererHW& renderer, bool invalidate, bool record);
    static constexpr int kSoftwareTextureSlots = 8;
    struct SoftwareFallbackStore;
    // The fallback's vertices, textures (slot i for level i) and rasterizer,
    // made on first use.
    SoftwareFallbackStore& SoftwareStore();
    std::unique_ptr<SoftwareFallbackStore, void (*)(SoftwareFallbackStore*)> m_sw_store{nullptr, nullptr};

    // Selects the fixes once, right after construction (slot 13).
    void InitAfterCreate() override;
    // The before-draw fix and the skip-draw range: true skips the draw.
    bool RunBeforeDrawFix();
    bool m_native_resolution = true;
    static bool s_native_resolution;  // the same, for the fixes without a renderer

    // ---- Members, in the interface's order ----
    SoftwareFallback m_sw_fallback = nullptr;
    BeforeDrawFix m_fix_before_draw = nullptr;
    DrawOverrideFix m_fix_draw_override = nullptr;
    FixHook m_fix_move = nullptr;
    int32_t m_skip_remaining = 0;
    int32_t m_skip_delay = 0;
    bool m_texture_sampled = false;
    bool m_source_native_scale = false;
    // The draw's lines go out as bands the pixel stage walks (native scale).
    bool m_lines_walked = false;
    // An AA1 line draw walks its coverage (and writes no depth) by its test
    // and frame mask as the vertex alpha range resolves them; the source's
    // exact range may take the frame write away later, not the walk.
    bool m_line_coverage_walk = false;
    // How the pixel stage may step a sprite's texture coordinates as the
    // GS does, as HWPixelShaderKey::sprite_rows counts it, 0 where the
    // draw's texture reads do not allow it (ConfigureTexture; SetupTopology
    // asks).
    uint32_t m_sprite_row_steps = 0;
    TextureShuffleState m_texture_shuffle = {};
    SplitShuffleState m_split_shuffle = {};
    SplitClearState m_split_clear = {};
    uint32_t m_shuffle_batch_fbmsk = 0, m_shuffle_batch_frame_block = 0, m_shuffle_batch_texture_block = 0,
             m_shuffle_batch_end_block = 0, m_shuffle_batch_pages = 0;
    bool m_shuffle_batch_active = false;
    bool m_shuffle_batch_whole = false;
    bool m_shuffle_batch_multi_page = false;
    GSTextureCache::Target* m_shuffle_batch_target = nullptr;
    int64_t m_shuffle_batch_draws = 0;  // draws absorbed into the open batch
    float m_tc_offset[2] = {0.0f, 0.0f};
    bool m_tc_offset_enabled = false;
    uint8_t m_blend_selectors = 0;
    uint8_t m_blend_fix = 0;
    HWDrawSetup m_draw_setup;
    DrawContextCopy m_draw_ctx;

    const GSTexture* lastDisplayed = nullptr;
    int64_t newestDrawShown = 0;

private:
    // 0: the draw leaves the colour as it is; 1: it may change it.
    int ColourChangeVerdict();
    bool ColourConstant() const;
    bool DepthConstantOrKept() const;
    void MarkClearedChannels();
    // Both shuffle detectors; stride is the index entries of a primitive.
    TextureShuffleState DetectShuffleKind(uint32_t stride);
    // A kind-3 record of a fill over r of the buffer at bp.
    void RecordFill(uint32_t bp, uint32_t psm, const GSRect& r);
    void ApplyTextureOffsetSettings();
    // The display or feedback target at a frame buffer, brought up to date.
    GSTextureCache::Target* FindOutputTarget(uint64_t tex0, const int32_t size[2], bool feedback);
    void DumpOutputTarget(const GSTextureCache::Target* t, int circuit, uint32_t bp, uint32_t psm);
    // The GPU side of a local-to-local move; false leaves it to the memory copy.
    bool MoveLocalToLocalOnGpu(const BITBLTBUFRegister& b, int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w,
                               int32_t h);

    std::unique_ptr<GSTextureCache> textureCache;
};

// The software single-draw fallback installed in m_sw_fallback.
void InstallSoftwareFallback(GSRendererHW& renderer);
// Makes GSRendererHW the renderer of the GPU device codes (3, 12, 15) that
// have no renderer yet: one registered before the GS opens (a test build's
// entry) keeps its code.
void GSRegisterHardwareRenderer();

// One row of the per-game fix table: its name and the function of its kind.
struct GSHWFixEntry {
    const char* name;
    GSRendererHW::BeforeDrawFix beforeDraw;
    GSRendererHW::DrawOverrideFix drawOverride;
    GSRendererHW::FixHook move;
};
inline constexpr int kGSHWBeforeDrawFixes = 18, kGSHWDrawOverrideFixes = 6, kGSHWMoveFixes = 2;
inline constexpr int kGSHWFixRows = kGSHWBeforeDrawFixes + kGSHWDrawOverrideFixes + kGSHWMoveFixes;
extern const GSHWFixEntry GSHWFixTable[kGSHWFixRows];
