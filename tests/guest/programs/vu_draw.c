/* The vertex transform microprogram drawing on screen: the GS set up for a
   256 x 64 picture as the GS drawing program does, a background by PATH3,
   then two triangles that VU1 transforms and XGKICKs on PATH1 (the VIF1
   stream of the transform program, with a matrix that puts them inside the
   picture). It then waits the V-blanks its host asks for, so that a window
   shows the picture, and ends its run. */
#define GS_DRAW_WIDTH 256
#define GS_DRAW_HEIGHT 64
#include "kernel.h"
#include "libgraph.h"
#include "gs_draw_show.h"
#include "vu_transform_stream.h"

#define CHCR_STR 0x100

/* Pixel (4x + 60, 40 - 2y), in the drawing area's offset coordinates. */
static const float matrix[4][4] = {
    {4, 0, 0, 0}, {0, -2, 0, 0}, {0, 0, 0.5f, 0}, {60 + 2048 - GS_DRAW_WIDTH / 2, 40 + 2048 - GS_DRAW_HEIGHT / 2, 8, 1}};
static const float positions[BATCHES][VERTICES][3] = {
    {{0, 0, 0}, {10, 4, 2}, {-6, 12.5f, 8}},
    {{1, 1, 1}, {30, -20, 4}, {7, 3, 0}},
};
static const unsigned colours[BATCHES][VERTICES][4] = {
    {{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}},
    {{255, 255, 0, 128}, {0, 255, 255, 128}, {255, 0, 255, 128}},
};

static unsigned long long packet[2 * 32] __attribute__((aligned(16)));
static unsigned vif[192] __attribute__((aligned(16)));
static unsigned vifChain[8] __attribute__((aligned(16)));

int main(void)
{
    sceGsResetGraph(0, 0, 2, 0);
    gs_show_display();

    struct GsPacket p;
    gs_begin(&p, packet);
    gs_default_draw_env(&p);
    gs_ad(&p, GS_PRIM, 6);
    gs_ad(&p, GS_RGBAQ, gs_rgba(20, 30, 60, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(0, 0, 0));
    gs_ad(&p, GS_XYZ2, gs_xyz(256, 64, 0));
    gs_send(&p);
    sceGsSyncPath(0, 0);

    unsigned *end = put_transform_stream(vif, matrix, positions, colours);
    while ((end - vif) % 4)
        *end++ = VIF(VIF_NOP, 0, 0);
    /* REF to the stream, then END. */
    vifChain[0] = (unsigned)(end - vif) / 4 | 3u << 28;
    vifChain[1] = (unsigned)vif;
    vifChain[4] = 7u << 28;
    D_CTRL = 1;
    D1_TADR = (unsigned)vifChain;
    D1_CHCR = 0x104; /* chain, STR */
    while (D1_CHCR & CHCR_STR)
        ;

    gs_show_until_stop();
    return 0;
}
