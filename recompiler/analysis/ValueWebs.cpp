#include "ValueWebs.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace recomp {

namespace {

using O = Opcode;

// Instructions whose translation writes their destination once, after every
// read of the instruction: the write starts a value of its own. Any other
// write (a trap that keeps the old value, a conditional move, a merge with
// the old value, a coprocessor form) stays in the value the register held.
bool startsValue(const Instruction& in)
{
    if (registerArithmetic(in.op))
        return true;
    switch (in.op) {
    case O::Lb: case O::Lbu: case O::Lh: case O::Lhu: case O::Lw: case O::Lwu: case O::Ld:
    case O::Mfc1:
    case O::Jal: case O::Jalr: case O::Bltzal: case O::Bgezal: case O::Bltzall: case O::Bgezall:
        return true;
    default:
        return false;
    }
}

class Webs {
public:
    int make()
    {
        parent_.push_back(int(parent_.size()));
        wide_.push_back(false);
        return parent_.back();
    }
    int find(int id)
    {
        if (id < 0)
            throw std::logic_error("value web without a definition");
        while (parent_[size_t(id)] != id) {
            parent_[size_t(id)] = parent_[size_t(parent_[size_t(id)])];
            id = parent_[size_t(id)];
        }
        return id;
    }
    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        parent_[size_t(b)] = a;
        wide_[size_t(a)] = wide_[size_t(a)] || wide_[size_t(b)];
    }
    void widen(int id) { wide_[size_t(find(id))] = true; }
    bool narrow(int id) { return !wide_[size_t(find(id))]; }

private:
    std::vector<int> parent_;
    std::vector<bool> wide_;
};

using Values = std::array<int, 32>;  // the web of each register's value; -1 none

}  // namespace

ValueForms analyzeValueForms(const ProgramAnalysis& program, const FunctionFlow& flow,
                             const std::vector<NodeRegisters>& nodes, const RegisterLiveness& liveness,
                             const ValueWidths& widths, const std::vector<uint32_t>& entries, bool shared,
                             uint32_t* startJoined)
{
    const uint32_t n = flow.words;
    Webs webs;
    Values none;
    none.fill(-1);
    std::vector<Values> in(n, none), after(n, none), called(n, none);
    std::vector<bool> reached(n, false);
    std::vector<uint32_t> work;
    std::vector<std::pair<unsigned, int>> computed;  // register, web of a value an instruction starts

    // The start's values and one value per register for every resume: the
    // resume block reloads each register once, whatever label it goes on at.
    Values start, resume;
    for (unsigned r = 0; r < 32; ++r) {
        start[r] = webs.make();
        resume[r] = webs.make();
    }
    // What a word may read of each register, or write back: a value dead
    // where two ways meet joins no web, as nothing reads it before it is
    // written again.
    auto usedBefore = [&](uint32_t i) {
        const bool spills = nodes[i].spills || nodes[i].fullSync;
        return liveness.liveBefore[i] | (spills ? liveness.dirtyBefore[i] & liveness.observed[i] : 0u);
    };
    auto arrive = [&](uint32_t to, const Values& values) {
        if (!reached[to]) {
            reached[to] = true;
            in[to] = values;
            work.push_back(to);
            return;
        }
        const uint32_t used = usedBefore(to);
        for (unsigned r = 1; r < 32; ++r)
            if ((used >> r) & 1u)
                webs.join(in[to][r], values[r]);
    };
    // A sparse function's few resumes reload at their own labels; a dense
    // one's at every word share one block.
    if (n != 0)
        arrive(0, start);
    for (uint32_t entry : entries)
        if (entry != 0 && entry < n) {
            Values values = resume;
            if (!shared)
                for (unsigned r = 0; r < 32; ++r)
                    values[r] = webs.make();
            arrive(entry, values);
        }

    // Each word is passed once: a later meeting joins the webs, which are
    // the same values wherever they were passed on.
    while (!work.empty()) {
        const uint32_t i = work.back();
        work.pop_back();
        const NodeRegisters& node = nodes[i];
        Values out = in[i];
        const Instruction* in0 = program.instructionAt(flow.start + 4 * i);
        // A whole instruction in the context leaves its writes in the values
        // the registers held, as every write that does not start a value.
        if (!node.fullSync) {
            const bool fresh = in0 && startsValue(*in0) && writtenGpr(*in0) > 0 &&
                               node.written == (1u << unsigned(writtenGpr(*in0))) &&
                               (in0->info().flags & kLink ? !(node.read & node.written) : true);
            for (unsigned r = 1; r < 32; ++r)
                if ((node.written >> r) & 1u)
                    if (fresh || out[r] < 0) {
                        out[r] = webs.make();
                        computed.push_back({r, out[r]});
                    }
        }
        after[i] = out;
        if (node.callReload)
            for (unsigned r = 1; r < 32; ++r)
                called[i][r] = (node.keeps >> r) & 1u ? out[r] : webs.make();
        for (const FlowEdge& edge : flow.successors[i])
            arrive(edge.to, edge.afterCall && node.callReload ? called[i] : out);
    }

    // A web is 64 bits wide when its value may not be a sign-extended 32-bit
    // one somewhere it is live or written back.
    for (uint32_t i = 0; i < n; ++i) {
        if (!reached[i])
            continue;
        const uint32_t address = flow.start + 4 * i;
        const uint32_t sxBefore = widths.signExtendedBefore(address), sxAfter = widths.signExtendedAfter(address);
        const bool spills = nodes[i].spills || nodes[i].fullSync;
        const uint32_t spilled = spills ? liveness.observed[i] : 0u;
        const uint32_t usedAfter = liveness.liveAfter[i] | (liveness.dirtyAfter[i] & spilled);
        for (unsigned r = 1; r < 32; ++r) {
            if (((usedBefore(i) & ~sxBefore) >> r) & 1u)
                webs.widen(in[i][r]);
            if (((usedAfter & ~sxAfter) >> r) & 1u)
                webs.widen(after[i][r]);
        }
    }

    ValueForms forms;
    forms.before.assign(n, 0);
    forms.after.assign(n, 0);
    forms.called.assign(n, 0);
    auto mask = [&](const Values& values) {
        uint32_t bits = 0;
        for (unsigned r = 1; r < 32; ++r)
            if (values[r] >= 0 && webs.narrow(values[r]))
                bits |= 1u << r;
        return bits;
    };
    for (uint32_t i = 0; i < n; ++i) {
        if (!reached[i])
            continue;
        forms.before[i] = mask(in[i]);
        forms.after[i] = mask(after[i]);
        forms.called[i] = nodes[i].callReload ? mask(called[i]) : 0;
    }
    forms.start = mask(start);
    if (startJoined) {
        *startJoined = 0;
        for (const auto& [r, web] : computed)
            if (webs.find(web) == webs.find(start[r]))
                *startJoined |= 1u << r;
    }
    const uint32_t resumeNarrow = mask(resume);
    for (uint32_t entry : entries)
        if (entry != 0 && entry < n) {
            forms.resumeNarrow |= liveness.liveBefore[entry] & resumeNarrow;
            forms.resumeWide |= liveness.liveBefore[entry] & ~resumeNarrow;
        }
    // The resume block's default goes on at the start.
    if (n != 0 && !entries.empty()) {
        forms.resumeNarrow |= liveness.liveBefore[0] & forms.start;
        forms.resumeWide |= liveness.liveBefore[0] & ~forms.start;
    }
    forms.resumeNarrow &= ~1u;
    forms.resumeWide &= ~1u;
    return forms;
}

}  // namespace recomp
