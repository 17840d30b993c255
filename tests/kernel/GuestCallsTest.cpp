// Guest calls on behalf of host code: queued frames, pushed frames, their
// invocation stacks and continuations, and host-call threads.
#include "ElfLoader.h"
#include "kernel/EeKernel.h"
#include "KernelFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace kernel_test;
using lyr_test::kModuleBase;

namespace {

constexpr uint32_t kHandler = kModuleBase + 0x10;
constexpr uint32_t kPusher = kModuleBase + 0x20;
constexpr uint32_t kMainCode = kModuleBase + 0x30;
constexpr uint32_t kMainAfter = kModuleBase + 0x34;
constexpr uint32_t kTakesStack = kModuleBase + 0x40;
constexpr uint32_t kStops = kModuleBase + 0x50;

std::vector<std::string> trace;

std::string hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
}

// A guest handler: records its argument, depth and stack, answers a0 * 2.
void handler(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = runtime->eeKernel();
    trace.push_back("handler a0=" + std::to_string(ctx->gpr[guest_reg::a0].s64[0]) + " depth=" +
                    std::to_string(kernel.currentThread()->callFrames.size()) + " sp=" +
                    hex(ctx->gpr[guest_reg::sp].u32[0]) + " active4=" +
                    std::to_string(kernel.hasActiveGuestCall(kCallSyscallHandler, 0x3C)));
    ctx->gpr[guest_reg::v0].s64[0] = ctx->gpr[guest_reg::a0].s64[0] * 2;
    ctx->pc = 0;
}

// A callee that pushes another frame on its own thread, like a stub would.
void pusher(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    trace.push_back("pusher sp=" + hex(ctx->gpr[guest_reg::sp].u32[0]));
    ctx->pc = 0;
    GuestCallFrame frame;
    frame.kind = kCallSyscallHandler;
    frame.tag = 0x3C;
    resetR5900Context(frame.context);
    frame.context.pc = kHandler;
    frame.context.gpr[guest_reg::a0].s64[0] = 21;
    frame.continuation = [](const R5900Context& callee, R5900Context& caller) {
        trace.push_back("pushed result=" + std::to_string(callee.gpr[guest_reg::v0].s64[0]));
        caller.gpr[guest_reg::v0] = callee.gpr[guest_reg::v0];
    };
    runtime->eeKernel().pushGuestCall(std::move(frame));
}

// Main's code: when entered, queues three handler calls and yields; when
// resumed after them, stops the run.
void mainCode(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = runtime->eeKernel();
    if (ctx->pc == kMainAfter) {
        trace.push_back("main resumes v0=" + std::to_string(ctx->gpr[guest_reg::v0].s64[0]));
        runtime->requestStop();
        return;
    }
    for (int i = 1; i <= 3; ++i) {
        GuestCallFrame frame;
        frame.kind = kCallInterruptHandler;
        resetR5900Context(frame.context);
        frame.context.pc = kHandler;
        frame.context.gpr[guest_reg::a0].s64[0] = i;
        frame.continuation = [i](const R5900Context& callee, R5900Context&) {
            trace.push_back("done " + std::to_string(i) + " v0=" + std::to_string(callee.gpr[guest_reg::v0].s64[0]));
        };
        kernel.queueGuestCall(std::move(frame));
    }
    ctx->gpr[guest_reg::v0].s64[0] = 7;
    ctx->pc = kMainAfter;
}

// A short-lived thread: takes an invocation stack, as an interrupt handler
// running on it would, then exits and deletes itself.
void takesStackAndLeaves(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    trace.push_back(hex(runtime->eeKernel().allocInvocationStack()));
    runtime->eeKernel().exitCurrentThread(true);
}

void stops(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    runtime->eeKernel().requestStop();
}

class GuestCallsTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        trace.clear();
        setFunction(kHandler, handler);
        setFunction(kPusher, pusher);
        setFunction(kMainCode, mainCode);
        setFunction(kMainAfter, mainCode);
        setFunction(kTakesStack, takesStackAndLeaves);
        setFunction(kStops, stops);
    }
};

