// The GS's pixel storage mode codes (6 bits), header-only: the runtime's GS
// device names its formats by them too.
#pragma once

#include <cstdint>

enum GSPsm : uint32_t {
    PSM_C_32 = 0x00,
    PSM_C_24 = 0x01,
    PSM_C_16 = 0x02,
    PSM_C_16S = 0x0A,
    PSM_PS24 = 0x12,
    PSM_P_8 = 0x13,
    PSM_P_4 = 0x14,
    PSM_P_8H = 0x1B,
    PSM_P_4HL = 0x24,
    PSM_P_4HH = 0x2C,
    PSM_Z_32 = 0x30,
    PSM_Z_24 = 0x31,
    PSM_Z_16 = 0x32,
    PSM_Z_16S = 0x3A,
};
