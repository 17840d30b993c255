// The run loop of the VU interpreter: pairs are fetched from micro memory under
// the cycle budget and the E, D and T bits of each pair end the program as the
// unit does. The upper and lower instruction executors plug into run().
#include "VUInterpreter.h"

#include <cstring>

namespace {

constexpr uint32_t kUpperEBit = 1u << 30;
constexpr uint32_t kUpperDBit = 1u << 28;
constexpr uint32_t kUpperTBit = 1u << 27;

void clearRegisters(VuRegisterBlock& regs)
{
    std::memset(&regs, 0, sizeof(regs));
    regs.vf[0][3] = 1.0f;
    regs.q = 1.0f;
    regs.r = 0x3F800000u;  // 1.0f
}

}  // namespace

VUInterpreter::VUInterpreter(uint8_t unit) : unitNumber(unit)
{
    clearRegisters(regs);
}

void VUInterpreter::reset()
{
    clearRegisters(regs);
    cycle_ = 0;
    halted_ = false;
    delayedD_ = delayedT_ = 0;
}

void VUInterpreter::startProgram(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                                 PS2GsDevice* gs, PS2Memory* memory, uint32_t pc, uint32_t top, uint32_t itop,
                                 uint32_t cycleBudget)
{
    halted_ = false;
    delayedD_ = delayedT_ = 0;
    regs.pc = pc & pcMask();
    regs.endPending = regs.delayedStopPending = 0;
    regs.dStopped = regs.tStopped = 0;
    regs.top = top;
    regs.itop = itop;
    regs.branchPending = 0;
    regs.branchTarget = regs.branchDelayCount = 0;
    regs.vf[0][0] = regs.vf[0][1] = regs.vf[0][2] = 0.0f;
    regs.vf[0][3] = 1.0f;
    run(micro, microSize, data, dataSize, gs, memory, cycleBudget);
}

void VUInterpreter::continueProgram(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                                    PS2GsDevice* gs, PS2Memory* memory, uint32_t top, uint32_t itop,
                                    uint32_t cycleBudget)
{
    regs.top = top;
    regs.itop = itop;
    regs.dStopped = regs.tStopped = 0;
    run(micro, microSize, data, dataSize, gs, memory, cycleBudget);
}

void VUInterpreter::run(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                        PS2GsDevice* gs, PS2Memory* memory, uint32_t cycleBudget)
{
    dataMemory_ = data;
    dataSize_ = dataSize;
    gs_ = gs;
    memory_ = memory;
    if (!micro || cycleBudget == 0)
        return;
    const uint64_t end = cycle_ + cycleBudget;
    while (!halted_ && cycle_ < end) {
        if (uint64_t(regs.pc) + 8 > microSize)
            break;
        uint32_t lower;
        uint32_t upper;
        std::memcpy(&lower, micro + regs.pc, 4);
        std::memcpy(&upper, micro + regs.pc + 4, 4);
        ++cycle_;
        regs.cycleMirror = cycle_;
        regs.pc = regs.pc + 8 >= microSize ? 0 : regs.pc + 8;

        if (regs.delayedStopPending) {
            regs.dStopped = delayedD_;
            regs.tStopped = delayedT_;
            halted_ = true;
            break;
        }
        if (regs.endPending) {
            halted_ = true;
            break;
        }
        const uint8_t d = regs.dEnable && (upper & kUpperDBit);
        const uint8_t t = regs.tEnable && (upper & kUpperTBit);
        if (d || t) {
            regs.dStopped = d;
            regs.tStopped = t;
            halted_ = true;
            break;
        }
        if (upper & kUpperEBit)
            regs.endPending = 1;
    }
    // A finished program does not hold the unit for the next start.
    halted_ = false;
}
