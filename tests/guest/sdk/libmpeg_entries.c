/* Guest entries of the MPEG library, bound to the runtime's replacements by
   symbol name; kept in their own file so the compiler cannot drop the calls. */
#include "libmpeg.h"

#define ENTRY __attribute__((noinline, used))

ENTRY int sceMpegInit(void) { return -1; }
ENTRY void *sceMpegCreate(sceMpeg *mp, void *workArea, int size)
{
    (void)mp; (void)workArea; (void)size;
    return 0;
}
ENTRY int sceMpegDelete(sceMpeg *mp) { (void)mp; return -1; }
ENTRY int sceMpegAddStrCallback(sceMpeg *mp, int type, int channel, sceMpegCallback callback, void *userData)
{
    (void)mp; (void)type; (void)channel; (void)callback; (void)userData;
    return -1;
}
ENTRY int sceMpegDemuxPssRing(sceMpeg *mp, unsigned char *readable, int available, unsigned char *ring, int ringSize)
{
    (void)mp; (void)readable; (void)available; (void)ring; (void)ringSize;
    return -1;
}
ENTRY int sceMpegGetPicture(sceMpeg *mp, void *picture, int size)
{
    (void)mp; (void)picture; (void)size;
    return -1;
}
ENTRY int sceMpegIsEnd(sceMpeg *mp) { (void)mp; return -1; }
