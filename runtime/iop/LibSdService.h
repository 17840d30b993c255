// The sound library's remote server ("libsd"): every call goes to the
// runtime's sound sample bank through the IOP host.
#pragma once

#include "IopHost.h"
#include "IopService.h"

#include <array>

namespace vaxo::iop {

class LibSdService : public IopService {
public:
    static constexpr uint32_t kLibSdServerId = 0x80000701;

    explicit LibSdService(IopHost& host) : host(host) {}

    std::string_view name() const override { return "libsd"; }
    std::span<const uint32_t> rpcServerIds() const override { return serverIds; }
    std::span<const std::string_view> moduleNames() const override { return modules; }
    IopRpcReply handleRpc(IopRpcRequest& request) override;

private:
    static constexpr std::array<uint32_t, 1> serverIds = {kLibSdServerId};
    static constexpr std::array<std::string_view, 1> modules = {"libsd"};

    IopHost& host;
};

}  // namespace vaxo::iop
