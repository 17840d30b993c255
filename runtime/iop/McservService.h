// The memory-card server ("mcserv", "xmcserv") answered without IRX code:
// each call's request block becomes one call of the runtime's memory-card
// functions through the IOP host.
#pragma once

#include "IopHost.h"
#include "IopService.h"

#include <array>
#include <mutex>

namespace vaxo::iop {

class McservService : public IopService {
public:
    explicit McservService(IopHost& host) : host(host) {}

    std::string_view name() const override { return "MCSERV"; }
    std::span<const uint32_t> rpcServerIds() const override { return serverIds; }
    std::span<const std::string_view> moduleNames() const override { return modules; }
    void reset() override;
    IopRpcReply handleRpc(IopRpcRequest& request) override;
    void reportStatus(std::vector<IopServiceStatus>& entries) const override;

private:
    int32_t runPathFunction(const IopRpcRequest& request, bool& known);
    int32_t runShortFunction(const IopRpcRequest& request, bool& known);
    int32_t call(uint32_t operation, int32_t a0 = 0, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, int32_t t0 = 0);
    void writeReceiveWords(const IopRpcRequest& request, const uint32_t* words, uint32_t count);
    void logUnknown(const IopRpcRequest& request);

    static constexpr std::array<uint32_t, 2> serverIds = {0x80000400, 0x80000480};
    static constexpr std::array<std::string_view, 2> modules = {"mcserv", "xmcserv"};

    IopHost& host;
    mutable std::mutex mutex;
    uint32_t unknownRpcLogs = 0;
};

}  // namespace vaxo::iop
