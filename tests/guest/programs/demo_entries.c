/* Guest entries of the C-library functions the demo calls. The recompiler
   binds them to the runtime's stubs by symbol name (app/demo_bindings.txt),
   so these bodies never run. They live in their own file so that the
   compiler cannot see that they do nothing and drop the calls. */
#define ENTRY __attribute__((noinline, used))

ENTRY int printf(const char *format, ...) { (void)format; return -1; }
ENTRY void exit(int code) { (void)code; }
ENTRY void SifInitRpc(int mode) { (void)mode; }
ENTRY int SifBindRpc(void *client, unsigned sid, int mode) { (void)client; (void)sid; (void)mode; return -1; }
ENTRY void SifCallRpc(void) {}
ENTRY int sceSifLoadModule(const char *path, int length, const char *arguments)
{
    (void)path; (void)length; (void)arguments;
    return -1;
}
