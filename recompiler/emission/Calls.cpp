// The function emitter's calls: direct calls with their leaves and heads,
// calls through a register, through the function table and the runtime.
#include "FunctionEmitter.h"

#include <functional>

namespace recomp::emit {

HostCode FunctionEmitter::pointerCall(const Instruction& branch) const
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
           throughTable(branch, "target") + self->mark(Sync::TableReturn, afterNode_, true) + "}\n" +
           returnReloadHere() + self->mark(Sync::FastWayLanding, afterNode_, true);
}

bool FunctionEmitter::triesLeaf(const RegisterLiveness& liveness, uint32_t node) const
{
    const NodeRegisters& slot = nodes_[node];
    // The leaf returns by $ra: only a call that links there comes back here.
    return callOf(node).rd() == 31 && (liveness.liveAfter[node] & ~(slot.keeps | (1u << 2))) == 0 &&
           fieldLiveness_.dirtyAfter[node] == 0;
}

uint32_t FunctionEmitter::fastWayStores(const RegisterLiveness& liveness, uint32_t node) const
{
    // The usual way's write-back stores every dirty register; after it,
    // only what the callee keeps may stay dirty, and what the fast way
    // hands back is new. The rest must not stay stale in the context
    // where a later write-back (a call, a return, a yield, an exception)
    // may look at them before they are set again: it takes them for
    // clean, and the callee did not change them on this way.
    const NodeRegisters& slot = nodes_[node];
    return liveness.dirtyAfter[node] & ~(slot.keeps | slot.mayDirty) & liveness.observedAhead[node] & ~1u;
}

std::string FunctionEmitter::leafCall(const SyncDecision& d, const ValueForms& forms, uint32_t node) const
{
    const std::string arguments = ", " + localValue(4, forms.after[node]) + ", " + localValue(5, forms.after[node]);
    return "if (const GuestLeafCall leaf = gen::directLeaf(directLeaves, target)) {\n"
           "const GuestLeafResult out = leaf(rdram" + arguments + ");\n"
           "if (out.done) [[likely]] {\n" +
           takeBackLine(2, (forms.called[node] >> 2) & 1u, "out.v0") + spillLines(d.stored, d.narrow) +
           "goto " + leafReturn(callOf(node)) + ";\n"
           "}\n"
           "}\n";
}

HostCode FunctionEmitter::tableCall(const Instruction& branch, const std::string& target) const
{
    return chargeUnits(kCallUnits, target) + spillHere() + throughTable(branch, target) + returnReloadHere();
}

std::string FunctionEmitter::throughTable(const Instruction& branch, const std::string& target)
{
    return "if (!runtime_entry::callThroughTable(runtime, rdram, ctx, " + target + ", " +
           u32Literal(branch.address) + ", " + u32Literal(branch.address + 8) + ")) [[unlikely]]\n    " +
           kLeaveAfterRuntime +
           "budget = runtime_entry::executionBudgetLeft(runtime);\n";
}

HostCode FunctionEmitter::directCall(const Instruction& branch, uint32_t target) const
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
    // A callee with an early way out is entered through it; the function
    // itself, where it has one, through its inline copy (whose own start
    // does the way out again).
    const bool selfCopy = callsSelfCopy_ && target == function_.start;
    if (selfCopy)
        selfCopyCalls_.insert(afterNode_);
    const std::string entry = selfCopy ? selfCopyName(target) + "(rdram, ctx, runtime, budget, " + u32Literal(target) +
                                             ");\n"
                              : headCallees_.count(target)
                                  ? headEntryName(target) + "(rdram, ctx, runtime, budget);\n"
                                  : directEntryName(program_, target) + "(rdram, ctx, runtime, budget, " +
                                        u32Literal(target) + ");\n";
    // ... and, where the way out runs on $a0 and $a1 alone, first on the
    // locals: that way takes nothing back from the context, and writes
    // back only what the usual way would leave clean (fastWayStores).
    HostCode tryHead;
    if (headCallees_.count(target) && nodes_[afterNode_].call && hasHeadLeafFunction(program_, *callee)) {
        FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
        NodeRegisters& slot = self->nodes_[afterNode_];
        // As on an argument leaf's way: what the callee keeps stays dirty;
        // what it may change is dead here or taken back after the call.
        // The way out reads its arguments after the slot wrote them.
        const EarlyWayOut way = *earlyWayOut(program_, *callee);
        const int slotWrites = writtenGpr(code_.at(function_.start + 4 * afterNode_));
        slot.read |= way.reads & (3u << 4) & ~slot.written & ~(slotWrites > 0 ? 1u << slotWrites : 0u);
        slot.staysDirty = slot.keeps;
        slot.mayDirty = way.writes & ~1u;
        self->headLeaves_[afterNode_] = target;
        tryHead = self->mark(Sync::HeadLeafTry, afterNode_, true);
    }
    HostCode code = chargeUnits(kCallUnits, target) + tryHead + spill + "budget = " + entry + returned + kLeave +
                    returnReloadHere();
    return tryHead.empty() ? code
                           : code + const_cast<FunctionEmitter*>(this)->mark(Sync::FastWayLanding, afterNode_, true);
}

