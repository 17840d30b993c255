// The register state of one IOP thread or one nested guest call. Library
// handlers read a0-a3 and write v0 here.
#pragma once

#include <cstdint>

namespace vaxo::iop {

namespace reg {
inline constexpr int v0 = 2, a0 = 4, a1 = 5, a2 = 6, a3 = 7, gp = 28, sp = 29, ra = 31;
}

namespace cop0 {
inline constexpr int badVAddr = 8, status = 12, cause = 13, epc = 14;
}

struct IopCpuContext {
    uint32_t gpr[32] = {};
    uint32_t hi = 0;
    uint32_t lo = 0;
    uint32_t pc = 0;
    uint32_t cop0[32] = {};
    uint32_t pendingLoadRegister = 0;
    uint32_t pendingLoadValue = 0;
    bool pendingLoad = false;
    bool inDelaySlot = false;  // the next instruction is a delay slot
    uint32_t branchTarget = 0;
    bool finished = false;
    bool yield = false;  // a handler ends the current slice (a thread blocked)
    bool exceptionTaken = false;
};

}  // namespace vaxo::iop
