/* Sends a small palette-textured scene to the GS through the GIF DMA channel:
   register set-up by A+D, a texture and a CLUT uploaded by IMAGE packets, a
   TEX0 that loads the CLUT, two sprites, a blend change and two triangles in
   the packed ST-RGBAQ-XYZ2 form, then a readback set-up. */
#include "gif_packets.h"
#include "graphics_dma_api.h"

#define TEX_BP 0x1000
#define CLUT_BP 0x2000

static unsigned packet[4 * 200] __attribute__((aligned(16)));
static unsigned chain[8] __attribute__((aligned(16)));

static void upload(unsigned dbp, unsigned psm, unsigned w, unsigned h, unsigned bytes, unsigned seed)
{
    upload_start(dbp, 1, psm, w, h, bytes);
    for (unsigned i = 0; i < bytes / 4; i++)
        *at++ = seed + i * 0x01010101u;
}

int main(void)
{
    at = packet;
    gif_tag(5, 0, 0, 0, 1, 0xE);
    ad(0x4C, 10u << 16, 0);              /* FRAME_1: FBP 0, FBW 10, C_32 */
    ad(0x40, 639u << 16, 447u << 16);    /* SCISSOR_1 */
    ad(0x18, 0, 0);                      /* XYOFFSET_1 */
    ad(0x47, 0, 0);                      /* TEST_1 */
    ad(0x4E, 0x100, 1);                  /* ZBUF_1, ZMSK */
    upload(TEX_BP, 0x13, 16, 16, 256, 0x03020100u);
    upload(CLUT_BP, 0x00, 16, 16, 1024, 0x80000000u);

    /* TEX0: P_8 16 x 16, decal with alpha, CLUT at CLUT_BP in C_32, CLD 1. */
    gif_tag(9, 0, 0, 0, 1, 0xE);
    ad(0x06, TEX_BP | (1u << 14) | (0x13u << 20) | (4u << 26) | (0u << 30), 1u | (1u << 2) | (1u << 3) | (CLUT_BP << 5) | (1u << 29));
    ad(0x00, 6 | 0x10 | 0x100, 0);       /* PRIM: sprite, textured, UV */
    ad(0x03, 0, 0);
    ad(0x05, 0, 0);
    ad(0x03, 0x100 | (0x100u << 16), 0);
    ad(0x05, 256 | (256u << 16), 0);
    ad(0x03, 0, 0);
    ad(0x05, 512, 0);
    ad(0x03, 0x100 | (0x100u << 16), 0);
    /* the last XYZ2 below completes the second sprite */
    gif_tag(2, 0, 0, 0, 1, 0xE);
    ad(0x05, 768 | (256u << 16), 0);
    ad(0x42, 0x44, 0);                   /* ALPHA_1 */

    /* Two triangles: ST, RGBAQ, XYZ2 per vertex, PRIM by PRE. */
    gif_tag(6, 1, 3 | 0x08 | 0x10 | 0x40, 0, 3, 0x512);
    for (unsigned v = 0; v < 6; v++) {
        unit(0x3F000000, 0x3F000000, 0x3F800000, 0);
        unit(0x40 + v, 0x80, 0x20, 0x80);
        unit(((v * 37) % 200) << 4, ((v * 53) % 200) << 4, 0, 0);
    }
    /* Readback set-up of the texture's first two rows. */
    gif_tag(4, 0, 0, 0, 1, 0xE);
    ad(0x50, TEX_BP | (1u << 16) | (0x13u << 24), 0);
    ad(0x51, 0, 0);
    ad(0x52, 16, 2);
    ad(0x53, 1, 0);

    chain[0] = TAG_LO((unsigned)(at - packet) / 4, TAG_REF);
    chain[1] = (unsigned)packet;
    chain[2] = chain[3] = 0;
    chain[4] = TAG_LO(0, TAG_END);
    chain[5] = chain[6] = chain[7] = 0;

    D_CTRL = 1;
    D2_TADR = (unsigned)chain;
    D2_CHCR = CHAIN_START;
    gd_record(1);
    gd_stop();
    return 0;
}
