// SIF RPC on the EE side against a fake IOP side, with host functions of the
// small test module standing in for the game's servers and end functions.
#include "kernel/EeKernel.h"
#include "SifTestSupport.h"
#include "kernel/Syscalls.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace sif_test;
using lyr_test::kModuleBase;
using lyr_test::occurrences;
using ::testing::HasSubstr;

namespace {

constexpr uint32_t kServerCode = kModuleBase + 0x10;
constexpr uint32_t kEndCode = kModuleBase + 0x20;
constexpr uint32_t kMainCode = kModuleBase + 0x30;
// A second entry into mainCode, where guest thread 1 goes on after its RPC call.
constexpr uint32_t kMainAfter = kModuleBase + 0x34;
// No function is ever set at this address, which makes it an end function that cannot run.
constexpr uint32_t kNoCode = kModuleBase + 0xF0;

constexpr uint32_t kServer = 0x210000;
constexpr uint32_t kServerBuffer = 0x211000;
constexpr uint32_t kClient = 0x212000;
constexpr uint32_t kSend = 0x213000;
constexpr uint32_t kReceive = 0x214000;
constexpr uint32_t kReply = 0x215000;
constexpr uint32_t kSid = 0x1234;

// What the guest functions saw, kept global because they are plain function pointers. The start
// values -1 and -99 differ from the answers the tests expect, so a function that never ran cannot
// pass for one that did.
struct GuestTrace {
    std::vector<uint32_t> serverArgs;
    int64_t statInServer = -1;
    std::vector<uint32_t> endArgs;
    int64_t mainResult = -99;
    bool serverAnswersZero = false;
} trace;

// A std::function lets the fixture run a capturing lambda as guest code, which setFunction's plain
// pointers could not do.
std::function<void(uint8_t*, R5900Context*, PS2Runtime*)> mainBody;

// Plays the game's server: it notes its arguments, asks whether the client's call is still in
// progress, and fills two buffers with different bytes. The byte that reaches the client then
// shows which buffer was copied.
void serverCode(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    trace.serverArgs = {ctx->gpr[guest_reg::a0].u32[0], ctx->gpr[guest_reg::a1].u32[0],
                        ctx->gpr[guest_reg::a2].u32[0]};
    // The status check gets a context of its own, so its argument and its answer do not overwrite
    // the server's registers.
    R5900Context probe;
    resetR5900Context(probe);
    probe.gpr[guest_reg::a0].u64[0] = kClient;
    ps2_stubs::sceSifCheckStatRpc(rdram, &probe, runtime);
    trace.statInServer = probe.gpr[guest_reg::v0].s64[0];
    std::memset(rdram + kReply, 0xC3, 16);
    std::memset(rdram + kServerBuffer, 0xB7, 16);
    ctx->gpr[guest_reg::v0].u64[0] = trace.serverAnswersZero ? 0 : kReply;
    ctx->pc = 0;
}

// Appends rather than assigns, so an end function that ran twice would leave two entries.
void endCode(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    trace.endArgs.push_back(ctx->gpr[guest_reg::a0].u32[0]);
    ctx->pc = 0;
}

// Guest thread 1 enters here twice: first to make the call, then at kMainAfter to record the
// answer in v0 and end the run.
void mainCode(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    if (ctx->pc == kMainAfter) {
        trace.mainResult = ctx->gpr[guest_reg::v0].s64[0];
        runtime->requestStop();
        return;
    }
    // Set before the body runs, so that the RPC call finds its return point in the context if it
    // has to run guest code first.
    ctx->pc = kMainAfter;
    mainBody(rdram, ctx, runtime);
}

class SifRpcTest : public SifTest {
protected:
    void SetUp() override
    {
        SifTest::SetUp();
        // The trace is global and outlives a test, so each one starts from fresh values.
        trace = GuestTrace{};
        setFunction(kServerCode, serverCode);
        setFunction(kEndCode, endCode);
        // Both addresses lead to the same host function, which tells them apart by pc.
        setFunction(kMainCode, mainCode);
        setFunction(kMainAfter, mainCode);
        testing::internal::CaptureStdout();
        // RPC has to be initialised before a test uses it. The printed line is kept for a test to
        // check.
        rpc(ps2_syscalls::SifInitRpc, {});
        initLine = testing::internal::GetCapturedStdout();
    }

