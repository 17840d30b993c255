// The frame of a service answered on the IOP host: its name, server ids and
// module names fixed by the service, the host it works through, and one lock
// over its counters.
#pragma once

#include "IopHost.h"
#include "IopService.h"

#include <mutex>

namespace vaxo::iop {

class IopHostService : public IopService {
public:
    std::string_view name() const override { return serviceName; }
    std::span<const uint32_t> rpcServerIds() const override { return serverIds; }
    std::span<const std::string_view> moduleNames() const override { return modules; }

protected:
    IopHostService(IopHost& host, std::string_view serviceName, std::span<const uint32_t> serverIds,
                   std::span<const std::string_view> modules)
        : host(host), serviceName(serviceName), serverIds(serverIds), modules(modules)
    {}

    IopHost& host;
    mutable std::mutex mutex;
    uint32_t unknownRpcLogs = 0;

private:
    std::string_view serviceName;
    std::span<const uint32_t> serverIds;
    std::span<const std::string_view> modules;
};

}  // namespace vaxo::iop
