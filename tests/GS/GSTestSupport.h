// Shared helpers of the GS local-memory tests: one GSLocalMemory for the whole
// test program (only one wrapped mapping may exist at a time), register
// builders and random fills.
#pragma once

#include "GSLocalMemory.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace gstest {

GSLocalMemory& Memory();

inline void FillRandom(GSLocalMemory& mem, uint32_t seed)
{
    std::mt19937 rng(seed);
    uint32_t* words = mem.Words();
    for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
        words[i] = rng();
}

inline std::vector<uint8_t> Snapshot(const GSLocalMemory& mem)
{
    return std::vector<uint8_t>(mem.memoryBase, mem.memoryBase + kGSMemorySize);
}
inline void Restore(GSLocalMemory& mem, const std::vector<uint8_t>& image)
{
    std::memcpy(mem.memoryBase, image.data(), kGSMemorySize);
}

inline BITBLTBUFRegister Bitbltbuf(uint32_t dbp, uint32_t dbw, uint32_t dpsm, uint32_t sbp, uint32_t sbw,
                                   uint32_t spsm)
{
    BITBLTBUFRegister r;
    r.DBP = dbp;
    r.DBW = dbw;
    r.DPSM = dpsm;
    r.SBP = sbp;
    r.SBW = sbw;
    r.SPSM = spsm;
    return r;
}
inline TRXPOSRegister Trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy)
{
    TRXPOSRegister r;
    r.SSAX = sx;
    r.SSAY = sy;
    r.DSAX = dx;
    r.DSAY = dy;
    return r;
}
inline TRXREGRegister Trxreg(uint32_t w, uint32_t h)
{
    TRXREGRegister r;
    r.RRW = w;
    r.RRH = h;
    return r;
}

inline constexpr uint32_t kValidPsms[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S, PSM_P_8,  PSM_P_4,  PSM_P_8H,
                                          PSM_P_4HL, PSM_P_4HH, PSM_Z_32, PSM_Z_24, PSM_Z_16, PSM_Z_16S};

}  // namespace gstest
