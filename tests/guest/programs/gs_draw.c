/* Resets the GS through the library, sets the default drawing environment for
   a 256 x 64 picture, uploads an 8 x 8 8-bit texture and its 16-colour CLUT by
   PATH3 image transfers, draws flat, Gouraud, textured and blended primitives
   through a GIF DMA chain, and reads a 16 x 16 rectangle back. It then waits
   the V-blanks its host asks for, so that a window shows the picture, and ends
   its run. */
#define GS_DRAW_WIDTH 256
#define GS_DRAW_HEIGHT 64
#include "gs_draw_program.h"

enum { kTextureBlock = 0x1000, kClutBlock = 0x1100 };

static unsigned long long packet[2 * 160] __attribute__((aligned(16)));
static unsigned char texture[64];
static unsigned clut[16];

int main(void)
{
    sceGsResetGraph(0, 0, 2, 0);
    gs_show_display();

    for (int i = 0; i < 64; ++i)
        texture[i] = (unsigned char)(((i >> 3) + (i & 7)) & 15);
    for (int i = 0; i < 16; ++i)
        clut[i] = (unsigned)(i * 16) | (unsigned)(255 - i * 16) << 8 | 0x40u << 16 | 0x80u << 24;

    struct GsPacket p;
    gs_begin(&p, packet);
    gs_default_draw_env(&p);
    upload(&p, kTextureBlock, 1, 0x13, 8, 8, texture, sizeof texture);
    upload(&p, kClutBlock, 1, 0x00, 8, 2, clut, sizeof clut);
    gs_ad(&p, GS_TEXFLUSH, 0);

    /* Flat background, then a Gouraud triangle. */
    gs_ad(&p, GS_PRIM, 6);
    sprite(&p, 0, 0, 256, 64, gs_rgba(20, 30, 60, 128));
    gs_ad(&p, GS_PRIM, 3 | 1 << 3);
    gs_ad(&p, GS_RGBAQ, gs_rgba(255, 0, 0, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(8, 56, 0));
    gs_ad(&p, GS_RGBAQ, gs_rgba(0, 255, 0, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(40, 4, 0));
    gs_ad(&p, GS_RGBAQ, gs_rgba(0, 0, 255, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(72, 56, 0));

    /* The texture through its CLUT (CLD 1), 4 x magnified, DECAL. */
    gs_ad(&p, GS_TEX0_1, kTextureBlock | 1ull << 14 | 0x13ull << 20 | 3ull << 26 | 3ull << 30 | 1ull << 35 |
                             (unsigned long long)kClutBlock << 37 | 1ull << 61);
    gs_ad(&p, GS_PRIM, 6 | 1 << 4 | 1 << 8);
    gs_ad(&p, GS_UV, 0);
    gs_ad(&p, GS_XYZ2, gs_xyz(96, 16, 0));
    gs_ad(&p, GS_UV, 8 * 16 | (8 * 16) << 16);
    gs_ad(&p, GS_XYZ2, gs_xyz(128, 48, 0));

    /* A half-transparent white bar over all of them: Cs x As + Cd x (1 - As). */
    gs_ad(&p, GS_ALPHA_1, 0x44);
    gs_ad(&p, GS_PRIM, 6 | 1 << 6);
    sprite(&p, 24, 24, 232, 40, gs_rgba(255, 255, 255, 64));
    gs_send(&p);

    /* Read back the 16 x 16 where the triangle and the bar meet. */
    gs_draw_finish();
    return 0;
}
