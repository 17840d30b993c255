/*
 * Feeds EE cycles to the PS2Memory timers and checks the counts, flags and interrupt masks that
 * result, together with the register reads and writes around them. Time passes only through
 * advanceTimers, which returns a mask of timers that newly raised an enabled interrupt, with bit 0
 * for timer 0. A part of a tick is carried in remainder between calls, and
 * cyclesUntilNextTimerEvent has to take it into account. Most tests set the timer fields directly,
 * to reach an edge in one step.
 */
#include "PS2Memory.h"

#include <gtest/gtest.h>

#include <memory>

using namespace timer_mode;

namespace {

class EeTimersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m->initialize()); }
    // The field rate is not part of the memory object, so a changed value would reach later tests.
    // A frame has two fields, hence the half.
    void TearDown() override { setTimerFieldRate(kDefaultEeCyclesPerFrame / 2); }

    EeTimer& t0() { return m->timers[0]; }
    std::unique_ptr<PS2Memory> m = std::make_unique<PS2Memory>();
};

}  // namespace

TEST_F(EeTimersTest, BusClockKeepsTheFraction)
{
    t0().mode = cue;
    // A tick takes two cycles: three give one tick and a half, and the single cycle below
    // completes the second.
    EXPECT_EQ(m->advanceTimers(3), 0u);
    EXPECT_EQ(t0().count, 1u);
    m->advanceTimers(1);
    EXPECT_EQ(t0().count, 2u);
    EXPECT_EQ(m->advanceTimers(0), 0u);
    EXPECT_EQ(t0().count, 2u);

    // A disabled timer does not count.
    m->timers[1].mode = 0;
    m->advanceTimers(1000);
    EXPECT_EQ(m->timers[1].count, 0u);
}

TEST_F(EeTimersTest, ClockSelections)
{
    struct Case {
        uint32_t clks;
        uint64_t cycles;
        uint32_t ticks;
    };
    // Clock 1 ticks every 32 cycles and clock 2 every 512. Clock 3 counts H-blanks, 525 over the
    // two fields of a frame at the default rate.
    for (const Case c : {Case{1, 32 * 100, 100}, Case{2, 512 * 3, 3}, Case{3, 9'830'400, 525}}) {
        SCOPED_TRACE(c.clks);
        t0() = {};
        t0().mode = cue | c.clks;
        m->advanceTimers(c.cycles);
        EXPECT_EQ(t0().count, c.ticks);
    }
    setTimerFieldRate(1000);
    // Zero would leave no field length to divide by, so the previous 1000 stays in force.
    setTimerFieldRate(0);  // ignored
    t0() = {};
    t0().mode = cue | 3;
    m->advanceTimers(2000);
    EXPECT_EQ(t0().count, 525u) << "two fields of 1000 cycles hold 525 H-blanks";
}

TEST_F(EeTimersTest, CompareAndOverflow)
{
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t count, compare;
        uint64_t ticks;
        uint32_t countAfter;
        uint32_t flagsAfter;
        uint32_t mask;
    };
    const uint32_t both = cue | cmpe | ovfe;
    // 0xFFF0 plus 0x20 ticks wraps to 0x10, which overflows and meets the compare value in one
    // step; with ZRET that match restarts the count at 0. In the fourth row 0x25 ticks pass the
    // compare value 0x10 twice, leaving 5. The last row returns no mask, since only a flag that
    // goes from clear to set interrupts.
    const Case cases[] = {
        {"compare and overflow", both, 0xFFF0, 0x10, 0x20, 0x10, equf | ovff, 1},
        {"with ZRET", both | zret, 0xFFF0, 0x10, 0x20, 0, equf | ovff, 1},
        {"compare not reached", both, 0x10, 0x100, 0x20, 0x30, 0, 0},
        {"ZRET restarts from zero", cue | cmpe | zret, 0x0, 0x10, 0x25, 0x5, equf, 1},
        {"interrupts disabled", cue, 0xFFF0, 0x10, 0x20, 0x10, 0, 0},
        {"flags already set", both | equf | ovff, 0xFFF0, 0x10, 0x20, 0x10, equf | ovff, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t0() = {};
        t0().mode = c.mode;
        t0().count = c.count;
        t0().compare = c.compare;
        // The table counts ticks, and the bus clock needs two cycles for each.
        EXPECT_EQ(m->advanceTimers(c.ticks * 2), c.mask);
        EXPECT_EQ(t0().count, c.countAfter);
        EXPECT_EQ(t0().mode & (equf | ovff), c.flagsAfter);
    }
}

TEST_F(EeTimersTest, TimeUntilTheNextEvent)
{
    // All bits set means that no event is armed.
    EXPECT_EQ(m->cyclesUntilNextTimerEvent(), ~uint64_t(0));
    t0().mode = cue | cmpe;
    t0().compare = 100;
    EXPECT_EQ(m->cyclesUntilNextTimerEvent(), 200u);
    // A whole tick is 294,912,000 in this fraction, so one of its two cycles has passed and 200
    // becomes 199.
    t0().remainder = 147'456'000;  // half a tick already counted
    EXPECT_EQ(m->cyclesUntilNextTimerEvent(), 199u);

    m->timers[1].mode = cue | ovfe | 1;
    m->timers[1].count = 0xFFFF;
    // The nearest event over all timers wins, here 32 against 199.
    EXPECT_EQ(m->cyclesUntilNextTimerEvent(), 32u);  // one tick of the bus clock / 16
    t0().mode |= equf;  // the compare of timer 0 is no longer armed
    m->timers[1].mode |= ovff;
    EXPECT_EQ(m->cyclesUntilNextTimerEvent(), ~uint64_t(0));
}