    int64_t rpc(GuestFunction fn, std::initializer_list<uint32_t> args)
    {
        setArgs(args);
        fn(rdram, &call, runtime.get());
        return v0();
    }

    // The first four arguments go in registers and the rest on the stack, from $sp+16 on. The
    // queue is the seventh argument and so sits at $sp+24.
    void registerServer(uint32_t server, uint32_t sid, uint32_t function, uint32_t queue = 0)
    {
        putWord(kStack + 16, 0);
        putWord(kStack + 20, 0);
        putWord(kStack + 24, queue);
        testing::internal::CaptureStdout();
        EXPECT_EQ(rpc(ps2_syscalls::SifRegisterRpc, {server, sid, function, kServerBuffer}), 0);
        testing::internal::GetCapturedStdout();
    }

    // A SifCallRpc made by guest thread 1's code, run by the scheduler; the
    // call context's registers and stack are the arguments.
    void callFromGuest()
    {
        mainBody = [this](uint8_t* ram, R5900Context* ctx, PS2Runtime* rt) {
            // Only the argument registers and the stack pointer are taken over. The rest of the
            // thread's context, with its own pc, stays as it is.
            for (int r : {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3, guest_reg::t0, guest_reg::t1,
                          guest_reg::t2, guest_reg::t3, guest_reg::sp})
                ctx->gpr[r] = call.gpr[r];
            ps2_syscalls::SifCallRpc(ram, ctx, rt);
        };
        // The scheduler returns once mainCode has been entered the second time and has requested
        // the stop.
        thread(1).context.pc = kMainCode;
        kernel->runScheduler();
    }

    // The id must belong to an existing semaphore, as the result of the lookup is used unchecked.
    int32_t semaCount(int32_t id) { return kernel->findSema(id)->count; }

