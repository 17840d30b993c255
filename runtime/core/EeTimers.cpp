// The EE's four hardware timers and the read side of the EE I/O registers.
#include "PS2Memory.h"

#include "graphics/DmaRegisters.h"

#include <algorithm>

namespace {

std::atomic<uint64_t> cyclesPerFrame{kDefaultEeCyclesPerFrame};

struct TimerClock {
    uint64_t multiplier;
    uint64_t divisor;
};

// Ticks per EE cycle = multiplier / divisor.
TimerClock clockOf(uint32_t mode)
{
    switch (mode & timer_mode::clks) {
    case 0: return {kBusClockHz, kEeClockHz};
    case 1: return {kBusClockDiv16Hz, kEeClockHz};
    case 2: return {kBusClockDiv256Hz, kEeClockHz};
    default: return {kHblanksPerFrame, std::max<uint64_t>(1, cyclesPerFrame.load(std::memory_order_relaxed))};
    }
}

uint32_t ticksToCompare(const EeTimer& t)
{
    const uint32_t dist = (t.compare - t.count) & 0xFFFF;
    return dist ? dist : 0x10000;
}

constexpr uint32_t kSifRegisterFirst = 0x1000F200;
constexpr uint32_t kSifRegisterLast = 0x1000F260;

}  // namespace

void setTimerFieldRate(uint64_t eeCyclesPerField)
{
    if (eeCyclesPerField != 0)
        cyclesPerFrame.store(eeCyclesPerField * 2, std::memory_order_relaxed);
}

void PS2Memory::resetTimers()
{
    timers = {};
}

uint32_t PS2Memory::advanceTimers(uint64_t cycles)
{
    if (cycles == 0)
        return 0;
    // Time passing drains the GIF FIFO (FQC, bits 24-28).
    if (auto it = ioRegisters.find(kGifStat); it != ioRegisters.end())
        it->second &= ~dma::kGifStatFqc;
    // Usually no timer counts: one test instead of four passes.
    if (!((timers[0].mode | timers[1].mode | timers[2].mode | timers[3].mode) & timer_mode::cue))
        return 0;

    uint32_t mask = 0;
    for (size_t n = 0; n < timers.size(); ++n) {
        EeTimer& t = timers[n];
        if (!(t.mode & timer_mode::cue))
            continue;
        const auto [m, d] = clockOf(t.mode);
        const uint64_t r = t.remainder % d;
        const uint64_t part = (cycles % d) * m + r;
        const uint64_t ticks = part / d + (cycles / d) * m;
        t.remainder = part % d;
        if (ticks == 0)
            continue;

        const uint32_t c = t.count & 0xFFFF;
        const uint64_t dist = ticksToCompare(t);
        const uint64_t toOverflow = 0x10000 - c;
        bool compareReached;
        bool overflowReached;
        if (!(t.mode & timer_mode::zret)) {
            t.count = uint32_t((c + ticks) & 0xFFFF);
            compareReached = ticks >= dist;
            overflowReached = ticks >= toOverflow;
        } else {
            overflowReached = ticks >= toOverflow && dist >= toOverflow;
            if (ticks < dist) {
                t.count = uint32_t((c + ticks) & 0xFFFF);
                compareReached = false;
            } else {
                compareReached = true;
                const uint32_t period = t.compare & 0xFFFF;
                t.count = uint32_t((ticks - dist) % (period ? period : 0x10000));
            }
        }
        if (compareReached && (t.mode & timer_mode::cmpe) && !(t.mode & timer_mode::equf)) {
            t.mode |= timer_mode::equf;
            mask |= 1u << n;
        }
        if (overflowReached && (t.mode & timer_mode::ovfe) && !(t.mode & timer_mode::ovff)) {
            t.mode |= timer_mode::ovff;
            mask |= 1u << n;
        }
    }
    return mask;
}