std::string FunctionEmitter::selfCopy() const
{
    // Entered with its start as the pc, the resume dispatch folds away
    // where the copy is inlined.
    return indentBlocks(signature("[[gnu::always_inline]] static inline ", selfCopyName(function_.start)) +
                        rendered_ + "}\n\n");
}

bool FunctionEmitter::triesHeadLeaf(const RegisterLiveness& liveness, uint32_t node) const
{
    const NodeRegisters& slot = nodes_[node];
    const uint32_t writes = slot.mayDirty;
    // What is live after the call is what the callee keeps or the way out
    // hands back; what was dirty stays dirty, and HI/LO and the FPU are
    // not in play.
    return (liveness.liveAfter[node] & ~(slot.keeps | writes)) == 0 && (writes & slot.keeps) == 0 &&
           fieldLiveness_.dirtyAfter[node] == 0;
}

std::string FunctionEmitter::headLeafCall(const SyncDecision& d, const ValueForms& forms, uint32_t node) const
{
    const uint32_t target = headLeaves_.at(node);
    const uint32_t reads = earlyWayOut(program_, *program_.functionAt(target))->reads;
    auto argument = [&](unsigned reg) {
        return (reads >> reg) & 1u ? localValue(reg, forms.after[node]) : std::string("0");
    };
    return "{\nGuestLeafRegisters out;\nif (" + headLeafEntryName(target) + "(" + argument(4) + ", " + argument(5) +
           ", out)) {\n" + takeBackLines(nodes_[node].mayDirty, forms.called[node]) + spillLines(d.stored, d.narrow) +
           "goto " + leafReturn(callOf(node)) + ";\n}\n}\n";
}

HostCode FunctionEmitter::call(const Instruction& branch, uint32_t target) const
{
    const HostCode direct = directCall(branch, target);
    return direct.empty() ? storePc(target) + call(branch, u32Literal(target), "1", "JAL") : direct;
}

HostCode FunctionEmitter::call(const Instruction& branch, const std::string& target, const char* kind,
                               const char* op) const
{
    return spillHere() + std::string("if (!runtime_entry::dispatchGuestBranch(runtime, rdram, ctx, ") + target +
           ", " + u32Literal(branch.address) + ", " + u32Literal(branch.address + 8) + ", " + kind + ", \"" + op +
           "\"))\n    " + kLeaveAfterRuntime + dispatchReloadHere();
}

}  // namespace recomp::emit

namespace recomp {

using namespace emit;

namespace {

// The words of a function's early way out in guest order, each after its
// comment line: the start, the branch's test as `taken`, its slot, then
// `between` (where the other side leaves), the way out up to its return,
// the return's own code (atReturn) and its slot.
void earlyWayOutWords(const FunctionInfo& function, const CodeSpace& code, const EarlyWayOut& way,
                      Translation& translation, HostCode& body, const std::string& between,
                      const std::function<HostCode()>& atReturn)
{
    auto comment = [&](uint32_t at) { body += "// " + hex(at) + ": " + describe(code.at(at)) + "\n"; };
    auto word = [&](uint32_t at) {
        comment(at);
        translateInstruction(translation, code.at(at));
    };
    for (uint32_t w = function.start; w < way.branch; w += 4)
        word(w);
    comment(way.branch);
    body += "const bool taken = " + *branchTest(translation, code.at(way.branch), false, false) + ";\n";
    word(way.branch + 4);
    body += between;
    for (uint32_t w = way.out; w < way.ret; w += 4)
        word(w);
    comment(way.ret);
    body += atReturn();
    word(way.ret + 4);
}

}  // namespace

bool hasHeadFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    // Plain arithmetic and a compare: the way never enters the runtime.
    return earlyWayOut(program, function).has_value();
}

