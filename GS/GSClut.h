// The GS colour look-up table kept inside GS local memory: the CLUT buffer of
// 1,024 16-bit entries, the CLD rules that decide whether a TEX0 write loads
// it, the loads by storage mode, CLUT format and texture format, the
// invalidation by writes over a pending CLUT, the expansion into a 32-bit
// palette for a TEXA, and the optional GPU palette made from a render target.
#pragma once

#include "GSRegisters.h"

#include <cstdint>

class GSLocalMemory;
class GSTexture;

class GSClut {
public:
    using WriteRoutine = void (GSClut::*)(const TEX0Register& tex0, const TEXCLUTRegister& texclut);

    // A 32-bit entry n keeps its low half (R, G) at clutBuffer[n] and its
    // high half (B, A) at clutBuffer[n + kHighHalves].
    static constexpr uint32_t kHighHalves = 256;

    // Flags of WriteState::invalid.
    static constexpr uint8_t kInvalid = 1;        // the buffer does not match tex0
    static constexpr uint8_t kInvalidByDraw = 2;  // a queued draw writes the pending CLUT's blocks

    struct WriteState {
        TEX0Register tex0;  // of the last load, or of the last TEX0 found not to need one
        TEXCLUTRegister texclut;
        uint8_t invalid = kInvalid;
        TEX0Register pendingTex0;  // whose CLD is about to load the CLUT
    };
    struct ReadState {
        TEX0Register tex0;  // what palette32 was last expanded for
        TEXARegister texa;
        bool dirty = true;  // the buffer changed since the last expansion
        bool alphaStale = false;
        int32_t alphaMin = 0, alphaMax = 0;
    };

    explicit GSClut(GSLocalMemory& localMemory);
    ~GSClut();
    GSClut(const GSClut&) = delete;
    GSClut& operator=(const GSClut&) = delete;

    void Reset();

    // Whether the CLD of this TEX0 asks for a load; CLD 2 to 5 store CBP only
    // with storeCbp.
    bool CanLoad(const TEX0Register& tex0, bool storeCbp);
    // Applies the CLD rules; true when the buffer must be loaded.
    bool NeedsLoad(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void Load(const TEX0Register& tex0, const TEXCLUTRegister& texclut);

    void SetPendingTex0(uint64_t tex0) { writeState.pendingTex0.u64 = tex0; }
    void ClearPendingReload();
    uint8_t GetWriteState() const { return writeState.invalid; }
    // A write over blocks [startBlock, endBlock] (wrapping past the last
    // block when endBlock's page is below startBlock's); true when the CLUT
    // is invalid afterwards.
    bool InvalidateBlockRange(uint32_t startBlock, uint32_t endBlock, bool byDraw);
    uint32_t GetLastCBP() const { return static_cast<uint32_t>(writeState.tex0.CBP); }
    uint32_t GetLastCPSM() const { return static_cast<uint32_t>(writeState.tex0.CPSM); }

    // Brings palette32, palettePairs and the GPU palette up to date for a
    // texture; does nothing more than record TEX0 and TEXA when nothing that
    // matters changed.
    void UpdatePalette(const TEX0Register& tex0, const TEXARegister& texa);
    // Fills 256 pair entries (low nibble first) from 16 palette entries.
    static void BuildPairTable(const uint32_t* palette, uint64_t* pairs);
    // Alpha range of the last expansion, computed once per expansion.
    void GetAlphaRange(int32_t& min, int32_t& max);

    // The palette textures belong to the device that made them: a device
    // change or stop returns them first.
    void ReleasePaletteTextures();
    // The render target the GPU palette came from went back to the pool:
    // no later texture at that address is taken for it.
    void ForgetPaletteSource()
    {
        lastPaletteSource = nullptr;
        paletteTextureStale = true;
    }

    // A draw (last use number draw) wrote target: when the GPU palette came
    // from it and was read before, the palette must be read again.
    void NoteDrawIntoPaletteSource(const GSTexture* target, int64_t draw)
    {
        if (!target || target != lastPaletteSource || paletteSourceDraw >= draw)
            return;
        paletteSourceDraw = draw;
        paletteTextureStale = true;
    }

    uint16_t* ClutBuffer() const { return clutBuffer; }
    uint32_t* Palette32() const { return palette32; }
    uint64_t* PalettePairs() const { return palettePairs; }
    GSTexture* CurrentPaletteTexture() const { return currentPaletteTexture; }
    GSTexture* LastPaletteSource() const { return lastPaletteSource; }
    uint32_t GetCbp0() const { return cbp0; }
    uint32_t GetCbp1() const { return cbp1; }
    const ReadState& GetReadState() const { return readState; }

private:
    // Routines by storage mode (TEX0 CSM 0 "Csm1", CSM 1 "Csm2"), CLUT format
    // and entry count.
    void WriteNothing(const TEX0Register&, const TEXCLUTRegister&) {}
    void WriteCsm1C32x256(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm1C32x16(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm1C16x256(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm1C16x16(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm2C32x256(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm2C32x16(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm2C16x256(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm2C16x16(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm2C16Sx256(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void WriteCsm2C16Sx16(const TEX0Register& tex0, const TEXCLUTRegister& texclut);
    void FillWriteRoutines();

    // TEX0 bits 37-60: CBP, CPSM, CSM and CSA.
    static constexpr uint64_t kTex0ClutFields = ((uint64_t{1} << 24) - 1) << 37;

    void ExpandPalette(const TEX0Register& tex0, const TEXARegister& texa);
    void UpdateGpuPalette(const TEX0Register& tex0);

    GSLocalMemory& localMemory;
    uint32_t cbp0 = 0, cbp1 = 0;
    // One 8,192-byte allocation: 1,024 CLUT entries, the 256-entry 32-bit
    // palette and the 4-bit pair table.
    uint16_t* clutBuffer = nullptr;
    uint32_t* palette32 = nullptr;
    uint64_t* palettePairs = nullptr;
    WriteState writeState;
    ReadState readState;
    GSTexture* paletteTexture16 = nullptr;  // owned, 16 x 1
    GSTexture* paletteTexture256 = nullptr;  // owned, 256 x 1
    GSTexture* currentPaletteTexture = nullptr;
    GSTexture* lastPaletteSource = nullptr;  // not owned
    int32_t lastPaletteOffset[2] = {0, 0};
    bool paletteTextureStale = true;
    int64_t paletteSourceDraw = 0;  // the draw number the palette source was last written at
    WriteRoutine writeRoutines[2][16][64];
};
