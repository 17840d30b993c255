/* The IOP library calls the test modules make, with the console's own
   prototypes; iop_imports.S holds their import stubs. The IOP's printf
   prints its text as it stands, so modules format numbers themselves. */
#ifndef LYRPORT_IOP_MODULE_H
#define LYRPORT_IOP_MODULE_H

struct ThreadParam {
    unsigned attribute, option;
    void (*entry)(void *);
    int stackSize, priority;
};

/* The records sifcmd keeps for a server and its queue; only their size matters here. */
struct SifRpcServer {
    unsigned words[20];
};
struct SifRpcQueue {
    unsigned words[10];
};

struct CdFile {
    unsigned sector, size;
    char name[16];
    unsigned char date[8];
};

typedef void *(*SifRpcFunction)(int function, void *buffer, int size);

int CreateThread(struct ThreadParam *param);
int StartThread(int thread, void *argument);
int GetThreadId(void);
int DelayThread(unsigned microseconds);

void sceSifInitRpc(int mode);
int sceSifSetRpcQueue(struct SifRpcQueue *queue, int thread);
struct SifRpcServer *sceSifRegisterRpc(struct SifRpcServer *server, unsigned sid, SifRpcFunction function,
                                       void *buffer, SifRpcFunction cancel, void *cancelBuffer,
                                       struct SifRpcQueue *queue);
void sceSifRpcLoop(struct SifRpcQueue *queue);
unsigned sceSifSendCmd(unsigned command, void *packet, int packetSize, void *extraSource, void *extraDestination,
                       int extraSize);

int printf(const char *text, ...);
int RegisterLibraryEntries(void *exports);
void *AllocSysMemory(int mode, int size, void *address);

int sceCdInit(int mode);
int sceCdRead(unsigned sector, unsigned count, void *buffer, void *mode);
int sceCdSearchFile(struct CdFile *file, const char *name);
int sceCdSync(int mode);
void *sceCdCallback(void (*function)(int reason));

/* Appends text, then a number in decimal, to a line being built. */
static inline char *put_text(char *at, const char *text)
{
    while (*text)
        *at++ = *text++;
    *at = 0;
    return at;
}

/* Without a divide: the interpreter need not trap a division by zero. */
static inline char *put_number(char *at, int value)
{
    static const unsigned powers[] = {1000000000u, 100000000u, 10000000u, 1000000u, 100000u,
                                      10000u,      1000u,      100u,      10u,      1u};
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    int started = 0;
    if (value < 0)
        *at++ = '-';
    for (int i = 0; i < 10; ++i) {
        char digit = '0';
        while (magnitude >= powers[i]) {
            magnitude -= powers[i];
            ++digit;
        }
        if (digit != '0' || started || i == 9) {
            *at++ = digit;
            started = 1;
        }
    }
    *at = 0;
    return at;
}

#endif
