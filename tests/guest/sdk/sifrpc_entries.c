/* Guest entries of the SIF RPC client calls, bound by symbol name to the
   runtime's stubs, so these bodies never run; kept in their own file so the
   compiler cannot drop the calls. */
#include "sifrpc.h"

#define ENTRY __attribute__((noinline, used))
#define MISSING (-999)

ENTRY void SifInitRpc(int mode) { (void)mode; }
ENTRY int SifBindRpc(struct SifRpcClientData *c, unsigned sid, int mode)
{
    (void)c; (void)sid; (void)mode;
    return MISSING;
}
ENTRY void SifCallRpc(void) {}
