// The console kernel's system calls as host functions. Each reads its
// arguments from the guest registers, answers in $v0 (sign-extended, upper 64
// bits 0) and never changes pc; one that blocks, exits or starts a guest call
// leaves through EeDispatcherTransfer.
#pragma once

#include "R5900Context.h"

#include <cstdint>

namespace ps2_syscalls {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "kernel/SyscallList.inc"
#undef PS2_STUB

// The handler the number table binds to a number; null for numbers it does
// not know. 0x7C/-0x7C answer a handler that does nothing.
GuestFunction findSyscallHandler(int32_t number);
// How many numbers the table binds.
int syscallTableSize();

// The process-wide console configuration words (see GetOsdConfigParam).
struct OsdConfigWords {
    uint32_t word = 0;
    uint32_t word2 = 0;
    bool ready = false;
};
OsdConfigWords osdConfigWords();
// Forgets the words so that the next reader makes the defaults (tests).
void resetOsdConfig();

}  // namespace ps2_syscalls

namespace ps2_stubs {

// The GS library's V-sync wait: blocks until the next V-blank start and
// answers 1; while the GS library runs interlaced, the new V-blank's field
// instead (1 at an even count, 0 at an odd one).
void sceGsSyncV(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

}  // namespace ps2_stubs
