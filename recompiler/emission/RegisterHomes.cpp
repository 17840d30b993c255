// The function emitter's register homes: where the locals go back to the
// context and come back from it, the sync points of a body and what resolves
// them once the liveness is known, and the start values a body defers.
#include "FunctionEmitter.h"

namespace recomp::emit {

// Finds the registers whose first load can wait until the way on after the function's first
// branch, so that the taken side never pays for it. The answer is a bit per register, and zero
// when the opening of the function does not have the simple shape this needs.
uint32_t FunctionEmitter::deferredLoads(const RegisterLiveness& liveness) const
{
    if (body_ == Body::Hot || body_ == Body::EveryWord || leaf() || flow_.words == 0)
        return 0;
    uint32_t b = 0;
    while (b < flow_.words && !code_.at(function_.start + 4 * b).hasDelaySlot())
        ++b;
    // The branch is word b and its slot b + 1: with the branch at word 3 the way on starts at word
    // 5.
    const uint32_t fall = b + 2;
    if (fall >= flow_.words)
        return 0;
    const Instruction& branch = code_.at(function_.start + 4 * b);
    // A link would make it a call, and a likely branch runs its slot on one side only, so the
    // opening words would not be common to both sides.
    if (!(branch.info().flags & kBranch) || (branch.info().flags & (kLink | kLikely)))
        return 0;
    const uint32_t target = branch.staticTarget();
    if (!function_.contains(target))
        return 0;
    uint32_t used = 0;
    // The first word of the way on is checked for labels too: code arriving there from elsewhere
    // would run the deferred loads over locals that already hold newer values. Its own uses do not
    // matter, as the loads come before them.
    for (uint32_t i = 0; i <= fall; ++i) {
        const uint32_t address = function_.start + 4 * i;
        if (needsLabel(address) || function_.resumeLabels.count(address) || isJumpedTo(address))
            return 0;
        if (i < fall) {
            const NodeRegisters& node = nodes_[i];
            // Such a word moves registers between locals and context beyond what its read and
            // written sets tell.
            if (node.fullSync || node.call || node.callReload)
                return 0;
            used |= node.read | node.written;
        }
    }
    const uint32_t taken = flow_.nodeOf(target);
    // With $s0 and $s1 live at the start and on the way on, but $s1 on the taken side as well,
    // only $s0 waits: the mask is 0x10000.
    return liveness.liveBefore[0] & liveness.liveBefore[fall] & ~liveness.liveBefore[taken] & ~used & ~1u;
}

// Moves write-backs out of loops: a value dirty on the way in, which the loop would store in its
// passes, is stored once before the head. The choice goes into the entering node's cleans. Returns
// whether any of these masks changed, so a caller can tell when the result has settled.
bool FunctionEmitter::writeBackBeforeLoops(const RegisterLiveness& liveness)
{
    const uint32_t n = flow_.words;
    std::vector<std::vector<uint32_t>> predecessors(n);
    for (uint32_t i = 0; i < n; ++i)
        for (const FlowEdge& edge : flow_.successors[i])
            predecessors[edge.to].push_back(i);
    bool any = false;
    for (const auto& [node, head] : fallsIntoLoops_) {
        const std::vector<FlowEdge>& out = flow_.successors[node];
        // The entering word must lead nowhere but to the head; with a second way on, the store
        // would run for paths that never enter the loop.
        if (out.size() != 1 || out[0].to != head || out[0].afterCall)
            continue;
        // The loop: the words that come back to the head without passing it.
        std::vector<bool> inLoop(n, false);
        // Marked before the walk, so the search backwards stops at the head instead of running out
        // of the loop through it.
        inLoop[head] = true;
        std::vector<uint32_t> work;
        uint32_t otherWays = 0;
        for (uint32_t i = 0; i < n; ++i)
            for (const FlowEdge& edge : flow_.successors[i])
                if (edge.to == head && i != node) {
                    // What is dirty on the other ways into the head. Such a register needs its
                    // store inside the loop anyway, so storing it before gains nothing.
                    if (!edge.afterCall)
                        otherWays |= liveness.dirtyAfter[i];
                    if (!inLoop[i]) {
                        inLoop[i] = true;
                        work.push_back(i);
                    }
                }
        // Collects all words that lead to a way back, predecessor by predecessor. Marking on entry
        // to the list puts each word there once, so the walk ends.
        while (!work.empty()) {
            const uint32_t i = work.back();
            work.pop_back();
            for (uint32_t p : predecessors[i])
                if (!inLoop[p]) {
                    inLoop[p] = true;
                    work.push_back(p);
                }
        }
        uint32_t writtenBackInLoop = 0, dirtiedInLoop = 0, carriedByCalls = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (inLoop[i]) {
                // Only stores that really happen in the loop count; a register nothing there
                // writes back has no cost to move.
                if (nodes_[i].spills || nodes_[i].fullSync)
                    writtenBackInLoop |= liveness.observed[i];
                dirtiedInLoop |= nodes_[i].written | nodes_[i].mayDirty;
                carriedByCalls |= nodes_[i].staysDirty;
            }
        // A register the loop never dirties that a call may leave dirty
        // (one way of it writes nothing back) is dirty on the ways back only
        // as it came in: written back here, it is clean there too.
        const uint32_t carried = carriedByCalls & ~dirtiedInLoop;
        // With 0x30000 dirty on entry, 0x20000 dirty on the ways back, nothing carried and both
        // written back in the loop, 0x10000 is left: $s0 moves out, $s1 stays.
        const uint32_t cleans = liveness.dirtyAfter[node] & ~(otherWays & ~carried) & writtenBackInLoop & ~1u;
        if (cleans != nodes_[node].cleans) {
            nodes_[node].cleans = cleans;
            any = true;
        }
    }
    return any;
}

// Text that leaves the translated code when a register assumed to be a sign-extended word is not
// one. A context value of 0x0000000080000000 fails, as its low word extends to 0xFFFFFFFF80000000;
// an int32_t local could not give it back. At the start the tests are spelled inline and otherwise
// is not used.
std::string FunctionEmitter::signExtensionGuard(uint32_t registers, bool atStart, const std::string& otherwise) const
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
    // The longest mask, 0xFFFFFFFFu, takes 11 characters and the terminator.
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%Xu", registers);
    // Out of line: tested inline, the host compiler lays the hot loops out worse.
    return "if (!gen::signExtendedWords(ctx, " + std::string(mask) + ")) [[unlikely]]  //" + names + "\n    " +
           (otherwise.empty() ? toCopy() : otherwise);
}

