/* The host side of the GS drawing test program: where the read-back landed,
   and the end of the run. Bound by symbol name to test stubs. */
#ifndef LYRPORT_GS_DRAW_API_H
#define LYRPORT_GS_DRAW_API_H

void gs_draw_report(const void *readBack, int result);
void gs_draw_stop(void);

#endif
