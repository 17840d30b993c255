// The runtime's entry points that generated code calls, as plain functions on
// the runtime's pointer: a generated shard sees these declarations and the
// context, never the runtime's classes, so it compiles against a few thousand
// lines. The runtime defines them (runtime/core/RuntimeEntryPoints.cpp).
#pragma once

#include "R5900Context.h"

#include <cstdint>
#include <emmintrin.h>

// Enters an R5900 exception in the context (Cause, EPC, Status.EXL, pc =
// vector); no handler runs. The runtime argument is unused.
void raiseGuestException(PS2Runtime* runtime, R5900Context* ctx, uint32_t code);
// Zeroes the context's load-linked state (ERET).
void clearLoadLinkedState(PS2Runtime* runtime, R5900Context* ctx);

namespace ps2_syscalls {

// Called with pc already at the SYSCALL's address + 4. Throws
// std::runtime_error for a SYSCALL in a delay slot. The number is the code
// field when non-zero, else the low 32 bits of $v1.
void handleSyscallInstruction(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t code);

}  // namespace ps2_syscalls

// PS2Runtime's members of the same names, each with pc already holding what
// the runtime must see.
namespace runtime_entry {

bool dispatchGuestBranch(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                         uint32_t returnAddress, int32_t kind, const char* op);
bool callThroughTable(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                      uint32_t returnAddress);
bool isStopRequested(PS2Runtime* runtime);
uint32_t readCycleCount(PS2Runtime* runtime);
void raiseBreakException(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx);

// The countdown of generated code: taken where a body starts or comes back
// from the runtime, handed over before it enters the runtime.
int64_t executionBudget(PS2Runtime* runtime);
int64_t executionBudgetLeft(PS2Runtime* runtime);
void setExecutionBudget(PS2Runtime* runtime, int64_t budget);
bool refillExecutionBudget(PS2Runtime* runtime);

// The slow path of loads and stores; value points to 16 bytes, 16-byte aligned.
uint8_t guardedRead8(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address);
uint16_t guardedRead16(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address);
uint32_t guardedRead32(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address);
uint64_t guardedRead64(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address);
__m128i guardedRead128(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address);
void guardedWrite8(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address, uint8_t value);
void guardedWrite16(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address, uint16_t value);
void guardedWrite32(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address, uint32_t value);
void guardedWrite64(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address, uint64_t value);
void guardedWrite128(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address, const void* value);

}  // namespace runtime_entry
