#include "Emitter.h"

#include "Clobbers.h"
#include "FunctionPrinter.h"
#include "Patterns.h"
#include "Disassembler.h"
#include "FunctionFlow.h"
#include "RegisterLiveness.h"
#include "ValueWebs.h"
#include "ValueWidths.h"
#include "GuestMemoryAccess.h"

#include <algorithm>
#include <array>
#include <set>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

namespace recomp {

namespace {

using namespace text;
using namespace printer;
using O = Opcode;

// Execution units charged per loop back-edge and per call.
constexpr int kBackEdgeUnits = 32;
constexpr int kCallUnits = 8;
// The largest function, in words, whose table function holds a copy of its body.
constexpr uint32_t kInlinedWords = 64;

// "ns::name" becomes "ns_name" (a double underscore would be a reserved name).
std::string sanitize(const std::string& name)
{
    std::string result = name;
    for (size_t at; (at = result.find("::")) != std::string::npos;)
        result.replace(at, 2, "_");
    return result;
}

// Of the local fields (kLocalFields), HI/LO of both pipelines go back only
// where something may read them; the FPU fields wherever the general
// registers go back.
constexpr uint32_t kTrackedFields = 0xF;

// What a caller may read after a return, by the calling convention: $v0/$v1,
// $s0-$s7, $gp, $sp, $fp and $ra. The argument and temporary registers, $at,
// $k0/$k1 and HI/LO are dead there.
constexpr uint32_t kReturnRegisters = 0xF0FF000Cu;

// A branch's test of general registers in the current form: in 32 bits where
// the operands are known to be sign-extended; none for the FPU's branches.
std::optional<std::string> branchTest(Translation& t, const Instruction& in, bool narrowRs, bool narrowBoth)
{
    const auto gprS32 = [&](unsigned r) { return t.gprS32(r); };
    const auto gprS64 = [&](unsigned r) { return t.gprS64(r); };
    const auto gprU64 = [&](unsigned r) { return t.gprU64(r); };
    const std::string rs = narrowRs ? gprS32(in.rs()) : gprS64(in.rs());
    switch (in.op) {
    case Opcode::Beq: case Opcode::Beql:
        return narrowBoth ? gprS32(in.rs()) + " == " + gprS32(in.rt()) : gprU64(in.rs()) + " == " + gprU64(in.rt());
    case Opcode::Bne: case Opcode::Bnel:
        return narrowBoth ? gprS32(in.rs()) + " != " + gprS32(in.rt()) : gprU64(in.rs()) + " != " + gprU64(in.rt());
    case Opcode::Blez: case Opcode::Blezl: return rs + " <= 0";
    case Opcode::Bgtz: case Opcode::Bgtzl: return rs + " > 0";
    case Opcode::Bltz: case Opcode::Bltzl: case Opcode::Bltzal: case Opcode::Bltzall: return rs + " < 0";
    case Opcode::Bgez: case Opcode::Bgezl: case Opcode::Bgezal: case Opcode::Bgezall: return rs + " >= 0";
    default: return std::nullopt;
    }
}

// A dense function's host function is its hot body, shaped as a sparse
// function and entered at the sparse form's labels only, so that its loops
// stay loops with few merge points and its registers live only where that
// form needs them. Entered at any other word it hands over to a cold,
// out-of-line copy in which every word is a label, and which never comes back.
//
// A sparse function whose loops carry a value in from its start (an argument,
// a register it returns unchanged on some path) takes those values to be
// sign-extended 32-bit ones, as compiled code keeps them, and checks that at
// entry: otherwise a copy that assumes nothing runs instead.
enum class Body {
    Sparse,     // a sparse function (and, under another name, a Narrow one's copy)
    Hot,        // a dense function at the sparse form's labels
    EveryWord,  // ... and its copy for the other words
    Narrow,     // a sparse function taking 32-bit values at its start
    Leaf,       // an argument leaf, called with $a0 and $a1 in host registers
    WholeLeaf,  // ... and its inline body for direct calls: it hands back what it changes
};

// The copy of a dense function for entry at any word: its direct entry's shape.
std::string anyWordFunctionName(const ProgramAnalysis& program, uint32_t entry)
{
    return directEntryName(program, entry) + "_anyWord";
}

std::string wideFunctionName(const ProgramAnalysis& program, uint32_t entry)
{
    return directEntryName(program, entry) + "_wide";
}

class FunctionEmitter {
public:

    FunctionEmitter(const ProgramAnalysis& program, const FunctionInfo& function, Body body, uint32_t startKnown = 0)
        : program_(program), function_(function), body_(body), code_(*program.codeSpaceOf(function.start)),
          widths_(program, function, startKnown), flow_(buildFunctionFlow(program, function)), nodes_(flow_.words)
    {
        loopHeads_.assign(flow_.words + 1, false);
        for (const auto& [from, to] : function.countdowns)
            loopHeads_[flow_.nodeOf(to)] = true;
        for (uint32_t a = function.start; a + 12 < function.end; a += 4)
            if (const std::optional<FillLoop> fill = fillLoopAt(a))
                fillLoops_.emplace(a, *fill);
        // The callees whose inline body or head emits, each looked at once.
        std::set<uint32_t> callees;
        for (uint32_t a = function.start; a < function.end; a += 4)
            if (const Instruction* in = program.instructionAt(a); in && in->op == O::Jal)
                callees.insert(in->jumpTarget());
        for (const uint32_t target : callees)
            if (const FunctionInfo* callee = program.functionAt(target); callee && callee->start == target) {
                if (callee->inlineLeaf && !emitWholeLeafFunction(program, *callee).empty())
                    inlineCallees_.insert(target);
                if (!emitHeadFunction(program, *callee).empty())
                    headCallees_.insert(target);
            }
    }

    std::string emit()
    {
        // Once to learn what is read, written and live where, once more with
        // the values that can be 32-bit locals. A second pass that sees
        // otherwise than the first falls back to 64-bit locals throughout.
        const ValueForms wide = wideForms();
        std::vector<uint32_t> entries;
        uint32_t* const joined = body_ == Body::Narrow ? &startJoined_ : nullptr;
        RegisterLiveness liveness = emitBody(wide, entries);
        ValueForms forms =
            analyzeValueForms(program_, flow_, nodes_, liveness, widths_, entries, function_.dense, joined);
        if (forms != wide) {
            liveness = emitBody(forms, entries);
            if (analyzeValueForms(program_, flow_, nodes_, liveness, widths_, entries, function_.dense, joined) !=
                forms) {
                forms = wide;
                liveness = emitBody(forms, entries);
            }
        }
        startLive_ = liveness.liveBefore.empty() ? 0 : liveness.liveBefore[0] & ~1u;
        startNarrow_ = forms.start;
        // The body takes the countdown from its caller and hands back what
        // is left; generated callers keep it in a register across the call.
        // A copy takes them from its hot body.
        const std::string entry = directEntryName(program_, function_.start);
        const bool copy = body_ == Body::EveryWord;
        // A body with loops starts on a cache line of its own: where its hot
        // loops fall then depends on its own code only, not on what the
        // linker put before it.
        const std::string aligned = loops() ? "[[gnu::aligned(64)]] " : "";
        std::string head = signature(copy ? "[[gnu::cold, gnu::noinline]] static " : aligned,
                                     copy ? anyWordFunctionName(program_, function_.start) : entry);
        if (copy)
            head += "// Entered at a word that is no label of the sparse form: a label at every word.\n";
        deferred_ = deferredLoads(liveness);
        const std::string body = resolveSyncPoints(out_, liveness, forms, fieldLines(2));
        // The start loads what is live there; a resume reloads in its own
        // cold block, so that the start's values need not stay alive to every
        // label. The copy of a dense function starts with its resume.
        std::string locals =
            registerLocals(body, body_ == Body::EveryWord ? 0 : liveness.liveBefore[0] & ~deferred_, forms.start) +
            fieldLines(0);
        if (copy)
            return indentBlocks(head + locals + body + "}\n\n");
        if (leaf())
            return leafFunction(liveness.liveBefore[0] & ~1u, forms.start, body);
        if (body_ == Body::Sparse)
            rendered_ = locals + body;
        // The table's function: entered at pc with the runtime's countdown.
        // A body that counts nothing down leaves the runtime's value as it
        // is, and one that never enters the runtime does not look at it.
        const std::string budget = countsDown_           ? "runtime_entry::executionBudget(runtime)"
                                   : handsBudgetOn(body) ? "runtime_entry::executionBudgetLeft(runtime)"
                                                         : "0";
        const std::string call = entry + "(rdram, ctx, runtime, " + budget + ", ctx->pc)";
        // A small one, typically a leaf called through a pointer, gets its
        // body inlined here rather than a second call.
        const bool inlined = !countsDown_ && function_.end - function_.start <= 4 * kInlinedWords;
        const std::string table = std::string(inlined ? "[[gnu::flatten]] " : "") + "void " +
                                  hostFunctionName(program_, function_.start) +
                                  "(uint8_t* rdram, R5900Context* __restrict ctx, PS2Runtime* runtime)\n{\n" +
                                  (countsDown_ ? "runtime_entry::setExecutionBudget(runtime, " + call + ");\n"
                                               : "(void)" + call + ";\n") +
                                  "}\n\n";
        return indentBlocks(head + locals + body + "}\n\n" + table);
    }

