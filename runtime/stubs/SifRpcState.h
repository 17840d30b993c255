// What the SIF RPC stubs share: the process-wide RPC state, the layouts of
// the client, server and queue records in guest memory, and the one rule by
// which they reach those records and copy guest bytes.
#pragma once

#include "R5900Context.h"
#include "common/UnalignedWords.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

namespace sif_rpc {

// Guest record sizes and the word offsets used here.
constexpr uint32_t kClientRecordBytes = 40;
constexpr uint32_t kClientPacket = 0, kClientPacketId = 4, kClientSemaphore = 8, kClientMode = 12,
                   kClientFunction = 16, kClientBuffer = 20, kClientSecondBuffer = 24, kClientEndFunction = 28,
                   kClientEndParameter = 32, kClientServer = 36;
constexpr uint32_t kServerRecordBytes = 68;
constexpr uint32_t kServerSid = 0, kServerFunction = 4, kServerBuffer = 8, kServerSendSize = 12,
                   kServerSecondFunction = 16, kServerSecondBuffer = 20, kServerClient = 28, kServerPacket = 32,
                   kServerCallFunction = 36, kServerReceive = 40, kServerReceiveSize = 44, kServerReceiveMode = 48,
                   kServerRequestId = 52, kServerNextInQueue = 56, kServerQueue = 64;
constexpr uint32_t kQueueRecordBytes = 24;
constexpr uint32_t kQueueThreadId = 0, kQueueFirstServer = 8, kQueueNext = 20;

constexpr uint32_t kProxyBlockBytes = 128;
constexpr uint32_t kSmallBlockBytes = 64;
constexpr uint32_t kSmallBlockBase = 0x3F00000, kSmallBlockCount = 1024;
constexpr uint32_t kProxyBlockBase = 0x3F10000, kProxyBlockCount = 512;

// Damaged guest lists are walked at most this many links.
constexpr uint32_t kLinkLimit = 1024;
// Copies and zero fills are cut to 1 MiB, with a message at most 8 times each.
constexpr uint32_t kCopyLimit = 0x100000;
constexpr int kClampLineLimit = 8;

struct SifRpcServer {
    uint32_t sid = 0;
    uint32_t address = 0;
};

struct SifRpcClient {
    bool busy = false;
    uint32_t functionNumber = 0;
    uint32_t sid = 0;
};

struct RpcState {
    std::mutex mutex;
    bool initialized = false;
    std::unordered_map<uint32_t, SifRpcServer> rpcServers;
    std::unordered_map<uint32_t, SifRpcClient> rpcClients;
    uint32_t nextPacketId = 1;
    uint32_t smallBlocks = 0;
    uint32_t proxyBlocks = 0;
    uint32_t rpcQueueHead = 0;
    std::set<std::array<uint32_t, 4>> reportedCalls;
    std::atomic<int> copyClampLines{0};
    std::atomic<int> zeroClampLines{0};
    std::atomic<int> sendCmdLines{0};
};

RpcState& rpcState();

// A guest record, only when it lies wholly inside RAM or the scratchpad;
// null otherwise (it counts as not translating).
uint8_t* record(uint8_t* rdram, uint32_t address, uint32_t size);

// A word at $sp + offset; 0 when it does not translate.
uint32_t stackWord(uint8_t* rdram, const R5900Context* ctx, uint32_t offset);

// One byte's host address for a copy, or null where the copy must stop.
uint8_t* copyByte(uint8_t* rdram, uint32_t address);

// Guest-to-guest copy, upwards byte by byte, stopping at the first byte that
// does not translate.
void copyRpcBytes(uint8_t* rdram, uint32_t destination, uint32_t source, uint32_t count);
void zeroRpcBytes(uint8_t* rdram, uint32_t destination, uint32_t count);

}  // namespace sif_rpc
