// SIF RPC calls on the EE side. Every call completes before the calling
// guest thread goes on: the IOP side answers synchronously, and a guest server
// or end function runs as a guest call pushed on the calling thread, after
// which the call finishes in a continuation.
#include "kernel/EeKernel.h"
#include "SifRpc.h"
#include "SifRpcState.h"

#include "GuestMemory.h"
#include "LogHistory.h"
#include "PS2Runtime.h"
#include "SifModules.h"
#include "StubAbi.h"
#include "Stubs.h"
#include "kernel/Syscalls.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace sif_rpc;
using stub_abi::argument;
using stub_abi::hex;
using stub_abi::setResult;

// Each call finishes before its caller goes on, so this mode bit delays nothing here. It only
// affects the receive-mode word in the server record and whether a reply's signalIfNoWait is
// honoured.
constexpr uint32_t kNoWaitMode = 1;
constexpr uint32_t kMaxLayoutSize = 0x4000000;
// The mask drops the top three address bits and the low 16, so 0x80100000 and 0x20100000 both test
// as 0x100000. Both limits are inclusive, which accepts 0x10000 up to 0x3FFFFFF after the top bits
// are dropped.
constexpr uint32_t kPlausibleMask = 0x1FFF0000, kPlausibleLow = 0x10000, kPlausibleHigh = 0x3FF0000;
constexpr int kSendCmdLineLimit = 5;
// Counts distinct combinations of sid, function number, send size and receive size, not calls.
// Once the set is full, new kinds of unhandled call go unreported.
constexpr size_t kReportedKindLimit = 128;
constexpr uint32_t kReportedSendBytes = 16;
constexpr size_t kReportedModules = 6;
constexpr int32_t kMaxSignalledSemaphore = 0xFFFF;
// How far below its given address completeRpcCall looks for an end function that the runtime does
// not know.
constexpr uint32_t kEndFunctionMirrorStep = 0x10000;

// One SifCallRpc at a time. The lock is not recursive and everything here
// runs on the GameThread, so an IOP-side re-entry is refused instead of
// locking: it would wait on itself forever.
std::mutex callMutex;
// A default id means that nobody holds callMutex. The id is stored after locking and cleared
// before unlocking, so a thread can read its own id here only while it holds the lock.
std::atomic<std::thread::id> callOwner{};