    std::string initLine;
};

TEST_F(SifRpcTest, ACallThroughAGuestServerRunsServerThenEndFunctionAndFillsTheReceiveBuffer)
{
    struct Case {
        bool serverAnswersZero;
        uint32_t endFunction;  // as the guest passes it
        uint8_t receivedByte;
    };
    // A server answering 0 hands back its own buffer; an end function 0x10000
    // above code that has none runs the code below it.
    for (const Case& c : {Case{false, kEndCode, 0xC3}, Case{true, kEndCode + 0x10000, 0xB7}}) {
        SCOPED_TRACE(c.serverAnswersZero);
        trace = GuestTrace{};
        trace.serverAnswersZero = c.serverAnswersZero;
        // The previous pass ended with a stop request that stays set in the runtime and the
        // kernel. Both are cleared so that the scheduler can run again.
        runtime->stopRequested = false;
        kernel->stopRequested = 0;
        registerServer(kServer, kSid, kServerCode);
        EXPECT_EQ(rpc(ps2_syscalls::SifBindRpc, {kClient, kSid, 0}), 0);
        // Binding to a guest server stores the server's address at client+36 and its buffer at
        // client+20.
        EXPECT_EQ(word(kClient + 36), kServer);
        EXPECT_EQ(word(kClient + 20), kServerBuffer);
        putBytes(kSend, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        std::memset(rdram + kReceive, 0, 16);
        const int32_t sema = kernel->createSema(0, 5, 0, 0);
        // Written after the bind, because binding sets this word to -1.
        putWord(kClient + 8, uint32_t(sema));

        setArgs({kClient, 7, 0, kSend, 16, kReceive, 16, c.endFunction});
        putWord(kStack, 0x77);  // end parameter, register layout
        callFromGuest();

        // The server gets the call number, its own buffer, where the sent data is, and the send
        // size.
        EXPECT_EQ(trace.serverArgs, (std::vector<uint32_t>{7, kServerBuffer, 16}));
        // The client counts as busy while its server runs. The check further down gives 0 once the
        // call is over.
        EXPECT_EQ(trace.statInServer, 1);
        EXPECT_EQ(trace.endArgs, std::vector<uint32_t>{0x77});
        EXPECT_EQ(trace.mainResult, 0);
        // 0xC3 comes from the reply buffer the server named, 0xB7 from the server's own buffer,
        // which is used when the server answers 0.
        EXPECT_EQ(bytes(kReceive, 16), std::vector<uint8_t>(16, c.receivedByte));
        // The server block remembers the call number at +36 and the calling client at +28.
        EXPECT_EQ(word(kServer + 36), 7u);
        EXPECT_EQ(word(kServer + 28), kClient);
        EXPECT_EQ(semaCount(sema), 0);  // the end function ran instead of a signal
        EXPECT_EQ(rpc(ps2_stubs::sceSifCheckStatRpc, {kClient}), 0);
        ASSERT_FALSE(iop->requests.empty());
        // The IOP side sees the request even though a guest server handles it, and gets that
        // server's address and function with it.
        EXPECT_EQ(iop->requests.back().serverAddress, kServer);
        EXPECT_EQ(iop->requests.back().serverFunction, kServerCode);
    }
    EXPECT_EQ(initLine, "[SifInitRpc] Initialized\n");
}

TEST_F(SifRpcTest, TheLayoutOfTheLastFiveArgumentsIsChosenByTheServicesOrByPlausibility)
{
    struct Case {
        const char* what;
        uint32_t t0, t3;
        uint32_t stackEnd;  // word at $sp+28
        uint32_t answer;
        bool stack;
    };
    // An answer of 0 leaves the choice to the plausibility rule, 1 forces the registers and 2 the
    // stack. In the third row the send size 0x5000000 is too large, but the registers hold an end
    // function and the stack holds none, so the registers still win. The last two rows show the
    // services overruling what plausibility would choose.
    const Case cases[] = {
        {"registers plausible", 16, 0, 0x120000, 0, false},
        {"send size too large", 0x5000000, 0, 0x120000, 0, true},
        {"register end plausible, stack end 0", 0x5000000, 0x200000, 0, 0, false},
        {"the services pick the stack", 16, 0, 0x120000, 2, true},
        {"the services pick the registers", 0x5000000, 0, 0x120000, 1, false},
    };
    // Nobody serves kSid here, so the calls end as unhandled, and the report is kept out of the
    // test output.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        iop->queryAnswer = c.answer;
        iop->requests.clear();
        rpc(ps2_syscalls::SifBindRpc, {kClient, kSid, 0});
        // Clears the five stack arguments at $sp+16 to $sp+32, so nothing from the previous row
        // affects the choice.
        for (uint32_t i = 0; i < 5; ++i)
            putWord(kStack + 16 + 4 * i, 0);
        putWord(kStack + 16, 8);                 // send size
        // In the stack layout the send size is at +16, the receive address and size at +20 and
        // +24, and the end function at +28.
        putWord(kStack + 28, c.stackEnd);        // end function
        setArgs({kClient, 1, 0, 0, c.t0, 0, 0, c.t3});
        ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
        EXPECT_EQ(v0(), 0);
        EXPECT_EQ(iop->lastCandidates.sid, kSid);
        ASSERT_EQ(iop->requests.size(), 1u);
        // The stack always offers 8 and the registers never do, so the recorded size tells which
        // layout was used.
        EXPECT_EQ(iop->requests[0].sendSize, c.stack ? 8u : c.t0);
        EXPECT_EQ(iop->requests[0].endFunction, c.stack ? c.stackEnd : c.t3);
        // The client block keeps the chosen end function at +28.
        EXPECT_EQ(word(kClient + 28), c.stack ? c.stackEnd : c.t3);
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(SifRpcTest, AnUnhandledCallEchoesOrZeroesTheReceiveBufferAndIsReportedOncePerKind)
{
    iop->moduleLoader = [](std::string_view) { return IopModuleLoadResult{true, 3}; };
    // Registering puts the module straight into the list that the report prints, where it appears
    // under its normalised name.
    registerSifModule(3, "cdrom0:\\MODULES\\SND.IRX;1");
    std::vector<uint8_t> send(40);
    for (size_t i = 0; i < send.size(); ++i)
        send[i] = uint8_t(0x10 + i);
    putBytes(kSend, send);
    rpc(ps2_syscalls::SifBindRpc, {kClient, 0x99, 0});

    testing::internal::CaptureStderr();
    // The marker byte after the 8 received ones must survive, which proves that the reply is cut
    // to the receive size even though 16 bytes were sent.
    std::memset(rdram + kReceive, 0xEE, 16);
    setArgs({kClient, 2, 0, kSend, 16, kReceive, 8, 0});
    ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
    EXPECT_EQ(v0(), 0);
    EXPECT_EQ(bytes(kReceive, 9), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0xEE}));

    // With no data to echo the reply is zeroed, so the old bytes do not stay in the buffer.
    // Nothing is reported, as sid 0x99 with call 2 already was.
    setArgs({kClient, 2, 0, 0, 16, kReceive, 8, 0});  // same kind, no send data
    ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
    EXPECT_EQ(bytes(kReceive, 9), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xEE}));

    // A new call number counts as a new kind. It sends 40 bytes, of which the report shows the
    // first 16, and it has no receive buffer.
    setArgs({kClient, 3, 0, kSend, 40, 0, 0, 0});
    ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
    const std::string err = testing::internal::GetCapturedStderr();

    // Three calls but two reports, since the first two are of the same kind.
    EXPECT_EQ(occurrences(err, "[IOP/RPC trace:unhandled]"), 2u);
    EXPECT_THAT(err, HasSubstr("[IOP/RPC trace:unhandled] sid=0x99 rpc=0x2 pc=0x0 ra=0x0 send=0x213000/16 "
                               "recv=0x214000/8 sendBytes=[10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F] "
                               "loadedModules=[cdrom0:/modules/snd.irx]"));
    EXPECT_THAT(err, HasSubstr("rpc=0x3 pc=0x0 ra=0x0 send=0x213000/40 recv=0x0/0 sendBytes=[10 11 12 13 14 15 16 "
                               "17 18 19 1A 1B 1C 1D 1E 1F] "));
}