// The kept registers a call had to store: dirty, looked at later in the context, and read by the
// callee. Both the reload after a call and the table return ask here, so they split the registers
// the same way.
uint32_t FunctionEmitter::storedByCall(const RegisterLiveness& liveness, uint32_t node) const
{
    return liveness.dirtyAfter[node] & liveness.observed[node] & nodes_[node].callReads;
}

// Turns a sync point into register sets without writing text or changing state. The listing of
// decisions and the printed body both come through here, so they agree when given the same
// liveness and forms.
SyncDecision FunctionEmitter::decideSync(const SyncPoint& sync, const RegisterLiveness& liveness,
                                         const ValueForms& forms) const
{
    const Sync kind = sync.kind;
    const uint32_t node = sync.node;
    const bool after = sync.after;
    SyncDecision d{kind, function_.start + 4 * node, after};
    switch (kind) {
    case Sync::BudgetSpill:
    case Sync::BudgetReload:
        break;
    case Sync::DeferredLoads:
        d.reloaded = deferred_;
        d.narrow = forms.before[node];
        break;
    case Sync::LoopEntrySpill:
        d.stored = nodes_[node].cleans;
        d.narrow = forms.after[node];
        break;
    case Sync::ResumeLoads:
        // Each register in the forms its entries need.
        d.reloaded = forms.resumeWide | forms.resumeNarrow;
        d.narrow = forms.resumeNarrow;
        break;
    case Sync::LabelLoads:
        d.reloaded = liveness.liveBefore[node];
        d.narrow = forms.before[node];
        break;
    case Sync::SignGuard:
    case Sync::StartSignGuard:
        // Only live registers are worth a test; a wrong width in a dead one can change no result.
        d.guarded = widths_.signExtendedBefore(flow_.start + 4 * node) & liveness.liveBefore[node] & ~1u;
        break;
    case Sync::Spill:
    case Sync::ColdSpill:
    case Sync::ExitSpill:
    case Sync::ExceptionSpill:
    case Sync::LeafSpill: {
        // The dirty values that may be read from the context later. A
        // call to a pure leaf stores only what the leaf reads or may change.
        const std::vector<uint32_t>& fieldsDirty = after ? fieldLiveness_.dirtyAfter : fieldLiveness_.dirtyBefore;
        // With 0x10010 dirty and a leaf that touches only $a0, 0x10 remains to be stored and $s0
        // stays in its local.
        const uint32_t dirty = (after ? liveness.dirtyAfter[node] : liveness.dirtyBefore[node]) &
                               (kind == Sync::LeafSpill ? nodes_[node].callReads : ~0u);
        // Dirty alone is not enough: a value that nobody looks up in the context before it is
        // overwritten needs no store.
        d.stored = dirty & liveness.observed[node];
        d.fieldsStored = fieldsDirty[node] & fieldLiveness_.observed[node];
        d.narrow = after ? forms.after[node] : forms.before[node];
        break;
    }
    case Sync::CallReload:
    case Sync::DispatchReload:
        // After a call: new values, but in the registers the callee
        // keeps. Of those, what the call just stored comes back from
        // the context too: that load is cheaper than the host
        // compiler keeping the value across the call on its stack.
        d.reloaded = liveness.liveAfter[node] & (~nodes_[node].keeps | storedByCall(liveness, node));
        d.narrow = forms.called[node];
        break;
    // Any leaf body other than a whole leaf hands back register 2 alone, which matches the single
    // result its return carries.
    case Sync::LeafReturn:
        // An inline leaf hands back every register it changes.
        d.handedBack = body_ == Body::WholeLeaf ? handedBack() : 1u << 2;
        d.narrow = forms.after[node];
        break;
    case Sync::InlineLeafCall:
        // What the leaf changes comes back as new values of the locals.
        d.reloaded = nodes_[node].mayDirty;
        d.narrow = forms.called[node];
        break;
    case Sync::LeafCallTry:
    case Sync::HeadLeafTry:
    case Sync::FastWayLanding:
        // All three kinds ask the same question of the same node, so the landing label is printed
        // exactly when the jump to it may be.
        d.tried = headLeaves_.count(node) ? triesHeadLeaf(liveness, node) : triesLeaf(liveness, node);
        if (d.tried && kind != Sync::FastWayLanding) {
            d.stored = fastWayStores(liveness, node);
            d.narrow = forms.after[node];
        }
        break;
    case Sync::TableReturn: {
        // What a call that might have kept them went elsewhere for.
        // Where one the locals hold in 32 bits came back a 64-bit
        // value, the function leaves at the return address, whose
        // resume takes it as it is: the context is whole here.
        const uint32_t kept = liveness.liveAfter[node] & nodes_[node].keeps;
        d.guarded = kept & forms.called[node] & ~1u;
        // The other half of the reload after the call: that one takes the live registers not kept
        // or just stored, this one the kept and unstored. Together they cover each live register
        // once.
        d.reloaded = kept & ~storedByCall(liveness, node);
        d.narrow = forms.called[node];
        break;
    }
    case Sync::Reload:
        // The values written back, unchanged.
        d.reloaded = after ? liveness.liveAfter[node] : liveness.liveBefore[node] | liveness.liveAfter[node];
        d.narrow = after ? forms.after[node] : forms.before[node];
        break;
    }
    return d;
}

