/*
 * Owns the GS's memory and answers where pixels, blocks and pages of each format lie in it. One
 * static table of 64 format rows, filled before its first use, supplies the layouts and access
 * routines that the other methods look up by format code. On top of it each object keeps two
 * caches, one of pixel offsets for a frame and depth buffer pair and one of the tiles a texture
 * has on each page. Both caches change during a lookup, so calls that use them on one object must
 * not overlap. The rectangle helpers work on block numbers alone and touch no pixel.
 */
#include "GSLocalMemory.h"

#include "Assertions.h"
#include "GSLocalMemoryRoutines.h"
#include "GSPixelAccess.h"
#include "GSWrappedMemory.h"
#include "Renderers/Common/GSImageWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace GSPixelAccess;

GSPixelFormatDesc GSLocalMemory::FormatTable[64];
GSReadImageFn GSLocalMemory::ReadImageRoutine = nullptr;

namespace {

// Allocation and release must be given the same count, so both take it from here.
constexpr size_t kMirrorCount = 4;

// The psm argument picks the layout that turns x and y into an index, and U does the access at
// that index. The At forms skip the first step, so their index must come from PixelIndex of the
// same layout.
template <uint32_t psm, class U>
uint32_t ReadPixelT(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw)
{
    return U::Read(m, GSLocalMemory::FormatTable[psm].PixelIndex(x, y, bp, bw));
}
template <class U>
uint32_t ReadPixelAtT(const GSLocalMemory& m, uint32_t index)
{
    return U::Read(m, index);
}
template <uint32_t psm, class U>
void WritePixelT(GSLocalMemory& m, int x, int y, uint32_t value, uint32_t bp, uint32_t bw)
{
    U::Write(m, GSLocalMemory::FormatTable[psm].PixelIndex(x, y, bp, bw), value);
}
template <class U>
void WritePixelAtT(GSLocalMemory& m, uint32_t index, uint32_t value)
{
    U::Write(m, index, value);
}
// U fetches the stored value and T converts it with the help of texa. Only the base and width of
// tex0 are read; its format field is not, so the caller must pick the routine from the row of that
// format.
template <uint32_t psm, class U, class T>
uint32_t ReadTexelT(const GSLocalMemory& m, int x, int y, const TEX0Register& tex0, const TEXARegister& texa)
{
    const uint32_t index = GSLocalMemory::FormatTable[psm].PixelIndex(x, y, static_cast<uint32_t>(tex0.TBP0),
                                                                      static_cast<uint32_t>(tex0.TBW));
    return T::Convert(m, U::Read(m, index), texa);
}
template <class U, class T>
uint32_t ReadTexelAtT(const GSLocalMemory& m, uint32_t index, const TEXARegister& texa)
{
    return T::Convert(m, U::Read(m, index), texa);
}
// These take a 32-bit colour whatever the frame's format, so the 16-bit one packs it first.
// WritePixelAt, by contrast, hands its value to the unit as it is.
void WriteFramePixelAt32(GSLocalMemory& m, uint32_t index, uint32_t c) { m.Words()[index] = c; }
void WriteFramePixelAt24(GSLocalMemory& m, uint32_t index, uint32_t c) { Unit24::Write(m, index, c); }
void WriteFramePixelAt16(GSLocalMemory& m, uint32_t index, uint32_t c) { Unit16::Write(m, index, ColorTo16(c)); }

template <uint32_t psm, class U, class T>
void SetAccessors(GSPixelFormatDesc& d)
{
    d.ReadPixel = ReadPixelT<psm, U>;
    d.ReadPixelAt = ReadPixelAtT<U>;
    d.WritePixel = WritePixelT<psm, U>;
    d.WritePixelAt = WritePixelAtT<U>;
    d.ReadTexel = ReadTexelT<psm, U, T>;
    d.ReadTexelAt = ReadTexelAtT<U, T>;
}

// The assignment through the base class replaces only the layout part of the row, so the routines
// set earlier survive a second call. Sizes come from the masks, a mask of 63 giving 64. A column
// is as wide as its block and a quarter as high.
void SetGeometry(GSPixelFormatDesc& d, const GSSwizzleLayout& layout, uint16_t bpp, uint16_t transferBpp,
                 uint16_t paletteSize, uint16_t formatClass, uint8_t nibbleMask, uint8_t isDepth,
                 uint32_t frameBitMask)
{
    static_cast<GSSwizzleLayout&>(d) = layout;
    d.bpp = bpp;
    d.transferBpp = transferBpp;
    d.paletteSize = paletteSize;
    d.formatClass = formatClass;
    d.pageSize[0] = static_cast<int32_t>(layout.pageMask[0] + 1);
    d.pageSize[1] = static_cast<int32_t>(layout.pageMask[1] + 1);
    d.blockSize[0] = static_cast<int32_t>(layout.blockMask[0] + 1);
    d.blockSize[1] = static_cast<int32_t>(layout.blockMask[1] + 1);
    d.columnSize[0] = d.blockSize[0];
    d.columnSize[1] = d.blockSize[1] / 4;
    d.nibbleMask = nibbleMask;
    d.isDepth = isDepth;
    d.frameBitMask = frameBitMask;
}

// The table is the same for every GSLocalMemory. It is filled once, on first
// need: before main, so that format facts can be read without a
// GSLocalMemory, or earlier by a GSLocalMemory built during static
// initialisation. It is never rewritten afterwards, when other threads may
// be reading it.
bool EnsureFormatTable()
{
    // A function-local static is initialised once by the language, even if two threads arrive
    // together; the comma only gives the fill a value to store.
    static const bool filled = (GSLocalMemory::FillFormatTable(), true);
    return filled;
}
const bool kFormatTableFilled = EnsureFormatTable();

}  // namespace

