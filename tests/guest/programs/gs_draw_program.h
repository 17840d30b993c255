/* What the GS drawing test programs share: a 256 x 64 display of the frame at
   0, image uploads and flat sprites in A+D packets, and the end of a run (a
   16 x 16 read-back at (24, 24) reported to the host, then the V-blanks the
   host asks for). Include after defining GS_DRAW_WIDTH and GS_DRAW_HEIGHT. */
#ifndef LYRPORT_GS_DRAW_PROGRAM_H
#define LYRPORT_GS_DRAW_PROGRAM_H

#include "gs_draw_api.h"
#include "kernel.h"
#include "libgraph.h"

static int gsDrawVblankSema;

static int gs_draw_on_vblank(int cause, void *argument)
{
    (void)cause;
    (void)argument;
    iSignalSema(gsDrawVblankSema);
    return 0;
}

/* A 256 x 64 display of the frame buffer at 0, 4 x 64 pixels wide: four video
   clocks a pixel (MAGH 3), as a 640-pixel mode has, from the NTSC picture's
   top left corner (DX 642, DY 25). Circuit 1 alone, shown opaque whatever
   alpha the drawing left (MMOD 1, ALP 255), as the picture is compared with
   one that keeps no alpha. */
static void gs_draw_show_display(void)
{
    GS_REG(GS_PMODE) = 1 | 1 << 2 | 1 << 5 | 0xFF << 8;
    GS_REG(GS_PMODE + 4) = 0;
    GS_REG(GS_DISPFB1) = 4 << 9;
    GS_REG(GS_DISPFB1 + 4) = 0;
    GS_REG(GS_DISPLAY1) = 642 | 25 << 12 | 3 << 23;
    GS_REG(GS_DISPLAY1 + 4) = 1023 | 63 << 12;
}

static void upload(struct GsPacket *p, unsigned block, unsigned width, unsigned psm, unsigned w, unsigned h,
                   const void *data, unsigned bytes)
{
    gs_ad(p, GS_BITBLTBUF, (unsigned long long)block << 32 | (unsigned long long)width << 48 |
                               (unsigned long long)psm << 56);
    gs_ad(p, GS_TRXPOS, 0);
    gs_ad(p, GS_TRXREG, w | (unsigned long long)h << 32);
    gs_ad(p, GS_TRXDIR, 0);
    gs_image(p, data, bytes);
}

static void sprite(struct GsPacket *p, int x0, int y0, int x1, int y1, unsigned long long rgba)
{
    gs_ad(p, GS_RGBAQ, rgba);
    gs_ad(p, GS_XYZ2, gs_xyz(x0, y0, 0));
    gs_ad(p, GS_XYZ2, gs_xyz(x1, y1, 0));
}

/* Reads back the 16 x 16 at (24, 24), reports it, shows the picture for the
   V-blanks the host asks for and stops. */
static void gs_draw_finish(void)
{
    static unsigned long long storeRecord[2 * 7] __attribute__((aligned(16)));
    static unsigned readBack[16 * 16] __attribute__((aligned(16)));
    sceGsSetDefStoreImage(storeRecord, 0, 4, 0, 24, 24, 16, 16);
    const int result = sceGsExecStoreImage(storeRecord, readBack);
    gs_draw_report(readBack, result);

    struct SemaParam sema = {0};
    sema.maxCount = 1000;
    gsDrawVblankSema = CreateSema(&sema);
    AddIntcHandler(INTC_VBLANK_START, gs_draw_on_vblank, 0, 0);
    const int shown = gs_draw_shown_vblanks();
    for (int i = 0; i < shown; ++i)
        WaitSema(gsDrawVblankSema);
    gs_draw_stop();
}

#endif
