// The controller manager ("dbcman") answered without IRX code: its version
// query gets the version the game expects; every other call is logged and
// left unanswered.
#pragma once

#include "IopHost.h"
#include "IopService.h"

#include <array>
#include <mutex>

namespace vaxo::iop {

class DbcmanService : public IopService {
public:
    explicit DbcmanService(IopHost& host) : host(host) {}

    std::string_view name() const override { return "dbcman"; }
    std::span<const uint32_t> rpcServerIds() const override { return serverIds; }
    std::span<const std::string_view> moduleNames() const override { return modules; }
    void reset() override;
    IopRpcReply handleRpc(IopRpcRequest& request) override;
    void reportStatus(std::vector<IopServiceStatus>& entries) const override;

private:
    static constexpr std::array<uint32_t, 1> serverIds = {0x80001300};
    static constexpr std::array<std::string_view, 3> modules = {"dbcman", "dbcm", "dbcmserv"};

    IopHost& host;
    mutable std::mutex mutex;
    uint32_t unknownRpcLogs = 0;
    uint64_t versionQueries = 0;
    uint64_t failedVersionReplies = 0;
};

}  // namespace vaxo::iop
