/*
 * Routes a guest system call to the code that answers it. The entry settles the number, then a
 * handler installed by the game is tried, then the built-in table, and a number that neither takes
 * is reported. An installed handler runs as a guest call on its own stack, and only its $v0 is
 * carried back to the caller. The hit counter is shared by all unknown calls and limits just one
 * of the report's lines.
 */
#include "kernel/SyscallEntry.h"

#include "kernel/EeKernel.h"
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "OccurrenceCounter.h"
#include "PS2Runtime.h"

#include <iostream>
#include <stdexcept>

namespace ps2_syscalls {

namespace {

constexpr uint64_t kUnknownReportEvery = 5000;

OccurrenceCounter<uint32_t> unknownSyscallHits;

uint32_t reg32(const R5900Context* ctx, int reg)
{
    return ctx->gpr[reg].u32[0];
}

}  // namespace

void handleSyscallInstruction(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t code)
{
    if (ctx->inDelaySlot)
        throw std::runtime_error(
            "Attempted to execute a syscall inside a branch delay slot! This breaks the atomic basic block model "
            "and is structurally unsupported by the emulator.");
    // A non-zero code in the instruction wins; code 0 means the number is in $v1.
    const uint32_t number = code != 0 ? code : reg32(ctx, guest_reg::v1);
    if (!dispatchSyscall(number, rdram, ctx, runtime))
        reportUnknownSyscall(rdram, ctx, runtime, code);
}

bool dispatchSyscall(uint32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    if (dispatchSyscallOverride(number, rdram, ctx, runtime))
        return true;
    // The table is searched by signed number, so 0xFFFFFFC4 is looked up as -60.
    const GuestFunction handler = findSyscallHandler(int32_t(number));
    if (!handler)
        return false;
    handler(rdram, ctx, runtime);
    return true;
}

bool dispatchSyscallOverride(uint32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    uint32_t handler = 0;
    if (!runtime || !ctx || !runtime->findSyscallOverride(number, handler) || handler == 0)
        return false;
    EeKernel& kernel = runtime->eeKernel();
    kernel.ensureCurrentThread(*ctx, rdram);
    // Inside the installed handler its own number gets the built-in behaviour.
    if (kernel.hasActiveGuestCall(kCallSyscallHandler, number))
        return false;
    if (!runtime->hasFunction(handler)) {
        // An address without a function still counts as handled: the guest gets -1 and the
        // built-in call is not tried.
        setResult(ctx, -1);
        return true;
    }
    GuestCallFrame frame;
    frame.kind = kCallSyscallHandler;
    frame.tag = number;
    // The whole context is copied, so the handler finds the caller's arguments in its registers,
    // while its own changes stay out of the caller's.
    frame.context = *ctx;
    frame.context.pc = handler;
    // Sign-extended, as the EE keeps 32-bit addresses in its 64-bit registers.
    frame.context.gpr[guest_reg::sp].s64[0] = int32_t(kernel.allocInvocationStack());
    frame.context.gpr[guest_reg::sp].s64[1] = 0;
    frame.context.gpr[guest_reg::ra] = GuestRegister128{};
    frame.continuation = [](const R5900Context& callee, R5900Context& caller) {
        caller.gpr[guest_reg::v0] = callee.gpr[guest_reg::v0];
    };
    kernel.pushGuestCall(std::move(frame));
}

void reportUnknownSyscall(uint8_t*, R5900Context* ctx, PS2Runtime*, uint32_t code)
{
    using namespace guest_reg;
    const uint32_t chosen = code != 0 ? code : reg32(ctx, v1);
    std::cerr << std::hex << "[Syscall TODO]" << " encoded=0x" << code << " v1=0x" << reg32(ctx, v1) << " v0=0x"
              << reg32(ctx, v0) << " a0=0x" << reg32(ctx, a0) << " a1=0x" << reg32(ctx, a1) << " a2=0x"
              << reg32(ctx, a2) << " a3=0x" << reg32(ctx, a3) << " pc=0x" << ctx->pc << std::dec << std::endl;
    std::cerr << std::hex << "Warning: Unimplemented PS2 syscall called. PC=0x" << ctx->pc << ", RA=0x"
              << reg32(ctx, ra) << ", Encoded=0x" << code << ", v0=0x" << reg32(ctx, v0) << ", v1=0x"
              << reg32(ctx, v1) << ", Chosen=0x" << chosen << std::dec << std::endl;
    std::cerr << std::hex << "  Args: $a0=0x" << reg32(ctx, a0) << ", $a1=0x" << reg32(ctx, a1) << ", $a2=0x"
              << reg32(ctx, a2) << ", $a3=0x" << reg32(ctx, a3) << std::dec << std::endl;
    // Counted per number: this line appears on hits 1, 5000, 10000 and so on, while the lines
    // above are printed each time.
    if (const uint64_t count = unknownSyscallHits.note(chosen); count == 1 || count % kUnknownReportEvery == 0)
        std::cerr << std::hex << "  -> Unknown syscallId=0x" << chosen << std::dec << " hits=" << count << std::endl;
    ctx->gpr[v0] = GuestRegister128{};
}

}  // namespace ps2_syscalls
