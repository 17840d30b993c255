// Host-to-local image writers and the local-to-host image reader.
#include "GSBlockSwizzle.h"
#include "GSLocalMemory.h"
#include "GSLocalMemoryRoutines.h"
#include "GSPixelAccess.h"

#include <algorithm>
#include <cstring>

using namespace GSPixelAccess;
using GSBlockSwizzle::Column;

namespace {

// The source pixel k of a run, by source bits per pixel. 4-bit sources are
// one nibble stream, low nibble first.
template <int bits>
uint32_t SourcePixel(const uint8_t* s, size_t k)
{
    if constexpr (bits == 32) {
        uint32_t v;
        std::memcpy(&v, s + 4 * k, 4);
        return v;
    } else if constexpr (bits == 24) {
        const uint8_t* p = s + 3 * k;
        return p[0] | p[1] << 8 | p[2] << 16;
    } else if constexpr (bits == 16) {
        uint16_t v;
        std::memcpy(&v, s + 2 * k, 2);
        return v;
    } else if constexpr (bits == 8) {
        return s[k];
    } else {
        return (s[k >> 1] >> ((k & 1) * 4)) & 0xF;
    }
}

// Bytes holding n source pixels (whole pixels only; 4-bit: whole bytes).
template <int bits>
int BytesOfPixels(int n)
{
    return bits == 4 ? n / 2 : n * (bits / 8);
}

// Keeps the running position inside the row it belongs to: a position outside
// [DSAX, DSAX + RRW) restarts the row rather than running backwards.
inline void ClampPosition(int& tx, int left, int width)
{
    if (tx < left || tx >= left + width)
        tx = left;
}

struct TransferRect {
    uint32_t bp, bw;
    int left, width;
    int top, height;
};
inline TransferRect DestinationOf(const BITBLTBUFRegister& b, const TRXPOSRegister& p, const TRXREGRegister& r)
{
    return {static_cast<uint32_t>(b.DBP), static_cast<uint32_t>(b.DBW), static_cast<int>(p.DSAX),
            static_cast<int>(r.RRW), static_cast<int>(p.DSAY), static_cast<int>(r.RRH)};
}

// A 4-bit rectangle of an odd pixel count is sent as whole bytes: the high
// nibble of its last byte is padding and must not land on the pixel below the
// rectangle. Returns the pixel count to store of a run of n from (x, y).
inline int WithoutPaddingNibble(int n, int x, int y, const TransferRect& t)
{
    const int64_t total = static_cast<int64_t>(t.width) * t.height;
    const int64_t at = static_cast<int64_t>(y - t.top) * t.width + (x - t.left);
    return (total & 1) && at >= 0 && at + n == total + 1 ? n - 1 : n;
}

// ---- Pixel-by-pixel routes ----

template <uint32_t psm, class U, int bits>
void WritePixelsT(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const TransferRect& t)
{
    if (len < 1 || t.width == 0)
        return;
    const GSPixelFormatDesc& f = GSLocalMemory::FormatTable[psm];
    ClampPosition(tx, t.left, t.width);
    int n = bits == 4 ? 2 * len : len / (bits / 8);
    if constexpr (bits == 4)
        n = WithoutPaddingNibble(n, tx, ty, t);
    int x = tx, y = ty;
    int d = t.left + t.width - x;
    size_t k = 0;
    while (n > 0) {
        const int run = std::min(n, d);
        const uint32_t base = f.RowIndexBase(y, t.bp, t.bw);
        const int32_t* columns = f.RowColumns(y);
        for (int i = 0; i < run; i++, k++) {
            const uint32_t index = (base + columns[static_cast<uint32_t>(x + i) & kGSColumnTableMask]) ^ f.pixelXor;
            U::Write(mem, index, SourcePixel<bits>(src, k));
        }
        n -= run;
        d -= run;
        x += run;
        if (d == 0) {
            y++;
            x = t.left;
            d = t.width;
        }
    }
    tx = t.left + t.width - d;
    ty = y;
}

// Columns [x0, x1) of rows [y, y + h); source pixel x of a row is pixel x - left
// of that row, rows `pitch` bytes apart.
template <uint32_t psm, class U, int bits>
void WriteColumnsPixels(GSLocalMemory& mem, const TransferRect& t, int x0, int x1, int y, int h,
                        const uint8_t* rows, int pitch)
{
    const GSPixelFormatDesc& f = GSLocalMemory::FormatTable[psm];
    for (int r = 0; r < h; r++) {
        const uint32_t base = f.RowIndexBase(y + r, t.bp, t.bw);
        const int32_t* columns = f.RowColumns(y + r);
        const uint8_t* row = rows + static_cast<ptrdiff_t>(r) * pitch;
        for (int x = x0; x < x1; x++) {
            const uint32_t index = (base + columns[static_cast<uint32_t>(x) & kGSColumnTableMask]) ^ f.pixelXor;
            U::Write(mem, index, SourcePixel<bits>(row, static_cast<size_t>(x - t.left)));
        }
    }
}

// ---- Block routes ----

// Block of pixel (x, y) for the block routes. The page column wraps at
// x = 2048 like the pixel route's column tables.
inline uint32_t DestinationBlock(const GSSwizzleLayout& l, uint32_t bp, uint32_t bw, int x, int y)
{
    const uint32_t ux = static_cast<uint32_t>(x) & 2047, uy = static_cast<uint32_t>(y);
    const uint32_t block = bp + (uy >> l.pageShiftY) * l.PagesPerRow(bw) * kGSBlocksPerPage +
                           (ux >> l.pageShiftX) * kGSBlocksPerPage +
                           l.blockTable[(uy >> l.blockShiftY) & 7][(ux >> l.blockShiftX) & 7];
    return (block & kGSBlockMask) ^ l.blockXor;
}

template <GSLayoutKind K>
constexpr int SourceBitsOf()
{
    return K == GSLayoutKind::Bits32 ? 32 : K == GSLayoutKind::Bits8 ? 8 : K == GSLayoutKind::Bits4 ? 4 : 16;
}

// Rows [y, y + rows), rows a multiple of the block height from a block-row
// boundary, columns [left, right); `rows0` points at column left of row y.
template <GSLayoutKind K, bool aligned>
void WriteWholeBlocksT(GSLocalMemory& mem, const GSSwizzleLayout& l, const TransferRect& t, int left, int right,
                       int y, int rows, const uint8_t* rows0, int pitch)
{
    using C = Column<K>;
    const int bw = static_cast<int>(l.blockMask[0] + 1), bh = static_cast<int>(l.blockMask[1] + 1);
    if (rows < bh || left >= right)
        return;
    constexpr int bits = SourceBitsOf<K>();
    for (int yy = 0; yy + bh <= rows; yy += bh) {
        const uint8_t* band = rows0 + static_cast<ptrdiff_t>(yy) * pitch;
        for (int x = left; x < right; x += bw) {
            uint8_t* block = mem.BlockPointer(DestinationBlock(l, t.bp, t.bw, x, y + yy));
            const uint8_t* s = band + (x - left) * bits / 8;
            for (int c = 0; c < 4; c++)
                C::template Write<aligned>(block + 64 * c, s + static_cast<ptrdiff_t>(c) * C::kRows * pitch, pitch, c);
        }
    }
}

// Fewer rows than a block's height inside one band of block rows.
template <GSLayoutKind K, bool aligned>
void WritePartialBlockRowsT(GSLocalMemory& mem, const GSSwizzleLayout& l, const TransferRect& t, int left,
                            int right, int y, int rows, const uint8_t* rows0, int pitch)
{
    using C = Column<K>;
    const int bw = static_cast<int>(l.blockMask[0] + 1);
    constexpr int bits = SourceBitsOf<K>();
    const int first = y & static_cast<int>(l.blockMask[1]);
    const int last = first + rows;  // exclusive, within the block
    alignas(16) uint8_t scratch[4][32];
    for (int x = left; x < right; x += bw) {
        uint8_t* block = mem.BlockPointer(DestinationBlock(l, t.bp, t.bw, x, y));
        const uint8_t* s = rows0 + (x - left) * bits / 8;
        for (int c = 0; c < 4; c++) {
            const int c0 = c * C::kRows, c1 = c0 + C::kRows;
            const int from = std::max(c0, first), to = std::min(c1, last);
            if (from >= to)
                continue;
            uint8_t* col = block + 64 * c;
            const uint8_t* colSource = s + static_cast<ptrdiff_t>(c0 - first) * pitch;
            if (from == c0 && to == c1) {
                C::template Write<aligned>(col, colSource, pitch, c);
                continue;
            }
            // Keep the rows the run does not cover.
            C::template Read<true>(col, &scratch[0][0], 32, c);
            for (int r = from; r < to; r++)
                std::memcpy(scratch[r - c0], s + static_cast<ptrdiff_t>(r - first) * pitch, C::kRowBytes);
            C::template Write<true>(col, &scratch[0][0], 32, c);
        }
    }
}

template <GSLayoutKind K>
void WriteBlockRows(GSLocalMemory& mem, const GSSwizzleLayout& l, const TransferRect& t, int left, int right, int y,
                    int rows, const uint8_t* rows0, int pitch, bool whole)
{
    const bool aligned = ((reinterpret_cast<uintptr_t>(rows0) | static_cast<uintptr_t>(pitch)) & 15) == 0;
    if (whole) {
        if (aligned)
            WriteWholeBlocksT<K, true>(mem, l, t, left, right, y, rows, rows0, pitch);
        else
            WriteWholeBlocksT<K, false>(mem, l, t, left, right, y, rows, rows0, pitch);
    } else {
        if (aligned)
            WritePartialBlockRowsT<K, true>(mem, l, t, left, right, y, rows, rows0, pitch);
        else
            WritePartialBlockRowsT<K, false>(mem, l, t, left, right, y, rows, rows0, pitch);
    }
}

// ---- Split members: C_32, Z_32, the 16-bit formats, P_8, P_4 ----

template <uint32_t psm, GSLayoutKind K, class U>
void WriteImageSplit(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len,
                     const BITBLTBUFRegister& bitbltbuf, const TRXPOSRegister& trxpos, const TRXREGRegister& trxreg)
{
    constexpr int bits = SourceBitsOf<K>();
    const TransferRect t = DestinationOf(bitbltbuf, trxpos, trxreg);
    if (t.width == 0)
        return;
    ClampPosition(tx, t.left, t.width);
    const int l = t.left, r = t.left + t.width;
    if (tx != l) {
        const int n = std::min(len, BytesOfPixels<bits>(r - tx));
        GSLocalMemory::WriteImagePixels(mem, tx, ty, src, n, bitbltbuf, trxpos, trxreg);
        src += n;
        len -= n;
    }
    // 4-bit rows that do not start on a whole byte go through the pixel route,
    // which reads them as one nibble stream.
    const bool byteAlignedRows = bits != 4 || ((t.width | l) & 1) == 0;
    const int pitch = bits == 4 ? (4 * t.width + 7) / 8 : t.width * bits / 8;
    int h = len / pitch;
    const GSSwizzleLayout& layout = GSLocalMemory::FormatTable[psm];
    const int bw = static_cast<int>(layout.blockMask[0] + 1), bh = static_cast<int>(layout.blockMask[1] + 1);
    const int la = (l + bw - 1) & ~(bw - 1), ra = r & ~(bw - 1);
    if (byteAlignedRows && tx == l && ra - la >= bw && h >= 1) {
        const uint8_t* band = src;
        src += h * pitch;
        len -= h * pitch;
        // Band by band of block rows, each band's left edge, aligned middle and
        // right edge in turn. Pixels that share a place in memory (a rectangle
        // wider than its buffer, or rows past x = 2048) then meet in raster
        // order, as the pixel route stores them.
        while (h > 0) {
            const int rows = std::min(bh - (ty & (bh - 1)), h);
            if (l < la)
                WriteColumnsPixels<psm, U, bits>(mem, t, l, la, ty, rows, band, pitch);
            WriteBlockRows<K>(mem, layout, t, la, ra, ty, rows, band + (la - l) * bits / 8, pitch, rows == bh);
            if (ra < r)
                WriteColumnsPixels<psm, U, bits>(mem, t, ra, r, ty, rows, band, pitch);
            ty += rows;
            h -= rows;
            band += static_cast<ptrdiff_t>(rows) * pitch;
        }
    }
    if (len > 0)
        GSLocalMemory::WriteImagePixels(mem, tx, ty, src, len, bitbltbuf, trxpos, trxreg);
}

// ---- Whole-block members: C_24, Z_24, P_8H, P_4HL, P_4HH ----

// Eight source pixels as the new bits of eight words.
template <int bits, int shift>
void SourceRowToWords(const uint8_t* s, Simd128i& lo, Simd128i& hi)
{
    if constexpr (bits == 24) {
        const Simd128i a = Simd128i::Load<false>(s), b = Simd128i::Load<false>(s + 8);
        lo = a.Shuffle8(Simd128i::Bytes(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
        hi = b.Shuffle8(Simd128i::Bytes(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1));
    } else if constexpr (bits == 8) {
        const Simd128i a = Simd128i::LoadL(s);
        lo = a.Widen8To32().template Sll32<shift>();
        hi = a.Srl128<4>().Widen8To32().template Sll32<shift>();
    } else {
        uint32_t packed;
        std::memcpy(&packed, s, 4);
        Simd128i pixels, unused;
        GSBlockSwizzle::ExpandNibbles(Simd128i::FromU32(packed), pixels, unused);
        lo = pixels.Widen8To32().template Sll32<shift>();
        hi = pixels.Srl128<4>().Widen8To32().template Sll32<shift>();
    }
}

template <uint32_t psm, class U, int bits, int shift, uint32_t mask>
void WriteImageWholeBlocks(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len,
                           const BITBLTBUFRegister& bitbltbuf, const TRXPOSRegister& trxpos,
                           const TRXREGRegister& trxreg)
{
    const TransferRect t = DestinationOf(bitbltbuf, trxpos, trxreg);
    if (t.width == 0)
        return;
    ClampPosition(tx, t.left, t.width);
    const int pitch = bits == 4 ? t.width / 2 : t.width * bits / 8;
    // pitch is 0 for a 4-bit row of one pixel: those go pixel by pixel.
    const int h = pitch > 0 ? len / pitch : 0;
    const int l = t.left, r = t.left + t.width;
    if (tx == l && h > 0 && (l & 7) == 0 && (r & 7) == 0 && (ty & 7) == 0 && (h & 7) == 0 && len == h * pitch) {
        const GSSwizzleLayout& layout = GSLocalMemory::FormatTable[psm];
        const Simd128i keep = Simd128i::I32(static_cast<int32_t>(~mask));
        for (int band = 0; band < h; band += 8) {
            for (int x = l; x < r; x += 8) {
                uint8_t* block = mem.BlockPointer(DestinationBlock(layout, t.bp, t.bw, x, ty + band));
                const uint8_t* s = src + static_cast<ptrdiff_t>(band) * pitch + (x - l) * bits / 8;
                for (int c = 0; c < 4; c++) {
                    Simd128i a0, a1, b0, b1;
                    SourceRowToWords<bits, shift>(s + static_cast<ptrdiff_t>(2 * c) * pitch, a0, a1);
                    SourceRowToWords<bits, shift>(s + static_cast<ptrdiff_t>(2 * c + 1) * pitch, b0, b1);
                    uint8_t* col = block + 64 * c;
                    const Simd128i fresh[4] = {a0.UnpackLo64(b0), a0.UnpackHi64(b0), a1.UnpackLo64(b1),
                                               a1.UnpackHi64(b1)};
                    for (int i = 0; i < 4; i++) {
                        const Simd128i old = Simd128i::Load<true>(col + 16 * i);
                        Simd128i::Store<true>(col + 16 * i, (old & keep) | keep.AndNot(fresh[i]));
                    }
                }
            }
        }
        ty += h;
        return;
    }
    GSLocalMemory::WriteImagePixels(mem, tx, ty, src, len, bitbltbuf, trxpos, trxreg);
}

}  // namespace

void GSLocalMemory::WriteImagePixels(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len,
                                     const BITBLTBUFRegister& bitbltbuf, const TRXPOSRegister& trxpos,
                                     const TRXREGRegister& trxreg)
{
    const TransferRect t = DestinationOf(bitbltbuf, trxpos, trxreg);
    // PS24 and the invalid codes have no packing of their own: nothing is written.
    WithPacking(static_cast<uint32_t>(bitbltbuf.DPSM), [&](auto p) {
        using P = decltype(p);
        WritePixelsT<P::kPsm, typename P::Unit, P::kBits>(mem, tx, ty, src, len, t);
    });
}

GSWriteImageFn GSRoutines::WriteImageFor(uint32_t psm)
{
    switch (psm) {
    case PSM_Z_32: return WriteImageSplit<PSM_Z_32, GSLayoutKind::Bits32, Unit32>;
    case PSM_C_16: return WriteImageSplit<PSM_C_16, GSLayoutKind::Bits16, Unit16>;
    case PSM_C_16S: return WriteImageSplit<PSM_C_16S, GSLayoutKind::Bits16S, Unit16>;
    case PSM_Z_16: return WriteImageSplit<PSM_Z_16, GSLayoutKind::Bits16, Unit16>;
    case PSM_Z_16S: return WriteImageSplit<PSM_Z_16S, GSLayoutKind::Bits16S, Unit16>;
    case PSM_P_8: return WriteImageSplit<PSM_P_8, GSLayoutKind::Bits8, Unit8>;
    case PSM_P_4: return WriteImageSplit<PSM_P_4, GSLayoutKind::Bits4, Unit4>;
    case PSM_C_24: return WriteImageWholeBlocks<PSM_C_24, Unit24, 24, 0, 0x00FFFFFF>;
    case PSM_Z_24: return WriteImageWholeBlocks<PSM_Z_24, Unit24, 24, 0, 0x00FFFFFF>;
    case PSM_P_8H: return WriteImageWholeBlocks<PSM_P_8H, Unit8H, 8, 24, 0xFF000000>;
    case PSM_P_4HL: return WriteImageWholeBlocks<PSM_P_4HL, Unit4HL, 4, 24, 0x0F000000>;
    case PSM_P_4HH: return WriteImageWholeBlocks<PSM_P_4HH, Unit4HH, 4, 28, 0xF0000000>;
    default: return WriteImageSplit<PSM_C_32, GSLayoutKind::Bits32, Unit32>;  // C_32, PS24, invalid codes
    }
}

// ---- Local to host ----

namespace {

// The eight words of one row of a 32-bit column, from the word index of its
// first pixel (the column's first word plus 2 x the row within the column).
inline void ColumnRowWords(const uint32_t* words, uint32_t index, Simd128i& lo, Simd128i& hi)
{
    const uint32_t* col = words + (index & ~15u);
    const Simd128i v0 = Simd128i::Load<true>(col), v1 = Simd128i::Load<true>(col + 4);
    const Simd128i v2 = Simd128i::Load<true>(col + 8), v3 = Simd128i::Load<true>(col + 12);
    if (index & 2) {
        lo = v0.UnpackHi64(v1);
        hi = v2.UnpackHi64(v3);
    } else {
        lo = v0.UnpackLo64(v1);
        hi = v2.UnpackLo64(v3);
    }
}

template <uint32_t psm, class U, int bits>
void ReadPixelsT(const GSLocalMemory& mem, int& tx, int& ty, uint8_t* dst, int len, const BITBLTBUFRegister& b,
                 const TRXPOSRegister& p, const TRXREGRegister& r)
{
    const GSPixelFormatDesc& f = GSLocalMemory::FormatTable[psm];
    const uint32_t bp = static_cast<uint32_t>(b.SBP), bw = static_cast<uint32_t>(b.SBW);
    const int left = static_cast<int>(p.SSAX), width = static_cast<int>(r.RRW);
    if (width == 0)
        return;
    ClampPosition(tx, left, width);
    int n = bits == 4 ? 2 * len : len / (bits / 8);
    int bytesLeft = len;
    int x = tx, y = ty;
    while (n > 0 && bytesLeft > 0) {
        int run = std::min(n, left + width - x);
        const uint32_t base = f.RowIndexBase(y, bp, bw);
        const int32_t* columns = f.RowColumns(y);
        auto indexOf = [&](int px) {
            return (base + columns[static_cast<uint32_t>(px) & kGSColumnTableMask]) ^ f.pixelXor;
        };
        auto at = [&](int px) { return U::Read(mem, indexOf(px)); };
        if constexpr (bits == 4) {
            // Pairs per byte; an odd segment reads one pixel past its end for
            // the high nibble of its last byte. Never past the length given.
            run = std::min(run, 2 * bytesLeft);
            for (int i = 0; i < run; i += 2)
                *dst++ = static_cast<uint8_t>(at(x + i) | at(x + i + 1) << 4);
            bytesLeft -= (run + 1) / 2;
        } else {
            int i = 0;
            if constexpr (bits == 32 || bits == 24) {
                // Eight pixels of one column row at a time.
                for (; ((x + i) & 7) == 0 && i + 8 <= run; i += 8) {
                    Simd128i lo, hi;
                    ColumnRowWords(mem.Words(), indexOf(x + i), lo, hi);
                    if constexpr (bits == 32) {
                        Simd128i::Store<false>(dst, lo);
                        Simd128i::Store<false>(dst + 16, hi);
                    } else {
                        const Simd128i pack = Simd128i::Bytes(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
                        alignas(16) uint8_t bytes[32];
                        Simd128i::Store<true>(bytes, lo.Shuffle8(pack));
                        Simd128i::Store<true>(bytes + 16, hi.Shuffle8(pack));
                        std::memcpy(dst, bytes, 12);
                        std::memcpy(dst + 12, bytes + 16, 12);
                    }
                    dst += 8 * bits / 8;
                }
            } else if constexpr (bits == 16) {
                // Sixteen pixels of one column row: eight words, low halves then high halves.
                for (; ((x + i) & 15) == 0 && i + 16 <= run; i += 16) {
                    Simd128i lo, hi;
                    ColumnRowWords(mem.Words(), indexOf(x + i) >> 1, lo, hi);
                    const Simd128i shuf = GSBlockSwizzle::HalfwordSplit();
                    lo = lo.Shuffle8(shuf);
                    hi = hi.Shuffle8(shuf);
                    Simd128i::Store<false>(dst, lo.UnpackLo64(hi));
                    Simd128i::Store<false>(dst + 16, lo.UnpackHi64(hi));
                    dst += 32;
                }
            }
            if constexpr (psm == PSM_P_8H) {
                for (; ((x + i) & 7) == 0 && i + 8 <= run; i += 8) {
                    Simd128i lo, hi;
                    ColumnRowWords(mem.Words(), indexOf(x + i), lo, hi);
                    Simd128i::StoreL(dst, lo.Srl32<24>().PackS32(hi.Srl32<24>()).PackUS16(Simd128i::Zero()));
                    dst += 8;
                }
            } else if constexpr (psm == PSM_P_8) {
                // Sixteen pixels of one column row: one byte of each of eight words for
                // the left half, the byte two above it for the right half.
                for (; ((x + i) & 15) == 0 && i + 16 <= run; i += 16) {
                    const uint32_t index = indexOf(x + i);
                    Simd128i lo, hi;
                    ColumnRowWords(mem.Words(), index >> 2, lo, hi);
                    const int8_t b = static_cast<int8_t>(index & 1);
                    const Simd128i fromLo = Simd128i::Bytes(b, b + 4, b + 8, b + 12, -1, -1, -1, -1,  //
                                                            b + 2, b + 6, b + 10, b + 14, -1, -1, -1, -1);
                    const Simd128i fromHi = Simd128i::Bytes(-1, -1, -1, -1, b, b + 4, b + 8, b + 12,  //
                                                            -1, -1, -1, -1, b + 2, b + 6, b + 10, b + 14);
                    Simd128i row = lo.Shuffle8(fromLo) | hi.Shuffle8(fromHi);
                    if (index & 32)  // the row's pattern starts at word 4
                        row = GSBlockSwizzle::RotateHalves(row);
                    Simd128i::Store<false>(dst, row);
                    dst += 16;
                }
            }
            for (; i < run; i++) {
                const uint32_t v = at(x + i);
                for (int byte = 0; byte < bits / 8; byte++)
                    *dst++ = static_cast<uint8_t>(v >> (8 * byte));
            }
            bytesLeft -= run * (bits / 8);
        }
        n -= run;
        x += run;
        if (x >= left + width) {
            y++;
            x = left;
        }
    }
    tx = x;
    ty = y;
}

}  // namespace

void GSLocalMemory::ReadImageStream(const GSLocalMemory& mem, int& tx, int& ty, uint8_t* dst, int len,
                                    const BITBLTBUFRegister& b, const TRXPOSRegister& p, const TRXREGRegister& r)
{
    if (len < 1)
        return;
    // PS24 and the invalid codes: nothing is read.
    WithPacking(static_cast<uint32_t>(b.SPSM), [&](auto packing) {
        using P = decltype(packing);
        ReadPixelsT<P::kPsm, typename P::Unit, P::kBits>(mem, tx, ty, dst, len, b, p, r);
    });
}
