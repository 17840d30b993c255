/* The SIF RPC client calls of the console library, with its prototypes; the
   recompiler binds each to its runtime stub. */
#ifndef LYRPORT_SIFRPC_H
#define LYRPORT_SIFRPC_H

/* The RPC client record the SIF library fills on a bind. */
struct SifRpcClientData {
    unsigned packet, packetId;
    int semaphore;
    unsigned mode, function, buffer, secondBuffer, endFunction, endParameter, server;
};

void SifInitRpc(int mode);
int SifBindRpc(struct SifRpcClientData *client, unsigned sid, int mode);
/* SifCallRpc takes stack words, so programs reach it through
   stubs_call_slots, which lays its arguments out as the library expects. */
void SifCallRpc(void);

#endif
