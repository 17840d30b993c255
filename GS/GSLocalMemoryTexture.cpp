// Texture readers: whole blocks and block-aligned rectangles of GS memory into
// linear RGBA8 texels or palette indices, and ReadTexture for any rectangle.
#include "GSBlockSwizzle.h"
#include "GSLocalMemory.h"
#include "GSLocalMemoryRoutines.h"

#include <cstdio>
#include <cstring>

using GSBlockSwizzle::Column;

namespace {

using Col32 = Column<GSLayoutKind::Bits32>;
using Col16 = Column<GSLayoutKind::Bits16>;
using Col8 = Column<GSLayoutKind::Bits8>;
using Col4 = Column<GSLayoutKind::Bits4>;

// Used in place of a null texa pointer, so the constants below are built the same way with or
// without a register.
const TEXARegister kNoTexa;

// Reads the block as 8 rows of 8 words.
inline void ReadWords(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch)
{
    // A block is four 64-byte columns, each with two rows of 8 words, so column c fills rows 2c
    // and 2c + 1 of the destination.
    const uint8_t* block = mem.BlockPointer(bp);
    for (int c = 0; c < 4; c++)
        Col32::Read<true>(block + 64 * c, dst + static_cast<ptrdiff_t>(2 * c) * pitch, pitch, c);
}

// Built once per block, ahead of the row loop. Each alpha is moved to the top byte of its lane,
// ready to be ORed onto a colour whose top byte is clear: a TA0 of 0x80 becomes 0x80000000.
struct TexaConstants {
    Simd128i ta0, ta1;  // alpha in bits 24-31
    bool aem;
    explicit TexaConstants(const TEXARegister* texa)
    {
        const TEXARegister& t = texa ? *texa : kNoTexa;
        ta0 = Simd128i::I32(static_cast<int32_t>(static_cast<uint32_t>(t.TA0) << 24));
        ta1 = Simd128i::I32(static_cast<int32_t>(static_cast<uint32_t>(t.TA1) << 24));
        aem = t.AEM != 0;
    }
};

// Replaces the top byte of four words with TA0. With AEM set, the compare gives an all-ones mask
// where the 24 colour bits are 0, and AndNot clears alpha in those lanes. With TA0 0x80, the word
// 0xFF000000 becomes 0 when AEM is set and 0x80000000 when it is clear.
inline Simd128i Expand24(Simd128i w, const TexaConstants& k)
{
    const Simd128i c = w & Simd128i::I32(0x00FFFFFF);
    const Simd128i alpha = k.aem ? c.Eq32(Simd128i::Zero()).AndNot(k.ta0) : k.ta0;
    return c | alpha;
}

// Four halfwords, zero-extended to 32 bits, to RGBA8.
inline Simd128i Expand16(Simd128i h, const TexaConstants& k)
{
    // Each 5-bit channel goes to the top of its byte and the low three bits stay 0: 0x7C1F becomes
    // 0x00F800F8.
    const Simd128i five = Simd128i::I32(0x1F);
    const Simd128i rgb = (h & five).Sll32<3>() | (h.Srl32<5>() & five).Sll32<11>() | (h.Srl32<10>() & five).Sll32<19>();
    // The blend below picks byte by byte, so bit 15 has to be spread over the whole lane; the
    // compare does that.
    const Simd128i high = (h & Simd128i::I32(0x8000)).Eq32(Simd128i::I32(0x8000));
    // The test leaves out bit 15, so 0x8000 also loses its TA0 here, but the blend takes TA1 for
    // that lane. The result agrees with Texel16::Convert, where only a halfword of 0 becomes
    // transparent.
    const Simd128i ta0 = k.aem ? (h & Simd128i::I32(0x7FFF)).Eq32(Simd128i::Zero()).AndNot(k.ta0) : k.ta0;
    return rgb | ta0.Blend8(k.ta1, high);
}

void UnswizzleBlock24(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch, const TEXARegister* texa)
{
    // The raw words land in dst and are then rewritten in place, 32 bytes a row, so dst is read
    // back as well as written.
    ReadWords(mem, bp, dst, pitch);
    const TexaConstants k(texa);
    for (int y = 0; y < 8; y++) {
        uint8_t* row = dst + static_cast<ptrdiff_t>(y) * pitch;
        Simd128i::Store<true>(row, Expand24(Simd128i::Load<true>(row), k));
        Simd128i::Store<true>(row + 16, Expand24(Simd128i::Load<true>(row + 16), k));
    }
}

void UnswizzleBlock16(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch, const TEXARegister* texa)
{
    // Rows of 16 halfwords are staged here because the RGBA8 row is twice as wide, 64 bytes, and
    // the widening needs its source intact.
    alignas(16) uint8_t halfwords[8][32];
    const uint8_t* block = mem.BlockPointer(bp);
    for (int c = 0; c < 4; c++)
        Col16::Read<true>(block + 64 * c, halfwords[2 * c], 32, c);
    const TexaConstants k(texa);
    for (int y = 0; y < 8; y++) {
        uint8_t* row = dst + static_cast<ptrdiff_t>(y) * pitch;
        for (int i = 0; i < 4; i++) {
            // Eight bytes hold four halfwords, which widen to one 16-byte store; four such steps
            // finish the row.
            const Simd128i h = Simd128i::LoadL(halfwords[y] + 8 * i).Widen16To32();
            Simd128i::Store<true>(row + 16 * i, Expand16(h, k));
        }
    }
}

// Palette lookups of `count` indices into RGBA8, stored 16 bytes at a time.
template <int count>
inline void LookUp(const uint32_t* palette, const uint8_t* indices, uint8_t* out)
{
    // The count has to be a multiple of 4. Indices are used unmasked, so a byte can reach any of
    // the entries 0 to 255.
    for (int i = 0; i < count; i += 4) {
        const Simd128i v = Simd128i::I32(static_cast<int32_t>(palette[indices[i]]),
                                         static_cast<int32_t>(palette[indices[i + 1]]),
                                         static_cast<int32_t>(palette[indices[i + 2]]),
                                         static_cast<int32_t>(palette[indices[i + 3]]));
        Simd128i::Store<true>(out + 4 * i, v);
    }
}

// Top bits of 8 x 8 words as indices: bits [shift, shift + width).
template <int shift, uint32_t mask>
void WordIndices(const GSLocalMemory& mem, uint32_t bp, uint8_t (&indices)[8][8])
{
    const uint8_t* block = mem.BlockPointer(bp);
    const Simd128i m = Simd128i::I32(static_cast<int32_t>(mask));
    // Narrows two registers of four words to 8 index bytes. Both packs saturate, but the masks
    // used here are at most 0xFF, so no index is changed. For the word 0xA7123456, shift 24 with
    // mask 0xFF gives 0xA7, shift 24 with 0xF gives 7, and shift 28 with 0xF gives 0xA.
    auto pack = [&](Simd128i lo, Simd128i hi, uint8_t* out) {
        const Simd128i a = lo.Srl32<shift>() & m, b = hi.Srl32<shift>() & m;
        Simd128i::StoreL(out, a.PackS32(b).PackUS16(Simd128i::Zero()));
    };
    for (int c = 0; c < 4; c++) {
        Simd128i a0, a1, b0, b1;
        GSBlockSwizzle::Load32(block + 64 * c, a0, a1, b0, b1);
        pack(a0, a1, indices[2 * c]);
        pack(b0, b1, indices[2 * c + 1]);
    }
}

// Rows are 8 bytes wide, so in a rectangle every second block starts 8 bytes past a 16-byte
// boundary. The indices are therefore staged and copied with memcpy instead of 16-byte stores.
template <int shift, uint32_t mask>
void UnswizzleBlockHighIndices(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch, const TEXARegister*)
{
    uint8_t indices[8][8];
    WordIndices<shift, mask>(mem, bp, indices);
    for (int y = 0; y < 8; y++)
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * pitch, indices[y], 8);
}

