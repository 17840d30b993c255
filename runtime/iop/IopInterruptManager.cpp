// intrman: interrupt handlers registered by modules, the enable table and the
// interrupt-control registers, and the nested call that delivers an interrupt.
#include "IopBus.h"
#include "IopEmulator.h"
#include "IopKernelManagers.h"
#include "IopMemoryMap.h"

namespace vaxo::iop {

namespace {

// Numbers 0 to 31 have a bit in the mask register. Others live only in the enabled table, as
// shifting 1u by 32 or more is undefined.
constexpr int32_t kMaskedInterrupts = 32;

}  // namespace

void IopInterruptManager::reset()
{
    // Clears the tables only; the bus's mask and control registers are not written here.
    handlers.clear();
    enabled.clear();
}

// Arguments come from $a0 to $a3 and the result goes to $v0. An index outside the switch answers
// false and leaves $v0 unchanged.
bool IopInterruptManager::handleIntrman(uint32_t index, IopCpuContext& context, detail::IopGuestExecutor& executor)
{
    uint32_t* r = context.gpr;
    const int32_t number = int32_t(r[reg::a0]);
    const bool masked = number >= 0 && number < kMaskedInterrupts;
    uint32_t result = 0;
    switch (index) {
    // Registering again replaces the handler. The caller's $gp is kept so that the handler later
    // runs with its own module's globals.
    case 4: handlers[number] = IopGuestHandler{r[reg::a2], r[reg::a3], r[reg::gp]}; break;
    case 5: handlers.erase(number); break;
    case 6:
        enabled[number] = true;
        if (masked)
            bus.write32(kIopIMask, bus.read32(kIopIMask) | (1u << number));
        break;
    case 7:
        if (r[reg::a1] != 0)
            bus.write32(r[reg::a1], r[reg::a0]);
        if (masked)
            bus.write32(kIopIMask, bus.read32(kIopIMask) & ~(1u << number));
        enabled[number] = false;
        break;
    case 8: bus.write32(kIopICtrl, 0); break;
    case 9: bus.write32(kIopICtrl, 1); break;
    case 14:
        if (r[reg::a0] != 0)
            result = executor.callGuestWithBudget(r[reg::a0], r[reg::a1], r[reg::a2], r[reg::a3], 0, r[reg::gp],
                                                  detail::IopGuestExecutor::kHandlerBudget);
        break;
    case 17:
        // The old control value is stored before the register is cleared, so that the guest can
        // hand it to call 18 and restore the state.
        if (r[reg::a0] != 0)
            bus.write32(r[reg::a0], bus.read32(kIopICtrl));
        bus.write32(kIopICtrl, 0);
        break;
    case 18: bus.write32(kIopICtrl, r[reg::a0] != 0 ? 1 : 0); break;
    // Accepted without any effect; the guest gets 0.
    case 3:
    case 15:
    case 16:
    case 23:
    case 24:
    case 25:
    case 28:
    case 30: break;
    default: return false;
    }
    r[reg::v0] = result;
    return true;
}

bool IopInterruptManager::dispatchInterrupt(int32_t number, detail::IopGuestExecutor& executor)
{
    // Lookups use find, as operator[] would add empty entries for numbers that were never
    // registered.
    auto on = enabled.find(number);
    auto handler = handlers.find(number);
    if (on == enabled.end() || !on->second || handler == handlers.end() || handler->second.address == 0)
        return false;
    // Copied because the guest handler may itself call intrman and replace or erase this entry
    // while it runs.
    const IopGuestHandler call = handler->second;
    executor.callGuestWithBudget(call.address, call.argument, 0, 0, 0, call.gp,
                                 detail::IopGuestExecutor::kHandlerBudget);
    return true;
}

}  // namespace vaxo::iop
