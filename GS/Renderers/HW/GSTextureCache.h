// The hardware renderer's texture cache: GPU copies of GS local memory as
// sources (sampled), render and depth targets (drawn), shared palettes and a
// content-keyed hash cache, with readback into GS memory, the translation of
// rectangles between buffer layouts, and the once-per-V-sync aging.
#pragma once

#include "GSDirtyArea.h"
#include "GSLocalMemory.h"
#include "GSRect.h"
#include "Renderers/Common/GSDevice.h"
#include "Renderers/Common/GSFastList.h"
#include "Renderers/Common/GSTexture.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class GSTextureCacheRenderer;
struct GSTransferRecord;

// 32-byte aligned allocation of the surface records.
template <size_t Alignment>
struct GSAlignedClass {
    static void* operator new(size_t size)
    {
        void* p = std::aligned_alloc(Alignment, (size + Alignment - 1) & ~(Alignment - 1));
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { std::free(p); }
};

class GSTextureCache {
public:
    // Width x height x 4, or x 1 for the 8-bit index format.
    static uint64_t TextureBytes(const GSTexture* t);

    struct Surface : GSAlignedClass<32> {
        GSTexture* texture = nullptr;
        TEX0Register TEX0;
        TEXARegister TEXA;
        int32_t unscaledSize[2] = {0, 0};
        float scale = 1.0f;
        int32_t age = 0;
        uint32_t endBlock = 0;
        uint8_t is32Bit = 0;
        uint8_t otherKindColor = 0;
        uint8_t shared = 0;

        uint32_t BaseBlock() const { return static_cast<uint32_t>(TEX0.TBP0); }
        uint32_t Psm() const { return static_cast<uint32_t>(TEX0.PSM); }
        // The end block, plus 0x4000 when the range wraps past 0x3FFF.
        uint32_t UnwrappedEndBlock() const { return endBlock < BaseBlock() ? endBlock + kGSBlockCount : endBlock; }
        bool Overlaps(uint32_t bp, uint32_t end) const;
    };

    struct Target : Surface {
        int32_t kind = 0;  // 0 render, 1 depth; also its list
        int32_t alphaMax = 0, alphaMin = 0;
        uint8_t alphaInexact = 0;
        uint8_t alphaLowValid = 0;
        uint8_t alphaHighValid = 0;
        uint8_t colorValid = 0;
        uint8_t alphaCorrected = 0;
        uint8_t downscaled = 0;
        int64_t lastDraw = 0;
        uint8_t preloaded = 0;
        uint8_t used = 0;
        float carriedValue = 0.0f;
        GSDirtyAreaList dirty;
        GSRect valid = {0, 0, 0, 0};
        GSRect drawn = {0, 0, 0, 0};
        uint32_t readbacks = 0;

        // Target at (bp, bw, psm) of the given kind, end block = base block.
        Target(uint32_t bp, uint32_t bw, uint32_t psm, int32_t kind);
        bool ValidRectSet() const { return valid.x0 | valid.y0 | valid.x1 | valid.y1; }
        // Which channels hold the GS's data, and the alpha range, as another
        // target of the same texels has them.
        void CopyChannelStateFrom(const Target& other)
        {
            colorValid = other.colorValid;
            alphaLowValid = other.alphaLowValid;
            alphaHighValid = other.alphaHighValid;
            alphaMin = other.alphaMin;
            alphaMax = other.alphaMax;
        }
        // extend: union with a set rectangle; replace: the rectangle becomes r
        // (a shrink after a width change); neither leaves a set one alone.
        void ExtendValidRect(const GSRect& r, bool extend);
        void ReplaceValidRect(const GSRect& r);
        void UpdateEndBlock();
        // Takes another layout: the end block follows it (no valid rectangle
        // yet: the base, as a new target has).
        void SetPsm(uint32_t psm);
        // GS memory is newer than the texture inside r; merges with areas it
        // touches or continues.
        void AddDirtyArea(const GSRect& r, uint32_t psm, uint32_t bw, uint32_t mask, uint32_t flag);
        // What the valid rectangle took in beyond old (grown as a bounding
        // box by a draw or a move) is to be loaded from GS memory.
        void MarkNewlyValidDirty(const GSRect& old);

        // Block-range tests of a rectangle in the layout (bp, bw, psm)
        // against this target's range (from its valid area's first block).
        bool OverlapsBlocks(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r) const;
        bool ValidAreaOverlapsBlocks(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r) const;
        bool ContainsRectBlocks(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r) const;
        // Whether the channels a texture of psm reads are held; may promote
        // a 24-bit target to 32 bits with its alpha to come from GS memory.
        bool HasValidChannels(uint32_t psm, bool needsColor, bool needsAlpha);
        bool DirtyUnionOverlaps(const GSRect& r) const;

