// System calls of the game's start-up code: the main thread's stack and the
// heap, memory size and TLB reset, and two small memory helpers.
#include "kernel/EeKernel.h"
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "PS2Runtime.h"
#include "stubs/GuestMemory.h"

#include <algorithm>
#include <cstring>

namespace ps2_syscalls {

namespace {

using namespace guest_reg;
using namespace guest_memory;

constexpr uint32_t kUserMemoryTop = 0x2000000;
// The main thread's $sp sits this far below the 16-aligned top of its stack.
constexpr uint32_t kMainThreadStackReserve = 0x2A0;

uint32_t physicalForCompare(uint32_t value)
{
    return value >= kKernelSegments && value <= kLastDirectAddress ? value & kPhysicalMask : value;
}

bool wordMatches(uint32_t found, uint32_t value)
{
    return found == value || physicalForCompare(found) == physicalForCompare(value);
}

// The first address past an unmapped one where a RAM view or a scratchpad
// window begins (2^32 past the last one).
uint64_t nextMappedBoundary(uint64_t address)
{
    const uint64_t half = address & kKernelSegments;
    const uint64_t window = half | guest_memory::kScratchpadBase;
    return address < window ? window : half + kKernelSegments;
}

// Every word of [start, end) is read as guestToHostPointer resolves it, in
// address order, without a billion compares: an unmapped address reads RAM's
// first word, so a whole unmapped stretch is one compare; the RAM views repeat
// RAM under the mask, so once one run has covered all of RAM without a match
// no RAM address can match. Only an unresolvable scratchpad ends the scan.
uint32_t firstMatchingWord(uint8_t* rdram, uint32_t start, uint32_t end, uint32_t value)
{
    bool ramHasNoMatch = false;
    uint64_t ramRunBytes = 0;
    for (uint64_t address = start; address < end;) {
        const GuestSpan span = resolveGuestSpan(rdram, uint32_t(address));
        if (!span)
            return 0;
        if (span.unmapped) {
            if (wordMatches(loadWord(span.data, 0), value))
                return uint32_t(address);
            address = nextMappedBoundary(address);
            ramRunBytes = 0;
            continue;
        }
        const bool scratchpad = isScratchpadAddress(uint32_t(address));
        if (!scratchpad && ramHasNoMatch) {
            address = (address | kRamMirrorEnd) + 1;  // the end of this RAM view
            continue;
        }
        uint64_t bytes = std::min<uint64_t>(end - address, span.size);
        if (!scratchpad)
            bytes = std::min<uint64_t>(bytes, kGuestRamBytes - ramRunBytes);
        const uint32_t words = uint32_t(bytes / 4);
        for (uint32_t i = 0; i < words; ++i) {
            if (wordMatches(loadWord(span.data, i * 4), value))
                return uint32_t(address + i * 4);
        }
        address += uint64_t(words) * 4;
        ramRunBytes = scratchpad ? 0 : ramRunBytes + uint64_t(words) * 4;
        ramHasNoMatch = ramHasNoMatch || ramRunBytes >= kGuestRamBytes;
    }
    return 0;
}

}  // namespace

void noOpSyscall(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setResult(ctx, 0);
}

void PrepareMainThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t gpValue = arg(ctx, a0);
    const uint32_t stack = arg(ctx, a1);
    int32_t size = int32_t(arg(ctx, a2));
    const uint32_t callerSp = arg(ctx, sp);
    EeKernel& kernel = runtime->eeKernel();
    kernel.ensureCurrentThread(*ctx, rdram);
    if (gpValue != 0) {
        ctx->gpr[gp].s64[0] = int32_t(gpValue);
        ctx->gpr[gp].s64[1] = 0;
    }
    if (size < 0)
        size = 0;
    uint32_t base = 0;
    uint32_t result = callerSp;
    if (stack != 0) {
        // 0xFFFFFFFF asks for the stack at the top of user memory.
        const uint32_t top = stack == 0xFFFFFFFFu ? kUserMemoryTop : stack + uint32_t(size);
        base = top < uint32_t(size) ? 0 : top - uint32_t(size);
        result = (top & ~0xFu) - kMainThreadStackReserve;
    }
    kernel.setupMainThread(base, uint32_t(size), arg(ctx, gp));
    setResult(ctx, int32_t(result));
}

void PrepareHeap(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t start = (arg(ctx, a0) + 15) & ~15u;
    const uint32_t size = arg(ctx, a1);
    if (runtime) {
        uint32_t limit = kUserMemoryTop;
        if (const EeThread* thread = runtime->eeKernel().currentThread()) {
            if (thread->stack >= 1 && thread->stack < kUserMemoryTop)
                limit = thread->stack;
        }
        const uint64_t sum = uint64_t(start) + size;
        uint32_t end = sum < kUserMemoryTop ? uint32_t(sum) : kUserMemoryTop;
        if (size == 0 || size == 0xFFFFFFFFu)
            end = limit;
        runtime->heapEnd = end > start ? end : kUserMemoryTop;
    }
    setResult(ctx, int32_t(start));
}

void QueryHeapEnd(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    setResult(ctx, int32_t(runtime ? runtime->heapEnd : kUserMemoryTop));
}

void QueryMemorySize(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setResult(ctx, int32_t(kUserMemoryTop));
}

void ResetTlbEntries(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    uint32_t entries = 0;
    if (runtime) {
        entries = uint32_t(runtime->memory.tlb.size());
        for (uint32_t i = 0; i < entries; ++i)
            runtime->memory.setTlbEntry(i, 0, 0, 0, false);
    }
    ctx->index = 0;
    ctx->random = entries ? entries - 1 : 0;
    ctx->entryLo0 = ctx->entryLo1 = 0;
    ctx->context = 0;
    ctx->pageMask = 0;
    ctx->entryHi = 0;
    setResult(ctx, 0);
}

void FindWordInRange(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t value = arg(ctx, a2);
    const uint32_t start = (arg(ctx, a0) + 3) & ~3u;
    const uint32_t end = arg(ctx, a1) & ~3u;
    setResult(ctx, int32_t(rdram && start < end ? firstMatchingWord(rdram, start, end, value) : 0));
}

void CopyGuestMemory(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t count = arg(ctx, a2);
    if (count != 0 && rdram) {
        const GuestSpan destination = resolveGuestSpan(rdram, arg(ctx, a0));
        const GuestSpan source = resolveGuestSpan(rdram, arg(ctx, a1));
        if (destination && source) {
            // Each address resolves once; the copy stays inside both regions
            // and may overlap.
            const uint32_t bytes = std::min({count, destination.size, source.size});
            std::memmove(destination.data, source.data, bytes);
        }
    }
    setResult(ctx, 0);
}

}  // namespace ps2_syscalls
