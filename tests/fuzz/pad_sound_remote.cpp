// The pad library's and the sound remote's calls as the game makes them:
// ports, slots, modes and reply buffers anywhere (at the end of RAM or of
// the scratchpad, unmapped), and the remote's stack arguments. The input is
// a list of calls (one byte picks the call, four words are $a0-$a3) and also
// the guest memory the pointers and the stack lead into. Both libraries
// start over for every input.
#include "FuzzGuestCalls.h"
#include "FuzzLogHistory.h"
#include "PS2Runtime.h"
#include "graphics/GraphicsHooks.h"
#include "stubs/Stubs.h"

#include <array>

namespace {

constexpr size_t kMaxCalls = 64;

using namespace ps2_stubs;
constexpr std::array<GuestFunction, 16> kCalls{
    scePadInit,      scePadPortOpen,     scePadRead,         scePadGetState,
    scePadGetReqState, scePadSetMainMode, scePadInfoMode,    scePadInfoAct,
    padEnterMode,    padSetPressureMask, padSetRequestState, padGetPortState,
    padReadPortWord, padFixedAnswer,     sceSdRemoteInit,    sceSdRemote,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    static fuzz_support::FuzzRuntime harness;
    PS2Runtime* runtime = harness.runtime.get();
    harness.resetMemory();
    // No front end: replies come from the fallback, as without a host.
    setPadReadHook(nullptr);
    R5900Context ctx;
    resetR5900Context(ctx);
    scePadInit(runtime->memory.rdram, &ctx, runtime);
    sceSdRemoteInit(runtime->memory.rdram, &ctx, runtime);
    // The remote's fifth to seventh arguments lie on the stack, in the input.
    ctx.gpr[guest_reg::sp].u64[0] = fuzz_support::kCallData + fuzz_support::kCallDataBytes - 64;
    fuzz_support::runGuestCalls(kCalls, data, size, kMaxCalls, 0xFF, runtime, ctx);
    return 0;
}