// The decisions in the order their sync points were emitted, from the emitter's own liveness and
// forms; text and register pieces are skipped.
std::vector<SyncDecision> FunctionEmitter::syncDecisions() const
{
    std::vector<SyncDecision> decisions;
    for (const HostCode::Piece& piece : out_.pieces())
        if (piece.kind == HostCode::Kind::Sync)
            decisions.push_back(decideSync(piece.sync, liveness_, forms_));
    return decisions;
}

// Turns the pieces of a body into its final text. It works only once liveness and forms are
// settled, since a sync point carries no registers of its own. As it prints, it also collects
// which locals the text names and whether the countdown is handed on.
std::string FunctionEmitter::resolveSyncPoints(const HostCode& body, const RegisterLiveness& liveness,
                                               const ValueForms& forms, const std::string& fieldReload)
{
    // The countdown goes to the runtime before it runs and comes back
    // after it; a leave or a guest call hands it on in a register.
    const std::string budgetSpill = "runtime_entry::setExecutionBudget(runtime, budget);\n";
    const std::string budgetReload = "budget = runtime_entry::executionBudget(runtime);\n";
    // Started afresh on each run, so the two results describe the body resolved last.
    handsBudgetOn_ = false;
    named_ = NamedLocals{};
    std::string result;
    for (const HostCode::Piece& piece : body.pieces()) {
        if (piece.kind == HostCode::Kind::Text) {
            result += piece.text;
            continue;
        }
        if (piece.kind != HostCode::Kind::Sync) {
            // A register local, in the form its value has there.
            const uint32_t narrowHere = piece.at.node == FormAt::kNoWord ? 0
                                        : piece.at.after                ? forms.after[piece.at.node]
                                                                        : forms.before[piece.at.node];
            const bool narrow = (narrowHere >> piece.reg) & 1u;
            named_.note(1u << piece.reg, narrowHere);
            result += piece.kind == HostCode::Kind::Read          ? spellRead(piece.reg, piece.spell, narrow)
                      : piece.kind == HostCode::Kind::AssignStart ? assignStart(piece.reg, narrow)
                                                                  : assignEnd(narrow);
            continue;
        }
        const SyncDecision d = decideSync(piece.sync, liveness, forms);
        const Sync kind = d.kind;
        const uint32_t node = piece.sync.node;
        // The sets the decision names are noted here; cases that print further registers, such as
        // call arguments, must note those themselves or their declarations would be missing.
        named_.note(d.stored | d.reloaded | d.handedBack, d.narrow);
        switch (kind) {
        case Sync::BudgetSpill:
            result += budgetSpill;
            handsBudgetOn_ = true;
            break;
        case Sync::BudgetReload:
            result += budgetReload;
            handsBudgetOn_ = true;
            break;
        case Sync::DeferredLoads:
        case Sync::LabelLoads:
            result += reloadLines(d.reloaded, d.narrow);
            break;
        case Sync::LoopEntrySpill:
            result += spillLines(d.stored, d.narrow);
            break;
        case Sync::ResumeLoads:
            result += reloadLines(d.reloaded & ~d.narrow, 0) + reloadLines(d.reloaded & d.narrow, ~0u);
            break;
        case Sync::SignGuard:
        case Sync::StartSignGuard:
            result += signExtensionGuard(d.guarded, kind == Sync::StartSignGuard);
            break;
        case Sync::Spill:
        case Sync::ColdSpill:
        case Sync::ExitSpill:
        case Sync::ExceptionSpill:
        case Sync::LeafSpill: {
            // The countdown goes along only into the runtime.
            const bool cold = kind == Sync::ColdSpill || kind == Sync::ExceptionSpill;
            handsBudgetOn_ |= kind == Sync::Spill;
            // Only the plain spill puts the countdown in front; the cold kinds pass their flag on
            // to both the fields and the registers.
            result += (kind == Sync::Spill ? budgetSpill : std::string()) + fieldLines(1, d.fieldsStored, cold) +
                      spillLines(d.stored, d.narrow, cold);
            break;
        }
        case Sync::CallReload:
        case Sync::DispatchReload:
            // A dispatch went through the runtime, so its countdown is read back as well; a direct
            // call's is not.
            result += reloadLines(d.reloaded, d.narrow) + fieldReload +
                      (kind == Sync::CallReload ? std::string() : budgetReload);
            handsBudgetOn_ |= kind == Sync::DispatchReload;
            break;
        case Sync::LeafReturn:
            if (body_ != Body::WholeLeaf) {
                result += "return GuestLeafResult{" + localValue(2, d.narrow) + ", 1};\n";
                break;
            }
            result += "GuestLeafRegisters out;\n";
            // These are the entries the inline call takes back on the other side, so the mask here
            // has to cover whatever the caller counts as changed.
            for (unsigned r = 1; r < 32; ++r)
                if ((d.handedBack >> r) & 1u)
                    result += "out.gpr[" + std::to_string(r) + "] = " + localValue(r, d.narrow) + ";\n";
            result += "return out;\n";
            break;
        case Sync::InlineLeafCall:
            // A direct call to an inline leaf: its body here.
            named_.note(3u << 4, forms.after[node]);
            // The braces give each call its own `out`, so several inlined calls in one body do not
            // clash.
            result += "{\nconst GuestLeafRegisters out = " + wholeLeafEntryName(inlineLeaves_.at(node)) + "(rdram, " +
                      localValue(4, forms.after[node]) + ", " + localValue(5, forms.after[node]) + ");\n" +
                      takeBackLines(d.reloaded, d.narrow) + "}\n";
            break;
        case Sync::LeafCallTry:
            if (d.tried) {
                named_.note(3u << 4, forms.after[node]);
                // The result in register 2 takes the form it has after the call, which may differ
                // from the one before.
                named_.note(1u << 2, forms.called[node]);
                result += leafCall(d, forms, node);
            }
            break;
        case Sync::HeadLeafTry:
            if (d.tried) {
                named_.note(3u << 4, forms.after[node]);
                named_.note(nodes_[node].mayDirty, forms.called[node]);
                result += headLeafCall(d, forms, node);
            }
            break;
        case Sync::FastWayLanding:
            if (d.tried)
                result += leafReturn(callOf(node)) + ":;\n";
            break;
        case Sync::TableReturn:
            // The guard comes before the reload, while the context still holds the full 64-bit
            // values, and on failure it leaves the function instead of going to the copy.
            result += signExtensionGuard(d.guarded, false, kLeave) + reloadLines(d.reloaded, d.narrow);
            break;
        case Sync::Reload:
            // A stop the runtime was asked for ends the function here,
            // with the context whole, and its callers behind it: pc is
            // not their return address.
            handsBudgetOn_ = true;
            result += reloadLines(d.reloaded, d.narrow) + fieldReload + budgetReload +
                      "if (runtime_entry::isStopRequested(runtime)) [[unlikely]]\n    " + kLeave;
            break;
        }
    }
    return result;
}

