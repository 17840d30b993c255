// The IOP kernel's thread, interrupt and timer managers: the records behind
// the thbase/thsemap/thevent/vblank, intrman and timrman libraries, and the
// scheduling queries the run loop makes between slices.
#pragma once

#include "IopCpuContext.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace vaxo::iop {

// The return addresses of a thread's entry and of a nested guest call. Both
// lie outside RAM, so no instruction ever runs there.
inline constexpr uint32_t kThreadReturnSentinel = 0x1FFFFF00;
inline constexpr uint32_t kCallReturnSentinel = 0x1FFFFF04;

class IopBus;

namespace detail {
class IopGuestExecutor;
}

enum class IopThreadStatus : uint8_t {
    dormant = 0,
    ready = 1,
    running = 2,
    sleeping = 3,
    delayed = 4,
    waitingSemaphore = 5,
    waitingEventFlag = 6,
    suspended = 7,
    exitDeleted = 8,
};

struct IopThread {
    int32_t id = 0;
    IopThreadStatus status = IopThreadStatus::dormant;
    IopCpuContext registers;
    IopCpuContext* context = nullptr;  // points at registers once the record is in its table
    uint32_t entry = 0;
    uint32_t stackBase = 0;
    uint32_t stackSize = 0;
    uint32_t priority = 0;
    uint32_t initialPriority = 0;
    uint32_t option = 0;
    uint32_t attribute = 0;
    uint64_t wakeTime = 0;
    int32_t waitId = 0;
    uint32_t waitBits = 0;
    uint32_t waitMode = 0;
    uint32_t waitResultAddress = 0;
    int32_t wakeupCount = 0;
};

struct IopSemaphore {
    int32_t id = 0;
    uint32_t attribute = 0;
    uint32_t option = 0;
    int32_t count = 0;
    int32_t maximum = 1;
};

struct IopEventFlag {
    int32_t id = 0;
    uint32_t pattern = 0;
    uint32_t attribute = 0;
    uint32_t option = 0;
};

namespace iop_error {
inline constexpr int32_t unknownId = -1;
inline constexpr int32_t noThreadMemory = -400;
inline constexpr int32_t illegalTimerMode = -405;
inline constexpr int32_t eventFlagNotMet = -418;
inline constexpr int32_t semaphoreZero = -419;
// WaitSema on an empty semaphore with no thread to block: the caller must not
// go on as if it held the count.
inline constexpr int32_t semaphoreWaitOutsideThread = -419;
inline constexpr int32_t noTimer = -150;
inline constexpr int32_t invalidTimerId = -151;
inline constexpr int32_t illegalTimerSource = -152;
inline constexpr int32_t illegalPrescale = -153;
inline constexpr int32_t timerBusy = -154;
inline constexpr int32_t timerNotSetUp = -155;
inline constexpr int32_t timerNotRunning = -156;
}  // namespace iop_error

class IopThreadManager {
public:
    explicit IopThreadManager(IopBus& bus) : bus(bus) {}

    bool handleThbase(uint32_t index, IopCpuContext& context, uint64_t now);
    bool handleThsemap(uint32_t index, IopCpuContext& context);
    bool handleThevent(uint32_t index, IopCpuContext& context);

    IopThread* pickNextThread(uint64_t now);
    void endSlice(IopThread& thread, uint32_t returnSentinel);
    uint64_t earliestWakeTime(uint64_t limit) const;
    // True when, as far as the last pick saw and nothing changed since, no
    // thread can become ready before the time.
    bool quietBefore(uint64_t time) const { return quietKnown && time <= quietUntil; }
    // The latest time quietBefore holds for; 0 when the last pick is stale.
    uint64_t quietHorizon() const { return quietKnown ? quietUntil : 0; }
    void reset();

    void sleepCurrentThread(IopCpuContext& context);
    void delayCurrentThreadUntil(uint64_t time, IopCpuContext& context);
    int32_t createEventFlag(uint32_t attribute, uint32_t option, uint32_t pattern);
    bool setEventFlagBits(int32_t id, uint32_t bits);
    bool referThreadStatus(int32_t id, uint32_t infoAddress) const;