        // ---- Target lookup, adapting and upload ----
        // Valid and drawn rectangles clamped into r, the end block following;
        // an unset valid rectangle is left alone.
        void ClampValidRect(const GSRect& r);
        GSRect ClampDrawnRect(const GSRect& r);
        // Alpha into and out of the corrected form the blend emulation needs.
        void ApplyRtaCorrection();
        void RemoveRtaCorrection();
        // GS memory into the texture over the dirty areas in one device
        // batch; false only when no temporary texture could be had (the
        // areas then stay, and the texture must not be read as current).
        [[nodiscard]] bool UploadDirtyAreas(bool noCorrection);
        // Marks the target used and uploads its dirty areas when one of them
        // (in the target's format) meets r; false as UploadDirtyAreas.
        [[nodiscard]] bool UploadDirtyAreasIn(const GSRect& r);
        GSRect UnionOfDirtyFor(uint32_t psm, int32_t w, int32_t h) const;
        uint32_t ChannelMask() const { return (alphaLowValid ? 8u : alphaHighValid * 8u) | (colorValid ? 7u : 0u); }
        void UpdateDrawnRect(const GSRect& r, bool extend);
    };

    struct HashCacheEntry;
    struct Palette;

    struct Source : Surface {
        HashCacheEntry* hashEntry = nullptr;
        std::shared_ptr<Palette> palette;
        std::unique_ptr<uint32_t[]> blockValidity;
        GSTexture* paletteTexture = nullptr;
        GSRect targetValid = {0, 0, 0, 0};
        int32_t mipRange[2] = {0, 0};
        uint64_t region = 0;
        uint8_t validLayers = 0, hashedLayers = 0;
        uint8_t fromTarget = 0;
        uint8_t direct = 0;
        uint8_t repeating = 0;
        uint8_t alphaRangeValid = 0;
        uint8_t alphaMin = 0, alphaMax = 255;
        Target* target = nullptr;
        uint64_t targetTEX0 = 0;
        uint64_t layerTEX0[7] = {};
        uint64_t layerHash[7] = {};
        uint16_t pageSlots[kGSPageCount] = {};
        GSPageRanges pages = {};
        std::shared_ptr<const GSPageTileMap> pageTiles;  // a repeating source's blocks per page
        bool inMap = false;
        std::vector<GSRect> pending;  // regions still to upload

        // Repeating flag, page tiles and page range from TEX0 and the region.
        void ComputePageRange();
        // Brings the blocks of r at a level up to date from GS memory.
        void UploadArea(const GSRect& r, int32_t level);
        // A further mip level: its TEX0 and the texels it reads.
        void SetMipLayer(uint64_t tex0, const GSRect& r, int32_t level);

        // When this source samples tex of t without owning it, it takes tex
        // as its own so that t can let it go; false when it does not.
        bool KeepTargetTexture(const Target* t, const GSTexture* tex);

        // Level 0..6 hashed again and uploaded only when its data changed.
        void RefreshLayer(int32_t level);
        // The first count pending rectangles uploaded at a level, then dropped.
        void UploadPending(size_t count, int32_t level);
        GSRect RegionRect(int32_t w, int32_t h) const { return GSTextureCache::RegionRect(region, w, h); }
        std::pair<int32_t, int32_t> RegionSize(int32_t w, int32_t h) const
        {
            const GSRect r = RegionRect(w, h);
            return {r.Width(), r.Height()};
        }

        // The cache counts and returns the texture before deleting.
        virtual ~Source() = default;
    };

    // The part of a texture the CLAMP register lets a draw read: x minimum
    // and maximum (exclusive) in bits 0-31, y in 32-63, 16 bits each; an axis
    // of 0 is the whole texture.
    struct SourceRegion {
        uint64_t bits = 0;
        static SourceRegion FromClamp(uint64_t tex0, uint64_t clamp);
        bool HasX() const { return static_cast<uint32_t>(bits) != 0; }
        bool HasY() const { return static_cast<uint32_t>(bits >> 32) != 0; }
        int32_t MinX() const { return static_cast<int16_t>(bits & 0xFFFF); }
        int32_t MaxX() const { return static_cast<int16_t>((bits >> 16) & 0xFFFF); }
        int32_t MinY() const { return static_cast<int16_t>((bits >> 32) & 0xFFFF); }
        int32_t MaxY() const { return static_cast<int16_t>((bits >> 48) & 0xFFFF); }
        void SetX(int32_t lo, int32_t hi);
        void SetY(int32_t lo, int32_t hi);
    };

