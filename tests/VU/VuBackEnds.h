// Both VU1 back ends over one program: the interpreter (the oracle) with its
// own memories and the recompiler through runVu1OnVuJit, with the same
// preset VI registers, budget and T-bit enable, and what each leaves behind.
#pragma once

#include "VuTestRig.h"
#include "VuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>

namespace vu_test {

struct VuOutcome {
    uint16_t vi[16] = {};
    uint32_t i = 0;
    uint32_t pc = 0;  // bytes
    bool running = false;
    bool tStopped = false;
    uint64_t cycles = 0;

    bool operator==(const VuOutcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const VuOutcome& o)
{
    out << "pc " << std::hex << o.pc << " i " << o.i << " vi";
    for (uint16_t v : o.vi)
        out << ' ' << v;
    return out << std::dec << " running " << o.running << " T " << o.tStopped << " cycles " << o.cycles;
}

inline constexpr uint32_t kFbrstTEnable = 0x800;

class VuBackEnds {
public:
    VuBackEnds() : jit(std::make_unique<Vu1Memories>()) {}

    lyr::test::vu::Program& program() { return rig.program; }

    void presetVi(uint32_t reg, uint16_t value) { preset[reg & 15] = value; }
    void presetI(uint32_t bits) { presetIBits = bits; }

    VuOutcome runInterpreter(uint32_t pc, uint32_t budget, bool tEnable)
    {
        rig.vu->reset();
        for (uint32_t r = 1; r < 16; ++r)
            rig.vu->regs.vi[r] = preset[r];
        std::memcpy(&rig.vu->regs.i, &presetIBits, 4);
        rig.vu->regs.tEnable = tEnable;
        rig.vu->regs.dEnable = 0;
        const uint64_t before = rig.vu->cycle();
        rig.start(pc, budget);
        VuOutcome o;
        for (uint32_t r = 0; r < 16; ++r)
            o.vi[r] = static_cast<uint16_t>(rig.vu->regs.vi[r]);
        std::memcpy(&o.i, &rig.vu->regs.i, 4);
        o.pc = rig.vu->regs.pc;
        o.cycles = rig.vu->cycle() - before;
        o.tStopped = rig.vu->regs.tStopped;
        o.running = !o.tStopped && o.cycles >= budget;
        return o;
    }

    // The recompiler's budget is the runner's slice; a program that ends in
    // it runs the same pairs as under the interpreter with that budget.
    VuOutcome runJit(uint32_t pc, bool tEnable)
    {
        rig.program.copyTo(jit->micro, sizeof(jit->micro));
        for (uint32_t r = 1; r < 16; ++r)
            vuJit::vuRegs[1].vi[r].lane[0] = preset[r];
        vuJit::vuRegs[1].vi[vuJit::kViI].lane[0] = presetIBits;
        // The runner trusts the generation: every program load is a new one.
        static uint64_t generation = 100;
        vaxo::host::Vu1Run run = startRun(*jit, pc, ++generation);
        run.status = tEnable ? kFbrstTEnable : 0;
        const Vu1RunResult result = runVu1OnVuJit(run);
        VuOutcome o;
        for (uint32_t r = 0; r < 16; ++r)
            o.vi[r] = static_cast<uint16_t>(vuJit::vuRegs[1].vi[r].lane[0]);
        o.i = vuJit::vuRegs[1].vi[vuJit::kViI].lane[0];
        o.pc = vuJit::vuRegs[1].vi[vuJit::kViTpc].lane[0] * 8;
        o.running = (vuJit::vpuStat() & vuJit::kVpuStatVu1Running) != 0;
        o.tStopped = (result.stopBits & 0x400) != 0;
        o.cycles = result.cycles;
        return o;
    }

    lyr::test::VuTestRig rig;
    std::unique_ptr<Vu1Memories> jit;
    uint16_t preset[16] = {};
    uint32_t presetIBits = 0;
};

} // namespace vu_test
