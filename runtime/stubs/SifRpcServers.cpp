// SIF RPC servers the game registers on the EE side, and the guest lists
// they sit in: each queue's chain of servers and the list of queues.
#include "SifRpc.h"
#include "SifRpcState.h"

#include "LogHistory.h"
#include "StubAbi.h"
#include "Stubs.h"
#include "kernel/Syscalls.h"

#include <string>

namespace {

using namespace sif_rpc;
using stub_abi::argument;
using stub_abi::hex;
using stub_abi::setResult;

// Links an item into a guest list whose links sit at linkOffset of each
// record, unless it is already there; a damaged list is walked at most
// kLinkLimit links and ends at a link that does not translate.
void appendToList(uint8_t* rdram, uint32_t head, uint32_t item, uint32_t recordBytes, uint32_t linkOffset)
{
    // The head must be a real record, because callers handle an empty list themselves. Adding C to
    // A -> B walks to B, whose link is 0, and stores C there. The item's own link is not touched,
    // so it must already be 0 to end the list.
    uint32_t cursor = head;
    // The limit also ends the walk on a list that loops back on itself; the item is then left
    // unlinked.
    for (uint32_t links = 0; links < kLinkLimit; ++links) {
        if (cursor == item)
            return;
        uint8_t* rec = record(rdram, cursor, recordBytes);
        if (!rec)
            return;
        const uint32_t next = loadWord(rec, linkOffset);
        if (next == 0) {
            storeWord(rec, linkOffset, item);
            return;
        }
        cursor = next;
    }
}

// Replaces the link to item by item's own link; true when it was found.
bool unlinkFromList(uint8_t* rdram, uint32_t head, uint32_t item, uint32_t itemNext, uint32_t recordBytes,
                    uint32_t linkOffset)
{
    // The head is never compared with the item, so callers must deal with removing the first
    // element. Removing B from A -> B -> C, with C passed as itemNext, stores C in A's link.
    uint32_t cursor = head;
    for (uint32_t links = 0; links < kLinkLimit && cursor != 0; ++links) {
        uint8_t* rec = record(rdram, cursor, recordBytes);
        if (!rec)
            return false;
        const uint32_t next = loadWord(rec, linkOffset);
        if (next == item) {
            storeWord(rec, linkOffset, itemNext);
            return true;
        }
        cursor = next;
    }
    return false;
}

}  // namespace

namespace ps2_syscalls {

// Fills the server record, adds it to its queue's chain and makes it the answer for its sid.
// Clients that bound before the server existed are brought up to date here, so binding and
// registering may happen in either order.
void SifRegisterRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t server = argument(ctx, 0);
    const uint32_t sid = argument(ctx, 1);
    const uint32_t secondFunction = stackWord(rdram, ctx, 16);
    const uint32_t secondBuffer = stackWord(rdram, ctx, 20);
    const uint32_t queue = stackWord(rdram, ctx, 24);
    uint8_t* rec = record(rdram, server, kServerRecordBytes);
    if (!rec) {
        stub_abi::setResult(ctx, -1);
        return;
    }
    // Also clears the link to the next server, which appendToList needs to be zero at the end of
    // the chain.
    std::memset(rec, 0, kServerRecordBytes);
    storeWord(rec, kServerSid, sid);
    storeWord(rec, kServerFunction, argument(ctx, 2));
    storeWord(rec, kServerBuffer, argument(ctx, 3));
    storeWord(rec, kServerSecondFunction, secondFunction);
    storeWord(rec, kServerSecondBuffer, secondBuffer);
    storeWord(rec, kServerQueue, queue);
    {
        RpcState& state = rpcState();
        // Held over both the chain and the maps, so that a concurrent bind cannot slip between
        // storing the server and updating the clients.
        std::lock_guard lock(state.mutex);
        // A zero or unreachable queue only skips the chain; the server is still registered under
        // its sid.
        if (uint8_t* queueRec = queue ? record(rdram, queue, kQueueRecordBytes) : nullptr) {
            const uint32_t first = loadWord(queueRec, kQueueFirstServer);
            if (first == 0)
                storeWord(queueRec, kQueueFirstServer, server);
            else
                appendToList(rdram, first, server, kServerRecordBytes, kServerNextInQueue);
        }
        // Replaces an earlier entry for the sid, including a proxy block that SifBindRpc made for
        // the IOP side.
        state.rpcServers[sid] = {sid, server};
        for (const auto& [clientAddress, client] : state.rpcClients) {
            if (client.sid != sid)
                continue;
            // A client record that no longer translates is skipped, and the others are still
            // updated.
            if (uint8_t* clientRec = record(rdram, clientAddress, kClientRecordBytes)) {
                storeWord(clientRec, kClientServer, server);
                storeWord(clientRec, kClientBuffer, argument(ctx, 3));
                storeWord(clientRec, kClientSecondBuffer, secondBuffer);
            }
        }
    }
    logRuntimeLine("[SifRegisterRpc] sid=0x" + hex(sid) + " sd=0x" + hex(server) + "\n");
    stub_abi::setResult(ctx, 0);
}

}  // namespace ps2_syscalls

