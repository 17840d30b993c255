// The function emitter's calls: direct calls with their leaves and heads,
// calls through a register, through the function table and the runtime.
#include "FunctionEmitter.h"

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
           returnReloadHere() + leafReturn(branch) + ":;\n";
}

bool FunctionEmitter::triesLeaf(const RegisterLiveness& liveness, uint32_t node) const
{
    const NodeRegisters& slot = nodes_[node];
    // The leaf returns by $ra: only a call that links there comes back here.
    return callOf(node).rd() == 31 && (liveness.liveAfter[node] & ~(slot.keeps | (1u << 2))) == 0 &&
           fieldLiveness_.dirtyAfter[node] == 0;
}

std::string FunctionEmitter::leafCall(const ValueForms& forms, uint32_t node) const
{
    const std::string arguments = ", " + localValue(4, forms.after[node]) + ", " + localValue(5, forms.after[node]);
    const bool narrowV0 = (forms.called[node] >> 2) & 1u;
    return "if (const GuestLeafCall leaf = gen::directLeaf(directLeaves, target)) {\n"
           "const GuestLeafResult out = leaf(rdram" + arguments + ");\n"
           "if (out.done) [[likely]] {\n" +
           (narrowV0 ? narrowLocal(2) + " = int32_t(out.v0)" : wideLocal(2) + " = out.v0") + ";\n"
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
    // A callee with an early way out is entered through it.
    const std::string entry = headCallees_.count(target)
                                  ? headEntryName(target) + "(rdram, ctx, runtime, budget);\n"
                                  : directEntryName(program_, target) + "(rdram, ctx, runtime, budget, " +
                                        u32Literal(target) + ");\n";
    return chargeUnits(kCallUnits, target) + spill + "budget = " + entry + returned + kLeave + returnReloadHere();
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
