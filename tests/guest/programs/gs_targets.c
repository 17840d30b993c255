/* A 256 x 64 picture drawn through render targets, double-buffered: a first
   frame (a flat background) is drawn at page 32 and shown; while it shows,
   the second is drawn at page 0: a Gouraud quad rendered into a 64 x 32
   texture at block 0x1000 and sampled back 1:1, the texture's blue channel
   moved into a page of its own by reading it as 8-bit indices through an
   identity CLUT (a channel shuffle, colour only) and that page sampled 1:1,
   and a local-to-local move of the first sampled rectangle to the right. The display then flips to the second frame, which is read
   back and shown until the host's V-blanks have passed. */
#define GS_DRAW_WIDTH 256
#define GS_DRAW_HEIGHT 64
#include "gs_draw_program.h"

enum { GS_SCISSOR_1 = 0x40, GS_FRAME_1 = 0x4C };
enum { kPsmCt32 = 0x00, kPsmT8 = 0x13 };
enum { kFirstFramePage = 32, kTexturePage = 0x80, kTextureBlock = 0x1000, kShufflePage = 0xA0, kClutBlock = 0x1800 };
enum { kFrameWidth = 4 };

static unsigned long long firstPacket[2 * 16] __attribute__((aligned(16)));
static unsigned long long secondPacket[2 * 1100] __attribute__((aligned(16)));
static unsigned clut[256];
static int vblankSema;

static int on_vblank(int cause, void *argument)
{
    (void)cause;
    (void)argument;
    iSignalSema(vblankSema);
    return 0;
}

static void wait_vblanks(int count)
{
    for (int i = 0; i < count; ++i)
        WaitSema(vblankSema);
}

/* Context 1 draws into the w x h buffer at page fbp, FBMSK as given. */
static void draw_into(struct GsPacket *p, unsigned fbp, unsigned fbw, unsigned w, unsigned h, unsigned fbmsk)
{
    gs_ad(p, GS_FRAME_1, fbp | fbw << 16 | (unsigned long long)fbmsk << 32);
    gs_ad(p, GS_SCISSOR_1, (unsigned long long)(w - 1) << 16 | (unsigned long long)(h - 1) << 48);
}

static void uv_sprite(struct GsPacket *p, int x0, int y0, int x1, int y1, unsigned u0, unsigned v0, unsigned u1,
                      unsigned v1)
{
    gs_ad(p, GS_RGBAQ, gs_rgba(128, 128, 128, 128));
    gs_ad(p, GS_UV, u0 * 16 | (v0 * 16) << 16);
    gs_ad(p, GS_XYZ2, gs_xyz(x0, y0, 0));
    gs_ad(p, GS_UV, u1 * 16 | (v1 * 16) << 16);
    gs_ad(p, GS_XYZ2, gs_xyz(x1, y1, 0));
}

static void send_and_wait(struct GsPacket *p)
{
    gs_send(p);
    sceGsSyncPath(0, 0);
}

