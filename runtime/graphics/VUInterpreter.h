// The runtime's own model of one vector unit: runs a microprogram out of micro
// memory one instruction pair at a time under a cycle budget. Only VU1 is run;
// VU0 exists for its state.
#pragma once

#include <cstddef>
#include <cstdint>

class PS2GsDevice;
class PS2Memory;

// The architectural register block. The VU1 dump writes it byte for byte, so
// its layout is fixed.
struct VuRegisterBlock {
    float vf[32][4];
    int32_t vi[16];
    float acc[4];
    float q;
    float p;
    float i;
    uint32_t r;
    uint32_t pc;
    uint32_t macFlag;
    uint32_t clipFlag;
    uint32_t statusFlag;
    uint64_t cycleMirror;
    uint8_t endPending;
    uint8_t delayedStopPending;
    uint8_t dEnable;
    uint8_t tEnable;
    uint8_t dStopped;
    uint8_t tStopped;
    uint8_t padding0[2];
    uint32_t top;
    uint32_t itop;
    uint8_t branchPending;
    uint8_t padding1[3];
    uint32_t branchTarget;
    uint32_t branchDelayCount;
    uint32_t padding2;
};
static_assert(offsetof(VuRegisterBlock, vi) == 512);
static_assert(offsetof(VuRegisterBlock, acc) == 576);
static_assert(offsetof(VuRegisterBlock, pc) == 608);
static_assert(offsetof(VuRegisterBlock, cycleMirror) == 624);
static_assert(offsetof(VuRegisterBlock, endPending) == 632);
static_assert(offsetof(VuRegisterBlock, dEnable) == 634);
static_assert(offsetof(VuRegisterBlock, tStopped) == 637);
static_assert(offsetof(VuRegisterBlock, top) == 640);
static_assert(offsetof(VuRegisterBlock, branchPending) == 648);
static_assert(offsetof(VuRegisterBlock, branchTarget) == 652);
static_assert(offsetof(VuRegisterBlock, branchDelayCount) == 656);
static_assert(sizeof(VuRegisterBlock) == 664);

class VUInterpreter {
public:
    explicit VUInterpreter(uint8_t unit);

    void reset();

    // MSCAL: starts at pc (masked to the unit's micro memory).
    void startProgram(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                      PS2GsDevice* gs, PS2Memory* memory, uint32_t pc, uint32_t top, uint32_t itop,
                      uint32_t cycleBudget);
    // MSCNT: continues at the current pc.
    void continueProgram(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                         PS2GsDevice* gs, PS2Memory* memory, uint32_t top, uint32_t itop,
                         uint32_t cycleBudget);

    uint32_t pcMask() const { return unitNumber == 1 ? 0x3FFFu : 0xFFFu; }
    uint64_t cycle() const { return cycle_; }

    uint8_t unitNumber;
    VuRegisterBlock regs{};

private:
    void run(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize, PS2GsDevice* gs,
             PS2Memory* memory, uint32_t cycleBudget);

    uint64_t cycle_ = 0;
    uint8_t* dataMemory_ = nullptr;
    uint32_t dataSize_ = 0;
    PS2GsDevice* gs_ = nullptr;
    PS2Memory* memory_ = nullptr;
    bool halted_ = false;
    uint8_t delayedD_ = 0;
    uint8_t delayedT_ = 0;
};
