/*
 * Turns a pixel position in GS memory into a word, halfword, byte or nibble of a flat image and
 * reads or writes it there. A page number worked out from base, width and position is combined
 * with a precomputed table entry for the place inside the page. The plain routines work straight
 * on the image and are handed out as function pointers by storage mode; the cached path copies a
 * whole page and reads from the copy. Both paths share the global tables, which hold zeros until
 * buildGsSwizzleTables has run, so that call must precede pixel access.
 */
#include "GSCpuMemoryLayout.h"

#include "GSRasterBackend.h"

#include "GS/GSBlockLayout.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

// [start block mod 32][row in page][column in page]
uint16_t swizzle32[32][32][64];
uint16_t swizzleZ32[32][32][64];
uint16_t swizzle16[32][64][64];
uint16_t swizzle16S[32][64][64];
uint16_t swizzleZ16[32][64][64];
uint16_t swizzleZ16S[32][64][64];
uint16_t swizzle8[32][64][128];
uint16_t swizzle4[32][128][128];

// Unit index of each pixel of a page for each start block: the block of the
// grid (XORed for depth) plus the start block, then the pixel in its block.
template <size_t Rows, size_t Cols>
void fillTable(uint16_t (&table)[32][Rows][Cols], GSLayoutKind kind, uint32_t blockXor)
{
    const GSLayoutGeometry& g = GSGeometryOf(kind);
    const uint32_t blockW = uint32_t(g.blockW), blockH = uint32_t(g.blockH), unitsPerBlock = blockW * blockH;
    // The start block is added without wrapping, so an entry may run past its page. With 64 words
    // per block, block 1 and s = 31 give (1 + 31) * 64 = 2048, the first word of the following
    // page. unitIndex and cachedOffset both rely on this carry.
    for (uint32_t s = 0; s < 32; ++s)
        for (uint32_t y = 0; y < Rows; ++y)
            for (uint32_t x = 0; x < Cols; ++x)
                table[s][y][x] = uint16_t(((g.grid[y / blockH][x / blockW] ^ blockXor) + s) * unitsPerBlock +
                                          uint32_t(GSIndexInBlock(kind, int(x % blockW), int(y % blockH))));
}

// Makes concurrent callers wait until the tables are complete, so none of them goes on with
// half-filled ones.
std::once_flag tablesBuilt;

// Addressing of each family: the unit index before the 4 MiB wrap.
enum class Family { Word, Half, Byte, Nibble };

// Page size and wrap depend only on the unit size, so the S and depth variants share a family with
// the plain format and differ only in the table passed along.
template <Family F>
struct Geometry {
    static constexpr GSLayoutKind kind = F == Family::Word   ? GSLayoutKind::Bits32
                                         : F == Family::Half ? GSLayoutKind::Bits16
                                         : F == Family::Byte ? GSLayoutKind::Bits8
                                                             : GSLayoutKind::Bits4;
    static constexpr uint32_t pageW = uint32_t(GSGeometryOf(kind).pageW), pageH = uint32_t(GSGeometryOf(kind).pageH);
    static constexpr uint32_t unitsPerPage = pageW * pageH;
    // Shifting an entry right by this leaves its page carry. It needs a power-of-two unit count,
    // as do the masks built from unitsPerPage.
    static constexpr uint32_t carryShift = uint32_t(std::countr_zero(unitsPerPage));
    static constexpr uint32_t unitMask = kGSPageCount * unitsPerPage - 1;
};

// Linear page number before the memory wrap; the callers apply the wrap. With 64x32 pages, base
// 33, width 10, x 70 and y 40 give 1 + 1 + 1 * 10 = page 12. The remaining start block, 33 % 32 =
// 1, is not lost: it selects the table.
template <Family F>
uint32_t pageOf(uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    using G = Geometry<F>;
    // The 8- and 4-bit pages are 128 pixels wide: half as many per row.
    const uint32_t pagesPerRow = G::pageW == 128 ? width / 2 : width;
    // The halved row count rounds down, so an odd width of 5 gives 2 pages per row and a width of
    // 1 gives 0.
    return base / kGSBlocksPerPage + x / G::pageW + (y / G::pageH) * pagesPerRow;
}

