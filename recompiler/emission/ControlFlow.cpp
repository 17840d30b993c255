// The function emitter's control flow: labels, the entry and resume
// dispatch, delay slots, branches and jumps, the countdown on back-edges and
// calls, and the fill loops stored at once.
#include "FunctionEmitter.h"

namespace recomp::emit {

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
    countsDown_ = true;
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
    countsDown_ = true;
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

std::string FunctionEmitter::condition(const Instruction& in) const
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

void FunctionEmitter::emitControlCode(const Instruction& in, const Instruction& slot)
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
        out_ += "if (false) {\n" + aloneLabel(b) + ":;\n" + alone + jumpTo(b + 8) + "}\n";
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
