#include "GSCpuMemoryLayout.h"

#include "GSRasterBackend.h"

#include <cstring>
#include <mutex>

namespace {

// Block number within a page, by block row and column of the page.
constexpr uint8_t kBlocks32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23},
                                     {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr uint8_t kBlocksZ32[4][8] = {{24, 25, 28, 29, 8, 9, 12, 13}, {26, 27, 30, 31, 10, 11, 14, 15},
                                      {16, 17, 20, 21, 0, 1, 4, 5}, {18, 19, 22, 23, 2, 3, 6, 7}};
constexpr uint8_t kBlocks16[8][4] = {{0, 2, 8, 10},   {1, 3, 9, 11},   {4, 6, 12, 14},  {5, 7, 13, 15},
                                     {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr uint8_t kBlocks16S[8][4] = {{0, 2, 16, 18},  {1, 3, 17, 19},  {8, 10, 24, 26}, {9, 11, 25, 27},
                                      {4, 6, 20, 22},  {5, 7, 21, 23},  {12, 14, 28, 30}, {13, 15, 29, 31}};
constexpr uint8_t kBlocksZ16[8][4] = {{24, 26, 16, 18}, {25, 27, 17, 19}, {28, 30, 20, 22}, {29, 31, 21, 23},
                                      {8, 10, 0, 2},    {9, 11, 1, 3},    {12, 14, 4, 6},   {13, 15, 5, 7}};
constexpr uint8_t kBlocksZ16S[8][4] = {{24, 26, 8, 10}, {25, 27, 9, 11}, {16, 18, 0, 2},  {17, 19, 1, 3},
                                       {28, 30, 12, 14}, {29, 31, 13, 15}, {20, 22, 4, 6}, {21, 23, 5, 7}};

// Offsets inside one block, in the format's units.
uint32_t column32(uint32_t u, uint32_t v)
{
    return (v / 2) * 16 + (u / 2) * 4 + (v % 2) * 2 + (u % 2);
}
uint32_t column16(uint32_t u, uint32_t v)
{
    return (v / 2) * 32 + (v % 2) * 4 + ((u % 8) / 2) * 8 + (u % 2) * 2 + (u / 8);
}
uint32_t column8Row(uint32_t u, uint32_t v)
{
    return ((u / 2) % 4 + 2 * (((v / 2) % 2) ^ ((v / 4) % 2))) % 4;
}
uint32_t column8(uint32_t u, uint32_t v)
{
    return (v / 4) * 64 + column8Row(u, v) * 16 + (u % 2) * 4 + ((u / 8) % 2) * 2 + (v % 2) * 8 + ((v / 2) % 2);
}
uint32_t column4(uint32_t u, uint32_t v)
{
    return (v / 4) * 128 + column8Row(u, v) * 32 + (u % 2) * 8 + ((u / 8) % 4) * 2 + (v % 2) * 16 + ((v / 2) % 2);
}

// [start block mod 32][row in page][column in page]
uint16_t swizzle32[32][32][64];
uint16_t swizzleZ32[32][32][64];
uint16_t swizzle16[32][64][64];
uint16_t swizzle16S[32][64][64];
uint16_t swizzleZ16[32][64][64];
uint16_t swizzleZ16S[32][64][64];
uint16_t swizzle8[32][64][128];
uint16_t swizzle4[32][128][128];

template <size_t Rows, size_t Cols, size_t BlockRows, size_t BlockCols>
void fillTable(uint16_t (&table)[32][Rows][Cols], const uint8_t (&blocks)[BlockRows][BlockCols],
               uint32_t unitsPerBlock, uint32_t (*column)(uint32_t, uint32_t))
{
    constexpr uint32_t blockW = Cols / BlockCols, blockH = Rows / BlockRows;
    for (uint32_t s = 0; s < 32; ++s)
        for (uint32_t y = 0; y < Rows; ++y)
            for (uint32_t x = 0; x < Cols; ++x)
                table[s][y][x] = uint16_t((blocks[y / blockH][x / blockW] + s) * unitsPerBlock +
                                          column(x % blockW, y % blockH));
}

std::once_flag tablesBuilt;

// Addressing of each family: the unit index before the 4 MiB wrap.
enum class Family { Word, Half, Byte, Nibble };

template <Family F>
struct Geometry;
template <>
struct Geometry<Family::Word> {
    static constexpr uint32_t pageW = 64, pageH = 32, unitsPerPage = 2048, carryShift = 11, unitMask = 0xFFFFF;
};
template <>
struct Geometry<Family::Half> {
    static constexpr uint32_t pageW = 64, pageH = 64, unitsPerPage = 4096, carryShift = 12, unitMask = 0x1FFFFF;
};
template <>
struct Geometry<Family::Byte> {
    static constexpr uint32_t pageW = 128, pageH = 64, unitsPerPage = 8192, carryShift = 13, unitMask = 0x3FFFFF;
};
template <>
struct Geometry<Family::Nibble> {
    static constexpr uint32_t pageW = 128, pageH = 128, unitsPerPage = 16384, carryShift = 14, unitMask = 0x7FFFFF;
};

template <Family F>
uint32_t pageOf(uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    using G = Geometry<F>;
    // The 8- and 4-bit pages are 128 pixels wide: half as many per row.
    const uint32_t pagesPerRow = G::pageW == 128 ? width / 2 : width;
    return base / 32 + x / G::pageW + (y / G::pageH) * pagesPerRow;
}

template <Family F, size_t Rows, size_t Cols>
uint32_t unitIndex(const uint16_t (&table)[32][Rows][Cols], uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    using G = Geometry<F>;
    return (pageOf<F>(base, width, x, y) * G::unitsPerPage + table[base % 32][y % Rows][x % Cols]) & G::unitMask;
}

uint32_t load32(const uint8_t* image, uint32_t word)
{
    uint32_t v;
    std::memcpy(&v, image + size_t(word) * 4, 4);
    return v;
}
void store32(uint8_t* image, uint32_t word, uint32_t v)
{
    std::memcpy(image + size_t(word) * 4, &v, 4);
}
uint32_t load16(const uint8_t* image, uint32_t half)
{
    uint16_t v;
    std::memcpy(&v, image + size_t(half) * 2, 2);
    return v;
}
void store16(uint8_t* image, uint32_t half, uint32_t v)
{
    const uint16_t h = uint16_t(v);
    std::memcpy(image + size_t(half) * 2, &h, 2);
}

// Bits of a 32-bit word that a format owns.
template <uint32_t Shift, uint32_t Mask>
struct WordField {
    static uint32_t get(uint32_t word) { return (word >> Shift) & Mask; }
    static uint32_t put(uint32_t word, uint32_t v) { return (word & ~(Mask << Shift)) | ((v & Mask) << Shift); }
};

template <const auto& Table, typename Field>
uint32_t readWord(const uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    return Field::get(load32(image, unitIndex<Family::Word>(Table, base, width, x, y)));
}
template <const auto& Table, typename Field>
void writeWord(uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t value)
{
    const uint32_t word = unitIndex<Family::Word>(Table, base, width, x, y);
    store32(image, word, Field::put(load32(image, word), value));
}
template <const auto& Table>
uint32_t readHalf(const uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    return load16(image, unitIndex<Family::Half>(Table, base, width, x, y));
}
template <const auto& Table>
void writeHalf(uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t value)
{
    store16(image, unitIndex<Family::Half>(Table, base, width, x, y), value);
}
uint32_t readT8(const uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    return image[unitIndex<Family::Byte>(swizzle8, base, width, x, y)];
}
void writeT8(uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t value)
{
    image[unitIndex<Family::Byte>(swizzle8, base, width, x, y)] = uint8_t(value);
}
uint32_t readT4(const uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    const uint32_t n = unitIndex<Family::Nibble>(swizzle4, base, width, x, y);
    return (image[n >> 1] >> ((n & 1) * 4)) & 0xF;
}
void writeT4(uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t value)
{
    const uint32_t n = unitIndex<Family::Nibble>(swizzle4, base, width, x, y);
    const uint32_t shift = (n & 1) * 4;
    image[n >> 1] = uint8_t((image[n >> 1] & ~(0xFu << shift)) | ((value & 0xF) << shift));
}
uint32_t readNone(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return 0;
}
void writeNone(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

using Whole = WordField<0, 0xFFFFFFFF>;
using Low24 = WordField<0, 0xFFFFFF>;
using Top8 = WordField<24, 0xFF>;
using Top4L = WordField<24, 0xF>;
using Top4H = WordField<28, 0xF>;

struct PsmRoutines {
    GsPixelReader read = readNone;
    GsPixelWriter write = writeNone;
};

struct RoutineTable {
    PsmRoutines entries[64];
    RoutineTable()
    {
        entries[kPsmC32] = {readWord<swizzle32, Whole>, writeWord<swizzle32, Whole>};
        entries[kPsmC24] = {readWord<swizzle32, Low24>, writeWord<swizzle32, Low24>};
        entries[kPsmC16] = {readHalf<swizzle16>, writeHalf<swizzle16>};
        entries[kPsmC16S] = {readHalf<swizzle16S>, writeHalf<swizzle16S>};
        entries[kPsmT8] = {readT8, writeT8};
        entries[kPsmT4] = {readT4, writeT4};
        entries[kPsmT8H] = {readWord<swizzle32, Top8>, writeWord<swizzle32, Top8>};
        entries[kPsmT4HL] = {readWord<swizzle32, Top4L>, writeWord<swizzle32, Top4L>};
        entries[kPsmT4HH] = {readWord<swizzle32, Top4H>, writeWord<swizzle32, Top4H>};
        entries[kPsmZ32] = {readWord<swizzleZ32, Whole>, writeWord<swizzleZ32, Whole>};
        entries[kPsmZ24] = {readWord<swizzleZ32, Low24>, writeWord<swizzleZ32, Low24>};
        entries[kPsmZ16] = {readHalf<swizzleZ16>, writeHalf<swizzleZ16>};
        entries[kPsmZ16S] = {readHalf<swizzleZ16S>, writeHalf<swizzleZ16S>};
    }
};

const RoutineTable& routines()
{
    static const RoutineTable table;
    return table;
}

// Refills the cache with the page holding unit `entry` of `page` and answers
// the byte offset of that unit in the cache.
template <Family F>
uint32_t cachedOffset(GsPageCache& cache, const uint8_t* image, uint32_t page, uint32_t entry, uint32_t unitBytesShift)
{
    using G = Geometry<F>;
    const uint32_t carry = entry >> G::carryShift;
    const uint32_t needed = ((page + carry) & (kGsVramPageCount - 1)) * kGsVramPageBytes;
    if (cache.offset != needed) {
        std::memcpy(cache.bytes, image + needed, kGsVramPageBytes);
        cache.offset = needed;
    }
    return (entry & (G::unitsPerPage - 1)) << unitBytesShift;
}

template <typename Field, size_t Rows, size_t Cols>
uint32_t cachedWord(GsPageCache& cache, const uint8_t* image, const uint16_t (&table)[32][Rows][Cols],
                    uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    const uint32_t page = pageOf<Family::Word>(base, width, x, y);
    const uint32_t offset = cachedOffset<Family::Word>(cache, image, page, table[base % 32][y % Rows][x % Cols], 2);
    uint32_t v;
    std::memcpy(&v, cache.bytes + offset, 4);
    return Field::get(v);
}

template <size_t Rows, size_t Cols>
uint32_t cachedHalf(GsPageCache& cache, const uint8_t* image, const uint16_t (&table)[32][Rows][Cols],
                    uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    const uint32_t page = pageOf<Family::Half>(base, width, x, y);
    const uint32_t offset = cachedOffset<Family::Half>(cache, image, page, table[base % 32][y % Rows][x % Cols], 1);
    uint16_t v;
    std::memcpy(&v, cache.bytes + offset, 2);
    return v;
}

}  // namespace

void buildGsSwizzleTables()
{
    std::call_once(tablesBuilt, [] {
        fillTable(swizzle32, kBlocks32, 64, column32);
        fillTable(swizzleZ32, kBlocksZ32, 64, column32);
        fillTable(swizzle16, kBlocks16, 128, column16);
        fillTable(swizzle16S, kBlocks16S, 128, column16);
        fillTable(swizzleZ16, kBlocksZ16, 128, column16);
        fillTable(swizzleZ16S, kBlocksZ16S, 128, column16);
        fillTable(swizzle8, kBlocks32, 256, column8);
        fillTable(swizzle4, kBlocks16, 512, column4);
    });
}

GsPixelReader gsPixelReader(uint32_t psm)
{
    return routines().entries[psm & 0x3F].read;
}

GsPixelWriter gsPixelWriter(uint32_t psm)
{
    return routines().entries[psm & 0x3F].write;
}

bool gsPsmSupported(uint32_t psm)
{
    return psm < 64 && routines().entries[psm].read != readNone;
}

uint32_t gsPixelUnitIndex(uint32_t psm, uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    switch (psm) {
    case kPsmC32: case kPsmC24: case kPsmT8H: case kPsmT4HL: case kPsmT4HH:
        return unitIndex<Family::Word>(swizzle32, base, width, x, y);
    case kPsmZ32: case kPsmZ24: return unitIndex<Family::Word>(swizzleZ32, base, width, x, y);
    case kPsmC16: return unitIndex<Family::Half>(swizzle16, base, width, x, y);
    case kPsmC16S: return unitIndex<Family::Half>(swizzle16S, base, width, x, y);
    case kPsmZ16: return unitIndex<Family::Half>(swizzleZ16, base, width, x, y);
    case kPsmZ16S: return unitIndex<Family::Half>(swizzleZ16S, base, width, x, y);
    case kPsmT8: return unitIndex<Family::Byte>(swizzle8, base, width, x, y);
    case kPsmT4: return unitIndex<Family::Nibble>(swizzle4, base, width, x, y);
    default: return 0;
    }
}

uint32_t readPixelThroughPageCache(GsPageCache& cache, const uint8_t* image, uint32_t psm, uint32_t base,
                                   uint32_t width, uint32_t x, uint32_t y)
{
    if (!image)
        return 0;
    switch (psm & 0x3F) {
    case kPsmC32: return cachedWord<Whole>(cache, image, swizzle32, base, width, x, y);
    case kPsmC24: return cachedWord<Low24>(cache, image, swizzle32, base, width, x, y);
    case kPsmT8H: return cachedWord<Top8>(cache, image, swizzle32, base, width, x, y);
    case kPsmT4HL: return cachedWord<Top4L>(cache, image, swizzle32, base, width, x, y);
    case kPsmT4HH: return cachedWord<Top4H>(cache, image, swizzle32, base, width, x, y);
    case kPsmZ32: return cachedWord<Whole>(cache, image, swizzleZ32, base, width, x, y);
    case kPsmZ24: return cachedWord<Low24>(cache, image, swizzleZ32, base, width, x, y);
    case kPsmC16: return cachedHalf(cache, image, swizzle16, base, width, x, y);
    case kPsmC16S: return cachedHalf(cache, image, swizzle16S, base, width, x, y);
    case kPsmZ16: return cachedHalf(cache, image, swizzleZ16, base, width, x, y);
    case kPsmZ16S: return cachedHalf(cache, image, swizzleZ16S, base, width, x, y);
    case kPsmT8: {
        const uint32_t page = pageOf<Family::Byte>(base, width, x, y);
        return cache.bytes[cachedOffset<Family::Byte>(cache, image, page, swizzle8[base % 32][y % 64][x % 128], 0)];
    }
    case kPsmT4: {
        const uint32_t page = pageOf<Family::Nibble>(base, width, x, y);
        const uint32_t entry = swizzle4[base % 32][y % 128][x % 128];
        const uint32_t nibble = cachedOffset<Family::Nibble>(cache, image, page, entry, 0);
        return (cache.bytes[nibble >> 1] >> ((nibble & 1) * 4)) & 0xF;
    }
    default: return 0;
    }
}
