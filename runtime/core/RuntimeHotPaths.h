// The runtime's inline paths into the kernel, taken by generated code at every
// call, loop back-edge and countdown hand-over. They need the kernel's whole
// type, which PS2Runtime.h only names, so they live here; generated code and
// the files that call them include this header.
#pragma once

#include "PS2Runtime.h"
#include "kernel/EeKernel.h"

// Branches store the target in ctx->pc before they look it up, so an early false still leaves a
// place to resume; runCallee then judges from the pc whether the callee came back. The budget
// functions share the kernel's budgetRemaining and longBudget, and use the kernel without the null
// check that the branch paths make.
inline bool PS2Runtime::dispatchGuestBranch(uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                                            uint32_t returnAddress, int32_t kind, const char* op)
{
    ctx->pc = target;
    EeKernel* k = kernel.get();
    if (k && k->noteExecuted(8))
        return false;
    const GuestFunction fn = tableEntry(target);
    // Clearing bit 1 lets kinds 1 and 3 through; any other kind returns false with pc at the
    // target.
    if (fn && (kind & ~2) == 1)
        return runCallee(fn, rdram, ctx, target, returnAddress);
    if (!fn) {
        reportMissingBranchTarget(rdram, ctx, target, source, kind, op);
        // The report is handed ctx, so pc is set again to hold the target whatever happened there.
        ctx->pc = target;
    }
    return false;
}

inline bool PS2Runtime::callThroughTable(uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                                         uint32_t returnAddress)
{
    ctx->pc = target;
    const GuestFunction fn = tableEntry(target);
    if (!fn) [[unlikely]] {
        reportMissingBranchTarget(rdram, ctx, target, source, 3, "JALR");
        ctx->pc = target;
        return false;
    }
    return runCallee(fn, rdram, ctx, target, returnAddress);
}

inline bool PS2Runtime::runCallee(GuestFunction fn, uint8_t* rdram, R5900Context* ctx, uint32_t target,
                                  uint32_t returnAddress)
{
    recordRecentGuestPc(target);
    fn(rdram, ctx, this);
    // Must come before the pc fix-up: a callee that yields with pc still at its own entry would
    // otherwise be taken as finished.
    if (isStopRequested() || ctx->pc == 0 || (kernel && kernel->yieldRequested))
        return false;
    // An untouched pc counts as a plain return: with target 0x2000 and returnAddress 0x1008,
    // 0x2000 becomes 0x1008 and gives true, but 0x3000 stays and gives false.
    if (ctx->pc == target)
        ctx->pc = returnAddress;
    return ctx->pc == returnAddress;
}

inline bool PS2Runtime::checkPreemption(uint32_t units)
{
    return kernel->noteExecuted(units);
}

inline uint32_t PS2Runtime::readCycleCount() const
{
    // Folding comes first so executedUnits is up to date; the cast then keeps the low 32 bits, so
    // 0x100000005 reads as 5.
    kernel->foldBudget();
    return uint32_t(kernel->executedUnits);
}

inline int64_t PS2Runtime::executionBudget()
{
    EeKernel& k = *kernel;
    if (k.longBudget == kLongBudgetHandedBack) [[unlikely]]
        k.endLongBudget();
    // While noYieldDepth is not 0 the budget is kept, and the request stays pending for a later
    // call.
    if ((k.rescheduleRequested.load(std::memory_order_relaxed) | k.stopRequested.load(std::memory_order_relaxed)) &&
        k.noYieldDepth == 0) [[unlikely]]
        k.dropBudget();
    return k.budgetRemaining;
}

inline void PS2Runtime::setExecutionBudget(int64_t budget)
{
    EeKernel& k = *kernel;
    k.budgetRemaining = budget;
    if (k.longBudget) [[unlikely]]
        k.foldBudget();
}

inline int64_t PS2Runtime::executionBudgetLeft()
{
    EeKernel& k = *kernel;
    if (k.longBudget == kLongBudgetHandedBack) [[unlikely]]
        k.endLongBudget();
    return k.budgetRemaining;
}

inline bool PS2Runtime::refillExecutionBudget()
{
    return kernel->refillBudget();
}
