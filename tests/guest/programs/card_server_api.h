/* The SIF functions the card-server test program calls, with the console
   library's prototypes; the recompiler binds each to its runtime stub. */
#ifndef LYRPORT_CARD_SERVER_API_H
#define LYRPORT_CARD_SERVER_API_H

/* The RPC client record the SIF library fills on a bind. */
struct SifRpcClientData {
    unsigned packet, packetId;
    int semaphore;
    unsigned mode, function, buffer, secondBuffer, endFunction, endParameter, server;
};

void SifInitRpc(int mode);
int SifBindRpc(struct SifRpcClientData *client, unsigned sid, int mode);
/* Reached through stubs_call_slots, which lays its arguments out as the
   library expects them. */
void SifCallRpc(void);
int sceSifLoadModule(const char *path, int argumentLength, const char *arguments);
int printf(const char *format, ...);
void exit(int code);

int stubs_call_slots(void *fn, const unsigned *slots, unsigned count);

#endif