TEST_F(SifRpcTest, AnIopServerFillsTheReplyOrNamesAGuestFunctionWhoseBufferBecomesTheReply)
{
    // Makes the fake IOP side claim this sid. No guest server is registered for it, so binding
    // hands out a proxy block instead.
    iop->servedSids.insert(kSid);
    iop->server = [](uint8_t* ram, R5900Context&, IopRpcRequest& request) {
        IopRpcReply reply;
        reply.handled = true;
        reply.dataAddress = request.receiveAddress;  // the data is already in place
        std::memset(ram + request.receiveAddress, 0x6D, request.receiveSize);
        return reply;
    };
    putBytes(kSend, std::vector<uint8_t>(16, 0x01));
    rpc(ps2_syscalls::SifBindRpc, {kClient, kSid, 0});
    EXPECT_EQ(word(kClient + 36), 0x3F10000u);
    testing::internal::CaptureStderr();
    setArgs({kClient, 4, 0, kSend, 16, kReceive, 16, 0});
    ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
    // A handled call must not be reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(v0(), 0);
    EXPECT_EQ(bytes(kReceive, 16), std::vector<uint8_t>(16, 0x6D));
    ASSERT_EQ(iop->requests.size(), 1u);
    // The request names the proxy block as its server, just as the client block does.
    EXPECT_EQ(iop->requests[0].serverAddress, 0x3F10000u);
    EXPECT_EQ(iop->requests[0].sendSize, 16u);

    // A reply naming a guest function: it runs with the reply's arguments and,
    // answering 0, hands over the reply's call buffer.
    iop->server = [](uint8_t* ram, R5900Context&, IopRpcRequest&) {
        IopRpcReply reply;
        // This reply gives a function to call and leaves handled unset, so the call has to go
        // through the guest function.
        reply.callAddress = kServerCode;
        reply.callArguments[0] = 11;
        reply.callArguments[1] = kServerBuffer;
        reply.callArguments[2] = 2;
        // Placed 0x100 past kReply so that serverCode, which overwrites kReply and kServerBuffer,
        // leaves it alone. Only a copy from this buffer can deliver 0x4E.
        reply.callBuffer = kReply + 0x100;
        std::memset(ram + kReply + 0x100, 0x4E, 16);
        return reply;
    };
    trace.serverAnswersZero = true;
    setArgs({kClient, 4, 0, kSend, 16, kReceive, 16, 0});
    // The named function is guest code, so the call is made from thread 1 and the scheduler runs
    // it.
    callFromGuest();
    EXPECT_EQ(trace.serverArgs, (std::vector<uint32_t>{11, kServerBuffer, 2}));
    EXPECT_EQ(trace.mainResult, 0);
    EXPECT_EQ(bytes(kReceive, 16), std::vector<uint8_t>(16, 0x4E));
}