uint64_t PS2Memory::cyclesUntilNextTimerEvent() const
{
    uint64_t best = ~uint64_t(0);
    for (const EeTimer& t : timers) {
        if (!(t.mode & timer_mode::cue))
            continue;
        const bool compareArmed = (t.mode & timer_mode::cmpe) && !(t.mode & timer_mode::equf);
        const bool overflowArmed = (t.mode & timer_mode::ovfe) && !(t.mode & timer_mode::ovff);
        const uint64_t dist = ticksToCompare(t);
        const uint64_t toOverflow = 0x10000 - (t.count & 0xFFFF);
        const bool overflowReachable = !(t.mode & timer_mode::zret) || toOverflow <= dist;
        uint64_t ticks;
        if (compareArmed && overflowArmed && overflowReachable)
            ticks = std::min(dist, toOverflow);
        else if (overflowArmed && overflowReachable)
            ticks = toOverflow;
        else if (compareArmed)
            ticks = dist;
        else
            continue;
        const auto [m, d] = clockOf(t.mode);
        const uint64_t needed = ticks * d - std::min(d - 1, t.remainder);
        const uint64_t cycles = std::max<uint64_t>(1, (needed + m - 1) / m);
        best = std::min(best, cycles);
    }
    return best;
}

uint64_t PS2Memory::cyclesUntilTimerFeedActs() const
{
    if (auto it = ioRegisters.find(kGifStat); it != ioRegisters.end() && (it->second & dma::kGifStatFqc))
        return 1;
    if (!((timers[0].mode | timers[1].mode | timers[2].mode | timers[3].mode) & timer_mode::cue))
        return ~uint64_t(0);
    return cyclesUntilNextTimerEvent();
}

uint32_t PS2Memory::readIORegister(uint32_t p)
{
    if (p >= kEeIoBase && p < kEeIoBase + kEeTimerCount * kEeTimerStride) {
        const size_t n = (p - kEeIoBase) / kEeTimerStride;
        const EeTimer& t = timers[n];
        switch ((p - kEeIoBase) % kEeTimerStride) {
        case timer_register::count: return t.count & 0xFFFF;
        case timer_register::mode: return t.mode & 0xFFF;
        case timer_register::comp: return t.compare & 0xFFFF;
        case timer_register::hold:
            if (n < kEeTimersWithHold)
                return t.hold & 0xFFFF;
            break;
        default: break;
        }
    }
    if (p >= kGsPrivilegedBase && p <= kGsPrivilegedEnd) {
        const int slot = gsPrivilegedSlotForAddress(p & kGsPrivilegedSlotMask);
        if (slot < 0)
            return 0;
        const uint64_t value = slot == kGsCsr ? gsCsr().load() : gsPrivileged[slot];
        return uint32_t(value >> (8 * (p & 7)));
    }
    if (p - kIpuCmd <= 0x30) {
        if (p != kIpuCmd && p != kIpuCtrl && p != kIpuBp && p != kIpuTop)
            return 0;
        const uint32_t stored = ioRegisters[p];
        return p == kIpuCtrl ? stored & ~kIpuCtrlBusy : stored;
    }
    if (p == kGifStat) {
        uint32_t value = storedIoRegister(kGifStat) & ~0xFu;
        value |= storedIoRegister(kGifMode) & 0x5;
        value |= storedIoRegister(kGifCtrl) & 0x8;
        if (path3Masked.load(std::memory_order_relaxed))
            value |= 0x2;
        return value;
    }
    if (p >= kEeIoBase && p <= kEeIoEnd) {
        // The channels' CHCRs; D_CTRL shares their low byte but is no channel.
        if (p >= dma::kWindowBase && p < dma::kDCtrl && (p & 0xFF) == 0) {
            // A channel always reads as finished, and the read ends its start
            // bit, with two exceptions that keep the stored bit. An MFIFO
            // drain channel whose chain is still running reads idle while it
            // waits for the ring's data, but stops only where its chain ends.
            // A chain or drain that goes on at the next V-blank reads
            // running: a guest that took it for idle would start its next
            // transfer over the rest of it, or reuse the data it has still to
            // send.
            uint32_t& chcr = ioRegisters[p];
            if (chainContinues(p))
                return chcr;
            if (p == mfifoDrainChannel() && dma::chainRunning(chcr))
                return mfifoSliceEnded ? chcr : chcr & ~dma::kChcrStr;
            chcr &= ~dma::kChcrStr;
            return chcr;
        }
        if (p >= 0x10000200 && p <= 0x100002FF)
            return 0;
        if (p >= kSifRegisterFirst && p <= kSifRegisterLast) {
            if (p == 0x1000F230)
                return 0x60000;
            if (p == 0x1000F240)
                return 0xF0000002;
            return 0;
        }
    }
    return storedIoRegister(p);
}