void GSLocalMemory::FillFormatTable()
{
    // The first pass gives all 64 codes a complete row, so a code without a format of its own is
    // read and written as 32-bit colour. Its format class is 3, where true 32-bit colour gets 0
    // below.
    for (uint32_t psm = 0; psm < 64; psm++) {
        GSPixelFormatDesc& d = FormatTable[psm];
        SetGeometry(d, GSLayout32(), 32, 32, 0, 3, 0xFF, 0, 0xFFFFFFFF);
        SetAccessors<PSM_C_32, Unit32, Texel32>(d);
        d.WriteFramePixelAt = WriteFramePixelAt32;
        d.WriteImage = GSRoutines::WriteImageFor(psm);
        d.ReadImage = ReadImageStream;
        d.UnswizzleTexture = GSRoutines::UnswizzleTextureFor(psm);
        d.UnswizzleTextureIndexed = GSRoutines::UnswizzleTextureIndexedFor(psm);
        d.UnswizzleTextureBlock = GSRoutines::UnswizzleBlockFor(psm);
        d.UnswizzleTextureBlockIndexed = GSRoutines::UnswizzleBlockIndexedFor(psm);
    }
    ReadImageRoutine = ReadImageStream;

    GSPixelFormatDesc* t = FormatTable;
    // The two bit counts are the storage size and the size in a transfer: 24-bit colour fills 32
    // bits but transfers 24. For formats kept in 32-bit words, each bit of the nibble mask stands
    // for four bits of the word: 0x3F is the low 24 bits, 0xC0 the top byte, 0x40 and 0x80 its
    // lower and upper half.
    SetGeometry(t[PSM_C_32], GSLayout32(), 32, 32, 0, 0, 0xFF, 0, 0xFFFFFFFF);
    SetGeometry(t[PSM_C_24], GSLayout32(), 32, 24, 0, 1, 0x3F, 0, 0x00FFFFFF);
    SetGeometry(t[PSM_C_16], GSLayout16(), 16, 16, 0, 2, 0xFF, 0, 0x80F8F8F8);
    SetGeometry(t[PSM_C_16S], GSLayout16S(), 16, 16, 0, 2, 0xFF, 0, 0x80F8F8F8);
    SetGeometry(t[PSM_PS24], GSLayout16(), 16, 16, 0, 3, 0xFF, 0, 0x00FFFFFF);
    SetGeometry(t[PSM_P_8], GSLayout8(), 8, 8, 256, 3, 0xFF, 0, 0xFFFFFFFF);
    SetGeometry(t[PSM_P_4], GSLayout4(), 4, 4, 16, 3, 0xFF, 0, 0xFFFFFFFF);
    SetGeometry(t[PSM_P_8H], GSLayout32(), 32, 8, 256, 3, 0xC0, 0, 0xFF000000);
    SetGeometry(t[PSM_P_4HL], GSLayout32(), 32, 4, 16, 3, 0x40, 0, 0x0F000000);
    SetGeometry(t[PSM_P_4HH], GSLayout32(), 32, 4, 16, 3, 0x80, 0, 0xF0000000);
    SetGeometry(t[PSM_Z_32], GSLayoutZ32(), 32, 32, 0, 0, 0xFF, 1, 0xFFFFFFFF);
    SetGeometry(t[PSM_Z_24], GSLayoutZ32(), 32, 24, 0, 1, 0x3F, 1, 0x00FFFFFF);
    SetGeometry(t[PSM_Z_16], GSLayoutZ16(), 16, 16, 0, 2, 0xFF, 1, 0x80F8F8F8);
    SetGeometry(t[PSM_Z_16S], GSLayoutZ16S(), 16, 16, 0, 2, 0xFF, 1, 0x80F8F8F8);

    // WithPacking hands the lambda an object whose type carries the format's constants, which
    // turns the run-time psm into template arguments. It replaces accessors of the first pass and
    // so has to come after it.
    for (uint32_t psm = 0; psm < 64; psm++) {
        WithPacking(psm, [&](auto p) {
            using P = decltype(p);
            SetAccessors<P::kPsm, typename P::Unit, typename P::Texel>(t[psm]);
        });
    }
    // Codes not named in these two loops keep the 32-bit frame writer from the first pass.
    for (uint32_t psm : {PSM_C_24, PSM_Z_24})
        t[psm].WriteFramePixelAt = WriteFramePixelAt24;
    for (uint32_t psm : {PSM_C_16, PSM_C_16S, PSM_Z_16, PSM_Z_16S})
        t[psm].WriteFramePixelAt = WriteFramePixelAt16;
}

