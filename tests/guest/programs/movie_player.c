/* Plays MOVIE.PSS as the game does: a reader thread streams it from the disc
   with blocking sceCdStRead into a ring and hands the ring to
   sceMpegDemuxPssRing, the main thread takes pictures until sceMpegIsEnd.
   It prints the picture count, checksums of the pictures and the callback
   counts, which the test compares with the clip decoded on the host. */
#include "kernel.h"
#include "libcdvd.h"
#include "libmpeg.h"

int printf(const char *format, ...);
void exit(int code);
int sceGsSyncV(int mode);

enum {
    /* Twelve is a multiple of the four-sector read, so full reads land at sectors 0, 4, 8 and 0
       again and stay inside the ring. */
    kRingSectors = 12,
    kRingBanks = 3,
    kReadSectors = 4,
    kReadsPerDemux = 2, /* every other demultiplexing wraps the ring */
    kWidth = 320,
    kHeight = 240,
    kPictureBytes = kWidth * kHeight * 4,
    kStackBytes = 0x4000,
    /* The EE kernel prefers the lower number, so the reader at 20 preempts the main thread at 30
       whenever it is ready. */
    kMainPriority = 30,
    kReaderPriority = 20,
};

static unsigned char ring[kRingSectors * SCECdSectorBytes] __attribute__((aligned(64)));
static unsigned char picture[kPictureBytes] __attribute__((aligned(64)));
static unsigned char workArea[0x2000] __attribute__((aligned(64)));
static unsigned char readerStack[kStackBytes] __attribute__((aligned(16)));
static sceMpeg mpeg __attribute__((aligned(64)));
static sceCdlFILE movie;

/* The reader thread updates heldBack and readerFailed while main runs; volatile makes main load
   their current values for the report. */
static volatile unsigned videoCallbacks, videoBytes, audioCallbacks, audioBytes, heldBack, readerFailed;

static unsigned fnv(unsigned hash, const unsigned char *bytes, unsigned size)
{
    /* FNV-1a: the XOR comes before the multiplication. Passing an earlier result as hash continues
       that checksum over more bytes. */
    for (unsigned i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

static int onVideo(sceMpeg *mp, sceMpegCbDataStr *data, void *user)
{
    (void)mp;
    (void)user;
    ++videoCallbacks;
    videoBytes += data->length;
    return 1;
}

static int onAudio(sceMpeg *mp, sceMpegCbDataStr *data, void *user)
{
    (void)mp;
    (void)user;
    ++audioCallbacks;
    audioBytes += data->length;
    return 1;
}

/* Hands the ring's bytes from sector first, count sectors, to the demultiplexer. */
static void demux(unsigned first, unsigned count)
{
    unsigned char *readable = ring + first * SCECdSectorBytes;
    int left = (int)(count * SCECdSectorBytes);
    /* Ends only when the whole span is taken; after a refusal the same bytes are offered again one
       vertical blank later. */
    while (left > 0) {
        const int n = sceMpegDemuxPssRing(&mpeg, readable, left, ring, sizeof ring);
        if (n <= 0) {
            ++heldBack;
            sceGsSyncV(0); /* the pictures must go first */
            continue;
        }
        left -= n;
        readable += n;
        /* One subtraction is enough because a span is no longer than the ring. */
        if (readable >= ring + sizeof ring)
            readable -= sizeof ring;
    }
}

static void reader(void *argument)
{
    (void)argument;
    sceCdRMode mode = {0, SCECdSpinStm, SCECdSecS2048, 0};
    sceCdStInit(kRingSectors, kRingBanks, ring);
    sceCdStStart(movie.lsn, &mode);
    unsigned written = 0, pendingFrom = 0, pending = 0, reads = 0;
    for (;;) {
        unsigned error = 0;
        /* written counts sectors from the start of the stream, so the slot is its remainder. */
        const unsigned at = written % kRingSectors;
        const int got = sceCdStRead(kReadSectors, ring + at * SCECdSectorBytes, SCECdStBlocking, &error);
        if (error != 0)
            readerFailed = error;
        if (got <= 0)
            break;
        written += (unsigned)got;
        pending += (unsigned)got;
        /* Demultiplexing runs in this thread between reads, so pending sectors are consumed before
           a later read can overwrite them. With full reads the second span starts at sector 8 and
           wraps into sectors 0 to 3. */
        if (++reads % kReadsPerDemux == 0) {
            demux(pendingFrom, pending);
            pendingFrom = written % kRingSectors;
            pending = 0;
        }
    }
    /* An odd number of reads leaves the last one still to hand over. */
    if (pending)
        demux(pendingFrom, pending);
    sceCdStStop();
}

int main(void)
{
    ChangeThreadPriority(0, kMainPriority);
    sceCdInit(0);
    /* Must come before the reader starts, because it streams from movie.lsn. */
    if (!sceCdSearchFile(&movie, "cdrom0:\\MOVIE.PSS;1")) {
        printf("movie: not found\n");
        exit(1);
    }
    sceMpegInit();
    /* The area starts one byte past the aligned base, and its size is one less so that it still
       ends with the array. */
    if (!sceMpegCreate(&mpeg, workArea + 1, sizeof workArea - 1)) {
        printf("movie: no decoder\n");
        exit(1);
    }
    /* Registered before the reader exists, so that no block is demultiplexed uncounted. */
    sceMpegAddStrCallback(&mpeg, sceMpegStrVideo, 0, onVideo, (void *)0x1234);
    sceMpegAddStrCallback(&mpeg, sceMpegStrAudio, 0, onAudio, (void *)0x5678);

    struct ThreadParam param = {0};
    param.entry = reader;
    param.stack = readerStack;
    param.stackSize = kStackBytes;
    param.initPriority = kReaderPriority;
    StartThread(CreateThread(&param), 0);

    /* all chains through every picture in order, while first and last hold checksums that each
       restart from the FNV basis. */
    unsigned pictures = 0, all = 2166136261u, first = 0, last = 0, waits = 0;
    unsigned centre[3] = {0, 0, 0};
    while (!sceMpegIsEnd(&mpeg)) {
        picture[3] = 0; /* every pixel written gets alpha 0x80 */
        sceMpegGetPicture(&mpeg, picture, sizeof picture);
        /* An alpha still at 0 means that the call delivered no picture; wait a blank and test for
           the end again. */
        if (picture[3] != 0x80) {
            ++waits;
            sceGsSyncV(0);
            continue;
        }
        const unsigned sum = fnv(2166136261u, picture, sizeof picture);
        all = fnv(all, picture, sizeof picture);
        if (pictures == 0)
            first = sum;
        last = sum;
        /* Column 10, row 120: the middle of the picture. */
        const unsigned char *px = picture + (10 * kHeight + 120) * 64;
        /* Samples pictures 0, 20 and 40; a slot stays 0 if the clip ends sooner. */
        if (pictures % 20 == 0 && pictures / 20 < 3)
            centre[pictures / 20] = px[0] << 16 | px[1] << 8 | px[2];
        ++pictures;
    }
    printf("movie: pictures %u size %dx%d sums %08x %08x all %08x\n", pictures, mpeg.width, mpeg.height, first, last,
           all);
    printf("movie: centre %06x %06x %06x\n", centre[0], centre[1], centre[2]);
    printf("movie: callbacks video %u audio %u bytes %u %u\n", videoCallbacks, audioCallbacks, videoBytes, audioBytes);
    printf("movie: reader %s, held back %u, waits %u\n", readerFailed ? "failed" : "ok", heldBack, waits);
    exit(0);
    return 0;
}
