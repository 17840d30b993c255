#include "GSPsm.h"

const char* GSPsmName(uint32_t psm)
{
    switch (psm) {
    case PSM_C_32: return "C_32";
    case PSM_C_24: return "C_24";
    case PSM_C_16: return "C_16";
    case PSM_C_16S: return "C_16S";
    case PSM_PS24: return "PS24";
    case PSM_P_8: return "P_8";
    case PSM_P_4: return "P_4";
    case PSM_P_8H: return "P_8H";
    case PSM_P_4HL: return "P_4HL";
    case PSM_P_4HH: return "P_4HH";
    case PSM_Z_32: return "Z_32";
    case PSM_Z_24: return "Z_24";
    case PSM_Z_16: return "Z_16";
    case PSM_Z_16S: return "Z_16S";
    default: return "BAD_PSM";
    }
}

bool GSPsmIsValid(uint32_t psm)
{
    return GSPsmName(psm)[0] != 'B';
}
