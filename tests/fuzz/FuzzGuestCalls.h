// Guest calls from the input for the targets of system calls and stubs: the
// input is a list of calls (one byte picks the handler, four words are
// $a0-$a3) and also the guest memory their pointers lead into.
#pragma once

#include "PS2Memory.h"
#include "PS2Runtime.h"
#include "iop/IopMemoryMap.h"
#include "kernel/EeKernel.h"
#include "stubs/GuestMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fuzz_support {

inline constexpr uint32_t kCallData = 0x100000;
inline constexpr uint32_t kCallDataBytes = 0x1000;
inline constexpr size_t kCallBytes = 17;

// What a word stands for, by its top four bits:
//   0-3 (00..)  a pointer into the input's copy in RAM (any alignment)
//   4-7 (01..)  a small number (an id, a descriptor, a count): word & smallMask
//   8-B (10..)  itself: kseg0 and kseg1, all of RAM
//   C           a scratchpad address, 0x70000000-0x70003FFF
//   D           a user-segment RAM address anywhere in RAM
//   E-F         itself: nowhere, or the scratchpad's mirror at 0xF0000000
inline uint32_t callArgument(uint32_t word, uint32_t smallMask)
{
    switch (word >> 28) {
    case 0x0: case 0x1: case 0x2: case 0x3: return kCallData + (word & (kCallDataBytes - 1));
    case 0x4: case 0x5: case 0x6: case 0x7: return word & smallMask;
    case 0xC: return guest_memory::kScratchpadBase | (word & (kGuestScratchpadBytes - 1));
    case 0xD: return word & guest_memory::kRamMask;
    default: return word;
    }
}

// Guest functions of the runtime's module: each returns to address 0 at once.
inline void returnAtOnce(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->pc = 0;
}

// Zeroes a large block cheaply: its whole pages are handed back to the system,
// which gives zero pages again where they are next touched, so the cost is the
// pages an input wrote, not the block's size.
inline void zeroBlock(uint8_t* block, size_t bytes)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (uintptr_t(block) + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(block) + bytes) & ~(page - 1);
    if (to <= from || madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0) {
        std::memset(block, 0, bytes);
        return;
    }
    std::memset(block, 0, from - uintptr_t(block));
    std::memset(reinterpret_cast<uint8_t*>(to), 0, uintptr_t(block) + bytes - to);
}

// A runtime whose module is four functions from kHandler on, and its guest
// memory zeroed for every input, so that an input replays on its own.
struct FuzzRuntime {
    static constexpr uint32_t kHandler = 0x2000;
    std::array<GuestFunction, 4> table{returnAtOnce, returnAtOnce, returnAtOnce, returnAtOnce};
    std::unique_ptr<PS2Runtime> runtime =
        std::make_unique<PS2Runtime>(GuestModuleDescriptor{table.data(), kHandler, kHandler + 16, 4, "fuzz"});

    FuzzRuntime()
    {
        if (!runtime->memory.initialize())
            std::abort();
        resetMemory();
    }

    // RAM, the scratchpad and the IOP's RAM as they were made; the kernel
    // then starts over on them.
    void resetMemory()
    {
        PS2Memory& memory = runtime->memory;
        zeroBlock(memory.rdram, kGuestRamBytes);
        std::memset(memory.scratchpad, 0, kGuestScratchpadBytes);
        zeroBlock(memory.iopRam, vaxo::iop::kIopRamSize);
        runtime->eeKernel().reset(memory.rdram, runtime->context);
    }
};

// Copies the input into RAM, then makes up to maxCalls of its calls.
template <size_t N>
void runGuestCalls(const std::array<GuestFunction, N>& handlers, const uint8_t* data, size_t size, size_t maxCalls,
                   uint32_t smallMask, PS2Runtime* runtime, R5900Context& ctx)
{
    uint8_t* rdram = runtime->memory.rdram;
    std::memset(rdram + kCallData, 0, kCallDataBytes);
    std::memcpy(rdram + kCallData, data, std::min<size_t>(size, kCallDataBytes));
    for (size_t call = 0; call < maxCalls && (call + 1) * kCallBytes <= size; ++call) {
        const uint8_t* record = data + call * kCallBytes;
        for (int i = 0; i < 4; ++i) {
            uint32_t word;
            std::memcpy(&word, record + 1 + 4 * i, 4);
            ctx.gpr[guest_reg::a0 + i].s64[0] = int32_t(callArgument(word, smallMask));
        }
        handlers[record[0] % N](rdram, &ctx, runtime);
    }
}

}  // namespace fuzz_support
