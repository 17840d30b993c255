// The entry that generated code calls for every SYSCALL instruction. The
// system-call table itself belongs to the kernel; until it is there, a
// handler can be installed (tests do) to answer the numbers.
#pragma once

#include "R5900Context.h"

#include <cstdint>

namespace ps2_syscalls {

// Called with pc already at the SYSCALL's address + 4. Throws
// std::runtime_error for a SYSCALL in a delay slot. The number is the code
// field when non-zero, else the low 32 bits of $v1.
void handleSyscallInstruction(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t code);

// Answers a system call; false when the number is not known.
using SyscallHandler = bool (*)(uint32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Installs the handler the entry dispatches to (null for none); returns the old one.
SyscallHandler setSyscallHandler(SyscallHandler handler);

}  // namespace ps2_syscalls