    // An argument leaf's body with $a0 and $a1 as its parameters; empty when the
    // body turns out to need the context or the runtime after all.
    std::string leafFunction(uint32_t loaded, uint32_t narrow, const std::string& body) const
    {
        // HI/LO it writes before any read, and they are dead where it returns.
        if ((loaded & ~(3u << 4)) != 0 || deferred_ != 0 || fprUsed_ != 0 || (fieldsUsed_ & ~kTrackedFields) != 0 ||
            (fieldLiveness_.liveBefore[0] & kTrackedFields) != 0)
            return {};
        for (const char* word : {"ctx", "runtime", "budget"})
            if (body.find(word) != std::string::npos)
                return {};
        // The inline body never gives up: its callers have no other way.
        const bool whole = body_ == Body::WholeLeaf;
        if (whole && body.find("GuestLeafResult{0, 0}") != std::string::npos)
            return {};
        std::string locals = registerLocals(body, loaded, narrow, true);
        for (size_t i = 0; i < kLocalFieldCount; ++i)
            if (fieldsUsed_ & (1u << i))
                locals += std::string(kLocalFields[i].type) + " " + kLocalFields[i].local + " = 0;\n";
        std::string head = whole ? "[[gnu::always_inline]] inline GuestLeafRegisters " + wholeLeafEntryName(function_.start)
                                 : "GuestLeafResult " + leafEntryName(function_.start);
        head += "(uint8_t* rdram, uint64_t arg0, uint64_t arg1)\n{\n";
        if (!function_.name.empty())
            head += "// " + commentText(function_.name) + ", its arguments in host registers\n";
        return indentBlocks(head + "(void)arg0;\n(void)arg1;\n" + locals + body + "}\n\n");
    }

    // The sparse body just emitted as the copy a Narrow body hands over to
    // when a value it takes to be 32 bits is not one. The copy runs whenever
    // code before the call left a 64-bit value in a register dead to it: it
    // is compiled for speed.
    std::string wideCopy() const
    {
        return indentBlocks(signature("[[gnu::noinline]] static ", wideFunctionName(program_, function_.start)) +
                            "// Entered with a value its hot body takes to be 32 bits that is not.\n" + rendered_ +
                            "}\n\n");
    }

    bool leaf() const { return body_ == Body::Leaf || body_ == Body::WholeLeaf; }
    // What an inline leaf hands back: every general register it changes.
    uint32_t handedBack() const { return function_.clobbers & ~1u; }

    // What the last emit found at the function's start: the registers live
    // there, those loaded as 32 bits, and (for a Narrow body) those whose
    // start value shares a web with a computed one.
    uint32_t startLive() const { return startLive_; }
    uint32_t startNarrow() const { return startNarrow_; }
    uint32_t startJoined() const { return startJoined_; }

    // How the function uses the start values of its registers: read by an
    // instruction inside a loop (between a back-edge's target and the
    // back-edge), a limit or a base the loop uses in every pass; and read
    // anywhere or handed on where the function leaves (not counting the
    // write-backs after an access that raised an exception).
    struct StartUses {
        uint32_t inLoops = 0;
        uint32_t needed = 0;
    };
    StartUses startUses() const
    {
        const uint32_t n = flow_.words;
        std::vector<bool> inLoop(n, false);
        for (const auto& [from, to] : backwardEdges(flow_))
            for (uint32_t j = to; j <= from; ++j)
                inLoop[j] = true;
        // May still hold the start value: not written on some path from the start.
        std::vector<uint32_t> holds(n, 0);
        std::vector<uint32_t> work;
        if (n != 0) {
            holds[0] = ~0u;
            work.push_back(0);
        }
        while (!work.empty()) {
            const uint32_t i = work.back();
            work.pop_back();
            const uint32_t out = holds[i] & ~nodes_[i].written;
            for (const FlowEdge& edge : flow_.successors[i]) {
                const uint32_t arrives = edge.afterCall ? out & nodes_[i].keeps : out;
                if (arrives & ~holds[edge.to]) {
                    holds[edge.to] |= arrives;
                    work.push_back(edge.to);
                }
            }
        }
        StartUses uses;
        for (uint32_t i = 0; i < n; ++i) {
            if (inLoop[i])
                uses.inLoops |= holds[i] & nodes_[i].read;
            uses.needed |= holds[i] & (nodes_[i].read | nodes_[i].exitLive);
        }
        uses.inLoops &= ~1u;
        uses.needed &= ~1u;
        return uses;
    }

    // Whether some loop counts down: only then does a loop carry a value.
    bool loops() const { return !function_.countdowns.empty(); }

    // Whether the body charges, calls or enters the runtime: anything but
    // handing the countdown back unchanged.
    static bool handsBudgetOn(const std::string& body)
    {
        size_t uses = 0;
        for (size_t at = 0; (at = body.find("budget", at)) != std::string::npos; at += 6)
            ++uses;
        size_t leaves = 0;
        for (size_t at = 0; (at = body.find(kLeave, at)) != std::string::npos; at += 6)
            ++leaves;
        return uses != leaves;
    }

    ValueForms wideForms() const
    {
        ValueForms forms;
        forms.before.assign(flow_.words, 0);
        forms.after.assign(flow_.words, 0);
        forms.called.assign(flow_.words, 0);
        return forms;
    }

    RegisterLiveness emitBody(const ValueForms& forms, std::vector<uint32_t>& entries)
    {
        RegisterForm& form = form_;
        form = RegisterForm{};
        form.locals = true;
        form.leafBody = leaf();
        forms_ = &forms;
        out_.clear();
        nodes_.assign(flow_.words, NodeRegisters{});
        fallsIntoLoops_.clear();
        fillsAtOnce_.clear();
        pastFirstBranch_ = false;
        fieldNodes_.assign(flow_.words, NodeRegisters{});
        inlineLeaves_.clear();
        afterNode_ = 0;
        pairSecond_ = 0;
        countsDown_ = false;
        fprUsed_ = 0;
        fieldsUsed_ = 0;
        forgetKnownValues();
        emitEntryDispatch();
        bool fallsOffTheEnd = true;
        uint32_t fallsFrom = 0;  // the word whose way on falls into the next label
        uint32_t a = function_.start;
        while (a < function_.end) {
            const Instruction& in = code_.at(a);
            if (a != function_.start && fallsOffTheEnd && countsDownOn(fallsFrom, a)) {
                afterNode_ = fallsFrom;
                out_ += chargeUnits(kBackEdgeUnits, a, flow_.nodeOf(a));
            }
            if (const auto fill = fillLoops_.find(a);
                fill != fillLoops_.end() && a != function_.start && fallsOffTheEnd && !countsDownOn(fallsFrom, a)) {
                fillsAtOnce_.insert(a);
                out_ += fillLabel(a) + ":;\n" + fillAtOnce(a, fallsFrom, fill->second);
            }
            fallsOffTheEnd = !endsStraightLine(in);
            if (needsLabel(a))
                out_ += label(a) + ":;\n";
            out_ += "// " + hex(a) + ": " + describe(in) + "\n";
            if (needsLabel(a))
                forgetKnownValues();
            if (!in.hasDelaySlot()) {
                RegisterForm& form = form_;
                if (pairSecond_ == a) {
                    form.pairPart = 2;
                } else if (const std::optional<int32_t> low = pairAt(a)) {
                    form.pairPart = 1;
                    form.pairLowOffset = *low;
                    pairSecond_ = a + 4;
                }
                out_ += translateLocal(in, true);
                form.pairPart = 0;
                fallsFrom = flow_.nodeOf(a);
                if (a + 4 < function_.end && loopHeads_[flow_.nodeOf(a + 4)] && !countsDownOn(fallsFrom, a + 4)) {
                    fallsIntoLoops_.push_back({flow_.nodeOf(a), flow_.nodeOf(a + 4)});
                    out_ += mark(Sync::LoopEntrySpill, flow_.nodeOf(a), true);
                }
                a += 4;
                continue;
            }
            const Instruction& slot = delaySlotOf(in);
            forgetKnownValues();
            emitControl(in, slot);
            // Not taken, a likely branch goes on from its own word, any other from its slot.
            fallsFrom = flow_.nodeOf(in.info().flags & kLikely ? a : a + 4);
            // A delay slot that is also a jump target runs alone when jumped to.
            if (isLoneSlot(a + 4)) {
                out_ += "goto " + label(a + 8) + ";\n" + label(a + 4) + ":;\n";
                out_ += translateLocal(slot, false);
            }
            a += 8;
            // Where the first branch falls through: start values only that
            // side needs may be loaded here (deferredLoads).
            if (!pastFirstBranch_ && a < function_.end)
                out_ += mark(Sync::DeferredLoads, flow_.nodeOf(a), false);
            pastFirstBranch_ = true;
        }
        // Running past the last word continues at the next one; the block is
        // left out where nothing reaches it, so that identical leaves stay identical.
        // When the last branch's delay slot is the next function's first word,
        // the slot has run here and execution goes on after it, in that function.
        const uint32_t next = a;
        if (fallsOffTheEnd || function_.dense || out_.containsText("goto " + label(next) + ";")) {
            afterNode_ = flow_.words - 1;
            out_ += label(next) + ":;\n" + (next == function_.end ? storePc(next) + exitSpillHere() + kLeave : transfer(a, next));
        }
        out_ += resumeBlock_;
        entries.assign(1, 0);
        for (uint32_t entry = 1; entry < flow_.words; ++entry)
            if (function_.dense || function_.resumeLabels.count(function_.start + 4 * entry))
                entries.push_back(entry);
        // HI/LO over the same flow, with the same write-backs.
        for (uint32_t i = 0; i < flow_.words; ++i) {
            NodeRegisters& fields = fieldNodes_[i];
            const NodeRegisters& gprs = nodes_[i];
            fields.spills = gprs.spills;
            fields.fullSync = gprs.fullSync;
            fields.call = gprs.call;
            fields.callReload = gprs.callReload;
            fields.resumes = gprs.resumes;
        }
        fieldLiveness_ = analyzeRegisterLiveness(flow_, fieldNodes_, entries);
        const RegisterLiveness liveness = analyzeRegisterLiveness(flow_, nodes_, entries);
        return writeBackBeforeLoops(liveness) ? analyzeRegisterLiveness(flow_, nodes_, entries) : liveness;
    }

