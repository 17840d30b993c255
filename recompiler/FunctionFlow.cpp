#include "FunctionFlow.h"

namespace recomp {

FunctionFlow buildFunctionFlow(const ProgramAnalysis& program, const FunctionInfo& function)
{
    FunctionFlow flow;
    flow.start = function.start;
    flow.words = (function.end - function.start) / 4;
    flow.successors.resize(flow.words);
    const CodeSpace& code = *program.codeSpaceOf(function.start);
    auto add = [&](uint32_t from, uint32_t address, bool afterCall) {
        if (function.contains(address) && (address & 3) == 0)
            flow.successors[from].push_back({(address - function.start) / 4, afterCall});
    };
    // Where control goes after the delay slot of the branch at b.
    auto afterSlot = [&](uint32_t node, uint32_t b) {
        const Instruction& branch = code.at(b);
        const uint32_t flags = branch.info().flags;
        const bool call = (flags & kLink) != 0;
        // A called function comes back after the pair, a branch not taken and
        // a slot entered on its own go on there, and so may a register jump
        // that the dispatcher answered; a jump, a return, a resolved jump table
        // and an always-taken branch never do.
        const bool alwaysLeaves = branch.op == Opcode::J ||
                                  (branch.op == Opcode::Jr && (branch.rs() == 31 || function.jumpTables.count(b))) ||
                                  (branch.op == Opcode::Beq && branch.rs() == 0 && branch.rt() == 0);
        const bool enteredAlone = function.dense || function.resumeLabels.count(b + 4) || function.jumpTargets.count(b + 4);
        if (call || !alwaysLeaves || enteredAlone)
            add(node, b + 8, call);
        if (call && (flags & kBranch))
            add(node, b + 8, false);  // not taken
        // A JAL always leaves for the callee, even one that is this very
        // function; a branch-and-link to a word of its own is a local jump.
        if (flags & kBranch)
            add(node, branch.staticTarget(), false);
        else if ((flags & kJump) && !call)
            add(node, branch.staticTarget(), false);
        else if (const auto table = function.jumpTables.find(b); table != function.jumpTables.end())
            for (uint32_t target : table->second.targets)
                add(node, target, false);
    };
    for (uint32_t i = 0; i < flow.words; ++i) {
        const uint32_t a = function.start + 4 * i;
        const Instruction& in = code.at(a);
        const bool isSlot = a > function.start && code.at(a - 4).hasDelaySlot() && !in.hasDelaySlot();
        if (isSlot) {
            afterSlot(i, a - 4);
            continue;
        }
        add(i, a + 4, false);
        if (in.hasDelaySlot()) {
            // A likely branch skips its slot when not taken.
            if (in.info().flags & kLikely)
                add(i, a + 8, false);
            // The last branch's slot lies in the next function: the branch
            // word stands for the pair.
            if (a + 4 >= function.end)
                afterSlot(i, a);
        }
    }
    return flow;
}

}  // namespace recomp