// Same index extraction as UnswizzleBlockHighIndices, followed by a palette lookup that makes 32
// bytes per row.
template <int shift, uint32_t mask>
void UnswizzleBlockHighColors(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch, const TEXARegister*)
{
    uint8_t indices[8][8];
    WordIndices<shift, mask>(mem, bp, indices);
    const uint32_t* palette = mem.clut.Palette32();
    for (int y = 0; y < 8; y++)
        LookUp<8>(palette, indices[y], dst + static_cast<ptrdiff_t>(y) * pitch);
}

// ---- Rectangle readers ----

template <GSUnswizzleBlockFn Block, int texelBytes>
void UnswizzleTextureT(const GSLocalMemory& mem, const GSAddressHelper& h, const GSRect& r, uint8_t* dst, int pitch,
                       const TEXARegister& texa)
{
    const GSSwizzleLayout& l = h.layout;
    const int bw = static_cast<int>(l.blockMask[0] + 1), bh = static_cast<int>(l.blockMask[1] + 1);
    // Both ends are rounded down to whole blocks, so a partial block at the right or bottom edge
    // is not read. ReadTexture passes only block-aligned rectangles.
    const int bx0 = r.x0 >> l.blockShiftX, bx1 = r.x1 >> l.blockShiftX;
    const int by0 = r.y0 >> l.blockShiftY, by1 = r.y1 >> l.blockShiftY;
    if (bx1 <= bx0 || by1 <= by0)
        return;
    const int pageBlocksX = static_cast<int>(l.pageMask[0] + 1) / bw;
    const int pageBlocksY = static_cast<int>(l.pageMask[1] + 1) / bh;
    // First block of the page that holds the top left corner, at 32 blocks per page. With 64 x 32
    // pages, baseBlock 64, widthInPages 10 and a corner at (64, 32), this is 64 + 32 + 320 = 416.
    uint32_t rowBase = h.baseBlock + static_cast<uint32_t>(r.x0 >> l.pageShiftX) * 32 +
                       static_cast<uint32_t>(r.y0 >> l.pageShiftY) * 32 * h.widthInPages;
    for (int by = by0; by < by1; by++) {
        uint32_t base = rowBase;
        uint8_t* row = dst + static_cast<ptrdiff_t>(by - by0) * bh * pitch;
        for (int bx = bx0; bx < bx1; bx++) {
            // The table gives the block's place within its page. The xor applies to the sum, not
            // to the table entry alone, and the mask wraps the number at the end of memory.
            const uint32_t block = ((l.blockTable[by & 7][bx & 7] + base) ^ l.blockXor) & kGSBlockMask;
            Block(mem, block, row + static_cast<ptrdiff_t>(bx - bx0) * bw * texelBytes, pitch, &texa);
            // Block columns are counted from the buffer's left edge, so this finds the page
            // boundary even when the rectangle starts inside a page. With 8 blocks across, the
            // step comes after column 7.
            if ((bx + 1) % pageBlocksX == 0)
                base += 32;
        }
        // The next row of pages lies a full buffer width further on, however narrow the rectangle
        // is.
        if ((by + 1) % pageBlocksY == 0)
            rowBase += 32 * h.widthInPages;
    }
}