// One walk for three jobs: kind 0 declares the locals from the context, kind 1 writes them back,
// any other kind reloads them. Only locals the body uses appear, and tracked matters for the
// write-back alone.
std::string FunctionEmitter::fieldLines(int kind, uint32_t tracked, bool cold) const
{
    std::string code;
    for (unsigned f = 0; f < 32; ++f) {
        if (!(fprUsed_ & (1u << f)))
            continue;
        const std::string n = std::to_string(f);
        // A floating-point register in use is always written back; the tracked set does not cover
        // these.
        code += kind == 0 ? "gen::FloatBits f" + n + " = ctx->fpr[" + n + "];\n"
              : kind == 1 ? "ctx->fpr[" + n + "] = " + (cold ? "gen::bitsHere(f" + n + ")" : "f" + n) + ";\n"
                          : "f" + n + " = ctx->fpr[" + n + "];\n";
    }
    for (size_t i = 0; i < kLocalFieldCount; ++i) {
        // On a write-back, a tracked field outside the given set is skipped as unchanged. A field
        // that is not tracked is written each time, as nothing tells whether it changed.
        if (!(fieldsUsed_ & (1u << i)) || (kind == 1 && (kTrackedFields & ~tracked & (1u << i))))
            continue;
        const LocalField& f = kLocalFields[i];
        code += kind == 0 ? std::string(f.type) + " " + f.local + " = ctx->" + f.field + ";\n"
              : kind == 1 ? std::string("ctx->") + f.field + " = " + f.local + ";\n"
                          : std::string(f.local) + " = ctx->" + f.field + ";\n";
    }
    return code;
}

