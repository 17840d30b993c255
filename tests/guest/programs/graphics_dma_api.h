/* The host side of the graphics DMA test program: recording and the end of
   the run. Bound by symbol name to test stubs. */
#ifndef LYRPORT_GRAPHICS_DMA_API_H
#define LYRPORT_GRAPHICS_DMA_API_H

void gd_record(int event);
void gd_stop(void);

#endif
