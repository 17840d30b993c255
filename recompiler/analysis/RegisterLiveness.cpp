/*
 * Solves three dataflow problems over a function's words, with one bit per register in each mask.
 * The forward pass finds what may be dirty, the first backward pass uses that to find what is live
 * and observed, and the second uses the observed masks, so their order matters. Each repeats until
 * a pass changes nothing, which must happen because the masks only gain bits.
 */
#include "RegisterLiveness.h"

namespace recomp {

// Nothing is range-checked except the entries: nodes needs an element for each word, and edge
// targets and resumes must be below flow.words.
RegisterLiveness analyzeRegisterLiveness(const FunctionFlow& flow, const std::vector<NodeRegisters>& nodes,
                                         const std::vector<uint32_t>& entries)
{
    const uint32_t n = flow.words;
    RegisterLiveness result;
    result.dirtyBefore.assign(n, 0);
    result.dirtyAfter.assign(n, 0);
    result.liveBefore.assign(n, 0);
    result.liveAfter.assign(n, 0);
    result.observed.assign(n, 0);
    auto after = [&](uint32_t i) {
        return nodes[i].fullSync ? 0u : (result.dirtyBefore[i] | nodes[i].written) & ~nodes[i].cleans;
    };
    // Forward: a union over the predecessors; a call's return and every
    // entry start clean.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t out = after(i);
            // Rewritten on every pass. The last pass changes no dirtyBefore, so the value left
            // here fits the final masks.
            result.dirtyAfter[i] = out;
            for (const FlowEdge& edge : flow.successors[i]) {
                const NodeRegisters& node = nodes[i];
                // With out and keeps 0b0110 and callReads 0b0010, the call stores bit 1 and bit 2
                // stays dirty; mayDirty is added whatever out holds.
                const uint32_t called = (out & node.keeps & ~node.callReads) | (out & node.staysDirty) | node.mayDirty;
                const uint32_t carried = edge.afterCall ? called : out;
                const uint32_t in = result.dirtyBefore[edge.to] | carried;
                if (in != result.dirtyBefore[edge.to]) {
                    result.dirtyBefore[edge.to] = in;
                    changed = true;
                }
            }
        }
    }
    // Backward: a write-back reads what is dirty and observed there; a full
    // sync and a call reload what is needed after them.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = n; i-- > 0;) {
            uint32_t out = 0;
            for (const FlowEdge& edge : flow.successors[i])
                out |= result.liveBefore[edge.to];
            const NodeRegisters& node = nodes[i];
            out |= node.cleans;
            uint32_t observed = node.exitLive;
            // Resuming reloads from the context, so what is live there counts as observed here.
            // This feeds back into liveBefore, hence its place inside the loop.
            for (uint32_t resume : node.resumes)
                observed |= result.liveBefore[resume];
            result.observed[i] = observed;
            // A clean register needs no store, so its local is not read.
            uint32_t in = node.read | (node.spills ? result.dirtyBefore[i] & observed : 0u);
            if (!node.fullSync && !node.call)
                in |= out & ~node.written;
            else if (node.call)
                in |= out & node.keeps & ~node.written;
            result.liveAfter[i] = out;
            if (in != result.liveBefore[i]) {
                result.liveBefore[i] = in;
                changed = true;
            }
        }
    }
    // Backward again: what a later write-back may look at, dirty or not.
    std::vector<uint32_t> aheadBefore(n, 0);
    result.observedAhead.assign(n, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = n; i-- > 0;) {
            uint32_t out = 0;
            for (const FlowEdge& edge : flow.successors[i])
                out |= aheadBefore[edge.to];
            result.observedAhead[i] = out;
            const NodeRegisters& node = nodes[i];
            const uint32_t seen = node.spills ? result.observed[i] : 0u;
            // A write-back after the word's instruction sees what it wrote.
            const uint32_t in = node.spillsBefore ? seen | (out & ~node.written) : (seen | out) & ~node.written;
            if (in != aheadBefore[i]) {
                aheadBefore[i] = in;
                changed = true;
            }
        }
    }
    for (uint32_t entry : entries)
        if (entry < n)
            result.entryLoads |= result.liveBefore[entry];
    return result;
}

}  // namespace recomp
