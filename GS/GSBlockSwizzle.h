// Swizzling of one 64-byte column of a block, per layout, with 128-bit loads,
// interleaves and stores. A column holds 2 rows (32- and 16-bit layouts) or 4
// rows (8- and 4-bit layouts) of the block in its linear packed form: 8 words,
// 16 halfwords, 16 bytes or 32 nibbles (low nibble first) per row.
#pragma once

#include "GSSimd.h"
#include "GSSwizzle.h"

#include <cstdint>

namespace GSBlockSwizzle {

// 8-bit and 4-bit layouts: swaps the two 4-pixel halves of each 8-pixel group
// in the rows whose column pattern is shifted.
inline Simd128i RotateHalves(Simd128i v) { return v.Shuffle32<0xB1>(); }
// The 8-bit rows whose pattern is shifted: 0 and 1 in an odd column, 2 and 3
// in an even one.
inline void RotateShiftedRows(int column, Simd128i& y0, Simd128i& y1, Simd128i& y2, Simd128i& y3)
{
    if (column & 1) {
        y0 = RotateHalves(y0);
        y1 = RotateHalves(y1);
    } else {
        y2 = RotateHalves(y2);
        y3 = RotateHalves(y3);
    }
}
// The same for 4-bit rows expanded to two vectors each.
inline void RotateShiftedRows(int column, Simd128i (&r)[4][2])
{
    const int rotated = (column & 1) ? 0 : 2;
    for (int i = rotated; i < rotated + 2; i++) {
        r[i][0] = RotateHalves(r[i][0]);
        r[i][1] = RotateHalves(r[i][1]);
    }
}

// 32-bit column: a row-0 pair (words 0-3, 4-7) and a row-1 pair.
inline void Store32(uint8_t* col, Simd128i a0, Simd128i a1, Simd128i b0, Simd128i b1)
{
    Simd128i::Store<true>(col + 0, a0.UnpackLo64(b0));
    Simd128i::Store<true>(col + 16, a0.UnpackHi64(b0));
    Simd128i::Store<true>(col + 32, a1.UnpackLo64(b1));
    Simd128i::Store<true>(col + 48, a1.UnpackHi64(b1));
}
inline void Load32(const uint8_t* col, Simd128i& a0, Simd128i& a1, Simd128i& b0, Simd128i& b1)
{
    const Simd128i v0 = Simd128i::Load<true>(col), v1 = Simd128i::Load<true>(col + 16);
    const Simd128i v2 = Simd128i::Load<true>(col + 32), v3 = Simd128i::Load<true>(col + 48);
    a0 = v0.UnpackLo64(v1);
    a1 = v2.UnpackLo64(v3);
    b0 = v0.UnpackHi64(v1);
    b1 = v2.UnpackHi64(v3);
}

// Even halfwords of each word into the low 8 bytes, odd into the high.
inline Simd128i HalfwordSplit()
{
    return Simd128i::Bytes(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
}
// A 16-bit column as Load32 reads it, each word's halfwords split.
inline void Load16Split(const uint8_t* col, Simd128i& a0, Simd128i& a1, Simd128i& b0, Simd128i& b1)
{
    Load32(col, a0, a1, b0, b1);
    const Simd128i shuf = HalfwordSplit();
    a0 = a0.Shuffle8(shuf);
    a1 = a1.Shuffle8(shuf);
    b0 = b0.Shuffle8(shuf);
    b1 = b1.Shuffle8(shuf);
}

// 8-bit rows r and r + 2 into the words of column row r.
inline void Words8(Simd128i a, Simd128i b, Simd128i& w0, Simd128i& w1)
{
    const Simd128i lo = a.UnpackLo8(b), hi = a.UnpackHi8(b);
    w0 = lo.UnpackLo16(hi);
    w1 = lo.UnpackHi16(hi);
}
inline void Rows8(Simd128i w0, Simd128i w1, Simd128i& a, Simd128i& b)
{
    const Simd128i shuf = Simd128i::Bytes(0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15);
    const Simd128i lo = w0.Shuffle8(shuf), hi = w1.Shuffle8(shuf);
    a = lo.UnpackLo32(hi);
    b = lo.UnpackHi32(hi);
}

// 4-bit: a packed row of 32 nibbles as 32 bytes, and back.
inline void ExpandNibbles(Simd128i packed, Simd128i& lo, Simd128i& hi)
{
    const Simd128i mask = Simd128i::I8(0x0F);
    const Simd128i l = packed & mask, h = packed.Srl16<4>() & mask;
    lo = l.UnpackLo8(h);
    hi = l.UnpackHi8(h);
}
inline Simd128i PackNibbles(Simd128i lo, Simd128i hi)
{
    const Simd128i low = Simd128i::I16(0x000F), high = Simd128i::I16(0x00F0);
    const Simd128i a = (lo & low) | (lo.Srl16<4>() & high);
    const Simd128i b = (hi & low) | (hi.Srl16<4>() & high);
    return a.PackUS16(b);
}
// Expanded 4-bit rows r and r + 2 (32 bytes each) into the words of column row r.
inline void Words4(Simd128i a0, Simd128i a1, Simd128i b0, Simd128i b1, Simd128i& w0, Simd128i& w1)
{
    const Simd128i c0 = a0 | b0.Sll16<4>(), c1 = a1 | b1.Sll16<4>();
    const Simd128i p = c0.UnpackLo8(c0.Srl128<8>()), d = c1.UnpackLo8(c1.Srl128<8>());
    w0 = p.UnpackLo16(d);
    w1 = p.UnpackHi16(d);
}
inline void Rows4(Simd128i w0, Simd128i w1, Simd128i& a0, Simd128i& a1, Simd128i& b0, Simd128i& b1)
{
    const Simd128i shuf = Simd128i::Bytes(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const Simd128i lo = w0.Shuffle8(shuf), hi = w1.Shuffle8(shuf);
    const Simd128i c0 = lo.UnpackLo32(hi), c1 = lo.UnpackHi32(hi);
    const Simd128i mask = Simd128i::I8(0x0F);
    a0 = c0 & mask;
    a1 = c1 & mask;
    b0 = c0.Srl16<4>() & mask;
    b1 = c1.Srl16<4>() & mask;
}

template <GSLayoutKind K>
struct Column;

template <>
struct Column<GSLayoutKind::Bits32> {
    static constexpr int kRows = 2;
    static constexpr int kRowBytes = 32;
    template <bool aligned>
    static void Write(uint8_t* col, const uint8_t* src, int pitch, int /*column*/)
    {
        Store32(col, Simd128i::Load<aligned>(src), Simd128i::Load<aligned>(src + 16),
                Simd128i::Load<aligned>(src + pitch), Simd128i::Load<aligned>(src + pitch + 16));
    }
    template <bool aligned>
    static void Read(const uint8_t* col, uint8_t* dst, int pitch, int /*column*/)
    {
        Simd128i a0, a1, b0, b1;
        Load32(col, a0, a1, b0, b1);
        Simd128i::Store<aligned>(dst, a0);
        Simd128i::Store<aligned>(dst + 16, a1);
        Simd128i::Store<aligned>(dst + pitch, b0);
        Simd128i::Store<aligned>(dst + pitch + 16, b1);
    }
};

struct Column16 {
    static constexpr int kRows = 2;
    static constexpr int kRowBytes = 32;
    template <bool aligned>
    static void Write(uint8_t* col, const uint8_t* src, int pitch, int /*column*/)
    {
        const Simd128i a0 = Simd128i::Load<aligned>(src), a1 = Simd128i::Load<aligned>(src + 16);
        const Simd128i b0 = Simd128i::Load<aligned>(src + pitch), b1 = Simd128i::Load<aligned>(src + pitch + 16);
        Store32(col, a0.UnpackLo16(a1), a0.UnpackHi16(a1), b0.UnpackLo16(b1), b0.UnpackHi16(b1));
    }
    template <bool aligned>
    static void Read(const uint8_t* col, uint8_t* dst, int pitch, int /*column*/)
    {
        Simd128i a0, a1, b0, b1;
        Load16Split(col, a0, a1, b0, b1);
        Simd128i::Store<aligned>(dst, a0.UnpackLo64(a1));
        Simd128i::Store<aligned>(dst + 16, a0.UnpackHi64(a1));
        Simd128i::Store<aligned>(dst + pitch, b0.UnpackLo64(b1));
        Simd128i::Store<aligned>(dst + pitch + 16, b0.UnpackHi64(b1));
    }
};
template <>
struct Column<GSLayoutKind::Bits16> : Column16 {};
template <>
struct Column<GSLayoutKind::Bits16S> : Column16 {};

template <>
struct Column<GSLayoutKind::Bits8> {
    static constexpr int kRows = 4;
    static constexpr int kRowBytes = 16;
    template <bool aligned>
    static void Write(uint8_t* col, const uint8_t* src, int pitch, int column)
    {
        Simd128i y0 = Simd128i::Load<aligned>(src), y1 = Simd128i::Load<aligned>(src + pitch);
        Simd128i y2 = Simd128i::Load<aligned>(src + 2 * pitch), y3 = Simd128i::Load<aligned>(src + 3 * pitch);
        RotateShiftedRows(column, y0, y1, y2, y3);
        Simd128i a0, a1, b0, b1;
        Words8(y0, y2, a0, a1);
        Words8(y1, y3, b0, b1);
        Store32(col, a0, a1, b0, b1);
    }
    template <bool aligned>
    static void Read(const uint8_t* col, uint8_t* dst, int pitch, int column)
    {
        Simd128i a0, a1, b0, b1, y0, y1, y2, y3;
        Load32(col, a0, a1, b0, b1);
        Rows8(a0, a1, y0, y2);
        Rows8(b0, b1, y1, y3);
        RotateShiftedRows(column, y0, y1, y2, y3);
        Simd128i::Store<aligned>(dst, y0);
        Simd128i::Store<aligned>(dst + pitch, y1);
        Simd128i::Store<aligned>(dst + 2 * pitch, y2);
        Simd128i::Store<aligned>(dst + 3 * pitch, y3);
    }
};

template <>
struct Column<GSLayoutKind::Bits4> {
    static constexpr int kRows = 4;
    static constexpr int kRowBytes = 16;
    template <bool aligned>
    static void Write(uint8_t* col, const uint8_t* src, int pitch, int column)
    {
        Simd128i r[4][2];
        for (int i = 0; i < 4; i++)
            ExpandNibbles(Simd128i::Load<aligned>(src + i * pitch), r[i][0], r[i][1]);
        WriteExpanded(col, r, column);
    }
    // Rows as 32 bytes of one nibble each.
    static void WriteExpanded(uint8_t* col, Simd128i (&r)[4][2], int column)
    {
        RotateShiftedRows(column, r);
        Simd128i a0, a1, b0, b1;
        Words4(r[0][0], r[0][1], r[2][0], r[2][1], a0, a1);
        Words4(r[1][0], r[1][1], r[3][0], r[3][1], b0, b1);
        Store32(col, a0, a1, b0, b1);
    }
    static void ReadExpanded(const uint8_t* col, Simd128i (&r)[4][2], int column)
    {
        Simd128i a0, a1, b0, b1;
        Load32(col, a0, a1, b0, b1);
        Rows4(a0, a1, r[0][0], r[0][1], r[2][0], r[2][1]);
        Rows4(b0, b1, r[1][0], r[1][1], r[3][0], r[3][1]);
        RotateShiftedRows(column, r);
    }
    template <bool aligned>
    static void Read(const uint8_t* col, uint8_t* dst, int pitch, int column)
    {
        Simd128i r[4][2];
        ReadExpanded(col, r, column);
        for (int i = 0; i < 4; i++)
            Simd128i::Store<aligned>(dst + i * pitch, PackNibbles(r[i][0], r[i][1]));
    }
};

}  // namespace GSBlockSwizzle
