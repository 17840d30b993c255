/* Saves through the memory-card server as the game does: the card,
   controller-manager and sound-library modules are loaded through the SIF
   module loader, then every card operation is an RPC call to the card server
   with the request block the server reads. Asks the controller manager its
   version, reads the console's ROM version through the file-I/O functions,
   and reads a VAG sample from the disc and starts a voice on it through the
   sound library's server. Each result is printed; the host test compares the
   lines, the card folder and the sounds playing. */
#include "card_server_api.h"
#include "fileio.h"

#define MCSERV_SID 0x80000400u
#define DBCMAN_SID 0x80001300u
#define DBCMAN_VERSION 0x80001363u
#define LIBSD_SID 0x80000701u
#define LIBSD_VOICE_START 0x8010u
#define HALF_SPEED_PITCH 0x2000u

#define MC_INIT 254
#define MC_GETINFO 1
#define MC_OPEN 2
#define MC_CLOSE 3
#define MC_READ 5
#define MC_WRITE 6
#define MC_UNKNOWN 7

#define OPEN_READ 0x0001u
#define OPEN_WRITE 0x0002u
#define OPEN_CREATE 0x0200u
#define OPEN_TRUNCATE 0x0400u
#define MAKE_DIRECTORY 0x40u

#define PATH_BLOCK_SIZE 1044
#define SHORT_BLOCK_SIZE 48
#define FORMAT_OFFSET 0x90

/* The open, mkdir and other path requests. */
struct PathBlock {
    int port, slot;
    unsigned flags, unused, address;
    char path[1024];
};

/* The descriptor requests: close, read, write, info. */
struct ShortBlock {
    int descriptor, port, slot, size, offset, headLength;
    unsigned data, resultArea;
    unsigned char head[16];
};

static struct SifRpcClientData card __attribute__((aligned(64)));
static struct SifRpcClientData manager __attribute__((aligned(64)));
static struct SifRpcClientData sound __attribute__((aligned(64)));
static unsigned voiceStart[7] __attribute__((aligned(64)));
static unsigned char sample[256] __attribute__((aligned(64)));
static struct PathBlock pathBlock __attribute__((aligned(64)));
static struct ShortBlock shortBlock __attribute__((aligned(64)));
static unsigned reply[4] __attribute__((aligned(64)));
static unsigned info[48] __attribute__((aligned(64)));
static char data[64] __attribute__((aligned(64)));

static const char kHead[] = "LYR1";
static const char kSave[] = "best 2440 streak 31";

