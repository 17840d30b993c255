/* Reads two files of the disc: one found with sceCdSearchFile and read with
   sceCdRead, one streamed with blocking sceCdStRead, and prints a checksum of
   each, which the test compares with the files it put on the disc. */
#include "libcdvd.h"

int printf(const char *format, ...);
void exit(int code);

/* The file limit is a whole number of sectors (256 of 2048 bytes), so a size rounded up to full
   sectors still fits in data. */
enum { kMaxFileBytes = 512 * 1024, kStreamChunk = 100, kRingSectors = 64, kRingBanks = 4 };

static unsigned char data[kMaxFileBytes] __attribute__((aligned(64)));
static unsigned char ring[kRingSectors * SCECdSectorBytes] __attribute__((aligned(64)));

/* FNV-1a over the file's bytes. */
static unsigned checksum(const unsigned char *bytes, unsigned size)
{
    unsigned hash = 2166136261u;
    for (unsigned i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

static unsigned sectorsOf(unsigned size)
{
    /* Rounds up, so a partly filled last sector is read too: 2049 bytes take 2 sectors, 0 bytes
       take none. */
    return (size + SCECdSectorBytes - 1) / SCECdSectorBytes;
}

static int readWhole(const char *path)
{
    sceCdlFILE file;
    sceCdRMode mode = {0, SCECdSpinNom, SCECdSecS2048, 0};
    if (!sceCdSearchFile(&file, path)) {
        printf("disc: %s not found\n", path);
        return 0;
    }
    /* The size is tested first, because the read writes whole sectors into data. */
    if (file.size > kMaxFileBytes || !sceCdRead(file.lsn, sectorsOf(file.size), data, &mode)) {
        printf("disc: %s unreadable, error %d\n", path, sceCdGetError());
        return 0;
    }
    printf("disc: read %s size %u sum %08x\n", file.name, file.size, checksum(data, file.size));
    return 1;
}

static int streamWhole(const char *path)
{
    sceCdlFILE file;
    sceCdRMode mode = {0, SCECdSpinStm, SCECdSecS2048, 0};
    if (!sceCdSearchFile(&file, path) || file.size > kMaxFileBytes) {
        printf("disc: %s not found\n", path);
        return 0;
    }
    /* The ring is split into 4 banks of 16 sectors. */
    sceCdStInit(kRingSectors, kRingBanks, ring);
    sceCdStStart(file.lsn, &mode);
    const unsigned sectors = sectorsOf(file.size);
    unsigned done = 0, calls = 0;
    while (done < sectors) {
        unsigned error = 0;
        /* A file of 250 sectors is asked for as 100, 100 and 50. A full request exceeds the
           64-sector ring, so the blocking call must wait for refills. */
        const unsigned want = sectors - done < kStreamChunk ? sectors - done : kStreamChunk;
        const int got = sceCdStRead(want, data + done * SCECdSectorBytes, SCECdStBlocking, &error);
        ++calls;
        /* A count of zero also ends the stream, as the loop would otherwise make no progress. */
        if (got <= 0 || error != 0) {
            printf("disc: stream of %s stopped at %u, error %u\n", path, done, error);
            return 0;
        }
        /* Advances by the sectors delivered, so a short read resumes where it stopped. */
        done += (unsigned)got;
    }
    sceCdStStop();
    printf("disc: streamed %s size %u sum %08x in %u reads\n", file.name, file.size, checksum(data, file.size), calls);
    return 1;
}

int main(void)
{
    sceCdInit(0);
    /* Both readers fill data, so each prints its checksum before returning; the stream runs only
       if the first read succeeds. */
    const int ok = readWhole("cdrom0:\\DATA\\NOTES.BIN;1") && streamWhole("cdrom0:\\MOVIE.PSS;1");
    printf("disc: %s\n", ok ? "done" : "failed");
    exit(ok ? 0 : 1);
    return 0;
}