// Copies 16 halfwords per row unconverted, 32 bytes wide; texa plays no part.
void CopyBlock16(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch, const TEXARegister*)
{
    const uint8_t* block = mem.BlockPointer(bp);
    for (int c = 0; c < 4; c++)
        Col16::Read<true>(block + 64 * c, dst + static_cast<ptrdiff_t>(2 * c) * pitch, pitch, c);
}

// The 16-bit units of a 16-bit layout copied as 2-byte texels, then widened in
// place as 24-bit values with alpha 0.
void UnswizzleTexturePS24(const GSLocalMemory& mem, const GSAddressHelper& h, const GSRect& r, uint8_t* dst,
                          int pitch, const TEXARegister& texa)
{
    // At a width of 64, this fills 128 bytes per row, 64 more are zeroed, and the 192 bytes then
    // widen to 256. The pitch has to leave room for 4 bytes per texel, not 2.
    UnswizzleTextureT<CopyBlock16, 2>(mem, h, r, dst, pitch, texa);
    const int width = r.Width();
    for (int y = 0; y < r.Height(); y++) {
        uint8_t* row = dst + static_cast<ptrdiff_t>(y) * pitch;
        // The widening reads 3 bytes per texel of the 2 copied: the rest of the
        // row reads as zero rather than as whatever the buffer held.
        std::memset(row + 2 * width, 0, static_cast<size_t>(width));
        // Runs from right to left because source and result share the row. Texel i is written at
        // byte 4i, past all the sources still to be read, which end at 3i - 1; going left to
        // right, texel 1 would overwrite bytes 6 and 7 of texel 2.
        for (int i = width - 1; i >= 0; i--) {
            const uint32_t v = row[3 * i] | row[3 * i + 1] << 8 | row[3 * i + 2] << 16;
            std::memcpy(row + 4 * i, &v, 4);
        }
    }
}

}  // namespace

// ---- Single-block readers ----

void GSLocalMemory::UnswizzleBlock32(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch,
                                     const TEXARegister*)
{
    // Words are already RGBA8, with their own top byte as alpha.
    ReadWords(mem, bp, dst, pitch);
}

