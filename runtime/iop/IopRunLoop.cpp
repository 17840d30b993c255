// IOP time, thread slices and nested guest calls.
#include "IopEmulatorImpl.h"
#include "IopHost.h"
#include "IopLogText.h"

#include <algorithm>

namespace vaxo::iop::detail {

namespace {

constexpr uint64_t kSliceSteps = 256;
constexpr uint32_t kFirstCallStack = 0x1FFEE0;
constexpr uint32_t kCallStackStep = 0x2000;
constexpr int32_t kFixedStackLevels = 7;
constexpr uint32_t kDeepStackFloor = 0x1F0041;
constexpr uint32_t kDeepStackFallback = 0x1EFFE0;
constexpr uint32_t kDeepStackGap = 64;
// Nested calls recurse on the host stack; a guest that keeps calling deeper
// is refused rather than allowed to overflow it.
constexpr int32_t kMaximumCallDepth = 256;
constexpr uint64_t kCallbackDelay = 128;
constexpr uint32_t kStatusInterruptsEnabledKernel = 1;
constexpr uint32_t kCauseInterruptPending = 0x400;
// Crossed zero words a guest call may run before it is named in the log:
// more than any real code's run of no-operations.
constexpr uint64_t kEmptyRamWordsLogged = 64;

// Sets a flag for a scope and clears it on every way out.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag(flag) { flag = true; }
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag;
};

}  // namespace

uint32_t IopEmulator::Impl::callGuest(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                      uint32_t gp)
{
    return execute(function, a0, a1, a2, a3, gp, kDefaultBudget);
}

uint32_t IopEmulator::Impl::callGuestWithBudget(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2,
                                                uint32_t a3, uint32_t gp, uint32_t budget)
{
    return execute(function, a0, a1, a2, a3, gp, budget);
}

uint64_t IopEmulator::Impl::runUntilDone(IopCpuContext& context, uint64_t stepLimit)
{
    const uint64_t startSteps = stepCount;
    uint64_t zeroWordsCrossed = 0;
    while (!context.yield && stepCount - startSteps < stepLimit) {
        if (!stepContext(context))
            break;
        if (!interruptGuard && !interruptQueue.empty())
            processDueInterrupts();
        if (!callbackGuard && !callbackQueue.empty())
            processDueCallbacks();
        if (context.finished)
            break;
        // Delay slots and pending loads first, then the word at pc: the NOPs
        // of ordinary code stop there without the out-of-line call.
        if (!context.inDelaySlot && !context.pendingLoad && bus.zeroWordAt(context.pc) &&
            stepCount - startSteps < stepLimit)
            zeroWordsCrossed += crossZeroWords(context, stepLimit - (stepCount - startSteps));
    }
    return zeroWordsCrossed;
}

// A zero word is a no-operation: with no delay slot, load, interrupt, DMA
// completion or callback pending, each one only moves pc, time and the step
// count on by one. A guest that fell into empty RAM (an exception vector with
// no handler, a jump through a bad pointer) crosses it in one go instead of
// spending its whole budget one step at a time. Out of line: the run loop
// comes here only when the word at pc is zero.
[[gnu::noinline]] uint32_t IopEmulator::Impl::crossZeroWords(IopCpuContext& context, uint64_t steps)
{
    if (context.yield || context.inDelaySlot || context.pendingLoad || !interruptQueue.empty() ||
        !callbackQueue.empty() || bus.dmaInterruptPending() || interruptEntersNow(context))
        return 0;
    const uint32_t words = bus.zeroWordsAt(context.pc, steps);
    if (words == 0)
        return 0;
    context.pc += 4 * words;
    context.exceptionTaken = false;
    time += words;
    stepCount += words;
    return words;
}

bool IopEmulator::Impl::interruptEntersNow(const IopCpuContext& context) const
{
    return (context.cop0[cop0::status] & 3) == kStatusInterruptsEnabledKernel && bus.interruptControl() != 0 &&
           (bus.interruptMask() & bus.interruptStatus()) != 0;
}

void IopEmulator::Impl::runCycles(uint64_t cycles)
{
    const uint64_t target = time + cycles;
    // Idle with nothing due before the target: what the passes below would
    // do, in one step.
    if (interruptQueue.empty() && callbackQueue.empty() && threads.quietBefore(target) &&
        timers.nextEventTime(target) == target) {
        time = target;
        return;
    }
    runPasses(target);
}

// The cycles for which runCycles takes the idle step above: no interrupt
// or callback queued, no thread ready and none waking, no timer firing.
uint64_t IopEmulator::Impl::quietCycles() const
{
    if (!interruptQueue.empty() || !callbackQueue.empty())
        return 0;
    const uint64_t horizon = timers.nextEventTime(threads.quietHorizon());
    return horizon > time ? horizon - time : 0;
}

// Out of line: the idle test above runs at every feed without this loop's frame.
[[gnu::noinline]] void IopEmulator::Impl::runPasses(uint64_t target)
{
    while (time < target) {
        processDueInterrupts();
        processDueCallbacks();
        timers.fireDueEvents(time, *this);
        IopThread* thread = threads.pickNextThread(time);
        if (thread && thread->context) {
            const uint64_t startTime = time;
            IopCpuContext* saved = currentContext;
            currentContext = thread->context;
            if (!thread->context->finished)
                runUntilDone(*thread->context, std::min<uint64_t>(target - startTime, kSliceSteps));
            currentContext = saved;
            threads.endSlice(*thread, kThreadReturnSentinel);
            if (time == startTime)
                ++time;
            continue;
        }
        // Idle: jump straight to the next event, one cycle at least.
        uint64_t next = threads.earliestWakeTime(target);
        for (const auto& [number, due] : interruptQueue)
            next = std::min(next, due);
        if (!callbackQueue.empty())
            next = std::min(next, callbackQueue.begin()->first);
        next = timers.nextEventTime(next);
        time = std::max(std::min(next, target), time + 1);
    }
}

