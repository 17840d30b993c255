/* What the GS drawing test programs share: the display of gs_draw_show.h, image uploads and flat sprites in A+D packets, and the end of a run (a
   16 x 16 read-back at (24, 24) reported to the host, then the V-blanks the
   host asks for). Include after defining GS_DRAW_WIDTH and GS_DRAW_HEIGHT. */
#ifndef LYRPORT_GS_DRAW_PROGRAM_H
#define LYRPORT_GS_DRAW_PROGRAM_H

#include "kernel.h"
#include "libgraph.h"
#include "gs_draw_show.h"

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
    gs_show_until_stop();
}

#endif
