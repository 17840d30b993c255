// The IOP side of SIF: sifman's DMA into EE memory, sifcmd's commands to the
// EE, and the RPC servers IRX modules register, which the EE's SifCallRpc
// reaches ahead of any built-in service.
#pragma once

#include "IopCpuContext.h"
#include "core/IopSifRecords.h"

#include <cstdint>
#include <unordered_map>

namespace vaxo::iop {

class IopBus;
class IopHost;
class IopThreadManager;

namespace detail {
class IopGuestExecutor;
}

struct IopRpcServer {
    uint32_t serverId = 0;
    uint32_t record = 0;
    uint32_t function = 0;
    uint32_t gp = 0;
    uint32_t buffer = 0;
    uint32_t cancelFunction = 0;
    uint32_t cancelBuffer = 0;
    uint32_t queue = 0;
};

class IopSifState {
public:
    IopSifState(IopHost& host, IopBus& bus, IopThreadManager& threads) : host(host), bus(bus), threads(threads) {}

    bool handleSifman(uint32_t index, IopCpuContext& context);
    bool handleSifcmd(uint32_t index, IopCpuContext& context);
    IopRpcReply callRpc(IopRpcRequest& request, detail::IopGuestExecutor& executor);
    bool hasRpcServer(uint32_t serverId) const;
    void reset();

    const std::unordered_map<uint32_t, IopRpcServer>& servers() const { return rpcServers; }

private:
    uint32_t takeTransferId();
    uint32_t setDma(uint32_t descriptors, uint32_t count);
    uint32_t sendCommand(const IopCpuContext& context);

    IopHost& host;
    IopBus& bus;
    IopThreadManager& threads;
    std::unordered_map<uint32_t, IopRpcServer> rpcServers;
    uint32_t nextTransferId = 1;
    uint32_t initialised = 0;
};

}  // namespace vaxo::iop