    // A function that starts with an early way out (a base case, a null
    // test) loads what only the other way needs where its first branch falls
    // through: the host compiler then need not set up the whole frame for
    // the way out. Safe for values the function has not touched yet: the
    // context holds them until then. The words up to there are entered
    // only from the start, call nothing and take no value from the context.
    uint32_t deferredLoads(const RegisterLiveness& liveness) const
    {
        if (body_ == Body::Hot || body_ == Body::EveryWord || leaf() || flow_.words == 0)
            return 0;
        uint32_t b = 0;
        while (b < flow_.words && !code_.at(function_.start + 4 * b).hasDelaySlot())
            ++b;
        const uint32_t fall = b + 2;
        if (fall >= flow_.words)
            return 0;
        const Instruction& branch = code_.at(function_.start + 4 * b);
        if (!(branch.info().flags & kBranch) || (branch.info().flags & (kLink | kLikely)))
            return 0;
        const uint32_t target = branch.staticTarget();
        if (!function_.contains(target))
            return 0;
        uint32_t used = 0;
        for (uint32_t i = 0; i <= fall; ++i) {
            const uint32_t address = function_.start + 4 * i;
            if (needsLabel(address) || function_.resumeLabels.count(address) || isJumpedTo(address))
                return 0;
            if (i < fall) {
                const NodeRegisters& node = nodes_[i];
                if (node.fullSync || node.call || node.callReload)
                    return 0;
                used |= node.read | node.written;
            }
        }
        const uint32_t taken = flow_.nodeOf(target);
        return liveness.liveBefore[0] & liveness.liveBefore[fall] & ~liveness.liveBefore[taken] & ~used & ~1u;
    }

    // A register that a loop writes back at its calls or yields while it
    // never changes it in the loop goes back once, where the code before
    // the loop falls or jumps into its head: in the loop it stays clean. (A
    // call leaves clean what it wrote back, so only the way in makes it
    // dirty.)
    bool writeBackBeforeLoops(const RegisterLiveness& liveness)
    {
        const uint32_t n = flow_.words;
        std::vector<std::vector<uint32_t>> predecessors(n);
        for (uint32_t i = 0; i < n; ++i)
            for (const FlowEdge& edge : flow_.successors[i])
                predecessors[edge.to].push_back(i);
        bool any = false;
        for (const auto& [node, head] : fallsIntoLoops_) {
            const std::vector<FlowEdge>& out = flow_.successors[node];
            if (out.size() != 1 || out[0].to != head || out[0].afterCall)
                continue;
            // The loop: the words that come back to the head without passing it.
            std::vector<bool> inLoop(n, false);
            inLoop[head] = true;
            std::vector<uint32_t> work;
            uint32_t otherWays = 0;
            for (uint32_t i = 0; i < n; ++i)
                for (const FlowEdge& edge : flow_.successors[i])
                    if (edge.to == head && i != node) {
                        if (!edge.afterCall)
                            otherWays |= liveness.dirtyAfter[i];
                        if (!inLoop[i]) {
                            inLoop[i] = true;
                            work.push_back(i);
                        }
                    }
            while (!work.empty()) {
                const uint32_t i = work.back();
                work.pop_back();
                for (uint32_t p : predecessors[i])
                    if (!inLoop[p]) {
                        inLoop[p] = true;
                        work.push_back(p);
                    }
            }
            uint32_t writtenBackInLoop = 0;
            for (uint32_t i = 0; i < n; ++i)
                if (inLoop[i] && (nodes_[i].spills || nodes_[i].fullSync))
                    writtenBackInLoop |= liveness.observed[i];
            const uint32_t cleans = liveness.dirtyAfter[node] & ~otherWays & writtenBackInLoop & ~1u;
            if (cleans != nodes_[node].cleans) {
                nodes_[node].cleans = cleans;
                any = true;
            }
        }
        return any;
    }

private:
    // The head of a direct entry (or of a copy): the entry pc is named where
    // the body dispatches on it.
    std::string signature(const std::string& prefix, const std::string& name) const
    {
        const bool resumes = body_ != Body::Sparse || !function_.resumeLabels.empty();
        std::string head = prefix + "int64_t " + name +
                           "(uint8_t* rdram, R5900Context* __restrict ctx, PS2Runtime* runtime, int64_t budget, uint32_t" +
                           (resumes ? " entryPc" : "") + ")\n{\n";
        if (!function_.name.empty())
            head += "// " + commentText(function_.name) + "\n";
        return head;
    }

    // The hot body of a dense function counts on the 32-bit values it found
    // at a label; the cold copy, entered anywhere, may arrive there with a
    // context that breaks them, and then goes on in the copy.
    // At a sparse function's start the test is inline: a call to the cold
    // test would make the host compiler take all that follows for cold.
    // otherwise: where a register is not, instead of the copy.
    std::string signExtensionGuard(uint32_t registers, bool atStart = false, const std::string& otherwise = {}) const
    {
        if (registers == 0)
            return {};
        std::string names, tests;
        for (unsigned r = 1; r < 32; ++r)
            if (registers & (1u << r)) {
                const std::string field = "ctx->gpr[" + std::to_string(r) + "]";
                if (atStart)
                    tests += std::string(tests.empty() ? "" : " || ") + field + ".u64[0] != gen::sx32(" + field + ".u32[0])";
                else
                    names += std::string(" ") + gprName(r);
            }
        if (atStart)
            return "if (" + tests + ") [[unlikely]]\n    " + toCopy();
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%Xu", registers);
        // Out of line: tested inline, the host compiler lays the hot loops out worse.
        return "if (!gen::signExtendedWords(ctx, " + std::string(mask) + ")) [[unlikely]]  //" + names + "\n    " +
               (otherwise.empty() ? toCopy() : otherwise);
    }

    // What the write-back of a call stores, of the registers dirty after its slot.
    uint32_t storedByCall(const RegisterLiveness& liveness, uint32_t node) const
    {
        return liveness.dirtyAfter[node] & liveness.observed[node] & nodes_[node].callReads;
    }

