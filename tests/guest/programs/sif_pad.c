/* The game's SIF, RPC, module, sound-remote, IPU and pad calls with no I/O
   processor behind them: an EE-side RPC server bound and called with an end
   function and a semaphore, a SIF DMA whose DMAC handler runs, a call to a
   server id nobody serves, a module load, the sound remote, an idle pad and
   sceIpuInit. Each result is printed; the host test compares the lines. */
#include "kernel.h"
#include "sif_pad_api.h"

#define SERVER_SID 0x4C590001u
#define NOBODY_SID 0x4C59DEADu
#define NO_WAIT 1

static struct SifRpcServerData server __attribute__((aligned(64)));
static unsigned char serverBuffer[64] __attribute__((aligned(64)));
static struct SifRpcClientData client __attribute__((aligned(64)));
static struct SifRpcClientData lonelyClient __attribute__((aligned(64)));
static unsigned char sendData[16] __attribute__((aligned(64)));
static unsigned char receiveData[16] __attribute__((aligned(64)));
static unsigned char padBuffer[32] __attribute__((aligned(64)));
static struct SifDmaTransfer dma __attribute__((aligned(16)));

static volatile int statInServer = -1;
static volatile int endCalls;
static volatile int endParameterSeen;
static volatile int dmacRuns;

/* The server adds the function number to each byte it was sent. */
static void *serverFunction(int function, void *buffer, int size)
{
    unsigned char *bytes = buffer;
    for (int i = 0; i < size; ++i)
        bytes[i] = (unsigned char)(bytes[i] + function);
    statInServer = sceSifCheckStatRpc(&client);
    return buffer;
}

static void endFunction(void *parameter)
{
    ++endCalls;
    endParameterSeen = (int)parameter;
    iSignalSema((int)parameter);
}

static int dmacHandler(int cause, void *argument)
{
    (void)argument;
    dmacRuns += cause == 5;
    return 0;
}

int main(void)
{
    SifInitRpc(0);

    /* An EE-side server, then a client bound to it. */
    const unsigned registration[11] = {(unsigned)&server, SERVER_SID, (unsigned)serverFunction,
                                       (unsigned)serverBuffer, 0, 0, 0, 0, 0, 0, 0};
    stubs_call_slots((void *)SifRegisterRpc, registration, 11);
    printf("bind %d bound %d\n", SifBindRpc(&client, SERVER_SID, 0), client.server == (unsigned)&server);

    /* The call's last five arguments on the stack, as the game passes them;
       $t0 holds a size no register layout could have. */
    struct SemaParam semaParam = {0};
    semaParam.maxCount = 1;
    const int sema = CreateSema(&semaParam);
    for (int i = 0; i < 16; ++i)
        sendData[i] = (unsigned char)i;
    const unsigned call[13] = {(unsigned)&client, 3, 0, (unsigned)sendData, 0x5000000, 0, 0, 0,
                               16, (unsigned)receiveData, 16, (unsigned)endFunction, (unsigned)sema};
    const int callResult = stubs_call_slots((void *)SifCallRpc, call, 13);
    const int waited = WaitSema(sema);
    /* printf takes at most seven values here: further ones would go on the
       stack, where this compiler's convention and the library's differ. */
    printf("call %d stat %d end %d param-is-sema %d wait %d after %d\n", callResult, statInServer, endCalls,
           endParameterSeen == sema, waited == sema, sceSifCheckStatRpc(&client));
    printf("reply %d %d %d\n", receiveData[0], receiveData[1], receiveData[15]);

    /* A SIF DMA of no data still completes and raises channel 5. */
    AddDmacHandler(5, dmacHandler, 0, 0);
    EnableDmac(5);
    dma.source = sendData;
    dma.destination = 0x1000;
    dma.size = 0;
    const unsigned id = sceSifSetDma(&dma, 1);
    for (int spins = 0; spins < 100000 && dmacRuns == 0; ++spins)
        ;
    printf("dma id %d handler %d\n", id != 0, dmacRuns);

    /* Nobody serves this sid: the reply comes back zeroed. */
    SifBindRpc(&lonelyClient, NOBODY_SID, 0);
    for (int i = 0; i < 16; ++i)
        receiveData[i] = 0xEE;
    const unsigned lonely[8] = {(unsigned)&lonelyClient, 9, 0, 0, 0, (unsigned)receiveData, 16, 0};
    const int lonelyResult = stubs_call_slots((void *)SifCallRpc, lonely, 8);
    printf("unserved %d bound %d reply %d %d\n", lonelyResult, lonelyClient.server != 0, receiveData[0],
           receiveData[15]);

    printf("module %d\n", sceSifLoadModule("cdrom0:\\MODULES\\SND.IRX;1", 0, 0));

    sceSdRemoteInit();
    const int start = sceSdRemote(0, 0x80E0, 0, 0, 0x100000, 0x1000, 0);
    const int first = sceSdRemote(0, 0x8100, 0, 0, 0, 0, 0);
    const int second = sceSdRemote(0, 0x8100, 0, 0, 0, 0, 0);
    const int stop = sceSdRemote(0, 0x80E0, 0, 2, 0, 0, 0);
    printf("sound %d %x %x %x %d\n", start, first, second, stop, sceSdRemote(0, 0x80F0, 0, 0, 0, 0, 0));

    scePadInit(0);
    const int opened = scePadPortOpen(0, 0, padBuffer);
    const int read = scePadRead(0, 0, padBuffer);
    printf("pad %d %d\n", opened, read);
    printf("pad reply %02x %02x %02x %02x\n", padBuffer[0], padBuffer[1], padBuffer[2], padBuffer[3]);
    printf("pad sticks %02x %02x %02x %02x, byte 31 %02x\n", padBuffer[4], padBuffer[5], padBuffer[6],
           padBuffer[7], padBuffer[31]);

    printf("ipu %d\n", sceIpuInit());
    exit(0);
    return 0;
}