// The clut member is built before this body allocates the memory, so its constructor may keep the
// reference but cannot read GS memory through it.
GSLocalMemory::GSLocalMemory() : clut(*this)
{
    (void)kFormatTableFilled;
    EnsureFormatTable();
    memoryBase = static_cast<uint8_t*>(GSAllocateWrappedMemory(kGSMemorySize, kMirrorCount));
    // Throwing from a constructor skips the destructor, which is fine here because there is no
    // mapping to release yet.
    if (!memoryBase) {
        ReportAssertionFailure("GS/GSLocalMemory", 55, "GSLocalMemory::GSLocalMemory",
                               "Failed to allocate GS memory storage.");
        // The GS cannot run without its memory, whatever the answer was.
        throw std::runtime_error("Failed to allocate GS memory storage.");
    }
    std::memset(memoryBase, 0, kGSMemorySize);
}

GSLocalMemory::~GSLocalMemory()
{
    if (memoryBase)
        GSFreeWrappedMemory(memoryBase, kGSMemorySize, kMirrorCount);
}

GSAddressHelper GSAddressHelper::Make(uint32_t bp, uint32_t bw, uint32_t psm)
{
    // The pages per row are worked out once here, so later address steps need not repeat it. The
    // format is cut to six bits, the range of the table.
    const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
    return GSAddressHelper{d, bp, d.PagesPerRow(bw), psm & 0x3F};
}

// ---- Address caches ----

namespace {

// Folds bits 4 and 5 of the format into bits 2 and 3 to fit four bits of the key. Codes 0x00,
// 0x01, 0x02 and 0x0A stay as they are, while 0x30, 0x31, 0x32 and 0x3A become 0xC, 0xD, 0xE and
// 0x6, so these eight stay distinct. Sixteen values cannot separate all 64 codes.
uint32_t PixelOffsetKeyPart(uint32_t psm) { return (psm ^ ((psm & 0x30) >> 2)) & 0xF; }

}  // namespace