TEST_F(EeTimersTest, RegisterWritesReachTheTimers)
{
    t0().remainder = 5;
    // COUNT keeps 16 bits, and writing it also discards the carried fraction.
    m->writeIORegister(0x10000000, 0x12345);
    EXPECT_EQ(t0().count, 0x2345u);
    EXPECT_EQ(t0().remainder, 0u);
    m->writeIORegister(0x10000020, 0x1FFFF);
    EXPECT_EQ(t0().compare, 0xFFFFu);

    t0().mode = cue | equf | ovff;
    t0().remainder = 7;
    m->writeIORegister(0x10000010, cue | equf);  // write one to clear EQUF, keep OVFF
    EXPECT_EQ(t0().mode, cue | ovff);
    // The clock selection did not change, so the fraction is kept.
    EXPECT_EQ(t0().remainder, 7u);
    m->writeIORegister(0x10000010, cue | 1);  // the clock changes: the fraction goes
    EXPECT_EQ(t0().remainder, 0u);

    m->writeIORegister(0x10001030, 0x77);  // timer 2 has no HOLD
    EXPECT_EQ(m->timers[2].hold, 0u);
    // The value is still stored as an ordinary register and reads back, although the timer ignores
    // it.
    EXPECT_EQ(m->readIORegister(0x10001030), 0x77u);
    m->writeIORegister(0x10000830, 0x1ABCD);
    EXPECT_EQ(m->readIORegister(0x10000830), 0xABCDu);
}

TEST_F(EeTimersTest, RegisterReadRules)
{
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t stored;
        uint32_t read;
        uint32_t storedAfter;
    };
    // Read and storedAfter are separate because some rules change only the value returned, as for
    // IPU_CTRL, while reading a CHCR also clears bit 0x100 in the stored register.
    const Case cases[] = {
        {"DMA CHCR reads as finished", 0x1000A000, 0x104, 0x4, 0x4},
        {"IPU_CTRL hides busy", 0x10002010, 0x80000003, 0x3, 0x80000003},
        {"IPU_BP", 0x10002020, 0x42, 0x42, 0x42},
        {"IPU span without a register", 0x10002004, 0x9, 0, 0x9},
        {"SIF word", 0x1000F230, 0, 0x60000, 0},
        {"SIF status", 0x1000F240, 0x1, 0xF0000002, 0x1},
        {"other SIF register", 0x1000F200, 0x5, 0, 0x5},
        {"0x10000200 range", 0x10000280, 0x5, 0, 0x5},
        {"plain register", 0x1000E010, 0x5, 0x5, 0x5},
        {"D_CTRL keeps its RCYC bit", 0x1000E000, 0x105, 0x105, 0x105},
        {"outside the I/O window", 0x11000000, 0x5, 0x5, 0x5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored directly in the map, so that no write rule can alter the value first.
        m->ioRegisters[c.address] = c.stored;
        EXPECT_EQ(m->readIORegister(c.address), c.read);
        EXPECT_EQ(m->ioRegisters[c.address], c.storedAfter);
    }

    // Absent registers read 0; only the IPU and CHCR rules create entries.
    m->ioRegisters.clear();
    EXPECT_EQ(m->readIORegister(0x10003810), 0u);
    EXPECT_EQ(m->readIORegister(0x10002030), 0u);
    EXPECT_EQ(m->readIORegister(0x10009000), 0u);
    EXPECT_EQ(m->ioRegisters.size(), 2u);

    m->gsPrivileged[kGsCsr] = 0x1122334455667788ull;
    // The 64-bit register is read in halves, the low word at the base address and the high word at
    // +4.
    EXPECT_EQ(m->readIORegister(0x12001000), 0x55667788u);
    EXPECT_EQ(m->readIORegister(0x12001004), 0x11223344u);
    EXPECT_EQ(m->readIORegister(0x12001020), 0u);
}

TEST_F(EeTimersTest, GifStatIsComposed)
{
    m->ioRegisters[kGifStat] = 0x1F00000F | 0x100;
    m->ioRegisters[kGifMode] = 0x7;
    m->ioRegisters[kGifCtrl] = 0xF;
    m->path3Masked = true;
    // The low bits are put together from several places: 0x5 from GIF_MODE, 0x8 from GIF_CTRL and
    // 0x2 from path3Masked.
    EXPECT_EQ(m->readIORegister(kGifStat), 0x1F000100u | 0x5 | 0x8 | 0x2);
    m->advanceTimers(1);  // time drains the FIFO count
    EXPECT_EQ(m->readIORegister(kGifStat) & 0x1F000000u, 0u);

    m->ioRegisters.clear();
    m->path3Masked = false;
    EXPECT_EQ(m->readIORegister(kGifStat), 0u);
    // Composing the value must not create entries for the registers it looks at.
    EXPECT_TRUE(m->ioRegisters.empty());
}
