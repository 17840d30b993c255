// The software renderer (code 13): every flushed draw is converted into
// software vertices, keyed for the scanline routines, locked page by page in
// GS memory, fed from the software texture cache and queued to the
// rasterizer's workers, which draw straight into GS memory. At V-sync the
// display circuits are read back from GS memory into output textures.
#pragma once

#include "GSRasterizer.h"
#include "GSRingHeap.h"
#include "GSTextureCacheSW.h"
#include "Renderers/Common/GSRenderer.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

class GSTexture;

// One converter: (context, destination, source, count).
using GSVertexConverter = void (*)(const GSDrawContext& context, GSVertexSW* dst, const GSDrawVertex* src,
                                   int count);
// Index: class x 8 + TME x 4 + FST x 2 + Q-divide flag.
extern GSVertexConverter SoftwareVertexConverterTable[32];
void InitSoftwareVertexConverters();
inline GSVertexConverter SoftwareVertexConverter(uint32_t primClass, bool tme, bool fst, bool divide)
{
    return SoftwareVertexConverterTable[(primClass & 3) * 8 + (tme ? 4 : 0) + (fst ? 2 : 0) + (divide ? 1 : 0)];
}

namespace isa_native {

// What the scanline parameter rules take from their renderer besides the GS
// state: a draw's textures, palette and dither table. The software renderer
// queues copies; the hardware renderer's single-draw fallback draws at once.
class GSScanlineResources {
public:
    using DitherRows = const int16_t (*)[16];
    virtual ~GSScanlineResources() = default;
    // Level 0 with pitch exponent 0 (the texture's own), the others with the
    // first level's; null declines the draw.
    virtual GSTextureCacheSW::Texture* FindTexture(int level, uint64_t tex0, uint64_t texa, int pitchExponent) = 0;
    // The texels of a level the draw reads; false: the draw goes untextured.
    virtual bool UseTexture(int level, GSTextureCacheSW::Texture& texture, const GSRect& rect,
                            GSScanlineDrawParams& params) = 0;
    // 256 expanded entries, the first `entries` the CLUT's; null declines.
    virtual const uint32_t* Palette(uint32_t entries) = 0;
    virtual DitherRows Dither(uint64_t dimx) = 0;
};

// The parameter rules of a software draw over the state's current draw (the
// record's class, vertices, box and scissor set); false declines the draw.
bool FillScanlineParamsFor(GSState& state, GSRasterizerData& data, GSScanlineResources& resources);
// The pixels the current draw may touch (right and bottom exclusive), as the
// rasterizer and the rules read them.
void SoftwareDrawBox(const GSState& state, int32_t box[4]);
// Whether the current draw's vertex conversion divides by Q.
bool QDivideForDraw(const GSState& state);
// The dither table of DIMX in the scanline routines' form.
void BuildScanlineDitherTable(uint64_t dimx, int16_t (&table)[4][16]);

class GSRendererSW final : public GSRenderer {
public:
    static constexpr int kMaxLevels = 7;
    // Queued draws per page: frame writes in the low half, depth writes in the high half.
    static constexpr uint32_t kDepthUnit = 0x10000;

    struct TextureLevel {
        GSRect rect;
        GSTextureCacheSW::Texture* texture;
    };

    // The draw record as the renderer queues it; its destructor unlocks its
    // pages and frees its palette, dither and vertex copies.
    struct SharedData : GSRasterizerData {
        explicit SharedData(GSRendererSW* owner);
        ~SharedData() override;
        void ReleasePages();
        // The texture upload of a queued draw.
        void UpdateTextures();

        GSRendererSW* parent;
        GSPageRanges framePages{};
        GSPageRanges depthPages{};
        uint32_t framePsm = 0, depthPsm = 0;
        bool pagesLocked = false;
        // Seven levels and the end entry, with room for one more end.
        std::array<TextureLevel, kMaxLevels + 1> textures{};
        int32_t syncLevel = 0;
        uint8_t* vertexBlock = nullptr;
        uint32_t* clutCopy = nullptr;
        int16_t (*ditherCopy)[16] = nullptr;
    };
    using SharedDataPtr = GSRingHeap::SharedPtr<SharedData>;

