/*
 * Follows a runtime from construction through initialize and core binding to its destruction, and
 * then through VU1 starts. Tests that check the teardown give the runtime an inner scope and look
 * at the window, the audio device or a log after it closes. Binding depends on order:
 * syncCoreSubsystems fails until guest memory has been initialized. The VU1 tests use the shared
 * fixture, which has done both, enter through the memory's start and continue hooks, and read the
 * outcome from the context's vpuStat.
 */
#include "kernel/EeKernel.h"
#include "RuntimeFixture.h"

#include "graphics/GraphicsHooks.h"
#include "raylib.h"
#include "RuntimeHotPaths.h"
#include "stubs/IopSoundBank.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace lyr_test;

namespace {

// A host front end that records what the runtime asks of it.
class ScriptedHost : public PS2Runtime::HostFrontend {
public:
    // The log is borrowed, and even the destructor writes to it, so it must outlive the runtime
    // that owns this front end.
    explicit ScriptedHost(bool answer, std::vector<std::string>* log) : answer_(answer), log_(log) {}
    ~ScriptedHost() override { log_->push_back("destroyed"); }
    bool initialize(PS2Runtime& runtime, const char* title) override
    {
        log_->push_back(std::string("initialize ") + title);
        // Looked at during the call, because afterwards nobody could tell whether memory was bound
        // before the front end was asked or only later.
        memoryWasReady = runtime.memory.rdram != nullptr && runtime.boundRdram == runtime.memory.rdram;
        return answer_;
    }
    bool runFrame(PS2Runtime&) override { return false; }
    void shutdown(PS2Runtime&) override { log_->push_back("shutdown"); }