TEST_F(SifRpcTest, TheCallsSemaphoreIsTheClientsOrTheEndParameterAndOnlyIdsUpTo0xFFFFAreSignalled)
{
    const int32_t first = kernel->createSema(0, 10, 0, 0);
    const int32_t second = kernel->createSema(0, 10, 0, 0);
    iop->servedSids.insert(kSid);
    // The reply asks for both kinds of signal. A waiting call gives one, and a no-wait call adds a
    // second.
    iop->server = [](uint8_t*, R5900Context&, IopRpcRequest& request) {
        IopRpcReply reply;
        reply.handled = true;
        reply.dataAddress = request.receiveAddress;
        reply.signalIfNoWait = true;
        reply.signal = true;
        reply.serverOverride = 1;
        return reply;
    };
    struct Case {
        uint32_t semaphoreWord;
        uint32_t endParameter;
        uint32_t mode;
        int32_t firstCount, secondCount;
    };
    // The last two rows use no-wait mode, where a valid id would be signalled twice. Counts of 0
    // therefore show that the id itself was turned down.
    const Case cases[] = {
        {uint32_t(first), uint32_t(second), 0, 1, 0},   // the client's own, once
        {uint32_t(first), 0, 1, 2, 0},                  // no-wait: twice
        {0, uint32_t(second), 0, 0, 1},                 // 0: the end parameter
        {uint32_t(-1), uint32_t(second), 0, 0, 1},      // -1: the end parameter too
        {0, 0, 1, 0, 0},                                // id 0 is never signalled
        {0x10000, 0, 1, 0, 0},                          // nor 0x10000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.semaphoreWord);
        // The semaphores are shared by all rows, so their counts start again from 0.
        kernel->findSema(first)->count = 0;
        kernel->findSema(second)->count = 0;
        rpc(ps2_syscalls::SifBindRpc, {kClient, kSid, 0});
        // Binding resets this word to -1, so the row's value has to be written after it.
        putWord(kClient + 8, c.semaphoreWord);
        // In the register layout the end parameter is the first word on the stack.
        putWord(kStack, c.endParameter);
        setArgs({kClient, 1, c.mode, 0, 0, 0, 0, 0});
        ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
        EXPECT_EQ(v0(), 0);
        EXPECT_EQ(semaCount(first), c.firstCount);
        EXPECT_EQ(semaCount(second), c.secondCount);
    }
}

TEST_F(SifRpcTest, ASkippedEndFunctionSignalsTheSemaphoreInstead)
{
    const int32_t sema = kernel->createSema(0, 10, 0, 0);
    rpc(ps2_syscalls::SifBindRpc, {kClient, 0x55, 0});
    putWord(kClient + 8, uint32_t(sema));
    testing::internal::CaptureStderr();
    // The end function has no code and is skipped, so the semaphore is signalled once. Without
    // that, a game waiting on it would never wake. When an end function does run, the count stays
    // 0.
    setArgs({kClient, 1, 0, 0, 0, 0, 0, kNoCode});
    ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(semaCount(sema), 1);
}