    struct Palette {
        uint32_t* clut = nullptr;  // 64-byte aligned copy
        GSTexture* texture = nullptr;
        uint16_t entries = 0;
        uint8_t alphaMin = 0, alphaMax = 0;
        GSTexture* PaletteTexture() const { return texture; }
    };

    struct PaletteKey {
        const uint32_t* clut;
        uint16_t entries;
        bool operator==(const PaletteKey& o) const;
    };
    struct PaletteKeyHash {
        size_t operator()(const PaletteKey& k) const;
    };

    struct HashCacheKey {
        uint64_t dataHash = 0;
        uint64_t clutHash = 0;
        uint64_t tex0Bits = 0;
        uint64_t texaBits = 0;
        uint32_t regionWidth = 0, regionHeight = 0;
        bool operator==(const HashCacheKey&) const = default;
    };
    struct HashCacheKeyHash {
        size_t operator()(const HashCacheKey& k) const;
    };

    struct HashCacheEntry {
        GSTexture* texture = nullptr;
        uint32_t refCount = 0;
        uint16_t age = 0;
        uint8_t alphaMin = 0, alphaMax = 0;
        uint8_t alphaRangeValid = 0;
        uint8_t replacement = 0;
    };

    struct TargetHeightElem {
        uint32_t key;
        int32_t width, height;
        uint32_t age;
    };

    struct TranslationMemoKey {
        // Which search stored the entry: the block search keeps (found,
        // rectangle), the page translation and the dirty marking of writes
        // an (x, y) offset each found their own way; none reads another's.
        static constexpr uint32_t kRectangle = 0, kPageOffset = 1, kWriteOffset = 2;
        uint32_t psm, bp, bw;
        GSRect rect;
        uint32_t tpsm, tbp, tbw;
        GSRect tvalid;
        uint32_t use = kRectangle;
        bool operator==(const TranslationMemoKey&) const = default;
    };
    struct TranslationMemoHash {
        size_t operator()(const TranslationMemoKey& k) const;
    };
    struct TranslationMemoValue {
        bool found;
        GSRect rect;  // TranslatePages keeps its (x, y) offset in x0, y0
    };

    struct LastMoveRecord {
        int32_t sourceEnd = -1, sourceTarget = -1, destinationEnd = -1, destinationTarget = -1;
    };

    struct TemporaryTextureDesc {
        uint32_t baseBlock = 0;
        uint32_t words[2] = {0, 0};
        int32_t rect[4] = {0, 0, 0, 0};
    };

    // Every cached source once, and per GS page the sources reading it.
    class SourceMap {
    public:
        SourceMap();
        void Add(Source* s);
        void Remove(Source* s);
        void Reset();
        std::unordered_set<Source*> sources;
        std::array<std::unique_ptr<FastList<Source*>>, kGSPageCount> pageLists;

        // Each page of a range once, wrapping at 512 pages.
        template <typename F>
        static void ForEachPage(const GSPageRanges& pr, F&& f);
    };

    static constexpr size_t kUnswizzleBufferSize = 0x900000;
    static constexpr size_t kTranslationMemoLimit = 65535;
    static constexpr size_t kPaletteMapBuckets = 4096;
    static constexpr size_t kHashCacheSoftLimit = 800;

    explicit GSTextureCache(GSLocalMemory& memory, GSTextureCacheRenderer* renderer = nullptr);
    ~GSTextureCache();
    GSTextureCache(const GSTextureCache&) = delete;
    GSTextureCache& operator=(const GSTextureCache&) = delete;

    void DropAll(bool sources, bool targets, bool hashCache);
    // Bytes leave the target total and the texture goes back to the pool; the
    // caller unlinks the target first and deletes it afterwards.
    void FreeTarget(Target* t);
    // Unlinks, frees and deletes a listed target, its sources first.
    void RemoveTarget(Target* t);
    // A target's texture old is replaced by fresh (at scale): the sources
    // sampling old without owning it follow the target to fresh (callers may
    // hold them, so none is dropped here), the target bytes count fresh
    // instead of old, then old goes back to the pool or is destroyed.
    void RetireTargetTexture(GSTexture* old, GSTexture* fresh, float scale, bool toPool = true);
    void RemoveSourcesOfTarget(const Target* t);
    void RemoveSource(Source* s);

    // Records made outside the lookups (the tests and the cache's fuzz
    // target build them): the cache takes ownership and counts the texture.
    Target* AdoptTarget(Target* t);
    Source* AdoptSource(Source* s);

