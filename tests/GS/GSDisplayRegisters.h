// Builders of the display registers DISPLAY and DISPFB for the display
// tests.
#pragma once

#include "GSRegisters.h"

#include <cstdint>

namespace gsdisplay {

inline uint64_t Display(uint32_t dx, uint32_t dy, uint32_t dw, uint32_t dh, uint32_t magh = 3, uint32_t magv = 0)
{
    DISPLAYRegister d;
    d.DX = dx, d.DY = dy, d.DW = dw - 1, d.DH = dh - 1, d.MAGH = magh, d.MAGV = magv;
    return d.u64;
}
inline uint64_t Dispfb(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx = 0, uint32_t dby = 0)
{
    DISPFBRegister f;
    f.FBP = fbp, f.FBW = fbw, f.PSM = psm, f.DBX = dbx, f.DBY = dby;
    return f.u64;
}

} // namespace gsdisplay
