// A high-level IOP service: answers SIF RPC calls for IOP modules that are
// not run as IRX code. It takes part once one of its module names has been
// loaded, and owns its server ids in the core services' map.
#pragma once

#include "IopSifRecords.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::iop {

struct IopServiceStatus {
    std::string name;
    uint64_t value = 0;
    bool flag = false;
};

class IopService {
public:
    virtual ~IopService() = default;
    virtual std::string_view name() const = 0;
    virtual std::span<const uint32_t> rpcServerIds() const = 0;
    // Normalised module names; an empty list makes the service always active.
    virtual std::span<const std::string_view> moduleNames() const = 0;
    virtual void reset() {}
    virtual uint32_t preDispatch(const RpcArgumentCandidates& /*request*/) { return 0; }
    virtual IopRpcReply handleRpc(IopRpcRequest& request) = 0;
    virtual void onSifDma(const SifDmaNotice& /*notice*/) {}
    virtual void reportStatus(std::vector<IopServiceStatus>& /*entries*/) const {}
};

}  // namespace vaxo::iop