    GSTexture* TemporaryTexture() const { return temporaryTexture; }
    void SetTemporaryTexture(GSTexture* t) { temporaryTexture = t; }
    TemporaryTextureDesc TemporaryTextureInfo() const { return temporaryDesc; }
    void SetTemporaryTextureInfo(uint32_t bp, uint32_t a, uint32_t b);
    void SetTemporaryTextureRecord(const TemporaryTextureDesc& d) { temporaryDesc = d; }
    void ReleaseTemporary();
    Source* TemporarySource() const { return temporarySource; }
    // The previous temporary source goes.
    void SetTemporarySource(Source* s);
    void DropHeldObject();

    // ---- Sources (the textures draws sample) ----
    struct SourceQuery;  // what a cached source must match
    Source* CreateSource(uint64_t tex0, uint64_t texa, uint64_t clamp, Target* target, int32_t x, int32_t y,
                         const int32_t* mips, const GSRect* area, GSTexture* paletteTexture, SourceRegion region,
                         bool temporary);
    void AttachPalette(Source* s, uint16_t entries, bool wantTexture, bool wantAlpha);
    // mips: first and last LOD, or null. Null: no texture could be had. A
    // cached source it refreshes and a source it creates from GS memory come
    // back with age 0, and so does their target; the temporary source of an
    // odd layout comes back as created.
    // How a draw samples its texture, for the two lookups below.
    struct SourceUse {
        bool otherKind = false;        // a target of the other kind (depth for colour, colour for depth) may serve
        bool possibleShuffle = false;  // the draw may be a channel or a texture shuffle
        bool linear = false;           // bilinear: the last row and column are read as neighbours only
        bool needsColor = true;
        bool needsAlpha = true;
        bool attachPalette = false;  // the depth lookup: a palette format gets its palette
    };
    Source* FindSourceForDraw(uint64_t tex0, uint64_t texa, uint64_t clamp, const GSRect& area, const int32_t* mips,
                              uint64_t frame, const SourceUse& use);
    Source* FindDepthSourceForDraw(uint64_t tex0, uint64_t texa, uint64_t clamp, const GSRect& area, uint64_t frame,
                                   const SourceUse& use);

    // ---- Invalidation (guest writes and reads of GS memory) ----
    void InvalidateWrittenMemory(const GSAddressHelper& off, const GSRect& r, bool withTargets);
    void InvalidateTargetsInBlockRange(uint32_t a, uint32_t b, uint32_t psm, uint32_t bw, uint32_t mask,
                                       bool renderOnly);
    void UpdateTargetChannelValidity(int kind, uint32_t bp, uint32_t psm, uint32_t mask, bool onlyDirty);
    // Width 0 finds nothing.
    Target* FindTargetCovering(uint32_t bp, uint32_t bw, int kind, uint32_t end);
    void InvalidateForGuestRead(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r, bool whole);
    Target* FindTargetAtBlock(uint32_t bp, uint32_t psm);
    Target* FindTargetOverlappingBlocks(uint32_t start, uint32_t end);
    Target* FindTargetOverlappingRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r);
    bool PromoteTargetAtBlock(uint32_t bp);
    void DropTargetsInside(const Target* t);
    void InvalidatePageSources(uint32_t page, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r, bool& found);
    // The target side of a write inside the buffer's width.
    void InvalidateTargetsForWrite(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r);
    // Stamps the pages of GS memory a write touched, for the hash memo: every
    // write of GS memory reaches the cache through the write invalidation
    // (which calls this), the readback, or this call.
    void NotePagesWritten(const GSPageRanges& pages);

    // ---- Readback (target contents into GS memory) ----
    void ReadTargetToMemory(Target* t, const GSRect& r);
    // The device's words beside a Z_32 depth target (features.depthWords) at
    // the texels a readback of `r` samples, one a GS pixel, row by row; false
    // where the device keeps none.
    bool DepthWordsAt(Target* t, const GSRect& r, std::vector<uint32_t>& out);
    // What the target drew goes back to GS memory and it holds no drawn area
    // of its own any more.
    void ReadDrawnToMemory(Target* t);
    void ReadBackAllTargets();
    // The target's drawn pixels inside `area` into GS memory, but where GS
    // memory is newer (its dirty areas).
    void WriteBackDrawnArea(Target* t, const GSRect& area);
    void DownloadTextureRect(Source* s, const GSRect& r);

    // ---- Translation between layouts ----
    GSRect TranslatePages(uint32_t tbp, uint32_t tend, uint32_t tbw, uint32_t tpsm, const GSRect& tvalid,
                          uint32_t sbp, uint32_t spsm, uint32_t sbw, GSRect rect, bool quiet);
    static bool CanTranslatePages(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, uint32_t tbp,
                                  uint32_t tpsm, uint32_t tbw);
    TranslationMemoValue TranslateRectMemoised(const TranslationMemoKey& key);
    GSRect TranslateTargetRect(const Target* t, uint32_t bp, uint32_t psm, uint32_t bw, const GSRect& r, bool quiet);
    TranslationMemoValue TranslateRectIntoTarget(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r,
                                                 const Target* t);