const GSPixelOffsetTable* GSLocalMemory::FrameZPixelOffsets(uint64_t frameValue, uint64_t zbufValue)
{
    const FRAMERegister frame(frameValue);
    const ZBUFRegister zbuf(zbufValue);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP), zbp = static_cast<uint32_t>(zbuf.ZBP);
    const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM), zpsm = static_cast<uint32_t>(zbuf.PSM);
    // The parts fill the 32 bits exactly: 9 for each base, 6 for the width and 4 for each format.
    // A wider field would run into its neighbour and mix up tables.
    const uint32_t key = fbp | zbp << 9 | fbw << 18 | PixelOffsetKeyPart(fpsm) << 24 | PixelOffsetKeyPart(zpsm) << 28;

    if (auto it = pixelOffsetCache.find(key); it != pixelOffsetCache.end())
        return it->second.get();

    auto table = std::make_unique<GSPixelOffsetTable>();
    table->key = key;
    table->frameBaseBlock = fbp * 32;
    table->depthBaseBlock = zbp * 32;
    table->framePsm = fpsm;
    table->depthPsm = zpsm;
    table->bufferWidth = fbw;

    const GSPixelFormatDesc* formats[2] = {&Format(fpsm), &Format(zpsm)};
    const uint32_t bases[2] = {fbp * 32, zbp * 32};
    for (int which = 0; which < 2; which++) {
        const GSPixelFormatDesc& f = *formats[which];
        // Offsets are stored in 16-bit units for both buffers, so a 32-bit format's index is
        // doubled and a 16-bit one's is not: index 100 becomes 200 or stays 100.
        const uint32_t shift = f.bpp >> 5;
        const uint32_t memoryUnits = kGSPageCount << (f.pageShiftX + f.pageShiftY);
        for (uint32_t y = 0; y < 2048; y++) {
            // The pixels before this row's page row, plus the base turned from blocks into pixels.
            // With 64 x 32 pages, 10 pages per row and y = 40, the first part is 32 * 10 * 64 =
            // 20480, which is ten pages.
            const uint32_t pageRow = (((y & ~f.pageMask[1]) * f.PagesPerRow(fbw)) << f.pageShiftX) +
                                     (bases[which] << (f.pageShiftX + f.pageShiftY - 5));
            // The remainder wraps a buffer that runs past the end of memory. It is taken on the
            // page part, before the offset inside the page is added and the format's exclusive or
            // is applied.
            const uint32_t index = ((pageRow % memoryUnits) + f.rowOffsets[y & f.pageMask[1]] +
                                    f.columnOffsetTables[y & f.columnSelectMask][0]) ^ f.pixelXor;
            table->rows[y][which] = static_cast<int32_t>(index << shift);
        }
        const int32_t* columns = f.columnOffsetTables[0];
        // Each column entry is the distance on row 0 from pixel 0 to pixel 4k, so 512 entries span
        // 2048 pixels. The exclusive or is applied to both ends before subtracting, since it does
        // not cancel out of a difference. The cast to unsigned lets a negative distance be
        // shifted.
        const int32_t origin = (f.rowOffsets[0] + columns[0]) ^ static_cast<int32_t>(f.pixelXor);
        for (int k = 0; k < 512; k++) {
            const int32_t at = (f.rowOffsets[0] + columns[4 * k]) ^ static_cast<int32_t>(f.pixelXor);
            table->columns[k][which] = static_cast<int32_t>(static_cast<uint32_t>(at - origin) << shift);
        }
    }
    // The map holds the table by pointer, so the address returned stays good when later entries
    // are added.
    return pixelOffsetCache.emplace(key, std::move(table)).first->second.get();
}

