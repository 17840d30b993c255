// The 4 MiB local memory of the GS, mapped so that accesses past its end wrap
// to its start, with the per-format descriptor table that tells how each pixel
// storage mode lays pixels out and which routines read and write them.
#pragma once

#include "GSClut.h"
#include "GSPsm.h"
#include "GSRect.h"
#include "GSRegisters.h"
#include "GSSwizzle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class GSLocalMemory;

// The pages a rectangle covers, per first, middle and last row (page columns
// relative to the row's first page, ends exclusive).
struct GSPageRanges {
    int32_t firstStart, firstEnd;
    int32_t middleStart, middleEnd;
    int32_t lastStart, lastEnd;
    int32_t basePage;
    int32_t pagesPerRow;
    int32_t rowCount;
    bool slowPath;  // more page visits than GS memory has pages
};

// Addressing of one buffer: its format's layout, base block and width in pages.
struct GSAddressHelper {
    GSSwizzleLayout layout;
    uint32_t baseBlock;
    uint32_t widthInPages;
    uint32_t psm;

    // bp in blocks, bw in units of 64 pixels.
    static GSAddressHelper Make(uint32_t bp, uint32_t bw, uint32_t psm);
    GSPageRanges PageRangesForRect(const GSRect& r) const;
    // Block of pixel (x, y) in this buffer.
    uint32_t BlockNumber(int x, int y) const
    {
        return layout.BlockNumber(x, y, baseBlock, widthInPages << (layout.pageShiftX - 6));
    }
};

// Row and column offsets (in 16-bit units) of a FRAME/ZBUF pair, for the
// software rasterizer: pixel x of row y is at rows[y] + columns[x / 4] + x % 4.
struct alignas(32) GSPixelOffsetTable {
    int32_t rows[2048][2];    // frame, depth
    int32_t columns[512][2];  // frame, depth, per group of four pixels
    uint32_t key;
    uint32_t frameBaseBlock, depthBaseBlock;
    uint32_t framePsm, depthPsm;
    uint32_t bufferWidth;
};

// Per GS page, the texture's tiles on it: entries (group | ~mask << 32), sorted
// by group; bit b of mask marks tile 32 x group + b.
using GSPageTileMap = std::array<std::vector<uint64_t>, kGSPageCount>;

using GSReadPixelFn = uint32_t (*)(const GSLocalMemory&, int x, int y, uint32_t bp, uint32_t bw);
using GSReadPixelAtFn = uint32_t (*)(const GSLocalMemory&, uint32_t index);
using GSWritePixelFn = void (*)(GSLocalMemory&, int x, int y, uint32_t value, uint32_t bp, uint32_t bw);
using GSWritePixelAtFn = void (*)(GSLocalMemory&, uint32_t index, uint32_t value);
using GSReadTexelFn = uint32_t (*)(const GSLocalMemory&, int x, int y, const TEX0Register&, const TEXARegister&);
using GSReadTexelAtFn = uint32_t (*)(const GSLocalMemory&, uint32_t index, const TEXARegister&);
using GSWriteFramePixelAtFn = void (*)(GSLocalMemory&, uint32_t index, uint32_t rgba);
using GSWriteImageFn = void (*)(GSLocalMemory&, int& tx, int& ty, const uint8_t* src, int len,
                                const BITBLTBUFRegister&, const TRXPOSRegister&, const TRXREGRegister&);
using GSReadImageFn = void (*)(const GSLocalMemory&, int& tx, int& ty, uint8_t* dst, int len,
                               const BITBLTBUFRegister&, const TRXPOSRegister&, const TRXREGRegister&);
using GSUnswizzleTextureFn = void (*)(const GSLocalMemory&, const GSAddressHelper&, const GSRect&, uint8_t* dst,
                                      int pitch, const TEXARegister&);
using GSUnswizzleBlockFn = void (*)(const GSLocalMemory&, uint32_t bp, uint8_t* dst, int pitch,
                                    const TEXARegister* texa);

struct GSPixelFormatDesc : GSSwizzleLayout {
    GSReadPixelFn ReadPixel;
    GSReadPixelAtFn ReadPixelAt;
    GSWritePixelFn WritePixel;
    GSWritePixelAtFn WritePixelAt;
    GSReadTexelFn ReadTexel;
    GSReadTexelAtFn ReadTexelAt;
    GSWriteFramePixelAtFn WriteFramePixelAt;

    GSWriteImageFn WriteImage;
    GSReadImageFn ReadImage;
    GSUnswizzleTextureFn UnswizzleTexture;
    GSUnswizzleTextureFn UnswizzleTextureIndexed;
    GSUnswizzleBlockFn UnswizzleTextureBlock;
    GSUnswizzleBlockFn UnswizzleTextureBlockIndexed;

