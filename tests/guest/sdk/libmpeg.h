/* The console MPEG library functions the guest programs call. The recompiler
   binds them to the runtime's replacements by symbol name (libmpeg_entries.c
   holds the guest bodies, which never run). */
#ifndef LYRPORT_GUEST_LIBMPEG_H
#define LYRPORT_GUEST_LIBMPEG_H

/* The MPEG record: the last picture's size and index, the library's own words
   and its work area. */
typedef struct {
    int width;
    int height;
    int frameCount;
    int reserved;
    long long libraryWords[6];
    void *workArea;
    int reserved2[3];
} sceMpeg;

/* What a stream callback gets: the payload's place and its timestamps. */
typedef struct {
    unsigned int type;
    unsigned int reserved;
    const unsigned char *data;
    unsigned int length;
    long long pts;
    long long dts;
} sceMpegCbDataStr;

typedef int (*sceMpegCallback)(sceMpeg *mp, sceMpegCbDataStr *data, void *userData);

enum { sceMpegStrVideo = 0, sceMpegStrAudio = 1, sceMpegStrPrivate = 2 };

int sceMpegInit(void);
void *sceMpegCreate(sceMpeg *mp, void *workArea, int size);
int sceMpegDelete(sceMpeg *mp);
int sceMpegAddStrCallback(sceMpeg *mp, int type, int channel, sceMpegCallback callback, void *userData);
int sceMpegDemuxPssRing(sceMpeg *mp, unsigned char *readable, int available, unsigned char *ring, int ringSize);
int sceMpegGetPicture(sceMpeg *mp, void *picture, int size);
int sceMpegIsEnd(sceMpeg *mp);

#endif
