// cdvdman for IRX modules: reads from a disc image, their error-48 cases, the
// completion flag and the callback delivered 128 cycles later.
#include "FakeIopHost.h"
#include "IopAsm.h"
#include "iop/IopEmulatorImpl.h"

#include <gtest/gtest.h>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using namespace iop_asm;

namespace {

// Drives cdvdman's functions directly by index, with a disc image held in the fake host's file
// map. The host names the image for runtime path kind 2, and call() loads the argument registers,
// runs the handler and returns v0. Completion is observed in two steps: the handler leaves a
// pending callback, which the test queues, and the emulator then runs until it is due.
struct ImageHost : iop_test::FakeIopHost {
    std::string runtimePath(uint32_t kind) override { return kind == 2 ? "fake/disc.iso" : std::string(); }
};

struct Cdvdman : ::testing::Test {
    ImageHost host;
    // The order of these members matters: the emulator is created with host, and impl and bus
    // refer into the emulator.
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();
    IopBus& bus = impl.bus;
    IopCpuContext context;

    void SetUp() override
    {
        std::vector<uint8_t> image(4 * IopCdvdman::kSectorSize);
        // Sector n is filled with n + 1, so a byte read back tells which sector it came from.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i / IopCdvdman::kSectorSize + 1);
        host.files["disc.iso"] = image;
    }
    uint32_t call(uint32_t index, std::initializer_list<uint32_t> args)
    {
        int n = reg::a0;
        // The context is kept between calls, so an argument left out still holds its earlier
        // value.
        for (uint32_t a : args)
            context.gpr[n++] = a;
        EXPECT_TRUE(impl.cdvdman.handleCdvdman(index, context)) << index;
        return context.gpr[reg::v0];
    }
    // Allocating marks the bytes as written, which a read target needs; an unwritten address is
    // one of the failures tested.
    uint32_t buffer(uint32_t sectors) { return bus.heap().allocate(sectors * IopCdvdman::kSectorSize, 16); }
};

}  // namespace

TEST_F(Cdvdman, ReadsTheImageAndFailsWithError48)
{
    const uint32_t target = buffer(2);
    ASSERT_NE(target, 0u);
    EXPECT_EQ(call(6, {1, 2, target, 0}), 1u);
    EXPECT_EQ(bus.read8(target), 2u);
    EXPECT_EQ(bus.read8(target + IopCdvdman::kSectorSize), 3u);
    EXPECT_EQ(call(8, {}), 0u);
    // The image has four sectors, so two from sector 3 run past it.
    struct Case {
        uint32_t sector, count, address;
    } failures[] = {{3, 2, target}, {0, 1025, target}, {0, 1, 0x1E0000}};  // past the end, too many, unwritten
    for (const Case& c : failures) {
        EXPECT_EQ(call(6, {c.sector, c.count, c.address, 0}), 0u) << c.count;
        EXPECT_EQ(call(8, {}), 48u);
    }
    EXPECT_EQ(call(7, {5}), 1u);
    EXPECT_EQ(call(8, {}), 0u);
    EXPECT_EQ(call(10, {0x3000, 0x3100}), 0u);  // no disc folder: nothing found
    // Bypasses call(), which expects the index to be handled.
    EXPECT_FALSE(impl.cdvdman.handleCdvdman(9, context));
}

TEST_F(Cdvdman, CallbacksArrive128CyclesLaterAndTheFlagIdIsStable)
{
    // Callback: stores its a0 at 0x3F00.
    place(bus, 0x2000, {lui(8, 0), ori(8, 8, 0x3F00), sw(4, 8, 0), jr(31), addiu(0, 0, 0)});
    const uint32_t flag = call(50, {uint32_t(-11), 0});
    EXPECT_NE(flag, 0u);
    EXPECT_EQ(call(50, {uint32_t(-11), 0}), flag);
    EXPECT_EQ(call(37, {0x2000}), 0u);
    // Setting a callback returns the one before it: zero the first time, then 0x2000.
    EXPECT_EQ(call(37, {0x2000}), 0x2000u);

    struct Case {
        uint32_t index;
        std::initializer_list<uint32_t> args;
        uint32_t reason;
    } cases[] = {{6, {0, 0, 0, 0}, 1}, {7, {3}, 4}};
    for (const Case& c : cases) {
        // Without this, the reason left by the previous case could hide a callback that never ran.
        bus.write32(0x3F00, 0);
        IopCpuContext clear;
        clear.gpr[reg::a0] = flag;
        impl.threads.handleThevent(8, clear);
        IopCpuContext caller;
        int n = reg::a0;
        for (uint32_t a : c.args)
            caller.gpr[n++] = a;
        EXPECT_TRUE(impl.cdvdman.handleCdvdman(c.index, caller));
        // The handler was called outside the emulator's run, so the test moves the callback to the
        // queue itself.
        const IopPendingCdCallback pending = impl.cdvdman.takePendingCallback();
        ASSERT_TRUE(pending.pending);
        impl.queueCallback({pending.function, pending.gp, pending.reason});
        EXPECT_FALSE(impl.cdvdman.takePendingCallback().pending);
        EXPECT_EQ(impl.callbackQueue.begin()->first, impl.time + 128);
        // At 127 cycles the callback is one short of due; two more carry the clock past 128.
        front->runCycles(127);
        EXPECT_EQ(bus.read32(0x3F00), 0u);
        front->runCycles(2);
        EXPECT_EQ(bus.read32(0x3F00), c.reason);
        EXPECT_EQ(impl.threads.eventFlagTable().at(int32_t(flag)).pattern & 0x29, 0x29u);
    }
}
