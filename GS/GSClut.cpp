// Construction, the CLD load decisions, invalidation and reset of the CLUT.
#include "GSClut.h"

#include "Assertions.h"
#include "GSLocalMemory.h"
#include "Renderers/Common/GSTexture.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// One allocation holds three buffers: bytes 0 to 2047 are clutBuffer (1024 halfwords), 2048 to
// 4095 palette32 (512 words) and 4096 to 8191 palettePairs (512 64-bit entries).
constexpr size_t kStorageBytes = 8192;
// aligned_alloc wants a size that is a multiple of the alignment, and 8192 is. Both offsets are
// multiples of 32 too, so each buffer keeps the alignment.
constexpr size_t kStorageAlignment = 32;
constexpr size_t kPalette32Offset = 2048;
constexpr size_t kPalettePairsOffset = 4096;

// A pending CLUT is taken to span four blocks from its CBP.
constexpr uint32_t kClutBlockSpan = 4;
// Clears the low five bits, leaving the first block of a 32-block page: 0x1234 becomes 0x1220.
constexpr uint32_t kPageBlocksMask = 0xFFE0;

// Format 0x13 gives 3 and 0x24 gives 4, so both use a palette; 0x0A gives 2 and does not.
bool HasPaletteIndexBits(const TEX0Register& tex0) { return (tex0.PSM & 7) >= 3; }

}  // namespace

GSClut::GSClut(GSLocalMemory& localMemory) : localMemory(localMemory)
{
    void* storage = std::aligned_alloc(kStorageAlignment, kStorageBytes);
    if (!storage) {
        ReportAssertionFailure("GS/GSClut", 20, "GSClut::GSClut", "Failed to allocate CLUT storage.");
        // The CLUT cannot work without its buffers, whatever the answer was.
        throw std::bad_alloc();
    }
    std::memset(storage, 0, kStorageBytes);
    clutBuffer = static_cast<uint16_t*>(storage);
    palette32 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(storage) + kPalette32Offset);
    palettePairs = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(storage) + kPalettePairsOffset);
    FillWriteRoutines();
}

GSClut::~GSClut()
{
    ReleasePaletteTextures();
    // clutBuffer is the start of the allocation; the other two pointers lie inside it and must not
    // be freed.
    std::free(clutBuffer);
}

// Must run while the device that made the textures still exists. The CLUT data itself is
// untouched, so the textures can be made again later.
void GSClut::ReleasePaletteTextures()
{
    delete paletteTexture16;
    delete paletteTexture256;
    paletteTexture16 = paletteTexture256 = nullptr;
    currentPaletteTexture = nullptr;
    lastPaletteSource = nullptr;
    paletteTextureStale = true;
}

void GSClut::FillWriteRoutines()
{
    // With WriteNothing as the default, Load can call through the table without a null check,
    // whatever formats the registers name.
    for (auto& byCpsm : writeRoutines)
        for (auto& byPsm : byCpsm)
            for (WriteRoutine& routine : byPsm)
                routine = &GSClut::WriteNothing;

    // CSM 0 decides 8-bit or 4-bit on the low three PSM bits alone.
    for (uint32_t psm = 0; psm < 64; psm++) {
        WriteRoutine c32 = nullptr, c16 = nullptr;
        if ((psm & 7) == 3) {
            c32 = &GSClut::WriteCsm1C32x256;
            c16 = &GSClut::WriteCsm1C16x256;
        } else if ((psm & 7) == 4) {
            c32 = &GSClut::WriteCsm1C32x16;
            c16 = &GSClut::WriteCsm1C16x16;
        } else {
            continue;
        }
        // The 16-bit and 16S palettes share a routine here, while CSM 1 below has one for each.
        writeRoutines[0][PSM_C_32][psm] = writeRoutines[0][PSM_C_24][psm] = c32;
        writeRoutines[0][PSM_C_16][psm] = writeRoutines[0][PSM_C_16S][psm] = c16;
    }

    // CSM 1 is filled only for the exact indexed formats; other PSM values keep WriteNothing.
    for (uint32_t psm : {PSM_P_8, PSM_P_8H}) {
        writeRoutines[1][PSM_C_32][psm] = writeRoutines[1][PSM_C_24][psm] = &GSClut::WriteCsm2C32x256;
        writeRoutines[1][PSM_C_16][psm] = &GSClut::WriteCsm2C16x256;
        writeRoutines[1][PSM_C_16S][psm] = &GSClut::WriteCsm2C16Sx256;
    }
    for (uint32_t psm : {PSM_P_4, PSM_P_4HL, PSM_P_4HH}) {
        writeRoutines[1][PSM_C_32][psm] = writeRoutines[1][PSM_C_24][psm] = &GSClut::WriteCsm2C32x16;
        writeRoutines[1][PSM_C_16][psm] = &GSClut::WriteCsm2C16x16;
        writeRoutines[1][PSM_C_16S][psm] = &GSClut::WriteCsm2C16Sx16;
    }
}

