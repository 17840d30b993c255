// The CLUT load routines: 16 or 256 entries from local memory into the CLUT
// buffer, by storage mode and CLUT format. Every block number and pixel index
// is reduced to local memory, and every destination stays within entry 751.
#include "GSClut.h"

#include "GSBlockSwizzle.h"
#include "GSLocalMemory.h"
#include "GSSimd.h"

namespace {

// The column that holds entry group g (entries 16g to 16g + 15) of a
// 256-entry 32-bit CLUT stored as a 16 x 16 rectangle.
constexpr uint8_t kGroupColumns[16] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15};

uint32_t Start32(const TEX0Register& tex0) { return static_cast<uint32_t>(tex0.CSA & 15) * 16; }
uint32_t Start16(const TEX0Register& tex0) { return static_cast<uint32_t>(tex0.CSA) * 16; }

// Eight 32-bit entries (a: 0-3, b: 4-7) to their low and high halves.
inline void StoreSplit(Simd128i a, Simd128i b, uint16_t* low)
{
    const Simd128i shuf = GSBlockSwizzle::HalfwordSplit();
    const Simd128i sa = a.Shuffle8(shuf), sb = b.Shuffle8(shuf);
    Simd128i::Store<true>(low, sa.UnpackLo64(sb));
    Simd128i::Store<true>(low + GSClut::kHighHalves, sa.UnpackHi64(sb));
}

// A 32-bit column read as its two rows of 8 pixels: 16 entries.
inline void Write32Column(const uint8_t* column, uint16_t* low)
{
    Simd128i a0, a1, b0, b1;
    GSBlockSwizzle::Load32(column, a0, a1, b0, b1);
    StoreSplit(a0, a1, low);
    StoreSplit(b0, b1, low + 8);
}

// A 16-bit column read as pixels 0-7 of row 0, 0-7 of row 1, 8-15 of row 0
// and 8-15 of row 1: the first `entries` (16 or 32) of them.
template <int entries>
inline void Write16Column(const uint8_t* column, uint16_t* dst)
{
    Simd128i a0, a1, b0, b1;
    GSBlockSwizzle::Load16Split(column, a0, a1, b0, b1);
    Simd128i::Store<true>(dst, a0.UnpackLo64(a1));
    Simd128i::Store<true>(dst + 8, b0.UnpackLo64(b1));
    if constexpr (entries == 32) {
        Simd128i::Store<true>(dst + 16, a0.UnpackHi64(a1));
        Simd128i::Store<true>(dst + 24, b0.UnpackHi64(b1));
    }
}

const uint8_t* ColumnPointer(const GSLocalMemory& mem, uint32_t cbp, uint32_t column)
{
    return mem.BlockPointer(cbp + column / kGSColumnsPerBlock) + (column % kGSColumnsPerBlock) * kGSColumnSize;
}

// Entries of one row of a CSM 1 buffer: pixels (COU x 16 + i, COV), the x
// coordinate not wrapped at the buffer width.
template <int count, class Read>
void ReadBufferRow(const GSSwizzleLayout& layout, const TEX0Register& tex0, const TEXCLUTRegister& texclut,
                   Read read)
{
    const int y = static_cast<int>(texclut.COV);
    const uint32_t rowBase =
        layout.RowIndexBase(y, static_cast<uint32_t>(tex0.CBP), static_cast<uint32_t>(texclut.CBW));
    const int32_t* columns = layout.RowColumns(y);
    const uint32_t x0 = static_cast<uint32_t>(texclut.COU) * 16;
    for (int i = 0; i < count; i++)
        read(i, (rowBase + static_cast<uint32_t>(columns[(x0 + static_cast<uint32_t>(i)) & kGSColumnTableMask])) ^
                    layout.pixelXor);
}

