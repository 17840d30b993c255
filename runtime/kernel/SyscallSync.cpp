// System calls on semaphores and event flags, with their parameter and status
// records.
#include "kernel/EeKernel.h"
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "PS2Runtime.h"

#include <array>

namespace ps2_syscalls {

namespace {

using namespace guest_reg;

// The record is checked as a whole, so its size must cover the last word CreateSema reads: 0x14 +
// 4 = 24 bytes.
constexpr uint32_t kSemaParamSize = 24;
constexpr size_t kSemaStatusWords = 6;
constexpr uint32_t kEventFlagParamSize = 12;
constexpr size_t kEventFlagStatusWords = 7;

// The three bits add up to 0x31. A mode with a bit outside them, such as 0x02, is refused.
constexpr uint32_t kEventFlagModeBits = 0x01 | 0x10 | 0x20;
constexpr uint32_t kEventFlagMultipleWaiters = 0x02;

constexpr int32_t kErrIllegalMode = -405;
constexpr int32_t kErrEventFlagHasWaiter = -422;
constexpr int32_t kErrZeroWantedBits = -423;

// Does the same as onIdThenPreempt, which takes calls on an id alone, while this one also needs
// the bits in $a1. The result goes to $v0 before the preemption check, since that check may switch
// to another thread.
void setEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool interruptForm)
{
    EeKernel& kernel = enterKernel(rdram, ctx, runtime);
    setResult(ctx, kernel.setEventFlag(int32_t(arg(ctx, a0)), arg(ctx, a1), interruptForm));
    kernel.checkPreemption(interruptForm);
}

// The checks that WaitEventFlag and PollEventFlag share, in the console's
// order; the result address is checked when one is given. Answers 0 to go on.
int32_t checkEventFlagWait(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, EeKernel*& kernel)
{
    // The first failing check decides the answer: a call with both a bad mode and zero bits gets
    // -405, not -423.
    if (arg(ctx, a2) & ~kEventFlagModeBits)
        return kErrIllegalMode;
    if (arg(ctx, a1) == 0)
        return kErrZeroWantedBits;
    // Set only once the mode and the bits have passed, so after those two refusals the caller's
    // kernel pointer is still null. Callers may use it only when the answer is 0.
    kernel = &enterKernel(rdram, ctx, runtime);
    const EeEventFlag* flag = kernel->findEventFlag(int32_t(arg(ctx, a0)));
    if (!flag)
        return kErrUnknownEventFlagId;
    // Without the multiple-waiters attribute a flag takes one waiter at a time. The test is
    // shared, so a poll is refused too while another thread waits on such a flag.
    if (!flag->waiters.empty() && !(flag->attr & kEventFlagMultipleWaiters))
        return kErrEventFlagHasWaiter;
    // Address 0 means that the caller wants no bits back. Any other address is tested before the
    // wait or poll starts, so a bad one is refused before the call has had an effect on the flag.
    const uint32_t resultAddress = arg(ctx, a3);
    if (resultAddress != 0 && !guestBlockPointer(rdram, resultAddress, 4, 4))
        return -1;
    return 0;
}

}  // namespace

// The words at 0x00 and 0x0C of the record are not read. When the record is refused,
// parameterRecord has already put -1 in $v0, hence the bare return.
void CreateSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint8_t* param = parameterRecord(rdram, ctx, kSemaParamSize);
    if (!param)
        return;
    setResult(ctx, enterKernel(rdram, ctx, runtime)
                       .createSema(int32_t(loadWord(param, 0x08)), int32_t(loadWord(param, 0x04)),
                                   loadWord(param, 0x10), loadWord(param, 0x14)));
}

void DeleteSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::deleteSema, false);
}

void iDeleteSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::deleteSema, true);
}

void SignalSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::signalSema, false);
}

void iSignalSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::signalSema, true);
}

