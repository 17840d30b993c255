// The CLUT image the GPU palette tests store: where entry e of a CSM 0 CLUT
// sits in its buffer, and a distinct colour per entry as GS memory and as a
// target of the CLUT's format hold it.
#pragma once

#include "GSPsm.h"
#include "GSRegisters.h"

#include <cstdint>
#include <utility>

// 8 x 2 for 16 entries; for 256, a 16 x 16 block in which entries 8-15 and
// 16-23 of every 32 trade places.
inline std::pair<int32_t, int32_t> ClutImagePosition(uint32_t e, uint32_t count)
{
    if (count == 16)
        return {static_cast<int32_t>(e % 8), static_cast<int32_t>(e / 8)};
    const uint32_t j = (e & ~0x18u) | ((e & 8) << 1) | ((e & 16) >> 1);
    return {static_cast<int32_t>(j % 16), static_cast<int32_t>(j / 16)};
}

struct ClutImageEntry {
    uint32_t stored;  // the pixel in GS memory, in the CLUT's format
    uint32_t held;    // the target's 32-bit texel: five bits shifted up, alpha 0x80 for bit 15
};

inline ClutImageEntry ClutImageColour(uint32_t cpsm, uint32_t e)
{
    if (cpsm == PSM_C_32) {
        const uint32_t v = 0x01000000u * (e & 0x7F) | (e << 8) | (255 - e) | 0x00010000u;
        return {v, v};
    }
    const uint32_t r = e & 31, g = (e * 7) & 31, b = (e >> 3) & 31, a = e & 1;
    return {r | (g << 5) | (b << 10) | (a << 15), (r << 3) | (g << 11) | (b << 19) | (a ? 0x80000000u : 0)};
}

// A TEX0 that loads the CLUT (CLD 1).
inline TEX0Register ClutLoadTex0(uint32_t psm, uint32_t cbp, uint32_t cpsm, uint32_t csa, uint32_t csm = 0)
{
    TEX0Register t;
    t.PSM = psm;
    t.CBP = cbp;
    t.CPSM = cpsm;
    t.CSA = csa;
    t.CSM = csm;
    t.CLD = 1;
    return t;
}
