// The 128-bit GIF tag that opens every GIF packet, decoded in one place for
// everything that walks packets: the GS, the runtime's GS device, VIF1 DIRECT,
// VU1 XGKICK and the traces. Header-only, so every layer may include it.
#pragma once

#include "UnalignedWords.h"

#include <cstdint>

inline constexpr uint32_t kGifFlgPacked = 0;
inline constexpr uint32_t kGifFlgReglist = 1;
inline constexpr uint32_t kGifFlgImage = 2;
// The GS reads FLG 3 as IMAGE; VIF1 and XGKICK stop on it as a fault.
inline constexpr uint32_t kGifFlgDisabled = 3;

struct GifTag {
    static constexpr uint32_t kBytes = 16;

    uint64_t lo = 0;
    uint64_t hi = 0;

    static GifTag read(const void* bytes)
    {
        const uint8_t* at = static_cast<const uint8_t*>(bytes);
        return GifTag{load64(at), load64(at + 8)};
    }
    // Only the low half: what the size of the packet depends on.
    static constexpr GifTag fromLow(uint64_t low) { return GifTag{low, 0}; }

    constexpr uint32_t nloop() const { return uint32_t(lo & 0x7FFF); }
    constexpr bool eop() const { return (lo >> 15) & 1; }
    constexpr bool pre() const { return (lo >> 46) & 1; }
    constexpr uint32_t prim() const { return uint32_t(lo >> 47) & 0x7FF; }
    constexpr uint32_t flg() const { return uint32_t(lo >> 58) & 3; }
    constexpr bool isImage() const { return flg() >= kGifFlgImage; }
    // NREG 0 means 16 registers a loop.
    constexpr uint32_t nreg() const
    {
        const uint32_t n = uint32_t(lo >> 60);
        return n ? n : 16;
    }
    // The register code of position i (0 to 15) in the REGS field.
    constexpr uint32_t reg(uint32_t i) const { return uint32_t(hi >> (4 * i)) & 0xF; }

    // 16-byte units of data after the tag: PACKED one a register, REGLIST two
    // registers a unit (an odd count pads the last unit), IMAGE NLOOP units.
    constexpr uint64_t dataQwords() const
    {
        const uint64_t registers = uint64_t(nloop()) * nreg();
        if (flg() == kGifFlgPacked)
            return registers;
        if (flg() == kGifFlgReglist)
            return (registers + 1) / 2;
        return nloop();
    }
    constexpr uint64_t dataBytes() const { return dataQwords() * 16; }
};