    // Where the runtime or other guest code may look at the context, the
    // registers whose locals may be newer go back to it, and afterwards the
    // ones still needed are taken back.
    std::string resolveSyncPoints(const HostCode& body, const RegisterLiveness& liveness, const ValueForms& forms,
                                  const std::string& fieldReload)
    {
        // The countdown goes to the runtime before it runs and comes back
        // after it; a leave or a guest call hands it on in a register.
        const std::string budgetSpill = "runtime_entry::setExecutionBudget(runtime, budget);\n";
        const std::string budgetReload = "budget = runtime_entry::executionBudget(runtime);\n";
        std::string result;
        for (const HostCode::Piece& piece : body.pieces()) {
            if (!piece.sync) {
                result += piece.text;
                continue;
            }
            const Sync kind = piece.sync->kind;
            const uint32_t node = piece.sync->node;
            const bool after = piece.sync->after;
            if (kind == Sync::BudgetSpill) {
                result += budgetSpill;
            } else if (kind == Sync::DeferredLoads) {
                result += reloadLines(deferred_, forms.before[node]);
            } else if (kind == Sync::LoopEntrySpill) {
                result += spillLines(nodes_[node].cleans, forms.after[node]);
            } else if (kind == Sync::BudgetReload) {
                result += budgetReload;
            } else if (kind == Sync::ResumeLoads) {
                // Each register in the forms its entries need.
                result += reloadLines(forms.resumeWide, 0) + reloadLines(forms.resumeNarrow, ~0u);
            } else if (kind == Sync::LabelLoads) {
                result += reloadLines(liveness.liveBefore[node], forms.before[node]);
            } else if (kind == Sync::SignGuard || kind == Sync::StartSignGuard) {
                result += signExtensionGuard(widths_.signExtendedBefore(flow_.start + 4 * node) & liveness.liveBefore[node] & ~1u,
                                             kind == Sync::StartSignGuard);
            } else if (kind == Sync::Spill || kind == Sync::ColdSpill || kind == Sync::ExitSpill || kind == Sync::ExceptionSpill || kind == Sync::LeafSpill) {
                // The dirty values that may be read from the context later;
                // the countdown goes along only into the runtime. A call to a
                // pure leaf stores only what the leaf reads or may change.
                const bool cold = kind == Sync::ColdSpill || kind == Sync::ExceptionSpill;
                const std::vector<uint32_t>& fieldsDirty = after ? fieldLiveness_.dirtyAfter : fieldLiveness_.dirtyBefore;
                const uint32_t dirty = (after ? liveness.dirtyAfter[node] : liveness.dirtyBefore[node]) &
                                       (kind == Sync::LeafSpill ? nodes_[node].callReads : ~0u);
                result += (kind == Sync::Spill ? budgetSpill : std::string()) +
                          fieldLines(1, fieldsDirty[node] & fieldLiveness_.observed[node], cold) +
                          spillLines(dirty & liveness.observed[node], after ? forms.after[node] : forms.before[node], cold);
            } else if (kind == Sync::CallReload || kind == Sync::DispatchReload) {
                // After a call: new values, but in the registers the callee
                // keeps. Of those, what the call just stored comes back from
                // the context too: that load is cheaper than the host
                // compiler keeping the value across the call on its stack.
                const uint32_t changed = liveness.liveAfter[node] & (~nodes_[node].keeps | storedByCall(liveness, node));
                result += reloadLines(changed, forms.called[node]) + fieldReload +
                          (kind == Sync::CallReload ? std::string() : budgetReload);
            } else if (kind == Sync::LeafReturn && body_ == Body::WholeLeaf) {
                // An inline leaf's return: every register it changes.
                result += "GuestLeafRegisters out;\n";
                for (unsigned r = 1; r < 32; ++r)
                    if ((handedBack() >> r) & 1u)
                        result += "out.gpr[" + std::to_string(r) + "] = " + localValue(r, forms.after[node]) + ";\n";
                result += "return out;\n";
            } else if (kind == Sync::LeafReturn) {
                // An argument leaf's return.
                result += "return GuestLeafResult{" + localValue(2, forms.after[node]) + ", 1};\n";
            } else if (kind == Sync::InlineLeafCall) {
                // A direct call to an inline leaf: its body here, what it
                // changes back in the locals.
                const uint32_t changed = nodes_[node].mayDirty;
                result += "{\nconst GuestLeafRegisters out = " + wholeLeafEntryName(inlineLeaves_.at(node)) + "(rdram, " +
                          localValue(4, forms.after[node]) + ", " + localValue(5, forms.after[node]) + ");\n";
                for (unsigned r = 1; r < 32; ++r)
                    if ((changed >> r) & 1u)
                        result += ((forms.called[node] >> r) & 1u
                                       ? narrowLocal(r) + " = int32_t(out.gpr[" + std::to_string(r) + "])"
                                       : wideLocal(r) + " = out.gpr[" + std::to_string(r) + "]") +
                                  ";\n";
                result += "}\n";
            } else if (kind == Sync::LeafCallTry) {
                result += leafCall(liveness, forms, node);
            } else if (kind == Sync::TableReturn) {
                // What a call that might have kept them went elsewhere for.
                // Where one the locals hold in 32 bits came back a 64-bit
                // value, the function leaves at the return address, whose
                // resume takes it as it is: the context is whole here.
                const uint32_t kept = liveness.liveAfter[node] & nodes_[node].keeps;
                result += signExtensionGuard(kept & forms.called[node] & ~1u, false, kLeave) + reloadLines(kept & ~storedByCall(liveness, node), forms.called[node]);
            } else {
                // The values written back, unchanged. A stop the runtime was
                // asked for ends the function here, with the context whole,
                // and its callers behind it: pc is not their return address.
                const uint32_t needed =
                    after ? liveness.liveAfter[node] : liveness.liveBefore[node] | liveness.liveAfter[node];
                const uint32_t narrow = after ? forms.after[node] : forms.before[node];
                result += reloadLines(needed, narrow) + fieldReload + budgetReload +
                          "if (runtime_entry::isStopRequested(runtime)) [[unlikely]]\n    " + kLeave;
            }
        }
        return result;
    }

    // Declarations, write-backs and reloads of the localized fields; a
    // write-back stores the tracked fields in tracked only.
    std::string fieldLines(int kind, uint32_t tracked = kTrackedFields, bool cold = false) const
    {
        std::string code;
        for (unsigned f = 0; f < 32; ++f) {
            if (!(fprUsed_ & (1u << f)))
                continue;
            const std::string n = std::to_string(f);
            code += kind == 0 ? "gen::FloatBits f" + n + " = ctx->fpr[" + n + "];\n"
                  : kind == 1 ? "ctx->fpr[" + n + "] = " + (cold ? "gen::bitsHere(f" + n + ")" : "f" + n) + ";\n"
                              : "f" + n + " = ctx->fpr[" + n + "];\n";
        }
        for (size_t i = 0; i < kLocalFieldCount; ++i) {
            if (!(fieldsUsed_ & (1u << i)) || (kind == 1 && (kTrackedFields & ~tracked & (1u << i))))
                continue;
            const LocalField& f = kLocalFields[i];
            code += kind == 0 ? std::string(f.type) + " " + f.local + " = ctx->" + f.field + ";\n"
                  : kind == 1 ? std::string("ctx->") + f.field + " = " + f.local + ";\n"
                              : std::string(f.local) + " = ctx->" + f.field + ";\n";
        }
        return code;
    }

    // One instruction with the registers in host locals where its translation
    // allows; one that reaches whole registers in the context or calls the
    // runtime gets the write-back before and the reload after it.
    HostCode translateLocal(const Instruction& in, bool tracked, uint32_t branchPc = 0)
    {
        RegisterForm& form = form_;
        const uint32_t outerRead = form.read, outerWritten = form.written;
        const uint32_t outerNarrowRead = form.narrowRead, outerNarrowWrite = form.narrowWrite;
        form.read = form.written = 0;
        const uint32_t node = flow_.nodeOf(in.address);
        form.narrowRead = forms_->before[node];
        form.narrowWrite = forms_->after[node];
        form.syncEmitted = false;
        form.wholeRegisters = form.entersRuntime = false;
        const RegisterForm outerNotes = form;
        form.fprUsed = form.fieldsUsed = form.fieldsRead = form.fieldsWritten = 0;
        form.branchPc = branchPc;
        form.signExtended = widths_.signExtendedBefore(in.address);
        HostCode code;
        Translation translation(code, form_);
        tracked ? translateTracked(translation, in) : translateInstruction(translation, in);
        if (form.locals && (form.wholeRegisters || (!form.syncEmitted && form.entersRuntime))) {
            form.locals = false;
            code.clear();
            tracked ? translateTracked(translation, in) : translateInstruction(translation, in);
            form.locals = true;
            code = SyncPoint{Sync::Spill} + code + SyncPoint{Sync::Reload};
            nodes_[node].fullSync = true;
        } else if (form.locals) {
            fprUsed_ |= form.fprUsed;
            fieldsUsed_ |= form.fieldsUsed;
            fieldNodes_[node].read |= form.fieldsRead;
            fieldNodes_[node].written |= form.fieldsWritten;
        }
        form.fprUsed = outerNotes.fprUsed;
        form.fieldsUsed = outerNotes.fieldsUsed;
        form.fieldsRead = outerNotes.fieldsRead;
        form.fieldsWritten = outerNotes.fieldsWritten;
        form.branchPc = 0;
        nodes_[node].read |= form.read;
        nodes_[node].written |= form.written;
        form.read = outerRead;
        form.written = outerWritten;
        form.narrowRead = outerNarrowRead;
        form.narrowWrite = outerNarrowWrite;
        return placeSyncPoints(code, node);
    }

    // The sync points of one word's own translation, before its control code.
    HostCode placeSyncPoints(const HostCode& code, uint32_t node)
    {
        HostCode result;
        for (const HostCode::Piece& piece : code.pieces()) {
            if (!piece.sync || piece.sync->placed) {
                piece.sync ? result += *piece.sync : result += piece.text;
                continue;
            }
            const Sync kind = piece.sync->kind;
            result += mark(kind, node, false);
            if (kind == Sync::Spill || kind == Sync::ExitSpill || kind == Sync::ExceptionSpill) {
                if (nodes_[node].fullSync)
                    leavesFor(node, ~0u, kTrackedFields);
                else
                    leavesAfterException(node);
            }
        }
        return result;
    }

    SyncPoint mark(Sync kind, uint32_t node, bool after)
    {
        if (kind == Sync::Spill || kind == Sync::ColdSpill || kind == Sync::ExitSpill || kind == Sync::ExceptionSpill ||
            kind == Sync::LeafSpill || kind == Sync::LeafReturn)
            nodes_[node].spills = true;
        if (kind == Sync::CallReload || kind == Sync::DispatchReload)
            nodes_[node].callReload = true;
        return SyncPoint{kind, node, after, true};
    }
    // What a write-back of a word leaves to code outside the function.
    void leavesFor(uint32_t node, uint32_t registers, uint32_t fields)
    {
        nodes_[node].exitLive |= registers;
        fieldNodes_[node].exitLive |= fields;
    }

    // An access that raised an exception leaves for the guest's handler, which
    // may go on at the access again (at its branch, in a delay slot) or after it.
    void leavesAfterException(uint32_t node)
    {
        // In a dense function it may go on in either body.
        if (body_ == Body::Hot || body_ == Body::EveryWord) {
            leavesFor(node, ~0u, kTrackedFields);
            return;
        }
        std::vector<uint32_t>& resumes = nodes_[node].resumes;
        resumes.push_back(node);
        for (const FlowEdge& edge : flow_.successors[node])
            resumes.push_back(edge.to);
        const uint32_t address = function_.start + 4 * node;
        if (address > function_.start && code_.at(address - 4).hasDelaySlot())
            resumes.push_back(node - 1);
    }

    // A function of hand-written code may hand values back in any register.
    bool keepsRegisters() const
    {
        const auto it = program_.keepRegisters.lower_bound(function_.start);
        return it != program_.keepRegisters.end() && *it < function_.end;
    }

