/* Guest entries of the SDK functions the sound-driver program calls: bound by
   symbol name to the runtime's stubs, so these bodies never run. The sound
   remote goes first in the program's code (sound_driver.ld). */
#include "sif_pad_api.h"

#define ENTRY __attribute__((noinline, used))
#define MISSING (-999)

__attribute__((noinline, used, section(".text.sound_remote"))) int sceSdRemote(int u, int c, int ch, int m, unsigned a,
                                                                             unsigned b, unsigned d)
{
    (void)u; (void)c; (void)ch; (void)m; (void)a; (void)b; (void)d;
    return MISSING;
}
ENTRY void SifInitRpc(int mode) { (void)mode; }
ENTRY int SifBindRpc(struct SifRpcClientData *c, unsigned sid, int mode) { (void)c; (void)sid; (void)mode; return MISSING; }
ENTRY void SifCallRpc(void) {}
ENTRY int sceSifLoadModule(const char *p, int n, const char *a) { (void)p; (void)n; (void)a; return MISSING; }
ENTRY int sceSdRemoteInit(void) { return MISSING; }
ENTRY int printf(const char *f, ...) { (void)f; return MISSING; }
ENTRY void exit(int code) { (void)code; }