    IopThread* currentThread() const { return current; }
    const std::map<int32_t, IopThread>& threadTable() const { return threads; }
    const std::map<int32_t, IopEventFlag>& eventFlagTable() const { return eventFlags; }

private:
    IopThread* find(int32_t id);
    int32_t createThread(uint32_t parameters);
    int32_t deleteThread(int32_t id);
    int32_t startThread(int32_t id, uint32_t a0, uint32_t a1, uint32_t gp);
    void releaseEventFlagWaiters(IopEventFlag& flag);
    int32_t createSemaphore(uint32_t parameters);
    int32_t waitSemaphore(int32_t id, IopCpuContext& context);
    int32_t pollSemaphore(int32_t id);
    int32_t signalSemaphore(int32_t id);
    int32_t waitEventFlag(IopCpuContext& context, bool mayBlock);
    // The threads waiting in the given state on the object with the id.
    uint32_t countWaiters(IopThreadStatus waiting, int32_t id) const;
    // Deletes a semaphore or event flag and wakes its waiters with unknownId:
    // ids are never reused, so a waiter left behind would wait forever.
    template <typename Objects>
    int32_t deleteWaitObject(Objects& objects, IopThreadStatus waiting, int32_t id);
    // A library call whose answer goes to $v0: run(registers, id in $a0) gives
    // it, or nothing for an index the library does not have.
    template <typename Run>
    bool answerCall(IopCpuContext& context, Run run);

    // Every change to the threads goes through a member that forgets what the
    // last pick found.
    void changed() { quietKnown = false; }

    IopBus& bus;
    std::map<int32_t, IopThread> threads;
    std::map<int32_t, IopSemaphore> semaphores;
    std::map<int32_t, IopEventFlag> eventFlags;
    int32_t nextThreadId = 1;
    int32_t nextSemaphoreId = 1;
    int32_t nextEventFlagId = 1;
    IopThread* current = nullptr;
    // A pick that found nobody ready: until quietUntil (the earliest wake of a
    // delayed thread) the next picks find nobody either, unless the threads change.
    bool quietKnown = false;
    uint64_t quietUntil = 0;
};

bool handleVblank(IopThreadManager& threads, uint32_t index, IopCpuContext& context, uint64_t now);

struct IopGuestHandler {
    uint32_t address = 0;
    uint32_t argument = 0;
    uint32_t gp = 0;
};

class IopInterruptManager {
public:
    explicit IopInterruptManager(IopBus& bus) : bus(bus) {}

    bool handleIntrman(uint32_t index, IopCpuContext& context, detail::IopGuestExecutor& executor);
    bool dispatchInterrupt(int32_t number, detail::IopGuestExecutor& executor);
    void reset();

private:
    IopBus& bus;
    std::map<int32_t, IopGuestHandler> handlers;
    std::map<int32_t, bool> enabled;
};

// What a hardware timer is built with: its registers, the sources it can
// count, its width, its largest prescale and its interrupt.
struct IopTimerLayout {
    uint32_t registerBase = 0;
    uint8_t capabilities = 0;
    uint8_t width = 16;
    uint16_t maximumPrescale = 1;
    uint8_t interrupt = 0;
};

struct IopHardTimer {
    IopTimerLayout layout;  // kept by every reset
    uint8_t useCount = 0;
    uint32_t source = 1;
    uint32_t prescale = 1;
    uint32_t setupMode = 0;
    uint32_t mode = 0;
    uint32_t count = 0;
    uint32_t compare = 0;
    uint64_t lastUpdate = 0;
    uint64_t nextCompare = ~uint64_t(0);
    uint64_t nextOverflow = ~uint64_t(0);
    bool setUp = false;
    bool running = false;
    IopGuestHandler compareHandler;
    IopGuestHandler overflowHandler;
};

class IopTimerManager {
public:
    IopTimerManager() { reset(); }

    bool handleTimrman(uint32_t index, IopCpuContext& context, uint64_t now);
    void fireDueEvents(uint64_t now, detail::IopGuestExecutor& executor);
    // Asked at every feed of IOP time: inline.
    uint64_t nextEventTime(uint64_t limit) const { return std::min(limit, earliestEvent); }
    void reset();

    static constexpr int kTimerCount = 6;
    const IopHardTimer& timer(int index) const { return timers[size_t(index)]; }

private:
    IopHardTimer* byId(uint32_t id);
    void resetTimer(IopHardTimer& timer);
    void advance(IopHardTimer& timer, uint64_t now);
    void stop(IopHardTimer& timer, uint64_t now);
    void recompute(IopHardTimer& timer, uint64_t now);
    // After every change to a timer's next events.
    void refreshEarliestEvent();

    std::array<IopHardTimer, kTimerCount> timers;
    // The earliest next compare or overflow of any timer: the run loop asks
    // at every pass, the timers change rarely.
    uint64_t earliestEvent = ~uint64_t(0);
    uint32_t holdModes = 0;
    bool firing = false;
};

}  // namespace vaxo::iop