    // Sync points of the control code of afterNode_, after its instruction. A
    // write-back for a call, a jump out or the runtime leaves every register
    // to whatever runs next; a return only those its caller may read.
    // A write-back where control leaves (X) hands the countdown on in a
    // register instead of through the runtime.
    HostCode spillHere(Sync kind = Sync::Spill) const
    {
        FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
        self->leavesFor(afterNode_, ~0u, kTrackedFields);
        return self->mark(kind, afterNode_, true);
    }
    HostCode exitSpillHere() const { return spillHere(Sync::ExitSpill); }
    HostCode returnSpillHere()
    {
        if (keepsRegisters())
            leavesFor(afterNode_, ~0u, kTrackedFields);
        else
            leavesFor(afterNode_, kReturnRegisters, 0);
        return mark(Sync::ExitSpill, afterNode_, true);
    }
    HostCode returnReloadHere() const { return const_cast<FunctionEmitter*>(this)->mark(Sync::CallReload, afterNode_, true); }
    HostCode dispatchReloadHere() const { return const_cast<FunctionEmitter*>(this)->mark(Sync::DispatchReload, afterNode_, true); }

    static bool endsStraightLine(const Instruction& in)
    {
        return in.op == Opcode::J || in.op == Opcode::Jr || in.op == Opcode::Eret ||
               (in.op == Opcode::Beq && in.rs() == 0 && in.rt() == 0);
    }

    // Registers whose value is known here (set from constants since the last
    // label or runtime call): accesses through them fold to plain RAM accesses.
    void forgetKnownValues() { values_.forget(); }

    // A step of such a chain (one whose source is a multiple already) as the
    // product it is.
    bool translateMultiple(Translation& out, const Instruction& in) const
    {
        if (in.rd() == 0 || in.op == Opcode::Or || (!values_.isMultiple(in.rs()) && !values_.isMultiple(in.rt())))
            return false;
        if (in.op != Opcode::Dsll && in.op != Opcode::Dsll32 && in.op != Opcode::Daddu && in.op != Opcode::Dsubu)
            return false;
        const std::optional<Multiple> m = values_.resultMultiple(in);
        if (!m)
            return false;
        out += out.setU64(in.rd(), out.gprU64(m->base) + " * " + u64Literal(m->factor));
        return true;
    }

    void translateTracked(Translation& out, const Instruction& in)
    {
        const OpcodeInfo& info = in.info();
        if (translateMultiple(out, in)) {
            noteWrite(in);
            return;
        }
        if (info.cls == InstructionClass::Memory && values_.known(in.rs())) {
            const uint32_t address = uint32_t(*values_.known(in.rs())) + uint32_t(in.simm());
            if (translateKnownAddressAccess(out, in, address)) {
                // A plain RAM access calls nothing, so what is known stays known.
                noteWrite(in, !requiresSlowPath(address));
                return;
            }
        }
        translateInstruction(out, in);
        noteWrite(in);
    }

    void noteWrite(const Instruction& in, bool callsNothing = false) { values_.note(in, callsNothing); }

    bool isJumpedTo(uint32_t address) const
    {
        return function_.resumeLabels.count(address) || function_.jumpTargets.count(address);
    }

    // A delay slot that a jump or a resume enters on its own.
    bool isLoneSlot(uint32_t address) const
    {
        return address > function_.start && address < function_.end && code_.at(address - 4).hasDelaySlot() &&
               isJumpedTo(address);
    }

    std::optional<FillLoop> fillLoopAt(uint32_t a) const
    {
        // Entered only at its head, with its countdown on the back-edge.
        if (function_.dense || body_ == Body::EveryWord || !loopHeads_[flow_.nodeOf(a)] || a + 12 >= function_.end)
            return std::nullopt;
        const std::optional<FillLoop> fill = fillLoopShape(code_.at(a), code_.at(a + 4), code_.at(a + 8));
        if (!fill || isJumpedTo(a + 4) || isJumpedTo(a + 8) || !countsDownOn(flow_.nodeOf(a + 8), a))
            return std::nullopt;
        return fill;
    }

    std::string fillLabel(uint32_t head) const { return "F_" + upperHex(head); }

    // On the way from the word before into the loop's head.
    HostCode fillAtOnce(uint32_t head, uint32_t from, const FillLoop& fill)
    {
        RegisterForm& form = form_;
        const RegisterForm outer = form;
        const uint32_t node = flow_.nodeOf(head);
        form.read = form.written = 0;
        form.narrowRead = form.narrowWrite = forms_->before[node];
        static constexpr const char* kTypes[] = {"", "uint8_t", "uint16_t", "", "uint32_t", "", "", "", "uint64_t"};
        const std::string n = std::to_string(fill.bytes), type = kTypes[fill.bytes];
        const std::string units = std::to_string(kBackEdgeUnits);
        std::string code = "{\n// A fill loop: as many stores at once as the countdown covers.\n";
        code += "const uint32_t fillFirst = uint32_t(" + gprU32(fill.pointer) + " + " + n + "u), fillStop = " +
                gprU32(fill.end) + ";\n";
        code += "if (fillFirst < fillStop && (fillStop - fillFirst) % " + n + "u == 0 && " + gprU64(fill.end) +
                " == gen::sx32(fillStop) &&\n    gen::directRam<" + n + ">(fillFirst) && gen::directRam<1>(fillStop - 1) && " +
                "budget >= " + units + ") {\n";
        code += "const uint32_t fillCount = uint32_t(gen::smaller((fillStop - fillFirst) / " + n + "u, budget / " +
                units + "));\n";
        code += "gen::fillRam<" + type + ">(rdram, fillFirst, fillCount, " + type + "(" + gprU64(fill.value) + "));\n";
        code += "budget -= int64_t(fillCount) * " + units + ";\n";
        code += setSx32(fill.pointer, gprU32(fill.pointer) + " + " + n + "u * fillCount") + "}\n}\n";
        nodes_[from].read |= form.read;
        nodes_[from].written |= form.written;
        form = outer;
        return code;
    }

    // The word after a lone slot is where that slot goes on, and the word
    // after a register jump without resolved targets where the dispatcher
    // may send it (only in the hot body of a dense function).
    bool needsLabel(uint32_t address) const
    {
        if (function_.dense || isJumpedTo(address))
            return true;
        if (address < function_.start + 8)
            return false;
        const Instruction& pair = code_.at(address - 8);
        return isLoneSlot(address - 4) ||
               (pair.op == O::Jr && pair.rs() != 31 && !function_.jumpTables.count(pair.address));
    }

    std::string label(uint32_t address) const { return (body_ == Body::EveryWord ? "D_" : "L_") + upperHex(address); }

    // Whether a resume at the address goes on in this body: the copy of a
    // dense function hands its loop heads to the hot body, which hands its
    // delay slots to the copy.
    bool resumesHere(uint32_t address) const
    {
        return body_ == Body::Sparse || body_ == Body::Narrow || (body_ == Body::Hot && !isDelaySlotWord(address));
    }

    // A host tail call into the copy: nothing has run yet. The copy may
    // count down, so the table function of the hot body takes back what is left.
    std::string toCopy() const
    {
        countsDown_ = true;
        return "return " +
               (body_ == Body::Narrow ? wideFunctionName(program_, function_.start)
                                      : anyWordFunctionName(program_, function_.start)) +
               "(rdram, ctx, runtime, budget, entryPc);\n";
    }

    // The second word of a branch pair.
    bool isDelaySlotWord(uint32_t address) const
    {
        return address > function_.start && code_.at(address - 4).hasDelaySlot() &&
               !(address - 4 > function_.start && code_.at(address - 8).hasDelaySlot());
    }

    const Instruction& delaySlotOf(const Instruction& branch) const
    {
        const Instruction* slot = program_.instructionAt(branch.address + 4);
        if (!slot)
            throw EmitError(hex(branch.address) + ": '" + describe(branch) + "' has no delay slot in the code");
        if (slot->hasDelaySlot())
            throw EmitError(hex(slot->address) + ": '" + describe(*slot) + "' sits in the delay slot of '" +
                            describe(branch) + "'");
        return *slot;
    }

    // Entered elsewhere than at the start: a jump to the cold block at the
    // end, which reloads the registers any entry needs and finds the label.
    void emitEntryDispatch()
    {
        resumeBlock_.clear();
        const std::string start = u32Literal(function_.start);
        if (body_ == Body::EveryWord) {
            // Called by the hot body's resume only. Every word is an entry;
            // a delay slot leads to its pair label.
            out_ += mark(Sync::ResumeLoads, 0, false) + "switch (entryPc) {\n";
            for (uint32_t a = function_.start + 4; a < function_.end; a += 4)
                out_ += "case " + u32Literal(a) + ": goto " + (isDelaySlotWord(a) ? aloneLabel(a - 4) : label(a)) + ";\n";
            out_ += "default: ctx->pc = " + start + "; goto D_start;\n}\nD_start:;\n";
            return;
        }
        // A dense function's hot body resumes at its labels; entered at a
        // delay slot, the slot runs alone with its branch recorded, as only
        // the cold copy does.
        std::vector<uint32_t> labels;
        for (uint32_t address : function_.resumeLabels)
            if (resumesHere(address))
                labels.push_back(address);
        if (labels.empty()) {
            if (body_ == Body::Hot)
                out_ += "if (entryPc != " + start + ") [[unlikely]]\n    " + toCopy();
            if (body_ == Body::Narrow)
                out_ += mark(Sync::StartSignGuard, 0, false);
            return;
        }
        out_ += "if (entryPc != " + start + ") [[unlikely]]\n    goto L_resume;\n" +
                (body_ == Body::Narrow ? HostCode(mark(Sync::StartSignGuard, 0, false)) : HostCode("L_start:;\n"));
        // Each label reloads what is live there.
        resumeBlock_ = "L_resume:;\nswitch (entryPc) {\n";
        for (uint32_t address : labels) {
            const uint32_t node = flow_.nodeOf(address);
            resumeBlock_ += "case " + u32Literal(address) + ":\n";
            if (body_ == Body::Hot || body_ == Body::Narrow)
                resumeBlock_ += mark(Sync::SignGuard, node, false);
            resumeBlock_ += mark(Sync::LabelLoads, node, false) + ("goto " + label(address) + ";\n");
        }
        if (body_ == Body::Hot || body_ == Body::Narrow)
            resumeBlock_ += "default:\n    " + toCopy() + "}\n";
        else
            resumeBlock_ += "default:\n" + mark(Sync::LabelLoads, 0, false) + "goto L_start;\n}\n";
    }