std::shared_ptr<const GSPageTileMap> GSLocalMemory::GetPageTileMap(uint64_t tex0Value)
{
    // The low 34 bits of TEX0 are the base, width, format and log2 sizes. The palette and blending
    // fields above them do not affect the layout, so textures that differ only there share a map.
    const uint64_t key = tex0Value & ((1ull << 34) - 1);
    if (auto it = pageTileCache.find(key); it != pageTileCache.end()) {
        it->second.lastUse = ++pageTileUses;
        return it->second.map;
    }
    // A key per layout (base, width, format and size): a game that walks many
    // would grow the cache without end. The least recently used map goes, so
    // the layouts drawn every frame stay built.
    if (pageTileCache.size() >= kPageTileMapsKept) {
        // The scan is linear but runs only on a miss with a full cache. A caller still holding the
        // evicted map keeps it alive through its shared_ptr.
        const auto oldest = std::min_element(pageTileCache.begin(), pageTileCache.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        pageTileCache.erase(oldest);
    }

    const TEX0Register tex0(key);
    const GSPixelFormatDesc& f = Format(static_cast<uint32_t>(tex0.PSM));
    const uint32_t bw = f.blockMask[0] + 1, bh = f.blockMask[1] + 1;
    uint32_t tw = std::max<uint32_t>(1u << tex0.TW, bw), th = std::max<uint32_t>(1u << tex0.TH, bh);
    // An area above 2048 x 2048 is replaced by that size, which bounds the work below; the product
    // is taken in 64 bits so that large size fields cannot overflow it.
    if (static_cast<uint64_t>(tw) * th > 4194304)
        tw = th = 2048;

    const uint32_t pagesPerRow = f.PagesPerRow(static_cast<uint32_t>(tex0.TBW));
    const uint32_t blockRowsPerPage = (f.pageMask[1] + 1) >> f.blockShiftY;
    const uint32_t blockColumnsPerPage = (f.pageMask[0] + 1) >> f.blockShiftX;
    std::vector<std::vector<uint32_t>> tilesByPage(kGSPageCount);
    uint32_t rowBase = static_cast<uint32_t>(tex0.TBP0);
    // Walks the texture block by block. The base moves on by 32 blocks after each page's worth of
    // columns, and rowBase by a whole row of pages after each page's worth of rows, so blockTable
    // only has to place a block within its page.
    for (uint32_t r = 0; r < (th >> f.blockShiftY); r++) {
        uint32_t base = rowBase;
        for (uint32_t c = 0; c < (tw >> f.blockShiftX); c++) {
            // Five bits down from a block number is its page, and the mask wraps it at the end of
            // memory: block 16384 lands on page 0.
            const uint32_t page = (((base + f.blockTable[r & 7][c & 7]) ^ f.blockXor) >> 5) & (kGSPageCount - 1);
            tilesByPage[page].push_back(r * 128 + c);
            if ((c + 1) % blockColumnsPerPage == 0)
                base += 32;
        }
        if ((r + 1) % blockRowsPerPage == 0)
            rowBase += pagesPerRow * 32;
    }

    auto map = std::make_unique<GSPageTileMap>();
    for (uint32_t page = 0; page < kGSPageCount; page++) {
        std::vector<uint32_t>& tiles = tilesByPage[page];
        if (tiles.empty())
            continue;
        std::sort(tiles.begin(), tiles.end());
        std::vector<uint64_t>& list = (*map)[page];
        // Sorting has put tiles of one group of 32 side by side, so each group gives one entry:
        // its number in the low half and a mask in the high half with a 0 bit for each tile on
        // this page. Row 1, column 3 is tile 131, which is group 4, bit 3; alone it gives the mask
        // 0xFFFFFFF7.
        for (size_t i = 0; i < tiles.size();) {
            const uint32_t group = tiles[i] >> 5;
            uint32_t mask = 0;
            for (; i < tiles.size() && (tiles[i] >> 5) == group; i++)
                mask |= 1u << (tiles[i] & 31);
            list.push_back(group | static_cast<uint64_t>(~mask) << 32);
        }
    }
    return pageTileCache.emplace(key, PageTileEntry{std::move(map), ++pageTileUses}).first->second.map;
}

// ---- Block-range helpers ----

uint16_t GSLocalMemory::PageBoundaryMask(uint32_t psm, const GSRect& r)
{
    // Each edge owns four bits, in the order x0, y0, x1, y1 from the lowest, set when it lies on a
    // page boundary. With 64 x 32 pages, the rectangle 0, 0, 64, 40 gives 0x0FFF, as only y1 is
    // off.
    const GSPixelFormatDesc& f = Format(psm);
    auto on = [](int32_t v, uint32_t mask) { return (static_cast<uint32_t>(v) & mask) == 0 ? 0xFu : 0u; };
    return static_cast<uint16_t>(on(r.x0, f.pageMask[0]) | on(r.y0, f.pageMask[1]) << 4 |
                                 on(r.x1, f.pageMask[0]) << 8 | on(r.y1, f.pageMask[1]) << 12);
}

bool GSLocalMemory::RectOnPageBoundaries(uint32_t psm, const GSRect& r)
{
    return PageBoundaryMask(psm, r) == 0xFFFF;
}

uint32_t GSLocalMemory::FirstBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r)
{
    const GSPixelFormatDesc& f = Format(psm);
    uint32_t block = f.BlockNumber(r.x0, r.y0, bp, bw);
    // The block at a page's top left corner need not have the page's lowest number, so a rectangle
    // that starts there is taken from the page's first block: block 24 becomes 0.
    if ((static_cast<uint32_t>(r.x0) & f.pageMask[0]) == 0 && (static_cast<uint32_t>(r.y0) & f.pageMask[1]) == 0)
        block &= 0x3FE0;
    return block;
}

uint32_t GSLocalMemory::LastBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r)
{
    const GSPixelFormatDesc& f = Format(psm);
    // x1 and y1 are exclusive, so the last pixel is one less on each axis and the rectangle must
    // not be empty. If both lie on page boundaries, the result is moved to the end of the page,
    // block 21 becoming 31.
    uint32_t block = f.BlockNumber(r.x1 - 1, r.y1 - 1, bp, bw);
    if ((static_cast<uint32_t>(r.x1) & f.pageMask[0]) == 0 && (static_cast<uint32_t>(r.y1) & f.pageMask[1]) == 0)
        block = ((block + 31) & ~31u) - 1;
    return block;
}