    // Marks the part of t that a GS-memory write of r in (bp, psm, bw) made stale.
    void AddDirtyRectFromWrite(uint32_t bp, uint32_t psm, uint32_t bw, Target* t, const GSRect& r);
    // That part as rectangles of t inside its valid area, t left as it was
    // (only the translation memo learns).
    void WriteMarksOnTarget(uint32_t bp, uint32_t psm, uint32_t bw, const Target* t, const GSRect& r,
                            std::vector<GSRect>& out);
    // The rectangles of WriteMarksOnTarget marked dirty on t for a write in psm.
    static void MarkWrite(Target* t, uint32_t psm, const std::vector<GSRect>& marks);

    // The target takes a texture of (w, h) x scale, the contents carried over.
    bool ResizeTexture(Target* t, int32_t w, int32_t h, bool returnOld, bool force, const GSRect& copyRect,
                       bool newTarget);
    // Grows a target whose valid area covers its whole texture towards r.
    void GrowTargetToRect(Target* t, const GSRect& r, uint32_t bp, uint32_t psm, uint32_t bw);
    // The texture of the render target to display at (bp, psm, bw), bw 0
    // for any width; null when none.
    GSTexture* FindDisplaySourceTexture(uint32_t bp, uint32_t psm, uint32_t bw, int32_t offset[2], float& scale,
                                        const int32_t size[2]);

    // ---- Target lookup and creation ----
    // What FindTarget asks of AdaptTarget and a conversion: the caller's size
    // and scale, and the replacement texture's size and copy rectangle.
    struct TargetSizeRequest {
        int32_t size[2] = {0, 0};
        float scale = 1.0f;
        int32_t newSize[2] = {0, 0};
        int32_t newScaledSize[2] = {0, 0};
        float copyRect[4] = {0, 0, 0, 0};
        uint8_t grow = 1;
        // The replacement of t's texture at scale s that holds size.
        void Resize(const Target* t, float s);
    };
    // Null when the pool gives no texture or the size is past the device's.
    Target* NewTarget(uint64_t tex0, int32_t w, int32_t h, float scale, int kind, bool clear);
    Target* FindTarget(uint64_t tex0, const int32_t* size, float scale, int kind, bool used, uint32_t fbmsk,
                       bool preload, bool preserveRgb, bool preserveAlpha, const GSRect* rect, bool shuffle,
                       bool distinctBuffers, bool keepScale, Source* src, Target* ds, int dsOffset);
    Target* AdaptTarget(TargetSizeRequest& req, Target* t, uint64_t tex0, const int32_t* size, int kind, bool used,
                        uint32_t fbmsk, bool forDisplay, bool preload, bool preserveRgb, bool preserveAlpha,
                        const GSRect* rect, bool shuffle, bool keepScale, Source* src);
    // True when AdaptTarget would hand t back untouched (the common hit).
    static bool AdaptTargetChangesNothing(const TargetSizeRequest& req, const Target* t, uint32_t psm, int kind,
                                          bool preserve, const GSRect* rect);
    static float ClearColorToDepth(uint32_t value, int sourceBits, int depthBits);
    // A pending clear of one kind's texture as the other kind's clear.
    static void CarryPendingClear(const GSTexture* from, GSTexture* to, bool toDepth, uint32_t srcBits,
                                  uint32_t dstBits);
    // True when the memory the target stands for was last written by a
    // renderer fill.
    bool PreloadTarget(uint64_t tex0, const int32_t* size, const int32_t* validSize, bool forDisplay, bool preload,
                       bool preserve, const GSRect* rect, Target* t, Source* src);
    Target* CreateTargetForDraw(uint32_t tex0, const int32_t* size, const int32_t* validSize, float scale, int kind,
                                bool used, uint32_t fbmsk, bool forDisplay, bool preload, bool preserve,
                                const GSRect& rect, Source* src);
    bool CopyDepthIntoColourTarget(Target* colour, Target* depth);
    // A texture of w x h like the given one, or null (counted, with the
    // allocation message unless the caller logs its own) when it is past the
    // device's maximum or the pool gives none.
    GSTexture* AcquireTargetLike(const GSTexture* like, int32_t w, int32_t h, bool clear, bool takeAny = false,
                                 bool logFailure = true);
    // Unlinks, frees and deletes; sources of the target go first.
    void DropListedTarget(int kind, uint16_t index);
    // The pages of a target moved to their places for another buffer width
    // (with the target-rearrange flag only).
    void RearrangeTarget(Target* t, uint32_t newWidth, bool returnOld);
    std::vector<StretchRectBatchEntry> rearrangeBatch;  // reused: no allocation once warm
    std::vector<StretchRectBatchEntry> pageCopyBatch;   // the same for the narrow page copy
    std::vector<StretchRectBatchEntry> uploadBatch;     // and for the dirty-area upload
    // A source assembled from the pages of targets (and, with the page-fill
    // setting, GS memory); null when nothing holds its pages.
    Source* PreloadTargetPages(uint64_t tex0, uint64_t texa, SourceRegion region, float scale);
    // Targets of t's kind lying inside its block range are copied into it
    // and dropped (with the texture-inside-target level only).
    void MergeOverlappingTargets(Target* t, Source* src);
    Target* FindOverlappingTarget(const Target* t, int kind, uint32_t psm);

