/* Declarations shared by the guest test programs and their start-up code. */
#ifndef LYRPORT_GUEST_RUNTIME_H
#define LYRPORT_GUEST_RUNTIME_H

__attribute__((noreturn)) void _exit(int code);
void *memset(void *dst, int value, unsigned long size);
void *memcpy(void *dst, const void *src, unsigned long size);

#endif