    explicit GSRendererSW(int threads);
    ~GSRendererSW() override;

    bool IsCoverageAlphaSupported() override { return IsAA1LineOrTriangle(); }
    void ResetGS(bool hardReset) override;
    void DrawPrimitives() override;
    void OnLocalMemoryWrite(const BITBLTBUFRegister& bitbltbuf, const GSRect& rect) override;
    void OnLocalMemoryRead(const BITBLTBUFRegister& bitbltbuf, const GSRect& rect, bool clut) override;
    GSTexture* RenderDisplayOutput(int circuit, float& scale, int& verticalOffset) override;
    GSTexture* RenderFeedbackOutput(float& scale) override;
    void ReleaseDrawResources() override;
    void OnVSync(int field, bool registersWritten, bool idleFrame) override;

    // ---- The draw path's steps, public for tests ----
    // 18.104: false declines the draw.
    bool FillScanlineParams(SharedData& data);
    void LockDrawPages(const GSPageRanges& pages, int kind);
    void UnlockDrawPages(const GSPageRanges& pages, int kind);
    bool CheckTargetPageHazards(const GSPageRanges* frame, const GSPageRanges* depth, const GSRect& box);
    bool CheckTexturePageHazards(const SharedData& data);
    void QueueSoftwareDraw(const SharedDataPtr& data);
    // Waits for the workers and adds their pixels to the fill rate.
    void SyncWorkers();
    // The Q-divide flag of the current draw.
    bool QDivideForDraw() const;

    uint32_t FrameDepthPageUse(uint32_t page) const { return m_fzbPages[page & 511].load(std::memory_order_relaxed); }
    uint16_t TexturePageUse(uint32_t page) const { return m_texPages[page & 511].load(std::memory_order_relaxed); }
    size_t StagingBytes() const { return m_outputBytes; }

    std::unique_ptr<IRasterizer> m_rc;
    std::unique_ptr<GSTextureCacheSW> m_tc;
    GSRingHeap m_heap;
    GSTexture* m_texture[3] = {nullptr, nullptr, nullptr};
    // The draw serial every software draw takes (and the fallback's, for the
    // draws it rasterizes).
    static int32_t s_drawSerial;

private:
    // Prints the rasterizer's statistics when they were asked for, then
    // stops and frees it.
    void CloseRasterizer();
    void CountDrawPages(const GSPageRanges& pages, int kind, int sign);
    bool EnsureStaging(size_t bytes);
    void BuildDitherTable(uint64_t dimx);
    void WriteDrawDumps(const SharedData& data, bool afterQueue);

    uint8_t* m_output = nullptr;  // staging rows of the display read-back
    // The display state is rebased once per V-sync: a second read of a
    // circuit in the same V-sync (the feedback output) reuses its origin.
    uint64_t m_vsyncCount = 0;
    bool m_printStats = false;  // LY1_TRACE holds "gsstats"
    struct {
        uint64_t vsync = UINT64_MAX;
        int32_t x = 0, y = 0;
    } m_origin[2];
    size_t m_outputBytes = 0;
    struct {
        const void* identity = nullptr;
        GSRect rect{};
        std::bitset<kGSPageCount> pages;
    } m_target;
    std::array<std::atomic<uint32_t>, kGSPageCount> m_fzbPages;
    std::array<std::atomic<uint16_t>, kGSPageCount> m_texPages;
    uint64_t m_ditherDimx = 0;
    alignas(32) int16_t m_dither[4][16] = {};
    bool m_ditherValid = false;
};

// Makes the software renderer with that many workers (0: on the GS thread).
std::unique_ptr<GSRenderer> CreateSoftwareRenderer(int threads);

} // namespace isa_native

// Registers the software renderer for code 13 with the GS front end; the
// worker count comes from GSConfig's SoftwareThreads when the renderer is made.
void GSRegisterSoftwareRenderer();
