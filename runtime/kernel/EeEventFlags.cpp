// 32-bit event flags: threads wait for all (AND) or any (OR) of their wanted
// bits, optionally clearing them when the wait is met; waiters are served in
// arrival order.
#include "EeKernel.h"
#include "EeObjectIds.h"

namespace {

constexpr uint32_t kModeOr = 0x01;
constexpr uint32_t kModeClearWanted = 0x10;
constexpr uint32_t kModeClearAll = 0x20;

// With no wanted bits, the AND form is met at once and the OR form never. For wanted 0x3 and bits
// 0x1, OR is met and AND is not.
bool conditionMet(uint32_t bits, uint32_t wanted, uint32_t mode)
{
    return (mode & kModeOr) ? (wanted & bits) != 0 : (wanted & bits) == wanted;
}

// The clearing a met wait applies; clearing all wins over clearing the wanted bits.
void applyClearing(uint32_t& bits, uint32_t wanted, uint32_t mode)
{
    if (mode & kModeClearAll)
        bits = 0;
    else if (mode & kModeClearWanted)
        bits &= ~wanted;
}

}  // namespace

EeEventFlag* EeKernel::findEventFlag(int32_t id)
{
    return findKernelObject(eventFlags, id);
}

int32_t EeKernel::createEventFlag(uint32_t initBits, uint32_t attr, uint32_t option)
{
    return addWaitableObject(nextEventFlagId, eventFlags,
                             [&](int32_t id) { return EeEventFlag{id, attr, option, initBits, initBits, {}}; });
}

int32_t EeKernel::deleteEventFlag(int32_t id, bool flag)
{
    return deleteWaitableObject(eventFlags, id, flag) ? 0 : kErrUnknownEventFlagId;
}

int32_t EeKernel::setEventFlag(int32_t id, uint32_t setBits, bool flag)
{
    EeEventFlag* eventFlag = findEventFlag(id);
    if (!eventFlag)
        return kErrUnknownEventFlagId;
    // Bits are only added here; the waiters released next may clear some again before the snapshot
    // is published.
    eventFlag->bits |= setBits;
    releaseEventFlagWaiters(*eventFlag, flag);
    publishSnapshot();
    return 0;
}

// Goes through the waiters once, oldest first. A release may clear bits, so it decides what later
// waiters see: with bits 0x3, a first waiter that takes and clears 0x1 leaves 0x2, which can still
// release a later one wanting 0x2. An unmet waiter does not block those behind it.
void EeKernel::releaseEventFlagWaiters(EeEventFlag& eventFlag, bool interruptForm)
{
    for (auto it = eventFlag.waiters.begin(); it != eventFlag.waiters.end();) {
        EeThread* thread = findThread(*it);
        const EeEventFlagWait* wait =
            thread && thread->waitKind == kWaitEventFlag ? std::get_if<EeEventFlagWait>(&thread->waitObject) : nullptr;
        // An id whose thread is gone or no longer waits on an event flag is dropped from the list.
        if (!wait) {
            it = eventFlag.waiters.erase(it);
            continue;
        }
        // `wait` points into the thread's own wait object, so it is used before makeReady() gets
        // the thread.
        if (!takeEventFlagWait(eventFlag, *wait)) {
            ++it;
            continue;
        }
        it = eventFlag.waiters.erase(it);
        makeReady(*thread, 0, interruptForm);
    }
}

bool EeKernel::takeEventFlagWait(EeEventFlag& eventFlag, const EeEventFlagWait& wait)
{
    if (!conditionMet(eventFlag.bits, wait.wantedBits, wait.mode))
        return false;
    // Stored before the clearing, so the guest sees the bits that met its wait. Address 0 means no
    // result is wanted.
    if (wait.resultAddress != 0)
        writeGuestWord32(wait.resultAddress, eventFlag.bits);
    applyClearing(eventFlag.bits, wait.wantedBits, wait.mode);
    return true;
}

int32_t EeKernel::clearEventFlag(int32_t id, uint32_t keepMask)
{
    EeEventFlag* eventFlag = findEventFlag(id);
    if (!eventFlag)
        return kErrUnknownEventFlagId;
    // The mask names the bits to keep: 0x7 with mask 0x5 leaves 0x5, and mask 0 clears all. Losing
    // bits cannot meet a wait, so no waiters are checked.
    eventFlag->bits &= keepMask;
    publishSnapshot();
    return 0;
}

// Tests once without waiting. `result` is set only on success, to the bits before clearing.
int32_t EeKernel::pollEventFlag(int32_t id, uint32_t wanted, uint32_t mode, uint32_t& result)
{
    EeEventFlag* eventFlag = findEventFlag(id);
    if (!eventFlag)
        return kErrUnknownEventFlagId;
    if (!conditionMet(eventFlag->bits, wanted, mode))
        return kErrEventFlagCondition;
    result = eventFlag->bits;
    applyClearing(eventFlag->bits, wanted, mode);
    publishSnapshot();
    return 0;
}

void EeKernel::waitEventFlag(int32_t id, uint32_t wanted, uint32_t mode, uint32_t resultAddress)
{
    const EeEventFlagWait wait{id, wanted, mode, resultAddress};
    waitOnObject(findEventFlag(id), kErrUnknownEventFlagId, EeWaitRequest{kWaitEventFlag, wait, nullptr},
                 [&](EeEventFlag& eventFlag) -> std::optional<int32_t> {
                     // The same test as for queued waiters, so a wait met at once stores its
                     // result and clears bits in the same way.
                     if (!takeEventFlagWait(eventFlag, wait))
                         return std::nullopt;
                     return 0;
                 });
}
