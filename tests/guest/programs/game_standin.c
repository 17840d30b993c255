/* A stand-in for the game's boot executable: it calls a few of the game's SDK
   and C-library functions at the game's own entry points, which the game build
   binds to the runtime's stubs. Every bound entry holds a placeholder that
   answers -1, so a call that does not reach its stub fails here. The results go
   out through the game's printf; the host test compares the lines. */
#include "game_standin_entries.h"

typedef int (*printf_fn)(const char *format, ...);
typedef void *(*memset_fn)(void *dst, int value, unsigned long size);
typedef void *(*memcpy_fn)(void *dst, const void *src, unsigned long size);
typedef unsigned long (*strlen_fn)(const char *text);
typedef int (*strcmp_fn)(const char *a, const char *b);
typedef int (*int_fn)(void);
typedef int (*int_arg_fn)(int value);
typedef void (*exit_fn)(int code);
typedef int (*pad_fn)(int port, int slot, unsigned long argument);

#define GAME_FUNCTION(type, name) ((type)BOUND_##name)

/* Global, so the host test finds it and checks the cleared bytes too. */
unsigned char buffer[64];
static char copy[16];
static unsigned char pad_reply[32];
static int failures;

static void check(int ok, const char *what)
{
    if (!ok) {
        ++failures;
        GAME_FUNCTION(printf_fn, printf)("FAIL %s\n", what);
    }
}

int main(void)
{
    const printf_fn print = GAME_FUNCTION(printf_fn, printf);

    /* memset clears the middle of a buffer and answers its destination. */
    for (int i = 0; i < 64; ++i)
        buffer[i] = 0xAA;
    void *answer = GAME_FUNCTION(memset_fn, memset)(buffer + 8, 0, 48);
    int cleared = 0, kept = 0;
    for (int i = 0; i < 64; ++i) {
        cleared += buffer[i] == 0;
        kept += buffer[i] == 0xAA;
    }
    check(answer == buffer + 8, "memset answer");
    check(buffer[7] == 0xAA && buffer[8] == 0 && buffer[55] == 0 && buffer[56] == 0xAA, "memset bounds");
    print("memset cleared %d kept %d\n", cleared, kept);

    /* memcpy, strlen and strcmp over the copy. */
    GAME_FUNCTION(memcpy_fn, memcpy)(copy, "stand-in", 9);
    print("memcpy \"%s\" strlen %d strcmp %d\n", copy, (int)GAME_FUNCTION(strlen_fn, strlen)(copy),
          GAME_FUNCTION(strcmp_fn, strcmp)(copy, "stand-in"));

    /* One stub behind five entries, each called from a call site of its own:
       every call answers 1 and comes back to its own site, which counts it. */
    int ones = 0, sites = 0;
    ones += ((int_fn)BOUND_returnOneStub_0)() == 1, sites |= 1 << 0;
    ones += ((int_fn)BOUND_returnOneStub_1)() == 1, sites |= 1 << 1;
    ones += ((int_fn)BOUND_returnOneStub_2)() == 1, sites |= 1 << 2;
    ones += ((int_fn)BOUND_returnOneStub_3)() == 1, sites |= 1 << 3;
    ones += ((int_fn)BOUND_returnOneStub_4)() == 1, sites |= 1 << 4;
    check(sites == 0x1F, "returnOneStub call sites");
    print("returnOneStub %d of %d\n", ones, BOUND_returnOneStub_COUNT);

    int zeros = 0;
    zeros += ((int_fn)BOUND_noOpSyscall_0)() == 0;
    zeros += ((int_fn)BOUND_noOpSyscall_11)() == 0;
    zeros += ((int_fn)BOUND_noOpSyscall_23)() == 0;
    print("noOpSyscall %d of 3\n", zeros);

    print("returnArgumentStub %x padFixedAnswer %d\n", GAME_FUNCTION(int_arg_fn, returnArgumentStub)(0x1234),
          GAME_FUNCTION(int_fn, padFixedAnswer)());

    /* The pad entries keep the request state and the pressure mask the game
       sets: CROSS's pressure (reply byte 14) goes once the mask clears its bit.
       The host test holds CROSS; without it both pressures are 0. */
    GAME_FUNCTION(int_fn, scePadInit)();
    check(GAME_FUNCTION(pad_fn, scePadPortOpen)(0, 0, (unsigned long)pad_reply) == 1, "scePadPortOpen");
    GAME_FUNCTION(pad_fn, padEnterMode)(0, 0, 0);
    GAME_FUNCTION(pad_fn, padSetRequestState)(0, 0, 1);
    const int request = GAME_FUNCTION(pad_fn, scePadGetReqState)(0, 0, 0);
    check(request == 1, "padSetRequestState");
    GAME_FUNCTION(pad_fn, scePadRead)(0, 0, (unsigned long)pad_reply);
    const int unmasked = pad_reply[14];
    GAME_FUNCTION(pad_fn, padSetPressureMask)(0, 0, 0xBFFF);
    GAME_FUNCTION(pad_fn, scePadRead)(0, 0, (unsigned long)pad_reply);
    print("pad request %d cross pressure %d masked %d\n", request, unmasked, pad_reply[14]);

    print("game stand-in: %d failures\n", failures);
    /* The game's exit stops the runtime. */
    GAME_FUNCTION(exit_fn, exit)(failures);
    return failures;
}
