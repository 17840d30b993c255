// The memory-card server ("mcserv", "xmcserv") answered without IRX code:
// each call's request block becomes one call of the runtime's memory-card
// functions through the IOP host.
#pragma once

#include "IopHostService.h"

#include <array>

namespace vaxo::iop {

class McservService : public IopHostService {
public:
    explicit McservService(IopHost& host) : IopHostService(host, "MCSERV", serverIds, modules) {}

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
};

}  // namespace vaxo::iop
