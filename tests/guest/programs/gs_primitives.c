/* A 256 x 64 picture for the software renderer: a flat background, a Gouraud
   triangle, a palette sprite (4-bit texture, 16-colour CLUT), a modulated
   true-colour sprite, three mipmapped sprites (the draw's level, two levels
   blended, a level from Q) and a blended bar, then a 16 x 16 read-back. Every
   mipmap level holds the same four quadrants, so a nearest sample of any level
   has the colour of level 0 at that place: a renderer without mipmapping shows
   the same picture. It then waits the V-blanks its host asks for and ends. */
#define GS_DRAW_WIDTH 256
#define GS_DRAW_HEIGHT 64
#include "gs_draw_program.h"

enum {
    kPaletteBlock = 0x1000, kClutBlock = 0x1100, kMipBlock0 = 0x1200, kMipBlock1 = 0x1240, kMipBlock2 = 0x1280,
    kGradientBlock = 0x1300
};
enum { GS_ST = 0x02, GS_MIPTBP1_1 = 0x34 };
enum { kPsmCt32 = 0x00, kPsmT4 = 0x14 };

static unsigned long long packet[2 * 640] __attribute__((aligned(16)));
static unsigned char palette[32];
static unsigned clut[16];
static unsigned gradient[16 * 16];
static unsigned mip0[32 * 32], mip1[16 * 16], mip2[8 * 8];

/* A UV sprite over the whole of a texture of `texels` a side. */
static void textured_sprite(struct GsPacket *p, int x0, int y0, int x1, int y1, unsigned texels)
{
    gs_ad(p, GS_RGBAQ, gs_rgba(128, 128, 128, 128));
    gs_ad(p, GS_UV, 0);
    gs_ad(p, GS_XYZ2, gs_xyz(x0, y0, 0));
    gs_ad(p, GS_UV, texels * 16 | (texels * 16) << 16);
    gs_ad(p, GS_XYZ2, gs_xyz(x1, y1, 0));
}

static void fill_mip_level(unsigned *level, unsigned size)
{
    static const unsigned quadrant[4] = {0x800000FFu, 0x8000FF00u, 0x80FF0000u, 0x8000FFFFu};
    for (unsigned v = 0; v < size; ++v)
        for (unsigned u = 0; u < size; ++u)
            level[v * size + u] = quadrant[(u >= size / 2) + 2 * (v >= size / 2)];
}

/* TEX0 of the 32 x 32 mipmapped texture (TW, TH 5), DECAL. */
static unsigned long long mip_tex0(void)
{
    return kMipBlock0 | 1ull << 14 | (unsigned long long)kPsmCt32 << 20 | 5ull << 26 | 5ull << 30 | 1ull << 35;
}

/* TEX1: LCM, MXL 2, MMIN, L, K (signed 7.4). */
static unsigned long long mip_tex1(unsigned lcm, unsigned mmin, unsigned l, int k)
{
    return lcm | 2u << 2 | mmin << 6 | (unsigned long long)l << 19 | (unsigned long long)(k & 0xFFF) << 32;
}

