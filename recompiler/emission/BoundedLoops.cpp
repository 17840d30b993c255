// The function emitter's bounded loops: loops of several blocks whose passes
// a counter bounds at their entry (BoundedLoop), and their copies without
// the countdown.
#include "FunctionEmitter.h"

#include <cstdlib>

namespace recomp::emit {

namespace {

// The most words a bounded loop's copy holds.
constexpr uint32_t kBoundedLoopWords = 64;

// Integer arithmetic that neither traps nor reaches the context or the runtime.
bool boundedWord(const Instruction& in)
{
    switch (in.op) {
    case O::Addu: case O::Subu: case O::And: case O::Or: case O::Xor: case O::Nor: case O::Slt: case O::Sltu:
    case O::Addiu: case O::Slti: case O::Sltiu: case O::Andi: case O::Ori: case O::Xori: case O::Lui:
    case O::Sll: case O::Srl: case O::Sra: case O::Sllv: case O::Srlv: case O::Srav:
        return true;
    default:
        return false;
    }
}

// Branches on general registers that link nothing.
bool boundedBranch(const Instruction& in)
{
    switch (in.op) {
    case O::Beq: case O::Bne: case O::Blez: case O::Bgtz: case O::Bltz: case O::Bgez:
    case O::Beql: case O::Bnel: case O::Blezl: case O::Bgtzl: case O::Bltzl: case O::Bgezl:
        return true;
    default:
        return false;
    }
}

bool alwaysTaken(const Instruction& branch) { return branch.op == O::Beq && branch.rs() == 0 && branch.rt() == 0; }

}  // namespace

std::optional<BoundedLoop> FunctionEmitter::boundedLoopAt(uint32_t head) const
{
    if (function_.dense || (body_ != Body::Sparse && body_ != Body::Narrow) || !loopHeads_[flow_.nodeOf(head)] ||
        !function_.resumeLabels.count(head))
        return std::nullopt;
    const uint32_t low = head - std::min(head - function_.start, 4 * kBoundedLoopWords);
    const uint32_t high = std::min(function_.end, head + 4 * kBoundedLoopWords);
    auto inWindow = [&](uint32_t a) { return a >= low && a < high; };
    auto isSlot = [&](uint32_t a) { return a > function_.start && code_.at(a - 4).hasDelaySlot(); };
    // Where control goes after a word, as the guest runs it: a likely
    // branch's slot only on the taken way, an always-taken branch's slot only
    // to the target.
    auto successors = [&](uint32_t a) {
        std::vector<uint32_t> next;
        const Instruction& in = code_.at(a);
        if (isSlot(a)) {
            const Instruction& branch = code_.at(a - 4);
            next.push_back(branch.branchTarget());
            if (!(branch.info().flags & kLikely) && !alwaysTaken(branch))
                next.push_back(a + 4);
        } else {
            next.push_back(a + 4);
            if (in.hasDelaySlot() && (in.info().flags & kLikely))
                next.push_back(a + 8);
        }
        return next;
    };
    // A word the copy can hold: arithmetic, or a branch with arithmetic in its slot.
    auto copyable = [&](uint32_t a) {
        const Instruction& in = code_.at(a);
        if (isSlot(a))
            return boundedBranch(code_.at(a - 4)) && boundedWord(in);
        return boundedWord(in) || (boundedBranch(in) && a + 4 < function_.end);
    };

    // The words some entry reaches (not the padding after a jump).
    std::vector<bool> reached(flow_.words, false);
    std::vector<uint32_t> entries{0};
    for (const uint32_t a : function_.resumeLabels)
        entries.push_back(flow_.nodeOf(a));
    for (const uint32_t a : function_.jumpTargets)
        if (function_.contains(a))
            entries.push_back(flow_.nodeOf(a));
    while (!entries.empty()) {
        const uint32_t node = entries.back();
        entries.pop_back();
        if (reached[node])
            continue;
        reached[node] = true;
        for (const FlowEdge& edge : flow_.successors[node])
            entries.push_back(edge.to);
    }
    // The loop: the words that reach a pass's way back to the head without
    // passing it, as the guest runs them (the flow also has a likely slot go
    // on after its pair).
    std::map<uint32_t, std::vector<uint32_t>> predecessors;
    for (uint32_t a = low; a < high; a += 4)
        if (copyable(a) && reached[flow_.nodeOf(a)])
            for (const uint32_t to : successors(a))
                predecessors[to].push_back(a);
    std::set<uint32_t> loop{head}, latches;
    std::vector<uint32_t> work;
    for (const uint32_t from : predecessors[head])
        if (countsDownOn(flow_.nodeOf(from), head)) {
            latches.insert(from);
            work.push_back(from);
        }
    if (latches.empty())
        return std::nullopt;
    while (!work.empty()) {
        const uint32_t a = work.back();
        work.pop_back();
        if (!loop.insert(a).second)
            continue;
        if (loop.size() > kBoundedLoopWords)
            return std::nullopt;
        for (const uint32_t from : predecessors[a])
            work.push_back(from);
    }
    BoundedLoop bounded;
    bounded.head = head;
    std::set<uint32_t> span = loop;
    for (const uint32_t a : loop) {
        if (!copyable(a))
            return std::nullopt;
        if (code_.at(a).hasDelaySlot())
            span.insert(a + 4);
    }
    bounded.first = *span.begin();
    bounded.last = *span.rbegin();
    if (!inWindow(bounded.first) || !inWindow(bounded.last) || bounded.last + 4 >= function_.end ||
        (bounded.last - bounded.first) / 4 + 1 != span.size() || isSlot(bounded.first))
        return std::nullopt;
    // Entered only at the head: every way into another word comes from the
    // loop.
    for (const uint32_t a : span) {
        if (!copyable(a) || (a != head && function_.resumeLabels.count(a)))
            return std::nullopt;
        if (a != head)
            for (uint32_t from = 0; from < flow_.words; ++from)
                for (const FlowEdge& edge : flow_.successors[from])
                    if (edge.to == flow_.nodeOf(a) && reached[from] && !bounded.contains(function_.start + 4 * from))
                        return std::nullopt;
    }

    // The steps of the pass so far before each word, the same on every way
    // there from the head; the ways back to the head have stepped once, and
    // no pass goes round inside the loop.
    auto writes = [&](unsigned reg) {
        std::vector<uint32_t> writers;
        for (const uint32_t a : span)
            if (writtenGpr(code_.at(a)) == int(reg))
                writers.push_back(a);
        return writers;
    };
    auto findPhases = [&](unsigned counter) -> bool {
        std::map<uint32_t, int> phase{{head, 0}};
        bounded.labels.clear();
        std::map<uint32_t, unsigned> incoming;
        for (const uint32_t a : span)
            for (const uint32_t to : successors(a))
                if (to != head && bounded.contains(to))
                    ++incoming[to];
        if (incoming[head] != 0)
            return false;
        std::vector<uint32_t> ready{head};
        size_t done = 0;
        while (!ready.empty()) {
            const uint32_t a = ready.back();
            ready.pop_back();
            ++done;
            const int after = phase[a] + (writtenGpr(code_.at(a)) == int(counter) ? 1 : 0);
            for (const uint32_t to : successors(a)) {
                if (to == head) {
                    if (after != 1 || !latches.count(a))
                        return false;
                    continue;
                }
                if (!bounded.contains(to)) {
                    // A way out: to a word with a label of its own, which no
                    // countdown or loop entry stands before.
                    if (!function_.contains(to) || (!needsLabel(to) && to != bounded.last + 4) ||
                        loopHeads_[flow_.nodeOf(to)] ||
                        countsDownOn(flow_.nodeOf(a), to))
                        return false;
                    continue;
                }
                // Into a slot only from its branch.
                if (isSlot(to) && to != a + 4)
                    return false;
                if (const auto known = phase.find(to); known != phase.end() && known->second != after)
                    return false;
                phase[to] = after;
                if (isSlot(a))
                    bounded.labels.insert(to);
                if (--incoming[to] == 0)
                    ready.push_back(to);
            }
        }
        if (done != span.size())
            return false;
        bounded.phase = std::move(phase);
        return true;
    };
    // The tests: where the counter equals the bound, the loop ends; every
    // pass passes one, and each sees the counter after as many steps.
    auto passesTest = [&](const std::set<uint32_t>& tests) {
        if (tests.count(head))
            return true;
        std::set<uint32_t> seen{head};
        std::vector<uint32_t> work{head};
        while (!work.empty()) {
            const uint32_t a = work.back();
            work.pop_back();
            if (latches.count(a))
                return false;
            for (const uint32_t to : successors(a))
                if (!tests.count(to) && loop.count(to) && seen.insert(to).second)
                    work.push_back(to);
        }
        return true;
    };
    auto endsWhereEqual = [&](uint32_t a, unsigned counter, unsigned bound) {
        const Instruction& branch = code_.at(a);
        if (branch.op != O::Beq && branch.op != O::Bne && branch.op != O::Beql && branch.op != O::Bnel)
            return false;
        if (!((branch.rs() == counter && branch.rt() == bound) || (branch.rs() == bound && branch.rt() == counter)))
            return false;
        const bool endsTaken = branch.op == O::Beq || branch.op == O::Beql;
        return !bounded.contains(endsTaken ? branch.branchTarget() : a + 8);
    };
    std::set<std::pair<unsigned, unsigned>> tried;
    for (const uint32_t candidate : loop) {
        const Instruction& branch = code_.at(candidate);
        for (const auto& [counter, bound] : {std::pair{branch.rs(), branch.rt()}, std::pair{branch.rt(), branch.rs()}}) {
            if (!endsWhereEqual(candidate, counter, bound) || counter == 0 || counter == bound ||
                !tried.insert({counter, bound}).second || !writes(bound).empty())
                continue;
            const std::vector<uint32_t> steps = writes(counter);
            if (steps.empty())
                continue;
            const int32_t step = code_.at(steps.front()).simm();
            bool constantSteps = step != 0;
            for (const uint32_t a : steps) {
                const Instruction& in = code_.at(a);
                constantSteps &= in.op == O::Addiu && in.rs() == counter && in.simm() == step;
            }
            std::set<uint32_t> tests;
            for (const uint32_t a : loop)
                if (endsWhereEqual(a, counter, bound))
                    tests.insert(a);
            if (!constantSteps || !passesTest(tests) || !findPhases(counter))
                continue;
            const int phase = bounded.phase.at(*tests.begin());
            bool samePhase = true;
            for (const uint32_t a : tests)
                samePhase &= bounded.phase.at(a) == phase;
            if (!samePhase)
                continue;
            bounded.tests = std::move(tests);
            bounded.counter = counter;
            bounded.bound = bound;
            bounded.step = step;
            bounded.testPhase = phase;
            return bounded;
        }
    }
    return std::nullopt;
}

HostCode FunctionEmitter::boundedExitCharge(uint32_t source, int phase) const
{
    const BoundedLoop& loop = *copying_;
    const uint32_t node = flow_.nodeOf(source);
    // The counter after the word where it steps there, else before it.
    const bool steps = writtenGpr(code_.at(source)) == int(loop.counter);
    const RegisterForm saved = form_;
    form_.read = 0;
    form_.readAt = form_.writeAt = FormAt{node, steps};
    const HostCode counter = gprU32(loop.counter);
    // The counter again, as a value of its own: the host compiler otherwise
    // keeps it in the register the code after the loop wants, and copies it
    // there on every pass.
    const HostCode apart = setSx32(loop.counter, "gen::opaqueWord(" + counter + ")");
    if (!steps)
        const_cast<FunctionEmitter*>(this)->nodes_[node].read |= form_.read;
    form_ = saved;
    // The counter moved by its steps of the passes done and of this one so far.
    const std::string base = "boundedFrom" + (phase != 0 ? std::to_string(phase) : std::string());
    const HostCode moved =
        loop.step > 0 ? "uint32_t(" + counter + " - " + base + ")" : "uint32_t(" + base + " - " + counter + ")";
    return "budget -= int64_t(" + moved + " / " + std::to_string(std::abs(int64_t(loop.step))) + "u) * " +
           std::to_string(kBackEdgeUnits) + ";\n" + apart;
}

void FunctionEmitter::emitBoundedCopy(const BoundedLoop& loop)
{
    RegisterForm& form = form_;
    const uint32_t headNode = flow_.nodeOf(loop.head);
    const RegisterForm outer = form;
    form.read = form.written = 0;
    form.readAt = FormAt{headNode, false};
    const std::string units = std::to_string(kBackEdgeUnits);
    const std::string stride = std::to_string(std::abs(int64_t(loop.step))) + "u";
    const std::string before = std::to_string(loop.testPhase) + "u";
    const HostCode bound = gprU32(loop.bound);
    // The passes that take the way back: the test ends the pass in which
    // the counter reaches the bound; the countdown must cover all of them.
    HostCode code = boundedEntry(loop.head) + ":;\n{\n// A bounded loop: where the countdown covers every pass, a copy "
                    "without it.\n";
    code += "const uint32_t boundedFrom = " + gprU32(loop.counter) + ";\n";
    code += "const uint32_t boundedDistance = " +
            (loop.step > 0 ? "uint32_t(" + bound + " - boundedFrom)" : "uint32_t(boundedFrom - " + bound + ")") + ";\n";
    code += "if (" + gprU64(loop.counter) + " != gen::sx32(boundedFrom) || " + gprU64(loop.bound) + " != gen::sx32(" +
            bound + ") ||\n    boundedDistance % " + stride + " != 0 || boundedDistance / " + stride + " < " + before +
            " ||\n    budget < int64_t(boundedDistance / " + stride + " - " + before + ") * " + units + ") {\n" +
            jumpTo(loop.head) + "}\n";
    int phases = 0;
    for (const auto& [word, phase] : loop.phase)
        phases = std::max(phases, phase + 1);
    for (int phase = 1; phase <= phases; ++phase)
        code += "const uint32_t boundedFrom" + std::to_string(phase) + " = gen::opaqueWord(boundedFrom + " +
                std::to_string(uint32_t(int64_t(loop.step) * phase)) + "u);\n";
    nodes_[headNode].read |= form.read;
    form = outer;
    out_ += code;
    copying_ = &loop;
    forgetKnownValues();
    if (loop.head != loop.first)
        out_ += jumpTo(loop.head);
    for (uint32_t a = loop.first; a <= loop.last;) {
        const Instruction& in = code_.at(a);
        if (a == loop.head || loop.labels.count(a))
            out_ += label(a) + ":;\n";
        out_ += "// " + hex(a) + ": " + describe(in) + "\n";
        if (!in.hasDelaySlot()) {
            out_ += translateLocal(in, true);
            a += 4;
            continue;
        }
        forgetKnownValues();
        emitControl(in, delaySlotOf(in));
        a += 8;
    }
    // Past the last word: from a likely branch not taken, the slot skipped.
    const uint32_t last = loop.last;
    const bool fromLikely = code_.at(last - 4).hasDelaySlot() && (code_.at(last - 4).info().flags & kLikely);
    const uint32_t source = fromLikely ? last - 4 : last;
    const bool fallsOut = fromLikely || !code_.at(last - 4).hasDelaySlot() || !alwaysTaken(code_.at(last - 4));
    if (fallsOut) {
        const int phase = loop.phase.at(source) + (writtenGpr(code_.at(source)) == int(loop.counter) ? 1 : 0);
        out_ += boundedExitCharge(source, phase) + jumpTo(last + 4);
    }
    out_ += "}\n";
    copying_ = nullptr;
    forgetKnownValues();
}

}  // namespace recomp::emit