// Translates one instruction with its registers in locals and falls back to the context if that
// does not work out. The shared form is reset for the attempt and put back afterwards, so a
// translation may run inside another one, and what was learned goes into the node of this word.
HostCode FunctionEmitter::translateLocal(const Instruction& in, bool tracked, uint32_t branchPc)
{
    RegisterForm& form = form_;
    const uint32_t outerRead = form.read, outerWritten = form.written;
    const FormAt outerReadAt = form.readAt, outerWriteAt = form.writeAt;
    form.read = form.written = 0;
    const uint32_t node = flow_.nodeOf(in.address);
    form.readAt = FormAt{node, false};
    form.writeAt = FormAt{node, true};
    form.syncEmitted = false;
    form.wholeRegisters = form.entersRuntime = form.context = false;
    // Only the five notes restored further down are read from this copy; the flags just cleared
    // keep what this translation sets.
    const RegisterForm outerNotes = form;
    form.fprUsed = form.fieldsUsed = form.fieldsRead = form.fieldsWritten = 0;
    form.givesUp = false;
    form.branchPc = branchPc;
    form.signExtended = widths_.signExtendedBefore(in.address);
    HostCode code;
    Translation translation(code, form_);
    tracked ? translateTracked(translation, in) : translateInstruction(translation, in);
    // The attempt fails if the instruction needs whole registers, or enters the runtime without
    // having placed a sync point itself. It is then translated a second time straight on the
    // context, between a spill and a reload of everything needed.
    if (form.locals && (form.wholeRegisters || (!form.syncEmitted && form.entersRuntime))) {
        form.locals = false;
        // The verdict of the failed attempt must not count against the second one.
        form.givesUp = false;
        code.clear();
        tracked ? translateTracked(translation, in) : translateInstruction(translation, in);
        form.locals = true;
        code = SyncPoint{Sync::Spill} + code + SyncPoint{Sync::Reload};
        nodes_[node].fullSync = true;
    } else if (form.locals) {
        // Merged only if the locals were kept: the fallback text names no field locals, so there
        // is nothing to declare for it.
        fprUsed_ |= form.fprUsed;
        fieldsUsed_ |= form.fieldsUsed;
        fieldNodes_[node].read |= form.fieldsRead;
        fieldNodes_[node].written |= form.fieldsWritten;
    }
    // Merged into the body before the outer value is restored; the other order would lose it.
    givesUp_ |= form.givesUp;
    namesContext_ |= form.context || nodes_[node].fullSync;
    form.givesUp = outerNotes.givesUp;
    form.fprUsed = outerNotes.fprUsed;
    form.fieldsUsed = outerNotes.fieldsUsed;
    form.fieldsRead = outerNotes.fieldsRead;
    form.fieldsWritten = outerNotes.fieldsWritten;
    form.branchPc = 0;
    // Sets only grow here, so a word translated more than once keeps the uses of each copy.
    nodes_[node].read |= form.read;
    nodes_[node].written |= form.written;
    form.read = outerRead;
    form.written = outerWritten;
    form.readAt = outerReadAt;
    form.writeAt = outerWriteAt;
    // Comes last because it looks at fullSync, which the fallback above may just have set.
    return placeSyncPoints(code, node);
}

