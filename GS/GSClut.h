// The GS colour look-up table kept inside GS local memory. This holds the
// buffers that the palette readers of local memory use; the CLD load logic
// and its expansion routines build on them.
#pragma once

#include <cstdint>

class GSLocalMemory;

class GSClut {
public:
    explicit GSClut(GSLocalMemory& localMemory);
    ~GSClut();
    GSClut(const GSClut&) = delete;
    GSClut& operator=(const GSClut&) = delete;

    // Fills 256 pair entries (low nibble first) from 16 palette entries.
    static void BuildPairTable(const uint32_t* palette, uint64_t* pairs);

    uint16_t* ClutBuffer() const { return clutBuffer; }
    uint32_t* Palette32() const { return palette32; }
    uint64_t* PalettePairs() const { return palettePairs; }

private:
    GSLocalMemory& localMemory;
    // One 8,192-byte allocation: 1,024 CLUT entries, the 256-entry 32-bit
    // palette and the 4-bit pair table.
    uint16_t* clutBuffer = nullptr;
    uint32_t* palette32 = nullptr;
    uint64_t* palettePairs = nullptr;
};
