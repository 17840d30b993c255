/* Guest entries of the SDK functions the IRX module test program calls:
   bound by symbol name to the runtime's stubs, so these bodies never run. */
#include "iop_modules_api.h"

#define ENTRY __attribute__((noinline, used))
#define MISSING (-999)

ENTRY int sceSifLoadModule(const char *p, int n, const char *a) { (void)p; (void)n; (void)a; return MISSING; }
ENTRY int sceSifAddCmdHandler(unsigned c, void (*h)(void *, void *), void *d) { (void)c; (void)h; (void)d; return MISSING; }
ENTRY int printf(const char *f, ...) { (void)f; return MISSING; }
ENTRY void exit(int code) { (void)code; }
