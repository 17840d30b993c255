/* Guest entries of the SDK functions the game-hooks program calls: bound by
   symbol name to the runtime's stubs, so these bodies never run. */
#define ENTRY __attribute__((noinline, used))
#define MISSING (-999)

ENTRY int scePadPortOpen(int port, int slot, void *buffer)
{
    (void)port;
    (void)slot;
    (void)buffer;
    return MISSING;
}
ENTRY int printf(const char *format, ...)
{
    (void)format;
    return MISSING;
}
ENTRY void exit(int code) { (void)code; }
