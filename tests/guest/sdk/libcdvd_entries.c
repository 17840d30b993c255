/* Guest entries of the CD/DVD library, bound to the runtime's replacements by
   symbol name; kept in their own file so the compiler cannot drop the calls. */
#include "libcdvd.h"

#define ENTRY __attribute__((noinline, used))

ENTRY int sceCdInit(int mode) { (void)mode; return -1; }
ENTRY int sceCdSearchFile(sceCdlFILE *file, const char *name) { (void)file; (void)name; return -1; }
ENTRY int sceCdRead(unsigned int lsn, unsigned int sectors, void *buffer, sceCdRMode *mode)
{
    (void)lsn; (void)sectors; (void)buffer; (void)mode;
    return -1;
}
ENTRY int sceCdGetError(void) { return -1; }
ENTRY int sceCdStInit(unsigned int bufferSectors, unsigned int banks, void *buffer)
{
    (void)bufferSectors; (void)banks; (void)buffer;
    return -1;
}
ENTRY int sceCdStStart(unsigned int lsn, sceCdRMode *mode) { (void)lsn; (void)mode; return -1; }
ENTRY int sceCdStRead(unsigned int sectors, void *buffer, unsigned int mode, unsigned int *error)
{
    (void)sectors; (void)buffer; (void)mode; (void)error;
    return -1;
}
ENTRY int sceCdStStop(void) { return -1; }
