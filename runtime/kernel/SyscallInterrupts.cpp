// System calls on interrupt and DMA handlers, their enable switches and
// masks, alarms and the V-sync words; and the GS library's V-sync wait.
#include "kernel/EeKernel.h"
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "PS2Runtime.h"
#include "graphics/GraphicsHooks.h"

namespace ps2_syscalls {

namespace {

using namespace guest_reg;

// The kind selects the controller in the kernel's interrupt calls; the V-blank events raise their
// causes on kind 0.
constexpr int kIntc = 0;
constexpr int kDmac = 1;

// Passes $a0 to $a3 on in order, with $a2 reduced to zero or non-zero, and adds the caller's $gp.
// The kernel's answer becomes the guest's result.
void addHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int kind)
{
    setResult(ctx, enterKernel(rdram, ctx, runtime)
                       .addInterruptHandler(kind, int32_t(arg(ctx, a0)), arg(ctx, a1), arg(ctx, a2) != 0,
                                            arg(ctx, a3), arg(ctx, gp)));
}

void removeHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int kind)
{
    setResult(ctx, enterKernel(rdram, ctx, runtime)
                       .removeInterruptHandler(kind, int32_t(arg(ctx, a0)), int32_t(arg(ctx, a1))));
}

// $a0 is the number of the mask bit; set is true for the Enable calls and false for the Disable
// calls.
void setMaskBit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int kind, bool set)
{
    setResult(ctx, enterKernel(rdram, ctx, runtime).setInterruptMaskBit(kind, arg(ctx, a0), set));
}

// Switches the single handler named by $a1, whereas setMaskBit works on the bit of a cause.
void enableHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int kind, uint8_t enabled)
{
    // $a0 names the cause, which the console does not check here.
    setResult(ctx, enterKernel(rdram, ctx, runtime).setHandlerEnabled(kind, int32_t(arg(ctx, a1)), enabled));
}

}  // namespace

void AddIntcHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    addHandler(rdram, ctx, runtime, kIntc);
}

void AddDmacHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    addHandler(rdram, ctx, runtime, kDmac);
}

void RemoveIntcHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    removeHandler(rdram, ctx, runtime, kIntc);
}

void RemoveDmacHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    removeHandler(rdram, ctx, runtime, kDmac);
}

void EnableIntc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setMaskBit(rdram, ctx, runtime, kIntc, true);
}

void DisableIntc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setMaskBit(rdram, ctx, runtime, kIntc, false);
}

void EnableDmac(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setMaskBit(rdram, ctx, runtime, kDmac, true);
}

void DisableDmac(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setMaskBit(rdram, ctx, runtime, kDmac, false);
}

void EnableIntcHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    enableHandler(rdram, ctx, runtime, kIntc, 1);
}

void DisableIntcHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    enableHandler(rdram, ctx, runtime, kIntc, 0);
}

void EnableDmacHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    enableHandler(rdram, ctx, runtime, kDmac, 1);
}

void DisableDmacHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    enableHandler(rdram, ctx, runtime, kDmac, 0);
}

// The ticks are cut to kAlarmTickMask here, and the same mask is applied when the expiry hands
// them to the handler. The caller's $gp goes along with the alarm, since the handler runs later,
// outside this call.
void SetAlarm(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setResult(ctx, enterKernel(rdram, ctx, runtime)
                       .setAlarm(arg(ctx, a0) & kAlarmTickMask, arg(ctx, a1), arg(ctx, a2), arg(ctx, gp)));
}

// $a0 is the alarm's id, the same value its handler gets as first argument.
void ReleaseAlarm(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setResult(ctx, enterKernel(rdram, ctx, runtime).releaseAlarm(int32_t(arg(ctx, a0))));
}

void RegisterVsyncFlags(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t flagAddress = arg(ctx, a0);
    const uint32_t counterAddress = arg(ctx, a1);
    // Both addresses are checked before either is registered, so a bad one returns -1 and leaves
    // the earlier registration in force. Address 0 means the word is not wanted and passes. The
    // sizes, 4 bytes for the flag and 8 for the counter, match what the V-blank start writes.
    if ((flagAddress != 0 && !guestBlockPointer(rdram, flagAddress, 4, 4)) ||
        (counterAddress != 0 && !guestBlockPointer(rdram, counterAddress, 8, 8))) {
        setResult(ctx, -1);
        return;
    }
    enterKernel(rdram, ctx, runtime).setVsyncFlagAddresses(flagAddress, counterAddress);
    setResult(ctx, 0);
}

void raiseDmacInterrupt(uint8_t*, PS2Runtime* runtime, uint32_t channel)
{
    // An interrupt raised before the kernel exists is dropped; this call does not create one.
    if (runtime && runtime->kernel)
        runtime->kernel->raiseInterrupt(kDmac, channel);
}

}  // namespace ps2_syscalls

namespace ps2_stubs {

void sceGsSyncV(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // -1 leaves the answer to the wake-up, which takes it from the parity of the V-blank count: 1
    // for even, 0 for odd. Without interlacing the answer is 1 each time.
    const int32_t result = gsLibraryInterlaceFlag() != 0 ? -1 : 1;
    EeKernel& kernel = runtime->eeKernel();
    // Comes before the wait, which blocks the current thread and so needs one to exist.
    kernel.ensureCurrentThread(*ctx, rdram);
    // The present count as target means a V-blank already past does not satisfy the wait: called
    // at count 7, the thread resumes at 8, and an interlaced mode then returns 1.
    kernel.waitNextVblank(kernel.vblankCount(), result, nullptr);
}

}  // namespace ps2_stubs