std::string emitHeadFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    const std::optional<EarlyWayOut> way = earlyWayOut(program, function);
    if (!way)
        return {};
    RegisterForm form;  // the context form: every register read and written there
    HostCode body;
    Translation translation(body, form);
    earlyWayOutWords(function, *program.codeSpaceOf(function.start), *way, translation, body,
                     way->taken ? "if (taken) {\n" : "if (!taken) {\n",
                     [&] { return "const uint32_t target = " + translation.gprU32(31) + ";\n"; });
    body += "ctx->pc = target;\nreturn budget;\n}\n";
    if (form.entersRuntime)
        throw EmitError(hex(function.start) + ": an early way out that enters the runtime");
    std::string head = "[[gnu::always_inline]] inline int64_t " + headEntryName(function.start) +
                       "(uint8_t* rdram, R5900Context* __restrict ctx, PS2Runtime* runtime, int64_t budget)\n{\n";
    if (!function.name.empty())
        head += "// " + commentText(function.name) + "'s early way out, where its direct callers inline it\n";
    return indentBlocks(head + body.plainText() + "return " + directEntryName(program, function.start) +
                        "(rdram, ctx, runtime, budget, " + u32Literal(function.start) + ");\n}\n\n") +
           emitHeadLeafFunction(program, function);
}

std::string headEntryName(uint32_t entry) { return "guestHead_" + upperHex(entry); }

bool inlinesSelfCalls(const ProgramAnalysis& program, const FunctionInfo& function)
{
    // Each site gets a copy of the body: small bodies and few sites only.
    constexpr uint32_t kWords = 64;
    constexpr unsigned kSites = 2;
    if (function.dense || function.end - function.start > 4 * kWords || program.hooked.count(function.start) ||
        program.stubByEntry.count(function.start))
        return false;
    unsigned sites = 0;
    for (uint32_t a = function.start; a < function.end; a += 4) {
        const Instruction* in = program.instructionAt(a);
        sites += in && in->op == O::Jal && in->jumpTarget() == function.start;
    }
    return sites != 0 && sites <= kSites;
}

std::string selfCopyName(uint32_t entry) { return "guestSelf_" + upperHex(entry); }

bool hasHeadLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    const std::optional<EarlyWayOut> way = earlyWayOut(program, function);
    // On $a0 and $a1 only, and $ra left alone: the return is the caller's
    // return address.
    if (!way || (way->reads & ~0x31u) != 0 || ((way->writes >> 31) & 1u))
        return false;
    // MOVZ and MOVN write the whole 128-bit register, which lives in the context.
    const CodeSpace& code = *program.codeSpaceOf(function.start);
    for (uint32_t w = function.start; w <= way->ret + 4; w += 4)
        if ((w < way->branch + 8 || w >= way->out) && (code.at(w).op == O::Movz || code.at(w).op == O::Movn))
            return false;
    return true;
}

std::string emitHeadLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function)
{
    if (!hasHeadLeafFunction(program, function))
        return {};
    const EarlyWayOut way = *earlyWayOut(program, function);
    RegisterForm form;
    form.locals = true;
    HostCode body;
    Translation translation(body, form);
    earlyWayOutWords(function, *program.codeSpaceOf(function.start), way, translation, body,
                     way.taken ? "if (!taken)\n    return false;\n" : "if (taken)\n    return false;\n",
                     [] { return HostCode(); });
    // Every register in its 64-bit local.
    std::string text;
    bool syncs = false;
    for (const HostCode::Piece& piece : body.pieces()) {
        syncs |= piece.kind == HostCode::Kind::Sync;
        text += piece.kind == HostCode::Kind::Text          ? piece.text
                : piece.kind == HostCode::Kind::Read        ? spellRead(piece.reg, piece.spell, false)
                : piece.kind == HostCode::Kind::AssignStart ? assignStart(piece.reg, false)
                : piece.kind == HostCode::Kind::AssignEnd   ? assignEnd(false)
                                                            : std::string();
    }
    if (syncs || form.context || form.entersRuntime || form.fieldsUsed != 0 || form.fprUsed != 0)
        throw EmitError(hex(function.start) + ": an early way out on the locals that needs the context");
    std::string locals = "uint64_t a0 = arg0;\nuint64_t a1 = arg1;\n(void)a0;\n(void)a1;\n", out;
    for (unsigned r = 1; r < 32; ++r)
        if (((way.writes >> r) & 1u) != 0) {
            if (r != 4 && r != 5)
                locals += "uint64_t " + wideLocal(r) + " = 0;\n";
            out += "out.gpr[" + std::to_string(r) + "] = " + wideLocal(r) + ";\n";
        }
    std::string head = "[[gnu::always_inline]] inline bool " + headLeafEntryName(function.start) +
                       "(uint64_t arg0, uint64_t arg1, GuestLeafRegisters& out)\n{\n";
    if (!function.name.empty())
        head += "// " + commentText(function.name) + "'s early way out on its callers' locals\n";
    return indentBlocks(head + locals + text + out + "return true;\n}\n\n");
}

std::string headLeafEntryName(uint32_t entry) { return "guestHeadLeaf_" + upperHex(entry); }

}  // namespace recomp
