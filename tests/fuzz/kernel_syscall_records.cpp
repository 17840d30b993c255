// System calls whose arguments point at guest records: parameter and status
// records of semaphores, event flags and threads, the console-configuration
// words, the memory helpers, the system-call vector and handler lists. The
// input is a list of calls (one byte picks the call, four words are $a0-$a3)
// and also the guest memory the pointers lead into. Calls that wait or switch
// threads are left out: no second thread runs here.
#include "FuzzLogHistory.h"
#include "PS2Runtime.h"
#include "kernel/EeKernel.h"
#include "kernel/Syscalls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kData = 0x100000;
constexpr uint32_t kDataBytes = 0x1000;
constexpr uint32_t kHandler = 0x2000;
constexpr size_t kCallBytes = 17;
constexpr size_t kMaxCalls = 64;

void handler(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->pc = 0;
}

using namespace ps2_syscalls;
constexpr std::array<GuestFunction, 38> kCalls{
    PrepareMainThread,  PrepareHeap,          QueryHeapEnd,
    ReferThreadStatus,  ChangeThreadPriority, GetThreadId,
    WakeupThread,       CancelWakeupThread,   CreateSema,
    DeleteSema,         SignalSema,           iSignalSema,
    PollSema,           ReferSemaStatus,      CreateEventFlag,
    DeleteEventFlag,    SetEventFlag,         iSetEventFlag,
    ClearEventFlag,     PollEventFlag,        ReferEventFlagStatus,
    GetOsdConfigParam,  SetOsdConfigParam,    GetOsdConfigParam2,
    SetOsdConfigParam2, FindWordInRange,      CopyGuestMemory,
    InstallSyscall,     ReadSyscallVector,    AddIntcHandler,
    RemoveIntcHandler,  AddDmacHandler,       RemoveDmacHandler,
    EnableIntcHandler,  DisableDmacHandler,   GsGetIMR,
    GsPutIMR,           RegisterVsyncFlags,
};

struct Harness {
    std::array<GuestFunction, 4> table{handler, handler, handler, handler};
    std::unique_ptr<PS2Runtime> runtime;

    Harness()
    {
        runtime = std::make_unique<PS2Runtime>(GuestModuleDescriptor{table.data(), kHandler, kHandler + 16, 4, "fuzz"});
        runtime->memory.initialize();
    }
};

uint32_t wordAt(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// The two top bits say what a word is: 00 a pointer into the input's copy
// in RAM (any alignment), 01 a small number (an id, a count), else itself
// (kernel segment, uncached, scratchpad or nowhere).
uint32_t argument(uint32_t word)
{
    switch (word >> 30) {
    case 0: return kData + (word & (kDataBytes - 1));
    case 1: return word & 0xFF;
    default: return word;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    static Harness harness;
    PS2Runtime* runtime = harness.runtime.get();
    uint8_t* rdram = runtime->memory.rdram;
    std::memset(rdram + kData, 0, kDataBytes);
    std::memcpy(rdram + kData, data, std::min<size_t>(size, kDataBytes));
    runtime->eeKernel().reset(rdram, runtime->context);
    resetOsdConfig();

    R5900Context ctx;
    resetR5900Context(ctx);
    ctx.gpr[guest_reg::sp].u64[0] = kData + kDataBytes - 16;
    for (size_t call = 0; call < kMaxCalls && (call + 1) * kCallBytes <= size; ++call) {
        const uint8_t* record = data + call * kCallBytes;
        for (int i = 0; i < 4; ++i)
            ctx.gpr[guest_reg::a0 + i].s64[0] = int32_t(argument(wordAt(record + 1 + 4 * i)));
        kCalls[record[0] % kCalls.size()](rdram, &ctx, runtime);
    }
    return 0;
}
