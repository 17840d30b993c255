// What the VU tests share: VU1 memories, a run record, and blocks of test
// code put in place of a compiled block.
#pragma once

#include "Vu1Runner.h"
#include "VuDispatchers.h"
#include "VuJitState.h"
#include "VuRecompiler.h"
#include "emitter/x86Emitter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

namespace vu_test {

struct alignas(64) Vu1Memories {
    uint8_t micro[0x4000] = {};
    uint8_t data[0x4000] = {};
};

// VU1's memories where the program keeps them, in static storage within
// reach of generated code (with the Ibit fix, code reads the lower word it
// runs from micro memory by its address); memories on the heap can lie past
// that reach, as under the address sanitizer.
inline Vu1Memories& staticVu1Memories()
{
    static Vu1Memories memories;
    return memories;
}

inline vaxo::host::Vu1Run startRun(Vu1Memories& memories, uint32_t pc, uint64_t generation = 1)
{
    return {memories.micro, memories.data, generation, pc, 0, 0, 0, 0};
}

inline vuJit::VuJitState& vu1State() { return vuJit::vuJitStates[1]; }
inline uint32_t& vu1Tpc() { return vuJit::vuRegs[1].vi[vuJit::kViTpc].lane[0]; }

// The block the program search finds for start address `start`.
inline vuJit::MicroBlock* blockAt(uint32_t start)
{
    const vuJit::QuickSlot& slot = vu1State().quick[(start >> 3) % vuJit::kProgramSlots];
    if (!slot.blockList || slot.blockList->quickVector.empty())
        return nullptr;
    return slot.blockList->quickVector.front().block;
}

// Emits test code behind the cache's code and makes the block at `start`
// enter it. The code must end with leaveToExit().
inline void replaceBlock(uint32_t start, const std::function<void()>& emit)
{
    using namespace x86Emitter;
    vuJit::MicroBlock* block = blockAt(start);
    ASSERT_NE(block, nullptr) << "run the start once first";
    vuJit::VuJitState& state = vu1State();
    xSetPtr(state.codePtr);
    block->codeStart = xGetPtr();
    emit();
    state.codePtr = xGetPtr();
}

inline void clearVu1Running()
{
    using namespace x86Emitter;
    xEmitAlu(xAND, xPtr32(&vuJit::vpuStat()), static_cast<int32_t>(~vuJit::kVpuStatVu1Running));
}

inline void leaveToExit()
{
    x86Emitter::xEmitJump(x86Emitter::xAlways, vu1State().exitDispatcher);
}

// Each test starts from a reset vuJit1 and zeroed control words.
class VuJitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetVu1Memories();
        vuJit::vpuStat() = 0;
        vuJit::vuRegs[1].flags = 0;
        vu1Tpc() = 0;
        (void)calibrateTsc();
    }

    Vu1Memories memories;
};

} // namespace vu_test
