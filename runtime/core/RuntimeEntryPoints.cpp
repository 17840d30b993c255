// Generated code's entry points into the runtime: each hands on to the
// PS2Runtime member of its name.
#include "RuntimeEntryPoints.h"

#include "PS2Runtime.h"
#include "RuntimeHotPaths.h"

namespace runtime_entry {

// Free functions that take the runtime as an explicit first argument, use it without a null check
// and keep no state of their own. Results pass through unchanged: from the two branch functions,
// true means the callee ran and ctx->pc is returnAddress, while false means the caller has to go
// by ctx->pc instead of carrying on after the call. The budget functions go straight to the
// kernel, so it must exist before they are called.
bool dispatchGuestBranch(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                         uint32_t returnAddress, int32_t kind, const char* op)
{
    return runtime->dispatchGuestBranch(rdram, ctx, target, source, returnAddress, kind, op);
}

bool callThroughTable(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                      uint32_t returnAddress)
{
    return runtime->callThroughTable(rdram, ctx, target, source, returnAddress);
}

bool isStopRequested(PS2Runtime* runtime) { return runtime->isStopRequested(); }
uint32_t readCycleCount(PS2Runtime* runtime) { return runtime->readCycleCount(); }
void raiseBreakException(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx)
{
    runtime->raiseBreakException(rdram, ctx);
}

// Unlike executionBudgetLeft, this read first drops the budget when a stop or reschedule is
// pending and noYieldDepth is 0.
int64_t executionBudget(PS2Runtime* runtime) { return runtime->executionBudget(); }
int64_t executionBudgetLeft(PS2Runtime* runtime) { return runtime->executionBudgetLeft(); }
void setExecutionBudget(PS2Runtime* runtime, int64_t budget) { runtime->setExecutionBudget(budget); }
bool refillExecutionBudget(PS2Runtime* runtime) { return runtime->refillExecutionBudget(); }

// Bits is pasted into both names, so 32 yields guardedRead32 and guardedWrite32. StoreType is
// separate from Type because the 128-bit write takes a pointer to its value, while the read
// returns it directly.
#define LYR_GUARDED_ACCESS(Bits, Type, StoreType)                                                         \
    Type guardedRead##Bits(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address)      \
    {                                                                                                     \
        return runtime->guardedRead##Bits(rdram, ctx, address);                                           \
    }                                                                                                     \
    void guardedWrite##Bits(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address,     \
                            StoreType value)                                                              \
    {                                                                                                     \
        runtime->guardedWrite##Bits(rdram, ctx, address, value);                                          \
    }
LYR_GUARDED_ACCESS(8, uint8_t, uint8_t)
LYR_GUARDED_ACCESS(16, uint16_t, uint16_t)
LYR_GUARDED_ACCESS(32, uint32_t, uint32_t)
LYR_GUARDED_ACCESS(64, uint64_t, uint64_t)
LYR_GUARDED_ACCESS(128, __m128i, const void*)
#undef LYR_GUARDED_ACCESS

}  // namespace runtime_entry
