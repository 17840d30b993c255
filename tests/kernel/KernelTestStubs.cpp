/*
 * Turns calls from the guest test program into kernel operations: arguments come from $a0 to $a3,
 * enter() makes sure there is a current thread, and results go to $v0. A preemption check can
 * leave by exception, so a stub stores its result before asking for one.
 */
#include "KernelTestStubs.h"

#include "kernel/EeKernel.h"
#include "PS2Runtime.h"

namespace kernel_test_stubs {

int mode = 0;
std::vector<int> events;
size_t stopAfterEvents = 0;

namespace {

int32_t arg(const R5900Context* ctx, int reg)
{
    return ctx->gpr[reg].s32[0];
}

void setResult(R5900Context* ctx, int32_t value)
{
    // Widening sign-extends: -1 fills the low 64 bits with ones, while the upper half of the
    // register is cleared.
    ctx->gpr[guest_reg::v0].s64[0] = value;
    ctx->gpr[guest_reg::v0].s64[1] = 0;
}

EeKernel& enter(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = runtime->eeKernel();
    kernel.ensureCurrentThread(*ctx, rdram);
    return kernel;
}

}  // namespace

void k_create(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    using namespace guest_reg;
    EeThreadParams params;
    params.entry = uint32_t(arg(ctx, a0));
    params.initPriority = arg(ctx, a1);
    params.stack = uint32_t(arg(ctx, a2));
    params.stackSize = uint32_t(arg(ctx, a3));
    setResult(ctx, enter(rdram, ctx, runtime).createThread(params));
}

void k_start(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enter(rdram, ctx, runtime);
    setResult(ctx, kernel.startThread(arg(ctx, guest_reg::a0), uint32_t(arg(ctx, guest_reg::a1)), *ctx, false));
    kernel.checkPreemption(false);
}

void k_sleep(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // No result is set here, because the kernel writes $v0 of the sleeping thread itself.
    enter(rdram, ctx, runtime).sleepThread();
}

void k_wakeup(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enter(rdram, ctx, runtime);
    setResult(ctx, kernel.wakeupThread(arg(ctx, guest_reg::a0), false));
    kernel.checkPreemption(false);
}

void k_rotate(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enter(rdram, ctx, runtime);
    setResult(ctx, kernel.rotateReadyQueue(arg(ctx, guest_reg::a0)));
    kernel.checkPreemption(false);
}

void k_change_priority(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enter(rdram, ctx, runtime);
    int32_t old = 0;
    const int32_t result = kernel.changePriority(arg(ctx, guest_reg::a0), arg(ctx, guest_reg::a1), false, old);
    // On success the guest gets the former priority instead of the kernel's 0; on refusal it gets
    // the error code.
    setResult(ctx, result == 0 ? old : result);
    kernel.checkPreemption(false);
}

void k_record(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    events.push_back(arg(ctx, guest_reg::a0));
    // The event just added counts: with a limit of 400, the 400th event asks for the stop.
    if (stopAfterEvents != 0 && events.size() >= stopAfterEvents)
        runtime->requestStop();
}

void k_mode(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setResult(ctx, mode);
}

}  // namespace kernel_test_stubs