bool IopEmulator::Impl::stepContext(IopCpuContext& context)
{
    if (context.finished)
        return false;
    if (context.pc == kThreadReturnSentinel || context.pc == kCallReturnSentinel) {
        context.finished = true;
        return false;
    }
    if (iopPhysical(context.pc) >= kIopRamSize) {
        host.log(log_level::error, "[IOP] execution outside RAM pc=0x" + lowerHex(context.pc));
        context.finished = true;
        return false;
    }
    if (interruptEntersNow(context)) {
        context.cop0[cop0::cause] |= kCauseInterruptPending;
        interpreter.raiseException(context, exception_code::interrupt, context.pc, false);
        return true;
    }
    if (std::optional<IopImportCall> call = libraries.findImport(context.pc)) {
        // A load in the delay slot of the call has landed by the time the
        // stub's first instruction would run: the handler reads it.
        if (context.pendingLoad) {
            if (context.pendingLoadRegister != 0)
                context.gpr[context.pendingLoadRegister] = context.pendingLoadValue;
            context.pendingLoad = false;
        }
        const ImportDispatch answer = dispatchImport(*call, context);
        ++time;
        ++stepCount;
        if (answer == ImportDispatch::JumpedToExport)
            return true;
        context.pc = context.gpr[reg::ra];
        context.inDelaySlot = false;
        return !context.finished;
    }
    const bool running = interpreter.step(context);
    scheduleDmaInterrupt();
    ++time;
    ++stepCount;
    return running;
}

uint32_t IopEmulator::Impl::execute(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                    uint32_t gp, uint32_t budget)
{
    const int32_t depth = callDepth;
    if (depth >= kMaximumCallDepth) {
        host.log(log_level::error, "[IOP] nested guest call refused at depth " + std::to_string(depth) +
                                       " function=0x" + lowerHex(function));
        return 0;
    }
    IopCpuContext context;
    context.pc = function;
    context.gpr[reg::a0] = a0;
    context.gpr[reg::a1] = a1;
    context.gpr[reg::a2] = a2;
    context.gpr[reg::a3] = a3;
    context.gpr[reg::gp] = gp;
    context.gpr[reg::ra] = kCallReturnSentinel;
    if (depth < kFixedStackLevels)
        context.gpr[reg::sp] = kFirstCallStack - uint32_t(depth) * kCallStackStep;
    else if (currentContext && currentContext->gpr[reg::sp] >= kDeepStackFloor)
        context.gpr[reg::sp] = (currentContext->gpr[reg::sp] & ~0xFu) - kDeepStackGap;
    else
        context.gpr[reg::sp] = kDeepStackFallback;

    struct CallScope {
        Impl& impl;
        IopCpuContext* saved;
        ~CallScope()
        {
            impl.currentContext = saved;
            --impl.callDepth;
        }
    } scope{*this, currentContext};
    ++callDepth;
    currentContext = &context;
    const uint64_t emptyRamWords = runUntilDone(context, budget);
    // A call that ran through empty RAM went wrong somewhere before it.
    if (emptyRamWords >= kEmptyRamWordsLogged)
        host.log(log_level::warning, "[IOP] guest call function=0x" + lowerHex(function) + " ran " +
                                         std::to_string(emptyRamWords) + " zero words of empty RAM");
    return context.gpr[reg::v0];
}

void IopEmulator::Impl::scheduleDmaInterrupt()
{
    const IopDmaCompletion completion = bus.takePendingDmaInterrupt();
    if (completion.pending)
        interruptQueue[int32_t(completion.interrupt)] = time + completion.delay;
}

void IopEmulator::Impl::processDueInterrupts()
{
    if (interruptGuard || interruptQueue.empty())
        return;
    FlagScope guard(interruptGuard);
    std::vector<int32_t> due;
    for (auto it = interruptQueue.begin(); it != interruptQueue.end();) {
        if (it->second <= time) {
            due.push_back(it->first);  // ascending number order, the map's own
            it = interruptQueue.erase(it);
        } else {
            ++it;
        }
    }
    for (int32_t number : due)
        interrupts.dispatchInterrupt(number, *this);
}

void IopEmulator::Impl::processDueCallbacks()
{
    if (callbackGuard || callbackQueue.empty())
        return;
    std::vector<IopQueuedCallback> due;
    while (!callbackQueue.empty() && callbackQueue.begin()->first <= time) {
        due.push_back(callbackQueue.begin()->second);
        callbackQueue.erase(callbackQueue.begin());
    }
    if (due.empty())
        return;
    FlagScope guard(callbackGuard);
    for (const IopQueuedCallback& callback : due)
        if (callback.function != 0)
            execute(callback.function, callback.argument, 0, 0, 0, callback.gp, kHandlerBudget);
}

void IopEmulator::Impl::queueCallback(const IopQueuedCallback& callback)
{
    callbackQueue.emplace(time + kCallbackDelay, callback);
}

}  // namespace vaxo::iop::detail
