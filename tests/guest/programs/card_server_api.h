/* The SIF functions the card-server test program calls, with the console
   library's prototypes; the recompiler binds each to its runtime stub. */
#ifndef LYRPORT_CARD_SERVER_API_H
#define LYRPORT_CARD_SERVER_API_H

#include "sifrpc.h"

int sceSifLoadModule(const char *path, int argumentLength, const char *arguments);
int printf(const char *format, ...);
void exit(int code);

int stubs_call_slots(void *fn, const unsigned *slots, unsigned count);

#endif