    // ---- GPU local-to-local move ----
    // GSGetRendererType codes whose devices copy within one texture through
    // a temporary (Direct3D 11, and the Direct3D 12 code an OpenGL device serves).
    static constexpr int32_t kRendererTypeD3D11 = 3, kRendererTypeD3D12 = 15;
    // True when the move was done between targets on the GPU; false leaves
    // it to the memory copy.
    bool MoveLocalToLocal(uint32_t sbp, uint32_t sbw, uint32_t spsm, int32_t sx, int32_t sy, uint32_t dbp, uint32_t dbw,
                          uint32_t dpsm, int32_t dx, int32_t dy, int32_t w, int32_t h);
    // A C_16 move by 8 pixels inside a C_32 render target, as one draw.
    bool ShiftChannelsInPlace(uint32_t sbp, uint32_t sbw, uint32_t spsm, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                              int32_t w, int32_t h);
    // A move of whole pages between buffers one page wide, page by page.
    bool CopyNarrowPages(uint32_t sbp, uint32_t sbw, uint32_t spsm, int32_t sx, int32_t sy, uint32_t dbp, uint32_t dbw,
                         uint32_t dpsm, int32_t dx, int32_t dy, int32_t w, int32_t h);
    // One batched copy of count pages, from page first of src (counted from
    // its base in its width) to page dstFirst of dst.
    void CopyPagesBetweenTargets(const Target* src, uint32_t srcWidth, uint32_t first, Target* dst, uint32_t dstWidth,
                                 uint32_t dstFirst, uint32_t count, ConvertCopyWord word);
    Target* CreateMoveDestination(const Target* src, uint32_t sbw, int32_t sx, int32_t sy, uint32_t dbp, uint32_t dbw,
                                  uint32_t dpsm, int32_t dx, int32_t dy, int32_t w, int32_t h);
    // A target at dbp of another width or kind the move can write: stale
    // ones (dirty over the whole area, another width) and other-kind ones of
    // another bpp are dropped on the way.
    Target* FindMoveDestinationCandidate(const Target* src, int kind, uint32_t dbp, uint32_t dbw, uint32_t dpsm,
                                         const GSRect& area);
    // A new target of the source's kind holding the contents of old, a
    // target of the other kind at the move's destination.
    Target* ConvertMoveDestination(Target* old, const Target* src, uint32_t dbp, uint32_t dbw, uint32_t dpsm,
                                   const int32_t size[2], int32_t w);
    void RecordMoveContinuation(const Target* src, const Target* dst, uint32_t sbp, uint32_t dbp, uint32_t spsm,
                                const GSRect& srcRect, const GSRect& dstRect);
    static bool RendererForcesMoveCopy();
    static void CopyForMove(GSTexture* from, const GSRectF& fromRect, GSTexture* to, const GSRectF& toRect,
                            bool alphaOnly, bool sameKind, bool depth, uint32_t bits);

    // ---- Display targets ----
    // The render target a display circuit (or, with feedback, the feedback
    // buffer) shows at the layout word tex0 and size (w, h); null when none
    // is held and no upload shows the guest wrote the frame.
    Target* FindDisplayTarget(uint64_t tex0, const int32_t* size, float scale, bool feedback);
    Target* CreateDisplayTarget(uint64_t tex0, int32_t w, int32_t h, float scale, bool feedback);
    // Enlarges t to the displayed width and height; the new area is dirty.
    void GrowTargetForDisplay(Target* t, const uint64_t* layout, int32_t w, int32_t h);

