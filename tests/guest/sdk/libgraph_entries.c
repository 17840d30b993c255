/* Guest entries of the DMA and GS library, bound to the runtime's
   replacements by symbol name; kept in their own file so the compiler cannot
   drop the calls. */
#include "libgraph.h"

#define ENTRY __attribute__((noinline, used))

ENTRY int sceDmaReset(int mode) { (void)mode; return -1; }
ENTRY int sceGsResetGraph(int mode, int interlace, int outputMode, int fieldFrame)
{
    (void)mode; (void)interlace; (void)outputMode; (void)fieldFrame;
    return -1;
}
ENTRY int sceGsSetDefDrawEnv(void *packet, short psm, short width, short height, short ztest, short zpsm)
{
    (void)packet; (void)psm; (void)width; (void)height; (void)ztest; (void)zpsm;
    return -1;
}
ENTRY int sceGsSetDefStoreImage(void *record, short base, short width, short psm, short x, short y, short w, short h)
{
    (void)record; (void)base; (void)width; (void)psm; (void)x; (void)y; (void)w; (void)h;
    return -1;
}
ENTRY int sceGsExecStoreImage(void *record, void *destination) { (void)record; (void)destination; return -1; }
ENTRY int sceGsSyncPath(int mode, unsigned short timeout) { (void)mode; (void)timeout; return -1; }