    uint16_t bpp;          // bits in memory
    uint16_t transferBpp;  // bits in a host transfer
    uint16_t paletteSize;
    uint16_t formatClass;  // 0 32-bit, 1 24-bit, 2 16-bit, 3 other
    int32_t columnSize[2], blockSize[2], pageSize[2];
    uint8_t nibbleMask;
    uint8_t isDepth;
    uint32_t frameBitMask;
};

class GSLocalMemory {
public:
    GSLocalMemory();
    ~GSLocalMemory();
    GSLocalMemory(const GSLocalMemory&) = delete;
    GSLocalMemory& operator=(const GSLocalMemory&) = delete;

    static GSPixelFormatDesc FormatTable[64];
    static GSReadImageFn ReadImageRoutine;
    static void FillFormatTable();
    static const GSPixelFormatDesc& Format(uint32_t psm) { return FormatTable[psm & 0x3F]; }

    uint8_t* memoryBase = nullptr;
    GSClut clut;

    uint32_t* Words() const { return reinterpret_cast<uint32_t*>(memoryBase); }
    uint16_t* Halfwords() const { return reinterpret_cast<uint16_t*>(memoryBase); }
    uint8_t* BlockPointer(uint32_t bp) const { return memoryBase + (bp & kGSBlockMask) * kGSBlockSize; }

    // Address caches.
    const GSPixelOffsetTable* FrameZPixelOffsets(uint64_t frame, uint64_t zbuf);
    // Shared with the textures that walk it: the cache holds kPageTileMapsKept
    // layouts, forgets the least recently used one for a new one, and a
    // holder keeps its own alive.
    std::shared_ptr<const GSPageTileMap> GetPageTileMap(uint64_t tex0);
    static constexpr size_t kPageTileMapsKept = 64;

    // Block-range helpers; rectangles have exclusive ends.
    static uint16_t PageBoundaryMask(uint32_t psm, const GSRect& r);
    static bool RectOnPageBoundaries(uint32_t psm, const GSRect& r);
    static uint32_t FirstBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r);
    static uint32_t LastBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r);
    static uint32_t LastBlockOfRectUnwrapped(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r);
    static GSRect PagesToRect(uint32_t startBlock, uint32_t block, uint32_t widthInPages, uint32_t psm);
    static bool BlockRangesOverlap(uint32_t bp1, uint32_t bw1, uint32_t psm1, const GSRect& r1, uint32_t bp2,
                                   uint32_t bw2, uint32_t psm2, const GSRect& r2);

    // Host to local, any format, pixel by pixel from the running position.
    static void WriteImagePixels(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len,
                                 const BITBLTBUFRegister& bitbltbuf, const TRXPOSRegister& trxpos,
                                 const TRXREGRegister& trxreg);
    // Local to host, every format; the routine of every ReadImage slot.
    static void ReadImageStream(const GSLocalMemory& mem, int& tx, int& ty, uint8_t* dst, int len,
                                const BITBLTBUFRegister& bitbltbuf, const TRXPOSRegister& trxpos,
                                const TRXREGRegister& trxreg);

    // Any rectangle of a texture into 4-byte texels; per-texel reads at the
    // unaligned rim.
    void ReadTexture(const GSAddressHelper& helper, const GSRect& r, uint8_t* dst, int pitch,
                     const TEXARegister& texa) const;

    // Single-block readers of the 32-bit and palette formats.
    static void UnswizzleBlock32(const GSLocalMemory&, uint32_t bp, uint8_t* dst, int pitch, const TEXARegister*);
    static void UnswizzleBlock8(const GSLocalMemory&, uint32_t bp, uint8_t* dst, int pitch, const TEXARegister*);
    static void UnswizzleBlock8Indices(const GSLocalMemory&, uint32_t bp, uint8_t* dst, int pitch,
                                       const TEXARegister*);
    static void UnswizzleBlock4(const GSLocalMemory&, uint32_t bp, uint8_t* dst, int pitch, const TEXARegister*);
    static void UnswizzleBlock4Indices(const GSLocalMemory&, uint32_t bp, uint8_t* dst, int pitch,
                                       const TEXARegister*);

    // Dump helper: reads a rectangle as 32-bit pixels (each format's raw pixel
    // value) and hands it to the image writer. Returns whether a file was
    // written.
    bool ReadImageToBuffer(const char* fileName, uint32_t bp, uint32_t bw, uint32_t psm, int width, int height,
                           int x, int y) const;

private:
    std::unordered_map<uint32_t, std::unique_ptr<GSPixelOffsetTable>> pixelOffsetCache;
    struct PageTileEntry {
        std::shared_ptr<const GSPageTileMap> map;
        uint64_t lastUse;
    };
    std::unordered_map<uint64_t, PageTileEntry> pageTileCache;
    uint64_t pageTileUses = 0;
};
