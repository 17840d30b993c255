#include "FunctionEmitter.h"

namespace recomp {

namespace emit {

// The copy of a dense function for entry at any word: its direct entry's shape.
std::string anyWordFunctionName(const ProgramAnalysis& program, uint32_t entry)
{
    return directEntryName(program, entry) + "_anyWord";
}

std::string wideFunctionName(const ProgramAnalysis& program, uint32_t entry)
{
    return directEntryName(program, entry) + "_wide";
}

void FunctionEmitter::lay()
{
    // The records first; the values' forms (which may be 32-bit locals)
    // are decided on them, and the printer spells the body once.
    std::vector<uint32_t> entries;
    uint32_t* const joined = body_ == Body::Narrow ? &startJoined_ : nullptr;
    liveness_ = emitBody(entries);
    forms_ = analyzeValueForms(program_, flow_, nodes_, liveness_, widths_, entries, function_.dense, joined);
    startLive_ = liveness_.liveBefore.empty() ? 0 : liveness_.liveBefore[0] & ~1u;
    startNarrow_ = forms_.start;
    deferred_ = deferredLoads(liveness_);
}

bool FunctionEmitter::leafFits() const
{
    // HI/LO it writes before any read, and they are dead where it returns.
    const uint32_t loaded = liveness_.liveBefore[0] & ~1u;
    if ((loaded & ~(3u << 4)) != 0 || deferred_ != 0 || fprUsed_ != 0 || (fieldsUsed_ & ~kTrackedFields) != 0 ||
        (fieldLiveness_.liveBefore[0] & kTrackedFields) != 0 || namesContext_)
        return false;
    // The inline body never gives up: its callers have no other way.
    return body_ != Body::WholeLeaf || !givesUp_;
}

std::string FunctionEmitter::emit()
{
    lay();
    if (leaf() && !leafFits())
        return {};
    const RegisterLiveness& liveness = liveness_;
    const ValueForms& forms = forms_;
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
    const std::string body = resolveSyncPoints(out_, liveness, forms, fieldLines(2));
    // The start loads what is live there; a resume reloads in its own
    // cold block, so that the start's values need not stay alive to every
    // label. The copy of a dense function starts with its resume.
    std::string locals =
        registerLocals(named_, body_ == Body::EveryWord ? 0 : liveness.liveBefore[0] & ~deferred_, forms.start) +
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
    const std::string budget = countsDown_      ? "runtime_entry::executionBudget(runtime)"
                               : handsBudgetOn_ ? "runtime_entry::executionBudgetLeft(runtime)"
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

std::string FunctionEmitter::leafFunction(uint32_t loaded, uint32_t narrow, const std::string& body) const
{
    const bool whole = body_ == Body::WholeLeaf;
    std::string locals = registerLocals(named_, loaded, narrow, true);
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

std::string FunctionEmitter::wideCopy() const
{
    return indentBlocks(signature("[[gnu::noinline]] static ", wideFunctionName(program_, function_.start)) +
                        "// Entered with a value its hot body takes to be 32 bits that is not.\n" + rendered_ +
                        "}\n\n");
}

FunctionEmitter::StartUses FunctionEmitter::startUses() const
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

RegisterLiveness FunctionEmitter::emitBody(std::vector<uint32_t>& entries)
{
    RegisterForm& form = form_;
    form = RegisterForm{};
    form.locals = true;
    form.leafBody = leaf();
    out_.clear();
    nodes_.assign(flow_.words, NodeRegisters{});
    fallsIntoLoops_.clear();
    fillsAtOnce_.clear();
    pastFirstBranch_ = false;
    fieldNodes_.assign(flow_.words, NodeRegisters{});
    inlineLeaves_.clear();
    headLeaves_.clear();
    selfCopyCalls_.clear();
    afterNode_ = 0;
    pairSecond_ = 0;
    countsDown_ = false;
    namesContext_ = false;
    givesUp_ = false;
    jumpedTo_.clear();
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
            out_ += chargeUnits(kBackEdgeUnits, u32Literal(a), flow_.nodeOf(a),
                                boundedLoops_.count(a) ? enterLoopAt(a) : std::string());
        } else if (boundedLoops_.count(a) && a != function_.start && fallsOffTheEnd) {
            out_ += enterLoopAt(a);
        }
        if (const auto fill = fillLoops_.find(a);
            fill != fillLoops_.end() && a != function_.start && fallsOffTheEnd && !countsDownOn(fallsFrom, a)) {
            fillsAtOnce_.insert(a);
            out_ += fillLabel(a) + ":;\n" + fillAtOnce(a, fallsFrom, fill->second);
        }
        if (const auto loop = straightLoops_.find(a);
            loop != straightLoops_.end() && a != function_.start && fallsOffTheEnd && !countsDownOn(fallsFrom, a)) {
            fillsAtOnce_.insert(a);
            // A refill goes on at the fill label: a column's pass is begun there.
            if (const auto columns = columnLoops_.find(a); columns != columnLoops_.end())
                out_ += columnsAtOnce(columns->second);
            out_ += fillLabel(a) + ":;\n" + straightAtOnce(a, loop->second);
        }
        if (const auto stride = strideLoops_.find(a);
            stride != strideLoops_.end() && a != function_.start && fallsOffTheEnd && !countsDownOn(fallsFrom, a)) {
            fillsAtOnce_.insert(a);
            out_ += fillLabel(a) + ":;\n" + strideAtOnce(a, stride->second);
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
            out_ += jumpTo(a + 8) + label(a + 4) + ":;\n";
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
    if (fallsOffTheEnd || function_.dense || jumpedTo_.count(next)) {
        afterNode_ = flow_.words - 1;
        out_ += label(next) + ":;\n" + (next == function_.end ? storePc(next) + exitSpillHere() + kLeave : transfer(a, next));
    }
    out_ += resumeBlock_;
    // After the resume block, which never falls through.
    for (const auto& [head, loop] : boundedLoops_)
        emitBoundedCopy(loop);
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

std::string FunctionEmitter::signature(const std::string& prefix, const std::string& name) const
{
    const bool resumes = body_ != Body::Sparse || !function_.resumeLabels.empty();
    std::string head = prefix + "int64_t " + name +
                       "(uint8_t* rdram, R5900Context* __restrict ctx, PS2Runtime* runtime, int64_t budget, uint32_t" +
                       (resumes ? " entryPc" : "") + ")\n{\n";
    if (!function_.name.empty())
        head += "// " + commentText(function_.name) + "\n";
    return head;
}

bool FunctionEmitter::translateMultiple(Translation& out, const Instruction& in) const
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

void FunctionEmitter::translateTracked(Translation& out, const Instruction& in)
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

std::optional<int32_t> FunctionEmitter::pairAt(uint32_t a) const
{
    if (function_.dense || a + 4 >= function_.end || needsLabel(a + 4) || isJumpedTo(a + 4))
        return std::nullopt;
    return unalignedPairOffset(code_.at(a), code_.at(a + 4));
}

FunctionEmitter::FunctionEmitter(const ProgramAnalysis& program, const FunctionInfo& function, Body body,
                                 uint32_t startKnown)
    : program_(program), function_(function), body_(body), code_(*program.codeSpaceOf(function.start)),
      widths_(program, function, startKnown), flow_(buildFunctionFlow(program, function)), nodes_(flow_.words)
{
    loopHeads_.assign(flow_.words + 1, false);
    for (const auto& [from, to] : function.countdowns)
        loopHeads_[flow_.nodeOf(to)] = true;
    for (uint32_t a = function.start; a + 12 < function.end; a += 4)
        if (const std::optional<FillLoop> fill = fillLoopAt(a))
            fillLoops_.emplace(a, *fill);
        else if (const std::optional<uint32_t> branch = straightLoopAt(a))
            straightLoops_.emplace(a, *branch);
        else if (const auto stride = strideLoopAt(a))
            strideLoops_.emplace(a, stride->second);
    for (uint32_t a = function.start; a < function.end; a += 4)
        if (loopHeads_[flow_.nodeOf(a)] && !fillLoops_.count(a) && !straightLoops_.count(a) && !strideLoops_.count(a))
            if (std::optional<BoundedLoop> bounded = boundedLoopAt(a)) {
                // Where the copy falls out.
                boundedExits_.insert(bounded->last + 4);
                boundedLoops_.emplace(a, std::move(*bounded));
            }
    for (const auto& [head, branch] : straightLoops_)
        if (std::optional<ColumnLoop> columns = columnLoopAt(head, branch))
            columnLoops_.emplace(head, std::move(*columns));
    // The callees whose inline body or head emits, each looked at once.
    std::set<uint32_t> callees;
    for (uint32_t a = function.start; a < function.end; a += 4)
        if (const Instruction* in = program.instructionAt(a); in && in->op == O::Jal)
            callees.insert(in->jumpTarget());
    for (const uint32_t target : callees)
        if (const FunctionInfo* callee = program.functionAt(target); callee && callee->start == target) {
            if (callee->inlineLeaf && hasWholeLeafFunction(program, *callee))
                inlineCallees_.insert(target);
            if (hasHeadFunction(program, *callee))
                headCallees_.insert(target);
        }
}

}  // namespace emit

using namespace emit;

namespace {

// "ns::name" becomes "ns_name" (a double underscore would be a reserved name).
std::string sanitize(const std::string& name)
{
    std::string result = name;
    for (size_t at; (at = result.find("::")) != std::string::npos;)
        result.replace(at, 2, "_");
    return result;
}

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

bool hasWholeLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    if (!function.inlineLeaf)
        return false;
    FunctionEmitter leaf(program, function, Body::WholeLeaf);
    leaf.lay();
    return leaf.leafFits();
}

std::string wholeLeafEntryName(uint32_t entry) { return "guestLeafWhole_" + upperHex(entry); }

std::string emitFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    if (!function.dense) {
        // The inline copy its own self-calls enter comes first.
        std::string selfCopy;
        if (inlinesSelfCalls(program, function)) {
            FunctionEmitter copy(program, function, Body::Sparse);
            copy.emit();
            selfCopy = copy.selfCopy();
        }
        FunctionEmitter sparse(program, function, Body::Sparse);
        sparse.callSelfCopy(!selfCopy.empty());
        std::string code = selfCopy + sparse.emit();
        if (!sparse.loops())
            return code;
        // Taken as 32 bits at the start: the values a loop carries on, whose
        // webs would otherwise be 64 bits wide, and those it reads in every
        // pass. A second try without the others must keep them all narrow.
        FunctionEmitter trial(program, function, Body::Narrow, sparse.startLive());
        trial.lay();
        // A start value that only an exception's write-back could see
        // (a dead register the caller left) is not worth the check.
        const auto uses = trial.startUses();
        const uint32_t narrow = trial.startLive() & trial.startNarrow() & (trial.startJoined() | uses.inLoops) &
                                uses.needed & ~sparse.startNarrow();
        if (narrow == 0)
            return code;
        FunctionEmitter hot(program, function, Body::Narrow, narrow);
        hot.callSelfCopy(!selfCopy.empty());
        std::string hotCode = hot.emit();
        if ((hot.startNarrow() & narrow) != narrow)
            return code;
        return selfCopy + sparse.wideCopy() + hotCode;
    }
    // The hot body sees the function as the sparse form would.
    FunctionInfo sparse = function;
    sparse.dense = false;
    return FunctionEmitter(program, function, Body::EveryWord).emit() + FunctionEmitter(program, sparse, Body::Hot).emit();
}

}  // namespace recomp
