// The display both vsync benches show: two 640 x 224 circuits, interlaced
// NTSC, PMODE with both circuits on and a fixed alpha.
#pragma once

#include "GS.h"

#include <cstdint>

inline void SetBenchDisplayRegisters(GSPrivilegedRegisters& r)
{
    r.PMODE = 3 | (0x80 << 8);
    r.SMODE1 = uint64_t{2} << 13;
    r.SMODE2 = 3;
    r.SYNCV = 1;
    const uint64_t display = 642 | (25u << 12) | (3u << 23) | (uint64_t{2559} << 32) | (uint64_t{223} << 44);
    r.DISPLAY1 = r.DISPLAY2 = display;
    r.DISPFB1 = 10u << 9;
    r.DISPFB2 = (10u << 9) | 100;
}
