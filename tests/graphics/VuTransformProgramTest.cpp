// A recompiled guest program uploads the transform microprogram by VIF1 MPG,
// unpacks two batches into the TOPS double buffer and starts each with MSCAL;
// the interpreter's XGKICK packets equal the reference the guest computes and
// sends on PATH3, with and without the VIF1 worker. Without the worker, a
// D-bit stop under the guest's FBRST enable shows in its VPU_STAT. The CPU
// back end draws the same frame from the PATH1 packets as from PATH3.
#include "GifPacketBuilder.h"
#include "GifPacketRecorder.h"
#include "kernel/EeKernel.h"
#include "RecordingStubs.h"
#include "GuestProgramRun.h"
#include "VuTransformTestStubs.h"
#include "PS2Memory.h"
#include "graphics/PS2GsDevice.h"
#include "graphics/Vif1Worker.h"
#include "HostInstall.h"
#include "Vu1Runner.h"
#include "graphics/GraphicsHooks.h"
#include "vu_transform_module_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using gif_record::Bytes;
using gif_record::Packet;

struct TransformRun {
    std::vector<int> events;
    std::vector<Packet> hooked;
    std::vector<Bytes> device;
    float batchPositionX[2] = {};  // vertex 1 of each batch in VU1 data memory
    bool halted = true;
};

TransformRun runProgram(bool withWorker, bool recompiler = false)
{
    TransformRun out;
    recording_stubs::events.clear();
    auto runtime = guest_program::loadProgram(guest_module_vu_transform_module::moduleDescriptor, VU_TRANSFORM_ELF);
    if (!runtime)
        return out;
    // The game layer's choice: the built-in recompiler unless LY1_VU1=interp.
    if (recompiler)
        lyr::installVu1(*runtime, lyr::builtInVuJit());

    gif_record::GifPacketRecorder packets(*runtime);
    guest_program::RunawayStop runaway(*runtime);

    runtime->eeKernel().setVblankPeriod(guest_program::kShortVblankPeriodNs);
    if (withWorker)
        Vif1Worker::start(&runtime->memory);
    guest_program::runScheduler(*runtime);
    Vif1Worker::waitIdle();
    Vif1Worker::stop();
    EXPECT_FALSE(runaway.reached());
    out.hooked = packets.hooked;
    out.device = packets.device;
    out.events = recording_stubs::events;
    std::memcpy(out.batchPositionX, runtime->memory.vu1Data + 0x11 * 16, 4);
    std::memcpy(out.batchPositionX + 1, runtime->memory.vu1Data + 0x191 * 16, 4);
    out.halted = runtime->vu1Interpreter.halted();
    setVu1RunHook(nullptr);
    setVu1MemoryHook(nullptr);
    return out;
}

Bytes joined(const std::vector<Packet>& packets, uint32_t path)
{
    Bytes all;
    for (const Packet& p : packets)
        if (p.path == path)
            all.insert(all.end(), p.data.begin(), p.data.end());
    return all;
}

// GS memory after a fresh device with the CPU back end draws one path's
// packets into a 256-wide C_32 frame at page 0 (no Z writes, Z test always).
Bytes drawnGsMemory(const std::vector<Packet>& packets, uint32_t path)
{
    using namespace giftest;
    std::vector<uint8_t> vram(0x400000);
    uint64_t privileged[kGsPrivilegedCount] = {};
    PS2GsDevice device;
    device.attachMemory(vram.data(), vram.size(), privileged);
    std::unique_ptr<GSRasterBackend> cpu;
    device.ensureCpuBackend(cpu);
    constexpr uint64_t kZbufNoWrite = uint64_t(0x100) | uint64_t(1) << 32;
    constexpr uint64_t kZTestAlways = uint64_t(1) << 16 | uint64_t(1) << 17;
    GifPacketBuilder setup;
    setup.ad({{0x4C, frame(0, 4, 0)}, {0x4E, kZbufNoWrite}, {0x40, scissor(0, 255, 0, 255)}, {0x47, kZTestAlways},
              {0x18, 0}},
             true);
    device.processGifPacket(setup.data(), setup.size());
    for (const Packet& p : packets)
        if (p.path == path)
            device.processGifPacket(p.data.data(), uint32_t(p.data.size()));
    device.backend()->flush();
    Bytes image;
    device.backend()->copyVram(image);
    return image;
}

