#include "emitter/x86Operands.h"

#include "emitter/x86Report.h"

namespace x86Emitter {

const xRegister xRegisterXmm[16] = {XMM0, XMM1, XMM2,  XMM3,  XMM4,  XMM5,  XMM6,  XMM7,
                                    XMM8, XMM9, XMM10, XMM11, XMM12, XMM13, XMM14, XMM15};
const xRegister xRegister32[16] = {EAX, ECX, EDX,  EBX,  ESP,  EBP,  ESI,  EDI,
                                   R8D, R9D, R10D, R11D, R12D, R13D, R14D, R15D};

namespace {

constexpr int kRspId = 4;

} // namespace

xAddress xAddRegister(xAddress address, const xRegister& reg)
{
    const int32_t indexMultiplier = address.multiplier == 0 ? 1 : address.multiplier;
    if (!address.index.isEmpty() && reg.id == address.index.id) {
        address.multiplier = indexMultiplier + 1;
    } else if (!address.base.isEmpty() && reg.id == address.base.id) {
        if (!address.index.isEmpty()) {
            LYR_EMITTER_REPORT("address needs three registers");
            return address;
        }
        address.base = xNoRegister;
        address.index = reg;
        address.multiplier = 2;
    } else if (address.base.isEmpty()) {
        address.base = reg;
    } else if (address.index.isEmpty()) {
        address.index = reg;
        address.multiplier = 1;
    } else {
        LYR_EMITTER_REPORT("address needs three registers");
    }
    return address;
}

xIndirect::xIndirect(const void* address, int32_t operandWidth)
    : width(operandWidth), displacement(reinterpret_cast<intptr_t>(address))
{
}

xIndirect::xIndirect(const xAddress& address, int32_t operandWidth)
    : width(operandWidth), base(address.base), index(address.index), displacement(address.displacement)
{
    int32_t multiplier = address.multiplier;
    if (index.id == kRspId) {
        // RSP cannot be an index: it becomes the base, and the index slot
        // keeps it as the "no index" marker.
        if (!base.isEmpty() && base.id != kRspId && multiplier <= 1) {
            index = base;
            multiplier = 1;
        } else if (!base.isEmpty() || multiplier > 1) {
            LYR_EMITTER_REPORT("RSP cannot be a scaled index");
            base = xNoRegister;
            return;
        } else {
            base = RSP;
            index = RSP;
            return;
        }
        base = RSP;
    } else if (index.isEmpty()) {
        if (base.isEmpty())
            return;
        index = base;
        if (base.id != kRspId)
            base = xNoRegister;
        return;
    }

    switch (multiplier) {
    case 0:
    case 1: scale = 0; break;
    case 2: scale = 1; break;
    case 4: scale = 2; break;
    case 8: scale = 3; break;
    case 3:
    case 5:
    case 9:
        // reg x (2^k + 1) = reg + reg x 2^k, only possible without a base.
        if (!base.isEmpty()) {
            LYR_EMITTER_REPORT("scale 3, 5 or 9 with a base register");
            break;
        }
        base = index;
        scale = multiplier == 3 ? 1 : multiplier == 5 ? 2 : 3;
        break;
    default:
        // A truncated scale would address some other byte.
        LYR_EMITTER_REPORT("unsupported address scale");
        break;
    }
}

} // namespace x86Emitter
