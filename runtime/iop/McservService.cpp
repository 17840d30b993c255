/*
 * Turns each memory-card RPC into calls of host.memoryCardRequest and writes the result to the
 * caller's receive area. handleRpc sorts the function number: 112 and 254 initialise at once, the
 * path functions read a large block with the path text in it, and the short functions read a small
 * block with a descriptor, sizes and addresses. Most operations can be reached by two function
 * numbers, which in a few cases differ in how much they clear or answer. A number in neither group
 * is logged and answered with -5.
 */
#include "McservService.h"

#include "IopLogText.h"
#include "common/UnalignedWords.h"

#include <algorithm>
#include <cstring>

namespace vaxo::iop {

namespace {

// The memory-card operations by their index in the runtime's table.
enum McOperation : uint32_t {
    kMcInit = 0,
    kMcGetInfo = 1,
    kMcOpen = 2,
    kMcClose = 3,
    kMcSeek = 4,
    kMcRead = 5,
    kMcWrite = 6,
    kMcFlush = 7,
    kMcChdir = 8,
    kMcSetFileInfo = 10,
    kMcDelete = 11,
    kMcFormat = 12,
    kMcUnformat = 13,
    kMcMkdir = 14,
};

constexpr int32_t kNoBlockResult = -5;
// Five words (20 bytes), then 1024 bytes for the path.
constexpr uint32_t kPathBlockSize = 1044;
constexpr uint32_t kPathOffset = 20;
constexpr uint32_t kShortBlockSize = 48;
// The 16 bytes from here to the block's end hold the head of a split write: 32 + 16 = 48.
constexpr uint32_t kHeadOffset = 32;
constexpr uint32_t kMakeDirectoryFlag = 0x40;
constexpr uint32_t kMaximumHeadLength = 16;
constexpr uint32_t kDirectoryEntryCount = 1024;
constexpr uint32_t kInfoAreaSize = 192;
constexpr uint32_t kShortInfoAreaSize = 64;
constexpr uint32_t kFormatOffset = 0x90;

// The block of `size` bytes the call sent from EE memory; false when it sent
// none or a shorter one.
bool readSentBlock(IopHost& host, const IopRpcRequest& request, uint8_t* block, uint32_t size)
{
    return request.sendAddress != 0 && request.sendSize >= size && host.readEeMemory(request.sendAddress, block, size);
}

// Has to list the same numbers as runPathFunction's switch: one without a case there would be
// answered as 18 is.
bool isPathFunction(uint32_t f)
{
    switch (f) {
    case 2: case 113: case 12: case 123: case 13: case 118: case 14: case 124: case 15: case 121: case 18:
        return true;
    default:
        return false;
    }
}

// Tied in the same way to runShortFunction, whose default stands for 20.
bool isShortFunction(uint32_t f)
{
    switch (f) {
    case 1: case 120: case 3: case 114: case 4: case 117: case 5: case 115: case 6: case 116:
    case 10: case 122: case 16: case 119: case 17: case 128: case 20:
        return true;
    default:
        return false;
    }
}

}  // namespace

int32_t McservService::call(uint32_t operation, int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t t0)
{
    IopMcRequest request;
    request.operation = operation;
    request.arguments[0] = a0;
    request.arguments[1] = a1;
    request.arguments[2] = a2;
    request.arguments[3] = a3;
    request.arguments[4] = t0;
    return host.memoryCardRequest(request);
}

int32_t McservService::runPathFunction(const IopRpcRequest& request, bool& known)
{
    // Set before the block is read, so a missing block answers -5 without being logged as an
    // unknown function.
    known = true;
    uint8_t block[kPathBlockSize];
    if (!readSentBlock(host, request, block, kPathBlockSize))
        return kNoBlockResult;
    const int32_t port = int32_t(loadWord(block, 0)), slot = int32_t(loadWord(block, 4));
    const uint32_t flags = loadWord(block, 8);
    // The path is handed on as its EE address, not as the copy in block.
    const int32_t path = int32_t(request.sendAddress + kPathOffset);
    switch (request.functionNumber) {
    case 2: case 113:
        // One function number serves both: bit 0x40 turns an open into making a directory, and the
        // flags are then dropped.
        if (flags & kMakeDirectoryFlag)
            return call(kMcMkdir, port, slot, path);
        return call(kMcOpen, port, slot, path, int32_t(flags));
    case 12: case 123:
        return call(kMcChdir, port, slot, path, int32_t(loadWord(block, 16)));
    case 13: case 118:
        return 0;
    case 14: case 124:
        return call(kMcSetFileInfo, port, slot, path, 0, 0);
    case 15: case 121:
        return call(kMcDelete, port, slot, path);
    default:  // 18
        // A fixed count; the card isn't asked.
        return int32_t(kDirectoryEntryCount);
    }
}

int32_t McservService::runShortFunction(const IopRpcRequest& request, bool& known)
{
    known = true;
    uint8_t block[kShortBlockSize];
    if (!readSentBlock(host, request, block, kShortBlockSize))
        return kNoBlockResult;
    const int32_t descriptor = int32_t(loadWord(block, 0));
    const int32_t port = int32_t(loadWord(block, 4)), slot = int32_t(loadWord(block, 8));
    // A negative size counts as 0.
    const int32_t size = std::max(int32_t(loadWord(block, 12)), 0);
    const int32_t offset = int32_t(loadWord(block, 16));
    const uint32_t fifth = loadWord(block, 20);
    const int32_t data = int32_t(loadWord(block, 24));
    const uint32_t area = loadWord(block, 28);
    const uint32_t f = request.functionNumber;
    switch (f) {
    case 1: case 120: {
        // The area is cleared before the call, so the clearing can't wipe what the call puts
        // there. The format word at 0x90 ends at byte 148: inside the 192 of function 1, outside
        // the 64 of function 120, which passes 0 instead.
        if (area)
            host.clearEeMemory(area, f == 1 ? kInfoAreaSize : kShortInfoAreaSize);
        const int32_t type = int32_t(area);
        const int32_t free = area ? int32_t(area + 4) : 0;
        const int32_t format = (area && f == 1) ? int32_t(area + kFormatOffset) : 0;
        return call(kMcGetInfo, port, slot, type, free, format);
    }
    case 3: case 114:
        return call(kMcClose, descriptor);
    case 4: case 117:
        return call(kMcSeek, descriptor, offset, int32_t(fifth));
    case 5: case 115:
        if (area)
            host.clearEeMemory(area, f == 5 ? kInfoAreaSize : kShortInfoAreaSize);
        return call(kMcRead, descriptor, data, size);
    case 6: case 116: {
        // Writes a short head from the block, then the rest from data: with fifth = 5 and size =
        // 100, two full writes answer 105. A failed head stops before the rest; a failed rest
        // answers its own error though the head is already written.
        if (fifth >= 1 && fifth <= kMaximumHeadLength) {
            const int32_t head = call(kMcWrite, descriptor, int32_t(request.sendAddress + kHeadOffset), int32_t(fifth));
            if (head < 0)
                return head;
            const int32_t rest = call(kMcWrite, descriptor, data, size);
            return rest < 0 ? rest : head + rest;
        }
        return call(kMcWrite, descriptor, data, size);
    }
    case 10: case 122:
        return call(kMcFlush, descriptor);
    case 16: case 119:
        return call(kMcFormat, port, slot);
    case 17: case 128:
        return call(kMcUnformat, port, slot);
    default:  // 20
        return 0;
    }
}

void McservService::writeReceiveWords(const IopRpcRequest& request, const uint32_t* words, uint32_t count)
{
    if (request.receiveAddress == 0 || request.receiveSize < 4)
        return;
    // Only whole words go out: room for 10 bytes takes 2. The last byte must be at or below
    // 0xFFFFFFFF, so one word at 0xFFFFFFFC passes and two don't.
    count = std::min(count, request.receiveSize / 4);
    if (uint64_t(request.receiveAddress) + uint64_t(count) * 4 - 1 > 0xFFFFFFFFull)
        return;
    host.writeEeMemory(request.receiveAddress, words, uint64_t(count) * 4);
}

void McservService::logUnknown(const IopRpcRequest& request)
{
    if (!noteUnknownRpc())
        return;
    host.log(log_level::warning, "MCSERV unknown RPC sid=0x" + lowerHex(request.sid) + " function=0x" +
                                     lowerHex(request.functionNumber) + " send=0x" + lowerHex(request.sendAddress) +
                                     " size=0x" + lowerHex(request.sendSize));
}

IopRpcReply McservService::handleRpc(IopRpcRequest& request)
{
    IopRpcReply reply;
    reply.handled = true;
    reply.dataAddress = request.receiveAddress;

    const uint32_t f = request.functionNumber;
    // Handled before any block is looked at, so neither number needs sent data.
    if (f == 112 || f == 254) {
        const uint32_t result = uint32_t(call(kMcInit));
        const uint32_t words[3] = {result, 0x205, 0x206};
        writeReceiveWords(request, words, f == 112 ? 1 : 3);
        return reply;
    }

    bool known = false;
    int32_t result = kNoBlockResult;
    if (isPathFunction(f))
        result = runPathFunction(request, known);
    else if (isShortFunction(f))
        result = runShortFunction(request, known);
    if (!known)
        logUnknown(request);

    // One result word, when the whole word fits below the top of the space.
    if (request.receiveAddress != 0 && request.receiveAddress <= 0xFFFFFFFC && request.receiveSize >= 4) {
        const uint32_t word = uint32_t(result);
        host.writeEeMemory(request.receiveAddress, &word, 4);
    }
    return reply;
}

void McservService::reset()
{
    {
        // The lock ends before the call below, so the host isn't entered with the mutex held.
        std::lock_guard lock(mutex);
        unknownRpcLogs = 0;
    }
    call(kMcInit);
}

void McservService::reportStatus(std::vector<IopServiceStatus>& entries) const
{
    std::lock_guard lock(mutex);
    entries.push_back({"unknown_rpc_logs", unknownRpcLogs, false});
}

}  // namespace vaxo::iop
