// A VU1 state with its analysis scratch cleared, its own micro memory and a
// recorder of the recompiler's log lines, for tests that drive handlers and
// the cycle model pass by pass.
#pragma once

#include "VuAnalysis.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"

#include "EmuLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vu_test {

inline std::vector<std::string>& loggedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

class VuAnalysisFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&state.analysis, 0, sizeof(state.analysis));
        state.index = 1;
        state.progWordMask = 0xFFF;
        state.microMemoryBytes = 0x4000;
        state.qInstance = state.pInstance = 0;
        state.currentProgram = nullptr;
        state.analysis.pc = 8;
        savedMicro = vuJit::vuRegs[1].micro;
        vuJit::vuRegs[1].micro = reinterpret_cast<uint8_t*>(micro);
        loggedLines().clear();
        EmuLog::setHostCallback(4, [](int, int, std::string_view text) { loggedLines().emplace_back(text); });
    }
    void TearDown() override
    {
        EmuLog::setHostCallback(4, nullptr);
        vuJit::vuRegs[1].micro = savedMicro;
    }

    vuJit::PipelineState& pState() { return state.analysis.pState(); }
    vuJit::MicroInstrInfo& pair() { return state.analysis.current(); }
    vuJit::MicroInstrInfo& pairAt(uint32_t pc) { return state.analysis.info[pc >> 1]; }

    bool logged(std::string_view text) const
    {
        for (const std::string& line : loggedLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Analyses `lower` as the lower word at pc (words).
    void analyseLower(uint32_t pc, uint32_t lower)
    {
        state.analysis.pc = pc;
        micro[pc & ~1u] = lower;
        vuJit::dispatchLower(state, lower, vuJit::kPassAnalyse);
    }

    vuJit::VuJitState& state = vuJit::vuJitStates[1];
    uint8_t* savedMicro = nullptr;
    alignas(16) uint32_t micro[4096] = {};
};

} // namespace vu_test