void GSClut::Reset()
{
    cbp0 = cbp1 = 0;
    // Starts at clutBuffer but covers the whole allocation, so both palettes are cleared as well.
    std::memset(clutBuffer, 0, kStorageBytes);
    writeState = WriteState{};
    // Marks the buffer as not loaded, so the next NeedsLoad that gets past its CLD check answers
    // true.
    writeState.invalid = kInvalid;
    readState = ReadState{};
    readState.dirty = true;
}

// Decides from the registers alone and does not compare with the last load. With storeCbp false it
// changes nothing and merely answers the question.
bool GSClut::CanLoad(const TEX0Register& tex0, bool storeCbp)
{
    if (!HasPaletteIndexBits(tex0))
        return false;
    const uint32_t cbp = static_cast<uint32_t>(tex0.CBP);
    const uint32_t cld = static_cast<uint32_t>(tex0.CLD);
    if (cld == 1)
        return true;
    if (cld < 2 || cld > 5)
        return false;  // 0, 6 and 7 keep the buffer
    // 2 and 3 load and record CBP in slot 0 or 1; 4 and 5 load only when CBP
    // differs from that slot's, and record it.
    uint32_t& slot = (cld & 1) ? cbp1 : cbp0;
    // With 0x100 in the slot, CLD 4 or 5 with CBP 0x100 loads nothing, while 0x140 loads and, if
    // storing, replaces it.
    if (cld >= 4 && cbp == slot)
        return false;
    if (storeCbp)
        slot = cbp;
    return true;
}

// Unlike CanLoad it also answers false when the buffer already holds the right palette. The CBP
// slots are updated along the way, even if no load turns out to be needed. On true, writeState is
// left for Load to record.
bool GSClut::NeedsLoad(const TEX0Register& tex0, const TEXCLUTRegister& texclut)
{
    if (!HasPaletteIndexBits(tex0))
        return false;
    const uint32_t cbp = static_cast<uint32_t>(tex0.CBP);
    switch (tex0.CLD) {
    case 1: break;
    case 2: cbp0 = cbp; break;
    case 3: cbp1 = cbp; break;
    case 4:
        // An unchanged CBP loads nothing, even into an invalid buffer.
        if (cbp == cbp0)
            return false;
        cbp0 = cbp;
        break;
    case 5:
        if (cbp == cbp1)
            return false;
        cbp1 = cbp;
        break;
    default: return false;
    }

    const TEX0Register& last = writeState.tex0;
    // The XOR leaves a bit set wherever the registers differ, and the mask keeps the CLUT fields.
    // TEXCLUT counts only with CSM 1.
    if (((tex0.u64 ^ last.u64) & kTex0ClutFields) != 0 ||
        GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM)).paletteSize !=
            GSLocalMemory::Format(static_cast<uint32_t>(last.PSM)).paletteSize ||
        writeState.invalid != 0 || (tex0.CSM == 1 && texclut.u32[0] != writeState.texclut.u32[0]))
        return true;

    writeState.tex0 = tex0;
    writeState.texclut = texclut;
    return false;
}

void GSClut::Load(const TEX0Register& tex0, const TEXCLUTRegister& texclut)
{
    writeState.tex0 = tex0;
    writeState.texclut = texclut;
    // The palettes derived from the buffer no longer match it and have to be read again.
    readState.dirty = true;
    writeState.invalid = 0;
    const WriteRoutine routine = writeRoutines[tex0.CSM][tex0.CPSM][tex0.PSM];
    (this->*routine)(tex0, texclut);
}

// The buffer stays invalid, but no longer on account of a draw, so InvalidateBlockRange tests
// ranges again instead of returning early.
void GSClut::ClearPendingReload()
{
    if (writeState.invalid & kInvalidByDraw)
        writeState.invalid = kInvalid;
}

// Returns whether the buffer is invalid after the call, which can be true even if this range
// misses the pending CLUT.
bool GSClut::InvalidateBlockRange(uint32_t startBlock, uint32_t endBlock, bool byDraw)
{
    if (writeState.invalid & kInvalidByDraw)
        return true;

    uint32_t first = static_cast<uint32_t>(writeState.pendingTex0.CBP);
    // With N for kGSBlockCount, a range from N - 32 to 31 becomes N - 32 to N + 31. A CLUT at
    // block 10 ends at 13, within the wrapped part, so it moves to N + 10 and the test below finds
    // it.
    if ((endBlock & kPageBlocksMask) < (startBlock & kPageBlocksMask)) {
        // The range wraps past the last block: continue the block numbers.
        if (first + kClutBlockSpan - 1 <= endBlock)
            first += kGSBlockCount;
        endBlock += kGSBlockCount;
    }
    // Both ends are inclusive: a CLUT at 100 covers 100 to 103, so a range starting at 103 hits it
    // and one starting at 104 does not.
    if (startBlock <= first + kClutBlockSpan - 1 && first <= endBlock) {
        writeState.invalid |= byDraw ? kInvalidByDraw : kInvalid;
        return true;
    }
    return writeState.invalid != 0;
}
