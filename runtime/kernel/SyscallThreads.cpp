// System calls on guest threads: create, start, exit, terminate, suspend,
// resume, sleep and wake-up, priorities, status records.
#include "kernel/EeKernel.h"
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "PS2Runtime.h"

#include <array>

namespace ps2_syscalls {

namespace {

using namespace guest_reg;

// ThreadParam, as CreateThread reads it.
constexpr uint32_t kThreadParamSize = 36;
// Byte offsets into the record. The words at 0x00 and 0x18 are not read, and the last one used, at
// 0x20, ends at byte 36, the full size.
constexpr uint32_t kThreadParamEntry = 0x04;
constexpr uint32_t kThreadParamStack = 0x08;
constexpr uint32_t kThreadParamStackSize = 0x0C;
constexpr uint32_t kThreadParamGp = 0x10;
constexpr uint32_t kThreadParamPriority = 0x14;
constexpr uint32_t kThreadParamAttr = 0x1C;
constexpr uint32_t kThreadParamOption = 0x20;

// The thread status record that ReferThreadStatus writes.
constexpr size_t kThreadStatusWords = 12;
// Applies to the stacks that StartThread allocates; stackFits does not test the alignment of a
// stack the guest supplies.
constexpr uint32_t kThreadStackAlignment = 16;

// A thread stack must lie whole in the scratchpad or in the 64 MiB of RAM
// (directly or through a kernel segment).
bool stackFits(uint32_t stack, int32_t size)
{
    // The size is a guest word read as signed, so 0x80000000 and above arrive here as negative.
    if (size < 0)
        return false;
    // No address yet: StartThread allocates the stack later, so there is no region to test
    // against.
    if (stack == 0)
        return true;
    uint32_t offset = 0, limit = 0;
    bool scratchpad = false;
    // The sum is formed in 64 bits so that it cannot wrap. A stack at 0x3FFF000 with size 0x1000
    // ends exactly at the 0x4000000 limit and fits; one byte more does not.
    return locateGuestAddress(stack, offset, limit, scratchpad) && uint32_t(size) <= limit &&
           uint64_t(offset) + uint32_t(size) <= limit;
}

// Translates the kernel's own states to the codes the guest reads. They are single bits, except
// that a thread both waiting and suspended reports 4 + 8 = 12. States without a case,
// kThreadDormant among them, report 16.
uint32_t statusCode(uint8_t status)
{
    switch (status) {
    case kThreadRunning: return 1;
    case kThreadReady: return 2;
    case kThreadWaiting: return 4;
    case kThreadWaitSuspended: return 12;
    case kThreadSuspended: return 8;
    default: return 16;
    }
}

// Deletes or terminates the thread in $a0; a stack the kernel allocated for it
// goes back to the guest heap.
void endThreadAndFreeStack(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                           int32_t (EeKernel::*end)(int32_t id, uint32_t& stackToFree))
{
    // Stays 0 when there is no stack to give back. The kernel only reports the address, because
    // the guest heap is reached through the runtime.
    uint32_t stackToFree = 0;
    const int32_t result = (enterKernel(rdram, ctx, runtime).*end)(int32_t(arg(ctx, a0)), stackToFree);
    if (stackToFree != 0)
        runtime->freeGuestRegion(stackToFree);
    setResult(ctx, result);
}

}  // namespace

void CreateThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint8_t* param = parameterRecord(rdram, ctx, kThreadParamSize);
    if (!param)
        return;
    EeThreadParams params;
    params.entry = loadWord(param, kThreadParamEntry);
    params.stack = loadWord(param, kThreadParamStack);
    params.stackSize = loadWord(param, kThreadParamStackSize);
    params.gp = loadWord(param, kThreadParamGp);
    params.initPriority = int32_t(loadWord(param, kThreadParamPriority));
    params.attr = loadWord(param, kThreadParamAttr);
    params.option = loadWord(param, kThreadParamOption);
    // Refused before the kernel is entered, so no thread exists yet that would have to be undone.
    if (!stackFits(params.stack, int32_t(params.stackSize))) {
        setResult(ctx, -1);
        return;
    }
    setResult(ctx, enterKernel(rdram, ctx, runtime).createThread(params));
}

void DeleteThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    endThreadAndFreeStack(rdram, ctx, runtime, &EeKernel::deleteThread);
}

// The checks run from the id to the state to the entry point, and the stack is allocated only
// after all of them, so a start refused by one of them takes nothing from the guest heap.
void StartThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enterKernel(rdram, ctx, runtime);
    const int32_t id = int32_t(arg(ctx, a0));
    EeThread* thread = kernel.findThread(id);
    if (!thread) {
        setResult(ctx, kErrUnknownThreadId);
        return;
    }
    if (thread->status != kThreadDormant) {
        setResult(ctx, kErrNotDormant);
        return;
    }
    // A thread whose code the scheduler would end at once is refused instead.
    if (!runtime->hasFunction(thread->entry)) {
        setResult(ctx, -1);
        return;
    }
    // Only a thread created without a stack address but with a size gets one here. On a later
    // start the address is nonzero if the thread still holds its stack, and nothing is allocated.
    if (thread->stack == 0 && thread->stackSize != 0) {
        const uint32_t stack = runtime->allocateGuestRegion(thread->stackSize, kThreadStackAlignment);
        if (stack == 0) {
            setResult(ctx, -1);
            return;
        }
        // Both fields change together: the address alone would look like a stack supplied by the
        // guest, while stackOwned marks it as taken from the guest heap.
        thread->stack = stack;
        thread->stackOwned = 1;
    }
    // $a1 is the start argument for the new thread. The caller's $v0 is written before the
    // preemption check, which may let the started thread run first.
    setResult(ctx, kernel.startThread(id, arg(ctx, a1), *ctx, false));
    kernel.checkPreemption(false);
}

void ExitThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    enterKernel(rdram, ctx, runtime).exitCurrentThread(false);
}

// Differs from ExitThread only in the flag, which asks the kernel to delete the thread as well as
// end it.
void ExitDeleteThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    enterKernel(rdram, ctx, runtime).exitCurrentThread(true);
}

// Shares the path of DeleteThread, so a stack the kernel reports back is freed here too.
void TerminateThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    endThreadAndFreeStack(rdram, ctx, runtime, &EeKernel::terminateThread);
}

void SuspendThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::suspendThread, false);
}

void ResumeThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::resumeThread, false);
}

void GetThreadId(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // enterKernel has made sure of a current thread before its id is read; the two calls must stay
    // in this order.
    setResult(ctx, enterKernel(rdram, ctx, runtime).currentThreadId());
}

void ReferThreadStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enterKernel(rdram, ctx, runtime);
    const EeThread* thread = kernel.findNamedOrCurrent(int32_t(arg(ctx, a0)));
    answerStatus(rdram, ctx, thread, kErrUnknownThreadId, [](const EeThread& t) {
        // The kernel tells two kinds of host-event wait apart, but the guest sees both as
        // kWaitHostEvent.
        const uint32_t waitType = t.waitKind == kWaitHostEventAlt ? uint32_t(kWaitHostEvent) : t.waitKind;
        const uint32_t waitObject = uint32_t(t.waitObjectId());
        // The order is the guest's record layout: twelve words, 48 bytes, starting with the
        // translated status rather than the kernel's raw value.
        return std::array<uint32_t, kThreadStatusWords>{
            statusCode(t.status),        t.entry, t.stack,  t.stackSize, t.gp,       uint32_t(t.initPriority),
            uint32_t(t.currentPriority), t.attr,  t.option, waitType,    waitObject, uint32_t(t.wakeupCount)};
    });
}

void iReferThreadStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    ReferThreadStatus(rdram, ctx, runtime);
}

void SleepThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // Returns only when a wake-up was pending; the kernel has then set $v0.
    enterKernel(rdram, ctx, runtime).sleepThread();
}

void WakeupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::wakeupThread, false);
}

void iWakeupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::wakeupThread, true);
}

// Taking back pending wake-ups makes no thread ready, so there is no preemption check.
void CancelWakeupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setResult(ctx, enterKernel(rdram, ctx, runtime).cancelWakeup(int32_t(arg(ctx, a0))));
}

void iCancelWakeupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // The interrupt form has no calling thread to stand for id 0.
    if (arg(ctx, a0) == 0) {
        // Answered before the kernel is entered; with id 0 excluded, the thread form can handle
        // the rest.
        setResult(ctx, kErrIllegalThreadId);
        return;
    }
    CancelWakeupThread(rdram, ctx, runtime);
}

void ChangeThreadPriority(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enterKernel(rdram, ctx, runtime);
    // Receives an output of changePriority that is not used here; the guest gets only the returned
    // value.
    int32_t old = 0;
    setResult(ctx, kernel.changePriority(int32_t(arg(ctx, a0)), int32_t(arg(ctx, a1)), false, old));
    kernel.checkPreemption(false);
}

void iChangeThreadPriority(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enterKernel(rdram, ctx, runtime);
    int32_t old = 0;
    setResult(ctx, kernel.changePriority(int32_t(arg(ctx, a0)), int32_t(arg(ctx, a1)), true, old));
    kernel.checkPreemption(true);
}

// Rotation can bring another thread to the front of its queue, so the preemption check follows
// although no thread was started or woken.
void RotateThreadReadyQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enterKernel(rdram, ctx, runtime);
    setResult(ctx, kernel.rotateReadyQueue(int32_t(arg(ctx, a0))));
    kernel.checkPreemption(false);
}

void iRotateThreadReadyQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = enterKernel(rdram, ctx, runtime);
    setResult(ctx, kernel.rotateReadyQueue(int32_t(arg(ctx, a0))));
    // Passing true is the one difference from RotateThreadReadyQueue; the rotation itself takes no
    // interrupt flag.
    kernel.checkPreemption(true);
}

void ReleaseWaitThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::releaseWait, false);
}

// The flag goes both to releaseWait and to the preemption check, so the two cannot disagree about
// the kind of call.
void iReleaseWaitThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::releaseWait, true);
}

}  // namespace ps2_syscalls