namespace {

// The rows of a 4-bit block top to bottom: each row's 32 indices as bytes in
// two registers, with where the row goes.
template <class Row>
void ForEachIndexRow4(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch, Row row)
{
    const uint8_t* block = mem.BlockPointer(bp);
    for (int c = 0; c < 4; c++) {
        Simd128i rows[4][2];
        // A 64-byte column holds four rows of 32 indices. They come out one per byte, 16 to a
        // register, so callers can store them or use them directly as shuffle controls.
        Col4::ReadExpanded(block + 64 * c, rows, c);
        for (int i = 0; i < 4; i++)
            row(dst + static_cast<ptrdiff_t>(4 * c + i) * pitch, rows[i]);
    }
}

}  // namespace

// Each column gives four rows of 16 bytes, so column c starts at row 4c.
void GSLocalMemory::UnswizzleBlock8Indices(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch,
                                           const TEXARegister*)
{
    const uint8_t* block = mem.BlockPointer(bp);
    for (int c = 0; c < 4; c++)
        Col8::Read<true>(block + 64 * c, dst + static_cast<ptrdiff_t>(4 * c) * pitch, pitch, c);
}

void GSLocalMemory::UnswizzleBlock8(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch,
                                    const TEXARegister*)
{
    // Indices go through an aligned 16 x 16 buffer, since each row grows to 64 bytes when looked
    // up.
    alignas(16) uint8_t indices[16][16];
    UnswizzleBlock8Indices(mem, bp, &indices[0][0], 16, nullptr);
    const uint32_t* palette = mem.clut.Palette32();
    for (int y = 0; y < 16; y++)
        LookUp<16>(palette, indices[y], dst + static_cast<ptrdiff_t>(y) * pitch);
}

void GSLocalMemory::UnswizzleBlock4Indices(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch,
                                           const TEXARegister*)
{
    ForEachIndexRow4(mem, bp, dst, pitch, [](uint8_t* out, const Simd128i(&row)[2]) {
        Simd128i::Store<true>(out, row[0]);
        Simd128i::Store<true>(out + 16, row[1]);
    });
}