    // The target-height list's key: the layout in TEX0 form.
    static uint32_t TargetHeightKey(uint32_t bp, uint32_t bw, uint32_t psm)
    {
        return (bp & 0x3FFF) | ((bw << 14) & 0xFC000) | ((psm << 20) & 0x3F00000);
    }
    std::pair<int32_t, int32_t> RecordTargetHeight(uint32_t bp, uint32_t bw, uint32_t psm, int32_t w, int32_t h,
                                                   bool update);

    // ---- Palettes and the hash cache ----
    std::shared_ptr<Palette> LookupPalette(const uint32_t* clut, uint16_t entries, bool needTexture);
    void LookupPaletteFor(const uint32_t* clut, uint16_t entries, bool needTexture, std::shared_ptr<Palette>& out)
    {
        out = LookupPalette(clut, entries, needTexture);
    }
    // mips: first and last level, or null. Null result: no hash cache here.
    HashCacheEntry* LookupHashCache(const TEX0Register& tex0, const TEXARegister& texa, bool& paletteIndex,
                                    const uint32_t* clut, const int32_t* mips, uint64_t region);
    // The level's texels linearised into the unswizzle buffer (texels of 4
    // bytes, or 1 for palette indices), rows pitch bytes apart.
    const uint8_t* LinearizeLevel(const TEX0Register& tex0, const TEXARegister& texa, uint64_t region,
                                  bool paletteIndex, GSRect& area, uint32_t& pitch);
    void HashTextureLevel(const TEX0Register& tex0, const TEXARegister& texa, uint64_t region, void* xxh3State);
    void UploadTextureLevel(const TEX0Register& tex0, const TEXARegister& texa, uint64_t region, bool paletteIndex,
                            GSTexture* texture, int32_t level, uint8_t* alphaRange);
    using HashCacheMap = std::unordered_map<HashCacheKey, HashCacheEntry, HashCacheKeyHash>;
    // Returns the entry after it.
    HashCacheMap::iterator RemoveHashCacheEntry(HashCacheMap::iterator it);
    // A region at mip level: minimum >> level, size >> level but at least 1.
    static uint64_t ScaleRegion(uint64_t region, int32_t level);
    static bool IsSmallTexture(uint32_t tw, uint32_t th);

    void AgeEntries();

    // Puts a new texture into a source, letting the old one go.
    void ReleaseSourceTexture(Source* s, GSTexture* texture, float scale, const int32_t size[2],
                              HashCacheEntry* entry, bool shared);
    static GSRect RegionRect(uint64_t region, int32_t w, int32_t h);
    static bool RectOverlapsBlockRange(uint32_t start, uint32_t end, uint32_t bp, uint32_t bw, uint32_t psm,
                                       const GSRect& r);
    static void UpdateAlphaValidity(Target* t, uint32_t psm, uint32_t fbmsk);

    // ---- The cache's state ----
    GSLocalMemory& memory;
    GSTextureCacheRenderer* renderer;

    std::unordered_map<PaletteKey, std::shared_ptr<Palette>, PaletteKeyHash> palettes16, palettes256;
    SourceMap sourceMap;
    uint64_t sourceBytes = 0;
    HashCacheMap hashCache;
    uint64_t hashCacheBytes = 0;
    uint64_t replacementBytes = 0;  // no replacement source exists here; stays 0
    FastList<Target*> targets[2];
    FastList<TargetHeightElem> targetHeights;
    uint64_t targetBytes = 0;
    LastMoveRecord lastMove;
    std::unordered_map<TranslationMemoKey, TranslationMemoValue, TranslationMemoHash> translationMemo;
    Source* temporarySource = nullptr;
    GSTexture* temporaryTexture = nullptr;
    TemporaryTextureDesc temporaryDesc;
    std::unique_ptr<GSDownloadTexture> readback32, readback16, readbackDepth, readbackWords;
    uint8_t* unswizzleBuffer = nullptr;
    std::vector<std::pair<HashCacheKey, uint16_t>> agingScratch;
    std::vector<GSRect> writeMarks;  // WriteMarksOnTarget's, kept for its capacity

