/* Guest entries of the graphics DMA test program's host side: bound to test
   stubs by symbol name, so these bodies never run. Kept apart from the callers
   so that the compiler cannot drop the calls. */
#include "graphics_dma_api.h"

#define ENTRY __attribute__((noinline, used))

ENTRY void gd_record(int event) { (void)event; }
ENTRY void gd_stop(void) {}
