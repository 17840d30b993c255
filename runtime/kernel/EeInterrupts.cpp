// Interrupts raised on the guest kernel's behalf: one guest call per eligible
// handler, queued to run on the current thread at its next return to the
// scheduler.
#include "EeInterrupts.h"

#include "PS2Runtime.h"

#include <algorithm>
#include <vector>

void EeKernel::raiseInterrupt(int kind, uint32_t cause)
{
    const int k = kind == 0 ? 0 : 1;
    // Causes above 31 have no mask bit and are never masked.
    if (cause <= 31 && (interruptMask[k] & (1u << cause)) == 0)
        return;
    const auto& handlers = k == 0 ? intcHandlers : dmacHandlers;
    std::vector<const EeInterruptHandler*> eligible;
    for (const auto& [id, handler] : handlers) {
        if (uint32_t(handler.cause) == cause && handler.enabled == 1 && handler.handler != 0 && runtime &&
            runtime->hasFunction(handler.handler))
            eligible.push_back(&handler);
    }
    std::sort(eligible.begin(), eligible.end(),
              [](const EeInterruptHandler* a, const EeInterruptHandler* b) { return a->order < b->order; });
    for (const EeInterruptHandler* handler : eligible) {
        GuestCallFrame frame;
        frame.kind = kCallInterruptHandler;
        resetR5900Context(frame.context);
        frame.context.pc = handler->handler;
        frame.context.gpr[guest_reg::a0].s64[0] = int32_t(cause);
        frame.context.gpr[guest_reg::a1].s64[0] = int32_t(handler->argument);
        frame.context.gpr[guest_reg::gp].s64[0] = int32_t(handler->gp);
        queueGuestCall(std::move(frame));
    }
}

namespace ps2_syscalls {

void raiseDmacInterrupt(uint8_t*, PS2Runtime* runtime, uint32_t channel)
{
    if (runtime && runtime->kernel)
        runtime->kernel->raiseInterrupt(1, channel);
}

}  // namespace ps2_syscalls
