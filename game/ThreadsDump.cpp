/*
 * Runs a background thread that prints kernel, DMA and tag ring state once per period. start pins
 * the registers and launches run, which alternates a timed wait with dumpRound until stop sets
 * stopping_ and joins. The mutex guards only stopping_; the other members are written while no
 * dump thread runs, apart from the atomic round counter.
 */
#include "ThreadsDump.h"

#include "IoRegisterPins.h"
#include "kernel/EeKernel.h"
#include "PS2Runtime.h"
#include "TraceOutput.h"
#include "graphics/DmaRegisters.h"
#include "stubs/GuestMemory.h"

#include <cstdio>

namespace lyr {
namespace {

// The VIF1 and from-scratchpad channels, the controller and VIF1_STAT.
constexpr std::uint32_t kDumpedRegisters[] = {
    dma::kVif1 + dma::kChcr,
    dma::kVif1 + dma::kMadr,
    dma::kVif1 + dma::kQwc,
    dma::kVif1 + dma::kTadr,
    dma::kFromSpr + dma::kChcr,
    dma::kFromSpr + dma::kMadr,
    dma::kFromSpr + dma::kQwc,
    dma::kDCtrl,
    dma::kDStat,
    dma::kDPcr,
    dma::kDRbsr,
    dma::kDRbor,
    vif_window::kVif1Base,
};
static_assert(std::size(kDumpedRegisters) == ThreadsDump::kRegisterCount);
constexpr std::size_t kVif1TadrIndex = 3;
constexpr std::uint32_t kTagAddressMask = 0x1FFFFFF0u;
constexpr std::uint32_t kRingLines = 4;

}  // namespace

void ThreadsDump::start(PS2Runtime& runtime, std::chrono::milliseconds period)
{
    // Joining the old thread first lets the members below change without a lock.
    stop();
    runtime_ = &runtime;
    period_ = period;
    for (std::size_t i = 0; i < kRegisterCount; ++i)
        registers_[i] = pinIoRegister(runtime.memory, kDumpedRegisters[i]);
    // stop leaves this true, and a restarted thread would then return at its first wait.
    stopping_ = false;
    if (!thread_.start([this] { run(); }))
        std::fprintf(stderr, "[threads-dump] the dump thread did not start\n");
}

void ThreadsDump::stop()
{
    if (!thread_.hasHandle())
        return;
    {
        // Setting the flag under the mutex keeps the wake from falling between the thread's test
        // of it and its sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    runtime_ = nullptr;
}

void ThreadsDump::run()
{
    for (;;) {
        // Taken anew after each dump, so the time a dump takes adds to the period, and the first
        // dump comes one full period after the start.
        const auto roundStart = std::chrono::steady_clock::now();
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, roundStart + period_, [this] { return stopping_; }))
                return;
        }
        dumpRound();
        // The release pairs with the acquire in rounds(), so a caller that sees the new count
        // knows that this round's output is done.
        rounds_.fetch_add(1, std::memory_order_release);
    }
}

// A guest word that the game thread may be writing meanwhile.
std::uint32_t ThreadsDump::ramWord(std::uint32_t address) const
{
    const GuestSpan span = resolveGuestSpan(runtime_->memory.rdram, address);
    // atomic_ref needs a 4-byte aligned word. An address that fails a test here reads as 0, which
    // the printout cannot tell from a real zero.
    if (!span || span.unmapped || span.size < 4 || reinterpret_cast<std::uintptr_t>(span.data) % 4 != 0)
        return 0;
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(span.data))
        .load(std::memory_order_relaxed);
}

void ThreadsDump::dumpRound() const
{
    const EeKernelSnapshot snapshot = runtime_->eeKernel().copySnapshot();
    std::string text;
    appendf(text, "[ly2 threads] seq %llu running %d\n", ull(snapshot.sequence), snapshot.currentThreadId);
    for (const EeThreadSnapshot& t : snapshot.threads)
        appendf(text, "  thread %d status %d wait %d:%d pc %x ra %x sp %x entry %x prio %d inv %u\n", t.id, t.status,
                t.waitKind, t.waitId, t.pc, t.ra, t.sp, t.entry, t.currentPriority, std::uint32_t(t.callDepth));
    for (const EeSemaSnapshot& s : snapshot.semaphores)
        if (s.waiters != 0)
            appendf(text, "  sema %d count %d/%d waiters %d\n", s.id, s.count, s.maxCount, s.waiters);
    for (const EeEventFlagSnapshot& f : snapshot.eventFlags)
        if (f.waiters != 0)
            appendf(text, "  flag %d bits %x waiters %d\n", f.id, f.bits, f.waiters);
    text += "  dmac";
    for (std::size_t i = 0; i < kRegisterCount; ++i)
        appendf(text, " %x=%x", kDumpedRegisters[i], peekPinnedIoRegister(registers_[i]));
    text += '\n';
    // The register is read a second time here, so the ring address can differ from the one in the
    // dmac line if the game moved on in between.
    const std::uint32_t tags = peekPinnedIoRegister(registers_[kVif1TadrIndex]) & kTagAddressMask;
    for (std::uint32_t i = 0; i < kRingLines; ++i) {
        const std::uint32_t tag = tags + 8 * i;
        // The word at the higher address comes first, so each line reads as one little-endian
        // 64-bit value; the four lines cover 32 bytes.
        appendf(text, "  ring %x: %x %x\n", tag, ramWord(tag + 4), ramWord(tag));
    }
    emitTraceText(text);
    std::fflush(stderr);
}

ThreadsDump& threadsDump()
{
    static ThreadsDump dump;
    return dump;
}

}  // namespace lyr
