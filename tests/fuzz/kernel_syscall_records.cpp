// System calls whose arguments point at guest records: parameter and status
// records of semaphores, event flags and threads, the console-configuration
// words, the memory helpers, the system-call vector and handler lists. The
// input is a list of calls (one byte picks the call, four words are $a0-$a3)
// and also the guest memory the pointers lead into. Calls that wait or switch
// threads are left out: no second thread runs here.
#include "FuzzGuestCalls.h"
#include "FuzzLogHistory.h"
#include "PS2Runtime.h"
#include "kernel/EeKernel.h"
#include "kernel/Syscalls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kHandler = 0x2000;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    static Harness harness;
    PS2Runtime* runtime = harness.runtime.get();
    runtime->eeKernel().reset(runtime->memory.rdram, runtime->context);
    resetOsdConfig();

    R5900Context ctx;
    resetR5900Context(ctx);
    ctx.gpr[guest_reg::sp].u64[0] = fuzz_support::kCallData + fuzz_support::kCallDataBytes - 16;
    fuzz_support::runGuestCalls(kCalls, data, size, kMaxCalls, 0xFF, runtime, ctx);
    return 0;
}