TEST_F(SifRpcTest, BindingFindsGuestServersAndIopServersAndTakesOneProxyBlockPerIopSid)
{
    // Binding to an unknown sid still answers 0. A game can tell only from the zero server address
    // at client+36 that nobody is there.
    EXPECT_EQ(rpc(ps2_syscalls::SifBindRpc, {kClient, 0x77, 3}), 0);
    EXPECT_EQ(word(kClient + 36), 0u);  // nobody serves 0x77
    EXPECT_EQ(word(kClient + 8), 0xFFFFFFFFu);
    EXPECT_EQ(word(kClient + 12), 3u);
    // Each bind takes the next packet id, even for the same client and sid.
    const uint32_t packetId = word(kClient + 4);
    rpc(ps2_syscalls::SifBindRpc, {kClient, 0x77, 0});
    EXPECT_EQ(word(kClient + 4), packetId + 1);

    // One sid more than there are proxy blocks: they run from 0x3F10000 to 0x3F1FF80 in steps of
    // 128, and 0xFF80 / 128 = 511 is the last index.
    for (uint32_t sid = 1; sid <= 513; ++sid)
        iop->servedSids.insert(sid);
    std::vector<uint32_t> blocks;
    for (uint32_t sid = 1; sid <= 513; ++sid) {
        // Two client blocks take turns, which shows that the proxy block depends on the sid and
        // not on the client.
        rpc(ps2_syscalls::SifBindRpc, {kClient + 64 * (sid % 2), sid, 0});
        blocks.push_back(word(kClient + 64 * (sid % 2) + 36));
    }
    EXPECT_EQ(blocks.front(), 0x3F10000u);
    EXPECT_EQ(blocks[511], 0x3F1FF80u);
    // Sid 513 finds all 512 blocks taken and gets the first one again.
    EXPECT_EQ(blocks[512], blocks.front());
    EXPECT_EQ(word(blocks[1]), 2u);  // the proxy block names its sid
    // Sid 2 kept its block when the first was reused, so a third client bound to it gets the same
    // address.
    rpc(ps2_syscalls::SifBindRpc, {kClient + 128, 2, 0});
    EXPECT_EQ(word(kClient + 128 + 36), blocks[1]);

    EXPECT_EQ(rpc(ps2_syscalls::SifBindRpc, {0xF0100000u, 1, 0}), -1);
    // Only 16 bytes are left before 0x4000000, while the client block's fields reach beyond +36.
    EXPECT_EQ(rpc(ps2_syscalls::SifBindRpc, {0x3FFFFF0, 1, 0}), -1);  // runs past RAM's end
}

