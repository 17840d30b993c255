/* The game's sound traffic in a small program: it loads the sound driver,
   uploads an ADPCM tone the host test put in its data, starts it as a looping
   sound, creates a stream (whose first data request is a three-word reply),
   and polls its own poll function every V-blank; the replies reach the handler
   it registered, which prints the first of each kind. Then it sets the movie
   volumes and starts a looping block transfer over the PCM the test put in
   IOP memory, through the sound remote at the game's address, and prints what
   the transfer's status shows. */
#include "kernel.h"
#include "sif_pad_api.h"

#define SYNTH_SID 0x75433178u
#define TONE_ADDRESS 0x1000u
#define SOUND_ID 6u
#define STREAM_ID 3u
#define MOVIE_BUFFER 0x100000u
#define MOVIE_BYTES 0x4000u
#define MAX_FRAMES 600

/* Filled by the host test before the run; in .data so start-up keeps them. */
unsigned toneBytes = 0xFFFFFFFFu;
unsigned char tone[2048] __attribute__((aligned(16))) = {1};

/* The handler word and the reply buffer the host's address record names. */
volatile unsigned synthHandlerWord;
unsigned synthReplyBuffer[4] __attribute__((aligned(16)));

static struct SifRpcClientData client __attribute__((aligned(64)));
static unsigned char commands[4096] __attribute__((aligned(64)));
static unsigned char receive[16] __attribute__((aligned(64)));
static unsigned used;
static volatile int pollCalls;
static volatile int seen[16];
static int frameSema;

/* The functions the host hooks are called through pointers: recompiled code
   calls a function it knows directly, past the function table whose entries
   the hooks replace. */
void synthPoll(void);
static void (*volatile poll)(void) = synthPoll;
static int (*volatile remote)(int, int, int, int, unsigned, unsigned, unsigned) = sceSdRemote;

/* The poll function the host hooks: its own body still runs after the hook. */
__attribute__((noinline, used)) void synthPoll(void) { ++pollCalls; }

__attribute__((noinline, used)) void synthReply(unsigned id, unsigned *words, int bytes)
{
    if (id >= 16 || seen[id]++)
        return;
    if (bytes == 0)
        printf("reply %d: no data, buffer %d\n", id, (int)words);
    else if (bytes == 8)
        printf("reply %d: %d bytes at the reply buffer %d, first %d\n", id, bytes, words == synthReplyBuffer,
               words[0]);
    else
        printf("reply %d: %d bytes at the reply buffer %d, words %d %d %d\n", id, bytes, words == synthReplyBuffer,
               words[0], words[1], words[2]);
}

static void put_word(unsigned value)
{
    *(unsigned *)(commands + used) = value;
    used += 4;
}

static void command(unsigned code, const void *payload, unsigned length)
{
    put_word(code);
    put_word(length);
    const unsigned char *bytes = payload;
    for (unsigned i = 0; i < length; ++i)
        commands[used + i] = bytes[i];
    while (length % 4)
        commands[used + length++] = 0;
    used += length;
}

/* One RPC with the buffer built so far; the last five arguments on the stack. */
static int send(void)
{
    const unsigned call[13] = {(unsigned)&client, 0, 0, (unsigned)commands, 0x5000000, 0, 0, 0,
                               used, (unsigned)receive, sizeof receive, 0, 0};
    const int result = stubs_call_slots((void *)SifCallRpc, call, 13);
    used = 0;
    return result;
}

static int on_vblank(int cause, void *argument)
{
    (void)cause;
    (void)argument;
    iSignalSema(frameSema);
    return 0;
}

int main(void)
{
    if (toneBytes > sizeof tone) {
        printf("no tone\n");
        exit(1);
        return 1;
    }
    struct SemaParam sema = {0};
    sema.maxCount = 1000;
    frameSema = CreateSema(&sema);
    AddIntcHandler(INTC_VBLANK_START, on_vblank, 0, 0);

    SifInitRpc(0);
    printf("module %d\n", sceSifLoadModule("cdrom0:\\MODULES\\SYNTH_S.IRX;1", 0, 0) > 0);
    printf("bind %d\n", SifBindRpc(&client, SYNTH_SID, 0));
    synthHandlerWord = (unsigned)synthReply;

    /* Stream blocks and buffer length, then the tone's upload. */
    const unsigned init[6] = {0, 0, 0, 16, 0, 100};
    command(0, init, sizeof init);
    const unsigned at = TONE_ADDRESS;
    command(200, &at, 4);
    command(201, tone, toneBytes);
    printf("upload %d\n", send());

    const unsigned define[3] = {SOUND_ID, TONE_ADDRESS, 48000};
    const unsigned id = SOUND_ID;
    command(700, define, sizeof define);
    command(702, &id, 4);
    printf("sound %d\n", send());

    /* One untimed channel at 48 kHz: 83 bytes, the next command's header on a word. */
    static unsigned char stream[83];
    stream[0] = STREAM_ID;
    stream[4] = 1;
    for (int i = 0; i < 15; ++i) {
        stream[8 + 4 * i] = 48000 & 0xFF;
        stream[9 + 4 * i] = 48000 >> 8;
    }
    command(400, stream, sizeof stream);
    printf("stream %d\n", send());

    int frames = 0;
    while (frames < MAX_FRAMES && !(seen[13] && seen[9] && seen[0])) {
        WaitSema(frameSema);
        ++frames;
        poll();
    }
    printf("replies %d, polls chained %d\n", seen[13] && seen[9] && seen[0], pollCalls == frames);

    sceSdRemoteInit();
    remote(0, 0x8010, 0x0F80, 0x7FFF, 0, 0, 0);
    remote(0, 0x8010, 0x1080, 0x7FFF, 0, 0, 0);
    const int started = remote(0, 0x80E0, 0, 0x10, MOVIE_BUFFER, MOVIE_BYTES, 0);
    const unsigned first = (unsigned)remote(0, 0x8100, 0, 0, 0, 0, 0);
    unsigned now = first;
    for (frames = 0; frames < MAX_FRAMES && now == first; ++frames) {
        WaitSema(frameSema);
        now = (unsigned)remote(0, 0x8100, 0, 0, 0, 0, 0);
    }
    printf("movie %d status %x, then moving %d\n", started, first, now != first);
    exit(0);
    return 0;
}