namespace ps2_stubs {

// Clears the queue record, stores the thread id and puts the queue at the end of the list of
// queues. A queue that is already the only element is left in place by appendToList.
void sceSifSetRpcQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t queue = argument(ctx, 0);
    uint8_t* rec = record(rdram, queue, kQueueRecordBytes);
    if (!rec) {
        setResult(ctx, -1);
        return;
    }
    // Empties the queue's server chain and zeroes its link, so it can be the last element of the
    // list.
    std::memset(rec, 0, kQueueRecordBytes);
    storeWord(rec, kQueueThreadId, argument(ctx, 1));
    RpcState& state = rpcState();
    std::lock_guard lock(state.mutex);
    if (state.rpcQueueHead == 0)
        state.rpcQueueHead = queue;
    else
        appendToList(rdram, state.rpcQueueHead, queue, kQueueRecordBytes, kQueueNext);
    setResult(ctx, 0);
}

// Returns the queue's address when it was taken out, and 0 when it was not in the list or was
// zero.
void sceSifRemoveRpcQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t queue = argument(ctx, 0);
    if (queue == 0) {
        setResult(ctx, 0);
        return;
    }
    const uint8_t* rec = record(rdram, queue, kQueueRecordBytes);
    // An unreachable record counts as having no successor, so removing it ends the list at that
    // point.
    const uint32_t next = rec ? loadWord(rec, kQueueNext) : 0;
    RpcState& state = rpcState();
    std::lock_guard lock(state.mutex);
    // The head has no predecessor whose link could be changed, so it is replaced directly.
    if (state.rpcQueueHead == queue) {
        state.rpcQueueHead = next;
        setResult(ctx, int32_t(queue));
        return;
    }
    const bool removed = unlinkFromList(rdram, state.rpcQueueHead, queue, next, kQueueRecordBytes, kQueueNext);
    setResult(ctx, removed ? int32_t(queue) : 0);
}

// Takes a server out of one queue's chain only. Its entry under the sid stays, so calls can still
// reach it. The result is the server's address, or 0 when it was not in that queue.
void sceSifRemoveRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t server = argument(ctx, 0);
    uint8_t* queueRec = record(rdram, argument(ctx, 1), kQueueRecordBytes);
    if (server == 0 || !queueRec) {
        setResult(ctx, 0);
        return;
    }
    uint8_t* serverRec = record(rdram, server, kServerRecordBytes);
    const uint32_t next = serverRec ? loadWord(serverRec, kServerNextInQueue) : 0;
    RpcState& state = rpcState();
    std::lock_guard lock(state.mutex);
    bool removed = false;
    // The first server is linked from the queue record rather than from another server, so
    // unlinkFromList cannot remove it.
    if (loadWord(queueRec, kQueueFirstServer) == server) {
        storeWord(queueRec, kQueueFirstServer, next);
        removed = true;
    } else {
        removed = unlinkFromList(rdram, loadWord(queueRec, kQueueFirstServer), server, next, kServerRecordBytes,
                                 kServerNextInQueue);
    }
    // Done last, since the old link was needed to join the chain. A zero link keeps the removed
    // server from leading into its former queue.
    if (removed && serverRec)
        storeWord(serverRec, kServerNextInQueue, 0);
    setResult(ctx, removed ? int32_t(server) : 0);
}

}  // namespace ps2_stubs
