/* A module that registers the library "lyrmath" (version 1.2) with loadcore
   for other modules to import. */
#include "iop_module.h"

extern unsigned char lyrmath_exports[];

int lyrmath_none(void) { return 0; }
int lyrmath_scale(int value, int factor) { return value * factor + 2; }

__attribute__((section(".text.start"))) int _start(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    const int registered = RegisterLibraryEntries(lyrmath_exports);
    printf(registered == 0 ? "lyrmath registered\n" : "lyrmath refused\n");
    return 0;
}
