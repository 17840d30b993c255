/* The SDK functions the SIF and pad test program calls, with the console
   library's prototypes; the recompiler binds each to its runtime stub. */
#ifndef LYRPORT_SIF_PAD_API_H
#define LYRPORT_SIF_PAD_API_H

#include "sifrpc.h"

struct SifRpcServerData {
    unsigned sid, function, buffer;
    int size;
    unsigned secondFunction, secondBuffer;
    int secondSize;
    unsigned client, packet, callFunction, receive;
    int receiveSize;
    unsigned receiveMode, requestId, nextInQueue, next, queue;
};

struct SifDmaTransfer {
    void *source;
    unsigned destination;
    int size;
    int attributes;
};

/* SifRegisterRpc takes stack words too, so the program reaches it through
   stubs_call_slots. */
void SifRegisterRpc(void);
int sceSifCheckStatRpc(struct SifRpcClientData *client);
unsigned sceSifSetDma(struct SifDmaTransfer *records, int count);
int sceSifLoadModule(const char *path, int argumentLength, const char *arguments);
int sceSdRemoteInit(void);
int sceSdRemote(int unused, int command, int channel, int mode, unsigned value1, unsigned value2, unsigned value3);
int scePadInit(int mode);
int scePadPortOpen(int port, int slot, void *buffer);
int scePadRead(int port, int slot, void *buffer);
int sceIpuInit(void);
int printf(const char *format, ...);
void exit(int code);

int stubs_call_slots(void *fn, const unsigned *slots, unsigned count);

#endif
