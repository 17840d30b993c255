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

    static constexpr uint32_t kUnknownRpcLogLimit = 32;

    // Counts an unknown call; true for the first kUnknownRpcLogLimit since the
    // last reset, the ones that get a log line.
    bool noteUnknownRpc()
    {
        std::lock_guard lock(mutex);
        if (unknownRpcLogs >= kUnknownRpcLogLimit)
            return false;
        ++unknownRpcLogs;
        return true;
    }

    IopHost& host;
    mutable std::mutex mutex;
    uint32_t unknownRpcLogs = 0;

private:
    std::string_view serviceName;
    std::span<const uint32_t> serverIds;
    std::span<const std::string_view> modules;
};

}  // namespace vaxo::iop
