// The controller manager ("dbcman") answered without IRX code: its version
// query gets the version the game expects; every other call is logged and
// left unanswered.
#pragma once

#include "IopHostService.h"

#include <array>

namespace vaxo::iop {

class DbcmanService : public IopHostService {
public:
    explicit DbcmanService(IopHost& host) : IopHostService(host, "dbcman", serverIds, modules) {}

    void reset() override;
    IopRpcReply handleRpc(IopRpcRequest& request) override;
    void reportStatus(std::vector<IopServiceStatus>& entries) const override;

private:
    static constexpr uint32_t kDbcmanServerId = 0x80001300;
    static constexpr std::array<uint32_t, 1> serverIds = {kDbcmanServerId};
    static constexpr std::array<std::string_view, 3> modules = {"dbcman", "dbcm", "dbcmserv"};

    uint64_t versionQueries = 0;
    uint64_t failedVersionReplies = 0;
};

}  // namespace vaxo::iop
