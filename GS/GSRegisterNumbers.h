// The numbers by which A+D and REGLIST data address the GS registers, the
// register descriptors of PACKED data, the directions of TRXDIR and the
// offsets of the privileged registers. Header-only: the GS state's handler
// tables, the runtime's GS device and memory map, the bridge and the packets
// the runtime builds use the same numbers.
#pragma once

#include <cstdint>

namespace gs_registers {

// 0x11 writes RGBAQ as 0x01 does.
enum GSRegisterNumber : uint8_t {
    kRegPrim = 0x00, kRegRgbaq = 0x01, kRegSt = 0x02, kRegUv = 0x03, kRegXyzf2 = 0x04, kRegXyz2 = 0x05,
    kRegTex0_1 = 0x06, kRegTex0_2 = 0x07, kRegClamp1 = 0x08, kRegClamp2 = 0x09, kRegFog = 0x0A,
    kRegXyzf3 = 0x0C, kRegXyz3 = 0x0D, kRegRgbaqAlias = 0x11, kRegTex1_1 = 0x14, kRegTex1_2 = 0x15,
    kRegTex2_1 = 0x16, kRegTex2_2 = 0x17, kRegXyoffset1 = 0x18, kRegXyoffset2 = 0x19, kRegPrmodecont = 0x1A,
    kRegPrmode = 0x1B, kRegTexclut = 0x1C, kRegScanmsk = 0x22, kRegMiptbp1_1 = 0x34, kRegMiptbp1_2 = 0x35,
    kRegMiptbp2_1 = 0x36, kRegMiptbp2_2 = 0x37, kRegTexa = 0x3B, kRegFogcol = 0x3D, kRegTexflush = 0x3F,
    kRegScissor1 = 0x40, kRegScissor2 = 0x41, kRegAlpha1 = 0x42, kRegAlpha2 = 0x43, kRegDimx = 0x44,
    kRegDthe = 0x45, kRegColclamp = 0x46, kRegTest1 = 0x47, kRegTest2 = 0x48, kRegPabe = 0x49, kRegFba1 = 0x4A,
    kRegFba2 = 0x4B, kRegFrame1 = 0x4C, kRegFrame2 = 0x4D, kRegZbuf1 = 0x4E, kRegZbuf2 = 0x4F,
    kRegBitbltbuf = 0x50, kRegTrxpos = 0x51, kRegTrxreg = 0x52, kRegTrxdir = 0x53, kRegHwreg = 0x54,
    kRegSignal = 0x60, kRegFinish = 0x61, kRegLabel = 0x62
};

// PACKED descriptors 0 to 10 write the register of the same number.
enum GSPackedDescriptor : uint8_t {
    kPackedPrim = 0x0, kPackedRgbaq = 0x1, kPackedSt = 0x2, kPackedUv = 0x3, kPackedXyzf2 = 0x4, kPackedXyz2 = 0x5,
    kPackedTex0_1 = 0x6, kPackedTex0_2 = 0x7, kPackedClamp1 = 0x8, kPackedClamp2 = 0x9, kPackedFog = 0xA,
    kPackedXyzf3 = 0xC, kPackedXyz3 = 0xD, kPackedAd = 0xE, kPackedNop = 0xF
};

}  // namespace gs_registers

// TRXDIR's XDIR: the direction of an image transfer, or none.
enum GSTransferDirection : uint32_t { kXdirHostToLocal = 0, kXdirLocalToHost = 1, kXdirLocalToLocal = 2, kXdirOff = 3 };

// The privileged registers: offsets from 0x12000000 of the 64-bit registers
// in their 8 KiB block.
namespace gs_privileged {

inline constexpr uint32_t kPmode = 0x0000, kSmode1 = 0x0010, kSmode2 = 0x0020, kSrfsh = 0x0030, kSynch1 = 0x0040,
                          kSynch2 = 0x0050, kSyncv = 0x0060, kDispfb1 = 0x0070, kDisplay1 = 0x0080,
                          kDispfb2 = 0x0090, kDisplay2 = 0x00A0, kExtbuf = 0x00B0, kExtdata = 0x00C0,
                          kExtwrite = 0x00D0, kBgcolor = 0x00E0, kCsr = 0x1000, kImr = 0x1010, kBusdir = 0x1040,
                          kSiglblid = 0x1080;
inline constexpr uint32_t kBlockBytes = 0x2000;

}  // namespace gs_privileged