// Takes callMutex for one SifCallRpc, or takes nothing when this thread already holds it. The
// caller must test held() before doing any work.
class RpcCallGuard {
public:
    RpcCallGuard()
    {
        if (callOwner.load() == std::this_thread::get_id())
            return;
        callMutex.lock();
        callOwner.store(std::this_thread::get_id());
        held_ = true;
    }
    // Also runs while an EeDispatcherTransfer unwinds the stub's frames.
    ~RpcCallGuard()
    {
        // A refused guard never locked, so it must leave the outer call's lock and owner alone.
        if (held_) {
            // The owner is cleared while the lock is still held. Cleared after the unlock, it
            // could wipe the id that the next holder had just stored, and that thread's re-entry
            // would then block on itself.
            callOwner.store(std::thread::id{});
            callMutex.unlock();
        }
    }
    // A copy would unlock the mutex a second time.
    RpcCallGuard(const RpcCallGuard&) = delete;
    RpcCallGuard& operator=(const RpcCallGuard&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// A range test on the number alone; nothing is translated. Zero fails it, so callers that allow a
// missing address test for zero first.
bool plausibleAddress(uint32_t address)
{
    const uint32_t masked = address & kPlausibleMask;
    return masked >= kPlausibleLow && masked <= kPlausibleHigh;
}

// Tells whether five words could be real call arguments. A zero receive address or end function
// counts as absent and passes. The end parameter is not tested, since it may hold any value.
bool plausibleLayout(const RpcArgumentLayout& layout)
{
    return layout.sendSize <= kMaxLayoutSize && layout.receiveSize <= kMaxLayoutSize &&
           (layout.receiveAddress == 0 || plausibleAddress(layout.receiveAddress)) &&
           (layout.endFunction == 0 || plausibleAddress(layout.endFunction));
}

// The answer from queryIopServices decides first: the stack value picks the stack layout, and any
// other non-zero value picks the registers. Zero leaves it to plausibility, where registers win
// unless only the stack layout is plausible. The result refers into candidates, so it must not
// outlive them.
const RpcArgumentLayout& chooseLayout(const RpcArgumentCandidates& candidates, uint32_t answer)
{
    if (answer == kRpcChooseStackLayout)
        return candidates.stack;
    if (answer != 0 || candidates.registers.plausible || !candidates.stack.plausible)
        return candidates.registers;
    // Here the register layout failed and the stack layout passed. A plausible register end
    // function still wins if the stack has none: with a register send size of 0x5000000, a
    // register end function of 0x120000 and a stack end function of 0, the registers are used.
    if (plausibleAddress(candidates.registers.endFunction) && !plausibleAddress(candidates.stack.endFunction))
        return candidates.registers;
    return candidates.stack;
}

// Ignores ids outside 1 to 0xFFFF. This matters because the id may be an end parameter that is
// really a pointer: 0x120000 is above the limit and signals nothing.
void signalSemaphore(PS2Runtime* runtime, int32_t id)
{
    if (runtime && id >= 1 && id <= kMaxSignalledSemaphore)
        runtime->eeKernel().signalSema(id, true);
}

// What the continuations of one call carry.
struct RpcCallState {
    // Continuations hold this by value, because the stub's own frame is gone by the time they run.
    // The rdram and runtime pointers are not owned and must stay valid until then.
    IopRpcRequest request;
    IopRpcReply reply;
    uint8_t* rdram = nullptr;
    PS2Runtime* runtime = nullptr;
    int32_t semaphore = 0;
    // Guest address of the reply data, used when a guest server returns 0 in $v0.
    uint32_t replyData = 0;
    bool handled = false, receiveEchoed = false, receiveZeroed = false;
};

// A guest call on the calling thread: its own invocation stack, $ra = 0.
GuestCallFrame callbackFrame(const R5900Context& caller, uint32_t function, std::initializer_list<uint32_t> args)
{
    // Four registers are available, so args may hold at most four values; a fifth would index past
    // this table.
    static constexpr int kArgs[4] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3};
    GuestCallFrame frame;
    frame.kind = kCallGuestCallback;
    frame.tag = 0;
    // Starts from the caller's registers, so whatever is not set below, such as $gp, keeps the
    // caller's value.
    frame.context = caller;
    frame.context.pc = function;
    int slot = 0;
    for (uint32_t value : args) {
        // Sign-extends as the CPU does for 32-bit values in 64-bit registers: 0x80100000 becomes
        // 0xFFFFFFFF80100000. The upper half of the 128-bit register is cleared separately.
        frame.context.gpr[kArgs[slot]].s64[0] = int32_t(value);
        frame.context.gpr[kArgs[slot]].u64[1] = 0;
        ++slot;
    }
    // Left at zero until pushCallback fills in the address of the invocation stack.
    frame.context.gpr[guest_reg::sp] = GuestRegister128{};
    frame.context.gpr[guest_reg::ra] = GuestRegister128{};
    return frame;
}

// Gives the frame its stack and hands it to the kernel. Control leaves the stub here by unwinding,
// so the continuation must already be set, and the RpcCallGuard is released before the guest
// function runs.
void pushCallback(PS2Runtime* runtime, uint8_t* rdram, GuestCallFrame&& frame)
{
    EeKernel& kernel = runtime->eeKernel();
    kernel.ensureCurrentThread(frame.context, rdram);
    frame.context.gpr[guest_reg::sp].s64[0] = int32_t(kernel.allocInvocationStack());
    kernel.pushGuestCall(std::move(frame));
}

// Formats at most 16 sent bytes for the report, so 0x0A and 0xFF give "0A FF". It stops at the
// first byte that does not translate, and gives an empty text when nothing was sent.
std::string sendBytesText(const RpcCallState& call)
{
    const IopRpcRequest& request = call.request;
    std::string text;
    if (request.sendAddress == 0 || request.sendSize == 0)
        return text;
    const uint32_t count = std::min(request.sendSize, kReportedSendBytes);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* byte = copyByte(call.rdram, request.sendAddress + i);
        if (!byte)
            break;
        char hexByte[4];
        std::snprintf(hexByte, sizeof(hexByte), "%02X", *byte);
        if (!text.empty())
            text += ' ';
        text += hexByte;
    }
    return text;
}

