#include "kernel/SyscallEntry.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace ps2_syscalls {

namespace {

std::atomic<SyscallHandler> installedHandler{nullptr};

}  // namespace

SyscallHandler setSyscallHandler(SyscallHandler handler)
{
    return installedHandler.exchange(handler);
}

void handleSyscallInstruction(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t code)
{
    if (ctx->inDelaySlot)
        throw std::runtime_error(
            "Attempted to execute a syscall inside a branch delay slot! This breaks the atomic basic block model "
            "and is structurally unsupported by the emulator.");
    const uint32_t number = code != 0 ? code : ctx->gpr[guest_reg::v1].u32[0];
    const SyscallHandler handler = installedHandler.load();
    if (handler && handler(number, rdram, ctx, runtime))
        return;
    std::fprintf(stderr, "[syscall] unknown system call 0x%x at pc 0x%x\n", number, ctx->pc - 4);
}

}  // namespace ps2_syscalls
