// Alarms: a guest handler that runs once, a number of ticks of the console's
// H-blank-rate alarm clock after it was set.
#include "EeKernel.h"
#include "EeObjectIds.h"

#include "PS2Runtime.h"

#include <algorithm>

namespace {

constexpr uint64_t kAlarmTickUnits = 18875;
constexpr int64_t kAlarmTickNs = 64000;

}  // namespace

int32_t EeKernel::setAlarm(uint32_t ticks, uint32_t handler, uint32_t argument, uint32_t gp)
{
    if (handler == 0 || !runtime || !runtime->hasFunction(handler))
        return -1;
    const int32_t id = allocateKernelObjectId(nextAlarmId, alarms);
    if (id < 0)
        return -1;
    alarms[id] = EeAlarm{id, ticks, handler, argument, gp};
    // Only the low 16 bits count; the console fires no sooner than one tick.
    const uint64_t t = std::max<uint32_t>(ticks & kAlarmTickMask, 1);
    scheduleTimerEvent(executedUnits + t * kAlarmTickUnits, clock_->now() + int64_t(t) * kAlarmTickNs,
                       kEventAlarmExpiry, uint32_t(id));
    return id;
}

int32_t EeKernel::releaseAlarm(int32_t id)
{
    if (alarms.erase(id) == 0)
        return -1;
    std::lock_guard lock(mutex);
    std::erase_if(timedEvents, [id](const EeTimedEvent& event) {
        return event.type == kEventAlarmExpiry && event.payload == uint32_t(id);
    });
    recomputeEarliestDueLocked();
    return 0;
}
