/* The few compiler helpers a freestanding R5900 program needs: the R5900 has no
   64-bit multiply or divide instruction, so GCC calls these, and Debian ships no
   libgcc for this ABI. They use only 32-bit multiplies and 64-bit shifts. */
#include "guest_runtime.h"

typedef unsigned long long u64;
typedef long long s64;

/* GCC lowers a widening 32x32 multiply to __muldi3 too, so spell out MULTU. */
static u64 multiply32x32(unsigned a, unsigned b)
{
    unsigned lo, hi;
    __asm__("multu %2, %3\n\tmflo %0\n\tmfhi %1" : "=r"(lo), "=r"(hi) : "r"(a), "r"(b));
    return ((u64)hi << 32) | lo;
}

u64 __muldi3(u64 a, u64 b)
{
    unsigned al = (unsigned)a, ah = (unsigned)(a >> 32);
    unsigned bl = (unsigned)b, bh = (unsigned)(b >> 32);
    return multiply32x32(al, bl) + ((u64)(al * bh + ah * bl) << 32);
}

static u64 udivmod(u64 n, u64 d, u64 *remainder)
{
    u64 q = 0, r = 0;
    if (d == 0) {
        /* Mirror the hardware divider's answer rather than trapping. */
        if (remainder)
            *remainder = n;
        return ~0ull;
    }
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= 1ull << bit;
        }
    }
    if (remainder)
        *remainder = r;
    return q;
}

u64 __udivdi3(u64 n, u64 d) { return udivmod(n, d, 0); }

u64 __umoddi3(u64 n, u64 d)
{
    u64 r;
    udivmod(n, d, &r);
    return r;
}

s64 __divdi3(s64 n, s64 d)
{
    int negative = (n < 0) != (d < 0);
    u64 q = udivmod(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, 0);
    return negative ? -(s64)q : (s64)q;
}

s64 __moddi3(s64 n, s64 d)
{
    u64 r;
    udivmod(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, &r);
    return n < 0 ? -(s64)r : (s64)r;
}

/* Exit (system call 4) ends the program; a runtime without a kernel yet simply
   returns here, so spin to keep the program from running on. */
__attribute__((weak, noreturn)) void _exit(int code)
{
    register int a0 __asm__("$4") = code;
    __asm__ volatile("li $3, 4\n\tsyscall" : : "r"(a0) : "$3", "memory");
    for (;;) {
    }
}

void *memset(void *dst, int value, unsigned long size)
{
    unsigned char *p = dst;
    while (size--)
        *p++ = (unsigned char)value;
    return dst;
}

void *memcpy(void *dst, const void *src, unsigned long size)
{
    unsigned char *d = dst;
    const unsigned char *s = src;
    while (size--)
        *d++ = *s++;
    return dst;
}
