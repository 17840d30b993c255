// The entry that generated code calls for every SYSCALL instruction, and the
// dispatch behind it: a handler the game installed for the number first, then
// the built-in number table, else the report of an unknown number.
#pragma once

#include "R5900Context.h"
// handleSyscallInstruction, declared with the other entries of generated code.
#include "RuntimeEntryPoints.h"

#include <cstdint>

namespace ps2_syscalls {

// True when the number was handled, by an installed handler or the table.
bool dispatchSyscall(uint32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// True when a handler the game installed took the call. A handler's own
// system call of its number is not offered to it again.
bool dispatchSyscallOverride(uint32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// The lines of an unhandled number on standard error; $v0 = 0.
void reportUnknownSyscall(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t code);

}  // namespace ps2_syscalls