// Last step of a call on every path that completes it: marks the client idle and reports a call
// that nobody handled. The lock covers only the shared state; the module names are fetched and the
// line is written after it is released.
void finishRpcCall(const RpcCallState& call, R5900Context& caller)
{
    const IopRpcRequest& request = call.request;
    RpcState& state = rpcState();
    bool report = false;
    {
        std::lock_guard lock(state.mutex);
        // Looked up with find rather than operator[], so a client that was forgotten while a guest
        // function ran is not created again.
        if (const auto it = state.rpcClients.find(request.clientAddress); it != state.rpcClients.end())
            it->second.busy = false;
        // The insertion succeeds only for a kind not seen before, so a game that repeats the same
        // unhandled call gets one line for it.
        if (!call.handled && state.reportedCalls.size() < kReportedKindLimit)
            report =
                state.reportedCalls.insert({request.sid, request.functionNumber, request.sendSize, request.receiveSize})
                    .second;
    }
    if (!report)
        return;
    std::string modules;
    for (const std::string& name : loadedSifModuleNames(kReportedModules)) {
        if (!modules.empty())
            modules += "; ";
        modules += sanitizeForLog(name);
    }
    stub_abi::writeErrorLine("[IOP/RPC trace:unhandled] sid=0x" + hex(request.sid) + " rpc=0x" +
                             hex(request.functionNumber) + " pc=0x" + hex(caller.pc) + " ra=0x" +
                             hex(caller.gpr[guest_reg::ra].u32[0]) + " send=0x" + hex(request.sendAddress) + "/" +
                             std::to_string(request.sendSize) + " recv=0x" + hex(request.receiveAddress) + "/" +
                             std::to_string(request.receiveSize) + " sendBytes=[" + sendBytesText(call) +
                             "] loadedModules=[" + modules + "]");
}

// Used after an end function. Its register results are ignored, because the caller's result was
// already set.
GuestContinuation makeRpcCompletionContinuation(const RpcCallState& call)
{
    return [call](const R5900Context&, R5900Context& caller) { finishRpcCall(call, caller); };
}

// Delivers the reply data, sets the result and runs the end function. It is entered with a null
// callee when no guest server ran, or from a continuation with the finished server's registers.
// The state is taken by value because it is changed here and copied again into the next
// continuation.
void completeRpcCall(RpcCallState call, const R5900Context* callee, R5900Context& caller)
{
    const IopRpcRequest& request = call.request;
    uint32_t source = 0;
    if (callee) {
        call.handled = true;
        // A guest server returns the address of its reply data in $v0. On 0 the address prepared
        // by SifCallRpc is used, so a server that filled its own buffer but returned nothing still
        // has its data delivered.
        source = callee->gpr[guest_reg::v0].u32[0];
        if (source == 0)
            source = call.replyData;
    } else {
        call.handled = call.reply.handled;
        source = call.reply.dataAddress;
    }
    if (request.receiveAddress != 0 && request.receiveSize != 0) {
        if (call.handled) {
            // Equal addresses mean that the reply is already in place. A zero source leaves the
            // receive area as it was.
            if (source != 0 && source != request.receiveAddress)
                copyRpcBytes(call.rdram, request.receiveAddress, source, request.receiveSize);
        } else if (request.sendAddress != 0 && request.sendSize != 0 && request.sendAddress != request.receiveAddress) {
            // Nobody answered, so the sent bytes are echoed back. Only the shorter length is
            // copied: with 8 bytes sent and 16 to receive, the last 8 keep their old contents.
            copyRpcBytes(call.rdram, request.receiveAddress, request.sendAddress,
                         std::min(request.receiveSize, request.sendSize));
            call.receiveEchoed = true;
        } else {
            zeroRpcBytes(call.rdram, request.receiveAddress, request.receiveSize);
            call.receiveZeroed = true;
        }
    }
    // Must come before the end function is pushed, since that push does not return here.
    setResult(&caller, 0);

    if (request.endFunction != 0 && call.reply.endFunctionOverride != 1 && call.runtime) {
        uint32_t end = request.endFunction;
        // If the runtime has no function at the given address but has one 0x10000 lower, the lower
        // one is used, for example 0x120000 for 0x130000. The first test keeps the subtraction
        // from wrapping below zero.
        if (end >= kEndFunctionMirrorStep && !call.runtime->hasFunction(end) &&
            call.runtime->hasFunction(end - kEndFunctionMirrorStep))
            end -= kEndFunctionMirrorStep;
        if (call.runtime->hasFunction(end)) {
            GuestCallFrame frame = callbackFrame(caller, end, {request.endParameter});
            frame.continuation = makeRpcCompletionContinuation(call);
            pushCallback(call.runtime, call.rdram, std::move(frame));  // does not return
        } else {
            // With no end function to run, the semaphore is signalled in its place, so a thread
            // waiting on it can go on.
            signalSemaphore(call.runtime, call.semaphore);
        }
    }
    // Reached only when no end function was pushed; otherwise the continuation does this after
    // that function returns.
    finishRpcCall(call, caller);
}

