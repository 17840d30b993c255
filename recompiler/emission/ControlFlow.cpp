// The function emitter's control flow: labels, the entry and resume
// dispatch, delay slots, branches and jumps, the countdown on back-edges and
// calls, and the fill loops stored at once.
#include "FunctionEmitter.h"

namespace recomp::emit {

// A branch's test of general registers in the current form: in 32 bits where
// the operands are known to be sign-extended; none for the FPU's branches.
std::optional<HostCode> branchTest(Translation& t, const Instruction& in, bool narrowRs, bool narrowBoth)
{
    const auto gprS32 = [&](unsigned r) { return t.gprS32(r); };
    const auto gprS64 = [&](unsigned r) { return t.gprS64(r); };
    const auto gprU64 = [&](unsigned r) { return t.gprU64(r); };
    const HostCode rs = narrowRs ? gprS32(in.rs()) : gprS64(in.rs());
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

bool FunctionEmitter::isJumpedTo(uint32_t address) const
{
    return function_.resumeLabels.count(address) || function_.jumpTargets.count(address);
}

bool FunctionEmitter::isLoneSlot(uint32_t address) const
{
    return address > function_.start && address < function_.end && code_.at(address - 4).hasDelaySlot() &&
           isJumpedTo(address);
}

std::optional<FillLoop> FunctionEmitter::fillLoopAt(uint32_t a) const
{
    // Entered only at its head, with its countdown on the back-edge.
    if (function_.dense || body_ == Body::EveryWord || !loopHeads_[flow_.nodeOf(a)] || a + 12 >= function_.end)
        return std::nullopt;
    const std::optional<FillLoop> fill = fillLoopShape(code_.at(a), code_.at(a + 4), code_.at(a + 8));
    if (!fill || isJumpedTo(a + 4) || isJumpedTo(a + 8) || !countsDownOn(flow_.nodeOf(a + 8), a))
        return std::nullopt;
    return fill;
}

HostCode FunctionEmitter::fillAtOnce(uint32_t head, uint32_t from, const FillLoop& fill)
{
    RegisterForm& form = form_;
    const RegisterForm outer = form;
    const uint32_t node = flow_.nodeOf(head);
    form.read = form.written = 0;
    form.readAt = form.writeAt = FormAt{node, false};
    namesContext_ = true;
    static constexpr const char* kTypes[] = {"", "uint8_t", "uint16_t", "", "uint32_t", "", "", "", "uint64_t"};
    const std::string n = std::to_string(fill.bytes), type = kTypes[fill.bytes];
    const std::string units = std::to_string(kBackEdgeUnits);
    HostCode code = "{\n// A fill loop: as many stores at once as the countdown covers.\n";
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

namespace {

// What a straight loop's body may hold: steps of a pointer or counter, and
// FPU loads, stores and arithmetic, none of which traps in RAM.
bool straightLoopWord(const Instruction& in)
{
    switch (in.op) {
    case O::Addiu: return in.rt() == in.rs() && in.rt() != 0;
    case O::Lwc1: case O::Swc1: case O::AddS: case O::SubS: case O::MulS: return true;
    default: return false;
    }
}

constexpr uint32_t kStraightLoopWords = 32;

// The step of each register the body writes (each by one ADDIU); none when a
// register is written twice.
std::optional<std::map<unsigned, int32_t>> loopSteps(const CodeSpace& code, uint32_t head, uint32_t branch)
{
    std::map<unsigned, int32_t> steps;
    for (uint32_t a = head; a <= branch + 4; a += 4) {
        const Instruction& in = code.at(a);
        if (in.op == O::Addiu && !steps.emplace(in.rt(), in.simm()).second)
            return std::nullopt;
    }
    return steps;
}

}  // namespace

std::optional<uint32_t> FunctionEmitter::straightLoopAt(uint32_t head) const
{
    if (function_.dense || body_ == Body::EveryWord || !loopHeads_[flow_.nodeOf(head)])
        return std::nullopt;
    for (uint32_t a = head; a + 4 < function_.end && a < head + 4 * kStraightLoopWords; a += 4) {
        const Instruction& in = code_.at(a);
        if (a != head && isJumpedTo(a))
            return std::nullopt;
        if (!in.hasDelaySlot()) {
            if (!straightLoopWord(in))
                return std::nullopt;
            continue;
        }
        if (in.op != O::Bne || in.branchTarget() != head || isJumpedTo(a + 4) || !straightLoopWord(code_.at(a + 4)) ||
            !countsDownOn(flow_.nodeOf(a + 4), head))
            return std::nullopt;
        const auto steps = loopSteps(code_, head, a);
        if (!steps)
            return std::nullopt;
        // One side of the compare steps, the other stays; pointers step by whole words.
        if (steps->count(in.rs()) == steps->count(in.rt()) || steps->count(0))
            return std::nullopt;
        for (uint32_t w = head; w <= a + 4; w += 4) {
            const Instruction& access = code_.at(w);
            if ((access.op == O::Lwc1 || access.op == O::Swc1) && steps->count(access.rs()) &&
                steps->at(access.rs()) % 4 != 0)
                return std::nullopt;
        }
        const unsigned counter = steps->count(in.rs()) ? in.rs() : in.rt();
        if (steps->at(counter) == 0)
            return std::nullopt;
        return a;
    }
    return std::nullopt;
}

HostCode FunctionEmitter::straightAtOnce(uint32_t head, uint32_t branchAddress)
{
    RegisterForm& form = form_;
    const RegisterForm outer = form;
    const uint32_t node = flow_.nodeOf(head);
    form.read = form.written = 0;
    form.readAt = form.writeAt = FormAt{node, false};
    namesContext_ = true;
    const Instruction& branch = code_.at(branchAddress);
    const std::map<unsigned, int32_t> steps = *loopSteps(code_, head, branchAddress);
    const unsigned counter = steps.count(branch.rs()) ? branch.rs() : branch.rt();
    const unsigned bound = counter == branch.rs() ? branch.rt() : branch.rs();
    const int32_t step = steps.at(counter);
    // Which registers have stepped before a word of the body.
    auto steppedBefore = [&](unsigned reg, uint32_t word) {
        for (uint32_t a = head; a < word; a += 4)
            if (code_.at(a).op == O::Addiu && code_.at(a).rt() == reg)
                return 1;
        return 0;
    };
    const std::string units = std::to_string(kBackEdgeUnits);
    const HostCode distance = step > 0 ? "uint32_t(" + gprU32(bound) + " - " + gprU32(counter) + ")"
                                          : "uint32_t(" + gprU32(counter) + " - " + gprU32(bound) + ")";
    const std::string stride = std::to_string(step > 0 ? int64_t(step) : -int64_t(step));
    HostCode code = "{\n// A straight loop: as many iterations at once as the countdown covers.\n";
    code += "const uint32_t distance = " + distance + ";\n";
    code += "const int64_t loopCount = distance % " + stride + "u != 0 ? 0 : gen::smaller(int64_t(distance / " + stride +
            "u) - " + std::to_string(steppedBefore(counter, branchAddress)) + ", budget / " + units + ");\n";
    HostCode inRam = "loopCount > 0 && " + gprU64(counter) + " == gen::sx32(" + gprU32(counter) + ") && " +
                        gprU64(bound) + " == gen::sx32(" + gprU32(bound) + ")";
    // The first and the last address of each access, exact: both in RAM
    // holds every one between, as the pointers step by whole words.
    std::vector<uint32_t> words;
    for (uint32_t a = head; a < branchAddress; a += 4)
        words.push_back(a);
    words.push_back(branchAddress + 4);
    unsigned accesses = 0;
    for (const uint32_t a : words) {
        const Instruction& in = code_.at(a);
        if (in.op != O::Lwc1 && in.op != O::Swc1)
            continue;
        const int32_t baseStep = steps.count(in.rs()) ? steps.at(in.rs()) : 0;
        const std::string first = "first" + std::to_string(accesses), last = "last" + std::to_string(accesses);
        code += "const int64_t " + first + " = int64_t(" + spelling().gprS32(in.rs()) + ") + " +
                std::to_string(int64_t(steppedBefore(in.rs(), a)) * baseStep + in.simm()) + ";\n";
        code += "const int64_t " + last + " = " + first + " + (loopCount - 1) * " + std::to_string(baseStep) + ";\n";
        inRam += " &&\n    " + first + " >= 0 && " + last + " >= 0 && " + first + " <= INT64_C(0xffffffff) && " + last +
                 " <= INT64_C(0xffffffff) && gen::directRam<4>(uint32_t(" + first + ")) && gen::directRam<4>(uint32_t(" +
                 last + "))";
        ++accesses;
    }
    code += "if (" + inRam + ") {\n";
    code += "for (int64_t iteration = 0; iteration < loopCount; ++iteration) {\n";
    nodes_[node].read |= form.read;
    forgetKnownValues();
    for (const uint32_t a : words) {
        const Instruction& in = code_.at(a);
        if (in.op != O::Lwc1 && in.op != O::Swc1) {
            code += translateLocal(in, false);
            continue;
        }
        const uint32_t word = flow_.nodeOf(a);
        form.read = form.written = 0;
        form.readAt = form.writeAt = FormAt{word, false};
        form.fprUsed = 0;
        Translation spell(code, form);
        const HostCode address = spell.effectiveAddress(in);
        const std::string reg = spell.fpr(in.ft());
        code += in.op == O::Lwc1 ? reg + " = gen::directRead<uint32_t>(rdram, " + address + ");\n"
                                 : "gen::directWrite<uint32_t>(rdram, " + address + ", uint32_t(" + reg + "));\n";
        fprUsed_ |= form.fprUsed;
        nodes_[word].read |= form.read;
    }
    forgetKnownValues();
    code += "}\nbudget -= loopCount * " + units + ";\n}\n}\n";
    form = outer;
    return code;
}

bool FunctionEmitter::needsLabel(uint32_t address) const
{
    if (function_.dense || isJumpedTo(address))
        return true;
    if (address < function_.start + 8)
        return false;
    const Instruction& pair = code_.at(address - 8);
    return isLoneSlot(address - 4) ||
           (pair.op == O::Jr && pair.rs() != 31 && !function_.jumpTables.count(pair.address));
}

bool FunctionEmitter::resumesHere(uint32_t address) const
{
    return body_ == Body::Sparse || body_ == Body::Narrow || (body_ == Body::Hot && !isDelaySlotWord(address));
}

std::string FunctionEmitter::toCopy() const
{
    countsDown_ = namesContext_ = true;
    return "return " +
           (body_ == Body::Narrow ? wideFunctionName(program_, function_.start)
                                  : anyWordFunctionName(program_, function_.start)) +
           "(rdram, ctx, runtime, budget, entryPc);\n";
}

bool FunctionEmitter::isDelaySlotWord(uint32_t address) const
{
    return address > function_.start && code_.at(address - 4).hasDelaySlot() &&
           !(address - 4 > function_.start && code_.at(address - 8).hasDelaySlot());
}

const Instruction& FunctionEmitter::delaySlotOf(const Instruction& branch) const
{
    const Instruction* slot = program_.instructionAt(branch.address + 4);
    if (!slot)
        throw EmitError(hex(branch.address) + ": '" + describe(branch) + "' has no delay slot in the code");
    if (slot->hasDelaySlot())
        throw EmitError(hex(slot->address) + ": '" + describe(*slot) + "' sits in the delay slot of '" +
                        describe(branch) + "'");
    return *slot;
}

void FunctionEmitter::emitEntryDispatch()
{
    resumeBlock_.clear();
    const std::string start = u32Literal(function_.start);
    if (body_ == Body::EveryWord) {
        // Called by the hot body's resume only. Every word is an entry;
        // a delay slot leads to its pair label.
        out_ += mark(Sync::ResumeLoads, 0, false) + "switch (entryPc) {\n";
        for (uint32_t a = function_.start + 4; a < function_.end; a += 4) {
            out_ += "case " + u32Literal(a) + ": ";
            out_ += isDelaySlotWord(a) ? "goto " + aloneLabel(a - 4) + ";\n" : jumpTo(a);
        }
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
    namesContext_ = true;
    out_ += "if (entryPc != " + start + ") [[unlikely]]\n    goto L_resume;\n" +
            (body_ == Body::Narrow ? HostCode(mark(Sync::StartSignGuard, 0, false)) : HostCode("L_start:;\n"));
    // Each label reloads what is live there.
    resumeBlock_ = "L_resume:;\nswitch (entryPc) {\n";
    for (uint32_t address : labels) {
        const uint32_t node = flow_.nodeOf(address);
        resumeBlock_ += "case " + u32Literal(address) + ":\n";
        if (body_ == Body::Hot || body_ == Body::Narrow)
            resumeBlock_ += mark(Sync::SignGuard, node, false);
        // The resume block follows the body: its jumps are no way into the end.
        resumeBlock_ += mark(Sync::LabelLoads, node, false) + ("goto " + label(address) + ";\n");
    }
    if (body_ == Body::Hot || body_ == Body::Narrow)
        resumeBlock_ += "default:\n    " + toCopy() + "}\n";
    else
        resumeBlock_ += "default:\n" + mark(Sync::LabelLoads, 0, false) + "goto L_start;\n}\n";
}

HostCode FunctionEmitter::delaySlot(const Instruction& branch, const Instruction& slot)
{
    HostCode code;
    if (slot.isNop())
        return code;
    const bool marks = marksDelaySlot(slot);
    namesContext_ |= marks;
    if (marks)
        code += "ctx->branchPc = " + u32Literal(branch.address) + ";\nctx->inDelaySlot = 1;\n";
    code += translateLocal(slot, false, branch.address);
    if (marks)
        code += "ctx->inDelaySlot = 0;\n";
    return code;
}

HostCode FunctionEmitter::chargeUnits(int units, uint32_t target, std::optional<uint32_t> resume) const
{
    return chargeUnits(units, u32Literal(target), resume);
}

HostCode FunctionEmitter::chargeUnits(int units, const std::string& target, std::optional<uint32_t> resume,
                    const std::string& afterRefill) const
{
    // Handing out the next budget touches no register: only a return
    // writes them back, those read where it goes on.
    countsDown_ = namesContext_ = true;
    FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
    if (resume && resumesHere(function_.start + 4 * *resume))
        self->nodes_[afterNode_].resumes.push_back(*resume);
    else
        self->leavesFor(afterNode_, ~0u, kTrackedFields);
    return "if ((budget -= " + std::to_string(units) + ") < 0) [[unlikely]] {\n" +
           self->mark(Sync::BudgetSpill, afterNode_, true) +
           "if (runtime_entry::refillExecutionBudget(runtime)) {\n" + self->mark(Sync::ColdSpill, afterNode_, true) +
           "ctx->pc = " + target + ";\n" + kLeaveAfterRuntime + "}\n" +
           self->mark(Sync::BudgetReload, afterNode_, true) + afterRefill + "}\n";
}

HostCode FunctionEmitter::transfer(uint32_t from, uint32_t target) const
{
    if (function_.contains(target)) {
        const uint32_t slot = flow_.nodeOf(from + 4), to = flow_.nodeOf(target);
        // A fill loop tries its stores at once again with each new countdown.
        const std::string refilled = fillsAtOnce_.count(target) ? "goto " + fillLabel(target) + ";\n" : "";
        if (countsDownOn(slot, target))
            return chargeUnits(kBackEdgeUnits, u32Literal(target), to, refilled) + jumpTo(target);
        // A jump into a loop: what the loop keeps may go back on the way in.
        if (loopHeads_[to] && flow_.successors[slot].size() == 1) {
            const_cast<FunctionEmitter*>(this)->fallsIntoLoops_.push_back({slot, to});
            FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
            return self->mark(Sync::LoopEntrySpill, slot, true) + jumpTo(target);
        }
        return jumpTo(target);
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

HostCode FunctionEmitter::condition(const Instruction& in) const
{
    // The whole 64-bit register, as the console compares, unless both
    // operands are known to be sign-extended 32-bit values, whose low
    // words give the same answer.
    const uint32_t sx = widths_.signExtendedBefore(in.address);
    const bool narrowRs = (sx >> in.rs()) & 1u, narrowBoth = narrowRs && ((sx >> in.rt()) & 1u);
    Translation spelled = spelling();
    if (std::optional<HostCode> test = branchTest(spelled, in, narrowRs, narrowBoth))
        return *test;
    switch (in.op) {
    case O::Bc1t: case O::Bc1tl: return fcr31() + " & 0x800000u) != 0";
    case O::Bc1f: case O::Bc1fl: return fcr31() + " & 0x800000u) == 0";
    default:
        throw EmitError(hex(in.address) + ": no translation for '" + describe(in) + "'");
    }
}

HostCode FunctionEmitter::branchTransfer(const Instruction& in) const
{
    const uint32_t target = in.branchTarget();
    if ((in.info().flags & kLink) && !function_.contains(target))
        return call(in, target) + jumpTo(in.address + 8);
    return transfer(in.address, target);
}

void FunctionEmitter::emitControl(const Instruction& in, const Instruction& slot)
{
    const uint32_t b = in.address;
    RegisterForm& form = form_;
    const uint32_t outerRead = form.read, outerWritten = form.written;
    form.read = form.written = 0;
    const uint32_t node = flow_.nodeOf(b);
    form.readAt = FormAt{node, false};
    form.writeAt = FormAt{node, true};
    afterNode_ = flow_.nodeOf(b + 4);
    // Only a slot that nothing enters on its own always ends in the call.
    if ((in.op == O::Jal || in.op == O::Jalr) && !function_.dense && !isLoneSlot(b + 4)) {
        nodes_[afterNode_].call = true;
        nodes_[afterNode_].keeps = registersKeptAcrossCall(program_, function_, b);
    }
    emitControlCode(in, slot);
    form.readAt = form.writeAt = FormAt{};
    nodes_[node].read |= form.read;
    nodes_[node].written |= form.written;
    form.read = outerRead;
    form.written = outerWritten;
}

void FunctionEmitter::emitControlCode(const Instruction& in, const Instruction& slot)
{
    const uint32_t b = in.address;
    if (function_.dense) {
        // Entered at the delay slot: run it alone and go on after the pair.
        namesContext_ = true;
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
        out_ += "if (false) {\n" + aloneLabel(b) + ":;\n" + alone + jumpTo(b + 8) + "}\n";
    }
    const uint32_t flags = in.info().flags;
    const HostCode link = (flags & kLink) && in.op != O::Jalr ? setU64(31, u64Literal(uint64_t(int64_t(int32_t(b + 8))))) : HostCode();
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

void FunctionEmitter::emitRegisterJump(const Instruction& in, const Instruction& slot)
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
        out_ += "if (!" + dispatch + ")\n    " + kLeaveAfterRuntime + dispatchReloadHere() + jumpTo(b + 8);
}

}  // namespace recomp::emit
