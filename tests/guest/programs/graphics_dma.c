/* Builds a VIF1 chain in RDRAM (UNPACK, MPG, MSCAL, MSKPATH3, DIRECT) and a
   GIF chain in the scratchpad, starts them with CHCR stores the way a game's
   DMA library does, and counts the channels' completions in a DMAC handler.
   The PATH3 packet goes out while MSKPATH3 masks the path, so it is held
   until the second VIF1 chain lowers the mask. */
#include "dma_channels.h"
#include "graphics_dma_api.h"
#include "kernel.h"

#define DMAC_VIF1 1
#define DMAC_GIF 2

/* Qword-aligned command streams and tags, as the DMA controller needs them. */
static unsigned vifA[32] __attribute__((aligned(16)));
static unsigned vifB[16] __attribute__((aligned(16)));
static unsigned chainA[8] __attribute__((aligned(16)));
static unsigned chainB[8] __attribute__((aligned(16)));

static volatile int completions[3];

static int dmac_handler(int channel, void *argument)
{
    (void)argument;
    if (channel >= 0 && channel < 3)
        completions[channel]++;
    gd_record(100 + channel);
    return 0;
}

static void tag(unsigned *at, unsigned qwc, unsigned id, const void *addr)
{
    at[0] = TAG_LO(qwc, id);
    at[1] = (unsigned)addr;
    at[2] = 0;
    at[3] = 0;
}

static void build_vif_a(void)
{
    unsigned *p = vifA;
    *p++ = VIF(0x01, 0, 0x0101);         /* STCYCL 1,1 */
    *p++ = VIF(0x6C, 2, 0x010);          /* UNPACK V4-32, two qwords at 0x10 */
    for (int i = 0; i < 8; ++i)
        *p++ = 0x1000 + i;
    *p++ = VIF(0x4A, 2, 0);              /* MPG, two instruction pairs at 0 */
    *p++ = 0x11111111;
    *p++ = 0x22222222;
    *p++ = 0x33333333;
    *p++ = 0x44444444;
    *p++ = VIF(0x03, 0, 0x200);          /* BASE */
    *p++ = VIF(0x02, 0, 0x100);          /* OFFSET */
    *p++ = VIF(0x14, 0, 0);              /* MSCAL at 0 */
    *p++ = VIF(0x06, 0, 0x8000);         /* MSKPATH3 on */
    while ((p - vifA) % 4)
        *p++ = 0;
}

static void build_vif_b(void)
{
    unsigned *p = vifB;
    *p++ = 0;
    *p++ = 0;
    *p++ = 0;
    *p++ = VIF(0x50, 0, 2);              /* DIRECT, two qwords */
    *p++ = 1 | 0x8000;                   /* GIF tag: PACKED, NLOOP 1, EOP, NREG 1 */
    *p++ = 1u << 28;
    *p++ = 0x0E;                         /* A+D */
    *p++ = 0;
    *p++ = 0xABCD;                       /* A+D data */
    *p++ = 0;
    *p++ = 0x3F;                         /* register address */
    *p++ = 0;
    *p++ = VIF(0x06, 0, 0);              /* MSKPATH3 off */
    *p++ = VIF(0x14, 0, 0);              /* MSCAL at 0 again */
    *p++ = 0;
    *p++ = 0;
}

static void build_gif_chain_in_scratchpad(void)
{
    volatile unsigned *spr = (volatile unsigned *)0x70000000;
    spr[0] = TAG_LO(2, TAG_CNT);
    spr[1] = spr[2] = spr[3] = 0;
    spr[4] = 1 | 0x8000;                 /* GIF tag: IMAGE, NLOOP 1, EOP */
    spr[5] = 2u << 26;
    spr[6] = spr[7] = 0;
    spr[8] = 0x55555555;
    spr[9] = 0x66666666;
    spr[10] = 0x77777777;
    spr[11] = 0x88888888;
    spr[12] = TAG_LO(0, TAG_END);
    spr[13] = spr[14] = spr[15] = 0;
}

int main(void)
{
    AddDmacHandler(DMAC_VIF1, dmac_handler, 0, 0);
    AddDmacHandler(DMAC_GIF, dmac_handler, 0, 0);
    EnableDmac(DMAC_VIF1);
    EnableDmac(DMAC_GIF);

    build_vif_a();
    build_vif_b();
    tag(chainA, sizeof(vifA) / 16, TAG_REF, vifA);
    tag(chainA + 4, 0, TAG_END, 0);
    tag(chainB, sizeof(vifB) / 16, TAG_REF, vifB);
    tag(chainB + 4, 0, TAG_END, 0);
    build_gif_chain_in_scratchpad();

    D_CTRL = 1;
    D1_TADR = (unsigned)chainA;
    D1_CHCR = CHAIN_START;
    gd_record(1);
    D2_TADR = 0x80000000;                /* the scratchpad */
    D2_CHCR = CHAIN_START;
    gd_record(2);
    D1_TADR = (unsigned)chainB;
    D1_CHCR = CHAIN_START;
    gd_record(3);

    gd_record(completions[DMAC_VIF1]);
    gd_record(completions[DMAC_GIF]);
    gd_stop();
    return 0;
}