GuestContinuation makeCallRpcContinuation(const RpcCallState& call)
{
    return [call](const R5900Context& callee, R5900Context& caller) { completeRpcCall(call, &callee, caller); };
}

}  // namespace

namespace ps2_syscalls {

// Fills the client record and links it to the server for the sid. The server is one already known
// under that sid, or else a proxy block standing for an IOP server. The result is -1 only when the
// client record cannot be reached.
void SifBindRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t client = argument(ctx, 0);
    const uint32_t sid = argument(ctx, 1);
    const uint32_t mode = argument(ctx, 2);
    uint8_t* rec = record(rdram, client, kClientRecordBytes);
    if (!rec) {
        stub_abi::setResult(ctx, -1);
        return;
    }
    std::memset(rec, 0, kClientRecordBytes);
    // Marks the client as having no semaphore; SifCallRpc then falls back to the end parameter.
    storeWord(rec, kClientSemaphore, uint32_t(-1));
    storeWord(rec, kClientMode, mode);

    RpcState& state = rpcState();
    uint32_t server = 0;
    {
        std::lock_guard lock(state.mutex);
        storeWord(rec, kClientPacketId, state.nextPacketId++);
        if (const auto it = state.rpcServers.find(sid); it != state.rpcServers.end())
            server = it->second.address;
        // The client is remembered even when no server exists yet, so that SifRegisterRpc can fill
        // in its record later. Lookup and insertion share one lock, so a server registered at the
        // same time is either found here or finds this client.
        state.rpcClients[client] = {false, 0, sid};
    }
    if (server == 0) {
        // The bind still reports success, but the server word stays zero, which is how the game
        // can tell that no server exists yet.
        if (!runtime || !runtime->hasIopRpcServer(sid)) {
            stub_abi::setResult(ctx, 0);
            return;
        }
        // Called with the state mutex released, because takeRpcScratchBlock locks it itself. Kind
        // 0 selects the 128-byte blocks.
        server = takeRpcScratchBlock(rdram, 0);
        if (uint8_t* block = record(rdram, server, kProxyBlockBytes))
            storeWord(block, kServerSid, sid);
        std::lock_guard lock(state.mutex);
        // Later binds to this sid find the entry and share the proxy block instead of taking
        // another.
        state.rpcServers[sid] = {sid, server};
    }
    storeWord(rec, kClientServer, server);
    const uint8_t* serverRec = record(rdram, server, kServerRecordBytes);
    storeWord(rec, kClientBuffer, serverRec ? loadWord(serverRec, kServerBuffer) : 0);
    storeWord(rec, kClientSecondBuffer, serverRec ? loadWord(serverRec, kServerSecondBuffer) : 0);
    stub_abi::setResult(ctx, 0);
}

