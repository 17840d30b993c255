// The two recompiler objects.
#include "VuRecompiler.h"

#include "EmuHost.h"
#include "VuDispatchers.h"

using namespace vuJit;

recVuJit vuJitCpu0(0);
recVuJit vuJitCpu1(1);

namespace {

struct VuUnit {
    const char* shortName;
    const char* name;
    uint32_t runningBit;  // in VPU_STAT
    uint32_t irq;
};

constexpr VuUnit kUnits[2] = {
    {"vuJit0", "vuJit0 Recompiler", kVpuStatVu0Running, 6},
    {"vuJit1", "vuJit1 Recompiler", kVpuStatVu1Running, 7},
};

// Only VU1 has an MTVU thread, and never here: the waits stay empty.
void waitForMtvuThread(uint32_t cpuIndex)
{
    if (cpuIndex == 1 && GetMtvuState().thread.hasHandle())
        waitForMtvu();
}

// Runs the unit from TPC (an instruction index), which generated code leaves
// as a byte address.
void runFromTpc(VuJitState& state, uint32_t budget)
{
    if (!state.startDispatcher)
        return;
    uint32_t& tpc = registersOf(state).vi[kViTpc].lane[0];
    tpc <<= 3;
    state.startDispatcher(tpc, budget);
    tpc >>= 3;
    performPendingReset(state);
}

void raiseDueInterrupt(VuRegisters& regs, uint32_t irq)
{
    if (!(regs.flags & kFlagsIrqDue))
        return;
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

recVuJit::~recVuJit()
{
    shutdown();
}

const char* recVuJit::getShortName() const
{
    return kUnits[cpuIndex].shortName;
}

const char* recVuJit::getName() const
{
    return kUnits[cpuIndex].name;
}

void recVuJit::shutdown()
{
    waitForMtvuThread(cpuIndex);
    freePrograms(vuJitStates[cpuIndex]);
}

void recVuJit::reset()
{
    waitForMtvuThread(cpuIndex);
    resetState(vuJitStates[cpuIndex]);
}

void recVuJit::execute(uint32_t budget)
{
    if (cpuIndex == 0)
        vuRegs[0].flags &= ~kFlagsMBit;
    if (!(vpuStat() & kUnits[cpuIndex].runningBit))
        return;
    runFromTpc(vuJitStates[cpuIndex], budget);
    raiseDueInterrupt(vuRegs[cpuIndex], kUnits[cpuIndex].irq);
}

// Only VU1 kicks the GIF, so only it has a transfer to resume.
void recVuJit::resumeXgkick(uint32_t budget)
{
    VuJitState& state = vuJitStates[cpuIndex];
    if (cpuIndex != 1 || !(vpuStat() & kVpuStatVu1Running) || !state.startDispatcherXg)
        return;
    state.startDispatcherXg(0, budget);
}
