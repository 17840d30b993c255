// Interrupts raised on the guest kernel's behalf: one guest call per eligible
// handler, queued to run on the current thread at its next return to the
// scheduler.
#include "EeInterrupts.h"
#include "EeObjectIds.h"

#include "kernel/EeKernel.h"
#include "PS2Runtime.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kMaskBits = 32;

}  // namespace

int32_t EeKernel::addInterruptHandler(int kind, int32_t cause, uint32_t handler, bool atEnd, uint32_t argument,
                                      uint32_t gp)
{
    const int k = kind == 0 ? 0 : 1;
    auto& handlers = k == 0 ? intcHandlers : dmacHandlers;
    const int32_t id = allocateKernelObjectId(nextHandlerId[k], handlers);
    if (id < 0)
        return -1;
    // Head-added handlers run before all others, the latest first; end-added
    // ones after them in the order they were added.
    const int32_t order = atEnd ? ++handlerTailOrder[k] : --handlerHeadOrder[k];
    handlers[id] = EeInterruptHandler{id, cause, handler, argument, gp, 1, order};
    return id;
}

int32_t EeKernel::removeInterruptHandler(int kind, int32_t cause, int32_t id)
{
    auto& handlers = kind == 0 ? intcHandlers : dmacHandlers;
    const auto it = handlers.find(id);
    if (it != handlers.end() && it->second.cause == cause)
        handlers.erase(it);
    return 0;
}

int32_t EeKernel::setHandlerEnabled(int kind, int32_t id, uint8_t enabled)
{
    auto& handlers = kind == 0 ? intcHandlers : dmacHandlers;
    if (EeInterruptHandler* handler = findKernelObject(handlers, id))
        handler->enabled = enabled;
    return 0;
}

int32_t EeKernel::setInterruptMaskBit(int kind, uint32_t bit, bool set)
{
    if (bit >= kMaskBits)
        return 0;
    uint32_t& mask = interruptMask[kind == 0 ? 0 : 1];
    if (set)
        mask |= 1u << bit;
    else
        mask &= ~(1u << bit);
    return 0;
}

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
    for (const EeInterruptHandler* handler : eligible)
        queueHandlerCall(kCallInterruptHandler, handler->handler, {cause, handler->argument}, handler->gp);
}
