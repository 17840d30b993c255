// Guest time under a short V-blank period: the V-blank count, the GS CSR
// field bit, the frame-event hook and the V-sync words; alarm tick arithmetic.
#include "kernel/EeKernel.h"
#include "KernelFixture.h"
#include "graphics/GraphicsHooks.h"
#include "kernel/Syscalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int64_t kShortPeriodNs = 1'000'000;
constexpr uint64_t kShortPeriodUnits = 294912;  // ceil(1 ms x 294,912,000 Hz)
constexpr uint64_t kTickUnits = 18875;
constexpr int64_t kTickNs = 64000;
constexpr uint64_t kCsrField = 0x2000;
constexpr uint32_t kAlarmHandler = lyr_test::kModuleBase + 0x10;

class VblankAndAlarms : public kernel_test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        setFunction(kAlarmHandler, [](uint8_t*, R5900Context*, PS2Runtime*) {});
        kernel->setVblankPeriod(kShortPeriodNs);
        kernel->reset(rdram, *ctx);  // the first V-blank under the new period
        setFrameEventHook([this](uint64_t count) { frames.push_back(count); });
    }
    void TearDown() override { setFrameEventHook(nullptr); }

    // Guest code runs up to the unit count, then the kernel services its events.
    void runTo(uint64_t units)
    {
        kernel->executedUnits = units;
        kernel->serviceTimers();
    }

    std::vector<const EeTimedEvent*> alarmEvents()
    {
        std::vector<const EeTimedEvent*> events;
        for (const EeTimedEvent& event : kernel->timedEvents)
            if (event.type == kEventAlarmExpiry)
                events.push_back(&event);
        return events;
    }

    std::vector<uint64_t> frames;
};

TEST_F(VblankAndAlarms, EachPeriodOfUnitsAdvancesTheCountAndFlipsTheFieldBit)
{
    const int64_t start = clock->now();
    runTo(kShortPeriodUnits - 1);
    EXPECT_EQ(kernel->vblankCount(), 0u);
    EXPECT_EQ(clock->now(), start);  // nothing due: no waiting for the host

    for (uint64_t n = 1; n <= 6; ++n) {
        runTo(n * kShortPeriodUnits);
        EXPECT_EQ(kernel->vblankCount(), n);
        EXPECT_EQ(runtime->memory.gsPrivileged[kGsVblankCount], n);
        EXPECT_EQ(runtime->memory.gsCsr().load() & kCsrField, (n & 1) ? kCsrField : 0u) << "V-blank " << n;
        EXPECT_GE(clock->now(), start + int64_t(n) * kShortPeriodNs);  // never before its host time
    }
    EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
    // A guest far ahead gets every V-blank it passed, each at its own host time.
    runTo(100 * kShortPeriodUnits);
    EXPECT_EQ(kernel->vblankCount(), 100u);
    EXPECT_GE(clock->now(), start + 100 * kShortPeriodNs);
    EXPECT_EQ(frames.size(), 100u);
}

// A source chain with more data than one transfer moves goes on at the
// V-blank, which raises its end: the D_STAT bit and the guest's handler.
TEST_F(VblankAndAlarms, AChainPastOneSliceEndsAtTheVblank)
{
    constexpr uint32_t kVif0 = 0x10008000, kTags = 0x1000000, kData = 0x1800000, kRefs = 70;
    constexpr uint32_t kDmacHandler = lyr_test::kModuleBase + 0x20;
    setFunction(kDmacHandler, [](uint8_t*, R5900Context*, PS2Runtime*) {});
    kernel->addInterruptHandler(1, 0, kDmacHandler, true, 0, 0);
    auto handlerCalls = [&] {
        size_t calls = 0;
        for (const GuestCallFrame& frame : kernel->pendingGuestCalls)
            calls += frame.kind == kCallInterruptHandler && frame.context.pc == kDmacHandler;
        return calls;
    };
    auto tag = [&](uint32_t at, uint64_t value) { std::memcpy(runtime->memory.rdram + at, &value, 8); };
    for (uint32_t i = 0; i < kRefs; ++i)
        tag(kTags + 16 * i, 0xFFFFu | uint64_t(3) << 28 | uint64_t(kData) << 32);  // ref, zeros: VIF NOPs
    tag(kTags + 16 * kRefs, uint64_t(7) << 28);                                     // end
    runtime->memory.writeIORegister(kVif0 + 0x30, kTags);
    runtime->memory.writeIORegister(kVif0, 0x104);
    const uint32_t dStat = 0x1000E010;
    EXPECT_EQ(runtime->memory.readIORegister(dStat) & 1, 0u) << "one slice moved, the chain goes on";
    EXPECT_EQ(handlerCalls(), 0u);
    runTo(kShortPeriodUnits);
    EXPECT_EQ(runtime->memory.readIORegister(dStat) & 1, 1u);
    EXPECT_EQ(handlerCalls(), 1u) << "the V-blank raises the interrupt";
    EXPECT_EQ(runtime->memory.readIORegister(kVif0 + 0x30), kTags + 16 * kRefs);
}