int main(void)
{
    sceGsResetGraph(0, 0, 2, 0);
    gs_show_display();
    GS_REG(GS_DISPFB1) = kFirstFramePage | kFrameWidth << 9;

    struct SemaParam sema = {0};
    sema.maxCount = 1000;
    vblankSema = CreateSema(&sema);
    AddIntcHandler(INTC_VBLANK_START, on_vblank, 0, 0);

    struct GsPacket p;
    gs_begin(&p, firstPacket);
    gs_default_draw_env(&p);
    draw_into(&p, kFirstFramePage, kFrameWidth, 256, 64, 0);
    gs_ad(&p, GS_PRIM, 6);
    sprite(&p, 0, 0, 256, 64, gs_rgba(90, 90, 20, 128));
    send_and_wait(&p);
    wait_vblanks(2);

    /* An identity CLUT: CSM1 keeps entry i at position i with bits 3 and 4
       swapped. */
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned entry = (i & ~0x18u) | (i & 0x08u) << 1 | (i & 0x10u) >> 1;
        clut[i] = entry | entry << 8 | entry << 16 | 0x80u << 24;
    }
    gs_begin(&p, secondPacket);
    gs_default_draw_env(&p);
    upload(&p, kClutBlock, 1, kPsmCt32, 16, 16, clut, sizeof clut);
    gs_ad(&p, GS_PRIM, 6);
    sprite(&p, 0, 0, 256, 64, gs_rgba(20, 40, 70, 128));

    /* The texture, drawn. */
    draw_into(&p, kTexturePage, 1, 64, 32, 0);
    gs_ad(&p, GS_PRIM, 4 | 1 << 3);
    gs_ad(&p, GS_RGBAQ, gs_rgba(255, 40, 0, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(0, 0, 0));
    gs_ad(&p, GS_RGBAQ, gs_rgba(0, 255, 80, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(64, 0, 0));
    gs_ad(&p, GS_RGBAQ, gs_rgba(60, 0, 255, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(0, 32, 0));
    gs_ad(&p, GS_RGBAQ, gs_rgba(255, 255, 255, 128));
    gs_ad(&p, GS_XYZ2, gs_xyz(64, 32, 0));

    /* Sampled 1:1 into the frame, DECAL. */
    draw_into(&p, 0, kFrameWidth, 256, 64, 0);
    gs_ad(&p, GS_TEX0_1, kTextureBlock | 1ull << 14 | (unsigned long long)kPsmCt32 << 20 | 6ull << 26 |
                             5ull << 30 | 1ull << 34 | 1ull << 35);
    gs_ad(&p, GS_TEX1_1, 0);
    gs_ad(&p, GS_TEXFLUSH, 0);
    gs_ad(&p, GS_PRIM, 6 | 1 << 4 | 1 << 8);
    uv_sprite(&p, 8, 8, 72, 40, 0, 0, 64, 32);

    /* The texture's blue channel moved into a page of its own, colour only:
       the texture read as 8-bit indices (TBW 2) through the CLUT. In an
       8-bit block the blue bytes of a block column's pixel rows 2k and 2k + 1
       are texel rows 4k and 4k + 1, columns 8 to 15, their pixels rotated by
       4 when k is odd; one 8 x 2 sprite (two 4 x 2 ones where rotated) per
       row pair and block column. That page is then sampled 1:1 into the
       frame. */
    gs_ad(&p, GS_TEX0_1, kTextureBlock | 2ull << 14 | (unsigned long long)kPsmT8 << 20 | 7ull << 26 | 6ull << 30 |
                             1ull << 34 | 1ull << 35 | (unsigned long long)kClutBlock << 37 | 1ull << 61);
    gs_ad(&p, GS_TEXFLUSH, 0);
    draw_into(&p, kShufflePage, 1, 64, 32, 0xFF000000u);
    for (int y = 0; y < 32; y += 2) {
        const unsigned v = (unsigned)(y / 8 * 16 + y % 8 * 2);
        for (int x = 0; x < 64; x += 8) {
            const unsigned u = (unsigned)(2 * x + 8);
            if (y % 4 == 0) {
                uv_sprite(&p, x, y, x + 8, y + 2, u, v, u + 8, v + 2);
            } else {
                uv_sprite(&p, x, y, x + 4, y + 2, u + 4, v, u + 8, v + 2);
                uv_sprite(&p, x + 4, y, x + 8, y + 2, u, v, u + 4, v + 2);
            }
        }
    }
    draw_into(&p, 0, kFrameWidth, 256, 64, 0);
    gs_ad(&p, GS_TEX0_1, kShufflePage * 32 | 1ull << 14 | (unsigned long long)kPsmCt32 << 20 | 6ull << 26 |
                             5ull << 30 | 1ull << 34 | 1ull << 35);
    gs_ad(&p, GS_TEXFLUSH, 0);
    uv_sprite(&p, 88, 8, 152, 40, 0, 0, 64, 32);

    /* The sampled rectangle moved to the right (local to local). */
    gs_ad(&p, GS_BITBLTBUF, 0 | (unsigned long long)kFrameWidth << 16 | (unsigned long long)kFrameWidth << 48);
    gs_ad(&p, GS_TRXPOS, 8 | 8ull << 16 | 168ull << 32 | 24ull << 48);
    gs_ad(&p, GS_TRXREG, 64 | 32ull << 32);
    gs_ad(&p, GS_TRXDIR, 2);
    send_and_wait(&p);

    /* The flip, at a V-blank. */
    wait_vblanks(1);
    GS_REG(GS_DISPFB1) = kFrameWidth << 9;
    gs_draw_finish();
    return 0;
}
