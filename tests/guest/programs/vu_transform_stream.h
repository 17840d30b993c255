/* The VIF1 stream that feeds the vertex transform microprogram: the matrix
   and the GIF tag by UNPACK, the microprogram by MPG, then per batch ITOP,
   the V3-32 positions and V4-32 colours into the TOPS double buffer and an
   MSCAL. Shared by the programs that run it. */
#ifndef LYRPORT_VU_TRANSFORM_STREAM_H
#define LYRPORT_VU_TRANSFORM_STREAM_H

#include "dma_channels.h"

#define VERTICES 3
#define BATCHES 2
/* Where the microprogram expects its inputs (quadwords). */
#define MATRIX_QW 0
#define TAG_QW 4

extern const unsigned vu_transform_microcode_pairs;
extern const unsigned vu_transform_microcode[];

static void gif_tag(unsigned *at)
{
    /* PACKED, NLOOP = VERTICES, EOP, PRE with a triangle, NREG 2: RGBAQ, XYZ2. */
    at[0] = VERTICES | 0x8000u;
    at[1] = (1u << 14) | (3u << 15) | (2u << 28);
    at[2] = 0x51;
    at[3] = 0;
}

static unsigned *put_floats(unsigned *p, const float *values, int count)
{
    for (int i = 0; i < count; ++i) {
        union { float f; unsigned u; } bits;
        bits.f = values[i];
        *p++ = bits.u;
    }
    return p;
}

/* Writes the stream at p; returns where it ends. */
static unsigned *put_transform_stream(unsigned *p, const float matrix[4][4],
                                      const float positions[BATCHES][VERTICES][3],
                                      const unsigned colours[BATCHES][VERTICES][4])
{
    unsigned *const start = p;
    *p++ = VIF(VIF_STCYCL, 0, 0x0101);
    *p++ = VIF(VIF_UNPACK_V4_32, 5, MATRIX_QW);
    p = put_floats(p, &matrix[0][0], 16);
    gif_tag(p);
    p += 4;
    /* MPG data on an 8-byte boundary. */
    if (((p - start) & 1) == 0)
        *p++ = VIF(VIF_NOP, 0, 0);
    *p++ = VIF(VIF_MPG, vu_transform_microcode_pairs, 0);
    for (unsigned i = 0; i < 2 * vu_transform_microcode_pairs; ++i)
        *p++ = vu_transform_microcode[i];
    *p++ = VIF(VIF_BASE, 0, 0x10);
    *p++ = VIF(VIF_OFFSET, 0, 0x180);
    for (int b = 0; b < BATCHES; ++b) {
        *p++ = VIF(VIF_ITOP, 0, VERTICES);
        *p++ = VIF(VIF_UNPACK_V3_32, VERTICES, UNPACK_TOPS | 0);
        p = put_floats(p, &positions[b][0][0], 3 * VERTICES);
        *p++ = VIF(VIF_UNPACK_V4_32, VERTICES, UNPACK_TOPS | VERTICES);
        for (int v = 0; v < VERTICES; ++v)
            for (int c = 0; c < 4; ++c)
                *p++ = colours[b][v][c];
        *p++ = VIF(VIF_MSCAL, 0, 0);
    }
    return p;
}

#endif
