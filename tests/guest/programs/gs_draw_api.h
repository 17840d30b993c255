/* The host side of the GS drawing test program: where the read-back landed,
   whether the picture stays for another V-blank, and the end of the run.
   Bound by symbol name to test stubs. */
#ifndef LYRPORT_GS_DRAW_API_H
#define LYRPORT_GS_DRAW_API_H

void gs_draw_report(const void *readBack, int result);
int gs_draw_keep_showing(int shownVblanks);
void gs_draw_stop(void);

#endif