    // The delay-slot instruction with its bookkeeping; a NOP produces nothing.
    // Loads and stores hand the branch pc to their slow path themselves.
    static bool marksDelaySlot(const Instruction& slot)
    {
        return (slot.info().flags & kEntersRuntime) != 0 && slot.info().cls != InstructionClass::Memory;
    }

    HostCode delaySlot(const Instruction& branch, const Instruction& slot)
    {
        HostCode code;
        if (slot.isNop())
            return code;
        const bool marks = marksDelaySlot(slot);
        if (marks)
            code += "ctx->branchPc = " + u32Literal(branch.address) + ";\nctx->inDelaySlot = 1;\n";
        code += translateLocal(slot, false, branch.address);
        if (marks)
            code += "ctx->inDelaySlot = 0;\n";
        return code;
    }

    // Control reaching a static target after the delay slot.
    // The countdown: a sub and a branch; the cold path hands the runtime
    // what was used and leaves for the scheduler at target when it asks.
    // resume: the word of this function the run loop goes on at, or none
    // when it goes on in a callee.
    HostCode chargeUnits(int units, uint32_t target, std::optional<uint32_t> resume = std::nullopt) const
    {
        return chargeUnits(units, u32Literal(target), resume);
    }

    HostCode chargeUnits(int units, const std::string& target, std::optional<uint32_t> resume = std::nullopt,
                            const std::string& afterRefill = {}) const
    {
        // Handing out the next budget touches no register: only a return
        // writes them back, those read where it goes on.
        countsDown_ = true;
        FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
        if (resume && resumesHere(function_.start + 4 * *resume))
            self->nodes_[afterNode_].resumes.push_back(*resume);
        else
            self->leavesFor(afterNode_, ~0u, kTrackedFields);
        return "if ((budget -= " + std::to_string(units) + ") < 0) [[unlikely]] {\n" + self->mark(Sync::BudgetSpill, afterNode_, true) +
               "if (runtime_entry::refillExecutionBudget(runtime)) {\n" + self->mark(Sync::ColdSpill, afterNode_, true) +
               "ctx->pc = " + target + ";\n" + kLeaveAfterRuntime + "}\n" +
               self->mark(Sync::BudgetReload, afterNode_, true) + afterRefill + "}\n";
    }

    // A call through a register: the countdown as for a direct call, then
    // the target's direct entry where it has one (a generated function's
    // first word, looked up in the module's own table), with the countdown in
    // a register; else the function table, with the countdown through the
    // runtime. A direct entry is no look-up of the runtime's: like a direct
    // call, it leaves the ring of recent pcs alone.
    HostCode pointerCall(const Instruction& branch) const
    {
        FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
        // The way through an argument leaf reads $a0 and $a1 and leaves what
        // was dirty dirty, and $v0 too.
        NodeRegisters& slot = self->nodes_[afterNode_];
        readsArguments(slot);
        slot.staysDirty = slot.keeps;
        slot.mayDirty = 1u << 2;
        const HostCode charge = chargeUnits(kCallUnits, "target");
        return charge + self->mark(Sync::LeafCallTry, afterNode_, true) + exitSpillHere() +
               "if (const GuestEntry entry = gen::directEntry(directEntries, gen::afresh(target))) [[likely]] {\n"
               "budget = entry(rdram, ctx, runtime, budget, target);\n"
               "if (ctx->pc != " + u32Literal(branch.address + 8) + ") [[unlikely]]\n    " + kLeave +
               "} else {\n"
               "runtime_entry::setExecutionBudget(runtime, budget);\n" +
               throughTable(branch, "target") + self->mark(Sync::TableReturn, afterNode_, true) + "}\n" + returnReloadHere() +
               leafReturn(branch) + ":;\n";
    }

    // A leaf's call takes $a0 and $a1 from the locals; the slot's own value of
    // them is its local already.
    static void readsArguments(NodeRegisters& slot) { slot.read |= (3u << 4) & ~slot.written; }

    static std::string leafReturn(const Instruction& branch) { return "J_" + upperHex(branch.address + 8); }

    // A call through a register to an argument leaf: its arguments in host
    // registers and nothing written back, where nothing live after the call
    // but $v0 may change and no HI/LO is waiting to go back.
    std::string leafCall(const RegisterLiveness& liveness, const ValueForms& forms, uint32_t node) const
    {
        const NodeRegisters& slot = nodes_[node];
        // The call's slot, or the call itself where the slot lies past the end.
        const Instruction& word = code_.at(function_.start + 4 * node);
        const Instruction& branch = word.hasDelaySlot() ? word : code_.at(word.address - 4);
        // The leaf returns by $ra: only a call that links there comes back here.
        if (branch.rd() != 31 || (liveness.liveAfter[node] & ~(slot.keeps | (1u << 2))) != 0 ||
            fieldLiveness_.dirtyAfter[node] != 0)
            return {};
        const std::string arguments = ", " + localValue(4, forms.after[node]) + ", " + localValue(5, forms.after[node]);
        const bool narrowV0 = (forms.called[node] >> 2) & 1u;
        return "if (const GuestLeafCall leaf = gen::directLeaf(directLeaves, target)) {\n"
               "const GuestLeafResult out = leaf(rdram" + arguments + ");\n"
               "if (out.done) [[likely]] {\n" +
               (narrowV0 ? narrowLocal(2) + " = int32_t(out.v0)" : wideLocal(2) + " = out.v0") + ";\n"
               "goto " + leafReturn(branch) + ";\n"
               "}\n"
               "}\n";
    }

    // A call to a hooked entry: the countdown as for a direct call, then the
    // function table; a target without a function ends the run here.
    HostCode tableCall(const Instruction& branch, const std::string& target) const
    {
        return chargeUnits(kCallUnits, target) + spillHere() + throughTable(branch, target) + returnReloadHere();
    }

    // The function table's call, with the countdown through the runtime.
    static std::string throughTable(const Instruction& branch, const std::string& target)
    {
        return "if (!runtime_entry::callThroughTable(runtime, rdram, ctx, " + target + ", " +
               u32Literal(branch.address) + ", " + u32Literal(branch.address + 8) + ")) [[unlikely]]\n    " +
               kLeaveAfterRuntime +
               "budget = runtime_entry::executionBudgetLeft(runtime);\n";
    }

    HostCode transfer(uint32_t from, uint32_t target) const
    {
        if (function_.contains(target)) {
            const uint32_t slot = flow_.nodeOf(from + 4), to = flow_.nodeOf(target);
            // A fill loop tries its stores at once again with each new countdown.
            const std::string refilled = fillsAtOnce_.count(target) ? "goto " + fillLabel(target) + ";\n" : "";
            if (countsDownOn(slot, target))
                return chargeUnits(kBackEdgeUnits, u32Literal(target), to, refilled) + "goto " + label(target) + ";\n";
            // A jump into a loop: what the loop keeps may go back on the way in.
            if (loopHeads_[to] && flow_.successors[slot].size() == 1) {
                const_cast<FunctionEmitter*>(this)->fallsIntoLoops_.push_back({slot, to});
                return const_cast<FunctionEmitter*>(this)->mark(Sync::LoopEntrySpill, slot, true) + ("goto " + label(target) + ";\n");
            }
            return "goto " + label(target) + ";\n";
        }
        // A hook may stand in the table for a hooked entry: the run loop
        // enters it from there.
        if (program_.hooked.count(target))
            return exitSpillHere() + storePc(target) + kLeave;
        if (const FunctionInfo* other = program_.functionContaining(target)) {
            // A jump into another function: a host tail call, which enters at pc.
            if (program_.stubByEntry.count(other->start) && other->start == target)
                return spillHere() + storePc(target) + hostFunctionName(program_, other->start) +
                       "(rdram, ctx, runtime);\n" + kLeaveAfterRuntime;
            if (other->start == target || other->dense || other->resumeLabels.count(target)) {
                countsDown_ = true;
                return exitSpillHere() + storePc(target) + "return " +
                       directEntryName(program_, other->start) +
                       "(rdram, ctx, runtime, budget, " + u32Literal(target) + ");\n";
            }
        }
        // Nothing here knows the target: the run loop continues there.
        return exitSpillHere() + storePc(target) + kLeave;
    }