TEST_F(VblankAndAlarms, ThePeriodHasAFloorAndTheNewOneAppliesFromTheNextVblank)
{
    kernel->setVblankPeriod(500'000);
    EXPECT_EQ(kernel->vblankPeriodNs(), 1'000'000);
    kernel->setVblankPeriod(2'000'000);
    runTo(kShortPeriodUnits);  // scheduled under the old period
    EXPECT_EQ(kernel->vblankCount(), 1u);
    std::lock_guard lock(kernel->mutex);
    for (const EeTimedEvent& event : kernel->timedEvents) {
        if (event.type == kEventVblankStart) {
            EXPECT_EQ(event.dueUnits, kShortPeriodUnits + 2 * kShortPeriodUnits);
        }
    }
}

TEST_F(VblankAndAlarms, VsyncWordsTakeTheCountAndTheFlagOncePerArming)
{
    kernel->setVsyncFlagAddresses(0x300000, 0x300008);
    runTo(kShortPeriodUnits);
    uint32_t flag = 0;
    uint64_t counter = 0;
    std::memcpy(&flag, rdram + 0x300000, 4);
    std::memcpy(&counter, rdram + 0x300008, 8);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(counter, 1u);
    std::memset(rdram + 0x300000, 0, 4);
    runTo(2 * kShortPeriodUnits);
    std::memcpy(&flag, rdram + 0x300000, 4);
    std::memcpy(&counter, rdram + 0x300008, 8);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(counter, 2u);

    // Words outside guest RAM are not written, and nothing breaks.
    kernel->setVsyncFlagAddresses(0x83FFFFFE, 0x1FFFFFFC);
    runTo(3 * kShortPeriodUnits);
    EXPECT_EQ(kernel->vblankCount(), 3u);
}

TEST_F(VblankAndAlarms, TheGsLibraryVsyncWaitAnswersOneOrTheInterlacedField)
{
    struct Case {
        uint16_t interlaced;
        int64_t result;  // at V-blanks 1, 2, 3
    };
    // Interlaced, the wait answers the field: 1 at an even count, 0 at an odd one.
    const Case cases[] = {{1, 0}, {1, 1}, {0, 1}};
    for (const Case& c : cases) {
        EeThread& main = runMain();
        setGsLibraryInterlaceFlag(c.interlaced);
        const uint64_t count = kernel->vblankCount();
        EXPECT_THROW(ps2_stubs::sceGsSyncV(rdram, &main.context, runtime.get()), EeDispatcherTransfer);
        EXPECT_EQ(main.status, kThreadWaiting);
        EXPECT_EQ(main.waitKind, kWaitVblank);
        runTo((count + 1) * kShortPeriodUnits);
        EXPECT_EQ(main.status, kThreadReady);
        EXPECT_EQ(main.context.gpr[guest_reg::v0].s64[0], c.result) << "V-blank " << count + 1;
        kernel->popNextReady();
    }
    setGsLibraryInterlaceFlag(0);
}

TEST_F(VblankAndAlarms, TheVblankCallbackIsQueuedWithTheNewCount)
{
    EXPECT_EQ(kernel->setVsyncCallback(kAlarmHandler, 0x1234), 0u);
    EXPECT_EQ(kernel->setVsyncCallback(kAlarmHandler, 0x5678), kAlarmHandler);
    runTo(kShortPeriodUnits);
    ASSERT_EQ(kernel->pendingGuestCalls.size(), 1u);
    const GuestCallFrame& frame = kernel->pendingGuestCalls.front();
    EXPECT_EQ(frame.kind, kCallVblankCallback);
    EXPECT_EQ(frame.context.pc, kAlarmHandler);
    EXPECT_EQ(frame.context.gpr[guest_reg::a0].u64[0], 1u);
    EXPECT_EQ(frame.context.gpr[guest_reg::gp].u64[0], 0x5678u);
    EXPECT_EQ(frame.context.gpr[guest_reg::sp].u64[0], 0u);  // given an invocation stack when it runs

    // A callback without code is not called.
    kernel->setVsyncCallback(0x200000, 0);
    runTo(2 * kShortPeriodUnits);
    EXPECT_EQ(kernel->pendingGuestCalls.size(), 1u);
}

TEST_F(VblankAndAlarms, AlarmsCountOnlyTheLowSixteenBitsAndAtLeastOneTick)
{
    struct Case {
        uint32_t ticks;
        uint64_t effective;
    };
    const Case cases[] = {{0x10000, 1}, {0, 1}, {1, 1}, {0x10005, 5}, {0xFFFF, 0xFFFF}};
    for (const Case& c : cases) {
        const uint64_t units = kernel->executedUnits;
        const int64_t now = clock->now();
        const int32_t id = kernel->setAlarm(c.ticks, kAlarmHandler, 0, 0);
        ASSERT_GE(id, 1);
        std::lock_guard lock(kernel->mutex);
        const EeTimedEvent& event = *alarmEvents().back();
        EXPECT_EQ(event.payload, uint32_t(id));
        EXPECT_EQ(event.dueUnits, units + c.effective * kTickUnits) << std::hex << c.ticks;
        EXPECT_EQ(event.dueHostNs, now + int64_t(c.effective) * kTickNs) << std::hex << c.ticks;
    }
    EXPECT_EQ(kernel->setAlarm(5, 0, 0, 0), -1);
    EXPECT_EQ(kernel->setAlarm(5, 0x200000, 0, 0), -1);  // no code there
}

TEST_F(VblankAndAlarms, AnAlarmFiresOnceWithItsTicksAndAReleasedOneNever)
{
    // The alarm set later gets the lower id: same-unit alarms fire by id, not
    // in the order they were set.
    kernel->nextAlarmId = 10;
    const int32_t second = kernel->setAlarm(5, kAlarmHandler, 0x55, 0);
    kernel->nextAlarmId = 3;
    const int32_t first = kernel->setAlarm(0x10005, kAlarmHandler, 0x44, 0x99);
    ASSERT_LT(first, second);
    const int32_t released = kernel->setAlarm(2, kAlarmHandler, 0x66, 0);
    EXPECT_EQ(kernel->releaseAlarm(released), 0);
    EXPECT_EQ(kernel->releaseAlarm(released), -1);
    {
        std::lock_guard lock(kernel->mutex);
        EXPECT_EQ(alarmEvents().size(), 2u);
    }

    runTo(5 * kTickUnits);  // both due at the same unit count
    ASSERT_EQ(kernel->pendingGuestCalls.size(), 2u);
    const GuestCallFrame& a = kernel->pendingGuestCalls[0];
    const GuestCallFrame& b = kernel->pendingGuestCalls[1];
    EXPECT_EQ(a.kind, kCallAlarmHandler);
    EXPECT_EQ(a.context.pc, kAlarmHandler);
    EXPECT_EQ(a.context.gpr[guest_reg::a0].s64[0], first);  // ascending ids
    EXPECT_EQ(a.context.gpr[guest_reg::a1].s64[0], 5);
    EXPECT_EQ(a.context.gpr[guest_reg::a2].s64[0], 0x44);
    EXPECT_EQ(a.context.gpr[guest_reg::gp].s64[0], 0x99);
    EXPECT_EQ(a.context.gpr[guest_reg::ra].u64[0], 0u);
    EXPECT_EQ(b.context.gpr[guest_reg::a0].s64[0], second);
    EXPECT_TRUE(kernel->alarms.empty());
    EXPECT_EQ(kernel->releaseAlarm(first), -1);  // fired alarms are gone
}

}  // namespace
