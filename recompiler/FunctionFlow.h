// The control flow between the words of one guest function, as the function
// emitter lays it out: a branch goes to its delay slot, the slot to the
// branch's targets and to the word after the pair (a slot entered on its own
// goes on there). The register analyses run over it.
#pragma once

#include "Analysis.h"

#include <cstdint>
#include <vector>

namespace recomp {

struct FlowEdge {
    uint32_t to;      // word index in the function
    bool afterCall;   // reached when a called function has returned
};

struct FunctionFlow {
    uint32_t start = 0;
    uint32_t words = 0;
    std::vector<std::vector<FlowEdge>> successors;
    // The node that holds a word: its own index inside the function; a delay
    // slot past the end belongs to its branch, the last word.
    uint32_t nodeOf(uint32_t address) const
    {
        const uint32_t index = (address - start) / 4;
        return index < words ? index : words - 1;
    }
};

FunctionFlow buildFunctionFlow(const ProgramAnalysis& program, const FunctionInfo& function);

}  // namespace recomp