uint32_t GSLocalMemory::LastBlockOfRectUnwrapped(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r)
{
    // A last block below the base means the buffer went past the end of memory. Adding the block
    // count keeps the range ascending: base 16352 with last block 31 gives 16415.
    const uint32_t block = LastBlockOfRect(bp, bw, psm, r);
    return block < bp ? block + kGSBlockCount : block;
}

GSRect GSLocalMemory::PagesToRect(uint32_t startBlock, uint32_t block, uint32_t widthInPages, uint32_t psm)
{
    const GSPixelFormatDesc& f = Format(psm);
    // Block numbers wrap at the end of memory: a buffer that runs past block
    // 16383 continues at block 0.
    const uint32_t n = ((block - startBlock) & kGSBlockMask) >> 5;
    // A width of 0 counts as one page, which also keeps the divisions below defined. Three pages
    // on from the start in a buffer two pages wide is column 1 of row 1.
    const uint32_t w = widthInPages ? widthInPages : 1;
    const int32_t px = static_cast<int32_t>(n % w) * f.pageSize[0];
    const int32_t py = static_cast<int32_t>(n / w) * f.pageSize[1];
    return GSRect{px, py, px + f.pageSize[0], py + f.pageSize[1]};
}

bool GSLocalMemory::BlockRangesOverlap(uint32_t bp1, uint32_t bw1, uint32_t psm1, const GSRect& r1, uint32_t bp2,
                                       uint32_t bw2, uint32_t psm2, const GSRect& r2)
{
    // Both ranges are widened to whole pages and end exclusively, so two rectangles that merely
    // share a page count as overlapping. So do pages between a rectangle's first and last block
    // that it does not cover itself.
    uint32_t start1 = FirstBlockOfRect(bp1, bw1, psm1, r1) & ~31u;
    uint32_t end1 = (LastBlockOfRectUnwrapped(bp1, bw1, psm1, r1) & ~31u) + 32;
    uint32_t start2 = FirstBlockOfRect(bp2, bw2, psm2, r2) & ~31u;
    uint32_t end2 = (LastBlockOfRectUnwrapped(bp2, bw2, psm2, r2) & ~31u) + 32;
    // When one range runs past the end of memory and the other lies wholly below it, the lower one
    // is moved up by the block count to compare like with like. Blocks 0 to 64 against 16352 to
    // 16416 become 16384 to 16448, and the overlap shows.
    if (end1 < start2 && end2 > kGSBlockCount) {
        start1 += kGSBlockCount;
        end1 += kGSBlockCount;
    } else if (end1 > kGSBlockCount && end2 < start1) {
        start2 += kGSBlockCount;
        end2 += kGSBlockCount;
    }
    return start1 < end2 && start2 < end1;
}

bool GSLocalMemory::ReadImageToBuffer(const char* fileName, uint32_t bp, uint32_t bw, uint32_t psm, int width,
                                      int height, int x, int y) const
{
    if (width <= 0 || height <= 0)
        return false;
    const size_t pitch = static_cast<size_t>(width) * 4;
    // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is rounded
    // up to 32: a 3 x 1 image needs 12 bytes and gets 32.
    uint32_t* buffer = static_cast<uint32_t*>(std::aligned_alloc(32, (pitch * height + 31) & ~size_t(31)));
    if (!buffer)
        return false;
    // ReadPixel gives the stored value without the texel conversion, and each pixel takes four
    // bytes of the buffer whatever the format's own size.
    const GSPixelFormatDesc& f = Format(psm);
    for (int i = 0; i < height; i++)
        for (int j = 0; j < width; j++)
            buffer[static_cast<size_t>(i) * width + j] = f.ReadPixel(*this, x + j, y + i, bp & 0x3FFF, bw & 0x3F);
    // A null file name skips the write and makes the result false; the buffer is freed either way.
    const bool written = fileName && GSWriteImage(fileName, GSImageKind::RGBA, static_cast<uint32_t>(width),
                                                  static_cast<uint32_t>(height), reinterpret_cast<uint8_t*>(buffer),
                                                  static_cast<uint32_t>(pitch), 0xFF, false);
    std::free(buffer);
    return written;
}