    // A call to a known guest function is a direct host call; the callee
    // leaves pc at the return address unless it yielded, raised an exception
    // or was stopped.
    HostCode directCall(const Instruction& branch, uint32_t target) const
    {
        const FunctionInfo* callee = program_.functionAt(target);
        if (!callee || callee->start != target)
            return {};
        if (program_.hooked.count(target))
            return tableCall(branch, u32Literal(target));
        const std::string returned = "if (ctx->pc != " + u32Literal(branch.address + 8) + ") [[unlikely]]\n    ";
        // An inline leaf touches nothing but the locals: the caller keeps
        // HI/LO and the rest, and what it changes comes back as new values.
        if (inlineCallees_.count(target) && nodes_[afterNode_].call) {
            FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
            NodeRegisters& slot = self->nodes_[afterNode_];
            readsArguments(slot);
            slot.callReads = 0;
            slot.mayDirty = callee->clobbers & ~1u;
            slot.callReload = true;
            self->fieldNodes_[afterNode_].keeps = kTrackedFields;
            self->fieldNodes_[afterNode_].callReads = 0;
            self->inlineLeaves_[afterNode_] = target;
            return chargeUnits(kCallUnits, target) + self->mark(Sync::InlineLeafCall, afterNode_, true);
        }
        // A stub's thunk is runtime code: the countdown goes through the
        // runtime, and a stub leaves pc at the return address even when it
        // asked for a stop.
        if (program_.stubByEntry.count(target))
            return chargeUnits(kCallUnits, target) + spillHere() + storePc(target) + hostFunctionName(program_, target) +
                   "(rdram, ctx, runtime);\nif (ctx->pc != " + u32Literal(branch.address + 8) +
                   " || runtime_entry::isStopRequested(runtime)) [[unlikely]]\n    " + kLeaveAfterRuntime +
                   dispatchReloadHere();
        // The callee's entry needs no pc: it starts at its first word. Nothing
        // but a pure leaf looks at the context while it runs: what it neither
        // reads nor changes may stay dirty in the locals.
        HostCode spill;
        if (const FunctionInfo* leaf = pureCallee(program_, function_, branch.address)) {
            FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
            self->leavesFor(afterNode_, ~0u, kTrackedFields);
            self->nodes_[afterNode_].callReads = leaf->reads | ~nodes_[afterNode_].keeps;
            spill = self->mark(Sync::LeafSpill, afterNode_, true);
        } else {
            spill = exitSpillHere();
        }
        // A callee with an early way out is entered through it.
        const std::string entry = headCallees_.count(target)
                                      ? headEntryName(target) + "(rdram, ctx, runtime, budget);\n"
                                      : directEntryName(program_, target) + "(rdram, ctx, runtime, budget, " +
                                            u32Literal(target) + ");\n";
        return chargeUnits(kCallUnits, target) + spill + "budget = " + entry + returned + kLeave + returnReloadHere();
    }

    HostCode call(const Instruction& branch, uint32_t target) const
    {
        const HostCode direct = directCall(branch, target);
        return direct.empty() ? storePc(target) + call(branch, u32Literal(target), "1", "JAL") : direct;
    }

    HostCode call(const Instruction& branch, const std::string& target, const char* kind, const char* op) const
    {
        return spillHere() + std::string("if (!runtime_entry::dispatchGuestBranch(runtime, rdram, ctx, ") + target +
               ", " + u32Literal(branch.address) + ", " + u32Literal(branch.address + 8) + ", " + kind + ", \"" + op +
               "\"))\n    " + kLeaveAfterRuntime + dispatchReloadHere();
    }

    std::string fcr31() const
    {
        fieldsUsed_ |= 1u << kFcr31Field;
        return std::string("(") + kLocalFields[kFcr31Field].local;
    }

    std::string condition(const Instruction& in) const
    {
        // The whole 64-bit register, as the console compares, unless both
        // operands are known to be sign-extended 32-bit values, whose low
        // words give the same answer.
        const uint32_t sx = widths_.signExtendedBefore(in.address);
        const bool narrowRs = (sx >> in.rs()) & 1u, narrowBoth = narrowRs && ((sx >> in.rt()) & 1u);
        Translation spelled = spelling();
        if (const std::optional<std::string> test = branchTest(spelled, in, narrowRs, narrowBoth))
            return *test;
        switch (in.op) {
        case O::Bc1t: case O::Bc1tl: return fcr31() + " & 0x800000u) != 0";
        case O::Bc1f: case O::Bc1fl: return fcr31() + " & 0x800000u) == 0";
        default:
            throw EmitError(hex(in.address) + ": no translation for '" + describe(in) + "'");
        }
    }

    // A taken branch-and-link outside the function is a call.
    HostCode branchTransfer(const Instruction& in) const
    {
        const uint32_t target = in.branchTarget();
        if ((in.info().flags & kLink) && !function_.contains(target))
            return call(in, target) + "goto " + label(in.address + 8) + ";\n";
        return transfer(in.address, target);
    }

    // The words at a and a + 4 as the two halves of one unaligned access
    // (unalignedPairOffset), the second word entered only from the first.
    std::optional<int32_t> pairAt(uint32_t a) const
    {
        if (function_.dense || a + 4 >= function_.end || needsLabel(a + 4) || isJumpedTo(a + 4))
            return std::nullopt;
        return unalignedPairOffset(code_.at(a), code_.at(a + 4));
    }

    // Whether a loop counts down on the way from a word (a branch's taken
    // way: from its delay slot) to a target.
    bool countsDownOn(uint32_t fromNode, uint32_t target) const
    {
        return function_.countdowns.count({function_.start + 4 * fromNode, target}) != 0;
    }

    // A dense function entered at a delay slot runs it alone from here.
    std::string aloneLabel(uint32_t branch) const { return label(branch + 4) + "_alone"; }

    void emitControl(const Instruction& in, const Instruction& slot)
    {
        const uint32_t b = in.address;
        RegisterForm& form = form_;
        const uint32_t outerRead = form.read, outerWritten = form.written;
        form.read = form.written = 0;
        const uint32_t node = flow_.nodeOf(b);
        form.narrowRead = forms_->before[node];
        form.narrowWrite = forms_->after[node];
        afterNode_ = flow_.nodeOf(b + 4);
        // Only a slot that nothing enters on its own always ends in the call.
        if ((in.op == O::Jal || in.op == O::Jalr) && !function_.dense && !isLoneSlot(b + 4)) {
            nodes_[afterNode_].call = true;
            nodes_[afterNode_].keeps = registersKeptAcrossCall(program_, function_, b);
        }
        emitControlCode(in, slot);
        form.narrowRead = form.narrowWrite = 0;
        nodes_[node].read |= form.read;
        nodes_[node].written |= form.written;
        form.read = outerRead;
        form.written = outerWritten;
    }

    void emitControlCode(const Instruction& in, const Instruction& slot)
    {
        const uint32_t b = in.address;
        if (function_.dense) {
            // Entered at the delay slot: run it alone and go on after the pair.
            HostCode alone;
            if (!slot.isNop()) {
                const bool marks = marksDelaySlot(slot);
                alone += "ctx->branchPc = " + u32Literal(b) + ";\n";
                if (marks)
                    alone += "ctx->inDelaySlot = 1;\n";
                alone += translateLocal(slot, false, b);
                if (marks)
                    alone += "ctx->inDelaySlot = 0;\n";
            }
            out_ += "if (false) {\n" + aloneLabel(b) + ":;\n" + alone + "goto " + label(b + 8) + ";\n}\n";
        }
        const uint32_t flags = in.info().flags;
        const std::string link = (flags & kLink) && in.op != O::Jalr ? setU64(31, u64Literal(uint64_t(int64_t(int32_t(b + 8))))) : "";
        out_ += "{\n";
        if (flags & kBranch) {
            if (flags & kLikely) {
                out_ += link + "if (" + condition(in) + ") {\n" + delaySlot(in, slot) + branchTransfer(in) + "}\n";
            } else {
                out_ += "const bool taken = " + condition(in) + ";\n" + link + delaySlot(in, slot);
                out_ += "if (taken) {\n" + branchTransfer(in) + "}\n";
            }
        } else if (in.op == O::J) {
            out_ += delaySlot(in, slot) + transfer(b, in.jumpTarget());
        } else if (in.op == O::Jal) {
            const uint32_t target = in.jumpTarget();
            out_ += link + delaySlot(in, slot) + call(in, target);
        } else if (in.op == O::Jalr) {
            out_ += "const uint32_t target = " + gprU32(in.rs()) + ";\n";
            out_ += setU64(in.rd(), u64Literal(uint64_t(int64_t(int32_t(b + 8)))));
            const HostCode slotCode = delaySlot(in, slot);  // before the call, which looks at what it wrote
            out_ += slotCode + pointerCall(in);
        } else if (in.op == O::Jr && in.rs() == 31 && leaf()) {
            leavesFor(afterNode_, body_ == Body::WholeLeaf ? handedBack() : 1u << 2, 0);
            out_ += delaySlot(in, slot) + mark(Sync::LeafReturn, afterNode_, true);
        } else if (in.op == O::Jr && in.rs() == 31) {
            out_ += "const uint32_t target = " + gprU32(31) + ";\n" + delaySlot(in, slot) +
                    "ctx->pc = target;\n" + returnSpillHere() + kLeave;
        } else {
            emitRegisterJump(in, slot);
        }
        out_ += "}\n";
    }