// Pixels of the 256x256 frame (its first 32 pages) that are not black.
size_t litPixels(const Bytes& image)
{
    size_t lit = 0;
    for (size_t i = 0; i + 4 <= 256 * 256 * 4 && i + 4 <= image.size(); i += 4)
        lit += (image[i] | image[i + 1] | image[i + 2]) != 0;
    return lit;
}

}  // namespace

TEST(VuTransformProgram, XgkickPacketsEqualTheGuestsPath3Reference)
{
    const TransformRun run = runProgram(false);
    EXPECT_FALSE(run.halted);
    // Two kicks, one per batch, before the reference chain.
    ASSERT_GE(run.hooked.size(), 3u);
    EXPECT_EQ(run.hooked[0].path, 1u);
    EXPECT_EQ(run.hooked[1].path, 1u);
    EXPECT_EQ(run.hooked[0].data.size(), 16u + 3 * 32);
    const Bytes path1 = joined(run.hooked, 1);
    const Bytes path3 = joined(run.hooked, 3);
    ASSERT_EQ(path1.size(), 2u * (16 + 3 * 32));
    EXPECT_EQ(path1, path3);
    // The batches went to the two halves of the double buffer.
    EXPECT_EQ(run.batchPositionX[0], 10.0f);
    EXPECT_EQ(run.batchPositionX[1], 30.0f);
    // The D-stop program ran last, with the guest's FBRST enable: VPU_STAT bit 9.
    constexpr int kDStopped = vu_transform_test_stubs::kVpuStatEventBase + 1;
    EXPECT_EQ(run.events, (std::vector<int>{1, kDStopped, 2}));
}

TEST(VuTransformProgram, TheVif1WorkerGivesTheSamePackets)
{
    const TransformRun inPlace = runProgram(false);
    const TransformRun onWorker = runProgram(true);
    EXPECT_EQ(onWorker.hooked, inPlace.hooked);
    EXPECT_EQ(onWorker.device, inPlace.device);
    // The worker leaves the guest context alone: no stop enable, no stop bit.
    EXPECT_EQ(onWorker.events,
              (std::vector<int>{1, vu_transform_test_stubs::kVpuStatEventBase, 2}));
}

TEST(VuTransformProgram, TheCpuBackEndDrawsTheSameFrameFromPath1AsFromPath3)
{
    for (bool withWorker : {false, true}) {
        SCOPED_TRACE(withWorker ? "VIF1 worker" : "in place");
        const TransformRun run = runProgram(withWorker);
        const Bytes fromPath1 = drawnGsMemory(run.hooked, 1);
        const Bytes fromPath3 = drawnGsMemory(run.hooked, 3);
        ASSERT_FALSE(fromPath1.empty());
        EXPECT_GT(litPixels(fromPath1), 0u);
        EXPECT_TRUE(fromPath1 == fromPath3);
    }
}

// The same program with VU1 on the recompiler, on the GameThread and on the
// VIF1 worker: the PATH1 packets and the GS memory they draw are the
// interpreter's.
TEST(VuTransformProgram, TheRecompilerGivesTheInterpretersPackets)
{
    const TransformRun oracle = runProgram(false);
    for (bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "VIF1 worker" : "GameThread");
        (void)calibrateTsc();
        const TransformRun run = runProgram(worker, true);
        const Vu1Stats stats = calibrateTsc();
        EXPECT_GE(stats.runs, 2u) << "the batches ran on the recompiler";
        const Bytes path1 = joined(run.hooked, 1);
        ASSERT_EQ(path1.size(), 2u * (16 + 3 * 32));
        EXPECT_EQ(path1, joined(oracle.hooked, 1));
        EXPECT_EQ(drawnGsMemory(run.hooked, 1), drawnGsMemory(oracle.hooked, 1));
    }
}
