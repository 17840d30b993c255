#include "KernelSyscallTestStubs.h"

#include "PS2Runtime.h"
#include "kernel/Syscalls.h"

namespace kernel_syscall_test_stubs {

int scenario = -1;
std::vector<int> events;

void ks_record(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    events.push_back(ctx->gpr[guest_reg::a0].s32[0]);
}

void ks_scenario(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->gpr[guest_reg::v0].s64[0] = scenario;
    ctx->gpr[guest_reg::v0].s64[1] = 0;
}

void ks_dma_complete(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    runtime->memory.queueDmaInterrupt(ctx->gpr[guest_reg::a0].u32[0]);
    runtime->dispatchPendingDmacInterrupts(rdram);
}

void ks_gs_sync_v(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    ps2_stubs::sceGsSyncV(rdram, ctx, runtime);
}

void ks_stop(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    runtime->requestStop();
}

}  // namespace kernel_syscall_test_stubs
