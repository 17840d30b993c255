/* Guest entries of the memory-card library, bound to the runtime's
   replacements by symbol name; kept in their own file so the compiler cannot
   drop the calls. */
#include "libmc.h"

#define ENTRY __attribute__((noinline, used))

ENTRY int sceMcInit(void) { return -1; }
ENTRY int sceMcGetInfo(int port, int slot, int *type, int *free, int *format)
{
    (void)port; (void)slot; (void)type; (void)free; (void)format;
    return -1;
}
ENTRY int sceMcOpen(int port, int slot, const char *name, int mode)
{
    (void)port; (void)slot; (void)name; (void)mode;
    return -1;
}
ENTRY int sceMcClose(int fd) { (void)fd; return -1; }
ENTRY int sceMcRead(int fd, void *buffer, int size) { (void)fd; (void)buffer; (void)size; return -1; }
ENTRY int sceMcWrite(int fd, const void *buffer, int size) { (void)fd; (void)buffer; (void)size; return -1; }
ENTRY int sceMcMkdir(int port, int slot, const char *name) { (void)port; (void)slot; (void)name; return -1; }
ENTRY int sceMcGetDir(int port, int slot, const char *name, unsigned mode, int maxent, sceMcTblGetDir *table)
{
    (void)port; (void)slot; (void)name; (void)mode; (void)maxent; (void)table;
    return -1;
}
ENTRY int sceMcDelete(int port, int slot, const char *name) { (void)port; (void)slot; (void)name; return -1; }
ENTRY int sceMcSync(int mode, int *cmd, int *result) { (void)mode; (void)cmd; (void)result; return -1; }
