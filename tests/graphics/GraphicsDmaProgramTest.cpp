// A recompiled guest program builds a VIF1 chain and a GIF chain and starts
// them by CHCR stores; the packets, VU1 starts, VU1 memory and DMAC handler
// calls it causes are the same with and without the VIF1 worker.
#include "GifPacketRecorder.h"
#include "kernel/EeKernel.h"
#include "RecordingStubs.h"
#include "GuestProgramRun.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/Vif1Worker.h"
#include "graphics_dma_module_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace {

using gif_record::Bytes;
using gif_record::Packet;

struct Vu1Start {
    uint32_t pc, top, itop;
    uint64_t generation;
    bool operator==(const Vu1Start&) const = default;
};

struct ProgramRun {
    std::vector<int> events;
    std::vector<Packet> hooked;
    std::vector<Bytes> device;
    std::vector<Vu1Start> starts;
    Bytes vu1Data;
    Bytes vu1Code;
    uint64_t generation = 0;
};

ProgramRun runProgram(bool withWorker)
{
    ProgramRun out;
    recording_stubs::events.clear();
    auto runtime = guest_program::loadProgram(guest_module_graphics_dma_module::moduleDescriptor, GRAPHICS_DMA_ELF);
    if (!runtime)
        return out;

    gif_record::GifPacketRecorder packets(*runtime);
    setVu1RunHook([&](const vaxo::host::Vu1Run& run) {
        std::lock_guard lock(packets.mutex);
        out.starts.push_back({run.pc, run.top, run.itop, run.generation});
        return 0u;
    });
    guest_program::RunawayStop runaway(*runtime);

    runtime->eeKernel().setVblankPeriod(guest_program::kShortVblankPeriodNs);
    if (withWorker)
        Vif1Worker::start(&runtime->memory);
    guest_program::runScheduler(*runtime);
    Vif1Worker::waitIdle();
    Vif1Worker::stop();
    setVu1RunHook(nullptr);
    EXPECT_FALSE(runaway.reached());

    out.hooked = packets.hooked;
    out.device = packets.device;
    out.events = recording_stubs::events;
    out.vu1Data.assign(runtime->memory.vu1Data, runtime->memory.vu1Data + kVu1MemorySize);
    out.vu1Code.assign(runtime->memory.vu1Code, runtime->memory.vu1Code + 32);
    out.generation = runtime->memory.vu1CodeGeneration.load();
    return out;
}

uint32_t word(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace

TEST(GraphicsDmaProgram, ChainsStartedByTheGuestReachEveryConsumer)
{
    const ProgramRun run = runProgram(false);

    // Each CHCR store completes its channel and runs the handler before the
    // guest goes on.
    EXPECT_EQ(run.events, (std::vector<int>{101, 1, 102, 2, 101, 3, 2, 1}));

    // The GIF packet was held while MSKPATH3 masked PATH3: the DIRECT of the
    // second VIF1 chain comes first, on the hook and on the device.
    ASSERT_EQ(run.hooked.size(), 2u);
    EXPECT_EQ(run.hooked[0].path, 2u);
    EXPECT_EQ(word(run.hooked[0].data, 16), 0xABCDu);
    EXPECT_EQ(run.hooked[1].path, 3u);
    EXPECT_EQ(word(run.hooked[1].data, 16), 0x55555555u);
    ASSERT_EQ(run.device.size(), 2u);
    EXPECT_EQ(run.device[0], run.hooked[0].data);
    EXPECT_EQ(run.device[1], run.hooked[1].data);

    // Two MSCALs with the double buffer flipping; no MPG between them.
    ASSERT_EQ(run.starts.size(), 2u);
    EXPECT_EQ(run.starts[0].top, 0x200u);
    EXPECT_EQ(run.starts[1].top, 0x300u);
    EXPECT_EQ(run.starts[0].generation, run.starts[1].generation);
    EXPECT_EQ(run.starts[0].generation, run.generation);

    EXPECT_EQ(word(run.vu1Data, 0x100), 0x1000u);
    EXPECT_EQ(word(run.vu1Data, 0x11C), 0x1007u);
    EXPECT_EQ(word(run.vu1Code, 0), 0x11111111u);
    EXPECT_EQ(word(run.vu1Code, 12), 0x44444444u);
}

TEST(GraphicsDmaProgram, TheVif1WorkerGivesTheSameResults)
{
    const ProgramRun inPlace = runProgram(false);
    const ProgramRun onWorker = runProgram(true);
    EXPECT_EQ(onWorker.events, inPlace.events);
    EXPECT_EQ(onWorker.hooked, inPlace.hooked);
    EXPECT_EQ(onWorker.device, inPlace.device);
    EXPECT_EQ(onWorker.starts, inPlace.starts);
    EXPECT_TRUE(onWorker.vu1Data == inPlace.vu1Data);
    EXPECT_TRUE(onWorker.vu1Code == inPlace.vu1Code);
}