int main(void)
{
    sceGsResetGraph(0, 0, 2, 0);
    gs_show_display();

    for (int i = 0; i < 32; ++i)
        palette[i] = (unsigned char)(((2 * i) & 15) | (((2 * i + 1) * 3) & 15) << 4);
    for (int i = 0; i < 16; ++i)
        clut[i] = (unsigned)(255 - i * 16) | (unsigned)(i * 8) << 8 | (unsigned)(i * 16) << 16 | 0x80u << 24;
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u)
            gradient[v * 16 + u] = (unsigned)(u * 16) | (unsigned)(v * 16) << 8 | 0x60u << 16 | 0x80u << 24;
    fill_mip_level(mip0, 32);
    fill_mip_level(mip1, 16);
    fill_mip_level(mip2, 8);

    struct GsPacket p;
    gs_begin(&p, packet);
    gs_default_draw_env(&p);
    upload(&p, kPaletteBlock, 1, kPsmT4, 8, 8, palette, sizeof palette);
    upload(&p, kClutBlock, 1, kPsmCt32, 8, 2, clut, sizeof clut);
    upload(&p, kGradientBlock, 1, kPsmCt32, 16, 16, gradient, sizeof gradient);
    upload(&p, kMipBlock0, 1, kPsmCt32, 32, 32, mip0, sizeof mip0);
    upload(&p, kMipBlock1, 1, kPsmCt32, 16, 16, mip1, sizeof mip1);
    upload(&p, kMipBlock2, 1, kPsmCt32, 8, 8, mip2, sizeof mip2);
    gs_ad(&p, GS_TEXFLUSH, 0);

    /* Flat background, then a Gouraud triangle. */
    gs_ad(&p, GS_PRIM, 6);
    sprite(&p, 0, 0, 256, 64, gs_rgba(40, 20, 50, 128));
    gs_ad(&p, GS_PRIM, 3 | 1 << 3);
    gs_ad(&p, GS_RGBAQ, gs_rgba(255, 255, 0, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(4, 58, 0));
    gs_ad(&p, GS_RGBAQ, gs_rgba(0, 255, 255, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(30, 2, 0));
    gs_ad(&p, GS_RGBAQ, gs_rgba(255, 0, 255, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(60, 58, 0));

    /* The 4-bit texture through its CLUT (CLD 1), 4 x magnified, DECAL. */
    gs_ad(&p, GS_TEX0_1, kPaletteBlock | 1ull << 14 | (unsigned long long)kPsmT4 << 20 | 3ull << 26 | 3ull << 30 |
                             1ull << 35 | (unsigned long long)kClutBlock << 37 | 1ull << 61);
    gs_ad(&p, GS_TEX1_1, 0);
    gs_ad(&p, GS_PRIM, 6 | 1 << 4 | 1 << 8);
    textured_sprite(&p, 64, 16, 96, 48, 8);

    /* The true-colour gradient, 2 x magnified, MODULATE by a grey of 1.0. */
    gs_ad(&p, GS_TEX0_1, kGradientBlock | 1ull << 14 | (unsigned long long)kPsmCt32 << 20 | 4ull << 26 |
                             4ull << 30 | 1ull << 34);
    textured_sprite(&p, 100, 16, 132, 48, 16);

    /* Mipmapped: level 1 by K (LCM 1, nearest), levels 1 and 2 blended by
       K = 1.5, and a level from Q = 0.5 (LCM 0, ST). */
    gs_ad(&p, GS_MIPTBP1_1, kMipBlock1 | 1ull << 14 | (unsigned long long)kMipBlock2 << 20 | 1ull << 34);
    gs_ad(&p, GS_TEX0_1, mip_tex0());
    gs_ad(&p, GS_TEX1_1, mip_tex1(1, 2, 0, 16));
    textured_sprite(&p, 140, 12, 156, 28, 32);
    gs_ad(&p, GS_TEX1_1, mip_tex1(1, 3, 0, 24));
    textured_sprite(&p, 164, 12, 180, 28, 32);
    gs_ad(&p, GS_TEX1_1, mip_tex1(0, 2, 0, 0));
    gs_ad(&p, GS_PRIM, 6 | 1 << 4);
    gs_ad(&p, GS_RGBAQ, gs_rgba(128, 128, 128, 128) | 0x3F000000ull << 32);
    gs_ad(&p, GS_ST, 0);
    gs_ad(&p, GS_XYZ2, gs_xyz(188, 12, 0));
    gs_ad(&p, GS_ST, 0x3F000000ull | 0x3F000000ull << 32);
    gs_ad(&p, GS_XYZ2, gs_xyz(204, 28, 0));
    gs_ad(&p, GS_TEX1_1, 0);

    /* A half-transparent white bar: Cs x As + Cd x (1 - As). */
    gs_ad(&p, GS_ALPHA_1, 0x44);
    gs_ad(&p, GS_PRIM, 6 | 1 << 6);
    sprite(&p, 16, 36, 240, 52, gs_rgba(255, 255, 255, 64));
    gs_send(&p);

    /* The read-back lands on the triangle. */
    gs_draw_finish();
    return 0;
}
