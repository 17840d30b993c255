/*
 * Hands the guest test program its scenario number, raises a finished DMA transfer for the value
 * in $a0, and passes the V-sync wait on to the GS library stub.
 */
#include "KernelSyscallTestStubs.h"

#include "PS2Runtime.h"
#include "kernel/Syscalls.h"

namespace kernel_syscall_test_stubs {

int scenario = -1;
void ks_scenario(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->gpr[guest_reg::v0].s64[0] = scenario;
    ctx->gpr[guest_reg::v0].s64[1] = 0;
}

void ks_dma_complete(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // Queued before the dispatch below, which delivers what is pending.
    runtime->memory.queueDmaInterrupt(ctx->gpr[guest_reg::a0].u32[0]);
    runtime->dispatchPendingDmacInterrupts(rdram);
}

void ks_gs_sync_v(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    ps2_stubs::sceGsSyncV(rdram, ctx, runtime);
}

}  // namespace kernel_syscall_test_stubs
