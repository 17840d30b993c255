/* A module that reads a file of the disc through cdvdman, as the game's
   loaders do: search, read into IOP memory, wait for the read callback, and
   tell the EE with a SIF command what it read. */
#include "iop_module.h"

#define DONE_COMMAND 0x14u
#define SECTOR 2048

static volatile int callbackReason = -1;
static unsigned notice[8] __attribute__((aligned(16))) = {1};

static void onRead(int reason) { callbackReason = reason; }

static void readerThread(void *argument)
{
    (void)argument;
    struct CdFile file;
    sceCdInit(1);
    sceCdCallback(onRead);
    const int found = sceCdSearchFile(&file, "\\DATA\\SONG.DAT;1");
    const unsigned sectors = found ? (file.size + SECTOR - 1) / SECTOR : 0;
    unsigned char *data = found ? AllocSysMemory(0, (int)(sectors * SECTOR), 0) : 0;
    const int read = data ? sceCdRead(file.sector, sectors, data, 0) : 0;
    sceCdSync(0);
    for (int i = 0; i < 100 && callbackReason < 0; ++i)
        DelayThread(100);
    unsigned sum = 0;
    for (unsigned i = 0; read && i < file.size; ++i)
        sum += data[i];

    char line[96];
    char *at = put_text(line, "cd reader found ");
    at = put_number(at, found);
    at = put_text(at, " name ");
    for (int i = 0; found && i < 16 && file.name[i]; ++i)
        *at++ = file.name[i];
    at = put_text(at, " size ");
    at = put_number(at, found ? (int)file.size : -1);
    at = put_text(at, " read ");
    at = put_number(at, read);
    at = put_text(at, " callback ");
    at = put_number(at, callbackReason);
    put_text(at, "\n");
    printf(line);

    notice[4] = found ? file.size : 0;
    notice[5] = sum;
    notice[6] = (unsigned)callbackReason;
    sceSifSendCmd(DONE_COMMAND, notice, sizeof notice, 0, 0, 0);
}

__attribute__((section(".text.start"))) int _start(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    struct ThreadParam param = {0x02000000, 0, readerThread, 0x800, 50};
    const int thread = CreateThread(&param);
    if (thread <= 0)
        return 1;
    StartThread(thread, 0);
    return 0;
}
