// A guest ELF loaded into a fresh runtime bound to its recompiled module, with
// calls into it the normal way and the way a scheduler that preempts at every
// chance would make them.
#pragma once

#include "ElfImage.h"
#include "kernel/EeKernel.h"
#include "PS2Runtime.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace recomp_test {

inline constexpr uint32_t kStackTop = 0x1FFFFF0;
// Bit r set: a caller may read register r after a return ($v0/$v1, $s0-$s7,
// $gp, $sp, $fp, $ra); a return leaves the others, and HI/LO, where it likes.
inline constexpr uint32_t kReturnedRegisters = 0xF0FF000Cu;
// The console's 32 MiB of main RAM.
inline constexpr size_t kGuestRamBytes = 0x2000000;

class RecompiledProgram {
public:
    RecompiledProgram(const char* elfPath, const GuestModuleDescriptor& module)
        : elf_(recomp::loadElfFile(elfPath)), runtime_(std::make_unique<PS2Runtime>(module))
    {
        if (!runtime_->memory.initialize() || !runtime_->syncCoreSubsystems())
            throw std::runtime_error("guest memory set-up failed");
        rdram = runtime_->memory.rdram;
        ctx = &runtime_->context;
        for (const recomp::ElfSegment& segment : elf_.segments) {
            std::memset(rdram + segment.vaddr, 0, segment.memSize);
            if (!segment.bytes.empty())
                std::memcpy(rdram + segment.vaddr, segment.bytes.data(), segment.bytes.size());
        }
        ctx->gpr[guest_reg::sp].u64[0] = kStackTop;
        if (const recomp::ElfSymbol* gp = elf_.findSymbol("_gp"))
            ctx->gpr[guest_reg::gp].u64[0] = gp->value;
    }

    uint32_t symbol(const std::string& name) const
    {
        const recomp::ElfSymbol* symbol = elf_.findSymbol(name);
        if (!symbol)
            throw std::runtime_error("no symbol " + name);
        return symbol->value;
    }

    uint64_t call(const std::string& name, std::initializer_list<int32_t> args = {})
    {
        return call(symbol(name), args);
    }

    // The same at an address, for callers that look the name up once.
    uint64_t call(uint32_t address, std::initializer_list<int32_t> args = {})
    {
        return runtime_->callGuestFunction(rdram, ctx, address, args);
    }

    // Every dispatcher charge and back-edge check asks for a yield; the loop
    // re-enters whatever function holds pc, as the scheduler does.
    uint64_t callYieldingEverywhere(const std::string& name, std::initializer_list<int32_t> args = {})
    {
        return callReturningToSentinel(args, [&] { runYieldingEverywhere(symbol(name)); });
    }

    // The same from any pc with the context as it stands, until pc is the
    // call sentinel.
    void runYieldingEverywhere(uint32_t pc)
    {
        ctx->pc = pc;
        runtime_->kernel->rescheduleRequested.store(1);
        reentries = 0;
        while (ctx->pc != kGuestCallSentinel) {
            if (!runtime_->hasFunction(ctx->pc)) {
                runtime_->kernel->rescheduleRequested.store(0);
                throw std::runtime_error("no function at pc " + std::to_string(ctx->pc));
            }
            runtime_->lookupFunction(ctx->pc)(rdram, ctx, runtime_.get());
            ++reentries;
        }
        runtime_->kernel->rescheduleRequested.store(0);
    }

    // One preemption where the countdown runs out after `units`, then on to
    // the return unpreempted: called with each count in turn, every place a
    // countdown can run out yields once after code that ran straight.
    // Whether it yielded goes to preempted.
    uint64_t callPreemptedOnce(const std::string& name, std::initializer_list<int32_t> args, int64_t units,
                               bool& preempted)
    {
        return callReturningToSentinel(args, [&] { runPreemptedOnce(symbol(name), units, preempted); });
    }

