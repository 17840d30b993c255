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

namespace {

constexpr size_t kMaxCalls = 64;
constexpr uint32_t kHeapEndAtStart = 0x2000000;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    static fuzz_support::FuzzRuntime harness;
    PS2Runtime* runtime = harness.runtime.get();
    // What the calls change: guest memory, the kernel, the system-call
    // vector, the heap's end and the console configuration.
    harness.resetMemory();
    runtime->syscallOverrides.clear();
    runtime->syscallVectorWrites.clear();
    runtime->heapEnd = kHeapEndAtStart;
    resetOsdConfig();

    R5900Context ctx;
    resetR5900Context(ctx);
    ctx.gpr[guest_reg::sp].u64[0] = fuzz_support::kCallData + fuzz_support::kCallDataBytes - 16;
    fuzz_support::runGuestCalls(kCalls, data, size, kMaxCalls, 0xFF, runtime, ctx);
    return 0;
}