TEST_F(SifRpcTest, QueuesAndServerChainsLinkOnceAndUnlinkWithinTheirBounds)
{
    constexpr uint32_t q1 = 0x220000, q2 = 0x220100, q3 = 0x220200;
    constexpr uint32_t a = 0x221000, b = 0x221100, c = 0x221200;
    EXPECT_EQ(rpc(ps2_stubs::sceSifSetRpcQueue, {q1, 5}), 0);
    EXPECT_EQ(rpc(ps2_stubs::sceSifSetRpcQueue, {q2, 6}), 0);
    EXPECT_EQ(rpc(ps2_stubs::sceSifSetRpcQueue, {q2, 6}), 0);  // not appended twice
    // Queues are linked through the word at +20, with 0 at the end.
    EXPECT_EQ(word(q1 + 20), q2);
    EXPECT_EQ(word(q2 + 20), 0u);
    // Removing a queue that was never set, or a null one, answers 0.
    EXPECT_EQ(rpc(ps2_stubs::sceSifRemoveRpcQueue, {q3}), 0);
    EXPECT_EQ(rpc(ps2_stubs::sceSifRemoveRpcQueue, {0}), 0);

    registerServer(a, 1, kServerCode, q1);
    registerServer(b, 2, kServerCode, q1);
    // The queue holds its first server at +8, and each server holds the next one at +56, so the
    // chain is now q1, a, b.
    EXPECT_EQ(word(q1 + 8), a);
    EXPECT_EQ(word(a + 56), b);
    registerServer(b, 2, kServerCode, q1);  // the last again: unchanged
    EXPECT_EQ(word(a + 56), b);
    EXPECT_EQ(word(b + 56), 0u);
    // Registering the first server again clears its link, which drops b from the chain. That is
    // why b is registered once more below.
    registerServer(a, 1, kServerCode, q1);  // the first again: alone
    EXPECT_EQ(word(q1 + 8), a);
    EXPECT_EQ(word(a + 56), 0u);

    registerServer(b, 2, kServerCode, q1);
    // A successful removal answers the server's address, moves the queue's head on to b and clears
    // the link of a. A second removal no longer finds it and answers 0.
    EXPECT_EQ(rpc(ps2_stubs::sceSifRemoveRpc, {a, q1}), int32_t(a));
    EXPECT_EQ(word(q1 + 8), b);
    EXPECT_EQ(word(a + 56), 0u);
    EXPECT_EQ(rpc(ps2_stubs::sceSifRemoveRpc, {a, q1}), 0);

    // A damaged chain (a link to itself) ends the walk instead of hanging it.
    putWord(b + 56, b);
    // The chain from b never ends, so both this registration and the removal after it must give up
    // after a bounded number of steps. The removal then answers 0.
    registerServer(c, 3, kServerCode, q1);
    EXPECT_EQ(rpc(ps2_stubs::sceSifRemoveRpc, {c, q1}), 0);

    EXPECT_EQ(rpc(ps2_stubs::sceSifRemoveRpcQueue, {q1}), int32_t(q1));
    // q2 is still found after q1, the head of the list, has been taken out.
    EXPECT_EQ(rpc(ps2_stubs::sceSifRemoveRpcQueue, {q2}), int32_t(q2));
    EXPECT_EQ(rpc(ps2_stubs::sceSifRemoveRpcQueue, {q2}), 0);
}

TEST_F(SifRpcTest, AnIopSideThatCallsBackIntoSifCallRpcIsRefusedInsteadOfHangingTheGame)
{
    iop->servedSids.insert(kSid);
    int64_t innerResult = 0;
    iop->server = [&](uint8_t* ram, R5900Context& caller, IopRpcRequest&) {
        // The inner call works on a copy of the context, so its -1 does not overwrite the
        // registers of the outer call.
        R5900Context inner = caller;
        ps2_syscalls::SifCallRpc(ram, &inner, runtime.get());
        innerResult = inner.gpr[guest_reg::v0].s64[0];
        IopRpcReply reply;
        reply.handled = true;
        return reply;
    };
    rpc(ps2_syscalls::SifBindRpc, {kClient, kSid, 0});
    testing::internal::CaptureStderr();
    setArgs({kClient, 1, 0, 0, 0, 0, 0, 0});
    ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the inner call fails; the outer one still completes with 0.
    EXPECT_EQ(innerResult, -1);
    EXPECT_EQ(v0(), 0);
    EXPECT_EQ(occurrences(err, "[SifCallRpc] re-entrant call refused"), 1u);
    // The lock was released: the next call goes through.
    ps2_syscalls::SifCallRpc(rdram, &call, runtime.get());
    EXPECT_EQ(v0(), 0);
}

TEST_F(SifRpcTest, SendCmdMovesOnlyTheExtraDataAndReturnArgumentHandsBackA0)
{
    putBytes(kSend, {9, 8, 7, 6});
    // The destination and size of the extra data are the fifth and sixth arguments and sit on the
    // stack at $sp+16 and $sp+20.
    putWord(kStack + 16, kReceive);
    putWord(kStack + 20, 4);
    testing::internal::CaptureStdout();
    // Six calls for five lines: the sixth must still do its work and answer 1, but print nothing.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rpc(ps2_stubs::sceSifSendCmd, {0x80000010u, 0x1000, 0x10, kSend}), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(bytes(kReceive, 4), (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(occurrences(out, "[sceSifSendCmd] cid=0x80000010 packet=0x1000 psize=0x10 extra=0x214000\n"), 5u);
    // The 32-bit argument is sign-extended on the way back, so 0xFFFFFF00 reads as -256.
    EXPECT_EQ(rpc(ps2_stubs::returnArgumentStub, {0xFFFFFF00u}), -256);
}

}  // namespace
