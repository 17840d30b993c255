/* What the GS drawing programs share around their drawing: circuit 1 alone
   showing the 256 x 64 frame buffer at 0 from the NTSC picture's top left
   corner, and the wait of the V-blanks their host asks for before they end
   their run. Include after kernel.h and libgraph.h. */
#ifndef LYRPORT_GS_DRAW_SHOW_H
#define LYRPORT_GS_DRAW_SHOW_H

#include "gs_draw_api.h"

static int gsShowVblankSema;

static int gs_show_on_vblank(int cause, void *argument)
{
    (void)cause;
    (void)argument;
    iSignalSema(gsShowVblankSema);
    return 0;
}

/* Four video clocks a pixel (MAGH 3), as a 640-pixel mode has, from DX 642,
   DY 25; shown opaque whatever alpha the drawing left (MMOD 1, ALP 255), as
   the pictures are compared with ones that keep no alpha. */
static void gs_show_display(void)
{
    GS_REG(GS_PMODE) = 1 | 1 << 2 | 1 << 5 | 0xFF << 8;
    GS_REG(GS_PMODE + 4) = 0;
    GS_REG(GS_DISPFB1) = 4 << 9;
    GS_REG(GS_DISPFB1 + 4) = 0;
    GS_REG(GS_DISPLAY1) = 642 | 25 << 12 | 3 << 23;
    GS_REG(GS_DISPLAY1 + 4) = 1023 | 63 << 12;
}

/* Shows the picture as long as the host asks, a V-blank at a time, then ends
   the run. */
static void gs_show_until_stop(void)
{
    struct SemaParam sema = {0};
    sema.maxCount = 1000;
    gsShowVblankSema = CreateSema(&sema);
    AddIntcHandler(INTC_VBLANK_START, gs_show_on_vblank, 0, 0);
    for (int shown = 0; gs_draw_keep_showing(shown); ++shown)
        WaitSema(gsShowVblankSema);
    gs_draw_stop();
}

#endif