// Stores nothing in $v0 itself, unlike PollSema, which passes on the returned value; the result of
// a wait is left to the kernel.
void WaitSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    enterKernel(rdram, ctx, runtime).waitSema(int32_t(arg(ctx, a0)));
}

void PollSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setResult(ctx, enterKernel(rdram, ctx, runtime).pollSema(int32_t(arg(ctx, a0))));
}

void ReferSemaStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const EeSemaphore* sema = enterKernel(rdram, ctx, runtime).findSema(int32_t(arg(ctx, a0)));
    // The offsets that CreateSema skips are filled in here: the current count at 0x00 and the
    // number of waiting threads at 0x0C.
    answerStatus(rdram, ctx, sema, kErrUnknownSemaphoreId, [](const EeSemaphore& s) {
        return std::array<uint32_t, kSemaStatusWords>{
            uint32_t(s.count), uint32_t(s.maxCount), uint32_t(s.initCount), uint32_t(s.waiters.size()), s.attr,
            s.option};
    });
}

void iReferSemaStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    ReferSemaStatus(rdram, ctx, runtime);
}

void CreateEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint8_t* param = parameterRecord(rdram, ctx, kEventFlagParamSize);
    if (!param)
        return;
    // All 12 bytes are used, but the word at 0x08 is passed first, so the argument order differs
    // from the record order.
    setResult(ctx, enterKernel(rdram, ctx, runtime)
                       .createEventFlag(loadWord(param, 0x08), loadWord(param, 0x00), loadWord(param, 0x04)));
}

void DeleteEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    onIdThenPreempt(rdram, ctx, runtime, &EeKernel::deleteEventFlag, false);
}

void SetEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setEventFlag(rdram, ctx, runtime, false);
}

void iSetEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setEventFlag(rdram, ctx, runtime, true);
}

// Clearing bits cannot complete a wait for set bits, so no preemption check follows, unlike in
// setEventFlag.
void ClearEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setResult(ctx, enterKernel(rdram, ctx, runtime).clearEventFlag(int32_t(arg(ctx, a0)), arg(ctx, a1)));
}

void WaitEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel* kernel = nullptr;
    if (const int32_t refused = checkEventFlagWait(rdram, ctx, runtime, kernel)) {
        setResult(ctx, refused);
        return;
    }
    // $a3 is handed on as a guest address, not as a host pointer.
    kernel->waitEventFlag(int32_t(arg(ctx, a0)), arg(ctx, a1), arg(ctx, a2), arg(ctx, a3));
}

void PollEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel* kernel = nullptr;
    if (const int32_t refused = checkEventFlagWait(rdram, ctx, runtime, kernel)) {
        setResult(ctx, refused);
        return;
    }
    uint32_t bits = 0;
    const int32_t result = kernel->pollEventFlag(int32_t(arg(ctx, a0)), arg(ctx, a1), arg(ctx, a2), bits);
    // The bits reach the guest only on success. The pointer needs no null test because
    // checkEventFlagWait has already resolved this same address with the same size and alignment.
    if (result == 0 && arg(ctx, a3) != 0)
        storeWord(guestBlockPointer(rdram, arg(ctx, a3), 4, 4), 0, bits);
    setResult(ctx, result);
}

void iPollEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    PollEventFlag(rdram, ctx, runtime);
}

void ReferEventFlagStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const EeEventFlag* flag = enterKernel(rdram, ctx, runtime).findEventFlag(int32_t(arg(ctx, a0)));
    answerStatus(rdram, ctx, flag, kErrUnknownEventFlagId, [](const EeEventFlag& f) {
        // The two closing zeros belong to the record: answerStatus stores all seven words, so the
        // guest must provide 28 bytes at $a1.
        return std::array<uint32_t, kEventFlagStatusWords>{
            f.attr, f.option, f.initBits, f.bits, uint32_t(f.waiters.size()), 0, 0};
    });
}

void iReferEventFlagStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    ReferEventFlagStatus(rdram, ctx, runtime);
}

}  // namespace ps2_syscalls