template <int count>
void WriteBuffer32(const GSLocalMemory& mem, const TEX0Register& tex0, const TEXCLUTRegister& texclut,
                   uint16_t* low)
{
    alignas(16) uint32_t entries[count];
    const uint32_t* words = mem.Words();
    ReadBufferRow<count>(GSLocalMemory::Format(PSM_C_32), tex0, texclut,
                         [&](int i, uint32_t index) { entries[i] = words[index & kGSWordMask]; });
    for (int i = 0; i < count; i += 8)
        StoreSplit(Simd128i::Load<true>(entries + i), Simd128i::Load<true>(entries + i + 4), low + i);
}

template <int count>
void WriteBuffer16(const GSLocalMemory& mem, uint32_t layoutPsm, const TEX0Register& tex0,
                   const TEXCLUTRegister& texclut, uint16_t* dst)
{
    const uint16_t* halfwords = mem.Halfwords();
    ReadBufferRow<count>(GSLocalMemory::Format(layoutPsm), tex0, texclut,
                         [&](int i, uint32_t index) { dst[i] = halfwords[index & kGSHalfwordMask]; });
}

}  // namespace

void GSClut::WriteCsm1C32x256(const TEX0Register& tex0, const TEXCLUTRegister&)
{
    // Groups below the start entry keep what they held.
    const uint32_t cbp = static_cast<uint32_t>(tex0.CBP);
    for (uint32_t g = Start32(tex0) / 16; g < 16; g++)
        Write32Column(ColumnPointer(localMemory, cbp, kGroupColumns[g]), clutBuffer + 16 * g);
}

void GSClut::WriteCsm1C32x16(const TEX0Register& tex0, const TEXCLUTRegister&)
{
    Write32Column(ColumnPointer(localMemory, static_cast<uint32_t>(tex0.CBP), 0), clutBuffer + Start32(tex0));
}

void GSClut::WriteCsm1C16x256(const TEX0Register& tex0, const TEXCLUTRegister&)
{
    const uint32_t cbp = static_cast<uint32_t>(tex0.CBP);
    uint16_t* dst = clutBuffer + Start16(tex0);
    for (uint32_t c = 0; c < 8; c++)
        Write16Column<32>(ColumnPointer(localMemory, cbp, c), dst + 32 * c);
}

void GSClut::WriteCsm1C16x16(const TEX0Register& tex0, const TEXCLUTRegister&)
{
    Write16Column<16>(ColumnPointer(localMemory, static_cast<uint32_t>(tex0.CBP), 0), clutBuffer + Start16(tex0));
}

void GSClut::WriteCsm2C32x256(const TEX0Register& tex0, const TEXCLUTRegister& texclut)
{
    WriteBuffer32<256>(localMemory, tex0, texclut, clutBuffer + Start32(tex0));
}

void GSClut::WriteCsm2C32x16(const TEX0Register& tex0, const TEXCLUTRegister& texclut)
{
    WriteBuffer32<16>(localMemory, tex0, texclut, clutBuffer + Start32(tex0));
}

void GSClut::WriteCsm2C16x256(const TEX0Register& tex0, const TEXCLUTRegister& texclut)
{
    WriteBuffer16<256>(localMemory, PSM_C_16, tex0, texclut, clutBuffer + Start16(tex0));
}

void GSClut::WriteCsm2C16x16(const TEX0Register& tex0, const TEXCLUTRegister& texclut)
{
    WriteBuffer16<16>(localMemory, PSM_C_16, tex0, texclut, clutBuffer + Start16(tex0));
}

void GSClut::WriteCsm2C16Sx256(const TEX0Register& tex0, const TEXCLUTRegister& texclut)
{
    WriteBuffer16<256>(localMemory, PSM_C_16S, tex0, texclut, clutBuffer + Start16(tex0));
}

void GSClut::WriteCsm2C16Sx16(const TEX0Register& tex0, const TEXCLUTRegister& texclut)
{
    WriteBuffer16<16>(localMemory, PSM_C_16S, tex0, texclut, clutBuffer + Start16(tex0));
}
