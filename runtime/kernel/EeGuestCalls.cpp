// Guest calls made on behalf of host code: frames queued for the next return
// to the scheduler or pushed on the calling thread, each on its own
// invocation stack.
#include "EeKernel.h"

#include "PS2Runtime.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

void EeKernel::queueGuestCall(GuestCallFrame&& frame)
{
    frame.sequence = ++guestCallSequence;
    {
        std::lock_guard lock(mutex);
        pendingGuestCalls.push_back(std::move(frame));
    }
    rescheduleRequested.store(1, std::memory_order_relaxed);
}

void EeKernel::queueHandlerCall(uint8_t kind, uint32_t function, std::initializer_list<uint32_t> arguments, uint32_t gp)
{
    GuestCallFrame frame;
    frame.kind = kind;
    resetR5900Context(frame.context);
    frame.context.pc = function;
    int reg = guest_reg::a0;
    for (const uint32_t argument : arguments)
        frame.context.gpr[reg++].s64[0] = int32_t(argument);
    frame.context.gpr[guest_reg::gp].s64[0] = int32_t(gp);
    queueGuestCall(std::move(frame));
}

void EeKernel::pushGuestCall(GuestCallFrame&& frame)
{
    abortInsideNoYield("invocation");
    if (frame.context.gpr[guest_reg::sp].u32[0] == 0)
        frame.context.gpr[guest_reg::sp].s64[0] = int32_t(allocInvocationStack());
    EeThread* thread = currentThread();
    if (!thread)
        throw std::logic_error("EE guest call pushed without a current guest thread");
    frame.sequence = ++guestCallSequence;
    thread->callFrames.push_back(std::move(frame));
    publishSnapshot();
    throw EeDispatcherTransfer{};
}

bool EeKernel::hasActiveGuestCall(uint8_t kind, uint64_t tag)
{
    EeThread* thread = currentThread();
    if (!thread)
        return false;
    for (const GuestCallFrame& frame : thread->callFrames) {
        if (frame.kind == kind && frame.tag == tag)
            return true;
    }
    return false;
}

uint32_t EeKernel::allocInvocationStack()
{
    EeThread* thread = currentThreadId_ != 0 ? currentThread() : nullptr;
    if (!thread)
        throw std::logic_error("EE invocation stack requested without a current guest context");
    const uint64_t key = (uint64_t(uint32_t(thread->id)) << 32) | uint64_t(thread->callFrames.size());
    if (const auto it = invocationStacks.find(key); it != invocationStacks.end())
        return it->second;
    if (!spareInvocationStacks.empty()) {
        const uint32_t sp = spareInvocationStacks.back();
        spareInvocationStacks.pop_back();
        invocationStacks.emplace(key, sp);
        return sp;
    }
    const uint32_t sp = runtime ? runtime->allocateGuestStack(kEeInvocationStackSize, 16) : 0;
    if (sp == 0)
        throw std::runtime_error("EE invocation stack space exhausted");
    invocationStacks.emplace(key, sp);
    return sp;
}

// A deleted thread has no frames left, so its stacks are free. Without this
// every short-lived thread that ever took an interrupt would keep a stack of
// its own, and thread churn would exhaust the stack region.
void EeKernel::releaseInvocationStacks(int32_t threadId)
{
    const uint32_t owner = uint32_t(threadId);
    for (auto it = invocationStacks.begin(); it != invocationStacks.end();) {
        if (uint32_t(it->first >> 32) == owner) {
            spareInvocationStacks.push_back(it->second);
            it = invocationStacks.erase(it);
        } else {
            ++it;
        }
    }
}

R5900Context* EeKernel::currentContext()
{
    EeThread* thread = currentThreadId_ != 0 ? currentThread() : nullptr;
    return thread ? &thread->liveContext() : nullptr;
}