// Works out the argument layout, updates the guest records, asks the IOP side, and then either
// runs a guest server or completes at once. With a guest server, the rest of the call happens in
// completeRpcCall once that server returns.
void SifCallRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    RpcCallGuard guard;
    const uint32_t client = argument(ctx, 0);
    const uint32_t functionNumber = argument(ctx, 1);
    const uint32_t mode = argument(ctx, 2);
    const uint32_t sendAddress = argument(ctx, 3);
    if (!guard.held()) {
        stub_abi::writeErrorLine("[SifCallRpc] re-entrant call refused (client=0x" + hex(client) + " rpc=0x" +
                                 hex(functionNumber) + ")");
        stub_abi::setResult(ctx, -1);
        return;
    }

    // Callers may pass the later arguments in two ways: the fifth to eighth in registers with the
    // ninth at $sp, or the fifth to ninth on the stack from $sp+16. Both readings are collected,
    // and one is chosen below.
    RpcArgumentCandidates candidates;
    candidates.functionNumber = functionNumber;
    candidates.registers = {argument(ctx, 4), argument(ctx, 5), argument(ctx, 6), argument(ctx, 7),
                            stackWord(rdram, ctx, 0), false};
    candidates.stack = {stackWord(rdram, ctx, 16), stackWord(rdram, ctx, 20), stackWord(rdram, ctx, 24),
                        stackWord(rdram, ctx, 28), stackWord(rdram, ctx, 32), false};
    candidates.registers.plausible = plausibleLayout(candidates.registers);
    candidates.stack.plausible = plausibleLayout(candidates.stack);

    RpcState& state = rpcState();
    {
        std::lock_guard lock(state.mutex);
        if (const auto it = state.rpcClients.find(client); it != state.rpcClients.end())
            candidates.sid = it->second.sid;
    }
    const uint32_t answer = runtime ? runtime->queryIopServices(candidates) : 0;
    const RpcArgumentLayout layout = chooseLayout(candidates, answer);

    // Checked before the client is marked busy, so a failed call leaves no busy entry behind.
    uint8_t* rec = rdram ? record(rdram, client, kClientRecordBytes) : nullptr;
    if (!rec) {
        stub_abi::setResult(ctx, -1);
        return;
    }
    storeWord(rec, kClientFunction, functionNumber);
    storeWord(rec, kClientEndFunction, layout.endFunction);
    storeWord(rec, kClientEndParameter, layout.endParameter);
    storeWord(rec, kClientMode, mode);
    {
        std::lock_guard lock(state.mutex);
        SifRpcClient& entry = state.rpcClients[client];
        entry.busy = true;
        entry.functionNumber = functionNumber;
        if (entry.sid != 0) {
            // The server is looked up again on each call, so one registered for this sid after the
            // bind replaces the address stored then.
            if (const auto it = state.rpcServers.find(entry.sid); it != state.rpcServers.end() && it->second.address)
                storeWord(rec, kClientServer, it->second.address);
        }
    }

    RpcCallState call;
    call.rdram = rdram;
    call.runtime = runtime;
    IopRpcRequest& request = call.request;
    request.clientAddress = client;
    request.sid = candidates.sid;
    request.functionNumber = functionNumber;
    request.mode = mode;
    request.sendAddress = sendAddress;
    request.sendSize = layout.sendSize;
    request.receiveAddress = layout.receiveAddress;
    request.receiveSize = layout.receiveSize;
    request.endFunction = layout.endFunction;
    request.endParameter = layout.endParameter;

    request.serverAddress = loadWord(rec, kClientServer);
    uint8_t* serverRec = request.serverAddress ? record(rdram, request.serverAddress, kServerRecordBytes) : nullptr;
    // An address that does not translate is passed on as zero, so the request never names a server
    // whose record cannot be reached.
    if (!serverRec)
        request.serverAddress = 0;
    if (serverRec) {
        storeWord(serverRec, kServerClient, client);
        storeWord(serverRec, kServerPacket, loadWord(rec, kClientPacket));
        storeWord(serverRec, kServerCallFunction, functionNumber);
        storeWord(serverRec, kServerSendSize, request.sendSize);
        storeWord(serverRec, kServerReceive, request.receiveAddress);
        storeWord(serverRec, kServerReceiveSize, request.receiveSize);
        // Zero only for a no-wait call without an end function. Mode 1 with end function 0 gives
        // 0; mode 1 with an end function, or mode 0, gives 1.
        storeWord(serverRec, kServerReceiveMode, (mode & kNoWaitMode) && request.endFunction == 0 ? 0 : 1);
        storeWord(serverRec, kServerRequestId, 0);
        const uint32_t buffer = loadWord(serverRec, kServerBuffer);
        // The data must be in the server's buffer before the IOP side or the guest server runs,
        // since a guest server is handed that buffer and not the send address.
        if (sendAddress != 0 && buffer != 0 && request.sendSize != 0)
            copyRpcBytes(rdram, buffer, sendAddress, request.sendSize);
    }
    const int32_t semaphoreWord = int32_t(loadWord(rec, kClientSemaphore));
    // 0 and -1 both mean that the record names no semaphore; the end parameter is then tried as
    // the id, and signalSemaphore drops it if it is out of range.
    call.semaphore = semaphoreWord == 0 || semaphoreWord == -1 ? int32_t(request.endParameter) : semaphoreWord;

    request.serverFunction = serverRec ? loadWord(serverRec, kServerFunction) : 0;
    request.serverBuffer = serverRec ? loadWord(serverRec, kServerBuffer) : 0;
    call.reply = runtime ? runtime->callIopRpc(rdram, *ctx, request) : IopRpcReply{};

    if ((mode & kNoWaitMode) && call.reply.signalIfNoWait)
        signalSemaphore(runtime, call.semaphore);
    if (call.reply.signal)
        signalSemaphore(runtime, call.semaphore);

    uint32_t function = 0;
    std::array<uint32_t, 4> args{};
    // A function named by the reply takes precedence over the registered server. Without a server
    // record the reply is the only source, and its call address may be zero, meaning that nothing
    // is run.
    if (call.reply.callAddress != 0 || !serverRec) {
        function = call.reply.callAddress;
        std::copy(std::begin(call.reply.callArguments), std::end(call.reply.callArguments), args.begin());
        call.replyData = call.reply.callBuffer;
    } else {
        // Read again after callIopRpc, which was given guest memory, so changes it made to the
        // record count.
        const uint32_t serverFunction = loadWord(serverRec, kServerFunction);
        const uint32_t buffer = loadWord(serverRec, kServerBuffer);
        if (call.reply.serverOverride != 1)
            function = serverFunction;
        args = {functionNumber, buffer, request.sendSize, call.reply.callArguments[3]};
        // Without a server buffer this is the receive address itself, which makes completeRpcCall
        // treat the data as already in place.
        call.replyData = buffer != 0 ? buffer : request.receiveAddress;
    }
    if (function != 0 && runtime && runtime->hasFunction(function)) {
        GuestCallFrame frame = callbackFrame(*ctx, function, {args[0], args[1], args[2], args[3]});
        frame.continuation = makeCallRpcContinuation(call);
        // Control does not come back from here. If it did, the completion below would run as well
        // as the one in the continuation.
        pushCallback(runtime, rdram, std::move(frame));
    }
    // No guest function ran, so the reply alone decides whether the call counts as handled.
    completeRpcCall(call, nullptr, *ctx);
}

}  // namespace ps2_syscalls

