// The two recompiler objects.
#include "VuRecompiler.h"

#include "EmuHost.h"
#include "VuDispatchers.h"

using namespace vuJit;

// Both objects are thin fronts over vuJitStates and vuRegs, indexed by unit. execute does nothing
// unless the unit's running bit in VPU_STAT is set; otherwise it enters generated code at TPC and
// then raises an interrupt that code left due. VU1's reset, shutdown and destruction first wait
// for the MTVU thread if it has a handle.
recVuJit0 vuJitCpu0;
recVuJit1 vuJitCpu1;

namespace {

// Never a thread here: the waits stay empty.
void waitForMtvuThread()
{
    if (GetMtvuState().thread.hasHandle())
        waitForMtvu();
}

// Runs the unit from TPC (an instruction index), which generated code leaves
// as a byte address.
void runFromTpc(VuJitState& state, uint32_t budget)
{
    if (!state.startDispatcher)
        return;
    uint32_t& tpc = registersOf(state).vi[kViTpc].lane[0];
    // An instruction pair takes 8 bytes, so index 5 is entered as byte address 40; the shift after
    // the run turns the new address back into an index.
    tpc <<= 3;
    state.startDispatcher(tpc, budget);
    tpc >>= 3;
    // Done only once generated code has returned.
    performPendingReset(state);
}

void raiseDueInterrupt(VuRegisters& regs, uint32_t irq)
{
    if (!(regs.flags & kFlagsIrqDue))
        return;
    // Cleared before raising, so one due interrupt is raised once.
    regs.flags &= ~kFlagsIrqDue;
    PendingIrq::raise(irq);
}

} // namespace

void BaseVUmicroCPU::setStartPC(uint32_t address)
{
    vuRegs[cpuIndex].startPc = address;
}

void BaseVUmicroCPU::beginProgram()
{
    vuJitStates[cpuIndex].continueState = {};
}

void BaseVUmicroCPU::clear(uint32_t, uint32_t)
{
    clearCache(vuJitStates[cpuIndex]);
}

recVuJit0::~recVuJit0()
{
    freePrograms(vuJitStates[0]);
}

void recVuJit0::shutdown()
{
    freePrograms(vuJitStates[0]);
}

void recVuJit0::reset()
{
    resetState(vuJitStates[0]);
}

void recVuJit0::execute(uint32_t budget)
{
    vuRegs[0].flags &= ~kFlagsMBit;
    if (!(vpuStat() & kVpuStatVu0Running))
        return;
    runFromTpc(vuJitStates[0], budget);
    raiseDueInterrupt(vuRegs[0], 6);
}

recVuJit1::~recVuJit1()
{
    waitForMtvuThread();
    freePrograms(vuJitStates[1]);
}

void recVuJit1::shutdown()
{
    waitForMtvuThread();
    freePrograms(vuJitStates[1]);
}

void recVuJit1::reset()
{
    waitForMtvuThread();
    resetState(vuJitStates[1]);
}

void recVuJit1::execute(uint32_t budget)
{
    if (!(vpuStat() & kVpuStatVu1Running))
        return;
    runFromTpc(vuJitStates[1], budget);
    raiseDueInterrupt(vuRegs[1], 7);
}

void recVuJit1::resumeXgkick(uint32_t budget)
{
    VuJitState& state = vuJitStates[1];
    if (!(vpuStat() & kVpuStatVu1Running) || !state.startDispatcherXg)
        return;
    state.startDispatcherXg(0, budget);
}
