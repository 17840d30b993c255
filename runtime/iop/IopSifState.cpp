// SIF on the IOP side. Nothing is asynchronous: a DMA copies at once, a
// command is delivered at once and an RPC server runs to completion.
#include "IopSifState.h"

#include "IopBus.h"
#include "IopEmulator.h"
#include "IopHost.h"
#include "IopKernelManagers.h"
#include "IopMemoryMap.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vaxo::iop {

namespace {

// Library calls from IOP code arrive by number at handleSifman and handleSifcmd, with arguments in
// the guest's registers and the answer left in v0. Outgoing DMA and commands are checked, read
// from IOP memory through the bus and handed to the host, and both draw their ids from one
// counter. The server map links the two directions: handleSifcmd fills it when a module registers,
// and callRpc looks up the server there and runs its function as guest code.
constexpr uint32_t kDescriptorSize = 16;
constexpr uint32_t kMaximumDescriptors = 32;
constexpr uint32_t kMinimumPacket = 16;
constexpr uint32_t kMaximumPacket = 112;
// Ids run from 1 to this value and then start at 1 again, so none is 0, the failure answer of
// setDma and sendCommand, or negative when read as signed.
constexpr uint32_t kLastTransferId = 0x7FFFFFFF;
constexpr uint32_t kServerIdOffset = 32;
constexpr uint32_t kServerFunctionOffset = 40;
constexpr uint32_t kServerBufferOffset = 44;

}  // namespace

void IopSifState::reset()
{
    rpcServers.clear();
    nextTransferId = 1;
    initialised = 0;
}

uint32_t IopSifState::takeTransferId()
{
    const uint32_t id = nextTransferId;
    nextTransferId = id >= kLastTransferId ? 1 : id + 1;
    return id;
}

bool IopSifState::hasRpcServer(uint32_t serverId) const
{
    auto it = rpcServers.find(serverId);
    return it != rpcServers.end() && it->second.function != 0;
}

// Works in three passes so that a bad descriptor is found before anything is copied: check the
// sources, probe the destinations by reading them, then copy. Answers 0 on failure, otherwise a
// new id, even if all descriptors were skipped for their size.
uint32_t IopSifState::setDma(uint32_t descriptors, uint32_t count)
{
    if (descriptors == 0 || count < 1 || count > kMaximumDescriptors)
        return 0;
    struct Transfer {
        uint32_t source, destination, size;
    };
    std::array<uint32_t, kMaximumDescriptors * 4> words{};
    if (!bus.readBlock(descriptors, words.data(), count * kDescriptorSize))
        return 0;
    std::vector<Transfer> transfers;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The size is signed: 0 or a negative word skips this descriptor instead of failing the
        // call.
        const int32_t size = int32_t(words[i * 4 + 2]);
        if (size <= 0)
            continue;
        const Transfer t{words[i * 4], words[i * 4 + 1], uint32_t(size)};
        if (!bus.isWritten(t.source, t.size))
            return 0;
        transfers.push_back(t);
        largest = std::max(largest, t.size);
    }
    std::vector<uint8_t> buffer(largest);
    for (const Transfer& t : transfers)
        if (!host.readEeMemory(t.destination, buffer.data(), t.size))
            return 0;
    for (const Transfer& t : transfers)
        if (!bus.readBlock(t.source, buffer.data(), t.size) || !host.writeEeMemory(t.destination, buffer.data(), t.size))
            return 0;
    return takeTransferId();
}

bool IopSifState::handleSifman(uint32_t index, IopCpuContext& context)
{
    uint32_t* r = context.gpr;
    uint32_t v0 = 0;
    switch (index) {
    case 4:
    case 5: initialised = 1; break;
    case 7: v0 = setDma(r[reg::a0], r[reg::a1]); break;
    case 8: v0 = uint32_t(-1); break;
    case 29: v0 = initialised; break;
    default: break;
    }
    r[reg::v0] = v0;
    return true;
}

