/* A module that imports "lyrmath" twice: as 1.1, served by the loaded 1.2,
   and as 2.1, which no loaded library of that major version serves. */
#include "iop_module.h"

int lyrmath_scale(int value, int factor);
int lyrmath2_scale(int value, int factor);

__attribute__((section(".text.start"))) int _start(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    char line[64];
    char *at = put_text(line, "importer scale ");
    at = put_number(at, lyrmath_scale(20, 2));
    at = put_text(at, " other major ");
    at = put_number(at, lyrmath2_scale(20, 2));
    put_text(at, "\n");
    printf(line);
    return 0;
}
