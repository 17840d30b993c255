// Where loops count down: over any flow, every cycle must pass an edge that
// charges the countdown, or a guest loop could run without ever yielding.
#include "FunctionFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace recomp;

// Word i of the flow gets the targets listed at index i. Each target must be below the list's
// size, because cycleLeft uses it as an index.
FunctionFlow flowOf(const std::vector<std::vector<uint32_t>>& successors)
{
    FunctionFlow flow;
    flow.words = uint32_t(successors.size());
    for (const std::vector<uint32_t>& out : successors) {
        flow.successors.emplace_back();
        for (uint32_t to : out)
            flow.successors.back().push_back({to, false});
    }
    return flow;
}

// Whether the flow without the given edges still holds a cycle.
bool cycleLeft(const FunctionFlow& flow, const std::vector<NodeEdge>& removed)
{
    // Edges are cut by their pair of ends, so one entry removes every parallel edge between the
    // same two words.
    const std::set<NodeEdge> cut(removed.begin(), removed.end());
    std::vector<uint32_t> incoming(flow.words, 0);
    for (uint32_t i = 0; i < flow.words; ++i)
        for (const FlowEdge& edge : flow.successors[i])
            if (!cut.count({i, edge.to}))
                ++incoming[edge.to];
    std::vector<uint32_t> ready;
    for (uint32_t i = 0; i < flow.words; ++i)
        if (incoming[i] == 0)
            ready.push_back(i);
    // Words are taken off once no uncut edge enters them. A word on a cycle never gets that far,
    // nor does one reached from it, so the count falls short exactly when a cycle is left. For
    // {{0, 1}, {}} both words start with one incoming edge and done stays 0 of 2; with {0, 0} cut,
    // both are taken.
    uint32_t done = 0;
    while (!ready.empty()) {
        const uint32_t i = ready.back();
        ready.pop_back();
        ++done;
        for (const FlowEdge& edge : flow.successors[i])
            if (!cut.count({i, edge.to}) && --incoming[edge.to] == 0)
                ready.push_back(edge.to);
    }
    return done != flow.words;
}

// A flow for which edgesToLoopHeads gives no value, such as a loop entered at two words, falls
// back to its backward edges.
std::vector<NodeEdge> countdownEdges(const FunctionFlow& flow, const std::vector<uint32_t>& roots)
{
    const auto heads = edgesToLoopHeads(flow, roots);
    return heads ? *heads : backwardEdges(flow);
}

TEST(FunctionFlow, LoopsAreFoundWithTheirHeads)
{
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> successors;
        std::vector<uint32_t> roots;
        bool reducible;
        // Compared in order, and only where reducible is true.
        std::vector<NodeEdge> edges;
    };
    const Case cases[] = {
        {"a word that loops on itself", {{0, 1}, {}}, {0}, true, {{0, 0}}},
        {"entered at its test: back where the body falls in", {{2}, {2}, {1, 3}, {}}, {0}, true, {{1, 2}}},
        {"two ways into one loop", {{1, 2}, {2}, {1, 3}, {}}, {0}, false, {}},
        {"a second root inside a loop", {{1}, {2}, {1, 3}, {}}, {0, 2}, false, {}},
        {"a jump back that closes no loop", {{1, 2}, {}, {1}}, {0}, true, {}},
        {"a loop the roots do not reach", {{}, {2}, {1}}, {0}, true, {{2, 1}}},
        {"nested loops", {{1}, {2}, {2, 3}, {1, 4}, {}}, {0}, true, {{2, 2}, {3, 1}}},
    };
    for (const Case& c : cases) {
        const FunctionFlow flow = flowOf(c.successors);
        const auto heads = edgesToLoopHeads(flow, c.roots);
        ASSERT_EQ(heads.has_value(), c.reducible) << c.name;
        if (heads) {
            EXPECT_EQ(*heads, c.edges) << c.name;
        }
        // Also covers the irreducible cases, through the fallback, and loops no root reaches,
        // since cycleLeft ignores roots.
        EXPECT_FALSE(cycleLeft(flow, countdownEdges(flow, c.roots))) << c.name;
    }
}

TEST(FunctionFlow, EveryCyclePassesACountdownEdge)
{
    // The fixed seed and plain remainders repeat the same flows, so a failing round can be run
    // again.
    std::mt19937 random(20261219);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t words = 1 + random() % 24;
        std::vector<std::vector<uint32_t>> successors(words);
        for (uint32_t i = 0; i < words; ++i) {
            // Mostly the next word and a branch, as code flows.
            if (i + 1 < words && random() % 5 != 0)
                successors[i].push_back(i + 1);
            // The target may be the word itself or the next word again, giving self-loops and
            // doubled edges.
            if (random() % 3 == 0)
                successors[i].push_back(random() % words);
        }
        // A second root may land inside a loop, or be word 0 again.
        std::vector<uint32_t> roots{0};
        if (random() % 4 == 0)
            roots.push_back(random() % words);
        const FunctionFlow flow = flowOf(successors);
        const std::vector<NodeEdge> edges = countdownEdges(flow, roots);
        ASSERT_FALSE(cycleLeft(flow, edges)) << "round " << round;
        // Cutting an edge the flow lacks changes nothing in cycleLeft, so only this check catches
        // one.
        for (const auto& [from, to] : edges) {
            const std::vector<uint32_t>& out = successors[from];
            ASSERT_NE(std::find(out.begin(), out.end(), to), out.end()) << "round " << round;
        }
    }
}

}  // namespace
