/* An RPC server module as the game's own are written: its start routine
   starts a thread, which registers the server and sleeps in the RPC loop.
   Function 1 answers each word doubled plus one; function 2 sends the EE a
   SIF command carrying the first word it was sent. */
#include "iop_module.h"

#define SERVER_SID 0x4C590101u
#define NOTICE_COMMAND 0x13u

static struct SifRpcServer server;
static struct SifRpcQueue queue;
static unsigned buffer[16] __attribute__((aligned(16))) = {1};
static unsigned notice[8] __attribute__((aligned(16))) = {1};

static void *serve(int function, void *data, int size)
{
    unsigned *words = data;
    if (function == 1) {
        for (int i = 0; i < size / 4; ++i)
            words[i] = words[i] * 2 + 1;
    } else if (function == 2) {
        notice[4] = words[0];
        notice[5] = 0x5EB7C0DEu;
        words[0] = sceSifSendCmd(NOTICE_COMMAND, notice, sizeof notice, 0, 0, 0) != 0;
    }
    return data;
}

static void serverThread(void *argument)
{
    (void)argument;
    sceSifInitRpc(0);
    sceSifSetRpcQueue(&queue, GetThreadId());
    sceSifRegisterRpc(&server, SERVER_SID, serve, buffer, 0, 0, &queue);
    printf("rpc server registered\n");
    sceSifRpcLoop(&queue);
    printf("rpc loop returned\n");  /* never: also keeps the loop from being a tail call */
}

__attribute__((section(".text.start"))) int _start(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    struct ThreadParam param = {0x02000000, 0, serverThread, 0x800, 40};
    const int thread = CreateThread(&param);
    if (thread <= 0)
        return 1;
    StartThread(thread, 0);
    return 0;
}
