// The RPC state and its guest-memory rule, the scratch blocks shared with the
// IOP side, and SifInitRpc.
#include "SifRpc.h"
#include "SifRpcState.h"

#include "GuestMemory.h"
#include "LogHistory.h"
#include "StubAbi.h"
#include "kernel/Syscalls.h"

#include <string>

namespace sif_rpc {

using stub_abi::hex;

RpcState& rpcState()
{
    // Built on first use, which C++ makes safe between threads, so no start-up order matters.
    static RpcState state;
    return state;
}

// Gives a host pointer only if all size bytes lie in one contiguous span. Callers may therefore
// use every offset within the size, and must treat null as an unusable address.
uint8_t* record(uint8_t* rdram, uint32_t address, uint32_t size)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    return span && span.contiguous() >= size ? span.data : nullptr;
}

// Gives 0 when the word cannot be read, so an unreachable stack argument looks like one passed as
// zero.
uint32_t stackWord(uint8_t* rdram, const R5900Context* ctx, uint32_t offset)
{
    if (!rdram)
        return 0;
    const uint8_t* word = record(rdram, ctx->gpr[guest_reg::sp].u32[0] + offset, 4);
    return word ? loadWord(word, 0) : 0;
}

// Translates a single byte and, unlike record, also refuses spans marked unmapped.
uint8_t* copyByte(uint8_t* rdram, uint32_t address)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    return span && !span.unmapped ? span.data : nullptr;
}

// Stops at the first byte whose source or destination does not translate; bytes already copied
// stay, and the caller is not told.
void copyRpcBytes(uint8_t* rdram, uint32_t destination, uint32_t source, uint32_t count)
{
    if (!rdram || count == 0)
        return;
    if (count > kCopyLimit) {
        // The counter limits the log lines, not the clamping, which applies to each oversized
        // copy.
        if (rpcState().copyClampLines.fetch_add(1) < kClampLineLimit)
            stub_abi::writeErrorLine("[SifCallRpc] clamping copy size from " + std::to_string(count) + " to " +
                                     std::to_string(kCopyLimit) + " bytes (dst=0x" + hex(destination) +
                                     " src=0x" + hex(source) + ")");
        count = kCopyLimit;
    }
    // Upwards, byte by byte, as the guest library copies: overlapping ranges
    // behave as they do there.
    for (uint32_t i = 0; i < count; ++i) {
        // Translating each byte lets a range cross between spans that are not adjacent in host
        // memory. With source 0x100, destination 0x101 and count 3, the byte at 0x100 is repeated
        // through 0x103.
        const uint8_t* from = copyByte(rdram, source + i);
        uint8_t* to = copyByte(rdram, destination + i);
        if (!from || !to)
            return;
        *to = *from;
    }
}

// Clamps and stops like copyRpcBytes, but has its own line counter, so one kind of message cannot
// use up the other's allowance.
void zeroRpcBytes(uint8_t* rdram, uint32_t destination, uint32_t count)
{
    if (count > kCopyLimit) {
        if (rpcState().zeroClampLines.fetch_add(1) < kClampLineLimit)
            stub_abi::writeErrorLine("[SifCallRpc] clamping zero size from " + std::to_string(count) + " to " +
                                     std::to_string(kCopyLimit) + " bytes (dst=0x" + hex(destination) + ")");
        count = kCopyLimit;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* to = copyByte(rdram, destination + i);
        if (!to)
            return;
        *to = 0;
    }
}

}  // namespace sif_rpc

using namespace sif_rpc;

namespace {

// Forgets the servers and clients and the guest blocks handed out for them.
void clearRpcBindings(RpcState& state)
{
    // The caller must hold the state mutex. Guest memory is not touched, so blocks handed out
    // earlier keep their contents until they are taken again.
    state.rpcServers.clear();
    state.rpcClients.clear();
    state.nextPacketId = 1;
    state.smallBlocks = 0;
    state.proxyBlocks = 0;
    state.rpcQueueHead = 0;
}

}  // namespace

uint32_t takeRpcScratchBlock(uint8_t* rdram, uint32_t kind)
{
    uint32_t address = 0;
    uint32_t bytes = 0;
    {
        RpcState& state = rpcState();
        std::lock_guard lock(state.mutex);
        if (kind == kRpcSmallBlockKind) {
            // The count wraps: call 1024 gets 0x3F0FFC0, which ends just where the 128-byte blocks
            // begin, and call 1025 gets 0x3F00000 again. A block may thus be reused while an old
            // holder still has its address.
            address = kSmallBlockBase + kSmallBlockBytes * (state.smallBlocks++ % kSmallBlockCount);
            bytes = kSmallBlockBytes;
        } else {
            address = kProxyBlockBase + kProxyBlockBytes * (state.proxyBlocks++ % kProxyBlockCount);
            bytes = kProxyBlockBytes;
        }
    }
    // Clears what an earlier user left. The address is returned even if it does not translate.
    if (uint8_t* block = record(rdram, address, bytes))
        std::memset(block, 0, bytes);
    return address;
}

void resetRpcStateForTests()
{
    RpcState& state = rpcState();
    std::lock_guard lock(state.mutex);
    // Makes the next SifInitRpc clear the bindings again, as on a first start.
    state.initialized = false;
    clearRpcBindings(state);
    state.reportedCalls.clear();
    state.copyClampLines = 0;
    state.zeroClampLines = 0;
    state.sendCmdLines = 0;
}

namespace ps2_syscalls {

void SifInitRpc(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    RpcState& state = rpcState();
    {
        std::lock_guard lock(state.mutex);
        // Only the first call clears anything; a repeated one keeps the servers and clients bound
        // so far and still returns 0. The record of reported calls and the log counters are left
        // alone in both cases.
        if (!state.initialized) {
            clearRpcBindings(state);
            state.initialized = true;
            logRuntimeLine("[SifInitRpc] Initialized\n");
        }
    }
    stub_abi::setResult(ctx, 0);
}

}  // namespace ps2_syscalls