TEST_F(GuestCallsTest, QueuedFramesRunInOrderOnOneStackBeforeTheThreadGoesOn)
{
    thread(1).context.pc = kMainCode;
    kernel->runScheduler();
    const std::string stack = hex(0x3FFFFF0);
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "handler a0=1 depth=1 sp=" + stack + " active4=0", "done 1 v0=2",
                         "handler a0=2 depth=1 sp=" + stack + " active4=0", "done 2 v0=4",
                         "handler a0=3 depth=1 sp=" + stack + " active4=0", "done 3 v0=6", "main resumes v0=7"}));
}

TEST_F(GuestCallsTest, APushedFrameRunsAtOnceOnTheNextStackAndHandsBackItsResult)
{
    // With no thread ready, a queued frame runs on a host-call thread.
    kernel->readyQueues[0].clear();
    thread(1).status = kThreadDormant;
    GuestCallFrame frame;
    resetR5900Context(frame.context);
    frame.context.pc = kPusher;
    frame.continuation = [this](const R5900Context&, R5900Context&) { runtime->requestStop(); };
    kernel->queueGuestCall(std::move(frame));

    kernel->runScheduler();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0], "pusher sp=" + hex(0x3FFFFF0));
    EXPECT_EQ(trace[1], "handler a0=21 depth=2 sp=" + hex(0x3FFBFF0) + " active4=1");
    EXPECT_EQ(trace[2], "pushed result=42");
    EXPECT_LT(kernel->currentThreadId(), 0);
    EXPECT_TRUE(thread(-1).callFrames.empty());
    EXPECT_EQ(thread(-1).context.gpr[guest_reg::v0].s64[0], 0);  // the pusher's own frame took the result
}

TEST_F(GuestCallsTest, InvocationStacksNeedACurrentThreadAndRunOut)
{
    EXPECT_THROW(kernel->allocInvocationStack(), std::logic_error);
    EeThread& main = runMain();
    EXPECT_EQ(kernel->allocInvocationStack(), 0x3FFFFF0u);
    EXPECT_EQ(kernel->allocInvocationStack(), 0x3FFFFF0u);  // same thread and depth
    // 64 keys fit the stack region [0x3F00000, 0x4000000); the 65th does not.
    for (int depth = 1; depth < 64; ++depth) {
        main.callFrames.emplace_back();
        ASSERT_EQ(kernel->allocInvocationStack(), 0x4000000u - 0x4000u * uint32_t(depth) - 16) << depth;
    }
    main.callFrames.emplace_back();
    EXPECT_THROW(kernel->allocInvocationStack(), std::runtime_error);
}

TEST_F(GuestCallsTest, ShortLivedThreadsHandTheirInvocationStacksOn)
{
    // Far more threads than the stack region holds stacks come and go, each
    // under a new id; a deleted thread's stack serves the next one.
    int32_t old = 0;
    ASSERT_EQ(kernel->changePriority(1, 50, false, old), 0);
    for (int i = 0; i < 100; ++i) {
        thread(1).context.pc = kStops;
        createAndStart(5, kTakesStack);
        kernel->stopRequested = 0;
        kernel->switchRequested = 1;  // main, current from the last run, gives way
        ASSERT_NO_THROW(kernel->runScheduler()) << i;
    }
    ASSERT_EQ(trace.size(), 100u);
    for (const std::string& sp : trace)
        EXPECT_EQ(sp, hex(0x3FFFFF0));

    // The last one's stack serves the next new key, a live thread's too.
    runMain();
    EXPECT_EQ(kernel->allocInvocationStack(), 0x3FFFFF0u);
    EXPECT_TRUE(kernel->spareInvocationStacks.empty());
}

TEST_F(GuestCallsTest, APushInsideANoYieldScopeAborts)
{
    runMain();
    EXPECT_DEATH(
        {
            NoYieldScope scope(kernel);
            kernel->pushGuestCall(GuestCallFrame{});
        },
        "invocation inside a NoYieldScope");
    EXPECT_DEATH(
        {
            NoYieldScope scope(kernel);
            kernel->sleepThread();
        },
        "thread wait inside a NoYieldScope");
}

}  // namespace
