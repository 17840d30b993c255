/*
 * Answers RPC calls to the controller manager's server id in place of IOP code. A version query
 * writes up to four copies of one version word into the caller's receive buffer; another function
 * is at most logged. The counters share one mutex, which is released before the version query is
 * logged.
 */
#include "DbcmanService.h"

#include "IopLogText.h"

#include <algorithm>

namespace vaxo::iop {

namespace {
constexpr uint32_t kVersionQuery = 0x80001363;
constexpr uint32_t kDbcmanVersion = 0x310;
constexpr uint32_t kVersionWords = 4;
}  // namespace

IopRpcReply DbcmanService::handleRpc(IopRpcRequest& request)
{
    IopRpcReply reply;
    // Leaves the reply in its default state, so another service's id is not claimed.
    if (request.sid != kDbcmanServerId)
        return reply;
    reply.handled = true;
    reply.dataAddress = request.receiveAddress;
    // Without a receive buffer the call still counts as handled, but touches no counter and logs
    // nothing.
    if (request.receiveAddress == 0 || request.receiveSize == 0)
        return reply;

    if (request.functionNumber == kVersionQuery) {
        // Whole words only, four at most: a 6-byte buffer gets one word.
        const uint32_t count = std::min(request.receiveSize / 4, kVersionWords);
        bool written = false;
        // The size test must hold before count * 4 - 1 means anything, as a count of 0 would go
        // below zero. The 64-bit sum keeps a buffer near the top of the address space from
        // wrapping.
        if (request.receiveSize >= 4 && uint64_t(request.receiveAddress) + uint64_t(count) * 4 - 1 <= 0xFFFFFFFFull) {
            const uint32_t words[kVersionWords] = {kDbcmanVersion, kDbcmanVersion, kDbcmanVersion, kDbcmanVersion};
            written = host.writeEeMemory(request.receiveAddress, words, uint64_t(count) * 4);
        }
        uint64_t previous;
        {
            std::lock_guard lock(mutex);
            // Taken and raised under one lock, so just one caller sees 0 and logs the query.
            // failedVersionReplies changes under the same lock and never exceeds versionQueries.
            previous = versionQueries++;
            if (!written)
                ++failedVersionReplies;
        }
        if (previous == 0)
            host.log(log_level::info, "[DBCMAN:HLE] check-version reply=0x" + lowerHex(kDbcmanVersion));
        return reply;
    }

    if (!noteUnknownRpc())
        return reply;
    host.log(log_level::info, "[DBCMAN:stub] sid=0x" + lowerHex(request.sid) + " rpc=0x" +
                                  lowerHex(request.functionNumber) + " send=0x" + lowerHex(request.sendAddress) +
                                  " sendSize=0x" + lowerHex(request.sendSize) + " recv=0x" +
                                  lowerHex(request.receiveAddress) + " recvSize=0x" + lowerHex(request.receiveSize));
    return reply;
}

void DbcmanService::reset()
{
    std::lock_guard lock(mutex);
    unknownRpcLogs = 0;
    // Back at 0, the next version query is logged again.
    versionQueries = 0;
    failedVersionReplies = 0;
}

void DbcmanService::reportStatus(std::vector<IopServiceStatus>& entries) const
{
    std::lock_guard lock(mutex);
    entries.push_back({"reported_version", kDbcmanVersion, true});
    entries.push_back({"version_queries", versionQueries, false});
    entries.push_back({"failed_version_replies", failedVersionReplies, false});
    entries.push_back({"unknown_rpc_logs", unknownRpcLogs, false});
}

}  // namespace vaxo::iop