template <Family F, size_t Rows, size_t Cols>
uint32_t unitIndex(const uint16_t (&table)[32][Rows][Cols], uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    using G = Geometry<F>;
    // The table entry is added before masking, so a carry out of the last page wraps to the start
    // of memory. Overflow of the 32-bit product does no harm, because the mask keeps only low
    // bits.
    return (pageOf<F>(base, width, x, y) * G::unitsPerPage + table[base % 32][y % Rows][x % Cols]) & G::unitMask;
}

uint32_t load32(const uint8_t* image, uint32_t word)
{
    uint32_t v;
    // Copying with memcpy avoids alignment and aliasing rules on the byte image; the value takes
    // the host's byte order.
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
    // Keeps the low 16 bits; anything above them in the value is dropped.
    const uint16_t h = uint16_t(v);
    std::memcpy(image + size_t(half) * 2, &h, 2);
}

// Bits of a 32-bit word that a format owns.
template <uint32_t Shift, uint32_t Mask>
struct WordField {
    static uint32_t get(uint32_t word) { return (word >> Shift) & Mask; }
    // Clears the field and inserts the value cut to its width, leaving the other bits alone. With
    // shift 28 and mask 0xF, putting 0xA into 0x12345678 gives 0xA2345678.
    static uint32_t put(uint32_t word, uint32_t v) { return (word & ~(Mask << Shift)) | ((v & Mask) << Shift); }
};

template <const auto& Table, typename Field>
uint32_t readWord(const uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    return Field::get(load32(image, unitIndex<Family::Word>(Table, base, width, x, y)));
}
// Reads the word back before storing it, because formats such as Low24 and Top8 can share one word
// and must not disturb each other's bits. The sequence is not atomic, so two threads writing the
// same word could lose an update.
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
    // Two pixels share a byte: an even index is the low nibble, an odd one the high nibble.
    return (image[n >> 1] >> ((n & 1) * 4)) & 0xF;
}
void writeT4(uint8_t* image, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t value)
{
    const uint32_t n = unitIndex<Family::Nibble>(swizzle4, base, width, x, y);
    const uint32_t shift = (n & 1) * 4;
    // Rewrites one half of the byte and keeps the neighbouring pixel in the other half.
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

// The defaults give codes without an entry a callable routine, so callers need no null check.
struct PsmRoutines {
    GsPixelReader read = readNone;
    GsPixelWriter write = writeNone;
};

struct RoutineTable {
    PsmRoutines entries[64];
    // The swizzle tables are bound by reference at compile time, so this constructor may run
    // before they are filled.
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
    // Built on first use; the language makes the initialisation of a local static thread-safe.
    static const RoutineTable table;
    return table;
}

// Refills the cache with the page holding unit `entry` of `page` and answers
// the byte offset of that unit in the cache.
template <Family F>
uint32_t cachedOffset(GsPageCache& cache, const uint8_t* image, uint32_t page, uint32_t entry, uint32_t unitBytesShift)
{
    using G = Geometry<F>;
    // The carry is 0 or 1, as an entry stays below two pages. It must be added before the wrap so
    // that the page matches the one unitIndex addresses.
    const uint32_t carry = entry >> G::carryShift;
    const uint32_t needed = ((page + carry) & (kGSPageCount - 1)) * kGSPageSize;
    // Only the page offset is compared. Writes made to the image after the copy stay unseen until
    // another page is loaded or the offset is set back to kGsPageCacheEmpty, which no page offset
    // can equal.
    if (cache.offset != needed) {
        std::memcpy(cache.bytes, image + needed, kGSPageSize);
        cache.offset = needed;
    }
    return (entry & (G::unitsPerPage - 1)) << unitBytesShift;
}

// The word or halfword at (x, y) through the page cache, as Field reads it.
template <Family F, typename Field, size_t Rows, size_t Cols>
uint32_t cachedUnit(GsPageCache& cache, const uint8_t* image, const uint16_t (&table)[32][Rows][Cols],
                    uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    static_assert(F == Family::Word || F == Family::Half);
    using Unit = std::conditional_t<F == Family::Word, uint32_t, uint16_t>;
    constexpr uint32_t unitBytesShift = uint32_t(std::countr_zero(sizeof(Unit)));
    const uint32_t page = pageOf<F>(base, width, x, y);
    // This call must come before the read below, since it may replace the bytes in the cache.
    const uint32_t offset =
        cachedOffset<F>(cache, image, page, table[base % 32][y % Rows][x % Cols], unitBytesShift);
    Unit v;
    std::memcpy(&v, cache.bytes + offset, sizeof(v));
    return Field::get(v);
}

}  // namespace