    void runPreemptedOnce(uint32_t pc, int64_t units, bool& preempted)
    {
        ctx->pc = pc;
        // A timed event due then makes the refill there yield.
        EeKernel& kernel = *runtime_->kernel;
        const uint64_t savedDue = kernel.earliestDueUnits;
        kernel.earliestDueUnits = kernel.executedUnits + uint64_t(units) + 1;
        kernel.armBudget(units);
        preempted = false;
        const int64_t from = unitsCharged();
        std::optional<NoYieldScope> straight;
        while (ctx->pc != kGuestCallSentinel) {
            if (!runtime_->hasFunction(ctx->pc)) {
                kernel.earliestDueUnits = savedDue;
                throw std::runtime_error("no function at pc " + std::to_string(ctx->pc));
            }
            runtime_->lookupFunction(ctx->pc)(rdram, ctx, runtime_.get());
            if (!preempted && ctx->pc != kGuestCallSentinel)
                unitsBeforeYield = unitsCharged() - from;
            preempted |= ctx->pc != kGuestCallSentinel;
            kernel.rescheduleRequested.store(0);
            kernel.earliestDueUnits = savedDue;
            if (!straight)
                straight.emplace(&kernel);
        }
    }

    PS2Runtime& runtime() { return *runtime_; }

    // Guest time charged so far: the units accounted and what the countdown
    // has used since.
    int64_t unitsCharged() const
    {
        const EeKernel& kernel = *runtime_->kernel;
        return int64_t(kernel.executedUnits) + kernel.budgetArmed - kernel.budgetRemaining;
    }

    uint8_t* rdram = nullptr;
    R5900Context* ctx = nullptr;
    uint64_t reentries = 0;
    // Of the last run preempted once: the units charged when it yielded.
    int64_t unitsBeforeYield = 0;

    // Where this run's guest state differs from another's, as a caller
    // sees it after the return (the registers it may read, the upper
    // halves) and in guest memory; empty where it is the same. HI/LO are
    // dead there: a return stores them only where they were last written
    // back, which a yield moves (a multiply after a function's last call,
    // left in the context by a preemption after it and not by a straight run).
    std::string stateDifference(const RecompiledProgram& other) const
    {
        std::string differences;
        for (int r = 0; r < 32; ++r) {
            if (((kReturnedRegisters >> r) & 1u) && ctx->gpr[r].u64[0] != other.ctx->gpr[r].u64[0])
                differences += " r" + std::to_string(r);
            if (ctx->gpr[r].u64[1] != other.ctx->gpr[r].u64[1])
                differences += " r" + std::to_string(r) + ".high";
        }
        if (std::memcmp(rdram, other.rdram, kGuestRamBytes) != 0)
            differences += " memory";
        return differences;
    }

private:
    // The arguments in $a0.., $ra at the sentinel while run goes to it; pc
    // and $ra as they were after. $v0.
    template <typename Run>
    uint64_t callReturningToSentinel(std::initializer_list<int32_t> args, Run run)
    {
        static constexpr int kArgRegs[8] = {4, 5, 6, 7, 8, 9, 10, 11};
        size_t i = 0;
        for (int32_t arg : args)
            ctx->gpr[kArgRegs[i++]].u64[0] = uint64_t(int64_t(arg));
        const uint32_t savedPc = ctx->pc;
        const uint64_t savedRa = ctx->gpr[guest_reg::ra].u64[0];
        ctx->gpr[guest_reg::ra].u64[0] = uint64_t(int64_t(int32_t(kGuestCallSentinel)));
        run();
        ctx->gpr[guest_reg::ra].u64[0] = uint64_t(int64_t(int32_t(uint32_t(savedRa))));
        ctx->pc = savedPc;
        return ctx->gpr[guest_reg::v0].u64[0];
    }

    recomp::ElfImage elf_;
    std::unique_ptr<PS2Runtime> runtime_;
};

}  // namespace recomp_test
