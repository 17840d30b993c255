#include "FunctionFlow.h"

#include <algorithm>

namespace recomp {

FunctionFlow buildFunctionFlow(const ProgramAnalysis& program, const FunctionInfo& function, bool asSparse)
{
    const bool dense = function.dense && !asSparse;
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
        const bool enteredAlone = dense || function.resumeLabels.count(b + 4) || function.jumpTargets.count(b + 4);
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

std::optional<std::vector<NodeEdge>> edgesToLoopHeads(const FunctionFlow& flow, const std::vector<uint32_t>& roots)
{
    // Dominators by the iterative method over reverse postorder, under a
    // virtual root that enters every root.
    const uint32_t n = flow.words, top = n;
    std::vector<std::vector<uint32_t>> predecessors(n + 1);
    for (uint32_t i = 0; i < n; ++i)
        for (const FlowEdge& edge : flow.successors[i])
            predecessors[edge.to].push_back(i);
    constexpr uint32_t kNone = ~0u;
    std::vector<uint32_t> postNumber(n + 1, kNone);
    std::vector<uint32_t> postorder;
    postorder.reserve(n);
    std::vector<bool> reached(n, false);
    for (uint32_t root : roots)
        if (root < n && std::find(predecessors[root].begin(), predecessors[root].end(), top) == predecessors[root].end())
            predecessors[root].push_back(top);
    for (uint32_t root : roots) {
        if (root >= n || reached[root])
            continue;
        std::vector<std::pair<uint32_t, uint32_t>> stack{{root, 0}};
        reached[root] = true;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next < flow.successors[node].size()) {
                const uint32_t to = flow.successors[node][next++].to;
                if (!reached[to]) {
                    reached[to] = true;
                    stack.push_back({to, 0});
                }
                continue;
            }
            postNumber[node] = uint32_t(postorder.size());
            postorder.push_back(node);
            stack.pop_back();
        }
    }
    postNumber[top] = uint32_t(postorder.size());

    std::vector<uint32_t> dominator(n + 1, kNone);
    dominator[top] = top;
    auto intersect = [&](uint32_t a, uint32_t b) {
        while (a != b) {
            while (postNumber[a] < postNumber[b])
                a = dominator[a];
            while (postNumber[b] < postNumber[a])
                b = dominator[b];
        }
        return a;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = postorder.rbegin(); it != postorder.rend(); ++it) {
            uint32_t chosen = kNone;
            for (uint32_t p : predecessors[*it])
                if (dominator[p] != kNone)
                    chosen = chosen == kNone ? p : intersect(p, chosen);
            if (chosen != dominator[*it]) {
                dominator[*it] = chosen;
                changed = true;
            }
        }
    }

    // Entry and exit times on the dominator tree answer "a dominates b".
    std::vector<std::vector<uint32_t>> children(n + 1);
    for (uint32_t i = 0; i < n; ++i)
        if (reached[i])
            children[dominator[i]].push_back(i);
    std::vector<uint32_t> enter(n + 1, 0), leave(n + 1, 0);
    uint32_t clock = 0;
    std::vector<std::pair<uint32_t, uint32_t>> stack{{top, 0}};
    enter[top] = clock++;
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < children[node].size()) {
            const uint32_t child = children[node][next++];
            enter[child] = clock++;
            stack.push_back({child, 0});
            continue;
        }
        leave[node] = clock++;
        stack.pop_back();
    }
    // Words the roots do not reach (code entered only by a computed jump)
    // form loops among themselves alone: those go back where they go to an
    // earlier word.
    auto goesBack = [&](uint32_t from, uint32_t to) {
        if (!reached[from])
            return !reached[to] && to <= from;
        return enter[to] <= enter[from] && leave[from] <= leave[to];
    };

    std::vector<NodeEdge> back;
    std::vector<uint32_t> incoming(n, 0);
    for (uint32_t i = 0; i < n; ++i)
        for (const FlowEdge& edge : flow.successors[i]) {
            if (goesBack(i, edge.to))
                back.push_back({i, edge.to});
            else if (reached[i])
                ++incoming[edge.to];
        }
    // Without those edges the reached words must hold no cycle.
    std::vector<uint32_t> ready;
    uint32_t left = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (reached[i]) {
            ++left;
            if (incoming[i] == 0)
                ready.push_back(i);
        }
    while (!ready.empty()) {
        const uint32_t i = ready.back();
        ready.pop_back();
        --left;
        for (const FlowEdge& edge : flow.successors[i])
            if (!goesBack(i, edge.to) && --incoming[edge.to] == 0)
                ready.push_back(edge.to);
    }
    if (left != 0)
        return std::nullopt;
    std::sort(back.begin(), back.end());
    back.erase(std::unique(back.begin(), back.end()), back.end());
    return back;
}

std::vector<NodeEdge> backwardEdges(const FunctionFlow& flow)
{
    std::vector<NodeEdge> back;
    for (uint32_t i = 0; i < flow.words; ++i)
        for (const FlowEdge& edge : flow.successors[i])
            if (!edge.afterCall && edge.to <= i)
                back.push_back({i, edge.to});
    std::sort(back.begin(), back.end());
    back.erase(std::unique(back.begin(), back.end()), back.end());
    return back;
}

}  // namespace recomp
