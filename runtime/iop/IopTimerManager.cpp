// timrman: the six hardware timers as counters advanced from IOP time, with
// compare and overflow handlers called as nested guest calls when due.
#include "IopEmulator.h"
#include "IopKernelManagers.h"
#include "core/ConsoleClocks.h"

#include <algorithm>

namespace vaxo::iop {

namespace {

// The largest value, so it loses every minimum in refreshEarliestEvent and idle timers need no
// special case.
constexpr uint64_t kNoEvent = ~uint64_t(0);
constexpr uint32_t kTimerStartedBit = 0x80000000;
constexpr uint64_t kPixelClockRate = 13500000;
constexpr uint64_t kLineClockRate = 15734;
constexpr uint32_t kPixelClockSource = 2;
constexpr uint32_t kLineClockSource = 4;
constexpr uint32_t kIdIndexShift = 28;
constexpr uint32_t kIdBaseMask = 0x0FFFFFFF;

// The position in this table becomes part of the guest-visible timer id, so reordering the entries
// would change the ids that timerId builds and byId accepts.
constexpr IopTimerLayout kLayouts[IopTimerManager::kTimerCount] = {
    {0xBF801100, 0x0B, 16, 1, 4},   {0xBF801110, 0x0D, 16, 1, 5},   {0xBF801120, 0x01, 16, 8, 6},
    {0xBF801480, 0x05, 32, 1, 14},  {0xBF801490, 0x01, 32, 256, 15}, {0xBF8014A0, 0x01, 32, 256, 16},
};
// Used when a timer is allocated (index 4): slots are tried in this order, so a 16-bit request
// that slots 0 and 2 could both meet gets slot 2. The lookup of index 5 goes in plain slot order.
constexpr int kAllocationOrder[IopTimerManager::kTimerCount] = {2, 5, 4, 3, 0, 1};

uint64_t clockRate(uint32_t source)
{
    if (source == kPixelClockSource)
        return kPixelClockRate;
    if (source == kLineClockSource)
        return kLineClockRate;
    return kIopClockHz;
}

uint64_t range(const IopHardTimer& timer) { return timer.layout.width == 16 ? 0x10000ull : 0x100000000ull; }

// The range is a power of two, so the mask wraps the way the counter does: 0x10005 becomes 5 on a
// 16-bit timer.
uint32_t toWidth(const IopHardTimer& timer, uint64_t value) { return uint32_t(value & (range(timer) - 1)); }

// A prescale of zero counts as one, which also keeps ticksUntil from dividing by zero.
uint64_t prescaleOf(const IopHardTimer& timer) { return std::max<uint32_t>(timer.prescale, 1); }

// 128-bit intermediates: rate x elapsed cycles passes 2^64 after a few hours.
uint64_t ticksUntil(const IopHardTimer& timer, uint64_t t)
{
    // Guards the unsigned subtraction below, which would wrap to a huge elapsed time if t were
    // earlier than the last update.
    if (t <= timer.lastUpdate)
        return 0;
    const unsigned __int128 scaled = (unsigned __int128)clockRate(timer.source) * (t - timer.lastUpdate);
    return uint64_t(scaled / ((unsigned __int128)prescaleOf(timer) * kIopClockHz));
}

// The inverse of ticksUntil, rounded up where that one rounds down. An event placed at the
// returned distance is therefore not due before its tick has been counted.
uint64_t cyclesFor(const IopHardTimer& timer, uint64_t ticks)
{
    const uint64_t rate = clockRate(timer.source);
    const unsigned __int128 scaled = (unsigned __int128)ticks * prescaleOf(timer);
    if (rate == kIopClockHz)
        return uint64_t(scaled);
    return uint64_t((scaled * kIopClockHz + rate - 1) / rate);
}

uint32_t timerId(int index, const IopHardTimer& timer)
{
    // Slot 0 with base 0xBF801100 gives 0x1BF80110. The shifted base fits in 28 bits, leaving the
    // top four for index + 1, so 0 is not a valid id.
    return (uint32_t(index + 1) << kIdIndexShift) | (timer.layout.registerBase >> 4);
}

}  // namespace

// Returns everything but the layout to its defaults. The timer may have held the earliest event,
// so that cached time is worked out again.
void IopTimerManager::resetTimer(IopHardTimer& timer)
{
    const IopTimerLayout layout = timer.layout;
    timer = IopHardTimer{};
    timer.layout = layout;
    refreshEarliestEvent();
}

// fireDueEvents compares now with this one cached value before looking at any timer. Code that
// changes nextCompare or nextOverflow has to call this afterwards, or events are missed or checked
// too early.
void IopTimerManager::refreshEarliestEvent()
{
    earliestEvent = kNoEvent;
    for (const IopHardTimer& timer : timers)
        earliestEvent = std::min({earliestEvent, timer.nextCompare, timer.nextOverflow});
}

void IopTimerManager::reset()
{
    for (int i = 0; i < kTimerCount; ++i) {
        IopHardTimer& timer = timers[size_t(i)];
        timer.layout = kLayouts[i];
        resetTimer(timer);
    }
    holdModes = 0;
    firing = false;
}

IopHardTimer* IopTimerManager::byId(uint32_t id)
{
    const uint32_t slot = id >> kIdIndexShift;
    if (slot < 1 || slot > uint32_t(kTimerCount))
        return nullptr;
    IopHardTimer& timer = timers[slot - 1];
    // The base must match the slot, and the timer must be in use, so an id kept after its last
    // release stops working until the slot is allocated again.
    if ((id & kIdBaseMask) != (timer.layout.registerBase >> 4) || timer.useCount == 0)
        return nullptr;
    return &timer;
}

// Folds the time since lastUpdate into count and moves lastUpdate to now. The two must change
// together, or the same ticks would be counted twice.
void IopTimerManager::advance(IopHardTimer& timer, uint64_t now)
{
    timer.count = toWidth(timer, uint64_t(timer.count) + ticksUntil(timer, now));
    timer.lastUpdate = now;
}

void IopTimerManager::stop(IopHardTimer& timer, uint64_t now)
{
    // The count is brought up to date first, so it can still be read after the timer stops.
    advance(timer, now);
    timer.running = false;
    timer.mode = 0;
    timer.nextCompare = timer.nextOverflow = kNoEvent;
    refreshEarliestEvent();
}

// Works out both event times afresh after a change to count, compare or the running state. An
// event without a handler is not scheduled, and a stopped timer has none.
void IopTimerManager::recompute(IopHardTimer& timer, uint64_t now)
{
    timer.nextCompare = timer.nextOverflow = kNoEvent;
    if (!timer.running) {
        refreshEarliestEvent();
        return;
    }
    advance(timer, now);
    const uint64_t span = range(timer);
    if (timer.compareHandler.address != 0) {
        // Ticks until the counter next reaches compare, across the wrap if needed. On 16 bits,
        // compare 100 with count 250 gives 65386. Equal values mean a full lap, not an event now.
        uint64_t distance = (span + timer.compare - timer.count) % span;
        if (distance == 0)
            distance = span;
        // At least one cycle ahead, so the event can't be due again at the very time it was
        // computed.
        timer.nextCompare = now + std::max<uint64_t>(cyclesFor(timer, distance), 1);
    }
    if (timer.overflowHandler.address != 0)
        timer.nextOverflow = now + std::max<uint64_t>(cyclesFor(timer, span - timer.count), 1);
    refreshEarliestEvent();
}

bool IopTimerManager::handleTimrman(uint32_t index, IopCpuContext& context, uint64_t now)
{
    if (index < 3 || index > 24 || index == 19)
        return false;
    uint32_t* r = context.gpr;
    int32_t result = 0;
    if (index == 4 || index == 5) {
        result = iop_error::noTimer;
        for (int n = 0; n < kTimerCount; ++n) {
            const int i = index == 4 ? kAllocationOrder[n] : n;
            IopHardTimer& timer = timers[size_t(i)];
            if ((timer.layout.capabilities & r[reg::a0]) == 0 || timer.layout.width != r[reg::a1])
                continue;
            // Index 4 claims a free timer whose maximum prescale is high enough. Index 5 instead
            // finds one in use whose mode, masked with a3, equals a2, and adds a user to it.
            if (index == 4) {
                if (timer.useCount != 0 || timer.layout.maximumPrescale < r[reg::a2])
                    continue;
                timer.useCount = 1;
                timer.source = r[reg::a0];
                timer.prescale = std::max<uint32_t>(r[reg::a2], 1);
                timer.lastUpdate = now;
            } else {
                if (timer.useCount == 0 || timer.mode == 0 || (timer.mode & r[reg::a3]) != r[reg::a2])
                    continue;
                ++timer.useCount;
            }
            result = int32_t(timerId(i, timer));
            break;
        }
        r[reg::v0] = uint32_t(result);
        return true;
    }
    if (index == 3 || index == 15 || index == 18) {
        r[reg::v0] = 0;
        return true;
    }
    if (index == 13 || index == 14) {
        // Hold modes are packed four bits per slot, with the slot taken modulo 8. Slot 2 with
        // value 5 sets bits 8 to 11. In this call a0 is a slot number, so it is handled before
        // byId would read it as a timer id.
        const uint32_t shift = (r[reg::a0] % 8) * 4;
        if (index == 13)
            holdModes = (holdModes & ~(0xFu << shift)) | ((r[reg::a1] & 0xF) << shift);
        r[reg::v0] = index == 13 ? 0 : (holdModes >> shift) & 0xF;
        return true;
    }
    IopHardTimer* timer = byId(r[reg::a0]);
    if (!timer) {
        r[reg::v0] = uint32_t(iop_error::invalidTimerId);
        return true;
    }
    switch (index) {
    case 6:
        // byId accepts timers with at least one user, so the count can't drop below zero. The
        // timer is cleared when the last user leaves.
        if (--timer->useCount == 0)
            resetTimer(*timer);
        break;
    case 7:
        if (r[reg::a1] != 0) {
            timer->mode = r[reg::a1];
            timer->running = true;
            // Starts the clock from here, so the time spent stopped is not added to the count by
            // the recompute below.
            timer->lastUpdate = now;
            recompute(*timer, now);
        } else {
            stop(*timer, now);
        }
        break;
    case 8:
    case 17: result = int32_t(timer->mode); break;
    case 9:
        timer->count = toWidth(*timer, r[reg::a1]);
        timer->lastUpdate = now;
        recompute(*timer, now);
        break;
    case 10:
        // Computed without storing anything: lastUpdate stays put, so frequent reads do not throw
        // away partial ticks.
        result = int32_t(timer->running ? toWidth(*timer, uint64_t(timer->count) + ticksUntil(*timer, now))
                                        : timer->count);
        break;
    case 11:
        timer->compare = toWidth(*timer, r[reg::a1]);
        recompute(*timer, now);
        break;
    case 12: result = int32_t(timer->compare); break;
    case 16: result = timer->layout.interrupt; break;
    case 20:
        if (timer->running) {
            result = iop_error::timerNotRunning;
            break;
        }
        timer->compare = toWidth(*timer, r[reg::a1]);
        // The gp of the registering code is kept with the handler and handed back when it is
        // called. Handlers change while the timer is stopped, so nothing is rescheduled here;
        // starting the timer does that.
        timer->compareHandler = IopGuestHandler{r[reg::a2], r[reg::a3], r[reg::gp]};
        break;
    case 21:
        if (timer->running)
            result = iop_error::timerNotRunning;
        else
            timer->overflowHandler = IopGuestHandler{r[reg::a1], r[reg::a2], r[reg::gp]};
        break;
    case 22: {
        const uint32_t mode = r[reg::a2];
        if (timer->running)
            result = iop_error::timerBusy;
        else if (mode != 0 && mode != 1 && mode != 3 && mode != 5 && mode != 7)
            result = iop_error::illegalTimerMode;
        else if ((timer->layout.capabilities & r[reg::a1]) == 0)
            result = iop_error::illegalTimerSource;
        else if (r[reg::a3] == 0 || r[reg::a3] > timer->layout.maximumPrescale)
            result = iop_error::illegalPrescale;
        else {
            // Setup just records the settings. The mode waits in setupMode until index 23 starts
            // the timer, and setUp survives a stop, so the timer can be started again without
            // another setup.
            timer->source = r[reg::a1];
            timer->setupMode = mode;
            timer->prescale = r[reg::a3];
            timer->setUp = true;
        }
        break;
    }
    case 23:
        if (timer->running)
            result = iop_error::timerBusy;
        else if (!timer->setUp)
            result = iop_error::timerNotSetUp;
        else {
            timer->count = 0;
            timer->lastUpdate = now;
            // The started bit keeps mode nonzero even when the setup mode is 0; otherwise the
            // shared lookup of index 5 would skip this running timer.
            timer->mode = timer->setupMode | kTimerStartedBit;
            timer->running = true;
            recompute(*timer, now);
        }
        break;
    case 24:
        if (timer->running)
            stop(*timer, now);
        else
            result = iop_error::timerNotRunning;
        break;
    }
    r[reg::v0] = uint32_t(result);
    return true;
}

// Calls at most one handler per timer on each pass, compare before overflow. The handler's answer
// decides what follows: zero stops the timer, anything else restarts it from zero.
void IopTimerManager::fireDueEvents(uint64_t now, detail::IopGuestExecutor& executor)
{
    // Nothing due: a timer without events has none before kNoEvent.
    if (firing || now < earliestEvent)
        return;
    // Clears the flag on every way out. While it is set, a nested call made during a guest handler
    // returns at once and does not start handlers inside handlers.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{firing};
    firing = true;
    for (IopHardTimer& timer : timers) {
        if (!timer.running)
            continue;
        const bool compareEvent = now >= timer.nextCompare;
        if (!compareEvent && now < timer.nextOverflow)
            continue;
        // Cleared before the guest runs, so the event being served no longer counts as pending. If
        // the handler reprograms the timer, the times it sets are not wiped afterwards.
        timer.nextCompare = timer.nextOverflow = kNoEvent;
        refreshEarliestEvent();
        // Taken as a copy, because the handler may release its own timer or register another
        // handler while it runs.
        const IopGuestHandler handler = compareEvent ? timer.compareHandler : timer.overflowHandler;
        if (handler.address == 0) {
            stop(timer, now);
            continue;
        }
        const uint32_t answer = executor.callGuestWithBudget(handler.address, handler.argument, 0, 0, 0, handler.gp,
                                                             detail::IopGuestExecutor::kHandlerBudget);
        // The handler may have stopped or released the timer itself, and restarting it here would
        // undo that.
        if (!timer.running)
            continue;
        if (answer == 0) {
            stop(timer, now);
            continue;
        }
        if (compareEvent)
            timer.compare = toWidth(timer, answer);
        timer.count = 0;
        timer.lastUpdate = now;
        recompute(timer, now);
    }
}

}  // namespace vaxo::iop
