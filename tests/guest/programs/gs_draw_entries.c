/* Guest entries of the GS drawing test program's host stubs (bound by symbol
   name), in their own file so the compiler keeps the calls. */
#include "gs_draw_api.h"

#define ENTRY __attribute__((noinline, used))

ENTRY void gs_draw_report(const void *readBack, int result) { (void)readBack; (void)result; }
ENTRY int gs_draw_keep_showing(int shownVblanks) { return shownVblanks < 1; }
ENTRY void gs_draw_stop(void) {}