void GSLocalMemory::UnswizzleBlock4(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch,
                                    const TEXARegister*)
{
    // The 16 entries as four byte planes in registers; each texel is four shuffles.
    const uint32_t* palette = mem.clut.Palette32();
    // Plane 0 holds the R bytes of all 16 entries, then G, B and A follow. A 4-bit index can then
    // serve as a byte shuffle control, which replaces the memory lookups of LookUp.
    Simd128i planes[4];
    {
        // Groups byte 0 of four entries, then their bytes 1, 2 and 3.
        const Simd128i gather = Simd128i::Bytes(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        const Simd128i p0 = Simd128i::Load<false>(palette).Shuffle8(gather);
        const Simd128i p1 = Simd128i::Load<false>(palette + 4).Shuffle8(gather);
        const Simd128i p2 = Simd128i::Load<false>(palette + 8).Shuffle8(gather);
        const Simd128i p3 = Simd128i::Load<false>(palette + 12).Shuffle8(gather);
        // pN holds entries 4N..4N+3 as byte planes R, G, B, A of 4 bytes each.
        const Simd128i rg01 = p0.UnpackLo32(p1), ba01 = p0.UnpackHi32(p1);
        const Simd128i rg23 = p2.UnpackLo32(p3), ba23 = p2.UnpackHi32(p3);
        // Joins the four-byte pieces in entry order, so byte n of each plane belongs to entry n.
        planes[0] = rg01.UnpackLo64(rg23);
        planes[1] = rg01.UnpackHi64(rg23);
        planes[2] = ba01.UnpackLo64(ba23);
        planes[3] = ba01.UnpackHi64(ba23);
    }
    ForEachIndexRow4(mem, bp, dst, pitch, [&](uint8_t* out, const Simd128i(&row)[2]) {
        for (int half = 0; half < 2; half++) {
            // Index 5 picks byte 5 of every plane, the four channels of entry 5.
            const Simd128i idx = row[half];
            const Simd128i r = planes[0].Shuffle8(idx), g = planes[1].Shuffle8(idx);
            const Simd128i b = planes[2].Shuffle8(idx), a = planes[3].Shuffle8(idx);
            // Interleaving R with G and B with A, then the pairs with each other, restores RGBA
            // order. Sixteen texels fill 64 bytes, hence the step between halves.
            const Simd128i rg0 = r.UnpackLo8(g), rg1 = r.UnpackHi8(g);
            const Simd128i ba0 = b.UnpackLo8(a), ba1 = b.UnpackHi8(a);
            uint8_t* o = out + 64 * half;
            Simd128i::Store<true>(o, rg0.UnpackLo16(ba0));
            Simd128i::Store<true>(o + 16, rg0.UnpackHi16(ba0));
            Simd128i::Store<true>(o + 32, rg1.UnpackLo16(ba1));
            Simd128i::Store<true>(o + 48, rg1.UnpackHi16(ba1));
        }
    });
}

// ---- Any rectangle ----

void GSLocalMemory::ReadTexture(const GSAddressHelper& h, const GSRect& r, uint8_t* dst, int pitch,
                                const TEXARegister& texa) const
{
    const GSPixelFormatDesc& f = Format(h.psm);
    const int bw = f.blockSize[0], bh = f.blockSize[1];
    const auto aligned = [](int v, int size) { return (v & (size - 1)) == 0; };
    // The size tests also keep empty rectangles away from the block reader, since alignment alone
    // would let them through.
    if (r.Width() >= bw && r.Height() >= bh && aligned(r.x0, bw) && aligned(r.x1, bw) && aligned(r.y0, bh) &&
        aligned(r.y1, bh)) {
        f.UnswizzleTexture(*this, h, r, dst, pitch, texa);
        return;
    }

    TEX0Register tex0;
    tex0.TBP0 = h.baseBlock & 0x3FFF;
    // TBW counts 64-pixel units, so pages 128 wide (shift 7) double the count: 5 pages give 10.
    tex0.TBW = (h.widthInPages << (f.pageShiftX - 6)) & 0x3F;
    tex0.PSM = h.psm;
    // Rounds the rectangle inward to whole blocks. With 8-wide blocks, x from 5 to 30 leaves 8 to
    // 24 for the block reader, and 5 to 8 and 24 to 30 for single texels.
    const GSRect inner{(r.x0 + bw - 1) & ~(bw - 1), (r.y0 + bh - 1) & ~(bh - 1), r.x1 & ~(bw - 1), r.y1 & ~(bh - 1)};
    // Takes buffer coordinates and writes relative to the corner of r, 4 bytes per texel.
    auto texels = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; y++) {
            uint8_t* row = dst + static_cast<ptrdiff_t>(y - r.y0) * pitch;
            for (int x = x0; x < x1; x++) {
                const uint32_t c = f.ReadTexel(*this, x, y, tex0, texa);
                std::memcpy(row + static_cast<ptrdiff_t>(x - r.x0) * 4, &c, 4);
            }
        }
    };

    // The block part starts inside the row, so its alignment depends on r.x0 as well as dst. With
    // x0 = 5 and inner.x0 = 8 it begins 12 bytes in, which is off a 16-byte boundary if dst is on
    // one.
    uint8_t* innerDst = dst + static_cast<ptrdiff_t>(inner.x0 - r.x0) * 4;
    const bool unaligned = (reinterpret_cast<uintptr_t>(innerDst) & 15) != 0;
    if (unaligned)
        std::fputs("unaligned memory pointer passed to ReadTexture\n", stdout);
    // Without an aligned start or a whole block inside, the entire rectangle is read texel by
    // texel. The alignment test comes first, so its message can appear even when no whole block
    // fits.
    if (unaligned || inner.x1 <= inner.x0 || inner.y1 <= inner.y0) {
        texels(r.x0, r.x1, r.y0, r.y1);
        return;
    }
    // The strips above, beside and below the inner part do not overlap it or each other, so each
    // texel is written once.
    texels(r.x0, r.x1, r.y0, inner.y0);
    for (int y = inner.y0; y < inner.y1; y++) {
        texels(r.x0, inner.x0, y, y + 1);
        texels(inner.x1, r.x1, y, y + 1);
    }
    texels(r.x0, r.x1, inner.y1, r.y1);
    f.UnswizzleTexture(*this, h, inner, innerDst + static_cast<ptrdiff_t>(inner.y0 - r.y0) * pitch, pitch, texa);
}

// ---- Table slots ----

namespace {

void UnswizzleBlock24Slot(const GSLocalMemory& m, uint32_t bp, uint8_t* d, int p, const TEXARegister* t)
{
    UnswizzleBlock24(m, bp, d, p, t);
}

}  // namespace