    bool memoryWasReady = false;

private:
    bool answer_;
    std::vector<std::string>* log_;
};

void useHeadlessSdl()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace

TEST(RuntimeLifecycle, MainContextStartsWithTheResetValues)
{
    PS2Runtime runtime;
    R5900Context expected;
    // Clearing the bytes also clears any padding, so the whole object can be compared with memcmp.
    // A field that is not set below is thereby expected to be zero.
    std::memset(&expected, 0, sizeof(expected));
    expected.vf[0].f[3] = 1.0f;
    expected.q = 1.0f;
    for (float& lane : expected.vuUnitVector.f)
        lane = 1.0f;
    expected.random = 47;
    expected.status = 0x10001;
    expected.prid = 0x2E20;
    EXPECT_EQ(std::memcmp(&runtime.context, &expected, sizeof(expected)), 0);

    EXPECT_EQ(runtime.heapEnd, 0x2000000u);
    EXPECT_EQ(runtime.missingTargetPolicy, 1u);
    EXPECT_FALSE(runtime.isStopRequested());
    EXPECT_EQ(runtime.stackAllocator.lowBound(), 0x3F00000u);
    EXPECT_EQ(runtime.stackAllocator.top(), 0x4000000u);
    EXPECT_EQ(&runtime.eeKernel(), runtime.kernel.get());
    // The IOP core services are in from construction: the IOP heap and RAM answer.
    EXPECT_EQ(runtime.allocIopHeap(64, 16), 0x120000u);
    uint8_t byte = 7;
    EXPECT_TRUE(runtime.writeIopMemory(0, &byte, 1));
    EXPECT_TRUE(runtime.readIopMemory(0x80000000, &byte, 1));
    EXPECT_TRUE(runtime.clearIopMemory(0, 1));
    EXPECT_TRUE(runtime.isIopRangeValid(0, 1));
    // Two bytes from 0x1FFFFF end at 0x200001, one past the 2 MB of IOP RAM, so a range that
    // starts inside it is still refused.
    EXPECT_FALSE(runtime.isIopRangeValid(0x1FFFFF, 2));
    EXPECT_FALSE(runtime.freeIopHeap(0));
    EXPECT_TRUE(runtime.freeIopHeap(0x120000));
    // With the IOP side taken away the same calls must fail quietly: 0 for an allocation, false
    // for a read.
    runtime.setIopSide(nullptr);
    EXPECT_EQ(runtime.allocIopHeap(64, 16), 0u);
    EXPECT_FALSE(runtime.readIopMemory(0, &byte, 1));
}

TEST(RuntimeLifecycle, HostFrontendDecidesTheResult)
{
    for (bool answer : {true, false}) {
        std::vector<std::string> log;
        {
            PS2Runtime runtime;
            runtime.hiddenWindow = true;
            // Left unmuted, so that a closed audio device is due to the front end and not to the
            // mute setting.
            runtime.muteAudio = false;
            auto host = std::make_unique<ScriptedHost>(answer, &log);
            ScriptedHost* seen = host.get();
            runtime.hostFrontend = std::move(host);
            EXPECT_EQ(runtime.initialize("Vaxo | test"), answer);
            EXPECT_TRUE(seen->memoryWasReady);
            // With a front end the runtime opens nothing of its own.
            EXPECT_FALSE(IsWindowReady());
            EXPECT_FALSE(IsAudioDeviceReady());
            EXPECT_FALSE(runtime.soundBank.audioReady());
        }
        // A runtime that never ran still shuts its front end down, once, even
        // after a failed initialize: the front end's threads must not outlive it.
        EXPECT_EQ(log, (std::vector<std::string>{"initialize Vaxo | test", "shutdown", "destroyed"}));
    }
}

TEST(RuntimeLifecycle, BuiltInWindowOpensAndCloses)
{
    useHeadlessSdl();
    {
        PS2Runtime runtime;
        runtime.hiddenWindow = true;
        ASSERT_TRUE(runtime.initialize("Vaxo | built-in"));
        EXPECT_TRUE(IsWindowReady());
        EXPECT_EQ(GetScreenWidth(), 640);
        EXPECT_EQ(GetScreenHeight(), 448);
        EXPECT_TRUE(IsAudioDeviceReady());
        EXPECT_TRUE(runtime.soundBank.audioReady());
        EXPECT_NE(runtime.memory.rdram, nullptr);
    }
    // raylib has one window and one audio device per process, so the first runtime must have
    // closed both before the next one can open its own.
    EXPECT_FALSE(IsWindowReady());
    EXPECT_FALSE(IsAudioDeviceReady());

    {
        PS2Runtime muted;
        muted.hiddenWindow = true;
        // Muting must leave out only the audio device: initialize still succeeds.
        muted.muteAudio = true;
        ASSERT_TRUE(muted.initialize("muted"));
        EXPECT_FALSE(IsAudioDeviceReady());
        EXPECT_FALSE(muted.soundBank.audioReady());
    }
    EXPECT_FALSE(IsWindowReady());
}

TEST(RuntimeLifecycle, NeverInitialisedRuntimeTearsDownQuietly)
{
    // The capture spans the whole scope, so a message from the destructor would be caught too.
    // This runtime has neither guest memory nor a window to release.
    testing::internal::CaptureStderr();
    {
        PS2Runtime runtime;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RuntimeLifecycle, StopRequestReachesTheKernel)
{
    PS2Runtime runtime;
    // One call has to reach both sides: the runtime's own flag and the kernel's, after which a
    // preemption check answers yes.
    runtime.requestStop();
    EXPECT_TRUE(runtime.isStopRequested());
    EXPECT_TRUE(runtime.eeKernel().stopRequested);
    EXPECT_TRUE(runtime.checkPreemption(32));
}

TEST(CoreBinding, BindsOnceGuestMemoryExists)
{
    PS2Runtime runtime;
    // Too early, and the failed call must leave nothing half bound: the pointers checked next are
    // still null.
    EXPECT_FALSE(runtime.syncCoreSubsystems());
    EXPECT_EQ(runtime.boundRdram, nullptr);
    EXPECT_EQ(runtime.memory.gifPacketBatch, nullptr);

    ASSERT_TRUE(runtime.memory.initialize());
    ASSERT_TRUE(runtime.syncCoreSubsystems());
    EXPECT_EQ(runtime.boundRdram, runtime.memory.rdram);
    EXPECT_EQ(runtime.gsDevice.gsMemory(), runtime.memory.gsLocalMemory);
    EXPECT_EQ(runtime.gsDevice.privilegedRegisters(), runtime.memory.gsPrivileged);
    ASSERT_EQ(runtime.memory.gifPacketBatch, &runtime.gifPacketBatch);

    // Two quadwords of zeros. They go in at the memory and are counted at the GS device, which
    // shows that the two are connected.
    const uint8_t packet[32] = {};
    runtime.memory.submitGifPacket(GifPathId::PATH3, packet, sizeof(packet), true, false);
    EXPECT_EQ(runtime.gsDevice.packetsProcessed(), 1u);

    // A second call binds nothing again: the interpreters keep their state.
    runtime.vu1Interpreter.regs.vi[1] = 5;
    EXPECT_TRUE(runtime.syncCoreSubsystems());
    EXPECT_EQ(runtime.vu1Interpreter.regs.vi[1], 5);
    EXPECT_EQ(runtime.gsDevice.packetsProcessed(), 1u);
}

TEST_F(RuntimeTest, Vu1StartsRunTheInterpreterWithTheContextsEnables)
{
    // Pair 0: a NOP pair; pair 1: upper word with the T bit.
    uint8_t* micro = runtime->memory.vu1Code;
    const uint32_t tBitUpper = 1u << 27;
    // A pair is 8 bytes with the lower word first, so the upper word of pair 1 is at 8 + 4 = 12.
    std::memcpy(micro + 12, &tBitUpper, 4);

    ctx->fbrst = 1u << 11;
    runtime->memory.vu1StartHook(0, 0x10, 0x20);
    // The mask keeps bits 9 and 10. A stop on the T bit sets bit 10 alone, so 0x400 is expected,
    // and 0 further down where the enable is off.
    EXPECT_EQ(ctx->vpuStat & 0x600, 0x400u);
    EXPECT_EQ(runtime->vu1Interpreter.regs.top, 0x10u);
    EXPECT_EQ(runtime->vu1Interpreter.regs.itop, 0x20u);

    // Without the enable the T bit does not stop the program.
    ctx->fbrst = 0;
    runtime->memory.vu1StartHook(0, 0, 0);
    EXPECT_EQ(ctx->vpuStat & 0x600, 0u);
}

TEST_F(RuntimeTest, Vu1StartsGoToTheRunHookWhenSet)
{
    std::vector<vaxo::host::Vu1Run> runs;
    setVu1RunHook([&](const vaxo::host::Vu1Run& run) {
        runs.push_back(run);
        return 0x200u;
    });
    ctx->fbrst = 0xC00;
    ctx->vpuStat = 0x400 | 0x1;
    runtime->memory.vu1StartHook(0x40, 1, 2);
    runtime->memory.vu1ContinueHook(3, 4);
    // The hook is set outside the runtime and refers to the local vector, so it must be cleared
    // before the test returns or a later start would write to a dead object.
    setVu1RunHook(nullptr);

    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].micro, runtime->memory.vu1Code);
    EXPECT_EQ(runs[0].data, runtime->memory.vu1Data);
    EXPECT_EQ(runs[0].generation, runtime->memory.vu1CodeGeneration.load());
    EXPECT_EQ(runs[0].pc, 0x40u);
    EXPECT_EQ(runs[0].mode, 0u);
    EXPECT_EQ(runs[0].status, 0xC00u);
    // A continue is given no address, so its pc is 0; mode 1 tells it apart from a start at 0.
    EXPECT_EQ(runs[1].pc, 0u);
    EXPECT_EQ(runs[1].mode, 1u);
    EXPECT_EQ(runs[1].top, 3u);
    // The hook's result replaces the old stop bits and leaves the rest: 0x401 loses 0x400, gains
    // 0x200 and keeps bit 0, which makes 0x201.
    EXPECT_EQ(ctx->vpuStat, 0x200u | 0x1);
}