uint32_t IopSifState::sendCommand(const IopCpuContext& context)
{
    const uint32_t* r = context.gpr;
    const uint32_t commandId = r[reg::a0];
    const uint32_t packet = r[reg::a1];
    const uint32_t packetSize = r[reg::a2];
    const uint32_t extraSource = r[reg::a3];
    // Four arguments travel in registers; the fifth and sixth lie on the caller's stack, above the
    // 16 bytes reserved for those four.
    const uint32_t extraDestination = bus.read32(r[reg::sp] + 16);
    const int32_t extraSizeWord = int32_t(bus.read32(r[reg::sp] + 20));
    if (packetSize < kMinimumPacket || packetSize > kMaximumPacket || packet == 0 ||
        !bus.isWritten(packet, packetSize))
        return 0;
    std::array<uint8_t, kMaximumPacket> bytes{};
    if (!bus.readBlock(packet, bytes.data(), packetSize))
        return 0;
    const uint32_t extraSize = extraSizeWord <= 0 ? 0 : uint32_t(extraSizeWord);
    // The extra data goes over first, so it is in EE memory when the command is delivered.
    if (extraSize != 0) {
        if (extraSource == 0 || extraDestination == 0 || !bus.isWritten(extraSource, extraSize))
            return 0;
        std::vector<uint8_t> extra(extraSize);
        if (!bus.readBlock(extraSource, extra.data(), extraSize) ||
            !host.writeEeMemory(extraDestination, extra.data(), extraSize))
            return 0;
    }
    // The first word holds the packet size in its low byte and the extra size above it: 16 and 64
    // give 0x4010. The 12 header bytes go into the local copy, leaving the guest's packet as it
    // was, and the 16-byte minimum guarantees room for them.
    const uint32_t header[3] = {packetSize | (extraSize << 8), extraDestination, commandId};
    std::copy_n(reinterpret_cast<const uint8_t*>(header), sizeof header, bytes.begin());
    host.sendSifCommand(commandId, bytes.data(), packetSize);
    return takeTransferId();
}

bool IopSifState::handleSifcmd(uint32_t index, IopCpuContext& context)
{
    if (index < 4 || index > 29)
        return false;
    uint32_t* r = context.gpr;
    uint32_t v0 = 0;
    switch (index) {
    case 12:
    case 13: v0 = sendCommand(context); break;
    case 17: {
        const uint32_t record = r[reg::a0];
        const uint32_t sp = r[reg::sp];
        // Registering an id again replaces its earlier entry. The caller's gp is kept because
        // callRpc must supply it when it runs the function. A zero record still gets a map entry,
        // but no guest memory is written.
        rpcServers[r[reg::a1]] = IopRpcServer{r[reg::a1],         record,
                                              r[reg::a2],         r[reg::gp],
                                              r[reg::a3],         bus.read32(sp + 16),
                                              bus.read32(sp + 20), bus.read32(sp + 24)};
        if (record != 0) {
            bus.write32(record + kServerIdOffset, r[reg::a1]);
            bus.write32(record + kServerFunctionOffset, r[reg::a2]);
            bus.write32(record + kServerBufferOffset, r[reg::a3]);
        }
        v0 = record;
        break;
    }
    case 19: v0 = r[reg::a0]; break;
    case 22: threads.sleepCurrentThread(context); break;
    case 24:
        // Removal goes by record address, not by the map's key, hence the walk. It must stop at
        // the erase, which invalidates the iterator.
        for (auto it = rpcServers.begin(); it != rpcServers.end(); ++it)
            if (it->second.record == r[reg::a0]) {
                rpcServers.erase(it);
                break;
            }
        break;
    default: break;
    }
    r[reg::v0] = v0;
    return true;
}

IopRpcReply IopSifState::callRpc(IopRpcRequest& request, detail::IopGuestExecutor& executor)
{
    IopRpcReply reply;
    auto it = rpcServers.find(request.sid);
    if (it == rpcServers.end() || it->second.function == 0)
        return reply;
    // A copy, since the guest function may remove or replace this very entry while it runs.
    const IopRpcServer server = it->second;
    const uint32_t buffer = server.buffer;
    if (request.sendSize != 0 && buffer != 0 && buffer < kIopRamSize) {
        const uint32_t n = std::min(request.sendSize, kIopRamSize - buffer);
        std::vector<uint8_t> bytes(n);
        if (host.readEeMemory(request.sendAddress, bytes.data(), n))
            bus.writeBlock(buffer, bytes.data(), n);
    }
    uint32_t answer =
        executor.callGuest(server.function, request.functionNumber, buffer, request.sendSize, 0, server.gp);
    if (answer == 0)
        answer = buffer;
    if (request.receiveAddress != 0 && request.receiveSize != 0 && answer != 0) {
        const uint32_t physical = iopPhysical(answer);
        if (physical < kIopRamSize) {
            // An answer that reaches the end of RAM is cut there and the rest of the receive area
            // cleared: with 16 bytes left and 64 asked for, 16 are copied and 48 zeroed.
            const uint32_t m = std::min(request.receiveSize, kIopRamSize - physical);
            std::vector<uint8_t> bytes(m);
            if (bus.readBlock(physical, bytes.data(), m) &&
                host.writeEeMemory(request.receiveAddress, bytes.data(), m) && m < request.receiveSize)
                host.clearEeMemory(request.receiveAddress + m, request.receiveSize - m);
        }
    }
    reply.handled = true;
    reply.dataAddress = request.receiveAddress;
    reply.signalIfNoWait = true;
    reply.signal = true;
    reply.serverOverride = 1;
    return reply;
}

}  // namespace vaxo::iop
