/* Guest entries of the SDK functions the SIF and pad test program calls:
   bound by symbol name to the runtime's stubs, so these bodies never run. */
#include "sif_pad_api.h"

#define ENTRY __attribute__((noinline, used))
#define MISSING (-999)

ENTRY void SifRegisterRpc(void) {}
ENTRY int sceSifCheckStatRpc(struct SifRpcClientData *c) { (void)c; return MISSING; }
ENTRY unsigned sceSifSetDma(struct SifDmaTransfer *r, int n) { (void)r; (void)n; return 0; }
ENTRY int sceSifLoadModule(const char *p, int n, const char *a) { (void)p; (void)n; (void)a; return MISSING; }
ENTRY int sceSdRemoteInit(void) { return MISSING; }
ENTRY int sceSdRemote(int u, int c, int ch, int m, unsigned a, unsigned b, unsigned d)
{
    (void)u; (void)c; (void)ch; (void)m; (void)a; (void)b; (void)d;
    return MISSING;
}
ENTRY int scePadInit(int mode) { (void)mode; return MISSING; }
ENTRY int scePadPortOpen(int port, int slot, void *b) { (void)port; (void)slot; (void)b; return MISSING; }
ENTRY int scePadRead(int port, int slot, void *b) { (void)port; (void)slot; (void)b; return MISSING; }
ENTRY int sceIpuInit(void) { return MISSING; }
ENTRY int printf(const char *f, ...) { (void)f; return MISSING; }
ENTRY void exit(int code) { (void)code; }