namespace ps2_stubs {

// A guest server or end function that asks about its own client sees 1, because busy is cleared
// only after both have run. An unknown client gives 0.
void sceSifCheckStatRpc(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    RpcState& state = rpcState();
    std::lock_guard lock(state.mutex);
    const auto it = state.rpcClients.find(argument(ctx, 0));
    setResult(ctx, it != state.rpcClients.end() && it->second.busy ? 1 : 0);
}

// No command reaches the IOP from here; only the extra data is moved.
void sceSifSendCmd(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    // The source of the extra data is the fourth argument; its destination and size lie on the
    // stack at $sp+16 and $sp+20. If one of the three is zero, nothing is copied.
    const uint32_t source = argument(ctx, 3);
    const uint32_t destination = stackWord(rdram, ctx, 16);
    const uint32_t size = stackWord(rdram, ctx, 20);
    if (source != 0 && size != 0 && destination != 0)
        copyRpcBytes(rdram, destination, source, size);
    // The counter rises on each call, but only the first five calls are logged.
    if (rpcState().sendCmdLines.fetch_add(1) < kSendCmdLineLimit)
        logRuntimeLine("[sceSifSendCmd] cid=0x" + hex(argument(ctx, 0)) + " packet=0x" + hex(argument(ctx, 1)) +
                       " psize=0x" + hex(argument(ctx, 2)) + " extra=0x" + hex(destination) + "\n");
    setResult(ctx, 1);
}

void returnArgumentStub(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setResult(ctx, int32_t(argument(ctx, 0)));
}

}  // namespace ps2_stubs