    // The last data hash of a level per layout, kept while no page it
    // reads has been written since: an unchanged texture is not hashed again.
    struct HashMemo {
        uint64_t tex0Bits = 0, texaBits = 0, region = 0;
        uint64_t dataHash = 0;
        uint64_t stamp = 0;  // write clock when hashed; 0 empty
        GSPageRanges pages = {};
    };
    static constexpr size_t kHashMemoSlots = 256;
    std::array<HashMemo, kHashMemoSlots> hashMemo{};
    std::array<uint64_t, kGSPageCount> pageWriteStamp{};
    uint64_t writeClock = 1;
    uint64_t LevelDataHash(const TEX0Register& tex0, const TEXARegister& texa, uint64_t region);

private:
    struct SourceSearch;  // the steps of FindSourceForDraw
    struct TargetPreload;  // the steps of PreloadTarget
    struct TargetListSearch;  // the steps of FindTarget's walk of both lists
    // Drops the hash-entry reference or the owned texture, then deletes.
    void DestroySource(Source* s);
    void MemoInsert(const TranslationMemoKey& key, const TranslationMemoValue& value);
    Source* FindCachedSource(uint32_t page, const SourceQuery& q);
    Source* SourceFromTarget(uint64_t tex0, uint64_t texa, Target* t, bool translated, const GSRect& tr,
                             bool attachPalette);
    void DropTarget(Target* t, int kind);
    static void InheritAlphaRange(Source* s, const Target* t, const TEXARegister& texa);
    void OtherKindDrop(Target* t, int kind);
    GSDownloadTexture* ReadbackBuffer(std::unique_ptr<GSDownloadTexture>& slot, uint32_t w, uint32_t h,
                                      GSTexture::PixelFormat format);
    GSTexture* CreatePaletteTexture(const Palette& p);
};

// What the cache asks of the renderer that owns it; the hardware renderer
// implements it, tests put a fake here. The draw queries answer "no draw"
// until the renderer overrides them.
class GSTextureCacheRenderer {
public:
    virtual ~GSTextureCacheRenderer() = default;
    virtual float UpscaleFactor() const = 0;
    // Whether the texture at block bp is what the current draw changes: its
    // frame, or its depth buffer unless ignoreDepth. Not const: the answer
    // may compute the draw's alpha range.
    virtual bool TextureIsDrawTarget(uint32_t bp, bool ignoreDepth) = 0;
    // The texture shown last, and the draw number the renderer counts as the
    // newest one shown.
    virtual const GSTexture* LastDisplayedTexture() const = 0;
    virtual void RaiseNewestDrawShown(int64_t draw) = 0;
    // TEX0 of mip level 1 to 6 (GSState::GetTex0ForMipLevel).
    virtual uint64_t MipLevelTex0(int level) const = 0;

    // Not const: the hardware renderer opens a channel-shuffle batch here.
    virtual bool CheckDepthSourceUse(const GSTextureCache::Target& /*t*/) { return false; }
    virtual bool DrawWritesColor() const { return false; }
    virtual void ShiftDrawBuffers(int32_t /*pages*/, int32_t /*dx*/, int32_t /*dy*/) {}
    virtual float NudgedUpscaleFactor() const { return UpscaleFactor(); }
    // The draw's FRAME and ZBUF base blocks and FBMSK; bases outside GS
    // memory when there is no draw.
    virtual uint32_t DrawFrameBase() const { return ~0u; }
    virtual uint32_t DrawDepthBase() const { return ~0u; }
    virtual uint32_t DrawFrameMask() const { return 0; }
    // The current context's FRAME width (64-pixel units); 0 when no draw.
    virtual uint32_t DrawFrameWidth() const { return 0; }
    // The GS state's recent transfers, oldest first; null when none.
    virtual const std::vector<GSTransferRecord>* RecentTransfers() const { return nullptr; }
    // The same list for the target preload, which consumes records.
    virtual std::vector<GSTransferRecord>* EditableRecentTransfers() { return nullptr; }
    virtual void CountUploadedTexels(uint64_t /*texels*/) {}
    // Draws r of t into itself shifted 8 pixels (left: red and green
    // written, else blue and alpha); false when the renderer cannot.
    virtual bool ShiftChannelsInTarget(GSTexture* /*t*/, float /*scale*/, const GSRect& /*r*/, bool /*left*/)
    {
        return false;
    }
};

template <typename F>
inline void GSTextureCache::SourceMap::ForEachPage(const GSPageRanges& pr, F&& f)
{
    // Every range visits a page once: rows of a buffer narrower than the
    // rectangle meet the same pages even below the slow-path flag's count.
    std::bitset<kGSPageCount> seen;
    int32_t row = pr.basePage;
    for (int32_t i = 0; i < pr.rowCount; i++, row += pr.pagesPerRow) {
        const int32_t start = i == 0 ? pr.firstStart : (i + 1 < pr.rowCount ? pr.middleStart : pr.lastStart);
        const int32_t end = i == 0 ? pr.firstEnd : (i + 1 < pr.rowCount ? pr.middleEnd : pr.lastEnd);
        for (int32_t p = start; p < end; p++) {
            const uint32_t page = static_cast<uint32_t>(row + p) & (kGSPageCount - 1);
            if (seen[page])
                continue;
            seen[page] = true;
            f(page);
        }
    }
}

// The one cache; the hardware renderer's constructor sets it.
extern GSTextureCache* g_texture_cache;