static int string_length(const char *text)
{
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

static void copy_bytes(void *to, const void *from, int n)
{
    for (int i = 0; i < n; ++i)
        ((char *)to)[i] = ((const char *)from)[i];
}

static void clear_bytes(void *to, int n)
{
    for (int i = 0; i < n; ++i)
        ((char *)to)[i] = 0;
}

/* A blocking call with no end function; the result words land in reply. */
static int call(struct SifRpcClientData *client, unsigned function, const void *send, int sendSize, int receiveSize)
{
    for (int i = 0; i < 4; ++i)
        reply[i] = 0xEEEEEEEEu;
    const unsigned slots[8] = {(unsigned)client, function, 0, (unsigned)send, (unsigned)sendSize,
                               (unsigned)reply, (unsigned)receiveSize, 0};
    return stubs_call_slots((void *)SifCallRpc, slots, 8);
}

static int card_path_call(unsigned function, const char *path, unsigned flags)
{
    clear_bytes(&pathBlock, sizeof(pathBlock));
    pathBlock.flags = flags;
    copy_bytes(pathBlock.path, path, string_length(path) + 1);
    call(&card, function, &pathBlock, PATH_BLOCK_SIZE, 4);
    return (int)reply[0];
}

static int card_short_call(unsigned function, int descriptor, void *buffer, int size, int headLength)
{
    clear_bytes(&shortBlock, sizeof(shortBlock));
    shortBlock.descriptor = descriptor;
    shortBlock.size = size;
    shortBlock.headLength = headLength;
    shortBlock.data = (unsigned)buffer;
    copy_bytes(shortBlock.head, kHead, headLength);
    call(&card, function, &shortBlock, SHORT_BLOCK_SIZE, 4);
    return (int)reply[0];
}

static void read_rom_version(void)
{
    clear_bytes(data, sizeof(data));
    const int fd = sceOpen("rom0:ROMVER", 1);
    const int n = sceRead(fd, data, sizeof(data) - 1);
    sceIoStat status;
    const int stat = sceGetstat("rom0:ROMVER", &status);
    printf("rom: fd %d read %d '%s' close %d stat %d size %d\n", fd >= 0, n, data, sceClose(fd), stat, status.size);
}

int main(void)
{
    SifInitRpc(0);
    const int mcserv = sceSifLoadModule("cdrom0:\\MODULES\\MCSERV.IRX;1", 0, 0);
    const int dbcman = sceSifLoadModule("cdrom0:\\MODULES\\DBCMAN.IRX;1", 0, 0);
    printf("modules: mcserv %d dbcman %d\n", mcserv > 0, dbcman > 0);

    printf("card: bind %d bound %d\n", SifBindRpc(&card, MCSERV_SID, 0), card.server != 0);
    call(&card, MC_INIT, 0, 0, 12);
    printf("card: init %d 0x%x 0x%x\n", (int)reply[0], reply[1], reply[2]);

    clear_bytes(&shortBlock, sizeof(shortBlock));
    shortBlock.resultArea = (unsigned)info;
    for (int i = 0; i < 48; ++i)
        info[i] = 0xEEEEEEEEu;
    call(&card, MC_GETINFO, &shortBlock, SHORT_BLOCK_SIZE, 4);
    printf("card: getinfo %d type %d free %d format %d\n", (int)reply[0], (int)info[0], (int)info[1],
           (int)info[FORMAT_OFFSET / 4]);

    printf("card: mkdir %d\n", card_path_call(MC_OPEN, "/LYRSRV", MAKE_DIRECTORY));
    const int writer = card_path_call(MC_OPEN, "/LYRSRV/BEST.DAT", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNCATE);
    copy_bytes(data, kSave, string_length(kSave));
    const int written = card_short_call(MC_WRITE, writer, data, string_length(kSave), string_length(kHead));
    printf("card: open %d write %d close %d\n", writer, written, card_short_call(MC_CLOSE, writer, 0, 0, 0));

    const int reader = card_path_call(MC_OPEN, "/LYRSRV/BEST.DAT", OPEN_READ);
    clear_bytes(data, sizeof(data));
    const int n = card_short_call(MC_READ, reader, data, sizeof(data) - 1, 0);
    printf("card: open %d read %d '%s'\n", reader, n, data);
    printf("card: close %d\n", card_short_call(MC_CLOSE, reader, 0, 0, 0));
    const int unknown = card_short_call(MC_UNKNOWN, reader, 0, 0, 0);
    call(&card, MC_CLOSE, &shortBlock, SHORT_BLOCK_SIZE - 1, 4);
    printf("card: unknown %d short block %d\n", unknown, (int)reply[0]);

    printf("dbcman: bind %d bound %d\n", SifBindRpc(&manager, DBCMAN_SID, 0), manager.server != 0);
    call(&manager, DBCMAN_VERSION, 0, 0, 16);
    printf("dbcman: version 0x%x 0x%x 0x%x 0x%x\n", reply[0], reply[1], reply[2], reply[3]);

    read_rom_version();

    /* The sample is captured as it is read and closed; the voice start names
       voice 0, half speed and the sample's address. */
    const int libsd = sceSifLoadModule("cdrom0:\\MODULES\\LIBSD.IRX;1", 0, 0);
    const int vag = sceOpen("cdrom0:\\SOUND\\CLAP.VAG;1", 1);
    const int got = sceRead(vag, sample, sizeof(sample));
    printf("sound: libsd %d read %d close %d\n", libsd > 0, got, sceClose(vag));
    printf("sound: bind %d bound %d\n", SifBindRpc(&sound, LIBSD_SID, 0), sound.server != 0);
    voiceStart[1] = 0;
    voiceStart[2] = HALF_SPEED_PITCH;
    voiceStart[3] = (unsigned)sample;
    printf("sound: start %d\n", call(&sound, LIBSD_VOICE_START, voiceStart, sizeof(voiceStart), 0));
    printf("done\n");
    exit(0);
    return 0;
}
