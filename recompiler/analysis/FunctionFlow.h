// The control flow between the words of one guest function, as the function
// emitter lays it out: a branch goes to its delay slot, the slot to the
// branch's targets and to the word after the pair (a slot entered on its own
// goes on there). The register analyses run over it.
#pragma once

#include "Analysis.h"

#include <cstdint>
#include <optional>
#include <utility>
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

// asSparse: a dense function's flow as its sparse form has it, without the
// delay slots it may be entered at on their own.
FunctionFlow buildFunctionFlow(const ProgramAnalysis& program, const FunctionInfo& function, bool asSparse = false);

// A flow edge as a pair of word indices (from, to).
using NodeEdge = std::pair<uint32_t, uint32_t>;

// The edges that go back to a loop's head, the word every way into the loop
// passes, with the flow entered at the roots; among words the roots do not
// reach, the edges to an earlier word. None when some loop has no such head
// (irreducible flow).
std::optional<std::vector<NodeEdge>> edgesToLoopHeads(const FunctionFlow& flow, const std::vector<uint32_t>& roots);

// The edges that go back to an earlier word (or the same one).
std::vector<NodeEdge> backwardEdges(const FunctionFlow& flow);

}  // namespace recomp