// Ties the sync points a translation left open to their word; those already placed, by a
// translation inside this one for instance, pass through unchanged.
HostCode FunctionEmitter::placeSyncPoints(const HostCode& code, uint32_t node)
{
    HostCode result;
    for (const HostCode::Piece& piece : code.pieces()) {
        if (piece.kind != HostCode::Kind::Sync || piece.sync.placed) {
            result += piece;
            continue;
        }
        const Sync kind = piece.sync.kind;
        result += mark(kind, node, false);
        // These spills may be the last thing before control leaves the body. After a full sync all
        // registers and tracked fields must be right in the context; otherwise only what the
        // possible resume points need.
        if (kind == Sync::Spill || kind == Sync::ExitSpill || kind == Sync::ExceptionSpill) {
            if (nodes_[node].fullSync)
                leavesFor(node, ~0u, kTrackedFields);
            else
                leavesAfterException(node);
        }
    }
    return result;
}

// Makes a placed sync point and records on its node what the liveness has to know: that values are
// stored there, and whether that is before the word ran. A point added without coming through here
// would leave those notes unset.
SyncPoint FunctionEmitter::mark(Sync kind, uint32_t node, bool after)
{
    // What these resolve to names the context or the countdown; a leaf
    // defers no loads.
    if (kind != Sync::LeafReturn && kind != Sync::DeferredLoads)
        namesContext_ = true;
    if (kind == Sync::Spill || kind == Sync::ColdSpill || kind == Sync::ExitSpill || kind == Sync::ExceptionSpill ||
        kind == Sync::LeafSpill || kind == Sync::LeafReturn) {
        nodes_[node].spills = true;
        nodes_[node].spillsBefore |= !after;
    }
    if (kind == Sync::CallReload || kind == Sync::DispatchReload)
        nodes_[node].callReload = true;
    return SyncPoint{kind, node, after, true};
}

