/* The DMA channel registers the guest graphics programs start (VIF1, GIF,
   the controller), the source chain tags they build, and the VIF codes of
   their VIF1 streams. */
#ifndef LYRPORT_DMA_CHANNELS_H
#define LYRPORT_DMA_CHANNELS_H

#define REG(address) (*(volatile unsigned *)(address))
#define D1_CHCR REG(0x10009000)
#define D1_TADR REG(0x10009030)
#define D2_CHCR REG(0x1000A000)
#define D2_TADR REG(0x1000A030)
#define D_CTRL REG(0x1000E000)

#define CHAIN_START 0x104 /* MOD chain, STR */
#define TAG_LO(qwc, id) ((unsigned)(qwc) | ((unsigned)(id) << 28))
enum { TAG_CNT = 1, TAG_REF = 3, TAG_END = 7 };

#define VIF(cmd, num, imm) (((unsigned)(cmd) << 24) | ((unsigned)(num) << 16) | (unsigned)(imm))
enum { VIF_NOP = 0x00, VIF_STCYCL = 0x01, VIF_OFFSET = 0x02, VIF_BASE = 0x03, VIF_ITOP = 0x04, VIF_MSCAL = 0x14,
       VIF_MPG = 0x4A, VIF_UNPACK_V3_32 = 0x68, VIF_UNPACK_V4_32 = 0x6C };
#define UNPACK_TOPS 0x8000

#endif