    void emitRegisterJump(const Instruction& in, const Instruction& slot)
    {
        const uint32_t b = in.address;
        out_ += "const uint32_t target = " + gprU32(in.rs()) + ";\n" + delaySlot(in, slot);
        const auto table = function_.jumpTables.find(b);
        if (table != function_.jumpTables.end()) {
            std::set<uint32_t> targets(table->second.targets.begin(), table->second.targets.end());
            out_ += "switch (target) {\n";
            for (uint32_t target : targets)
                out_ += "case " + u32Literal(target) + ": {\n" + transfer(b, target) + "}\n";
            out_ += "default: break;\n}\n";
        }
        // Any other target goes to the run loop by the dispatcher. Only a jump
        // with no resolved targets goes on after the pair when it says so.
        out_ += "ctx->pc = target;\n";
        const std::string dispatch =
            "runtime_entry::dispatchGuestBranch(runtime, rdram, ctx, target, " + u32Literal(b) + ", 0u, 2, \"JR\")";
        out_ += spillHere();
        if (table != function_.jumpTables.end())
            out_ += "(void)" + dispatch + ";\n" + kLeaveAfterRuntime;
        else
            out_ += "if (!" + dispatch + ")\n    " + kLeaveAfterRuntime + dispatchReloadHere() + "goto " + label(b + 8) +
                    ";\n";
    }

    // How the translations spell registers here, and what they noted they
    // read and wrote; spelling a register from a const method notes too.
    mutable RegisterForm form_;
    mutable HostCode spelled_;
    Translation spelling() const { return Translation(spelled_, form_); }
    std::string gprU64(unsigned reg) const { return spelling().gprU64(reg); }
    std::string gprU32(unsigned reg) const { return spelling().gprU32(reg); }
    std::string setU64(unsigned reg, const std::string& value) const { return spelling().setU64(reg, value); }
    std::string setSx32(unsigned reg, const std::string& value) const { return spelling().setSx32(reg, value); }

    const ProgramAnalysis& program_;
    const FunctionInfo& function_;
    const Body body_;
    const CodeSpace& code_;
    const ValueWidths widths_;
    const FunctionFlow flow_;
    std::vector<NodeRegisters> nodes_;
    std::vector<NodeRegisters> fieldNodes_;   // the same for HI/LO (bits of kLocalFields)
    RegisterLiveness fieldLiveness_;
    uint32_t afterNode_ = 0;   // the word whose control code is being emitted
    uint32_t pairSecond_ = 0;  // the second word of the left/right pair being emitted
    HostCode out_;
    HostCode resumeBlock_;
    const ValueForms* forms_ = nullptr;
    RegisterValues values_;
    std::map<uint32_t, uint32_t> inlineLeaves_;  // call slot node -> the inline leaf it calls
    std::set<uint32_t> inlineCallees_;
    std::set<uint32_t> headCallees_;
    mutable bool countsDown_ = false;   // charges, or hands the countdown to other guest code
    uint32_t fprUsed_ = 0;
    mutable uint32_t fieldsUsed_ = 0;
    uint32_t startLive_ = 0;
    uint32_t startNarrow_ = 0;
    uint32_t startJoined_ = 0;
    bool pastFirstBranch_ = false;
    uint32_t deferred_ = 0;                // start loads deferred to the first branch's way on
    std::vector<bool> loopHeads_;          // where a loop's countdown goes back to
    std::map<uint32_t, FillLoop> fillLoops_;  // by head
    std::set<uint32_t> fillsAtOnce_;          // the heads whose stores this body tries at once
    std::vector<std::pair<uint32_t, uint32_t>> fallsIntoLoops_;  // a word that falls or jumps into a loop head, the head
    std::string rendered_;                 // a sparse body's locals and code, for wideCopy
};

}  // namespace

std::string hostFunctionName(const ProgramAnalysis& program, uint32_t entry)
{
    if (auto stub = program.stubByEntry.find(entry); stub != program.stubByEntry.end())
        return "stubThunk_" + sanitize(program.stubs[stub->second].qualifiedName);
    return "guestFunction_" + upperHex(entry);
}

std::string directEntryName(const ProgramAnalysis&, uint32_t entry)
{
    return "guestEntry_" + upperHex(entry);
}

std::string emitHeadFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    if (function.dense || program.stubByEntry.count(function.start) || program.hooked.count(function.start) ||
        function.end <= function.start)
        return {};
    const CodeSpace& code = *program.codeSpaceOf(function.start);
    // The words before the first branch, the branch and its slot run again
    // in the entry on the other way: they must give what they gave, so they
    // write no register whose value they took from the caller.
    uint32_t a = function.start, read = 0, written = 0;
    for (; a + 4 < function.end && !code.at(a).hasDelaySlot(); a += 4) {
        if (!plainArithmetic(code.at(a)))
            return {};
        read |= readGprs(code.at(a)).value_or(~0u) & ~written;
        written |= 1u << unsigned(writtenGpr(code.at(a)));
    }
    if (a + 4 >= function.end)
        return {};
    const Instruction& branch = code.at(a);
    const Instruction& slot = code.at(a + 4);
    if (!(branch.op == O::Beq || branch.op == O::Bne || branch.op == O::Blez || branch.op == O::Bgtz ||
          branch.op == O::Bltz || branch.op == O::Bgez) ||
        !plainArithmetic(slot) || !function.contains(branch.branchTarget()) || branch.branchTarget() <= a + 4)
        return {};
    read |= (readGprs(branch).value_or(~0u) | readGprs(slot).value_or(~0u)) & ~written;
    written |= 1u << unsigned(writtenGpr(slot));
    if ((read & written & ~1u) != 0)
        return {};
    // The way out: the taken side, else the way on.
    const std::optional<uint32_t> taken = returnBlock(code, function, branch.branchTarget());
    const std::optional<uint32_t> fallen = taken ? std::nullopt : returnBlock(code, function, a + 8);
    if (!taken && !fallen)
        return {};
    const uint32_t out = taken ? branch.branchTarget() : a + 8, ret = taken ? *taken : *fallen;

    RegisterForm form;  // the context form: every register read and written there
    HostCode body;
    Translation translation(body, form);
    auto word = [&](uint32_t at) {
        body += "// " + hex(at) + ": " + describe(code.at(at)) + "\n";
        translateInstruction(translation, code.at(at));
    };
    for (uint32_t w = function.start; w < a; w += 4)
        word(w);
    body += "// " + hex(a) + ": " + describe(branch) + "\nconst bool taken = " + *branchTest(translation, branch, false, false) +
            ";\n";
    word(a + 4);
    body += std::string("if (") + (taken ? "taken" : "!taken") + ") {\n";
    for (uint32_t w = out; w < ret; w += 4)
        word(w);
    body += "// " + hex(ret) + ": " + describe(code.at(ret)) + "\nconst uint32_t target = " + translation.gprU32(31) + ";\n";
    word(ret + 4);
    body += "ctx->pc = target;\nreturn budget;\n}\n";
    if (form.entersRuntime)
        return {};
    std::string head = "[[gnu::always_inline]] inline int64_t " + headEntryName(function.start) +
                       "(uint8_t* rdram, R5900Context* __restrict ctx, PS2Runtime* runtime, int64_t budget)\n{\n";
    if (!function.name.empty())
        head += "// " + commentText(function.name) + "'s early way out, where its direct callers inline it\n";
    return indentBlocks(head + body.plainText() + "return " + directEntryName(program, function.start) +
                        "(rdram, ctx, runtime, budget, " + u32Literal(function.start) + ");\n}\n\n");
}

std::string headEntryName(uint32_t entry) { return "guestHead_" + upperHex(entry); }

std::string emitLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    if (!function.argumentLeaf)
        return {};
    return FunctionEmitter(program, function, Body::Leaf).emit();
}

std::string leafEntryName(uint32_t entry) { return "guestLeaf_" + upperHex(entry); }

std::string emitWholeLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    if (!function.inlineLeaf)
        return {};
    return FunctionEmitter(program, function, Body::WholeLeaf).emit();
}

std::string wholeLeafEntryName(uint32_t entry) { return "guestLeafWhole_" + upperHex(entry); }

std::string emitFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    if (!function.dense) {
        FunctionEmitter sparse(program, function, Body::Sparse);
        std::string code = sparse.emit();
        if (!sparse.loops())
            return code;
        // Taken as 32 bits at the start: the values a loop carries on, whose
        // webs would otherwise be 64 bits wide, and those it reads in every
        // pass. A second try without the others must keep them all narrow.
        FunctionEmitter trial(program, function, Body::Narrow, sparse.startLive());
        trial.emit();
        // A start value that only an exception's write-back could see
        // (a dead register the caller left) is not worth the check.
        const auto uses = trial.startUses();
        const uint32_t narrow = trial.startLive() & trial.startNarrow() & (trial.startJoined() | uses.inLoops) &
                                uses.needed & ~sparse.startNarrow();
        if (narrow == 0)
            return code;
        FunctionEmitter hot(program, function, Body::Narrow, narrow);
        std::string hotCode = hot.emit();
        if ((hot.startNarrow() & narrow) != narrow)
            return code;
        return sparse.wideCopy() + hotCode;
    }
    // The hot body sees the function as the sparse form would.
    FunctionInfo sparse = function;
    sparse.dense = false;
    return FunctionEmitter(program, function, Body::EveryWord).emit() + FunctionEmitter(program, sparse, Body::Hot).emit();
}

}  // namespace recomp
