/* The game's way with its own IRX modules: load an RPC server module and
   bind until its thread has registered the server, call it, have it send a
   SIF command back, load a library exporter and its importer, and load a
   disc reader that reports with a SIF command what it read. Each result is
   printed; the host test compares the lines. */
#include "iop_modules_api.h"

#define SERVER_SID 0x4C590101u
#define NOTICE_COMMAND 0x13u
#define DONE_COMMAND 0x14u
#define BIND_TRIES 2000
#define WAIT_SPINS 2000000

static struct SifRpcClientData client __attribute__((aligned(64)));
static unsigned sendData[4] __attribute__((aligned(64)));
static unsigned receiveData[4] __attribute__((aligned(64)));

static volatile int notices;
static volatile unsigned noticeWord, noticeMagic;
static volatile int dones;
static volatile unsigned doneSize, doneSum, doneReason;

static void onNotice(void *packet, void *data)
{
    const unsigned *words = packet;
    (void)data;
    noticeWord = words[4];
    noticeMagic = words[5];
    ++notices;
}

static void onDone(void *packet, void *data)
{
    const unsigned *words = packet;
    (void)data;
    doneSize = words[4];
    doneSum = words[5];
    doneReason = words[6];
    ++dones;
}

static void spin(volatile int *flag)
{
    for (int i = 0; i < WAIT_SPINS && *flag == 0; ++i)
        ;
}

static int call(unsigned function)
{
    const unsigned slots[9] = {(unsigned)&client, function, 0, (unsigned)sendData, 16, (unsigned)receiveData, 16,
                               0, 0};
    return stubs_call_slots((void *)SifCallRpc, slots, 9);
}

int main(void)
{
    SifInitRpc(0);
    sceSifAddCmdHandler(NOTICE_COMMAND, onNotice, 0);
    sceSifAddCmdHandler(DONE_COMMAND, onDone, 0);

    const int server = sceSifLoadModule("host0:modules/RPCSERV.IRX", 0, 0);
    int tries = 0;
    for (; tries < BIND_TRIES; ++tries) {
        if (SifBindRpc(&client, SERVER_SID, 0) >= 0 && client.server != 0)
            break;
        for (volatile int i = 0; i < 1000; ++i)
            ;
    }
    printf("server module %d bound %d retried %d\n", server > 0, client.server != 0, tries > 0);

    const int exporter = sceSifLoadModule("host0:modules/EXPORTER.IRX", 0, 0);
    const int importer = sceSifLoadModule("host0:modules/IMPORTER.IRX", 0, 0);
    printf("library modules %d %d\n", exporter > 0, importer > 0);

    sendData[0] = 1;
    sendData[1] = 2;
    sendData[2] = 3;
    sendData[3] = 100;
    const int first = call(1);
    printf("call %d reply %u %u %u %u\n", first, receiveData[0], receiveData[1], receiveData[2], receiveData[3]);

    sendData[0] = 77;
    const int second = call(2);
    spin(&notices);
    printf("command %d sent %u notice %d word %u magic %x\n", second, receiveData[0], notices, noticeWord,
           noticeMagic);

    const int reader = sceSifLoadModule("host0:modules/CDREADER.IRX", 0, 0);
    spin(&dones);
    printf("disc module %d done %d size %u sum %u reason %u\n", reader > 0, dones, doneSize, doneSum, doneReason);
    exit(0);
    return 0;
}