// Gives the RGBA8 reader of one block. Codes without a case, PS24 among them, get the plain 32-bit
// reader.
GSUnswizzleBlockFn GSRoutines::UnswizzleBlockFor(uint32_t psm)
{
    switch (psm) {
    case PSM_C_24:
    case PSM_Z_24: return UnswizzleBlock24Slot;
    case PSM_C_16:
    case PSM_C_16S:
    case PSM_Z_16:
    case PSM_Z_16S: return UnswizzleBlock16;
    case PSM_P_8: return GSLocalMemory::UnswizzleBlock8;
    case PSM_P_4: return GSLocalMemory::UnswizzleBlock4;
    case PSM_P_8H: return UnswizzleBlockHighColors<24, 0xFF>;
    case PSM_P_4HL: return UnswizzleBlockHighColors<24, 0xF>;
    case PSM_P_4HH: return UnswizzleBlockHighColors<28, 0xF>;
    default: return GSLocalMemory::UnswizzleBlock32;
    }
}

// The five palette formats give one byte per texel; any other code falls back to the RGBA8 reader
// with 4, so a caller has to size its pitch by format.
GSUnswizzleBlockFn GSRoutines::UnswizzleBlockIndexedFor(uint32_t psm)
{
    switch (psm) {
    case PSM_P_8: return GSLocalMemory::UnswizzleBlock8Indices;
    case PSM_P_4: return GSLocalMemory::UnswizzleBlock4Indices;
    case PSM_P_8H: return UnswizzleBlockHighIndices<24, 0xFF>;
    case PSM_P_4HL: return UnswizzleBlockHighIndices<24, 0xF>;
    case PSM_P_4HH: return UnswizzleBlockHighIndices<28, 0xF>;
    default: return UnswizzleBlockFor(psm);
    }
}

// The second template argument is the output texel size, which sets the distance between
// neighbouring blocks and has to match what the block reader writes.
GSUnswizzleTextureFn GSRoutines::UnswizzleTextureFor(uint32_t psm)
{
    switch (psm) {
    case PSM_C_24:
    case PSM_Z_24: return UnswizzleTextureT<UnswizzleBlock24Slot, 4>;
    case PSM_C_16:
    case PSM_C_16S:
    case PSM_Z_16:
    case PSM_Z_16S: return UnswizzleTextureT<UnswizzleBlock16, 4>;
    case PSM_PS24: return UnswizzleTexturePS24;
    case PSM_P_8: return UnswizzleTextureT<GSLocalMemory::UnswizzleBlock8, 4>;
    case PSM_P_4: return UnswizzleTextureT<GSLocalMemory::UnswizzleBlock4, 4>;
    case PSM_P_8H: return UnswizzleTextureT<UnswizzleBlockHighColors<24, 0xFF>, 4>;
    case PSM_P_4HL: return UnswizzleTextureT<UnswizzleBlockHighColors<24, 0xF>, 4>;
    case PSM_P_4HH: return UnswizzleTextureT<UnswizzleBlockHighColors<28, 0xF>, 4>;
    default: return UnswizzleTextureT<GSLocalMemory::UnswizzleBlock32, 4>;
    }
}

// Palette formats step by 1 byte per texel here, against 4 in UnswizzleTextureFor.
GSUnswizzleTextureFn GSRoutines::UnswizzleTextureIndexedFor(uint32_t psm)
{
    switch (psm) {
    case PSM_P_8: return UnswizzleTextureT<GSLocalMemory::UnswizzleBlock8Indices, 1>;
    case PSM_P_4: return UnswizzleTextureT<GSLocalMemory::UnswizzleBlock4Indices, 1>;
    case PSM_P_8H: return UnswizzleTextureT<UnswizzleBlockHighIndices<24, 0xFF>, 1>;
    case PSM_P_4HL: return UnswizzleTextureT<UnswizzleBlockHighIndices<24, 0xF>, 1>;
    case PSM_P_4HH: return UnswizzleTextureT<UnswizzleBlockHighIndices<28, 0xF>, 1>;
    // PS24 is read here as plain 32-bit words, without the widening of UnswizzleTexturePS24.
    case PSM_PS24: return UnswizzleTextureT<GSLocalMemory::UnswizzleBlock32, 4>;
    default: return UnswizzleTextureFor(psm);
    }
}
