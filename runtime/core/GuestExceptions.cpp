// Guest exceptions entered in the context, the guarded memory entry points of
// generated code's slow path, DMAC interrupt dispatch and host-to-guest calls.
#include "kernel/EeKernel.h"
#include "ExitKeepingSaves.h"
#include "PS2Runtime.h"

#include "kernel/EeInterrupts.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <type_traits>

namespace {

constexpr uint32_t kBootExceptionVector = 0xBFC00200;
constexpr uint32_t kTlbRefillVector = 0x80000000;
constexpr uint32_t kGeneralExceptionVector = 0x80000080;
// Clears bit 31, the delay-slot flag, and bits 2 to 6, the exception code. These are the two
// fields enterException rewrites; the other Cause bits survive.
constexpr uint32_t kCauseKeptBits = 0x7FFFFF83;

// Changes the context and runs nothing itself: the guest's handler starts when execution goes on
// from the new pc. For code 4 outside a delay slot, with Cause 0 and BEV clear, Cause becomes 0x10
// and pc becomes 0x80000080.
void enterException(R5900Context* ctx, uint32_t code)
{
    const bool bd = ctx->inDelaySlot != 0;
    // An exception in a delay slot records the branch's address, so that returning from the
    // handler runs the branch again and with it the slot. Resuming at the slot itself would lose
    // the jump.
    ctx->epc = bd ? ctx->branchPc : ctx->pc;
    ctx->cause = (ctx->cause & kCauseKeptBits) | ((code & 0x1F) << 2) | (bd ? cop0_bits::causeBd : 0);
    const uint32_t status = ctx->status;
    ctx->status = status | cop0_bits::statusExl;
    // BEV outranks the code: while it is set, a TLB refill goes to the boot vector as well.
    if (status & cop0_bits::statusBev)
        ctx->pc = kBootExceptionVector;
    else
        ctx->pc = code == 2 ? kTlbRefillVector : kGeneralExceptionVector;
    // Cleared after the flag was used above; left set, it would make the next exception record a
    // stale branch address.
    ctx->inDelaySlot = 0;
}

// Runs a memory access of the slow path; an access the memory refuses enters
// the address-error exception `code` instead, and a refused read gives 0.
template <typename Access>
auto guarded(PS2Runtime* runtime, R5900Context* ctx, uint32_t code, Access access) -> decltype(access())
{
    using Result = decltype(access());
    try {
        return access();
    } catch (const std::exception&) {
        // The refusal shows in the context alone: pc has moved to the vector, while the 0 returned
        // for a read looks like an ordinary value.
        raiseGuestException(runtime, ctx, code);
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
}

}  // namespace

void raiseGuestException(PS2Runtime*, R5900Context* ctx, uint32_t code)
{
    enterException(ctx, code);
}

void PS2Runtime::raiseBreakException(uint8_t*, R5900Context* ctx)
{
    enterException(ctx, kExcBreakpoint);
}

void clearLoadLinkedState(PS2Runtime*, R5900Context* ctx)
{
    ctx->linkState[0] = 0;
    ctx->linkState[1] = 0;
}

void PS2Runtime::dispatchPendingDmacInterrupts(uint8_t* rdram)
{
    for (uint32_t channel : memory.takePendingDmaInterrupts())
        ps2_syscalls::raiseDmacInterrupt(rdram, this, channel);
}

// The guarded reads differ in width alone. They go through the memory object, so the rdram
// argument is unused, and a refusal carries the load code.
uint8_t PS2Runtime::guardedRead8(uint8_t*, R5900Context* ctx, uint32_t address)
{
    return guarded(this, ctx, kExcAddressErrorLoad, [&] { return memory.read8(address); });
}

uint16_t PS2Runtime::guardedRead16(uint8_t*, R5900Context* ctx, uint32_t address)
{
    return guarded(this, ctx, kExcAddressErrorLoad, [&] { return memory.read16(address); });
}

uint32_t PS2Runtime::guardedRead32(uint8_t*, R5900Context* ctx, uint32_t address)
{
    return guarded(this, ctx, kExcAddressErrorLoad, [&] { return memory.read32(address); });
}

uint64_t PS2Runtime::guardedRead64(uint8_t*, R5900Context* ctx, uint32_t address)
{
    return guarded(this, ctx, kExcAddressErrorLoad, [&] { return memory.read64(address); });
}

__m128i PS2Runtime::guardedRead128(uint8_t*, R5900Context* ctx, uint32_t address)
{
    return guarded(this, ctx, kExcAddressErrorLoad, [&] { return memory.read128(address); });
}

// Writes report the store code, which lets the guest's handler tell a refused store from a refused
// load.
void PS2Runtime::guardedWrite8(uint8_t*, R5900Context* ctx, uint32_t address, uint8_t value)
{
    guarded(this, ctx, kExcAddressErrorStore, [&] { memory.write8(address, value); });
}

void PS2Runtime::guardedWrite16(uint8_t*, R5900Context* ctx, uint32_t address, uint16_t value)
{
    guarded(this, ctx, kExcAddressErrorStore, [&] { memory.write16(address, value); });
}

void PS2Runtime::guardedWrite32(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint32_t value)
{
    // A refused write throws out of the lambda before the dispatch, so it raises no interrupts
    // here.
    guarded(this, ctx, kExcAddressErrorStore, [&] {
        memory.write32(address, value);
        // A store to a DMA register runs the transfer at once; its interrupts
        // are raised before the guest goes on.
        dispatchPendingDmacInterrupts(rdram);
    });
}

void PS2Runtime::guardedWrite64(uint8_t*, R5900Context* ctx, uint32_t address, uint64_t value)
{
    guarded(this, ctx, kExcAddressErrorStore, [&] { memory.write64(address, value); });
}

void PS2Runtime::guardedWrite128(uint8_t*, R5900Context* ctx, uint32_t address, const void* value)
{
    // The unaligned load is needed because value is a plain host pointer with no promise of
    // 16-byte alignment.
    guarded(this, ctx, kExcAddressErrorStore,
            [&] { memory.write128(address, _mm_loadu_si128(static_cast<const __m128i*>(value))); });
}

// Runs a guest function to its end on the given context and returns the full 64-bit v0. With a
// sentinel in ra, it runs host functions one after another, following ctx->pc, until the guest
// returns to the sentinel, a stop is requested or an address has no function. Just pc and ra are
// put back afterwards; argument registers and whatever else the callee changed stay changed.
uint64_t PS2Runtime::callGuestFunction(uint8_t* rdram, R5900Context* ctx, uint32_t address,
                                       std::span<const int32_t> args, GuestFunction fn)
{
    using namespace guest_reg;
    static constexpr int kArgumentRegisters[8] = {a0, a1, a2, a3, t0, t1, t2, t3};
    // Arguments are sign-extended to 64 bits, so -1 fills the low half of the register with ones.
    // Those past the eighth are dropped.
    for (size_t i = 0; i < args.size() && i < 8; ++i)
        ctx->gpr[kArgumentRegisters[i]].s64[0] = args[i];

    const uint32_t savedPc = ctx->pc;
    const uint64_t savedRa = ctx->gpr[ra].u64[0];
    ctx->gpr[ra].s64[0] = int32_t(kGuestCallSentinel);
    ctx->pc = address;

    // Lives until this function returns, so it covers the whole run of the guest code.
    NoYieldScope noYield(kernel.get());
    // Without a host function the call cannot make progress: report the pc
    // once (the lookup's message), fail the call and stop, rather than repeat
    // the failed lookup for ever.
    auto failMissing = [&](uint32_t pc) {
        lookupFunction(pc);
        setWholeRegister(*ctx, v0, -1);
        requestStop();
    };
    try {
        if (!fn && !hasFunction(address)) {
            failMissing(address);
        } else {
            if (!fn)
                fn = lookupFunction(address);
            // A host function may return with pc at another guest address, so the next function is
            // looked up from there. The fn passed by the caller serves for the first step alone.
            while (ctx->pc != kGuestCallSentinel && !isStopRequested()) {
                fn(rdram, ctx, this);
                if (ctx->pc == kGuestCallSentinel)
                    break;
                if (!hasFunction(ctx->pc)) {
                    failMissing(ctx->pc);
                    break;
                }
                fn = lookupFunction(ctx->pc);
            }
        }
    } catch (const EeDispatcherTransfer&) {
        // The exception has already unwound the host frames of the guest function, so the call can
        // be neither resumed nor finished.
        std::fprintf(stderr, "[callGuestFunction] guest function at 0x%x left the thread\n", address);
        std::fflush(stderr);
        abortKeepingOldSaves();
    }

    const uint64_t result = ctx->gpr[v0].u64[0];
    // Puts back the low 32 bits sign-extended, not the saved 64 bits: 0x80001234 returns as
    // 0xFFFFFFFF80001234.
    ctx->gpr[ra].s64[0] = int32_t(uint32_t(savedRa));
    ctx->pc = savedPc;
    return result;
}
