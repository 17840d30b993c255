/* Guest entries of the SIF and C-library functions the card-server program
   calls: bound by symbol name to the runtime's stubs, so these bodies never
   run. */
#include "card_server_api.h"

#define ENTRY __attribute__((noinline, used))
#define MISSING (-999)

ENTRY int sceSifLoadModule(const char *p, int n, const char *a) { (void)p; (void)n; (void)a; return MISSING; }
ENTRY int printf(const char *f, ...) { (void)f; return MISSING; }
ENTRY void exit(int code) { (void)code; }