void buildGsSwizzleTables()
{
    // Later calls return without touching the tables.
    std::call_once(tablesBuilt, [] {
        fillTable(swizzle32, GSLayoutKind::Bits32, 0);
        fillTable(swizzleZ32, GSLayoutKind::Bits32, kGSDepthBlockXor);
        fillTable(swizzle16, GSLayoutKind::Bits16, 0);
        fillTable(swizzle16S, GSLayoutKind::Bits16S, 0);
        fillTable(swizzleZ16, GSLayoutKind::Bits16, kGSDepthBlockXor);
        fillTable(swizzleZ16S, GSLayoutKind::Bits16S, kGSDepthBlockXor);
        fillTable(swizzle8, GSLayoutKind::Bits8, 0);
        fillTable(swizzle4, GSLayoutKind::Bits4, 0);
    });
}

GsPixelReader gsPixelReader(uint32_t psm)
{
    // Masking to six bits keeps the index within the 64 entries.
    return routines().entries[psm & 0x3F].read;
}

GsPixelWriter gsPixelWriter(uint32_t psm)
{
    return routines().entries[psm & 0x3F].write;
}

uint32_t readPixelThroughPageCache(GsPageCache& cache, const uint8_t* image, uint32_t psm, uint32_t base,
                                   uint32_t width, uint32_t x, uint32_t y)
{
    if (!image)
        return 0;
    switch (psm & 0x3F) {
    case kPsmC32: return cachedUnit<Family::Word, Whole>(cache, image, swizzle32, base, width, x, y);
    case kPsmC24: return cachedUnit<Family::Word, Low24>(cache, image, swizzle32, base, width, x, y);
    case kPsmT8H: return cachedUnit<Family::Word, Top8>(cache, image, swizzle32, base, width, x, y);
    case kPsmT4HL: return cachedUnit<Family::Word, Top4L>(cache, image, swizzle32, base, width, x, y);
    case kPsmT4HH: return cachedUnit<Family::Word, Top4H>(cache, image, swizzle32, base, width, x, y);
    case kPsmZ32: return cachedUnit<Family::Word, Whole>(cache, image, swizzleZ32, base, width, x, y);
    case kPsmZ24: return cachedUnit<Family::Word, Low24>(cache, image, swizzleZ32, base, width, x, y);
    case kPsmC16: return cachedUnit<Family::Half, Whole>(cache, image, swizzle16, base, width, x, y);
    case kPsmC16S: return cachedUnit<Family::Half, Whole>(cache, image, swizzle16S, base, width, x, y);
    case kPsmZ16: return cachedUnit<Family::Half, Whole>(cache, image, swizzleZ16, base, width, x, y);
    case kPsmZ16S: return cachedUnit<Family::Half, Whole>(cache, image, swizzleZ16S, base, width, x, y);
    case kPsmT8: {
        const uint32_t page = pageOf<Family::Byte>(base, width, x, y);
        // The shift of 0 fits byte units, where the unit index is already the byte offset.
        return cache.bytes[cachedOffset<Family::Byte>(cache, image, page, swizzle8[base % 32][y % 64][x % 128], 0)];
    }
    case kPsmT4: {
        const uint32_t page = pageOf<Family::Nibble>(base, width, x, y);
        const uint32_t entry = swizzle4[base % 32][y % 128][x % 128];
        // For 4-bit pixels the result is a nibble index within the page, not a byte offset, so it
        // is halved below.
        const uint32_t nibble = cachedOffset<Family::Nibble>(cache, image, page, entry, 0);
        return (cache.bytes[nibble >> 1] >> ((nibble & 1) * 4)) & 0xF;
    }
    default: return 0;
    }
}
