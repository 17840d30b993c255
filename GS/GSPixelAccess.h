// Extraction and insertion of one pixel by format, at a pixel index in the
// format's unit. Internal to the local-memory code (and the hardware
// renderer's fills, which pack colours the same way).
#pragma once

#include "GSLocalMemory.h"

namespace GSPixelAccess {

struct Unit32 {
    static uint32_t Read(const GSLocalMemory& m, uint32_t i) { return m.Words()[i]; }
    static void Write(GSLocalMemory& m, uint32_t i, uint32_t v) { m.Words()[i] = v; }
};
struct Unit24 {
    static uint32_t Read(const GSLocalMemory& m, uint32_t i) { return m.Words()[i] & 0x00FFFFFF; }
    static void Write(GSLocalMemory& m, uint32_t i, uint32_t v)
    {
        uint32_t& w = m.Words()[i];
        w = (w & 0xFF000000) | (v & 0x00FFFFFF);
    }
};
struct Unit16 {
    static uint32_t Read(const GSLocalMemory& m, uint32_t i) { return m.Halfwords()[i]; }
    static void Write(GSLocalMemory& m, uint32_t i, uint32_t v) { m.Halfwords()[i] = static_cast<uint16_t>(v); }
};
struct Unit8 {
    static uint32_t Read(const GSLocalMemory& m, uint32_t i) { return m.memoryBase[i]; }
    static void Write(GSLocalMemory& m, uint32_t i, uint32_t v) { m.memoryBase[i] = static_cast<uint8_t>(v); }
};
struct Unit4 {
    static uint32_t Read(const GSLocalMemory& m, uint32_t i) { return (m.memoryBase[i >> 1] >> ((i & 1) * 4)) & 0xF; }
    static void Write(GSLocalMemory& m, uint32_t i, uint32_t v)
    {
        uint8_t& b = m.memoryBase[i >> 1];
        const int shift = (i & 1) * 4;
        b = static_cast<uint8_t>((b & ~(0xF << shift)) | ((v & 0xF) << shift));
    }
};
template <int shift, uint32_t mask>
struct UnitHigh {
    static uint32_t Read(const GSLocalMemory& m, uint32_t i) { return (m.Words()[i] >> shift) & mask; }
    static void Write(GSLocalMemory& m, uint32_t i, uint32_t v)
    {
        uint32_t& w = m.Words()[i];
        w = (w & ~(mask << shift)) | ((v & mask) << shift);
    }
};
using Unit8H = UnitHigh<24, 0xFF>;
using Unit4HL = UnitHigh<24, 0xF>;
using Unit4HH = UnitHigh<28, 0xF>;

// Texel conversions to RGBA8.
struct Texel32 {
    static uint32_t Convert(const GSLocalMemory&, uint32_t v, const TEXARegister&) { return v; }
};
struct Texel24 {
    static uint32_t Convert(const GSLocalMemory&, uint32_t c, const TEXARegister& texa)
    {
        const uint32_t alpha = (texa.AEM && c == 0) ? 0 : static_cast<uint32_t>(texa.TA0);
        return c | alpha << 24;
    }
};
struct Texel16 {
    static uint32_t Convert(const GSLocalMemory&, uint32_t h, const TEXARegister& texa)
    {
        const uint32_t rgb = ((h & 0x1F) << 3) | (((h >> 5) & 0x1F) << 11) | (((h >> 10) & 0x1F) << 19);
        uint32_t alpha;
        if (h & 0x8000)
            alpha = static_cast<uint32_t>(texa.TA1);
        else
            alpha = (texa.AEM && h == 0) ? 0 : static_cast<uint32_t>(texa.TA0);
        return rgb | alpha << 24;
    }
};
struct TexelClut {
    static uint32_t Convert(const GSLocalMemory& m, uint32_t index, const TEXARegister&)
    {
        return m.clut.Palette32()[index & 0xFF];
    }
};

// The packing of each format that has its own: the format, its pixel unit,
// bits per pixel in a transfer, and its texel conversion.
template <uint32_t format, class U, int bitsPerPixel, class T>
struct Packing {
    static constexpr uint32_t kPsm = format;
    using Unit = U;
    static constexpr int kBits = bitsPerPixel;
    using Texel = T;
};

// Calls fn with the Packing of psm. PS24 and the invalid codes have no
// packing of their own: fn is not called and the answer is false.
template <class Fn>
bool WithPacking(uint32_t psm, Fn&& fn)
{
    switch (psm) {
    case PSM_C_32: fn(Packing<PSM_C_32, Unit32, 32, Texel32>{}); return true;
    case PSM_Z_32: fn(Packing<PSM_Z_32, Unit32, 32, Texel32>{}); return true;
    case PSM_C_24: fn(Packing<PSM_C_24, Unit24, 24, Texel24>{}); return true;
    case PSM_Z_24: fn(Packing<PSM_Z_24, Unit24, 24, Texel24>{}); return true;
    case PSM_C_16: fn(Packing<PSM_C_16, Unit16, 16, Texel16>{}); return true;
    case PSM_C_16S: fn(Packing<PSM_C_16S, Unit16, 16, Texel16>{}); return true;
    case PSM_Z_16: fn(Packing<PSM_Z_16, Unit16, 16, Texel16>{}); return true;
    case PSM_Z_16S: fn(Packing<PSM_Z_16S, Unit16, 16, Texel16>{}); return true;
    case PSM_P_8: fn(Packing<PSM_P_8, Unit8, 8, TexelClut>{}); return true;
    case PSM_P_4: fn(Packing<PSM_P_4, Unit4, 4, TexelClut>{}); return true;
    case PSM_P_8H: fn(Packing<PSM_P_8H, Unit8H, 8, TexelClut>{}); return true;
    case PSM_P_4HL: fn(Packing<PSM_P_4HL, Unit4HL, 4, TexelClut>{}); return true;
    case PSM_P_4HH: fn(Packing<PSM_P_4HH, Unit4HH, 4, TexelClut>{}); return true;
    default: return false;
    }
}

// RGBA8 to the 16-bit formats' 5-5-5-1.
inline uint32_t ColorTo16(uint32_t c)
{
    return ((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10) | ((c >> 31) << 15);
}

}  // namespace GSPixelAccess
