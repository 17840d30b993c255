/* Guest entries of the kernel system-call test program's host side: bound to
   test stubs by symbol name, so these bodies never run. Kept apart from the
   callers so that the compiler cannot drop the calls. */
#include "kernel_syscalls_api.h"

#define ENTRY __attribute__((noinline, used))

ENTRY void ks_record(int event) { (void)event; }
ENTRY int ks_scenario(void) { return -1; }
ENTRY void ks_dma_complete(int channel) { (void)channel; }
ENTRY int ks_gs_sync_v(void) { return -1; }
ENTRY void ks_stop(void) {}
