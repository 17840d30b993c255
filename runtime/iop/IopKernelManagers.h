// The IOP kernel's thread, interrupt and timer managers as the run loop sees
// them. This build has no IOP threads, registered interrupt handlers or timer
// events yet: every query answers "none" and the loop runs only nested calls.
#pragma once

#include <cstdint>

namespace vaxo::iop {

struct IopCpuContext;

namespace detail {
class IopGuestExecutor;
}

struct IopThread {
    IopCpuContext* context = nullptr;
};

class IopThreadManager {
public:
    IopThread* pickNextThread(uint64_t /*now*/) { return nullptr; }
    void endSlice(IopThread& /*thread*/, uint32_t /*returnSentinel*/) {}
    uint64_t earliestWakeTime(uint64_t limit) const { return limit; }
    void reset() {}
};

class IopInterruptManager {
public:
    void dispatchInterrupt(int32_t /*number*/, detail::IopGuestExecutor& /*executor*/) {}
    void reset() {}
};

class IopTimerManager {
public:
    void fireDueEvents(uint64_t /*now*/, detail::IopGuestExecutor& /*executor*/) {}
    uint64_t nextEventTime(uint64_t limit) const { return limit; }
    void reset() {}
};

}  // namespace vaxo::iop
