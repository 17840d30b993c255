/* Guest entries of the file-I/O functions, bound to the runtime's
   replacements by symbol name; kept in their own file so the compiler cannot
   drop the calls. */
#include "fileio.h"

#define ENTRY __attribute__((noinline, used))

ENTRY int sceOpen(const char *name, int flags) { (void)name; (void)flags; return -1; }
ENTRY int sceClose(int fd) { (void)fd; return -1; }
ENTRY int sceRead(int fd, void *buffer, int count) { (void)fd; (void)buffer; (void)count; return -1; }
ENTRY int sceWrite(int fd, const void *buffer, int count) { (void)fd; (void)buffer; (void)count; return -1; }
ENTRY int sceLseek(int fd, int offset, int whence) { (void)fd; (void)offset; (void)whence; return -1; }
ENTRY int sceMkdir(const char *name) { (void)name; return -1; }
ENTRY int sceGetstat(const char *name, sceIoStat *status) { (void)name; (void)status; return -1; }
