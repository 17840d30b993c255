/* The host side of the kernel system-call test program: recording, the
   scenario to run, a finished DMA transfer, the GS library's V-sync wait and
   the end of the run. Bound by symbol name to test stubs. */
#ifndef LYRPORT_KERNEL_SYSCALLS_API_H
#define LYRPORT_KERNEL_SYSCALLS_API_H

void ks_record(int event);
int ks_scenario(void);
void ks_dma_complete(int channel);
int ks_gs_sync_v(void);
void ks_stop(void);

#endif
