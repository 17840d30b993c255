/* Uploads the vertex transform microprogram by VIF1 MPG, unpacks two batches
   of three vertices (V3-32 positions, V4-32 colours) into the TOPS double
   buffer and starts each with MSCAL; VU1 transforms them and XGKICKs one GIF
   packet per batch. Then the same two packets, computed here on the EE, go
   out on PATH3 as the reference. Last, with VU1's D-bit stop enabled, a second
   microprogram stops on its D bit, which VPU_STAT shows. */
#include "dma_channels.h"
#include "graphics_dma_api.h"
#include "vu_transform_api.h"
#include "vu_transform_stream.h"

extern const unsigned vu_dstop_microcode_pairs;
extern const unsigned vu_dstop_microcode[];
#define DSTOP_ADDRESS 0x800

static const float matrix[4][4] = {{2, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0.5f, 0}, {100, 200, 8, 1}};
static const float positions[BATCHES][VERTICES][3] = {
    {{0, 0, 0}, {10, 4, 2}, {-6, 12.5f, 8}},
    {{1, 1, 1}, {30, -20, 4}, {7, 3, 0}},
};
static const unsigned colours[BATCHES][VERTICES][4] = {
    {{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}},
    {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}},
};

static unsigned vif[192] __attribute__((aligned(16)));
static unsigned vifChain[8] __attribute__((aligned(16)));
/* Tag, then RGBAQ and XYZ2 per vertex. */
static unsigned reference[BATCHES][4 + 8 * VERTICES] __attribute__((aligned(16)));
static unsigned gifChain[12] __attribute__((aligned(16)));

static void dma_tag(unsigned *at, unsigned qwc, unsigned id, const void *addr)
{
    at[0] = TAG_LO(qwc, id);
    at[1] = (unsigned)addr;
    at[2] = 0;
    at[3] = 0;
}

static unsigned build_vif(void)
{
    unsigned *p = put_transform_stream(vif, matrix, positions, colours);
    if (((p - vif) & 1) == 0)
        *p++ = VIF(VIF_NOP, 0, 0);
    *p++ = VIF(VIF_MPG, vu_dstop_microcode_pairs, DSTOP_ADDRESS / 8);
    for (unsigned i = 0; i < 2 * vu_dstop_microcode_pairs; ++i)
        *p++ = vu_dstop_microcode[i];
    *p++ = VIF(VIF_MSCAL, 0, DSTOP_ADDRESS / 8);
    while ((p - vif) % 4)
        *p++ = VIF(VIF_NOP, 0, 0);
    return (unsigned)(p - vif) / 4;
}

static void build_reference(void)
{
    for (int b = 0; b < BATCHES; ++b) {
        unsigned *p = reference[b];
        gif_tag(p);
        p += 4;
        for (int v = 0; v < VERTICES; ++v) {
            for (int c = 0; c < 4; ++c)
                *p++ = colours[b][v][c];
            const float *pos = positions[b][v];
            for (int c = 0; c < 4; ++c) {
                const float t = matrix[0][c] * pos[0] + matrix[1][c] * pos[1] + matrix[2][c] * pos[2] + matrix[3][c];
                *p++ = (unsigned)(int)(t * 16.0f);
            }
        }
    }
}

int main(void)
{
    const unsigned vifQwords = build_vif();
    build_reference();
    dma_tag(vifChain, vifQwords, TAG_REF, vif);
    dma_tag(vifChain + 4, 0, TAG_END, 0);
    dma_tag(gifChain, sizeof(reference[0]) / 16, TAG_REF, reference[0]);
    dma_tag(gifChain + 4, sizeof(reference[1]) / 16, TAG_REF, reference[1]);
    dma_tag(gifChain + 8, 0, TAG_END, 0);

    vt_enable_dstop();
    D_CTRL = 1;
    D1_TADR = (unsigned)vifChain;
    D1_CHCR = CHAIN_START;
    gd_record(1);
    vt_record_vpu_stat();
    D2_TADR = (unsigned)gifChain;
    D2_CHCR = CHAIN_START;
    gd_record(2);
    gd_stop();
    return 0;
}
