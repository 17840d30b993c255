/* Guest entries of the C-library and GS functions the movie player calls,
   bound to the runtime's stubs by symbol name. */
#define ENTRY __attribute__((noinline, used))

ENTRY int printf(const char *format, ...) { (void)format; return -1; }
ENTRY void exit(int code) { (void)code; }
ENTRY int sceGsSyncV(int mode) { (void)mode; return -1; }