// Adds to what must be whole in the context when the body is left at this node. The sets only
// grow, so several ways out of one word add up.
void FunctionEmitter::leavesFor(uint32_t node, uint32_t registers, uint32_t fields)
{
    nodes_[node].exitLive |= registers;
    fieldNodes_[node].exitLive |= fields;
}

void FunctionEmitter::leavesAfterException(uint32_t node)
{
    // In a dense function it may go on in either body.
    if (body_ == Body::Hot || body_ == Body::EveryWord) {
        leavesFor(node, ~0u, kTrackedFields);
        return;
    }
    // Execution may go on at the word itself, at any of its successors or, for a word in a delay
    // slot, at the branch before it. With the branch at node 4 and its slot at 5, node 4 joins the
    // list.
    std::vector<uint32_t>& resumes = nodes_[node].resumes;
    resumes.push_back(node);
    for (const FlowEdge& edge : flow_.successors[node])
        resumes.push_back(edge.to);
    const uint32_t address = function_.start + 4 * node;
    // The first comparison keeps both address - 4 and node - 1 from reaching before the function.
    if (address > function_.start && code_.at(address - 4).hasDelaySlot())
        resumes.push_back(node - 1);
}

// Tells whether a marked address lies in the function, its end excluded. The first one not below
// the start decides: for 0x1000 to 0x1040, an entry at 0x1040 is found but fails the second test.
bool FunctionEmitter::keepsRegisters() const
{
    const auto it = program_.keepRegisters.lower_bound(function_.start);
    return it != program_.keepRegisters.end() && *it < function_.end;
}

// Spills after the word in afterNode_, which has to be set by then. Though const, it records the
// leave on that node, with all registers and tracked fields needed outside.
HostCode FunctionEmitter::spillHere(Sync kind) const
{
    FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
    namesContext_ = true;
    self->leavesFor(afterNode_, ~0u, kTrackedFields);
    return self->mark(kind, afterNode_, true);
}

// The spill of a guest return. Normally only kReturnRegisters matter to the caller and no tracked
// field does, so dead temporaries cost no store; a function with a marked address keeps
// everything.
HostCode FunctionEmitter::returnSpillHere()
{
    namesContext_ = true;
    if (keepsRegisters())
        leavesFor(afterNode_, ~0u, kTrackedFields);
    else
        leavesFor(afterNode_, kReturnRegisters, 0);
    return mark(Sync::ExitSpill, afterNode_, true);
}

}  // namespace recomp::emit
